// Throughput of the ZIP objects against plain zlib on the same bytes, in one process:
//   extraction: ZipReader::ExtractEntry of a 64 MiB deflated entry, against raw inflate of the
//               same compressed bytes from memory plus writing the result to a file;
//   writing:    ZipWriter::AddFile of the same 64 MiB file, against reading the file plus raw
//               deflate at level 8.
// Prints both ratios (ours / raw, as throughput). The data is text-like so that deflate does
// real work. Each side runs several times, alternating, and the fastest run counts.
#include <windows.h>

#include <stdio.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <zlib.h>

#include "package/zip_archive.h"

namespace {

// 64 MiB, 67,108,864 bytes, which still fits the DWORD counts that WriteFile and ReadFile take.
constexpr size_t kDataSize = 64u << 20;
// An even count, so each side goes first in four rounds and second in four.
constexpr int kRounds = 8;
constexpr uInt kRawPiece = 1u << 16;

// Seconds on the performance counter; just differences between two calls mean anything. The
// frequency is fetched once, on the first call. At 10,000,000 ticks a second, 25,000,000 ticks
// give 2.5.
double Now() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER value;
    QueryPerformanceFrequency(&value);
    return value;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Words and numbers in lines, from a fixed pseudo-random sequence: about 3:1 under deflate.
std::vector<char> TextLike(size_t size) {
  static const char* const kWords[] = {
      "installer", "window",  "archive", "the",     "of",      "download", "progress", "page",
      "folder",    "setup",   "version", "file",    "command", "script",   "external", "value",
      "error",     "browser", "temp",    "package", "manifest", "entry",   "name",     "time"};
  std::vector<char> text;
  text.reserve(size);
  uint32_t state = 20240601;
  char number[16];
  while (text.size() < size) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The fixed start value
    // gives the same text on every run, so results stay comparable.
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    const uint32_t pick = state >> 8;
    if (pick % 7 == 0) {
      const int length = snprintf(number, sizeof number, "%u", pick % 100000);
      text.insert(text.end(), number, number + length);
    } else {
      const char* word = kWords[pick % (sizeof kWords / sizeof kWords[0])];
      text.insert(text.end(), word, word + strlen(word));
    }
    // The shift leaves four bits, 0 to 15, of which 0 and 11 give a remainder of 0: about one word
    // in eight ends its line.
    text.push_back((pick >> 20) % 11 == 0 ? '\n' : ' ');
  }
  // The last word may run past the requested size; this cuts the text to exactly that many bytes.
  text.resize(size);
  return text;
}

// Writes everything in one call, so size must fit 32 bits. A short write counts as failure.
bool WriteWhole(const std::wstring& path, const void* data, size_t size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr);
  CloseHandle(file);
  return ok && written == size;
}

// Gives an empty vector when the file cannot be opened, the same as for an empty file. The final
// resize keeps just the bytes that were really read.
std::vector<char> ReadWhole(const std::wstring& path) {
  std::vector<char> bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return bytes;
  bytes.resize(GetFileSize(file, nullptr));
  DWORD read = 0;
  ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

// Creating and closing the archive are inside the timed part, so whatever the writer leaves until
// Close is counted too. Results are checked after the clock has stopped, and a failure ends the
// process.
double OursWrite(const std::wstring& archive, const std::wstring& source) {
  const double start = Now();
  ZipHandle zip = ZipWriter::CreateArchive(archive.c_str());
  const ZipResult added = ZipWriter::AddFile(zip, L"data.txt", source.c_str());
  const ZipResult closed = ZipWriter::Close(zip);
  const double seconds = Now() - start;
  if (!zip || added != kZipOk || closed != kZipOk) {
    fprintf(stderr, "writing failed: %lx %lx\n", static_cast<unsigned long>(added),
            static_cast<unsigned long>(closed));
    ExitProcess(1);
  }
  return seconds;
}

// Reads the file and deflates it raw at level 8; the output goes nowhere.
double RawWrite(const std::wstring& source) {
  // Allocated and zeroed before the clock starts, so the raw figure holds no buffer set-up.
  std::vector<unsigned char> input(kRawPiece), output(kRawPiece);
  const double start = Now();
  HANDLE file = CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  z_stream stream{};
  // Negative window bits select a bare deflate stream without zlib header or checksum, the form a
  // ZIP entry holds.
  deflateInit2(&stream, 8, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    DWORD read = 0;
    ReadFile(file, input.data(), kRawPiece, &read, nullptr);
    stream.next_in = input.data();
    stream.avail_in = read;
    // A full output buffer may mean that more is pending, so deflate is called again. Once room is
    // left over it has taken all the input, and the next read may overwrite the input buffer.
    do {
      stream.next_out = output.data();
      stream.avail_out = kRawPiece;
      // A read of 0 bytes marks the end of the file; Z_FINISH then flushes the rest and brings the
      // Z_STREAM_END that ends the outer loop.
      status = deflate(&stream, read == 0 ? Z_FINISH : Z_NO_FLUSH);
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  CloseHandle(file);
  return Now() - start;
}

// Opens the archive from memory, so that, as in RawExtract, no archive file is read while the
// clock runs. Index 0 is the one entry OursWrite adds.
double OursExtract(const std::vector<char>& image, const std::wstring& folder) {
  const double start = Now();
  ZipHandle zip = ZipReader::OpenFromMemory(image.data(), static_cast<uint32_t>(image.size()));
  ZipReader::SetBaseFolder(zip, folder.c_str());
  const ZipResult result = ZipReader::ExtractEntry(zip, 0, L"data.txt");
  ZipReader::Close(zip);
  const double seconds = Now() - start;
  if (result != kZipOk) {
    fprintf(stderr, "extraction failed: %lx\n", static_cast<unsigned long>(result));
    ExitProcess(1);
  }
  return seconds;
}

// Inflates the raw deflate stream from memory and writes the bytes to a file.
double RawExtract(const unsigned char* data, size_t size, const std::wstring& target) {
  std::vector<unsigned char> output(kRawPiece);
  const double start = Now();
  HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  z_stream stream{};
  inflateInit2(&stream, -MAX_WBITS);
  // zlib declares next_in without const by default, but inflate does not write to its input.
  stream.next_in = const_cast<unsigned char*>(data);
  stream.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
  // All the input is handed over at once, so a cut stream cannot loop forever: inflate then
  // reports an error instead of Z_OK.
  while (status == Z_OK) {
    stream.next_out = output.data();
    stream.avail_out = kRawPiece;
    status = inflate(&stream, Z_NO_FLUSH);
    DWORD written = 0;
    // The piece size less the room left is what this call produced, so a partly filled last piece
    // is written at its true length.
    WriteFile(file, output.data(), kRawPiece - stream.avail_out, &written, nullptr);
  }
  inflateEnd(&stream);
  CloseHandle(file);
  const double seconds = Now() - start;
  if (status != Z_STREAM_END) {
    fprintf(stderr, "raw inflate failed: %d\n", status);
    ExitProcess(1);
  }
  return seconds;
}

double Best(double a, double b) { return a < b ? a : b; }

}  // namespace

int main() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  // The process id keeps simultaneous runs apart. The trailing backslash lets file names be
  // appended directly.
  const std::wstring folder = std::wstring(temp) + L"zip_bench_" +
                              std::to_wstring(GetCurrentProcessId()) + L"\\";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring source = folder + L"source.txt";
  const std::wstring archive = folder + L"bench.zip";
  const std::wstring extracted = folder + L"out\\";
  const std::wstring rawTarget = folder + L"raw.txt";
  CreateDirectoryW(extracted.c_str(), nullptr);

  const std::vector<char> data = TextLike(kDataSize);
  if (!WriteWhole(source, data.data(), data.size())) {
    fprintf(stderr, "cannot write %ls\n", source.c_str());
    return 1;
  }

  // Rounds alternate which side goes first; targets are deleted outside the timed part.
  double oursWrite = 1e9, rawWrite = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    // Every round creates the archive anew; the one left by the last round feeds the extraction
    // rounds below.
    DeleteFileW(archive.c_str());
    if (round % 2) rawWrite = Best(rawWrite, RawWrite(source));
    oursWrite = Best(oursWrite, OursWrite(archive, source));
    if (!(round % 2)) rawWrite = Best(rawWrite, RawWrite(source));
  }

  // The entry's data: after the local header (30 bytes, the name and the extra field).
  const std::vector<char> image = ReadWhole(archive);
  // Unsigned bytes are needed for the header fields: a signed char of 0x80 or more would turn
  // negative when widened.
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(image.data());
  // Both lengths are little-endian 16-bit values. With the 8-byte name "data.txt" and no extra
  // field the data starts at 30 + 8 = 38.
  const size_t dataStart = 30 + (bytes[26] | (bytes[27] << 8)) + (bytes[28] | (bytes[29] << 8));
  // Little-endian 32-bit compressed size, which the writer must have stored in the local header.
  // Bytes 00 00 40 01 give 20,971,520. The top byte is widened first so that the shift cannot
  // reach the sign bit of an int.
  const size_t compressed = bytes[18] | (bytes[19] << 8) | (bytes[20] << 16) |
                            (static_cast<size_t>(bytes[21]) << 24);
  double oursExtract = 1e9, rawExtract = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    DeleteFileW((extracted + L"data.txt").c_str());
    DeleteFileW(rawTarget.c_str());
    if (round % 2) rawExtract = Best(rawExtract, RawExtract(bytes + dataStart, compressed, rawTarget));
    oursExtract = Best(oursExtract, OursExtract(image, extracted));
    if (!(round % 2)) rawExtract = Best(rawExtract, RawExtract(bytes + dataStart, compressed, rawTarget));
  }
  // Compares the file from the last round, outside the timed part.
  const bool same = ReadWhole(extracted + L"data.txt") == data;

  const double mebibytes = static_cast<double>(kDataSize) / (1 << 20);
  printf("data: %.0f MiB text-like, deflated to %.1f MiB (level 8)\n", mebibytes,
         static_cast<double>(compressed) / (1 << 20));
  // Both sides handle the same amount, so the throughput ratio is raw seconds over our seconds:
  // 0.20 s raw against 0.25 s ours is 320 against 256 MiB/s, ratio 0.80.
  printf("extraction: ours %.1f MiB/s, raw inflate + write %.1f MiB/s, ratio %.2f (goal >= 0.85)%s\n",
         mebibytes / oursExtract, mebibytes / rawExtract, rawExtract / oursExtract,
         same ? "" : "  EXTRACTED BYTES DIFFER");
  printf("writing:    ours %.1f MiB/s, read + raw deflate %.1f MiB/s, ratio %.2f (goal >= 0.90)\n",
         mebibytes / oursWrite, mebibytes / rawWrite, rawWrite / oursWrite);

  // Files go before their folders, as RemoveDirectoryW removes only empty ones.
  DeleteFileW((extracted + L"data.txt").c_str());
  RemoveDirectoryW(extracted.c_str());
  DeleteFileW(rawTarget.c_str());
  DeleteFileW(archive.c_str());
  DeleteFileW(source.c_str());
  RemoveDirectoryW(folder.c_str());
  // Only differing bytes fail the run here; a missed speed goal is just printed.
  return same ? 0 : 1;
}
