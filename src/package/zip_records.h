#pragma once

#include <stddef.h>
#include <stdint.h>

#include "package/zip_names.h"
#include "package/zip_result.h"

// The records of classic ZIP archives (APPNOTE, single disk, no ZIP64) as plain bytes: finding
// and walking the directory of an image in memory, checking local headers against it, and
// encoding the records the writer produces. Free of windows.h so that it compiles natively.

// Windows file attribute bits that entries carry (the values of FILE_ATTRIBUTE_...).
constexpr uint32_t kZipAttributeReadOnly = 0x01;
constexpr uint32_t kZipAttributeHidden = 0x02;
constexpr uint32_t kZipAttributeSystem = 0x04;
constexpr uint32_t kZipAttributeDirectory = 0x10;
constexpr uint32_t kZipAttributeArchive = 0x20;

constexpr uint16_t kZipMethodStored = 0;
constexpr uint16_t kZipMethodDeflated = 8;
constexpr uint16_t kZipFlagEncrypted = 0x0001;
constexpr uint16_t kZipFlagMaximumCompression = 0x0002;
constexpr uint16_t kZipFlagDataDescriptor = 0x0008;

// Where the archive lies in its image, as its end-of-central-directory record says.
struct ZipLayout {
  uint32_t archiveStart;    // image position that the records' offsets count from
  uint32_t directoryStart;  // image position of the first central directory record
  uint32_t directoryEnd;    // image position of the end record, just after the directory
  uint16_t entryCount;
};

// Finds the end record by scanning backwards over at most the last 65,535 bytes of the image
// in blocks of 1,028 bytes that step back by 1,024, so that a signature across two blocks is
// found, and takes the signature nearest the end. False when there is none, when it is cut
// short, when it names another disk or two different entry counts, or when it puts the
// directory beyond its own position. Bytes before the archive's start are allowed.
bool FindZipLayout(const uint8_t* image, uint32_t size, ZipLayout* layout);

// One entry as its central directory record and local header describe it, the two checked
// for agreement.
struct ZipEntryRecord {
  uint16_t flags;   // general-purpose flags of the central record
  uint16_t method;  // 0 or 8
  uint16_t dosDate;
  uint16_t dosTime;
  uint32_t crc;
  uint32_t compressedSize;    // from the central record
  uint32_t uncompressedSize;  // from the central record
  uint32_t dataStart;         // image position just after the local header and its extra field
  uint32_t attributes;        // kZipAttribute... bits
  // Times of the local "UT" block, seconds since 1970 UTC: [0] modification, [1] access,
  // [2] creation; bit n of unixTimesPresent says whether [n] was there.
  uint8_t unixTimesPresent;
  int32_t unixTimes[3];
  char16_t name[kZipNameUnits];  // decoded and made safe
};

// Walks the central directory of an image: forward from the record it reached last, or again
// from the first when an earlier entry is asked for. Holds no allocation.
class ZipDirectory {
 public:
  ZipDirectory(const uint8_t* image, uint32_t size, const ZipLayout& layout);

  uint16_t Count() const { return layout_.entryCount; }

  // Describes entry `index`. kZipBadArgument for an index outside 0 to Count() - 1;
  // kZipCorrupt when no intact central record lies there (with its name, extra field and
  // comment inside the directory), or when the local header is not inside the image or
  // disagrees with it (signature, method, a method other than 0 or 8, name length, and,
  // unless the local header's flag bit 3 is set, CRC-32 and sizes); kZipReadFailed when the
  // local extra field is not inside the image; kZipBadFile when the name is longer than 259
  // units (refused, not cut).
  ZipResult Describe(int32_t index, ZipEntryRecord* record);

 private:
  // Finds the central record of `index`, moving the cursor over intact records only.
  ZipResult Seek(uint16_t index, uint32_t* position);

  const uint8_t* image_;
  uint32_t size_;
  ZipLayout layout_;
  uint16_t cursorIndex_ = 0;  // the record of this index starts at cursorPosition_
  uint32_t cursorPosition_;
};

// Windows attributes of an entry from its version-made-by host and external attributes: the
// DOS bits for hosts 0 (MS-DOS), 7 (Macintosh), 11 (NTFS) and 14 (VFAT); for any other host
// the Unix mode in the high 16 bits (directory, read-only when the owner may not write) plus
// the archive bit.
uint32_t ZipAttributesFromHost(uint16_t versionMadeBy, uint32_t externalAttributes);

// External attributes the writer stores: Windows bits in the low byte, a Unix mode in the high
// 16 bits (directory or file, owner read, owner write unless read-only).
uint32_t ZipExternalAttributes(uint32_t attributes);

// Calendar fields of a DOS date and time, in whatever zone the fields were written in.
struct ZipCalendarTime {
  uint16_t year;
  uint16_t month;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
};
ZipCalendarTime DecodeDosDateTime(uint16_t date, uint16_t time);
// Years outside 1980 to 2107, which the fields cannot hold, give the nearest representable
// moment (1 January 1980 00:00:00 or 31 December 2107 23:59:58).
void EncodeDosDateTime(const ZipCalendarTime& calendar, uint16_t* date, uint16_t* time);

// FILETIME values as 64-bit counts of 100 ns since 1601 UTC, and Unix seconds since 1970 UTC
// as the "UT" block holds them (signed 32-bit). Outside that range the seconds are clamped.
uint64_t ZipFileTimeFromUnix(int32_t seconds);
int32_t ZipUnixFromFileTime(uint64_t fileTime);

// What the writer records of one added entry. The name is UTF-8; 259 UTF-16 units give at
// most 777 bytes.
constexpr size_t kZipMaxNameBytes = 777;
struct ZipWrittenEntry {
  uint16_t flags;
  uint16_t method;
  uint16_t dosDate;
  uint16_t dosTime;
  uint32_t crc;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t externalAttributes;
  uint32_t localHeaderOffset;
  int32_t modificationTime;  // Unix seconds
  int32_t accessTime;
  int32_t creationTime;
  uint16_t nameLength;
  uint8_t name[kZipMaxNameBytes];
};

// Sizes of what the encoders below produce, name excluded.
constexpr size_t kZipLocalHeaderSize = 30 + 17;     // fixed part and the "UT" block
constexpr size_t kZipCentralRecordSize = 46 + 9;    // fixed part and the "UT" block
constexpr size_t kZipEndRecordSize = 22;
constexpr size_t kZipMaxLocalHeaderSize = kZipLocalHeaderSize + kZipMaxNameBytes;
constexpr size_t kZipMaxCentralRecordSize = kZipCentralRecordSize + kZipMaxNameBytes;

// Local header: version needed 20, the entry's flags, method, time, CRC-32 and sizes, the name
// and a 17-byte "UT" block with modification, access and creation time. `out` holds
// kZipMaxLocalHeaderSize bytes; the result is the number written.
size_t EncodeLocalHeader(const ZipWrittenEntry& entry, uint8_t* out);
// Central record: made by host 11 version 2.3, version needed 20, a 9-byte "UT" block with
// the modification time only, no comment, disk 0. `out` holds kZipMaxCentralRecordSize bytes.
size_t EncodeCentralRecord(const ZipWrittenEntry& entry, uint8_t* out);
// End record of a single-disk archive without comment.
void EncodeEndRecord(uint16_t entryCount, uint32_t directorySize, uint32_t directoryOffset,
                     uint8_t* out);
