#pragma once

#include <stdint.h>

// What every open archive begins with: the kind it is, checked by every operation before the
// handle is used as that kind.
enum class ZipArchiveKind : uint32_t { kReader = 0x5a524452, kWriter = 0x5a575254 };

struct ZipArchive {
  explicit ZipArchive(ZipArchiveKind archiveKind) noexcept : kind(archiveKind) {}
  const ZipArchiveKind kind;
};

// Pieces in which entry data is read, inflated, deflated and written.
constexpr uint32_t kZipPieceSize = 16384;
