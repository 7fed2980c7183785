/*
 * Exercises ZipWriter against real files in a temporary folder. The fixture writes a set of source
 * files with known contents, times and attributes before each test, and notes what the file system
 * recorded for them. One test reads the resulting archive back through ZipReader, and another
 * walks its raw bytes from the first local record to the end record, where each position follows
 * from the lengths read before it. The remaining tests build their own archives to check the
 * choice between storing and deflating, a long directory, and refused calls. Close comes before
 * reading an archive file in every test.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "package/zip_archive.h"
#include "test_temp_folder.h"

// ZipWriter: the records it writes, byte by byte, and what the reader makes of them.

namespace {

// Little-endian read. The uint8_t casts matter where char is signed: a byte such as 0x8B would
// otherwise sign-extend and set all the upper bits. There is no bounds check, so both bytes must
// lie inside the string.
uint32_t Read16(const std::string& bytes, size_t position) {
  return static_cast<uint8_t>(bytes[position]) | (static_cast<uint8_t>(bytes[position + 1]) << 8);
}
// Low half first. Read16 returns an unsigned value, so shifting the high half by 16 cannot
// overflow a signed int.
uint32_t Read32(const std::string& bytes, size_t position) {
  return Read16(bytes, position) | (Read16(bytes, position + 2) << 16);
}

// The high half is widened before the shift, because shifting a 32-bit DWORD by 32 is undefined.
uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
// FILETIME declares its low half first, hence the order of the initialisers; the cast cuts ticks
// to its lower 32 bits.
FILETIME FromTicks(uint64_t ticks) {
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}
// The constant is the distance from 1601, where FILETIME starts, to 1970, in 100 ns ticks. The
// division drops the fraction of a second: kModified gives 1614834367.
uint32_t UnixSeconds(const FILETIME& time) {
  return static_cast<uint32_t>((Ticks(time) - 116444736000000000ull) / 10000000);
}

// Text-like bytes that deflate well but not trivially.
std::string Text(size_t size) {
  // Each word ends in a space or newline, so the output looks like running text with many repeats.
  static const char* const kWords[] = {"archive ", "entry ", "folder ", "installer ", "page\n",
                                       "window ",  "zip ",   "data ",   "header ",    "time "};
  std::string text;
  uint32_t state = 12345;
  while (text.size() < size) {
    // A linear congruential generator with a fixed seed, so every run gets the same text. The word
    // is picked from the upper bits because the low bits of such a generator repeat after a short
    // cycle.
    state = state * 1103515245 + 12345;
    text += kWords[(state >> 16) % 10];
  }
  // The loop can overshoot by part of a word; this cuts the text to the exact size asked for.
  text.resize(size);
  return text;
}

// Bytes with little for deflate to exploit, the same on every run because the seed is fixed. Only
// the top byte of each state is used, as it varies best.
std::string Noise(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 99;
  for (char& byte : bytes) {
    state = state * 1664525 + 1013904223;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// Sets whole-second times on a file: modification m, access a, creation c (FILETIME ticks).
void SetTimes(const std::wstring& path, uint64_t m, uint64_t a, uint64_t c) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT returns from this helper only; the caller carries on with the test already
  // marked as failed.
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const FILETIME modification = FromTicks(m), access = FromTicks(a), creation = FromTicks(c);
  // SetFileTime takes creation, access, then write time, which is not the order of this function's
  // parameters.
  EXPECT_TRUE(SetFileTime(file, &creation, &access, &modification));
  CloseHandle(file);
}

// Uses EXPECT throughout, since ASSERT cannot be used in a function that returns a value. The
// structure starts zeroed, so a failed open yields zero times and attributes.
BY_HANDLE_FILE_INFORMATION Information(const std::wstring& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(GetFileInformationByHandle(file, &information));
  CloseHandle(file);
  return information;
}

constexpr uint64_t kSecond = 10000000;
// 2021-03-04 05:06:07 UTC and two other whole seconds.
constexpr uint64_t kModified = 132593079670000000ull;
// The three times differ by days and by odd seconds, so a test notices if two of them are swapped:
// access is a day and 3 seconds later, creation 400 days less 11 seconds earlier.
constexpr uint64_t kAccessed = kModified + 86400 * kSecond + 3 * kSecond;
constexpr uint64_t kCreated = kModified - 400 * 86400 * kSecond + 11 * kSecond;

// One input file with the results expected for it. The name given to the writer and the file on
// disk are separate, so tests can tell which of them a result depends on. Method 8 is deflate and
// 0 is stored.
struct Source {
  const wchar_t* entryName;
  const wchar_t* file;
  std::string data;
  bool readOnly;
  const wchar_t* storedName;  // as the reader gives it back
  uint16_t method;
};

// Index i means the same file in sources_, in originals_ and in the archive from WriteArchive,
// because all three are filled in the order of sources_.
class ZipWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources_ = {
        {L"text.txt", L"text.txt", Text(300000), false, L"text.txt", 8},
        {L"notes\\readme.txt", L"readme.txt", "read me\r\n", false, L"notes/readme.txt", 8},
        {L"noise.bin", L"noise.bin", Noise(70001), false, L"noise.bin", 8},
        {L"empty.txt", L"empty.txt", "", false, L"empty.txt", 8},
        {L"pack.ZIP", L"pack.zip", Text(5000), false, L"pack.ZIP", 0},
        {L"locked.txt", L"locked.txt", "locked", true, L"locked.txt", 8},
        {L"d\u00e4t\u00e9/\U0001F600.txt", L"smile.txt", "smile", false,
         L"d\u00e4t\u00e9/\U0001F600.txt", 8},
    };
    for (const Source& source : sources_) {
      const std::wstring path = root / source.file;
      WriteTestFile(path, source.data);
      SetTimes(path, kModified, kAccessed, kCreated);
      if (source.readOnly) {
        // Comes after the contents are written, as a read-only file could not be opened for
        // writing. This call replaces the whole attribute set, so the archive bit is cleared on
        // this file.
        ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
      }
      // The times as the file system keeps them, before reading moves the access time on.
      originals_.push_back(Information(path));
    }
  }

  // Writes all sources into one archive and returns its bytes.
  std::string WriteArchive() {
    const std::wstring path = root / L"out.zip";
    ZipHandle zip = ZipWriter::CreateArchive(path.c_str());
    EXPECT_TRUE(zip);
    for (const Source& source : sources_) {
      EXPECT_EQ(ZipWriter::AddFile(zip, source.entryName, (root / source.file).c_str()), kZipOk);
    }
    // The central directory sits at the end of a zip file, so the bytes are complete only once
    // Close has succeeded.
    EXPECT_EQ(ZipWriter::Close(zip), kZipOk);
    return ReadTestFile(path);
  }

  TestTempFolder root;
  std::vector<Source> sources_;
  std::vector<BY_HANDLE_FILE_INFORMATION> originals_;
};

TEST_F(ZipWriterTest, RoundTripKeepsBytesNamesAttributesAndTimesToTheSecond) {
  const std::string image = WriteArchive();
  ZipHandle zip = ZipReader::OpenFromMemory(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_TRUE(zip);
  // Ends in a backslash because the checks below append entry names directly to it. The folder is
  // not created here, which leaves that to the reader.
  const std::wstring base = root / L"back\\";
  ASSERT_EQ(ZipReader::SetBaseFolder(zip, base.c_str()), kZipOk);
  ZipEntry entry;
  // Index -1 asks about the archive as a whole; the entry count comes back in the index field.
  ASSERT_EQ(ZipReader::GetEntry(zip, -1, &entry), kZipOk);
  ASSERT_EQ(entry.index, static_cast<int32_t>(sources_.size()));
  for (int i = 0; i < static_cast<int>(sources_.size()); ++i) {
    const Source& source = sources_[i];
    SCOPED_TRACE(source.file);
    const BY_HANDLE_FILE_INFORMATION& original = originals_[i];
    ASSERT_EQ(ZipReader::GetEntry(zip, i, &entry), kZipOk);
    EXPECT_STREQ(entry.name, source.storedName);
    EXPECT_EQ(entry.uncompressedSize, source.data.size());
    // The archive bit is expected for locked.txt too, although SetUp left that file with the
    // read-only bit alone.
    EXPECT_EQ(entry.attributes, FILE_ATTRIBUTE_ARCHIVE | (source.readOnly ? FILE_ATTRIBUTE_READONLY : 0));
    // The archive keeps whole seconds, so both sides are divided down before comparing.
    EXPECT_EQ(Ticks(entry.modificationTime) / kSecond, Ticks(original.ftLastWriteTime) / kSecond);
    EXPECT_EQ(Ticks(entry.accessTime) / kSecond, Ticks(original.ftLastAccessTime) / kSecond);
    EXPECT_EQ(Ticks(entry.creationTime) / kSecond, Ticks(original.ftCreationTime) / kSecond);

    ASSERT_EQ(ZipReader::ExtractEntry(zip, i, entry.name), kZipOk);
    // Taken before ReadTestFile below, since reading the contents may move the access time.
    const BY_HANDLE_FILE_INFORMATION extracted = Information(base + entry.name);
    // Can be compared to the tick, because kModified is itself a whole second.
    EXPECT_EQ(Ticks(extracted.ftLastWriteTime), kModified);
    EXPECT_EQ(Ticks(extracted.ftLastAccessTime) / kSecond, Ticks(original.ftLastAccessTime) / kSecond);
    EXPECT_EQ(extracted.dwFileAttributes & FILE_ATTRIBUTE_READONLY,
              source.readOnly ? FILE_ATTRIBUTE_READONLY : 0u);
    EXPECT_EQ(ReadTestFile(base + entry.name), source.data);
  }
  EXPECT_EQ(ZipReader::Close(zip), kZipOk);
}

TEST_F(ZipWriterTest, RecordsCarryTheWriterChoices) {
  const std::string image = WriteArchive();
  size_t position = 0;
  std::vector<size_t> offsets;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& source = sources_[i];
    const BY_HANDLE_FILE_INFORMATION& original = originals_[i];
    SCOPED_TRACE(source.file);
    offsets.push_back(position);
    // A wrong signature ends the test, since every later offset would be meaningless.
    ASSERT_EQ(Read32(image, position), 0x04034b50u);
    EXPECT_EQ(Read16(image, position + 4), 20u);  // version needed
    // Bit 3 cleared after the data (no data descriptor), bit 1 for deflate at level 8, no bit 11.
    EXPECT_EQ(Read16(image, position + 6), source.method == 8 ? 0x0002u : 0u);
    EXPECT_EQ(Read16(image, position + 8), source.method);
    // DOS fields from the UTC calendar fields of the modification time, not local time.
    SYSTEMTIME utc;
    ASSERT_TRUE(FileTimeToSystemTime(&original.ftLastWriteTime, &utc));
    // Two-second steps: 05:06:07 gives 5 * 2048 + 6 * 32 + 3 = 10435, losing the odd second. The
    // date 2021-03-04 gives 41 * 512 + 3 * 32 + 4 = 21092.
    EXPECT_EQ(Read16(image, position + 10), (utc.wHour * 2048u) + (utc.wMinute * 32u) + utc.wSecond / 2u);
    EXPECT_EQ(Read16(image, position + 12), ((utc.wYear - 1980u) * 512u) + (utc.wMonth * 32u) + utc.wDay);
    const uint32_t compressed = Read32(image, position + 18);
    EXPECT_EQ(Read32(image, position + 22), source.data.size());
    if (source.method == 0) {
      EXPECT_EQ(compressed, source.data.size());
    }
    const uint32_t nameLength = Read16(image, position + 26);
    // With length -1 the result counts the terminating null, hence the subtraction. The name with
    // accents and an emoji comes to 15 bytes.
    const int utf8Length = WideCharToMultiByte(CP_UTF8, 0, source.storedName, -1, nullptr, 0,
                                               nullptr, nullptr) - 1;
    EXPECT_EQ(nameLength, static_cast<uint32_t>(utf8Length));
    // Four bytes of tag and size, one flag byte and three 4-byte times make 17; the size field
    // itself says 13 (0x0d). The string below needs an explicit length because it contains a null
    // byte.
    ASSERT_EQ(Read16(image, position + 28), 17u);
    const size_t extra = position + 30 + nameLength;
    EXPECT_EQ(image.substr(extra, 5), std::string("UT\x0d\x00\x07", 5));
    EXPECT_EQ(Read32(image, extra + 5), UnixSeconds(original.ftLastWriteTime));
    EXPECT_EQ(Read32(image, extra + 9), UnixSeconds(original.ftLastAccessTime));
    EXPECT_EQ(Read32(image, extra + 13), UnixSeconds(original.ftCreationTime));
    // The next record follows the data directly: no data descriptor.
    position = extra + 17 + compressed;
  }
  // The directory must start right where the last entry's data ended; the end record is checked
  // against this offset.
  const size_t directory = position;
  for (size_t i = 0; i < sources_.size(); ++i) {
    const Source& source = sources_[i];
    SCOPED_TRACE(source.file);
    ASSERT_EQ(Read32(image, position), 0x02014b50u);
    EXPECT_EQ(Read16(image, position + 4), 0x0B17u);  // NTFS, 2.3
    EXPECT_EQ(Read16(image, position + 6), 20u);
    EXPECT_EQ(Read16(image, position + 8), Read16(image, offsets[i] + 6));
    // Central records have an extra "made by" word near the start, so these shared fields sit two
    // bytes later than in the local header.
    EXPECT_EQ(image.substr(position + 10, 16), image.substr(offsets[i] + 8, 16));
    const uint32_t nameLength = Read16(image, position + 28);
    EXPECT_EQ(image.substr(position + 46, nameLength), image.substr(offsets[i] + 30, nameLength));
    // Only the modification time is repeated here: 4 bytes of tag and size, 1 of flags and 4 of
    // time. The flag byte is still 7, as in the local record.
    EXPECT_EQ(Read16(image, position + 30), 9u);
    EXPECT_EQ(Read16(image, position + 32), 0u);  // comment
    EXPECT_EQ(Read16(image, position + 34), 0u);  // disk
    // The low byte holds the DOS attributes: 0x20 archive, plus 0x01 when read-only. The upper
    // half is a Unix mode for a regular file, 0400 when read-only and 0600 otherwise.
    EXPECT_EQ(Read32(image, position + 38), source.readOnly ? 0x81000021u : 0x81800020u);
    EXPECT_EQ(Read32(image, position + 42), offsets[i]);
    const size_t extra = position + 46 + nameLength;
    EXPECT_EQ(image.substr(extra, 5), std::string("UT\x05\x00\x07", 5));
    EXPECT_EQ(Read32(image, extra + 5), Read32(image, offsets[i] + 30 + nameLength + 5));
    position = extra + 9;
  }
  // The end record is 22 bytes without a comment, so nothing may follow it. As an ASSERT this also
  // keeps the reads below inside the image.
  ASSERT_EQ(position + 22, image.size());
  EXPECT_EQ(Read32(image, position), 0x06054b50u);
  EXPECT_EQ(Read32(image, position + 4), 0u);  // disks
  EXPECT_EQ(Read16(image, position + 8), sources_.size());
  EXPECT_EQ(Read16(image, position + 10), sources_.size());
  EXPECT_EQ(Read32(image, position + 12), position - directory);
  EXPECT_EQ(Read32(image, position + 16), directory);
  EXPECT_EQ(Read16(image, position + 20), 0u);
}

// The same compressible file is added under every name, so only the entry name can make the
// difference. The cases show that case is ignored, that just the last extension counts and must
// match in full, that a dot in a folder name does not count, and that ".zip" alone qualifies while
// "zip" does not.
TEST_F(ZipWriterTest, AlreadyCompressedKindsAreStored) {
  static constexpr struct {
    const wchar_t* name;
    bool stored;
  } kCases[] = {
      {L"a.Z", true},        {L"a.z", true},          {L"pack.ZIP", true},  {L"a.zoo", true},
      {L"a.ARC", true},      {L"a.lzh", true},        {L"a.Arj", true},     {L"a.gz", true},
      {L"a.TGZ", true},      {L".zip", true},         {L"a.zip.txt", false}, {L"zip", false},
      {L"a.gzip", false},    {L"a.tar", false},       {L"dir.zip/file", false}, {L"a.zi", false},
  };
  const std::wstring source = root / L"text.txt";
  const std::wstring path = root / L"kinds.zip";
  ZipHandle zip = ZipWriter::CreateArchive(path.c_str());
  ASSERT_TRUE(zip);
  for (const auto& c : kCases) EXPECT_EQ(ZipWriter::AddFile(zip, c.name, source.c_str()), kZipOk);
  ASSERT_EQ(ZipWriter::Close(zip), kZipOk);
  const std::string image = ReadTestFile(path);
  ZipHandle reader = ZipReader::OpenFromMemory(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_TRUE(reader);
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    SCOPED_TRACE(kCases[i].name);
    ZipEntry entry;
    ASSERT_EQ(ZipReader::GetEntry(reader, i, &entry), kZipOk);
    if (kCases[i].stored) {
      EXPECT_EQ(entry.compressedSize, entry.uncompressedSize);
    } else {
      // Text built from ten repeated words shrinks far below half, so the margin does not hang on
      // the exact compressor output.
      EXPECT_LT(entry.compressedSize, entry.uncompressedSize / 2);
    }
  }
  ZipReader::Close(reader);
}

TEST_F(ZipWriterTest, ManyEntriesAllReachTheDirectoryInOrder) {
  const std::wstring source = root / L"readme.txt";
  const std::wstring path = root / L"many.zip";
  ZipHandle zip = ZipWriter::CreateArchive(path.c_str());
  ASSERT_TRUE(zip);
  constexpr int kEntries = 100;  // past the directory's first few growth steps
  for (int i = 0; i < kEntries; ++i) {
    const std::wstring name = L"page" + std::to_wstring(i) + L".html";
    ASSERT_EQ(ZipWriter::AddFile(zip, name.c_str(), source.c_str()), kZipOk);
  }
  ASSERT_EQ(ZipWriter::Close(zip), kZipOk);
  const std::string image = ReadTestFile(path);
  ZipHandle reader = ZipReader::OpenFromMemory(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_TRUE(reader);
  ZipEntry entry;
  ASSERT_EQ(ZipReader::GetEntry(reader, -1, &entry), kZipOk);
  EXPECT_EQ(entry.index, kEntries);
  for (int i = 0; i < kEntries; ++i) {
    ASSERT_EQ(ZipReader::GetEntry(reader, i, &entry), kZipOk);
    // Comparing names by index catches lost, repeated or reordered directory records, which the
    // count alone would not.
    EXPECT_EQ(std::wstring(entry.name), L"page" + std::to_wstring(i) + L".html");
  }
  ZipReader::Close(reader);
}

TEST_F(ZipWriterTest, RefusedAdditionsLeaveTheArchiveUsable) {
  const std::wstring path = root / L"refusals.zip";
  const std::wstring source = root / L"readme.txt";
  // The two lengths straddle the limit: 259 characters are accepted, 260 are refused.
  const std::wstring longest(259, L'n');
  const std::wstring tooLong(260, L'n');
  ZipHandle zip = ZipWriter::CreateArchive(path.c_str());
  ASSERT_TRUE(zip);
  EXPECT_EQ(ZipWriter::AddFile(zip, L"", source.c_str()), kZipBadArgument);
  EXPECT_EQ(ZipWriter::AddFile(zip, nullptr, source.c_str()), kZipBadArgument);
  EXPECT_EQ(ZipWriter::AddFile(zip, L"x", nullptr), kZipBadArgument);
  // Refused, not cut: no entry under the first 259 characters appears.
  EXPECT_EQ(ZipWriter::AddFile(zip, tooLong.c_str(), source.c_str()), kZipBadArgument);
  EXPECT_EQ(ZipWriter::AddFile(zip, L"missing.txt", (root / L"missing.txt").c_str()), kZipBadFile);
  // A folder given as the source is refused with the same code as a missing file.
  EXPECT_EQ(ZipWriter::AddFile(zip, L"folder", root.Path().c_str()), kZipBadFile);
  EXPECT_EQ(ZipWriter::AddFile(zip, longest.c_str(), source.c_str()), kZipOk);
  EXPECT_EQ(ZipWriter::AddFile(zip, L"after.txt", source.c_str()), kZipOk);
  EXPECT_EQ(ZipWriter::Close(zip), kZipOk);
  // After Close the handle still answers: additions report kZipClosed, and a second Close succeeds
  // again.
  EXPECT_EQ(ZipWriter::AddFile(zip, L"late.txt", source.c_str()), kZipClosed);
  EXPECT_EQ(ZipWriter::Close(zip), kZipOk);

  EXPECT_EQ(ZipWriter::AddFile(nullptr, L"x", source.c_str()), kZipBadArgument);
  EXPECT_EQ(ZipWriter::Close(nullptr), kZipBadArgument);
  EXPECT_FALSE(ZipWriter::CreateArchive((root / L"no\\such\\folder.zip").c_str()));
  EXPECT_FALSE(ZipWriter::CreateArchive(nullptr));

  const std::string image = ReadTestFile(path);
  ZipHandle reader = ZipReader::OpenFromMemory(image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_TRUE(reader);
  ZipEntry entry;
  ASSERT_EQ(ZipReader::GetEntry(reader, -1, &entry), kZipOk);
  // Just the two accepted names are present, at indexes 0 and 1, so neither the refused additions
  // nor the late one left a record.
  ASSERT_EQ(entry.index, 2);
  ASSERT_EQ(ZipReader::GetEntry(reader, 0, &entry), kZipOk);
  EXPECT_EQ(std::wstring(entry.name), longest);
  ASSERT_EQ(ZipReader::GetEntry(reader, 1, &entry), kZipOk);
  EXPECT_STREQ(entry.name, L"after.txt");
  ZipReader::Close(reader);
}

}  // namespace
