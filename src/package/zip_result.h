#pragma once

#include <stdint.h>

// Result of every archive operation: 0 for success, otherwise the code of the first failure.
// Free of windows.h so that the record parsing compiles natively as well.
using ZipResult = uint32_t;

constexpr ZipResult kZipOk = 0x00000000;
constexpr ZipResult kZipBadFile = 0x00000200;       // file or archive directory not usable
constexpr ZipResult kZipWriteFailed = 0x00000400;
constexpr ZipResult kZipCorrupt = 0x00000700;       // local header disagrees with the directory
constexpr ZipResult kZipReadFailed = 0x00000800;
constexpr ZipResult kZipEncrypted = 0x00001000;
constexpr ZipResult kZipBadArgument = 0x00010000;
constexpr ZipResult kZipClosed = 0x00050000;        // adding after Close
constexpr ZipResult kZipWrongHandle = 0x00080000;   // reader handle given to the writer, or back
// Opening a second time on the same object. The handle-returning interface creates a new
// object for every open, so no operation reports it; kept as part of the code set.
constexpr ZipResult kZipAlreadyOpen = 0x01000000;
constexpr ZipResult kZipBadData = 0x05000000;       // compressed data does not inflate
