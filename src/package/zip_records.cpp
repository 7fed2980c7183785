/*
 * Converts ZIP records between image bytes and structs, in both directions. For reading,
 * FindZipLayout turns the end record into image positions, and ZipDirectory uses them to walk the
 * central records with a cursor and to check each requested one against its local header before
 * giving out its data position, name, attributes and times. For writing, the encoders lay out a
 * filled ZipWrittenEntry field by field into the caller's buffer. Reads from the image follow an
 * Inside check or an equivalent bound. The cursor changes even when a lookup fails, so calls on
 * one ZipDirectory must not overlap.
 */
#include "package/zip_records.h"

#include <string.h>

namespace {

// Compared with Read32, so in the image the bytes stand in reverse: 0x06054b50 is 50 4B 05 06,
// "PK" and two more bytes.
constexpr uint32_t kEndRecordSignature = 0x06054b50;
constexpr uint32_t kCentralRecordSignature = 0x02014b50;
constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint16_t kTagExtendedTimestamp = 0x5455;  // "UT"

// Bytes before the variable part of each record. Checking this many with Inside is what permits
// the fixed-offset reads that follow.
constexpr size_t kEndRecordFixed = 22;
constexpr size_t kCentralRecordFixed = 46;
constexpr size_t kLocalHeaderFixed = 30;

// The end record lies in the last 65,535 bytes; they are read in blocks of 1,028 bytes that
// step back by 1,024, so that each block repeats the first 4 bytes of the one after it.
constexpr uint32_t kEndRecordSearch = 0xFFFF;
constexpr uint32_t kSearchStep = 1024;
constexpr uint32_t kSearchBlock = kSearchStep + 4;

constexpr uint16_t kVersionNeeded = 20;
constexpr uint16_t kVersionMadeBy = 0x0B17;  // host 11 (NTFS), version 2.3

// Seconds between 1601-01-01 and 1970-01-01, and FILETIME units per second.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
constexpr uint64_t kFileTimePerSecond = 10000000ull;

// Reading byte by byte gives little-endian values on any host and needs no alignment, as records
// can start at odd positions.
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Read32(const uint8_t* p) {
  // Widened before shifting: a top byte of 0x80 or more shifted by 24 as an int would reach the
  // sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// The Put helpers return the position after what they wrote, so calls chain in record order. They
// check no bounds: the caller's buffer must have room.
uint8_t* Put16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
  return p + 2;
}
uint8_t* Put32(uint8_t* p, uint32_t value) {
  p = Put16(p, static_cast<uint16_t>(value));
  return Put16(p, static_cast<uint16_t>(value >> 16));
}
uint8_t* PutBytes(uint8_t* p, const void* bytes, size_t count) {
  memcpy(p, bytes, count);
  return p + count;
}

// True when `count` bytes from `position` lie inside a region of `size` bytes.
bool Inside(uint64_t position, uint64_t count, uint64_t size) {
  // Subtracts instead of adding, since position + count could wrap. The first test keeps the
  // subtraction from going below zero, and zero bytes at the very end count as inside.
  return position <= size && count <= size - position;
}

// Checks the end record at `position` and fills `layout` from it.
bool ReadEndRecord(const uint8_t* image, uint32_t size, uint32_t position, ZipLayout* layout) {
  if (!Inside(position, kEndRecordFixed, size)) return false;
  const uint8_t* record = image + position;
  const uint16_t disk = Read16(record + 4);
  const uint16_t directoryDisk = Read16(record + 6);
  const uint16_t entriesOnDisk = Read16(record + 8);
  const uint16_t entries = Read16(record + 10);
  const uint32_t directorySize = Read32(record + 12);
  const uint32_t directoryOffset = Read32(record + 16);
  if (disk != 0 || directoryDisk != 0 || entriesOnDisk != entries) return false;
  // Added in 64 bits, because two 32-bit fields from the image can exceed 32 bits.
  const uint64_t span = static_cast<uint64_t>(directoryOffset) + directorySize;
  if (span > position) return false;
  // The directory is taken to end right at the end record, so bytes put before the archive show up
  // as a difference. With the record at 1000, size 200 and offset 300, the span is 500: the
  // archive starts at 500 and the directory at 800. The span check above keeps both subtractions
  // from wrapping.
  layout->archiveStart = position - static_cast<uint32_t>(span);
  layout->directoryStart = position - directorySize;
  layout->directoryEnd = position;
  layout->entryCount = entries;
  return true;
}

// Reads the first "UT" block of a local extra field. Each time is taken only when its 4 bytes
// lie inside the block as well as inside the field.
void ReadExtendedTimestamp(const uint8_t* extra, size_t length, ZipEntryRecord* record) {
  size_t position = 0;
  // Five bytes are a tag, a size and at least the flags byte. The subtraction is unsigned, so
  // position must never pass length; the return after skipping a block keeps that true.
  while (length - position >= 5) {
    const uint16_t tag = Read16(extra + position);
    const size_t dataSize = Read16(extra + position + 2);
    const size_t data = position + 4;
    if (tag != kTagExtendedTimestamp) {
      position = data + dataSize;
      if (position > length) return;
      continue;
    }
    // A block that claims more than the field holds is cut to the field. With a data size of 0,
    // blockEnd equals data and no time can be taken.
    const size_t blockEnd = data + dataSize < length ? data + dataSize : length;
    const uint8_t flags = extra[data];
    size_t field = data + 1;
    for (int which = 0; which < 3; ++which) {
      // An absent time occupies no bytes, so field stays put: with flags 5, modification is at
      // data + 1 and creation at data + 5.
      if (!(flags & (1u << which))) continue;
      if (field + 4 > blockEnd) return;
      record->unixTimes[which] = static_cast<int32_t>(Read32(extra + field));
      record->unixTimesPresent |= static_cast<uint8_t>(1u << which);
      field += 4;
    }
    return;
  }
}

}  // namespace

bool FindZipLayout(const uint8_t* image, uint32_t size, ZipLayout* layout) {
  const uint32_t searched = size < kEndRecordSearch ? size : kEndRecordSearch;
  // Distance from the image end to the start of the block. Starting at 4 makes the first block
  // reach back 1,028 bytes and the second 2,052, and images of 4 bytes or fewer are never
  // searched.
  uint32_t back = 4;
  while (back < searched) {
    back = back + kSearchStep < searched ? back + kSearchStep : searched;
    const uint32_t blockStart = size - back;
    const uint32_t blockSize = back < kSearchBlock ? back : kSearchBlock;
    // The signature nearest the end whose record holds up; a decoy after the real record (in
    // its comment, say) that fails the checks is passed over.
    for (uint32_t i = blockSize - 4 + 1; i-- > 0;) {
      const uint32_t position = blockStart + i;
      if (Read32(image + position) != kEndRecordSignature) continue;
      if (ReadEndRecord(image, size, position, layout)) return true;
    }
  }
  return false;
}

// Keeps the pointer, not a copy, so the image must outlive the directory. The cursor starts as a
// matching pair: index 0 at directoryStart.
ZipDirectory::ZipDirectory(const uint8_t* image, uint32_t size, const ZipLayout& layout)
    : image_(image), size_(size), layout_(layout), cursorPosition_(layout.directoryStart) {}

// Records have variable length, so an entry is reached only by stepping over those before it.
// Ascending requests continue from the cursor, while a lower index restarts at the first record.
// On failure the cursor stays at the record that failed, and asking again for that index or a
// higher one fails there again.
ZipResult ZipDirectory::Seek(uint16_t index, uint32_t* position) {
  if (index < cursorIndex_) {
    cursorIndex_ = 0;
    cursorPosition_ = layout_.directoryStart;
  }
  for (;;) {
    const uint32_t at = cursorPosition_;
    if (!Inside(at, kCentralRecordFixed, layout_.directoryEnd)) return kZipCorrupt;
    const uint8_t* record = image_ + at;
    if (Read32(record) != kCentralRecordSignature) return kZipCorrupt;
    const uint64_t variable = static_cast<uint64_t>(Read16(record + 28)) + Read16(record + 30) +
                              Read16(record + 32);
    if (!Inside(at + kCentralRecordFixed, variable, layout_.directoryEnd)) return kZipCorrupt;
    if (cursorIndex_ == index) {
      *position = at;
      return kZipOk;
    }
    // Moves only after the whole record was found inside the directory, so the new position is at
    // most directoryEnd and the sum cannot wrap.
    cursorPosition_ = at + kCentralRecordFixed + static_cast<uint32_t>(variable);
    ++cursorIndex_;
  }
}

ZipResult ZipDirectory::Describe(int32_t index, ZipEntryRecord* record) {
  // Must precede the cast to 16 bits, which would turn index 65536 into entry 0.
  if (index < 0 || index >= layout_.entryCount) return kZipBadArgument;
  uint32_t position = 0;
  const ZipResult found = Seek(static_cast<uint16_t>(index), &position);
  if (found != kZipOk) return found;
  const uint8_t* central = image_ + position;
  const uint16_t versionMadeBy = Read16(central + 4);
  const uint16_t nameLength = Read16(central + 28);
  const uint32_t externalAttributes = Read32(central + 38);
  // Kept in 64 bits so that a huge stored offset fails the Inside check instead of wrapping to a
  // low position.
  const uint64_t localPosition = static_cast<uint64_t>(layout_.archiveStart) + Read32(central + 42);

  // From here on a failure leaves the record partly overwritten; ZipReader marks its cache empty
  // before calling for this reason.
  record->flags = Read16(central + 8);
  record->method = Read16(central + 10);
  record->dosTime = Read16(central + 12);
  record->dosDate = Read16(central + 14);
  record->crc = Read32(central + 16);
  record->compressedSize = Read32(central + 20);
  record->uncompressedSize = Read32(central + 24);

  if (!Inside(localPosition, kLocalHeaderFixed, size_)) return kZipCorrupt;
  const uint8_t* local = image_ + localPosition;
  const uint16_t localFlags = Read16(local + 6);
  if (Read32(local) != kLocalHeaderSignature || Read16(local + 8) != record->method ||
      (record->method != kZipMethodStored && record->method != kZipMethodDeflated) ||
      Read16(local + 26) != nameLength) {
    return kZipCorrupt;
  }
  // With the descriptor flag the local header may be written before CRC-32 and sizes are known, so
  // they are not compared. The central values are used in either case.
  if (!(localFlags & kZipFlagDataDescriptor) &&
      (Read32(local + 14) != record->crc || Read32(local + 18) != record->compressedSize ||
       Read32(local + 22) != record->uncompressedSize)) {
    return kZipCorrupt;
  }
  const uint16_t extraLength = Read16(local + 28);
  const uint64_t extraPosition = localPosition + kLocalHeaderFixed + nameLength;
  // Covers the local name too, since it lies before the extra field. It also bounds dataStart by
  // the image size, so the cast loses nothing. The compressed data itself is not bounded here; the
  // extracting code limits it to the image.
  if (!Inside(extraPosition, extraLength, size_)) return kZipReadFailed;
  record->dataStart = static_cast<uint32_t>(extraPosition + extraLength);

  if (!DecodeEntryName(central + kCentralRecordFixed, nameLength, record->name)) {
    return kZipBadFile;
  }
  SanitizeEntryName(record->name);
  record->attributes = ZipAttributesFromHost(versionMadeBy, externalAttributes);
  // The caller may reuse a record from another entry, and ReadExtendedTimestamp only adds bits, so
  // old times must be cleared first.
  record->unixTimesPresent = 0;
  record->unixTimes[0] = record->unixTimes[1] = record->unixTimes[2] = 0;
  ReadExtendedTimestamp(image_ + extraPosition, extraLength, record);
  return kZipOk;
}

uint32_t ZipAttributesFromHost(uint16_t versionMadeBy, uint32_t externalAttributes) {
  switch (versionMadeBy >> 8) {
    case 0:   // MS-DOS
    case 7:   // Macintosh
    case 11:  // NTFS
    case 14:  // VFAT
      return externalAttributes & (kZipAttributeReadOnly | kZipAttributeHidden |
                                   kZipAttributeSystem | kZipAttributeDirectory |
                                   kZipAttributeArchive);
    default: {  // a Unix mode in the high 16 bits
      uint32_t attributes = kZipAttributeArchive;
      // These are mode bits 0x4000 (directory) and 0x0080 (owner write) shifted up by 16. External
      // attributes 0x41ED0000 give directory and archive, 0x30; 0x81240000 gives archive and
      // read-only, 0x21.
      if (externalAttributes & 0x40000000) attributes |= kZipAttributeDirectory;
      if (!(externalAttributes & 0x00800000)) attributes |= kZipAttributeReadOnly;
      return attributes;
    }
  }
}

// Carries the same facts twice, for readers that look at either half. A read-only file with the
// archive bit, 0x21, becomes 0x81000021; a plain directory, 0x10, becomes 0x41800010.
uint32_t ZipExternalAttributes(uint32_t attributes) {
  const uint32_t windowsBits = attributes & (kZipAttributeReadOnly | kZipAttributeHidden |
                                             kZipAttributeSystem | kZipAttributeDirectory |
                                             kZipAttributeArchive);
  uint32_t mode = (attributes & kZipAttributeDirectory) ? 0x4000 : 0x8000;
  mode |= 0x0100;                                           // owner read
  if (!(attributes & kZipAttributeReadOnly)) mode |= 0x0080;  // owner write
  return (mode << 16) | windowsBits;
}

// Splits the bit fields without checking them, so month 0 or 15 can come out and the caller must
// validate. Date 0x5A21 is year 45, month 1, day 1: 1 January 2025. Time 0x6C30 gives 13:33:32, as
// seconds are stored halved.
ZipCalendarTime DecodeDosDateTime(uint16_t date, uint16_t time) {
  ZipCalendarTime calendar;
  calendar.year = static_cast<uint16_t>(1980 + (date >> 9));
  calendar.month = static_cast<uint16_t>((date >> 5) & 0x0F);
  calendar.day = static_cast<uint16_t>(date & 0x1F);
  calendar.hour = static_cast<uint16_t>(time >> 11);
  calendar.minute = static_cast<uint16_t>((time >> 5) & 0x3F);
  calendar.second = static_cast<uint16_t>((time & 0x1F) * 2);
  return calendar;
}

// Only the year is checked. The other fields must be in range, as a month of 16 would carry into
// the year bits. Odd seconds round down: 59 is stored as 29 and reads back as 58.
void EncodeDosDateTime(const ZipCalendarTime& calendar, uint16_t* date, uint16_t* time) {
  if (calendar.year < 1980) {
    *date = (1 << 5) | 1;
    *time = 0;
    return;
  }
  if (calendar.year > 2107) {
    *date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    *time = static_cast<uint16_t>((23 << 11) | (59 << 5) | 29);
    return;
  }
  *date = static_cast<uint16_t>((calendar.year - 1980) * 512 + calendar.month * 32 + calendar.day);
  *time = static_cast<uint16_t>(calendar.hour * 2048 + calendar.minute * 32 + calendar.second / 2);
}

// Multiplies as signed 64-bit so that times before 1970 work. Even INT32_MIN, in 1901, stays above
// zero after the epoch is added.
uint64_t ZipFileTimeFromUnix(int32_t seconds) {
  return static_cast<uint64_t>(static_cast<int64_t>(seconds) * 10000000ll +
                               static_cast<int64_t>(kUnixEpochAsFileTime));
}

// Dividing before subtracting rounds down on both sides of 1970, because the count from 1601 is
// never negative: one unit before 1970 gives -1, not 0. A zero FILETIME falls far below the range
// and becomes INT32_MIN.
int32_t ZipUnixFromFileTime(uint64_t fileTime) {
  const int64_t seconds = (static_cast<int64_t>(fileTime / kFileTimePerSecond)) -
                          static_cast<int64_t>(kUnixEpochAsFileTime / kFileTimePerSecond);
  if (seconds < INT32_MIN) return INT32_MIN;
  if (seconds > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(seconds);
}

// The name length is not checked here and must not exceed kZipMaxNameBytes. A 5-byte name gives 30
// + 5 + 17 = 52 bytes.
size_t EncodeLocalHeader(const ZipWrittenEntry& entry, uint8_t* out) {
  uint8_t* p = Put32(out, kLocalHeaderSignature);
  p = Put16(p, kVersionNeeded);
  p = Put16(p, entry.flags);
  p = Put16(p, entry.method);
  p = Put16(p, entry.dosTime);
  p = Put16(p, entry.dosDate);
  p = Put32(p, entry.crc);
  p = Put32(p, entry.compressedSize);
  p = Put32(p, entry.uncompressedSize);
  p = Put16(p, entry.nameLength);
  // The extra field is one block: 4 bytes of tag and size, then the 13 data bytes, a flags byte
  // and three 4-byte times.
  p = Put16(p, 17);
  p = PutBytes(p, entry.name, entry.nameLength);
  p = Put16(p, kTagExtendedTimestamp);
  p = Put16(p, 13);
  *p++ = 7;  // modification, access and creation time follow
  p = Put32(p, static_cast<uint32_t>(entry.modificationTime));
  p = Put32(p, static_cast<uint32_t>(entry.accessTime));
  p = Put32(p, static_cast<uint32_t>(entry.creationTime));
  return static_cast<size_t>(p - out);
}

// Method, name length, CRC-32 and sizes must match those given to EncodeLocalHeader, since
// Describe compares the two records. A 5-byte name gives 46 + 5 + 9 = 60 bytes.
size_t EncodeCentralRecord(const ZipWrittenEntry& entry, uint8_t* out) {
  uint8_t* p = Put32(out, kCentralRecordSignature);
  p = Put16(p, kVersionMadeBy);
  p = Put16(p, kVersionNeeded);
  p = Put16(p, entry.flags);
  p = Put16(p, entry.method);
  p = Put16(p, entry.dosTime);
  p = Put16(p, entry.dosDate);
  p = Put32(p, entry.crc);
  p = Put32(p, entry.compressedSize);
  p = Put32(p, entry.uncompressedSize);
  p = Put16(p, entry.nameLength);
  p = Put16(p, 9);
  p = Put16(p, 0);  // comment length
  p = Put16(p, 0);  // disk
  p = Put16(p, 0);  // internal attributes: no text marking
  p = Put32(p, entry.externalAttributes);
  p = Put32(p, entry.localHeaderOffset);
  p = PutBytes(p, entry.name, entry.nameLength);
  p = Put16(p, kTagExtendedTimestamp);
  p = Put16(p, 5);
  *p++ = 7;  // the flags of the local block; the central block carries the first time only
  p = Put32(p, static_cast<uint32_t>(entry.modificationTime));
  return static_cast<size_t>(p - out);
}

// The record must directly follow the directory, because ReadEndRecord finds the directory by
// counting back from it. Writing the same count twice meets its check for a single disk.
void EncodeEndRecord(uint16_t entryCount, uint32_t directorySize, uint32_t directoryOffset,
                     uint8_t* out) {
  uint8_t* p = Put32(out, kEndRecordSignature);
  p = Put16(p, 0);  // this disk
  p = Put16(p, 0);  // the directory's disk
  p = Put16(p, entryCount);
  p = Put16(p, entryCount);
  p = Put32(p, directorySize);
  p = Put32(p, directoryOffset);
  Put16(p, 0);  // comment length
}
