// A command-line face of ZipReader and ZipWriter for the interoperability tests, which run it
// under Wine against archives of other tools:
//   ziptool list ARCHIVE                  one line per entry
//   ziptool extract ARCHIVE BASE          every entry under its own name below BASE
//   ziptool create ARCHIVE NAME=SOURCE..  one file per argument, then Close
//   ziptool stat PATH..                   attributes and times as the system reports them
// Lines are tab-separated, names UTF-8, codes and attributes hexadecimal, times FILETIME
// values in decimal. The exit code is 0 unless the arguments or the archive image are unusable.
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "package/zip_archive.h"

namespace {

// Writes the bytes straight to standard output, with no newline translation or code page
// conversion, so the UTF-8 text arrives unchanged.
void Print(const std::string& text) {
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
            &written, nullptr);
}

// The measured size counts the terminating null: "abc" measures 4 and gets a 3-character string,
// and the second call puts its null onto the string's own terminator. A failed measurement (0) and
// an empty text (1) both give an empty string.
std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string bytes(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), size, nullptr, nullptr);
  return bytes;
}

// Lowercase digits without prefix or padding, so 32 becomes "20". Eight digits and the null are
// the most a 32-bit value needs.
std::string Hex(uint32_t value) {
  char text[16];
  snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(value));
  return text;
}

std::string Time(const FILETIME& time) {
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  return std::to_string((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                        time.dwLowDateTime);
}

bool ReadImage(const wchar_t* path, std::vector<char>* image) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  image->resize(size);
  DWORD read = 0;
  const BOOL ok = ReadFile(file, image->data(), size, &read, nullptr);
  CloseHandle(file);
  // A read that stops short counts as failure, so a caller never parses a partly filled image.
  return ok && read == size;
}

int List(const wchar_t* archive) {
  std::vector<char> image;
  if (!ReadImage(archive, &image)) return 2;
  ZipHandle zip = ZipReader::OpenFromMemory(image.data(), static_cast<uint32_t>(image.size()));
  if (!zip) return 3;
  ZipEntry entry;
  // Index -1 is used to get the number of entries, read back from entry.index. It is copied to
  // count at once because the loop overwrites entry.
  ZipReader::GetEntry(zip, -1, &entry);
  const int count = entry.index;
  for (int index = 0; index < count; ++index) {
    const ZipResult result = ZipReader::GetEntry(zip, index, &entry);
    // An entry that can't be read still gets its line, with two fields instead of nine, and the
    // loop goes on. The exit code stays 0, so a caller has to look at the second field.
    std::string line = std::to_string(index) + "\t" + Hex(result);
    if (result == kZipOk) {
      line += "\t" + Hex(entry.attributes) + "\t" + Time(entry.modificationTime) + "\t" +
              Time(entry.accessTime) + "\t" + Time(entry.creationTime) + "\t" +
              std::to_string(entry.compressedSize) + "\t" +
              std::to_string(entry.uncompressedSize) + "\t" + Utf8(entry.name);
    }
    Print(line + "\n");
  }
  ZipReader::Close(zip);
  return 0;
}

int Extract(const wchar_t* archive, const wchar_t* base) {
  std::vector<char> image;
  if (!ReadImage(archive, &image)) return 2;
  ZipHandle zip = ZipReader::OpenFromMemory(image.data(), static_cast<uint32_t>(image.size()));
  if (!zip) return 3;
  // The base folder is set before the loop because the entries are extracted by their archive
  // names alone.
  const ZipResult baseResult = ZipReader::SetBaseFolder(zip, base);
  if (baseResult != kZipOk) return 4;
  ZipEntry entry;
  ZipReader::GetEntry(zip, -1, &entry);
  const int count = entry.index;
  for (int index = 0; index < count; ++index) {
    ZipResult result = ZipReader::GetEntry(zip, index, &entry);
    // The code printed is that of the lookup if it failed, otherwise that of the extraction. After
    // a failed lookup entry.name can't be relied on, so nothing is extracted.
    if (result == kZipOk) result = ZipReader::ExtractEntry(zip, index, entry.name);
    // On failure the name is empty but its tab remains, which keeps three fields on each line.
    Print(std::to_string(index) + "\t" + Hex(result) + "\t" +
          (result == kZipOk ? Utf8(entry.name) : std::string()) + "\n");
  }
  ZipReader::Close(zip);
  return 0;
}

int Create(const wchar_t* archive, int count, wchar_t** arguments) {
  ZipHandle zip = ZipWriter::CreateArchive(archive);
  if (!zip) return 3;
  for (int i = 0; i < count; ++i) {
    std::wstring argument = arguments[i];
    // The first equals sign splits the argument, so "a.txt=C:\x=y" stores C:\x=y as a.txt. A
    // source path may contain the sign, an entry name can't.
    const size_t equals = argument.find(L'=');
    if (equals == std::wstring::npos) return 1;
    const std::wstring name = argument.substr(0, equals);
    const std::wstring source = argument.substr(equals + 1);
    // A file that can't be added is reported in its line and doesn't stop the ones after it.
    Print("add\t" + Hex(ZipWriter::AddFile(zip, name.c_str(), source.c_str())) + "\n");
  }
  Print("close\t" + Hex(ZipWriter::Close(zip)) + "\n");
  return 0;
}

int Stat(int count, wchar_t** paths) {
  for (int i = 0; i < count; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Any failure to read the attributes prints "missing", not just an absent file. Each path
    // yields one line, so output lines match the arguments by position.
    if (!GetFileAttributesExW(paths[i], GetFileExInfoStandard, &data)) {
      Print("missing\n");
      continue;
    }
    Print(Hex(data.dwFileAttributes) + "\t" + Time(data.ftLastWriteTime) + "\t" +
          Time(data.ftLastAccessTime) + "\t" + Time(data.ftCreationTime) + "\n");
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 1;
  const std::wstring command = argv[1];
  if (command == L"list" && argc == 3) return List(argv[2]);
  if (command == L"extract" && argc == 4) return Extract(argv[2], argv[3]);
  // The pairs start at argv[3], after program, command and archive. With no pairs the count is 0
  // and the archive is created and closed without additions.
  if (command == L"create") return Create(argv[2], argc - 3, argv + 3);
  if (command == L"stat") return Stat(argc - 2, argv + 2);
  return 1;
}
