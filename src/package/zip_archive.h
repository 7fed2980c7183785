#pragma once

#include <windows.h>
#include <stdint.h>

#include "package/zip_result.h"

// ZIP archives (classic APPNOTE records, no ZIP64): ZipReader reads an archive image held in
// memory and extracts its entries below a base folder; ZipWriter writes an archive file from
// files on disk. Every operation reports a ZipResult, 0 for success, the code of its first
// failure otherwise.

// An open archive of either kind; it records which kind it is.
struct ZipArchive;
using ZipHandle = ZipArchive*;

struct ZipEntry {
  int32_t index;  // for the query with index -1: the number of entries
  wchar_t name[260];  // safe relative name: no drive, no leading separator, no parent reference
  DWORD attributes;   // FILE_ATTRIBUTE_READONLY, HIDDEN, SYSTEM, DIRECTORY, ARCHIVE
  FILETIME accessTime;
  FILETIME creationTime;
  FILETIME modificationTime;  // all three UTC
  uint32_t compressedSize;
  uint32_t uncompressedSize;
};

namespace ZipReader {

// Opens an archive image in place; the image must stay valid until Close. Null when the image
// has no usable end record or directory.
ZipHandle OpenFromMemory(const void* image, uint32_t size);
// Folder that relative extraction targets are resolved against; the current directory until set.
ZipResult SetBaseFolder(ZipHandle handle, const wchar_t* folder);
// Describes entry `index` (0 to count - 1); index -1 gives the count in entry->index.
ZipResult GetEntry(ZipHandle handle, int32_t index, ZipEntry* entry);
// Extracts entry `index` to `target`, normally the entry's own name; creates missing folders.
ZipResult ExtractEntry(ZipHandle handle, int32_t index, const wchar_t* target);
ZipResult Close(ZipHandle handle);

}  // namespace ZipReader

namespace ZipWriter {

// Creates (or replaces) the archive file. Null when the file cannot be created.
ZipHandle CreateArchive(const wchar_t* path);
// Adds the file at `source` under `entryName` (backslashes become slashes).
ZipResult AddFile(ZipHandle handle, const wchar_t* entryName, const wchar_t* source);
// Writes the central directory and the end record, and closes the file whatever happens. The
// handle keeps a few bytes so that later additions report kZipClosed and a second Close
// does nothing; it is never freed.
ZipResult Close(ZipHandle handle);

}  // namespace ZipWriter
