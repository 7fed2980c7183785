/*
 * Appends lines to a log file chosen by the environment, opening and closing it on each call so
 * that no handle or path is kept between calls.
 */
#include "log.h"

#include <windows.h>

#include <cwchar>
#include <string>

#include "common/unique_resource.h"

namespace browser_double {

void LogLine(const std::wstring& line) {
  // With no buffer the size includes the terminator: an 8-character path gives 9 here and 8 from
  // the second call. A second result of 9 or more means the value grew in between, and the line is
  // dropped.
  const DWORD needed = GetEnvironmentVariableW(L"BROWSER_DOUBLE_LOG", nullptr, 0);
  if (needed == 0) return;
  std::wstring path(needed, L'\0');
  const DWORD length = GetEnvironmentVariableW(L"BROWSER_DOUBLE_LOG", path.data(), needed);
  if (length == 0 || length >= needed) return;
  path.resize(length);

  const std::wstring text = line + L"\n";
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return;
  std::string utf8(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), bytes,
                      nullptr, nullptr);

  UniqueFile file(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  DWORD written = 0;
  WriteFile(file.Get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

std::wstring Hex(unsigned long value) {
  // The longest text is "0x", eight digits and the terminator, 11 characters.
  wchar_t text[16];
  swprintf(text, 16, L"0x%lX", value);
  return text;
}

}  // namespace browser_double
