#pragma once

#include <string>

namespace browser_double {

// Appends one line (UTF-8, ended by "\n") to the file named by the environment variable
// BROWSER_DOUBLE_LOG, read at every call; does nothing when the variable is unset or the file
// cannot be opened. Each line is one write to a file opened for appending, so a test may read
// the file while the double writes.
void LogLine(const std::wstring& line);

// "0x" and the value in upper-case hexadecimal, as the log lines print codes and flags.
std::wstring Hex(unsigned long value);

}  // namespace browser_double
