/*
 * Tests loading of manifest.xml, the choice between normal and doubled window size, and the XML
 * helpers beneath it, using real files and real XML documents; only the screen size is faked. A
 * load takes its input from the global tempFolder, so a test first points that at a folder, then
 * writes the file, then calls LoadManifest. Width and height come back through pointers, border
 * and the start text through globals. Those outputs are seeded with recognisable values before a
 * load, which separates "set to 0" from "not touched". The fixture resets the shared globals after
 * each of its tests; the tests without it install and remove the fake screen themselves where they
 * need it.
 */
#include "app/manifest.h"

#include <windows.h>
#include <ole2.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "common/com.h"
#include "common/run_state.h"
#include "common/unique_resource.h"
#include "test_temp_folder.h"

namespace {

int fakeScreenWidth = 0;
int fakeScreenHeight = 0;

// Reads the two variables at call time, so a new screen size takes effect without installing the
// function again. Another index yields -1, which is below both edge thresholds and so cannot pass
// for a large screen.
int WINAPI FakeSystemMetrics(int index) {
  if (index == SM_CXSCREEN) return fakeScreenWidth;
  if (index == SM_CYSCREEN) return fakeScreenHeight;
  return -1;
}

// UTF-16 needs at most one unit per UTF-8 byte, so a buffer of utf8.size() units suffices and is
// then cut to the converted length. "страница.html" has 21 bytes and becomes 13 units. For empty
// text the conversion returns 0 and the result stays empty.
std::wstring Widen(const std::string& utf8) {
  std::wstring wide(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(length);
  return wide;
}

enum class Encoding {
  kUtf16BomCrlf,  // the packaged form
  kUtf8,          // no byte-order mark, LF line ends
};

// The bytes of a manifest file for `xml` (UTF-8 text with '\n' line ends).
std::string EncodeManifest(Encoding encoding, const std::string& xml) {
  if (encoding == Encoding::kUtf8) return xml;
  std::string crlf;
  for (char c : xml) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const std::wstring wide = Widen(crlf);
  std::string bytes = "\xFF\xFE";
  // The byte count is passed explicitly because each ASCII character has a zero high byte in
  // UTF-16, which would end a copy that stops at a terminator.
  bytes.append(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
  return bytes;
}

// Must be declared before any COM pointer in the same scope: locals are destroyed in reverse
// order, so the pointers release their objects before CoUninitialize runs.
class ComApartment {
 public:
  ComApartment() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
  ~ComApartment() { CoUninitialize(); }
};

// Values that a load must overwrite (size, border) or leave alone (startPage, tempFolder).
constexpr int kStaleValue = 12345;
constexpr wchar_t kPreviousStart[] = L"previous start";

class ManifestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tempFolder.Assign(folder.Path().c_str()));
    ASSERT_TRUE(startPage.Assign(kPreviousStart));
    border = kStaleValue;
    SetScreen(1920, 1080);
  }
  // Globals outlive the fixture, so without this the next test in the process would start with
  // this test's folder, start text, border and fake screen.
  void TearDown() override {
    SetSystemMetricsForTesting(nullptr);
    tempFolder.Clear();
    startPage.Clear();
    border = 0;
  }

  // Stores the size before installing the fake, so no query can see the previous size. Safe to
  // repeat within a test, as the table loop does for each case.
  static void SetScreen(int width, int height) {
    fakeScreenWidth = width;
    fakeScreenHeight = height;
    SetSystemMetricsForTesting(FakeSystemMetrics);
  }
  // The file lands where LoadManifest looks only while tempFolder still holds folder.Path(), as
  // SetUp leaves it.
  void WriteManifest(Encoding encoding, const std::string& xml) {
    WriteTestFile(folder / L"manifest.xml", EncodeManifest(encoding, xml));
  }

  ComApartment apartment;
  TestTempFolder folder;
  int width = kStaleValue;
  int height = kStaleValue;
};

// The packaged manifest after its XML declaration. The comment holds start elements of other
// servers that must not be taken for the real one.
#define PACKAGED_BODY                                                    \
  "<app>\n"                                                              \
  "  <!-- Other start pages:\n"                                          \
  "  <start>https://beta.installer.farvost.example/start.html</start>\n" \
  "  <start>https://staging.installer.farvost.example/start.html</start>\n" \
  "  <start>1.html</start>\n"                                            \
  "  -->\n"                                                              \
  "  <window width=\"730\" height=\"525\" border=\"0\"/>\n"              \
  "  <start>https://installer.farvost.example/start.html\n"              \
  "  </start>\n"                                                         \
  "</app>\n"
// The declaration has to agree with the bytes EncodeManifest produces: this text goes with
// kUtf16BomCrlf, while the UTF-8 variant below names no encoding. Both share one body and
// therefore the same expected values.
constexpr char kPackagedUtf16[] = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" PACKAGED_BODY;
constexpr char kPackagedUtf8[] = "<?xml version=\"1.0\"?>\n" PACKAGED_BODY;
// In the body a line break and two blanks follow this address inside the element, so a match also
// proves that the end was trimmed.
constexpr wchar_t kPackagedStart[] = L"https://installer.farvost.example/start.html";

// Width and height are the values expected after scaling: 730 by 525 in the file becomes 1460 by
// 1050 when highResolution is set. Border is expected exactly as written in the file.
struct LoadCase {
  const char* name;
  Encoding encoding;
  const char* xml;
  bool highResolution;
  int width;
  int height;
  int border;
  const wchar_t* start;  // nullptr: startPage keeps what it held
};

// Each attribute stands alone: one that is absent or does not convert gives 0 without spoiling the
// others or the load. For start, absent and empty differ: absent keeps the old text, empty
// replaces it with "". In the number forms, &amp;H2DA reaches the converter as &H2DA, which is
// 2*256 + 13*16 + 10 = 730, whereas 0x1 is refused and gives 0. The 32-bit extremes run on the
// smaller screen, where nothing is doubled.
constexpr LoadCase kLoadCases[] = {
    {"packaged UTF-16", Encoding::kUtf16BomCrlf, kPackagedUtf16, /*highResolution=*/false,
     /*width=*/730, /*height=*/525, /*border=*/0, kPackagedStart},
    {"packaged as UTF-8", Encoding::kUtf8, kPackagedUtf8, false, 730, 525, 0, kPackagedStart},
    {"packaged on a high-resolution screen", Encoding::kUtf16BomCrlf, kPackagedUtf16, true, 1460,
     1050, 0, kPackagedStart},
    {"border is not doubled", Encoding::kUtf8, "<a><window width=\"100\" border=\"3\"/></a>", true,
     200, 0, 3, nullptr},
    {"width without height", Encoding::kUtf8, "<app><window width=\"730\"/></app>", false, 730, 0,
     0, nullptr},
    {"no window, no start", Encoding::kUtf8, "<app><other width=\"730\"/></app>", false, 0, 0, 0,
     nullptr},
    {"window without attributes", Encoding::kUtf8, "<app><window/></app>", false, 0, 0, 0,
     nullptr},
    {"border 1", Encoding::kUtf8, "<app><window width=\"5\" height=\"6\" border=\"1\"/></app>",
     false, 5, 6, 1, nullptr},
    {"negative border", Encoding::kUtf8, "<app><window border=\"-7\"/></app>", false, 0, 0, -7,
     nullptr},
    {"texts that are no numbers", Encoding::kUtf8,
     "<app><window width=\"wide\" height=\"525px\" border=\"\"/></app>", false, 0, 0, 0, nullptr},
    {"numbers beyond 32 bits", Encoding::kUtf8,
     "<app><window width=\"2147483648\" height=\"-2147483649\" border=\"99999999999\"/></app>",
     false, 0, 0, 0, nullptr},
    {"32-bit extremes", Encoding::kUtf8,
     "<app><window width=\"2147483647\" height=\"-2147483648\" border=\"-1\"/></app>", false,
     INT_MAX, INT_MIN, -1, nullptr},
    {"blanks around numbers", Encoding::kUtf8,
     "<app><window width=\" 730\" height=\"525  \" border=\"\t1\n\"/></app>", false, 730, 525, 1,
     nullptr},
    // The system's number conversion, not a C parser: hexadecimal in its "&H" form.
    {"OLE Automation number forms", Encoding::kUtf8,
     "<app><window width=\"&amp;H2DA\" height=\"+525\" border=\"0x1\"/></app>", false, 730, 525,
     0, nullptr},
    {"attribute names are case-sensitive", Encoding::kUtf8,
     "<app><window Width=\"730\" HEIGHT=\"525\" border=\"1\"/><Start>x.html</Start></app>", false,
     0, 0, 1, nullptr},
    {"nested anywhere under any root", Encoding::kUtf8,
     "<manifest><ui><layout><window width=\"640\" height=\"480\"/></layout></ui>"
     "<deep><er><start>page.html</start></er></deep></manifest>",
     false, 640, 480, 0, L"page.html"},
    {"first in document order counts", Encoding::kUtf8,
     "<app><ui><window width=\"1\" height=\"2\" border=\"3\"/><start>first.html</start></ui>"
     "<window width=\"730\" height=\"525\" border=\"0\"/><start>second.html</start></app>",
     false, 1, 2, 3, L"first.html"},
    {"empty start", Encoding::kUtf8, "<app><window width=\"1\"/><start/></app>", false, 1, 0, 0,
     L""},
    {"start of white space only", Encoding::kUtf16BomCrlf, "<app><start>\n   \n  </start></app>",
     false, 0, 0, 0, L""},
    {"start between line breaks", Encoding::kUtf16BomCrlf,
     "<app>\n<start>\n\n   my page.html \n  </start>\n</app>", false, 0, 0, 0, L"my page.html"},
    {"start with an entity", Encoding::kUtf8,
     "<app><start>https://h.example/s?a=1&amp;b=2</start></app>", false, 0, 0, 0,
     L"https://h.example/s?a=1&b=2"},
    {"non-ASCII start in UTF-8", Encoding::kUtf8, "<app><start>страница.html</start></app>",
     false, 0, 0, 0, L"страница.html"},
    {"non-ASCII start in UTF-16", Encoding::kUtf16BomCrlf,
     "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<app><start>страница.html</start></app>", false,
     0, 0, 0, L"страница.html"},
};

TEST_F(ManifestTest, LoadsSettings) {
  for (const LoadCase& test : kLoadCases) {
    SCOPED_TRACE(test.name);
    WriteManifest(test.encoding, test.xml);
    SetScreen(test.highResolution ? 3840 : 1920, test.highResolution ? 2160 : 1080);
    // Seeded again for each case, since a value left by the previous case could otherwise satisfy
    // this one.
    ASSERT_TRUE(startPage.Assign(kPreviousStart));
    border = kStaleValue;
    width = height = kStaleValue;

    EXPECT_TRUE(LoadManifest(&width, &height));
    EXPECT_EQ(width, test.width);
    EXPECT_EQ(height, test.height);
    EXPECT_EQ(border, test.border);
    EXPECT_STREQ(startPage.c_str(), test.start ? test.start : kPreviousStart);
  }
}

struct FailureCase {
  const char* name;
  const char* bytes;  // nullptr: no file
};

// These bytes are written as they stand, without EncodeManifest. Several broken documents carry a
// readable width of 730 ahead of the error, so the expected 0 shows that nothing is taken from a
// partly parsed document.
constexpr FailureCase kFailureCases[] = {
    {"missing file", nullptr},
    {"empty file", ""},
    {"unclosed element", "<app><window width=\"730\" height=\"525\"/><start>x</start>"},
    {"crossed elements", "<app><window width=\"730\"><start>x</window></start></app>"},
    {"two roots", "<app/><app><window width=\"730\"/></app>"},
    {"not XML", "width=730\nheight=525\n"},
};

// Size and border are cleared even on failure, while startPage keeps its text, so a caller cannot
// count on its own earlier size surviving a failed load.
TEST_F(ManifestTest, DocumentThatDoesNotLoadFailsAndClearsSizeAndBorder) {
  for (const FailureCase& test : kFailureCases) {
    SCOPED_TRACE(test.name);
    // Removes the previous case's file so that a null entry really means no file. In the first
    // round there is nothing to delete, and the failed call does not matter.
    DeleteFileW((folder / L"manifest.xml").c_str());
    if (test.bytes) WriteTestFile(folder / L"manifest.xml", test.bytes);
    border = width = height = kStaleValue;

    EXPECT_FALSE(LoadManifest(&width, &height));
    EXPECT_EQ(width, 0);
    EXPECT_EQ(height, 0);
    EXPECT_EQ(border, 0);
    EXPECT_STREQ(startPage.c_str(), kPreviousStart);
  }
}

TEST_F(ManifestTest, StartTextFillsStartPageToTheLastUnit) {
  // One unit of kUrlUnits is taken by the terminator, so this is the longest text that fits.
  const std::wstring longest(kUrlUnits - 1, L'a');
  WriteManifest(Encoding::kUtf8, "<app><start>" + std::string(longest.size(), 'a') + "</start></app>");
  ASSERT_TRUE(LoadManifest(&width, &height));
  EXPECT_EQ(startPage.Length(), kUrlUnits - 1);
  EXPECT_EQ(startPage.c_str(), longest);
}

// One unit more than fits: the text is dropped whole, not cut, yet the load still succeeds and the
// width is delivered. The tempFolder comparison shows that the long text did not spill into that
// neighbouring state.
TEST_F(ManifestTest, StartTextTooLongForStartPageIsRefused) {
  const std::wstring folderBefore = tempFolder.c_str();
  WriteManifest(Encoding::kUtf8, "<app><window width=\"7\"/><start>" +
                                     std::string(kUrlUnits, 'b') + "</start></app>");
  ASSERT_TRUE(LoadManifest(&width, &height));
  EXPECT_EQ(width, 7);
  EXPECT_STREQ(startPage.c_str(), kPreviousStart);
  EXPECT_EQ(tempFolder.c_str(), folderBefore);
}

// tempFolder padded with a subfolder so that tempFolder + "manifest.xml" is `pathLength` long;
// the manifest there gives the width 730.
std::wstring MakeFolderForPathLength(const std::wstring& root, size_t pathLength) {
  // The 1 is the backslash after the padding. With a root of 40 characters and a pathLength of
  // 259, the name gets 259 - 12 - 40 - 1 = 206 letters. The root must end in a backslash and be
  // shorter than pathLength - 13, or the unsigned subtraction wraps or leaves no name.
  const size_t nameLength = pathLength - std::wstring(L"manifest.xml").size() - root.size() - 1;
  const std::wstring padded = root + std::wstring(nameLength, L'p') + L"\\";
  // The prefix lifts the ordinary path limit, which for directories is even lower than MAX_PATH.
  EXPECT_TRUE(CreateDirectoryW((L"\\\\?\\" + padded).c_str(), nullptr));
  WriteTestFile(L"\\\\?\\" + padded + L"manifest.xml", "<app><window width=\"730\"/></app>");
  return padded;
}

TEST_F(ManifestTest, PathOfMaxPathCharactersIsRefused) {
  // MAX_PATH counts the terminator, so 259 characters are the most that fit. The second folder's
  // name is one letter longer, so the two do not collide.
  const std::wstring fits = MakeFolderForPathLength(folder.Path(), MAX_PATH - 1);
  ASSERT_TRUE(tempFolder.Assign(fits.c_str()));
  EXPECT_TRUE(LoadManifest(&width, &height));
  EXPECT_EQ(width, 730);

  // The file exists, and so does the decoy that the path cut to MAX_PATH - 1 would name.
  const std::wstring tooLong = MakeFolderForPathLength(folder.Path(), MAX_PATH);
  WriteTestFile(L"\\\\?\\" + tooLong + L"manifest.xm", "<app><window width=\"1\"/></app>");
  ASSERT_TRUE(tempFolder.Assign(tooLong.c_str()));
  EXPECT_FALSE(LoadManifest(&width, &height));
  // The value tells the outcomes apart: 730 would mean the long path was opened, 1 that the cut
  // path was, and 0 that neither was read.
  EXPECT_EQ(width, 0);

  RemoveTestTree(L"\\\\?\\" + fits);
  RemoveTestTree(L"\\\\?\\" + tooLong);
}

struct ScreenCase {
  int width;
  int height;
  bool highResolution;
};

// The rows fix the thresholds at 3840 wide or 2160 high, both inclusive: 2560x2160 passes by
// height alone, 3840x1600 by width alone, and 3839x2159 misses both by one.
constexpr ScreenCase kScreenCases[] = {
    {/*width=*/1920, /*height=*/1080, /*highResolution=*/false},
    {3840, 2160, true},
    {2560, 2160, true},
    {3840, 1600, true},
    {3839, 2159, false},
    {7680, 4320, true},
    {0, 0, false},
};

TEST(HighResolutionScreenTest, EitherEdgeReachingItsThresholdCounts) {
  for (const ScreenCase& test : kScreenCases) {
    SCOPED_TRACE(testing::Message() << test.width << "x" << test.height);
    fakeScreenWidth = test.width;
    fakeScreenHeight = test.height;
    SetSystemMetricsForTesting(FakeSystemMetrics);
    EXPECT_EQ(IsHighResolutionScreen(), test.highResolution);
  }
  SetSystemMetricsForTesting(nullptr);
}

// Wine's document already defaults to no validation and no external resolution and loads local
// files synchronously either way, so here only the read-back of async can catch a missing setting.
TEST(CreateXmlDocumentTest, DocumentIsSynchronousAndDoesNotValidateOrResolve) {
  ComApartment apartment;
  ComPtr<IXMLDOMDocument> document;
  ASSERT_EQ(CreateXmlDocument(document.Put()), S_OK);
  // Seeded with the opposite of the expected values, so a getter that wrote nothing would fail the
  // checks below.
  VARIANT_BOOL async = VARIANT_TRUE, validate = VARIANT_TRUE, resolve = VARIANT_TRUE;
  EXPECT_EQ(document->get_async(&async), S_OK);
  EXPECT_EQ(document->get_validateOnParse(&validate), S_OK);
  EXPECT_EQ(document->get_resolveExternals(&resolve), S_OK);
  EXPECT_EQ(async, VARIANT_FALSE);
  EXPECT_EQ(validate, VARIANT_FALSE);
  EXPECT_EQ(resolve, VARIANT_FALSE);
}

struct AttributeCase {
  const wchar_t* name;
  HRESULT result;
  int value;  // kStaleValue: not written
};

// A missing attribute returns S_FALSE, which SUCCEEDED also accepts, so only a comparison with
// S_OK tells that a value was written. In the other rows the output is untouched, and a caller has
// to set its default beforehand. The "big" text is 2 to the power of 32, beyond even an unsigned
// 32-bit number.
constexpr AttributeCase kAttributeCases[] = {
    {L"number", S_OK, 730},
    {L"missing", S_FALSE, kStaleValue},
    {L"word", DISP_E_TYPEMISMATCH, kStaleValue},
    {L"big", DISP_E_OVERFLOW, kStaleValue},
    {L"empty", DISP_E_TYPEMISMATCH, kStaleValue},
};

TEST(ReadIntAttributeTest, WritesOnlyWhatConverts) {
  ComApartment apartment;
  ComPtr<IXMLDOMDocument> document;
  ASSERT_EQ(CreateXmlDocument(document.Put()), S_OK);
  UniqueBstr xml(SysAllocString(
      L"<window number=\"730\" word=\"wide\" big=\"4294967296\" empty=\"\"/>"));
  VARIANT_BOOL parsed = VARIANT_FALSE;
  ASSERT_EQ(document->loadXML(xml.Get(), &parsed), S_OK);
  // loadXML reports malformed text through this flag and S_FALSE, so both are checked before the
  // root element is used.
  ASSERT_EQ(parsed, VARIANT_TRUE);
  ComPtr<IXMLDOMElement> root;
  ASSERT_EQ(document->get_documentElement(root.Put()), S_OK);
  ComPtr<IXMLDOMNamedNodeMap> attributes;
  ASSERT_EQ(root->get_attributes(attributes.Put()), S_OK);

  for (const AttributeCase& test : kAttributeCases) {
    SCOPED_TRACE(testing::Message() << test.name);
    int value = kStaleValue;
    EXPECT_EQ(ReadIntAttribute(attributes.Get(), test.name, &value), test.result);
    EXPECT_EQ(value, test.value);
  }
}

}  // namespace
