/*
 * Assembles small ZIP images in memory, lets the reader describe and extract them, and compares
 * names, attributes, times, contents and result codes. RawEntry values go through BuildArchive;
 * some images are then damaged at fixed header offsets before OpenArchive takes ownership of the
 * bytes and opens a handle on them. Tests that extract below the base folder set it on the handle
 * first, except the one that checks the current directory as default. The fixture records the
 * surroundings of the base folder in SetUp, so a test can compare them again at its end.
 */
#include <windows.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "package/zip_archive.h"
#include "test_temp_folder.h"

// ZipReader against tiny hand-built archives: hostile names, decoy and damaged records,
// local headers that disagree, bad data, and the argument and handle checks. Extraction runs
// below a base folder inside a test folder that also holds sentinels; nothing outside the base
// folder may change.

namespace {

// ZIP numbers are little-endian: the low byte goes first, and bits above the sixteenth are
// dropped. 0x0014 becomes 14 00.
void Put16(std::string* out, uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}
// The low half goes first, so 0x04034b50 is appended as 50 4B 03 04, which reads "PK" and two
// control bytes.
void Put32(std::string* out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Overwrites in place and keeps the length, so the other offsets in the image stay valid. Both
// bytes must already exist.
void Patch16(std::string* bytes, size_t position, uint32_t value) {
  (*bytes)[position] = static_cast<char>(value & 0xFF);
  (*bytes)[position + 1] = static_cast<char>((value >> 8) & 0xFF);
}
void Patch32(std::string* bytes, size_t position, uint32_t value) {
  Patch16(bytes, position, value & 0xFFFF);
  Patch16(bytes, position + 2, value >> 16);
}

// Starting from 0 gives the CRC-32 in the form that ZIP headers hold.
uint32_t Crc(const std::string& data) {
  return crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

std::string RawDeflate(const std::string& data) {
  z_stream stream{};
  // Negative window bits make zlib leave out its own header and trailer; a ZIP entry of method 8
  // holds the bare deflate stream.
  deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The buffer has the worst-case size, so a single deflate call with Z_FINISH can complete the
  // stream.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // Cuts the worst-case buffer down to the bytes really produced, which become the entry's
  // compressed size.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// A "UT" block; `declared` overrides the data size it states.
std::string UtBlock(uint8_t flags, const std::vector<int32_t>& times, int declared = -1) {
  // The layout is a two-byte tag, a two-byte data size, a flag byte and four bytes per time. Three
  // times give a data size of 1 + 4 * 3 = 13 and a block of 17 bytes. Flags and times are
  // independent here, so a block can promise more than it holds.
  std::string block = "UT";
  Put16(&block, declared >= 0 ? declared : static_cast<int>(1 + 4 * times.size()));
  block.push_back(static_cast<char>(flags));
  for (int32_t time : times) Put32(&block, static_cast<uint32_t>(time));
  return block;
}

// 2010-06-15 12:30:44 in DOS fields.
constexpr uint16_t kDosDate = ((2010 - 1980) << 9) | (6 << 5) | 15;
// DOS time counts seconds in steps of two, so an even second is used and nothing is lost. The
// fields add up to 24576 + 960 + 22 = 0x63D6; the date above gives 15360 + 192 + 15 = 0x3CCF.
constexpr uint16_t kDosTime = (12 << 11) | (30 << 5) | (44 / 2);

// The headers take the CRC-32 and the uncompressed size from plain but the compressed size from
// stored. Changing one of the two after construction therefore yields an entry whose headers and
// data disagree.
struct RawEntry {
  std::string name;
  std::string plain;   // what extraction must produce
  std::string stored;  // the bytes in the archive
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t versionMadeBy = 0x0014;  // MS-DOS host
  uint32_t externalAttributes = FILE_ATTRIBUTE_ARCHIVE;
  // Written to the local header only; the directory record always states an extra length of zero.
  std::string localExtra;
};

RawEntry Stored(const std::string& name, const std::string& data) {
  RawEntry entry;
  entry.name = name;
  entry.plain = entry.stored = data;
  return entry;
}

// The method must say 8 because stored now holds a deflate stream.
RawEntry Deflated(const std::string& name, const std::string& data) {
  RawEntry entry;
  entry.name = name;
  entry.plain = data;
  entry.stored = RawDeflate(data);
  entry.method = 8;
  return entry;
}

// An archive of `entries` after `prefix` (offsets count from the archive's own start, as a
// plain concatenation leaves them), with an end-record comment.
std::string BuildArchive(const std::vector<RawEntry>& entries, const std::string& prefix = "",
                         const std::string& comment = "") {
  std::string local;
  std::string central;
  for (const RawEntry& entry : entries) {
    // Taken before the header is appended, so it is where this entry begins. An "a.txt" holding
    // one byte takes 30 + 5 + 1 = 36 bytes, which puts the next entry at 36.
    const uint32_t offset = static_cast<uint32_t>(local.size());
    // Computed over the unpacked data, since that is what a reader checks after inflating.
    const uint32_t crc = Crc(entry.plain);
    // The fixed part of the local header is 30 bytes. Tests patch it by offset: flags at 6, method
    // at 8, CRC-32 at 14, sizes at 18 and 22, name length at 26, extra length at 28.
    Put32(&local, 0x04034b50);
    Put16(&local, 20);
    Put16(&local, entry.flags);
    Put16(&local, entry.method);
    Put16(&local, kDosTime);
    Put16(&local, kDosDate);
    Put32(&local, crc);
    Put32(&local, static_cast<uint32_t>(entry.stored.size()));
    Put32(&local, static_cast<uint32_t>(entry.plain.size()));
    Put16(&local, static_cast<uint32_t>(entry.name.size()));
    Put16(&local, static_cast<uint32_t>(entry.localExtra.size()));
    local += entry.name + entry.localExtra + entry.stored;

    // The fixed part of a directory record is 46 bytes, followed here by the name alone. It
    // repeats the local fields and adds the host system, the attributes and the local header
    // offset, which stands at 42.
    Put32(&central, 0x02014b50);
    Put16(&central, entry.versionMadeBy);
    Put16(&central, 20);
    Put16(&central, entry.flags);
    Put16(&central, entry.method);
    Put16(&central, kDosTime);
    Put16(&central, kDosDate);
    Put32(&central, crc);
    Put32(&central, static_cast<uint32_t>(entry.stored.size()));
    Put32(&central, static_cast<uint32_t>(entry.plain.size()));
    Put16(&central, static_cast<uint32_t>(entry.name.size()));
    // Four zero fields: extra length, comment length, starting disk and internal attributes.
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put16(&central, 0);
    Put32(&central, entry.externalAttributes);
    Put32(&central, offset);
    central += entry.name;
  }
  std::string end;
  // The end record is 22 bytes: signature, two disk numbers, two entry counts, directory size at
  // 12, directory offset at 16 and comment length.
  Put32(&end, 0x06054b50);
  Put16(&end, 0);
  Put16(&end, 0);
  Put16(&end, static_cast<uint32_t>(entries.size()));
  Put16(&end, static_cast<uint32_t>(entries.size()));
  Put32(&end, static_cast<uint32_t>(central.size()));
  // This offset leaves out the prefix, as the entry offsets do. The prefix length can be recovered
  // as the end record's position minus the directory size minus this offset.
  Put32(&end, static_cast<uint32_t>(local.size()));
  Put16(&end, static_cast<uint32_t>(comment.size()));
  return prefix + local + central + end + comment;
}

// Position of the end record of an archive built without comment.
size_t EndRecordOf(const std::string& archive) { return archive.size() - 22; }
// Position of the first central record of an archive built without comment.
size_t DirectoryOf(const std::string& archive) {
  const size_t end = EndRecordOf(archive);
  // Reads the low two bytes of the size field, which is enough for directories below 65,536 bytes.
  // The directory ends where the end record begins, so subtracting its size gives its start.
  const uint32_t size = static_cast<uint8_t>(archive[end + 12]) |
                        (static_cast<uint8_t>(archive[end + 13]) << 8);
  return end - size;
}

// Keeps the image alive for the reader and closes the handle.
class OpenArchive {
 public:
  // The reader gets a pointer into image_, so that string must not change while the handle is
  // open. It is declared before handle_ and so outlives the Close in the destructor.
  explicit OpenArchive(std::string image) : image_(std::move(image)) {
    handle_ = ZipReader::OpenFromMemory(image_.data(), static_cast<uint32_t>(image_.size()));
  }
  ~OpenArchive() {
    // The handle is null after a refused open, which several tests provoke on purpose.
    if (handle_) ZipReader::Close(handle_);
  }
  ZipHandle get() const { return handle_; }
  int Count() const {
    // Index -1 asks about the archive as a whole, and the index field then carries the number of
    // entries.
    ZipEntry entry;
    EXPECT_EQ(ZipReader::GetEntry(handle_, -1, &entry), kZipOk);
    return entry.index;
  }

 private:
  std::string image_;
  ZipHandle handle_;
};

// Relative paths and sizes of everything below `folder`, sorted.
void ListTree(const std::wstring& folder, const std::wstring& prefix,
              std::vector<std::wstring>* listing) {
  WIN32_FIND_DATAW data;
  // The folder must end in a backslash, because the pattern is appended directly.
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring name = data.cFileName;
    // In a do-while loop, continue jumps to the condition, so the next entry is still fetched.
    if (name == L"." || name == L"..") continue;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      // A trailing backslash marks a folder, while a file carries its size: the fixture's sibling
      // folder lists as "sibling\" and "sibling\keep.txt 4". A created, removed or resized file
      // therefore changes the listing.
      listing->push_back(prefix + name + L"\\");
      ListTree(folder + name + L"\\", prefix + name + L"\\", listing);
    } else {
      listing->push_back(prefix + name + L" " + std::to_wstring(data.nFileSizeLow));
    }
  } while (FindNextFileW(find, &data));
  FindClose(find);
  // Inner calls sort as well, but the sort of the outermost call orders the whole list, so two
  // listings compare equal whatever order the file system uses.
  std::sort(listing->begin(), listing->end());
}

// A test folder with the base folder "base\" and sentinels around it; Outside() lists
// everything that is not below the base folder.
class ZipReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteTestFile(root / L"sentinel.txt", "sentinel");
    ASSERT_TRUE(CreateDirectoryW((root / L"sibling").c_str(), nullptr));
    WriteTestFile(root / L"sibling\\keep.txt", "keep");
    // Recorded after the sentinels exist. The base folder is not created here, so an extraction
    // has to make it, unless a test does so first.
    before_ = Outside();
  }

  std::vector<std::wstring> Outside() const {
    std::vector<std::wstring> listing;
    ListTree(root.Path(), L"", &listing);
    // The search is limited to position 0, so it is a prefix test. It drops the base folder,
    // listed as "base\", together with what lies below it.
    listing.erase(std::remove_if(listing.begin(), listing.end(),
                                 [](const std::wstring& path) { return path.rfind(L"base\\", 0) == 0; }),
                  listing.end());
    return listing;
  }
  void ExpectOutsideUnchanged() const { EXPECT_EQ(Outside(), before_); }

  // Ends in a backslash, so file names can be appended directly.
  std::wstring Base() const { return root / L"base\\"; }

  TestTempFolder root;

 private:
  std::vector<std::wstring> before_;
};

TEST_F(ZipReaderTest, HostileNamesAreMadeSafeAndExtractInsideTheBaseFolder) {
  // What follows the last ".." component survives, so "a/../../x2.txt" becomes "x2.txt"; drive
  // letters and leading separators go too. Dots within a longer component, as in "keep..dots",
  // stay, and so does the kind of separator. Bytes that are not valid UTF-8 turn into U+FFFD: in
  // "bad\xFF\xC3(" the 0xC3 lacks its second byte, so it is replaced too and the bracket is kept.
  static constexpr struct {
    const char* stored;
    const wchar_t* safe;
  } kCases[] = {
      {/*stored=*/"../x1.txt", /*safe=*/L"x1.txt"},
      {"a/../../x2.txt", L"x2.txt"},
      {"C:\\dir\\x3.txt", L"dir\\x3.txt"},
      {"/abs/x4.txt", L"abs/x4.txt"},
      {"..\\..\\x5.txt", L"x5.txt"},
      {"p\\..\\x6.txt", L"x6.txt"},
      {"p/..\\x7.txt", L"x7.txt"},
      {"p\\../x8.txt", L"x8.txt"},
      {"\\\\server\\share\\x9.txt", L"server\\share\\x9.txt"},
      {"C:/../C:\\..\\x10.txt", L"x10.txt"},
      {"//../x11.txt", L"x11.txt"},
      {"keep..dots/x12..txt", L"keep..dots/x12..txt"},
      {"d\xC3\xA4t\xC3\xA9/\xF0\x9F\x98\x80.txt", L"d\u00e4t\u00e9/\U0001F600.txt"},
      {"bad\xFF\xC3(.txt", L"bad\uFFFD\uFFFD(.txt"},
  };
  std::vector<RawEntry> entries;
  // The data repeats the entry's own stored name, so contents written under the wrong name would
  // be noticed.
  for (const auto& c : kCases) entries.push_back(Stored(c.stored, std::string("data of ") + c.stored));
  OpenArchive archive(BuildArchive(entries));
  ASSERT_TRUE(archive.get());
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  ASSERT_EQ(archive.Count(), static_cast<int>(std::size(kCases)));
  for (int i = 0; i < archive.Count(); ++i) {
    SCOPED_TRACE(kCases[i].stored);
    ZipEntry entry;
    ASSERT_EQ(ZipReader::GetEntry(archive.get(), i, &entry), kZipOk);
    EXPECT_STREQ(entry.name, kCases[i].safe);
    // Extraction gets the name that the reader returned, not the stored one, as a caller unpacking
    // an archive would pass it.
    EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), i, entry.name), kZipOk);
    EXPECT_EQ(ReadTestFile(Base() + kCases[i].safe), std::string("data of ") + kCases[i].stored);
  }
  ExpectOutsideUnchanged();
}

TEST_F(ZipReaderTest, NestedEntryCreatesMissingBaseAndFoldersAndAbsoluteTargetIsTakenAsIs) {
  RawEntry folder = Stored("docs/", "");
  folder.externalAttributes = FILE_ATTRIBUTE_DIRECTORY;
  OpenArchive archive(BuildArchive({Stored("a/b/c.txt", "deep"), folder, Stored("f.txt", "flat")}));
  ASSERT_TRUE(archive.get());
  // Three levels are missing here, and extracting the first entry has to create them along with
  // a\b.
  const std::wstring base = root / L"base\\not\\yet\\";
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), base.c_str()), kZipOk);

  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, L"a/b/c.txt"), kZipOk);
  EXPECT_EQ(ReadTestFile(base + L"a\\b\\c.txt"), "deep");
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 1, L"docs/"), kZipOk);
  EXPECT_NE(GetFileAttributesW((base + L"docs").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // This path lies below "base\" but outside "base\not\yet\", so the file lands there only if the
  // reader does not put its base folder in front.
  const std::wstring absolute = root / L"base\\elsewhere\\given.txt";
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 2, absolute.c_str()), kZipOk);
  EXPECT_EQ(ReadTestFile(absolute), "flat");
  ExpectOutsideUnchanged();
}

TEST_F(ZipReaderTest, WithoutBaseFolderTheCurrentDirectoryIsTheBase) {
  OpenArchive archive(BuildArchive({Stored("sub/here.txt", "cwd")}));
  ASSERT_TRUE(archive.get());
  wchar_t saved[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, saved);
  ASSERT_TRUE(CreateDirectoryW(Base().c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(Base().c_str()));
  // The result is kept rather than checked at once, because the current directory belongs to the
  // whole process and must be restored first. Windows also will not remove a folder that is some
  // process's current directory.
  const ZipResult result = ZipReader::ExtractEntry(archive.get(), 0, L"sub/here.txt");
  SetCurrentDirectoryW(saved);
  EXPECT_EQ(result, kZipOk);
  EXPECT_EQ(ReadTestFile(Base() + L"sub\\here.txt"), "cwd");
}

TEST_F(ZipReaderTest, EndRecordIsFoundBehindCommentsAndPrefixesAndPastDecoys) {
  std::string decoyComment = "comment PK\x05\x06";
  // The length of 8 is needed because the bytes contain zeros, where a plain literal would end.
  // Read as an end record, they name disk 1, and a search from the end of the image meets this
  // signature before the real one.
  decoyComment += std::string("\x01\x00\x00\x00\x01\x00\x01\x00", 8) + std::string(200, 'c');
  // This archive is stored uncompressed inside the outer one, so a second genuine end record lies
  // in the image. It has three entries and the outer has two, so the count tells which was opened.
  const std::string inner = BuildArchive({Stored("i1", "1"), Stored("i2", "2"), Stored("i3", "3")});
  // Comment lengths subtract the 22-byte record, so the first number is the distance of its
  // signature from the end. At 1024 + 2 the four signature bytes are split two and two by the 1024
  // mark; at 1028 they end just before it. The last two rows fix the limit: 65,535 is found,
  // 65,536 is not.
  static const struct {
    const char* what;
    std::string prefix;
    std::string comment;
    bool opens;
  } kCases[] = {
      {"comment of 2,000 bytes", "", std::string(2000, 'x'), true},
      {"stub before the archive", std::string(5000, '\x90'), "", true},
      {"decoy end record in the comment", "", decoyComment, true},
      {"record across a block boundary", "", std::string(1024 - 22 + 2, 'b'), true},
      {"record at the end of the first block", "", std::string(1028 - 22, 'b'), true},
      {"record only in the second block", "", std::string(1029 - 22, 'b'), true},
      {"record 65,535 bytes from the end", "", std::string(65535 - 22, 'z'), true},
      {"record 65,536 bytes from the end", "", std::string(65536 - 22, 'z'), false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    OpenArchive archive(BuildArchive({Stored("outer.zip", inner), Stored("b.txt", "bee")}, c.prefix,
                                     c.comment));
    if (!c.opens) {
      EXPECT_FALSE(archive.get());
      // A refused archive has no handle to extract from.
      continue;
    }
    ASSERT_TRUE(archive.get());
    EXPECT_EQ(archive.Count(), 2);
    ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
    // Extracting both entries shows that their offsets were corrected for the prefix, not only
    // that the directory was found. Later rounds overwrite the files of earlier ones.
    EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, L"outer.zip"), kZipOk);
    EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 1, L"b.txt"), kZipOk);
    EXPECT_EQ(ReadTestFile(Base() + L"outer.zip"), inner);
    EXPECT_EQ(ReadTestFile(Base() + L"b.txt"), "bee");
  }
}

TEST_F(ZipReaderTest, UnusableEndRecordsFailTheOpen) {
  const std::string good = BuildArchive({Stored("a.txt", "a"), Stored("b.txt", "b")});
  const size_t end = EndRecordOf(good);
  struct Case {
    const char* what;
    std::string image;
  };
  std::vector<Case> cases = {
      {"empty image", ""},
      {"shorter than a signature", "PK\x05"},
      {"signature only", std::string("PK\x05\x06", 4)},
      {"no end record", good.substr(0, end)},
      {"end record cut short", good.substr(0, good.size() - 1)},
  };
  // Changes one field of a fresh copy of the good image, so a refusal can be traced to that field.
  auto patched = [&](const char* what, size_t position, uint32_t value, bool wide) {
    Case c{what, good};
    wide ? Patch32(&c.image, position, value) : Patch16(&c.image, position, value);
    cases.push_back(c);
  };
  // Offsets within the end record: 4 is this disk, 6 the directory's disk, 8 the entry count on
  // this disk, 12 the directory size and 16 its offset. The count at 8 becomes 1 while the total
  // at 10 stays 2.
  patched("second disk", end + 4, 1, false);
  patched("directory on another disk", end + 6, 1, false);
  patched("entry counts differ", end + 8, 1, false);
  patched("directory larger than what precedes the record", end + 12, 0x10000, true);
  patched("directory offset past the end", end + 16, 0xFFFFFF00, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenArchive archive(c.image);
    EXPECT_FALSE(archive.get());
  }
  EXPECT_FALSE(ZipReader::OpenFromMemory(nullptr, 100));
}

TEST_F(ZipReaderTest, DamagedDirectoryRecordFailsOnlyTheEntriesFromThereOn) {
  std::string image = BuildArchive({Stored("a.txt", "a"), Stored("b.txt", "b"), Stored("c.txt", "c")});
  // The first record takes 46 bytes and its name "a.txt" takes 5, so the second begins 51 bytes
  // into the directory.
  const size_t second = DirectoryOf(image) + 46 + 5;
  image[second] = 'X';  // signature of the second central record
  OpenArchive archive(image);
  ASSERT_TRUE(archive.get());
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  ZipEntry entry;
  // The last entry is asked for first, which meets the damage on the way. Entry 0 must work
  // afterwards, so a failure may not stick to the handle.
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 2, &entry), kZipCorrupt);
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 1, &entry), kZipCorrupt);
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 1, L"b.txt"), kZipCorrupt);
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 0, &entry), kZipOk);
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, L"a.txt"), kZipOk);
  EXPECT_FALSE(TestPathExists(Base() + L"b.txt"));
}

TEST_F(ZipReaderTest, TruncatedDirectoryAndOffsetsPastTheEndAreRefused) {
  const std::string good = BuildArchive({Stored("a.txt", "a")});
  const size_t central = DirectoryOf(good);
  // The image has 36 bytes of local data, a directory of 46 + 5 = 51 and a 22-byte end record, 109
  // in sum. A name of 40 would need 86 directory bytes, and one extra byte would need 52. A local
  // header at 109 - 20 = 89 would end at 119, past the image.
  const struct {
    const char* what;
    size_t position;  // in the central record
    uint32_t value;
    bool wide;
    ZipResult expected;
  } kCases[] = {
      {"name runs past the directory", 28, 40, false, kZipCorrupt},
      {"extra field runs past the directory", 30, 1, false, kZipCorrupt},
      {"local header offset past the end", 42, 0xFFFFFF00, true, kZipCorrupt},
      {"local header offset in the directory", 42, static_cast<uint32_t>(central), true,
       kZipCorrupt},
      {"local header cut by the end of the image", 42, static_cast<uint32_t>(good.size() - 20),
       true, kZipCorrupt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string image = good;
    c.wide ? Patch32(&image, central + c.position, c.value)
           : Patch16(&image, central + c.position, c.value);
    OpenArchive archive(image);
    // Opening succeeds in these cases: the end record is intact, and the damage is only reported
    // when the entry is described.
    ASSERT_TRUE(archive.get());
    ZipEntry entry;
    EXPECT_EQ(ZipReader::GetEntry(archive.get(), 0, &entry), c.expected);
  }
  // A local extra field that would reach past the image cannot be read.
  std::string image = good;
  // The first local header starts the image, so offset 28 is its extra length. The two headers
  // still agree, which is why the code is a read failure and not corruption.
  Patch16(&image, 28, 0xFFFF);
  OpenArchive archive(image);
  ASSERT_TRUE(archive.get());
  ZipEntry entry;
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 0, &entry), kZipReadFailed);
}

TEST_F(ZipReaderTest, LocalHeaderMustAgreeWithTheDirectory) {
  struct Case {
    const char* what;
    size_t position;  // in the local header
    uint32_t value;
    bool wide;
    ZipResult expected;
  };
  // Offsets count from the start of the image, where the only local header stands. The row that
  // succeeds must stay last: it leaves a.txt on disk, and the rows before it require that no such
  // file exists.
  static constexpr Case kCases[] = {
      {"signature", 0, 0x04034b51, true, kZipCorrupt},
      {"method", 8, 8, false, kZipCorrupt},
      {"name length", 26, 4, false, kZipCorrupt},
      {"CRC-32", 14, 0x12345678, true, kZipCorrupt},
      {"compressed size", 18, 4, true, kZipCorrupt},
      {"uncompressed size", 22, 4, true, kZipCorrupt},
      {"sizes and CRC-32 left to a data descriptor", 6, 0x0008, false, kZipOk},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string image = BuildArchive({Stored("a.txt", "abc")});
    c.wide ? Patch32(&image, c.position, c.value) : Patch16(&image, c.position, c.value);
    if (c.expected == kZipOk) {  // with bit 3 the local fields may be zero
      // Flag bit 3 says that the values follow the data, so the reader must take them from the
      // directory.
      Patch32(&image, 14, 0);
      Patch32(&image, 18, 0);
      Patch32(&image, 22, 0);
    }
    OpenArchive archive(image);
    ASSERT_TRUE(archive.get());
    ZipEntry entry;
    EXPECT_EQ(ZipReader::GetEntry(archive.get(), 0, &entry), c.expected);
    ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
    // Extraction has to apply the same comparison as the description, and before it creates the
    // file.
    EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, L"a.txt"), c.expected);
    EXPECT_EQ(TestPathExists(Base() + L"a.txt"), c.expected == kZipOk);
  }
  // A method other than 0 and 8, even when both headers agree on it.
  RawEntry entry = Stored("m.txt", "m");
  entry.method = 12;
  OpenArchive archive(BuildArchive({entry}));
  ZipEntry described;
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 0, &described), kZipCorrupt);
}

TEST_F(ZipReaderTest, BadDataFailsTheEntryButNotTheReader) {
  const std::string text(40000, 'q');
  RawEntry garbage = Deflated("garbage.txt", text);
  // The lowest three bits of 0xFF announce a final block of the reserved type 3, so inflating
  // fails at the first byte.
  garbage.stored = std::string("\xFF\xFF\xFF\xFF", 4) + garbage.stored;
  RawEntry truncated = Deflated("truncated.txt", text + std::string(30000, 'r'));
  truncated.stored.resize(truncated.stored.size() / 2);
  RawEntry badCrc = Deflated("crc.txt", "checked");
  badCrc.plain = "checkeD";  // the CRC-32 in both headers is that of other bytes
  RawEntry longer = Deflated("longer.txt", text);
  longer.plain.resize(text.size() - 1);  // inflates to one byte more than the directory says
  RawEntry encrypted = Stored("secret.txt", "secret");
  // Flag bit 0 marks an encrypted entry. The data is plain, so the result must come from the flag.
  encrypted.flags = 0x0001;
  RawEntry storedShort = Stored("short.txt", "12345");
  RawEntry good = Deflated("good.txt", text);
  // The intact entry goes last, so its success shows that the failures before it left the reader
  // usable.
  OpenArchive archive(BuildArchive({garbage, truncated, badCrc, longer, encrypted, storedShort, good}));
  ASSERT_TRUE(archive.get());
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  static constexpr struct {
    const wchar_t* name;
    ZipResult expected;
  } kCases[] = {
      {L"garbage.txt", kZipBadData},   {L"truncated.txt", kZipBadData}, {L"crc.txt", kZipBadData},
      {L"longer.txt", kZipBadData},    {L"secret.txt", kZipEncrypted},  {L"short.txt", kZipOk},
      {L"good.txt", kZipOk},
  };
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), i, kCases[i].name), kCases[i].expected);
  }
  // A failed extraction leaves what it wrote.
  EXPECT_TRUE(TestPathExists(Base() + L"truncated.txt"));
  EXPECT_EQ(ReadTestFile(Base() + L"good.txt"), text);
  ExpectOutsideUnchanged();
}

TEST_F(ZipReaderTest, DataPastTheEndOfTheImageIsBadData) {
  // A stored entry whose size reaches past everything the image holds.
  std::string image = BuildArchive({Stored("big.bin", "0123456789")});
  // The local sizes at 18 and 22 get the same value as the directory's at 20 and 24 below. If they
  // differed, the entry would already be refused as corrupt and the copy never tried.
  for (size_t position : {size_t{18}, size_t{22}}) Patch32(&image, position, 0x00100000);
  const size_t central = DirectoryOf(image);
  Patch32(&image, central + 20, 0x00100000);
  Patch32(&image, central + 24, 0x00100000);
  OpenArchive archive(image);
  ASSERT_TRUE(archive.get());
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, L"big.bin"), kZipBadData);
  // The copy stopped where the image ended.
  EXPECT_LT(ReadTestFile(Base() + L"big.bin").size(), image.size());
}

TEST_F(ZipReaderTest, IndexHandleAndArgumentChecks) {
  OpenArchive archive(BuildArchive({Stored("a.txt", "a"), Stored("b.txt", "b")}));
  ASSERT_TRUE(archive.get());
  ZipEntry entry;
  // The fill pattern makes sure that the zeros checked below were written by the call.
  memset(&entry, 0xA5, sizeof entry);
  ASSERT_EQ(ZipReader::GetEntry(archive.get(), -1, &entry), kZipOk);
  EXPECT_EQ(entry.index, 2);
  EXPECT_EQ(entry.name[0], L'\0');
  EXPECT_EQ(entry.attributes, 0u);
  EXPECT_EQ(entry.modificationTime.dwLowDateTime | entry.accessTime.dwHighDateTime |
                entry.creationTime.dwLowDateTime | entry.compressedSize | entry.uncompressedSize,
            0u);
  // Two entries allow the indexes 0 and 1. The next one up, one below -1 and both extremes of the
  // type must be refused.
  for (int32_t index : {2, 3, -2, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(ZipReader::GetEntry(archive.get(), index, &entry), kZipBadArgument);
    EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), index, L"x"), kZipBadArgument);
  }
  // Index -1 is meaningful for describing the archive but names nothing to extract.
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), -1, L"x"), kZipBadArgument);
  // An end record alone, with counts, size and offset of zero, is a valid empty archive of 22
  // bytes.
  OpenArchive empty(std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  ASSERT_TRUE(empty.get());
  EXPECT_EQ(empty.Count(), 0);
  EXPECT_EQ(ZipReader::GetEntry(empty.get(), 0, &entry), kZipBadArgument);
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 0, nullptr), kZipBadArgument);
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, nullptr), kZipBadArgument);
  EXPECT_EQ(ZipReader::SetBaseFolder(archive.get(), nullptr), kZipBadArgument);

  EXPECT_EQ(ZipReader::SetBaseFolder(nullptr, L"C:\\"), kZipBadArgument);
  EXPECT_EQ(ZipReader::GetEntry(nullptr, 0, &entry), kZipBadArgument);
  EXPECT_EQ(ZipReader::ExtractEntry(nullptr, 0, L"x"), kZipBadArgument);
  EXPECT_EQ(ZipReader::Close(nullptr), kZipBadArgument);

  // A live handle of the other kind gives a different code from a null one.
  ZipHandle writer = ZipWriter::CreateArchive((root / L"w.zip").c_str());
  ASSERT_TRUE(writer);
  EXPECT_EQ(ZipReader::SetBaseFolder(writer, L"C:\\"), kZipWrongHandle);
  EXPECT_EQ(ZipReader::GetEntry(writer, 0, &entry), kZipWrongHandle);
  EXPECT_EQ(ZipReader::ExtractEntry(writer, 0, L"x"), kZipWrongHandle);
  // The refused call must leave the writer open, as its own Close succeeds at the end. The
  // archive's handle likewise stays open for its destructor.
  EXPECT_EQ(ZipReader::Close(writer), kZipWrongHandle);
  EXPECT_EQ(ZipWriter::AddFile(archive.get(), L"x", L"x"), kZipWrongHandle);
  EXPECT_EQ(ZipWriter::Close(archive.get()), kZipWrongHandle);
  EXPECT_EQ(ZipWriter::Close(writer), kZipOk);
}

TEST_F(ZipReaderTest, DescribingWalksForwardAndBackAndRepeatsFromTheCache) {
  OpenArchive archive(BuildArchive({Stored("zero", "0"), Stored("one", "11"), Stored("two", "222")}));
  ASSERT_TRUE(archive.get());
  static constexpr const wchar_t* kNames[] = {L"zero", L"one", L"two"};
  ZipEntry entry;
  // The sequence jumps forward, goes back to the start, steps on, repeats an index, steps again
  // and goes back. The data length is the index plus one, so a stale answer would show in the size
  // as well as the name.
  for (int index : {2, 0, 1, 1, 2, 0}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(ZipReader::GetEntry(archive.get(), index, &entry), kZipOk);
    EXPECT_EQ(entry.index, index);
    EXPECT_EQ(entry.uncompressedSize, static_cast<uint32_t>(index + 1));
    EXPECT_STREQ(entry.name, kNames[index]);
  }
}

TEST_F(ZipReaderTest, ExistingNormalFileIsReplacedAndAnUncreatableTargetIsRefused) {
  OpenArchive archive(BuildArchive({Stored("normal.txt", "new"), Stored("folder", "new"),
                                    Stored("held.txt", "new")}));
  ASSERT_TRUE(archive.get());
  ASSERT_TRUE(CreateDirectoryW(Base().c_str(), nullptr));
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  // The old text is longer than the new, so bytes would remain if the file were overwritten
  // without being truncated.
  WriteTestFile(Base() + L"normal.txt", "old and longer");
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, L"normal.txt"), kZipOk);
  EXPECT_EQ(ReadTestFile(Base() + L"normal.txt"), "new");

  ASSERT_TRUE(CreateDirectoryW((Base() + L"folder").c_str(), nullptr));
  // A folder stands where the file should go, so the file cannot be created.
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 1, L"folder"), kZipBadFile);
  // A directory entry where a file of that name stands.
  RawEntry directory = Stored("taken/", "");
  directory.externalAttributes = FILE_ATTRIBUTE_DIRECTORY;
  OpenArchive folders(BuildArchive({directory}));
  ASSERT_EQ(ZipReader::SetBaseFolder(folders.get(), Base().c_str()), kZipOk);
  WriteTestFile(Base() + L"taken", "file");
  EXPECT_EQ(ZipReader::ExtractEntry(folders.get(), 0, L"taken/"), kZipBadFile);
  EXPECT_EQ(ReadTestFile(Base() + L"taken"), "file");
  WriteTestFile(Base() + L"held.txt", "old");
  // Share mode 0 makes other opens of this file fail while the handle exists. It is closed before
  // the contents are read back for the same reason.
  HANDLE held = CreateFileW((Base() + L"held.txt").c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 2, L"held.txt"), kZipBadFile);
  CloseHandle(held);
  EXPECT_EQ(ReadTestFile(Base() + L"held.txt"), "old");
}

// Wine maps the read-only attribute to the Unix mode, which does not stop root: the test
// needs a system that refuses to open a read-only file for writing, and says so otherwise.
TEST_F(ZipReaderTest, ExistingReadOnlyFileIsRefused) {
  OpenArchive archive(BuildArchive({Stored("locked.txt", "new")}));
  ASSERT_TRUE(archive.get());
  ASSERT_TRUE(CreateDirectoryW(Base().c_str(), nullptr));
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  const std::wstring locked = Base() + L"locked.txt";
  WriteTestFile(locked, "old");
  ASSERT_TRUE(SetFileAttributesW(locked.c_str(), FILE_ATTRIBUTE_READONLY));
  // Trying the write directly shows whether the attribute is enforced, without having to ask which
  // system this is.
  HANDLE probe = CreateFileW(locked.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "this system lets a read-only file be opened for writing (Wine as root)";
  }
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, L"locked.txt"), kZipBadFile);
  EXPECT_EQ(ReadTestFile(locked), "old");
}

TEST_F(ZipReaderTest, AttributesFollowTheHostSystem) {
  // The high byte of versionMadeBy names the host system. For the DOS-like hosts the low byte of
  // the external attributes counts, so 0xFF01 gives 0x01. For Unix and OS X the mode in the upper
  // 16 bits decides: 0444 has no write permission and becomes read-only, while 0755 does not, even
  // with the DOS read-only bit set. Mode 040755 makes a folder though the entry's name has no
  // trailing slash.
  static constexpr struct {
    uint16_t versionMadeBy;
    uint32_t external;
    DWORD expected;
  } kCases[] = {
      {/*versionMadeBy=*/0x0014, /*external=*/0x27, /*expected=*/0x27},  // MS-DOS
      {0x0714, 0x21, 0x21},                                              // Macintosh
      {0x0B17, 0x20, 0x20},                                              // NTFS
      {0x0E14, 0xFF01, 0x01},                                            // VFAT
      {0x0314, 0100444u << 16, FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
      {0x0314, (0100755u << 16) | 0x01, FILE_ATTRIBUTE_ARCHIVE},
      {0x0314, (040755u << 16) | 0x10, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE},
      {0x1314, 0100600u << 16, FILE_ATTRIBUTE_ARCHIVE},  // OS X: the Unix rule
  };
  std::vector<RawEntry> entries;
  for (const auto& c : kCases) {
    RawEntry entry = Stored("e" + std::to_string(entries.size()), "x");
    entry.versionMadeBy = c.versionMadeBy;
    entry.externalAttributes = c.external;
    entries.push_back(entry);
  }
  OpenArchive archive(BuildArchive(entries));
  ASSERT_TRUE(archive.get());
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    SCOPED_TRACE(i);
    ZipEntry entry;
    ASSERT_EQ(ZipReader::GetEntry(archive.get(), i, &entry), kZipOk);
    EXPECT_EQ(entry.attributes, kCases[i].expected);
    ASSERT_EQ(ZipReader::ExtractEntry(archive.get(), i, entry.name), kZipOk);
    // Only these two bits are compared on disk, since the system may set others, such as the
    // archive bit, by itself.
    const DWORD onDisk = GetFileAttributesW((Base() + entry.name).c_str());
    EXPECT_EQ(onDisk & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY),
              kCases[i].expected & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
  }
}

// Joins the halves into one count of 100 ns steps since 1601, so times can be compared as numbers.
uint64_t Ticks(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}
// Ten million steps make a second, and the constant is the span from 1601 to 1970. A time before
// 1970 works too, because the unsigned sum wraps back: -86400 gives 116443872000000000.
uint64_t FromUnix(int64_t seconds) { return seconds * 10000000 + 116444736000000000ull; }

TEST_F(ZipReaderTest, TimesComeFromTheLocalUtBlockElseFromTheDosFields) {
  // The DOS fields as local time, converted the way the system converts.
  SYSTEMTIME dos{2010, 6, 0, 15, 12, 30, 44, 0};
  FILETIME local;
  FILETIME dosUtc;
  ASSERT_TRUE(SystemTimeToFileTime(&dos, &local));
  // This conversion uses the offset in force now, not the one of June 2010, so the expected value
  // has to come from the same function and not from a fixed number.
  ASSERT_TRUE(LocalFileTimeToFileTime(&local, &dosUtc));
  const uint64_t d = Ticks(dosUtc);
  const int32_t m = 1300000000, a = 1300000100, c = 1200000000;
  // Seven bytes in sum, four of header and three of data, which the reader must step over to find
  // the timestamp block.
  std::string other = "XY";  // an unrelated block before the timestamp
  Put16(&other, 3);
  other += "abc";
  // A time that is missing falls back to the DOS value on its own, without affecting the others.
  // Times are packed in flag order, so with flag 2 alone the first one is the access time. The
  // block cut to 11 bytes has 5 of header and flags, 4 for the modification time and 2 left over,
  // too few for another.
  static const struct {
    const char* what;
    std::string extra;
    uint64_t modification, access, creation;
  } kCases[] = {
      {"no extra field", "", d, d, d},
      {"all three", UtBlock(7, {m, a, c}), FromUnix(m), FromUnix(a), FromUnix(c)},
      {"after another block", other + UtBlock(7, {m, a, c}), FromUnix(m), FromUnix(a), FromUnix(c)},
      {"modification only", UtBlock(1, {m}), FromUnix(m), d, d},
      {"access only", UtBlock(2, {a}), d, FromUnix(a), d},
      {"flags promise three, block holds one", UtBlock(7, {m}), FromUnix(m), d, d},
      {"block cut by the end of the field", UtBlock(7, {m, a, c}).substr(0, 11), FromUnix(m), d, d},
      {"before 1970", UtBlock(1, {-86400}), FromUnix(-86400), d, d},
      {"shorter than a block", "UT\x01", d, d, d},
  };
  std::vector<RawEntry> entries;
  for (const auto& t : kCases) {
    RawEntry entry = Stored("t" + std::to_string(entries.size()), "time");
    entry.localExtra = t.extra;
    entries.push_back(entry);
  }
  OpenArchive archive(BuildArchive(entries));
  ASSERT_TRUE(archive.get());
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  for (int i = 0; i < static_cast<int>(std::size(kCases)); ++i) {
    SCOPED_TRACE(kCases[i].what);
    ZipEntry entry;
    ASSERT_EQ(ZipReader::GetEntry(archive.get(), i, &entry), kZipOk);
    EXPECT_EQ(Ticks(entry.modificationTime), kCases[i].modification);
    EXPECT_EQ(Ticks(entry.accessTime), kCases[i].access);
    EXPECT_EQ(Ticks(entry.creationTime), kCases[i].creation);
    ASSERT_EQ(ZipReader::ExtractEntry(archive.get(), i, entry.name), kZipOk);
    // The write and access times must also reach the extracted file, not only the description.
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExW((Base() + entry.name).c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(Ticks(data.ftLastWriteTime), kCases[i].modification);
    EXPECT_EQ(Ticks(data.ftLastAccessTime), kCases[i].access);
  }
}

TEST_F(ZipReaderTest, OverlongPathsAreRefusedNotCut) {
  const std::string longName = std::string(240, 'n') + ".txt";
  std::string tooLongName(260, 'L');
  // Names of 244, 260 and 3 + 257 = 260 characters. The first fits on its own; the third would fit
  // once "../" is removed, but the stored length counts.
  OpenArchive archive(BuildArchive({Stored(longName, "long"), Stored(tooLongName, "x"),
                                    Stored("../" + tooLongName.substr(0, 257), "y")}));
  ASSERT_TRUE(archive.get());
  ASSERT_EQ(ZipReader::SetBaseFolder(archive.get(), Base().c_str()), kZipOk);
  ZipEntry entry;
  ASSERT_EQ(ZipReader::GetEntry(archive.get(), 0, &entry), kZipOk);
  // The base folder and the name together exceed 259 characters.
  ASSERT_GT(Base().size() + longName.size(), 259u);
  EXPECT_EQ(ZipReader::ExtractEntry(archive.get(), 0, entry.name), kZipBadFile);
  // The refusal comes before folders are created, so not even the base folder appears.
  EXPECT_FALSE(TestPathExists(Base()));
  // A stored name of more than 259 characters, even one that sanitising would shorten.
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 1, &entry), kZipBadFile);
  EXPECT_EQ(ZipReader::GetEntry(archive.get(), 2, &entry), kZipBadFile);
  // A base folder that leaves no room for its separator.
  const std::wstring longFolder = L"C:\\" + std::wstring(256, L'f');
  // "C:\" and 256 letters make 259 characters, and the separator would be the 260th. The next call
  // passes 255 characters and a backslash, which fits.
  EXPECT_EQ(ZipReader::SetBaseFolder(archive.get(), longFolder.c_str()), kZipBadArgument);
  EXPECT_EQ(ZipReader::SetBaseFolder(archive.get(), (longFolder.substr(0, 255) + L"\\").c_str()),
            kZipOk);
  ExpectOutsideUnchanged();
}

}  // namespace
