#include <windows.h>

#include <new>

#include <string.h>
#include <zlib.h>

#include "common/fixed_string.h"
#include "common/unique_resource.h"
#include "package/zip_archive.h"
#include "package/zip_archive_handle.h"
#include "package/zip_records.h"

static_assert(sizeof(wchar_t) == sizeof(char16_t), "entry names are UTF-16");

namespace {

struct ZipReaderArchive : ZipArchive {
  ZipReaderArchive(const uint8_t* archiveImage, uint32_t archiveSize, const ZipLayout& layout)
      : ZipArchive(ZipArchiveKind::kReader),
        image(archiveImage),
        size(archiveSize),
        directory(archiveImage, archiveSize, layout) {}
  ~ZipReaderArchive() {
    if (inflaterReady) inflateEnd(&inflater);
  }

  const uint8_t* image;
  uint32_t size;
  ZipDirectory directory;
  // With a trailing separator; empty until SetBaseFolder, which means the current directory.
  PathText baseFolder;
  // The entry described last; describing it again costs nothing.
  int32_t cachedIndex = -1;
  ZipEntry cachedEntry;
  ZipEntryRecord cachedRecord;
  // Inflated data, kZipPieceSize bytes: from the first extraction until Close.
  UniqueHeapMem output;
  z_stream inflater{};
  bool inflaterReady = false;
};

ZipResult AsReader(ZipHandle handle, ZipReaderArchive** reader) {
  if (!handle) return kZipBadArgument;
  if (handle->kind != ZipArchiveKind::kReader) return kZipWrongHandle;
  *reader = static_cast<ZipReaderArchive*>(handle);
  return kZipOk;
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

FILETIME ToFileTime(uint64_t value) {
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(value);
  time.dwHighDateTime = static_cast<DWORD>(value >> 32);
  return time;
}

// The DOS date and time are local time; the result is UTC, or zero for fields that name no
// valid moment.
FILETIME FileTimeFromDos(uint16_t date, uint16_t time) {
  const ZipCalendarTime calendar = DecodeDosDateTime(date, time);
  SYSTEMTIME system{};
  system.wYear = calendar.year;
  system.wMonth = calendar.month;
  system.wDay = calendar.day;
  system.wHour = calendar.hour;
  system.wMinute = calendar.minute;
  system.wSecond = calendar.second;
  FILETIME local;
  FILETIME utc{};
  if (!SystemTimeToFileTime(&system, &local) || !LocalFileTimeToFileTime(&local, &utc)) {
    return FILETIME{};
  }
  return utc;
}

// Describes entry `index` into the cache, unless it is there already.
ZipResult Describe(ZipReaderArchive* reader, int32_t index) {
  if (index >= 0 && index == reader->cachedIndex) return kZipOk;
  ZipEntryRecord& record = reader->cachedRecord;
  reader->cachedIndex = -1;
  const ZipResult result = reader->directory.Describe(index, &record);
  if (result != kZipOk) return result;

  ZipEntry& entry = reader->cachedEntry;
  entry.index = index;
  memcpy(entry.name, record.name, sizeof entry.name);
  entry.attributes = record.attributes;
  const FILETIME dosTime = FileTimeFromDos(record.dosDate, record.dosTime);
  FILETIME* const times[3] = {&entry.modificationTime, &entry.accessTime, &entry.creationTime};
  for (int which = 0; which < 3; ++which) {
    *times[which] = (record.unixTimesPresent & (1u << which))
                        ? ToFileTime(ZipFileTimeFromUnix(record.unixTimes[which]))
                        : dosTime;
  }
  entry.compressedSize = record.compressedSize;
  entry.uncompressedSize = record.uncompressedSize;
  reader->cachedIndex = index;
  return kZipOk;
}

// The base folder with its trailing separator: the one set, else the current directory.
// False when it does not fit the path buffer (refused, not cut).
bool ResolveBaseFolder(const ZipReaderArchive* reader, PathText* path) {
  if (!reader->baseFolder.IsEmpty()) return path->Assign(reader->baseFolder.c_str());
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(PathText::kCapacity), path->Buffer());
  if (length == 0 || length >= PathText::kCapacity) {
    path->Clear();
    return false;
  }
  return path->EndsWith(L'/') || path->AddBackslash();
}

// Creates every missing folder along `path` whose name ends before position `end`: each
// prefix that ends at a separator, and the whole of the first `end` characters when
// `includeEnd` is set. Failures are not reported here: the caller checks what it needs.
void CreateMissingFolders(PathText* path, size_t end, bool includeEnd) {
  wchar_t* const buffer = path->Buffer();
  for (size_t i = 1; i <= end; ++i) {
    if (i < end ? !IsSeparator(buffer[i]) : !includeEnd) continue;
    if (buffer[i - 1] == L':' || IsSeparator(buffer[i - 1])) continue;  // drive or root
    const wchar_t saved = buffer[i];
    buffer[i] = L'\0';
    if (GetFileAttributesW(buffer) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(buffer, nullptr);
    buffer[i] = saved;
  }
}

// Copies the data of the described entry into `file` in pieces of at most kZipPieceSize
// bytes: stored data as it is, deflated data inflated. The compressed bytes are those the
// directory names, as far as the image holds them. Data that does not inflate, ends early,
// runs past its size or fails its CRC-32 is bad data.
ZipResult WriteEntryData(ZipReaderArchive* reader, const ZipEntryRecord& record, HANDLE file) {
  const uint8_t* source = reader->image + record.dataStart;
  const uint32_t inImage = record.dataStart <= reader->size ? reader->size - record.dataStart : 0;
  uint32_t remainingIn = record.compressedSize < inImage ? record.compressedSize : inImage;

  UniqueHeapMem inputMemory(HeapAlloc(GetProcessHeap(), 0, kZipPieceSize));
  if (!inputMemory) return kZipReadFailed;
  uint8_t* const input = static_cast<uint8_t*>(inputMemory.Get());
  const bool deflated = record.method == kZipMethodDeflated;
  z_stream& inflater = reader->inflater;
  if (deflated) {
    if (!reader->output) reader->output.Reset(HeapAlloc(GetProcessHeap(), 0, kZipPieceSize));
    if (!reader->output) return kZipReadFailed;
    if (!reader->inflaterReady) {
      if (inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return kZipReadFailed;
      reader->inflaterReady = true;
    } else if (inflateReset(&inflater) != Z_OK) {
      return kZipReadFailed;
    }
    inflater.avail_in = 0;
  }

  uLong crc = crc32(0, nullptr, 0);
  uint32_t total = 0;
  for (;;) {
    const uint8_t* piece = input;
    uint32_t produced = 0;
    bool ended = false;
    if (deflated) {
      uint8_t* const output = static_cast<uint8_t*>(reader->output.Get());
      piece = output;
      inflater.next_out = output;
      inflater.avail_out = kZipPieceSize;
      for (;;) {
        if (inflater.avail_in == 0) {
          if (remainingIn == 0) break;
          const uint32_t count = remainingIn < kZipPieceSize ? remainingIn : kZipPieceSize;
          memcpy(input, source, count);
          source += count;
          remainingIn -= count;
          inflater.next_in = input;
          inflater.avail_in = count;
        }
        const int status = inflate(&inflater, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
          ended = true;
          break;
        }
        if (status != Z_OK) return kZipBadData;
        if (inflater.avail_out == 0) break;
      }
      produced = kZipPieceSize - inflater.avail_out;
    } else {
      const uint32_t wanted = record.uncompressedSize - total;
      ended = wanted == 0;
      produced = wanted < kZipPieceSize ? wanted : kZipPieceSize;
      if (produced > remainingIn) produced = remainingIn;
      memcpy(input, source, produced);
      source += produced;
      remainingIn -= produced;
    }
    if (produced == 0 && !ended) return kZipBadData;  // the data ends early
    if (produced > record.uncompressedSize - total) return kZipBadData;
    if (produced > 0) {
      crc = crc32(crc, piece, produced);
      total += produced;
      DWORD written = 0;
      if (!WriteFile(file, piece, produced, &written, nullptr) || written != produced) {
        return kZipWriteFailed;
      }
    }
    if (ended) break;
  }
  // Reported rather than passed over: an installer must not take damaged bytes as extracted.
  if (total != record.uncompressedSize || crc != record.crc) return kZipBadData;
  return kZipOk;
}

}  // namespace

namespace ZipReader {

ZipHandle OpenFromMemory(const void* image, uint32_t size) {
  if (!image) return nullptr;
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  ZipLayout layout;
  if (!FindZipLayout(bytes, size, &layout)) return nullptr;
  return new (std::nothrow) ZipReaderArchive(bytes, size, layout);
}

ZipResult SetBaseFolder(ZipHandle handle, const wchar_t* folder) {
  ZipReaderArchive* reader = nullptr;
  const ZipResult result = AsReader(handle, &reader);
  if (result != kZipOk) return result;
  if (!folder || folder[0] == L'\0') return kZipBadArgument;
  // A folder that does not fit 259 characters with its separator is refused, not cut.
  PathText base;
  if (!base.Assign(folder)) return kZipBadArgument;
  if (!base.EndsWith(L'/') && !base.AddBackslash()) return kZipBadArgument;
  reader->baseFolder.Assign(base.c_str());
  return kZipOk;
}

ZipResult GetEntry(ZipHandle handle, int32_t index, ZipEntry* entry) {
  ZipReaderArchive* reader = nullptr;
  const ZipResult result = AsReader(handle, &reader);
  if (result != kZipOk) return result;
  if (!entry) return kZipBadArgument;
  if (index == -1) {
    memset(entry, 0, sizeof *entry);
    entry->index = reader->directory.Count();
    return kZipOk;
  }
  const ZipResult described = Describe(reader, index);
  if (described != kZipOk) return described;
  *entry = reader->cachedEntry;
  return kZipOk;
}

ZipResult ExtractEntry(ZipHandle handle, int32_t index, const wchar_t* target) {
  ZipReaderArchive* reader = nullptr;
  const ZipResult result = AsReader(handle, &reader);
  if (result != kZipOk) return result;
  if (!target) return kZipBadArgument;
  const ZipResult described = Describe(reader, index);
  if (described != kZipOk) return described;
  const ZipEntryRecord& record = reader->cachedRecord;
  const ZipEntry& entry = reader->cachedEntry;

  // Base folder and target together longer than 259 characters: refused, not cut.
  const bool absolute = IsSeparator(target[0]) || (target[0] != L'\0' && target[1] == L':');
  PathText path;
  if (!absolute && !ResolveBaseFolder(reader, &path)) return kZipBadFile;
  if (!path.Append(target)) return kZipBadFile;
  const size_t length = path.Length();

  if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
    CreateMissingFolders(&path, length, /*includeEnd=*/true);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return kZipBadFile;
    }
    return kZipOk;
  }

  size_t folderEnd = length;
  while (folderEnd > 0 && !IsSeparator(path[folderEnd - 1])) --folderEnd;
  if (folderEnd > 0) CreateMissingFolders(&path, folderEnd - 1, /*includeEnd=*/true);

  UniqueFile file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              entry.attributes, nullptr));
  if (!file) return kZipBadFile;
  if (record.flags & kZipFlagEncrypted) return kZipEncrypted;
  const ZipResult written = WriteEntryData(reader, record, file.Get());
  if (written != kZipOk) return written;  // the partly written file stays
  SetFileTime(file.Get(), &entry.creationTime, &entry.accessTime, &entry.modificationTime);
  return kZipOk;
}

ZipResult Close(ZipHandle handle) {
  ZipReaderArchive* reader = nullptr;
  const ZipResult result = AsReader(handle, &reader);
  if (result != kZipOk) return result;
  delete reader;
  return kZipOk;
}

}  // namespace ZipReader
