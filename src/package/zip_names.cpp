#include "package/zip_names.h"

#include <string.h>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Length of the valid UTF-8 sequence at `bytes` (at most `length` bytes available) and its code
// point; 0 when the bytes there do not form one (bad lead or continuation, overlong form,
// surrogate, beyond U+10FFFF, cut short).
size_t DecodeSequence(const uint8_t* bytes, size_t length, uint32_t* codePoint) {
  const uint8_t lead = bytes[0];
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  }
  size_t count = 0;
  uint8_t low = 0x80;   // allowed range of the second byte
  uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    count = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    count = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    count = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  if (length < count) return 0;
  if (bytes[1] < low || bytes[1] > high) return 0;
  uint32_t value = lead & (0x7F >> count);
  for (size_t i = 1; i < count; ++i) {
    if ((bytes[i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (bytes[i] & 0x3F);
  }
  *codePoint = value;
  return count;
}

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

size_t NameLength(const char16_t* name) {
  size_t length = 0;
  while (name[length] != 0) ++length;
  return length;
}

// Position just after the first parent reference in `name`, or 0 when there is none.
size_t EndOfFirstParentReference(const char16_t* name, size_t length) {
  if (length >= 3 && name[0] == u'.' && name[1] == u'.' && IsSeparator(name[2])) return 3;
  for (size_t i = 0; i + 4 <= length; ++i) {
    if (IsSeparator(name[i]) && name[i + 1] == u'.' && name[i + 2] == u'.' &&
        IsSeparator(name[i + 3])) {
      return i + 4;
    }
  }
  return 0;
}

}  // namespace

bool DecodeEntryName(const uint8_t* bytes, size_t length, char16_t* name) {
  size_t units = 0;
  size_t position = 0;
  while (position < length) {
    uint32_t codePoint = kReplacement;
    size_t used = DecodeSequence(bytes + position, length - position, &codePoint);
    if (used == 0) {
      codePoint = kReplacement;
      used = 1;
    }
    if (codePoint == 0) break;
    position += used;
    const size_t needed = codePoint >= 0x10000 ? 2 : 1;
    if (units + needed > kZipNameUnits - 1) {  // refused, not cut
      name[0] = 0;
      return false;
    }
    if (needed == 2) {
      codePoint -= 0x10000;
      name[units++] = static_cast<char16_t>(0xD800 + (codePoint >> 10));
      name[units++] = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
    } else {
      name[units++] = static_cast<char16_t>(codePoint);
    }
  }
  name[units] = 0;
  return true;
}

void SanitizeEntryName(char16_t* name) {
  size_t length = NameLength(name);
  for (;;) {
    size_t drop = 0;
    if (length >= 2 && name[1] == u':') {
      drop = 2;
    } else if (length >= 1 && IsSeparator(name[0])) {
      drop = 1;
    } else {
      drop = EndOfFirstParentReference(name, length);
    }
    if (drop == 0) return;
    length -= drop;
    memmove(name, name + drop, (length + 1) * sizeof(char16_t));
  }
}
