#pragma once

#include <stddef.h>
#include <stdint.h>

// Entry names of archives being read: the stored bytes are UTF-8 whatever the entry's flags
// say, and a name is made safe before anyone uses it as a path. Plain C++ over bytes (UTF-16
// as char16_t) so that it compiles natively for fuzzing as well.

// Units of an entry name buffer: 259 characters and the terminator, as ZipEntry::name.
constexpr size_t kZipNameUnits = 260;

// Decodes `length` bytes of UTF-8 into `name` (kZipNameUnits units, always terminated). The
// name ends at the first U+0000; each byte that does not start a valid sequence becomes
// U+FFFD, as the system's UTF-8 conversion does. A name longer than 259 UTF-16 units is
// refused, not cut: the result is false and `name` is empty.
bool DecodeEntryName(const uint8_t* bytes, size_t length, char16_t* name);

// Makes a decoded name safe to append to a base folder, in place, by repeating until none
// applies: drop a drive prefix (second character a colon), else drop one leading separator,
// else drop everything up to and including the first parent reference ("..", with a
// separator before and after, either separator in either place, or "..\" or "../" at the
// start). The result has none of these, so it can neither be absolute nor climb out.
void SanitizeEntryName(char16_t* name);
