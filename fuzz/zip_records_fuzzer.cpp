// Fuzz target for the native part of the ZIP reader: the end record scan, the directory walk,
// the local header checks, name decoding and sanitising, attributes and "UT" times. Every
// entry of the input is described, forward and then backward (restarting the walk), and every
// name that comes out must satisfy the safety rules.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "package/zip_names.h"
#include "package/zip_records.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

size_t Length(const char16_t* text) {
  size_t length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// The safety rules, restated independently of the sanitiser: no drive, no leading separator,
// no ".." component that is followed by a separator.
void CheckSafe(const char16_t* name) {
  const size_t length = Length(name);
  if (length >= kZipNameUnits) abort();
  if (length >= 2 && name[1] == u':') abort();
  if (length >= 1 && IsSeparator(name[0])) abort();
  for (size_t i = 0; i + 2 < length; ++i) {
    const bool startsComponent = i == 0 || IsSeparator(name[i - 1]);
    if (startsComponent && name[i] == u'.' && name[i + 1] == u'.' && IsSeparator(name[i + 2])) {
      abort();
    }
  }
}

void CheckRecord(const ZipEntryRecord& record, uint32_t size) {
  CheckSafe(record.name);
  if (record.dataStart > size) abort();
  if (record.method != kZipMethodStored && record.method != kZipMethodDeflated) abort();
  const uint32_t known = kZipAttributeReadOnly | kZipAttributeHidden | kZipAttributeSystem |
                         kZipAttributeDirectory | kZipAttributeArchive;
  if (record.attributes & ~known) abort();
  if (record.unixTimesPresent & ~7u) abort();
  const ZipCalendarTime calendar = DecodeDosDateTime(record.dosDate, record.dosTime);
  if (calendar.month > 15 || calendar.second > 62 || calendar.hour > 31) abort();
}

// The sanitiser on its own: the result is a suffix of the decoded text and is safe.
void CheckSanitiser(const uint8_t* data, size_t size) {
  char16_t name[kZipNameUnits];
  if (!DecodeEntryName(data, size, name)) {
    if (name[0] != 0) abort();
    return;
  }
  char16_t original[kZipNameUnits];
  const size_t originalLength = Length(name);
  for (size_t i = 0; i <= originalLength; ++i) original[i] = name[i];
  SanitizeEntryName(name);
  CheckSafe(name);
  const size_t length = Length(name);
  if (length > originalLength) abort();
  for (size_t i = 0; i < length; ++i) {
    if (name[i] != original[originalLength - length + i]) abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  CheckSanitiser(data, size < 400 ? size : 400);

  const uint32_t imageSize = static_cast<uint32_t>(size);
  ZipLayout layout;
  if (!FindZipLayout(data, imageSize, &layout)) return 0;
  if (layout.archiveStart > layout.directoryStart || layout.directoryStart > layout.directoryEnd ||
      layout.directoryEnd > imageSize - 22) {
    abort();
  }

  ZipDirectory directory(data, imageSize, layout);
  ZipEntryRecord record;
  const int32_t count = directory.Count();
  if (directory.Describe(-1, &record) != kZipBadArgument) abort();
  if (directory.Describe(count, &record) != kZipBadArgument) abort();
  for (int32_t index = 0; index < count; ++index) {
    if (directory.Describe(index, &record) == kZipOk) CheckRecord(record, imageSize);
  }
  for (int32_t index = count - 1; index >= 0 && index >= count - 64; --index) {
    if (directory.Describe(index, &record) == kZipOk) CheckRecord(record, imageSize);
  }
  return 0;
}
