/*
 * Macros that leave the calling function with an HRESULT on failure; do/while makes each a single
 * statement, usable under an unbraced if.
 */
#pragma once

#include <windows.h>

// Early returns that keep long HRESULT and Win32 sequences linear.
#define RETURN_IF_FAILED(expression)          \
  do {                                        \
    const HRESULT hrResult_ = (expression);   \
    if (FAILED(hrResult_)) return hrResult_;  \
  } while (0)

#define RETURN_HR_IF(hr, condition) \
  do {                              \
    if (condition) return (hr);     \
  } while (0)

// The condition should be the failing call itself, since later calls can overwrite the last error.
#define RETURN_LAST_ERROR_IF_FALSE(condition)                  \
  do {                                                         \
    if (!(condition)) return HRESULT_FROM_WIN32(GetLastError()); \
  } while (0)
