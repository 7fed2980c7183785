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

// Every operation reports kZipBadArgument for a null handle and kZipWrongHandle for a writer's.

// Opens an archive image in place; the image must stay valid until Close. Null when the image
// has no usable end record or directory. Bytes before the archive (a stub) are allowed.
ZipHandle OpenFromMemory(const void* image, uint32_t size);
// Folder that relative extraction targets are resolved against; the current directory until
// set. A separator is appended unless it ends in one. kZipBadArgument for a null or empty
// folder, or one that does not fit 259 characters with its separator (refused, not cut).
ZipResult SetBaseFolder(ZipHandle handle, const wchar_t* folder);
// Describes entry `index` (0 to count - 1); index -1 gives the count in entry->index with
// every other field 0. kZipBadArgument for any other index outside the entries, kZipCorrupt
// for a damaged directory record or a local header that disagrees with it, kZipReadFailed
// for a local extra field outside the image, kZipBadFile for a name of more than 259
// characters (refused, not cut).
ZipResult GetEntry(ZipHandle handle, int32_t index, ZipEntry* entry);
// Extracts entry `index` to `target`, normally the entry's own name: absolute when it starts
// with a separator or its second character is a colon, else below the base folder. Creates
// missing folders, the base folder included. Directory entries create their folder
// (kZipBadFile when it does not exist afterwards). kZipBadFile when the file cannot be
// created or the path exceeds 259 characters (refused, not cut), kZipEncrypted,
// kZipWriteFailed, kZipBadData for data that does not inflate, ends early or fails its size
// or CRC-32. A failed extraction leaves what it wrote; later entries are not affected.
ZipResult ExtractEntry(ZipHandle handle, int32_t index, const wchar_t* target);
// Frees the handle; the image stays the caller's.
ZipResult Close(ZipHandle handle);

}  // namespace ZipReader

namespace ZipWriter {

// Every operation reports kZipBadArgument for a null handle and kZipWrongHandle for a reader's.

// Creates (or replaces) the archive file. Null when the file cannot be created.
ZipHandle CreateArchive(const wchar_t* path);
// Adds the file at `source` under `entryName` (backslashes become slashes). kZipClosed after
// Close; kZipBadArgument for an empty name or one longer than 259 characters (refused, not
// cut); kZipBadFile when the source cannot be opened or is 4 GiB or larger; kZipWriteFailed
// when writing fails or the archive would outgrow the classic records. A failed addition
// leaves whatever it wrote and no directory record; further additions still work.
ZipResult AddFile(ZipHandle handle, const wchar_t* entryName, const wchar_t* source);
// Writes the central directory and the end record, and closes the file whatever happens. The
// handle keeps a few bytes so that later additions report kZipClosed and a second Close
// does nothing; it is never freed.
ZipResult Close(ZipHandle handle);

}  // namespace ZipWriter
