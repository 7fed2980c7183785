/*
 * Checks how one command-line argument selects a normal run, packaging or a refusal, and which
 * source folder packaging then gets. The table runs each argument against a fixed program folder
 * and a fake emptiness test, so no folder has to exist on disk. The separate tests push the folder
 * text to the length limit, where the result must be a refusal and not a shortened path.
 */
#include "app/start_mode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr wchar_t kExeFolder[] = L"C:\\dl";
constexpr wchar_t kDefault[] = L"C:\\dl\\uidev\\";

// Folders the emptiness test reports as existing and empty.
bool IsEmptyForTest(const wchar_t* folder) { return std::wstring(folder) == L"C:\\empty"; }

struct Case {
  const wchar_t* argument1;  // null: no argument
  StartMode mode;
  const wchar_t* sourceFolder;  // for packaging
};

// After the /zip prefix, which is matched with case, only text behind a colon can name a folder:
// /zipper and /zip: both give kDefault.
constexpr Case kCases[] = {
    {/*argument1=*/nullptr, StartMode::kNormalRun, nullptr},
    {L"", StartMode::kNormalRun, nullptr},
    {L"/ZIP", StartMode::kNormalRun, nullptr},
    {L"zip", StartMode::kNormalRun, nullptr},
    {L"/zi", StartMode::kNormalRun, nullptr},
    {L"/zip", StartMode::kPackaging, kDefault},
    {L"/zipper", StartMode::kPackaging, kDefault},
    {L"/zip:", StartMode::kPackaging, kDefault},
    {L"/zipxy", StartMode::kPackaging, kDefault},
    {L"/zip:C:\\ui", StartMode::kPackaging, L"C:\\ui\\"},
    {L"/zip:C:\\ui\\", StartMode::kPackaging, L"C:\\ui\\"},
    {L"/zip:\"C:\\my ui\"", StartMode::kPackaging, L"C:\\my ui\\"},
    {L"/zip:\"C:\\my ui", StartMode::kPackaging, L"C:\\my ui\\"},
    {L"/zip:C:\\ui\"", StartMode::kPackaging, L"C:\\ui\\"},
    {L"/zip:C:\\empty", StartMode::kPackaging, kDefault},
    // The emptiness test sees the trailing quote, so an empty folder named in quotes is used.
    {L"/zip:\"C:\\empty\"", StartMode::kPackaging, L"C:\\empty\\"},
    {L"/zip:x", StartMode::kPackaging, L"x\\"},
    {L"/zip:\"", StartMode::kPackaging, L""},
};

TEST(ChooseStartMode, TableOfArguments) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "argument1 index " << (&c - kCases));
    PathText source;
    EXPECT_EQ(ChooseStartMode(c.argument1, kExeFolder, IsEmptyForTest, &source), c.mode);
    // Rows for a normal run carry a null sourceFolder, so the folder is compared only when
    // packaging was chosen.
    if (c.mode == StartMode::kPackaging) {
      EXPECT_STREQ(source.c_str(), c.sourceFolder);
    }
  }
}

TEST(ChooseStartMode, FolderTextTooLongIsRefusedNotCut) {
  std::wstring argument = L"/zip:C:\\";
  argument.append(300, L'a');
  PathText source;
  EXPECT_EQ(ChooseStartMode(argument.c_str(), kExeFolder, IsEmptyForTest, &source),
            StartMode::kPackagingRefused);

  // 259 characters fit, but not with the backslash that follows.
  std::wstring exact = L"/zip:";
  exact.append(kPathUnits - 1, L'b');
  EXPECT_EQ(ChooseStartMode(exact.c_str(), kExeFolder, IsEmptyForTest, &source),
            StartMode::kPackagingRefused);

  std::wstring fits = L"/zip:";
  // 258 characters plus the added backslash make 259, which leaves the last of the 260 units for
  // the terminator.
  fits.append(kPathUnits - 2, L'c');
  EXPECT_EQ(ChooseStartMode(fits.c_str(), kExeFolder, IsEmptyForTest, &source),
            StartMode::kPackaging);
  EXPECT_EQ(source.Length(), kPathUnits - 1);
}

TEST(ChooseStartMode, ExeFolderTooLongForTheDefaultIsRefused) {
  std::wstring folder(kPathUnits - 3, L'd');
  PathText source;
  EXPECT_EQ(ChooseStartMode(L"/zip", folder.c_str(), IsEmptyForTest, &source),
            StartMode::kPackagingRefused);
}

}  // namespace
