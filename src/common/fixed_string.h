#pragma once

#include <stddef.h>
#include <wchar.h>

// A UTF-16 text in a fixed buffer of N units, terminator included, so at most N - 1 characters.
// Nothing ever writes past the buffer: Assign and Append refuse a text that does not fit (they
// return false and leave the content unchanged); AssignCut keeps the part that fits and returns
// false when it had to cut. The buffer is always terminated.
template <size_t N>
class FixedString {
  static_assert(N > 1, "room for one character and the terminator");

 public:
  static constexpr size_t kCapacity = N;

  FixedString() noexcept { buffer_[0] = L'\0'; }

  const wchar_t* c_str() const noexcept { return buffer_; }
  size_t Length() const noexcept { return wcsnlen(buffer_, N - 1); }
  bool IsEmpty() const noexcept { return buffer_[0] == L'\0'; }
  wchar_t operator[](size_t index) const noexcept { return index < N ? buffer_[index] : L'\0'; }

  // For system calls that write into a buffer they are told is N units long. Call Terminate()
  // afterwards when the call may leave the buffer unterminated on failure.
  wchar_t* Buffer() noexcept { return buffer_; }
  void Terminate() noexcept { buffer_[N - 1] = L'\0'; }

  void Clear() noexcept { buffer_[0] = L'\0'; }

  // Shortens the text to `length` characters; a longer length changes nothing.
  void Truncate(size_t length) noexcept {
    if (length < Length()) buffer_[length] = L'\0';
  }

  bool Assign(const wchar_t* text) noexcept { return Assign(text, wcslen(text)); }
  bool Assign(const wchar_t* text, size_t count) noexcept {
    if (count > N - 1) return false;
    wmemmove(buffer_, text, count);
    buffer_[count] = L'\0';
    return true;
  }

  bool Append(const wchar_t* text) noexcept { return Append(text, wcslen(text)); }
  bool Append(const wchar_t* text, size_t count) noexcept {
    const size_t length = Length();
    if (count > N - 1 - length) return false;
    wmemmove(buffer_ + length, text, count);
    buffer_[length + count] = L'\0';
    return true;
  }
  bool Append(wchar_t character) noexcept { return Append(&character, 1); }

  bool AssignCut(const wchar_t* text) noexcept {
    const size_t count = wcslen(text);
    const size_t kept = count < N - 1 ? count : N - 1;
    wmemmove(buffer_, text, kept);
    buffer_[kept] = L'\0';
    return kept == count;
  }

  bool EndsWith(wchar_t character) const noexcept {
    const size_t length = Length();
    return length > 0 && buffer_[length - 1] == character;
  }

  // Appends a backslash unless the text is empty or already ends in one (PathAddBackslashW's
  // rule, bounded). False when there is no room.
  bool AddBackslash() noexcept {
    if (IsEmpty() || EndsWith(L'\\')) return true;
    return Append(L'\\');
  }

 private:
  wchar_t buffer_[N];
};

// Paths and most command texts: MAX_PATH units. URLs, the start page and host names: 2084.
constexpr size_t kPathUnits = 260;
constexpr size_t kUrlUnits = 2084;
using PathText = FixedString<kPathUnits>;
using UrlText = FixedString<kUrlUnits>;
