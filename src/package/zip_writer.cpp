#include <windows.h>

#include <memory>
#include <new>

#include <zlib.h>

#include "common/fixed_string.h"
#include "common/unique_resource.h"
#include "package/zip_archive.h"
#include "package/zip_archive_handle.h"
#include "package/zip_records.h"

namespace {

constexpr int kDeflateLevel = 8;

// The added entries in the order they were added, for the central directory: a heap array
// that doubles when full. (A standard container would bring the runtime's exception and string
// machinery into the stub.)
struct WrittenEntries {
  UniqueHeapMem buffer;
  uint32_t count = 0;
  uint32_t capacity = 0;

  const ZipWrittenEntry* begin() const { return static_cast<ZipWrittenEntry*>(buffer.Get()); }
  const ZipWrittenEntry* end() const { return begin() + count; }

  // Makes room for one more entry. False, with nothing changed, when memory runs out.
  bool Reserve() {
    if (count < capacity) return true;
    const uint32_t grown = capacity ? capacity * 2 : 16;
    const SIZE_T bytes = grown * sizeof(ZipWrittenEntry);
    void* larger = buffer ? HeapReAlloc(GetProcessHeap(), 0, buffer.Get(), bytes)
                          : HeapAlloc(GetProcessHeap(), 0, bytes);
    if (!larger) return false;
    buffer.Release();
    buffer.Reset(larger);
    capacity = grown;
    return true;
  }

  // After a successful Reserve.
  void Append(const ZipWrittenEntry& entry) {
    static_cast<ZipWrittenEntry*>(buffer.Get())[count++] = entry;
  }
};

// Everything an open writer holds; released at Close.
struct ZipWriterState {
  ~ZipWriterState() {
    if (deflaterReady) deflateEnd(&deflater);
  }

  UniqueFile file;
  WrittenEntries entries;
  // kZipPieceSize bytes each, from the first addition on.
  UniqueHeapMem input;
  UniqueHeapMem output;
  // Allocated for the first deflated file and reset for each following one.
  z_stream deflater{};
  bool deflaterReady = false;
};

// A writer handle stays valid after Close, holding only its kind, so that later additions
// report kZipClosed.
struct ZipWriterArchive : ZipArchive {
  ZipWriterArchive() noexcept : ZipArchive(ZipArchiveKind::kWriter) {}
  std::unique_ptr<ZipWriterState> state;  // null once closed
};

ZipResult AsWriter(ZipHandle handle, ZipWriterArchive** writer) {
  if (!handle) return kZipBadArgument;
  if (handle->kind != ZipArchiveKind::kWriter) return kZipWrongHandle;
  *writer = static_cast<ZipWriterArchive*>(handle);
  return kZipOk;
}

bool WriteAll(HANDLE file, const void* data, uint32_t size) {
  DWORD written = 0;
  return WriteFile(file, data, size, &written, nullptr) && written == size;
}

// The file position, false when it cannot be read or lies beyond the 32-bit offsets of the
// classic records.
bool CurrentPosition(HANDLE file, uint32_t* position) {
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, 0, &high, FILE_CURRENT);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
  if (high != 0) return false;
  *position = low;
  return true;
}

bool MoveTo(HANDLE file, uint64_t position) {
  if (position > 0xFFFFFFFFull) return false;
  LONG high = 0;
  SetLastError(NO_ERROR);
  const DWORD low = SetFilePointer(file, static_cast<LONG>(position), &high, FILE_BEGIN);
  return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

wchar_t AsciiLower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? c + (L'a' - L'A') : c; }

// True when the text from the name's last dot on is one of the already compressed kinds,
// without regard to case.
bool HasStoredExtension(const wchar_t* name) {
  static constexpr const wchar_t* kStored[] = {L".z",   L".zip", L".zoo", L".arc",
                                               L".lzh", L".arj", L".gz",  L".tgz"};
  const wchar_t* dot = wcsrchr(name, L'.');
  if (!dot) return false;
  for (const wchar_t* extension : kStored) {
    size_t i = 0;
    while (dot[i] != L'\0' && AsciiLower(dot[i]) == extension[i]) ++i;
    if (dot[i] == L'\0' && extension[i] == L'\0') return true;
  }
  return false;
}

// Copies the source to the archive unchanged, counting CRC-32 and size.
ZipResult WriteStored(ZipWriterState* state, HANDLE source, ZipWrittenEntry* entry) {
  uint8_t* const input = static_cast<uint8_t*>(state->input.Get());
  uLong crc = crc32(0, nullptr, 0);
  uint64_t total = 0;
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(source, input, kZipPieceSize, &read, nullptr)) return kZipWriteFailed;
    if (read == 0) break;
    total += read;
    if (total > 0xFFFFFFFFull) return kZipWriteFailed;
    crc = crc32(crc, input, read);
    if (!WriteAll(state->file.Get(), input, read)) return kZipWriteFailed;
  }
  entry->crc = static_cast<uint32_t>(crc);
  entry->uncompressedSize = entry->compressedSize = static_cast<uint32_t>(total);
  return kZipOk;
}

// Writes the source as one raw deflate stream, counting CRC-32 and both sizes.
ZipResult WriteDeflated(ZipWriterState* state, HANDLE source, ZipWrittenEntry* entry) {
  z_stream& deflater = state->deflater;
  if (!state->deflaterReady) {
    if (deflateInit2(&deflater, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      return kZipWriteFailed;
    }
    state->deflaterReady = true;
  } else if (deflateReset(&deflater) != Z_OK) {
    return kZipWriteFailed;
  }
  uint8_t* const input = static_cast<uint8_t*>(state->input.Get());
  uint8_t* const output = static_cast<uint8_t*>(state->output.Get());
  uLong crc = crc32(0, nullptr, 0);
  uint64_t total = 0;
  uint64_t compressed = 0;
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    DWORD read = 0;
    if (!ReadFile(source, input, kZipPieceSize, &read, nullptr)) return kZipWriteFailed;
    total += read;
    if (total > 0xFFFFFFFFull) return kZipWriteFailed;
    crc = crc32(crc, input, read);
    deflater.next_in = input;
    deflater.avail_in = read;
    const int flush = read == 0 ? Z_FINISH : Z_NO_FLUSH;
    do {
      deflater.next_out = output;
      deflater.avail_out = kZipPieceSize;
      status = deflate(&deflater, flush);
      if (status == Z_STREAM_ERROR) return kZipWriteFailed;
      const uint32_t produced = kZipPieceSize - deflater.avail_out;
      compressed += produced;
      if (compressed > 0xFFFFFFFFull) return kZipWriteFailed;
      if (produced > 0 && !WriteAll(state->file.Get(), output, produced)) return kZipWriteFailed;
    } while (deflater.avail_out == 0);
  }
  entry->crc = static_cast<uint32_t>(crc);
  entry->uncompressedSize = static_cast<uint32_t>(total);
  entry->compressedSize = static_cast<uint32_t>(compressed);
  return kZipOk;
}

ZipResult AddOpenedFile(ZipWriterState* state, HANDLE source,
                        const BY_HANDLE_FILE_INFORMATION& information, ZipWrittenEntry* entry) {
  uint32_t offset = 0;
  if (!CurrentPosition(state->file.Get(), &offset)) return kZipWriteFailed;
  entry->localHeaderOffset = offset;

  // The DOS fields carry the calendar fields of the UTC time, without conversion to local time.
  SYSTEMTIME written;
  ZipCalendarTime calendar{1980, 1, 1, 0, 0, 0};
  if (FileTimeToSystemTime(&information.ftLastWriteTime, &written)) {
    calendar = {written.wYear, written.wMonth, written.wDay,
                written.wHour, written.wMinute, written.wSecond};
  }
  EncodeDosDateTime(calendar, &entry->dosDate, &entry->dosTime);
  auto unixTime = [](const FILETIME& time) {
    return ZipUnixFromFileTime((static_cast<uint64_t>(time.dwHighDateTime) << 32) |
                               time.dwLowDateTime);
  };
  entry->modificationTime = unixTime(information.ftLastWriteTime);
  entry->accessTime = unixTime(information.ftLastAccessTime);
  entry->creationTime = unixTime(information.ftCreationTime);
  entry->externalAttributes = ZipExternalAttributes(information.dwFileAttributes);

  // CRC-32 and sizes are written provisionally (flag bit 3) and the header again afterwards.
  entry->flags |= kZipFlagDataDescriptor;
  uint8_t header[kZipMaxLocalHeaderSize];
  size_t headerSize = EncodeLocalHeader(*entry, header);
  if (!WriteAll(state->file.Get(), header, static_cast<uint32_t>(headerSize))) {
    return kZipWriteFailed;
  }
  const ZipResult data = entry->method == kZipMethodStored ? WriteStored(state, source, entry)
                                                           : WriteDeflated(state, source, entry);
  if (data != kZipOk) return data;

  entry->flags &= static_cast<uint16_t>(~kZipFlagDataDescriptor);
  headerSize = EncodeLocalHeader(*entry, header);
  if (!MoveTo(state->file.Get(), offset) ||
      !WriteAll(state->file.Get(), header, static_cast<uint32_t>(headerSize)) ||
      !MoveTo(state->file.Get(),
              static_cast<uint64_t>(offset) + headerSize + entry->compressedSize)) {
    return kZipWriteFailed;
  }
  return kZipOk;
}

}  // namespace

namespace ZipWriter {

ZipHandle CreateArchive(const wchar_t* path) {
  if (!path) return nullptr;
  std::unique_ptr<ZipWriterArchive> writer(new (std::nothrow) ZipWriterArchive);
  if (!writer) return nullptr;
  writer->state.reset(new (std::nothrow) ZipWriterState);
  if (!writer->state) return nullptr;
  writer->state->file.Reset(CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writer->state->file) return nullptr;
  return writer.release();
}

ZipResult AddFile(ZipHandle handle, const wchar_t* entryName, const wchar_t* source) {
  ZipWriterArchive* writer = nullptr;
  const ZipResult result = AsWriter(handle, &writer);
  if (result != kZipOk) return result;
  ZipWriterState* const state = writer->state.get();
  if (!state) return kZipClosed;
  if (!entryName || entryName[0] == L'\0' || !source) return kZipBadArgument;
  // A name longer than 259 characters is refused, not cut.
  PathText name;
  if (!name.Assign(entryName)) return kZipBadArgument;
  for (wchar_t* c = name.Buffer(); *c != L'\0'; ++c) {
    if (*c == L'\\') *c = L'/';
  }
  // The end record counts entries in 16 bits. The entry's place in the directory is made before
  // anything is written.
  if (state->entries.count >= 0xFFFF || !state->entries.Reserve()) return kZipWriteFailed;

  ZipWrittenEntry entry{};
  // UTF-8 without flag bit 11. 259 UTF-16 units always fit kZipMaxNameBytes.
  const int nameBytes = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), static_cast<int>(name.Length()),
                                            reinterpret_cast<char*>(entry.name),
                                            static_cast<int>(kZipMaxNameBytes), nullptr, nullptr);
  if (nameBytes <= 0) return kZipBadArgument;
  entry.nameLength = static_cast<uint16_t>(nameBytes);
  if (HasStoredExtension(name.c_str())) {
    entry.method = kZipMethodStored;
  } else {
    entry.method = kZipMethodDeflated;
    entry.flags = kZipFlagMaximumCompression;  // level 8
  }

  UniqueFile sourceFile(CreateFileW(source, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!sourceFile) return kZipBadFile;
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(sourceFile.Get(), &information)) return kZipBadFile;
  // Files of 4 GiB and more do not fit the classic records: refused before anything is written.
  if (information.nFileSizeHigh != 0) return kZipBadFile;

  if (!state->input) state->input.Reset(HeapAlloc(GetProcessHeap(), 0, kZipPieceSize));
  if (!state->output) state->output.Reset(HeapAlloc(GetProcessHeap(), 0, kZipPieceSize));
  if (!state->input || !state->output) return kZipWriteFailed;

  const ZipResult added = AddOpenedFile(state, sourceFile.Get(), information, &entry);
  if (added != kZipOk) return added;
  state->entries.Append(entry);
  return kZipOk;
}

ZipResult Close(ZipHandle handle) {
  ZipWriterArchive* writer = nullptr;
  const ZipResult result = AsWriter(handle, &writer);
  if (result != kZipOk) return result;
  if (!writer->state) return kZipOk;
  // The state, and with it the archive file, goes whatever happens below.
  const std::unique_ptr<ZipWriterState> state = std::move(writer->state);
  HANDLE file = state->file.Get();

  uint32_t directoryOffset = 0;
  if (!CurrentPosition(file, &directoryOffset)) return kZipWriteFailed;
  uint64_t directorySize = 0;
  uint8_t record[kZipMaxCentralRecordSize];
  for (const ZipWrittenEntry& entry : state->entries) {
    const size_t size = EncodeCentralRecord(entry, record);
    if (!WriteAll(file, record, static_cast<uint32_t>(size))) return kZipWriteFailed;
    directorySize += size;
  }
  if (directoryOffset + directorySize > 0xFFFFFFFFull) return kZipWriteFailed;
  uint8_t end[kZipEndRecordSize];
  EncodeEndRecord(static_cast<uint16_t>(state->entries.count),
                  static_cast<uint32_t>(directorySize), directoryOffset, end);
  if (!WriteAll(file, end, kZipEndRecordSize)) return kZipWriteFailed;
  return kZipOk;
}

}  // namespace ZipWriter
