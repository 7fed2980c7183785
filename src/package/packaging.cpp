/*
 * Builds a new executable from a folder of UI files in two steps that meet on disk. ZipUIFolder
 * writes ui.zip, and EmbedUIPackage, which must run after it, loads that archive and puts it into
 * a copy of the running program. The exeFolder paths carry no trailing backslash because the names
 * joined to them begin with one.
 */
#include "package/packaging.h"

#include "common/fixed_string.h"
#include "common/unique_resource.h"
#include "package/temp_folder.h"
#include "package/ui_package.h"
#include "package/zip_archive.h"

namespace {

// Composed paths that do not fit MAX_PATH are refused: the step they belong to fails.
bool JoinPath(PathText* path, const wchar_t* folder, const wchar_t* name) {
  return path->Assign(folder) && path->Append(name);
}

}  // namespace

void ZipUIFolder(const wchar_t* sourceFolder, const wchar_t* exeFolder) {
  PathText archivePath;
  if (!JoinPath(&archivePath, exeFolder, L"\\ui.zip")) return;
  const ZipHandle archive = ZipWriter::CreateArchive(archivePath.c_str());
  if (!archive) return;

  PathText pattern;
  WIN32_FIND_DATAW entry;
  if (JoinPath(&pattern, sourceFolder, L"*.*")) {
    UniqueFind listing(FindFirstFileW(pattern.c_str(), &entry));
    if (listing) {
      do {
        if (IsDotEntry(entry.cFileName) || (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
          // In a do-while loop, continue jumps to the condition, so FindNextFileW still advances
          // the listing.
          continue;
        }
        PathText source;
        if (JoinPath(&source, sourceFolder, entry.cFileName)) {
          // The result is not checked: a file that cannot be added is left out and the rest are
          // still packed.
          ZipWriter::AddFile(archive, entry.cFileName, source.c_str());
        }
      } while (FindNextFileW(listing.Get(), &entry));
    }
  }
  // Reached even when nothing was listed, since the central directory and end record written here
  // make the file a valid archive.
  ZipWriter::Close(archive);
}

bool ReadWholeFile(const wchar_t* folder, const wchar_t* name, void** data, DWORD* size) {
  *data = nullptr;
  *size = 0;
  PathText path;
  if (!JoinPath(&path, folder, name)) return false;
  UniqueFile file(CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  const DWORD fileSize = GetFileSize(file.Get(), nullptr);
  if (fileSize == INVALID_FILE_SIZE) return false;
  // An empty file still asks for one byte, so success yields a non-null buffer with size 0.
  UniqueHeapMem buffer(HeapAlloc(GetProcessHeap(), 0, fileSize ? fileSize : 1));
  if (!buffer) return false;
  DWORD read = 0;
  if (!ReadFile(file.Get(), buffer.Get(), fileSize, &read, nullptr) || read != fileSize) {
    return false;
  }
  *data = buffer.Release();
  *size = fileSize;
  return true;
}

// Ends the update on both paths, so the caller must not use the handle afterwards.
bool ReplacePackageResource(const void* data, DWORD size, HANDLE update) {
  if (!UpdateResourceW(update, RT_RCDATA, MAKEINTRESOURCEW(kUIPackageResourceId),
                       kUIPackageLanguage, const_cast<void*>(data), size)) {
    EndUpdateResourceW(update, TRUE);  // discard: temp.exe keeps the package it had
    return false;
  }
  return EndUpdateResourceW(update, FALSE) != FALSE;
}

bool EmbedUIPackage(const wchar_t* exeFolder) {
  PathText exePath;
  const DWORD length = GetModuleFileNameW(nullptr, exePath.Buffer(), kPathUnits);
  // A path that does not fit is cut and reported with the full buffer size, so a length equal to
  // kPathUnits is also a failure.
  if (length == 0 || length >= kPathUnits) return false;

  PathText tempExe;
  if (!JoinPath(&tempExe, exeFolder, L"\\temp.exe")) return false;
  if (!CopyFileW(exePath.c_str(), tempExe.c_str(), FALSE)) return false;

  void* data = nullptr;
  DWORD size = 0;
  if (!ReadWholeFile(exeFolder, L"\\ui.zip", &data, &size)) return false;
  UniqueHeapMem package(data);

  bool outcome = false;
  // FALSE keeps the other resources of temp.exe; only the package is replaced.
  if (const HANDLE update = BeginUpdateResourceW(tempExe.c_str(), FALSE)) {
    outcome = ReplacePackageResource(package.Get(), size, update);
  }
  package.Reset();

  if (!outcome) return false;
  PathText newExe;
  // The ".new" name not fitting is refused like a failed copy.
  if (!JoinPath(&newExe, exePath.c_str(), L".new")) return false;
  return CopyFileW(tempExe.c_str(), newExe.c_str(), FALSE) != FALSE;
}
