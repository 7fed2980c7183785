/*
 * Checks how the start page is resolved to a URL or a file, and when the program falls back to the
 * uidev folder below its own. ResolveStartPage works on the globals startPage, tempFolder and
 * developmentMode, so these are set before each call and examined after it. Message boxes are
 * counted too, since the fallback must show one and the normal path none.
 */
#include "app/application.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_state.h"
#include "test_message_boxes.h"
#include "test_temp_folder.h"

namespace {

class StartPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    developmentMode = false;
    tempFolder.Assign(run.Path().c_str());
    // The tests build only path text from this folder and do not create it; the fallback must
    // succeed all the same.
    exeFolder = root.Path() + L"dl";
    WriteTestFile(run / L"1.html", "<html></html>");
    CreateDirectoryW((run / L"pages").c_str(), nullptr);
    WriteTestFile(run / L"pages\\help.html", "<html></html>");
  }

  TestTempFolder root;
  TestTempFolder run;
  std::wstring exeFolder;
  MessageBoxDismisser boxes{kDevelopmentCaption};
};

TEST_F(StartPageTest, UrlsAndPackagedPagesAreUsedWithoutAWarning) {
  struct Case {
    const wchar_t* start;
    std::wstring expected;
  };
  const Case cases[] = {
      {L"https://installer.example/start.html", L"https://installer.example/start.html"},
      {L"file:///C:/nowhere/1.html", L"file:///C:/nowhere/1.html"},  // a URL is never checked
      {L"", run / L"1.html"},
      {L"1.html", run / L"1.html"},
      {L"pages\\help.html", run / L"pages\\help.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    startPage.Assign(c.start);
    ASSERT_TRUE(ResolveStartPage(exeFolder.c_str()));
    EXPECT_EQ(std::wstring(startPage.c_str()), c.expected);
    EXPECT_EQ(std::wstring(tempFolder.c_str()), run.Path());
    EXPECT_FALSE(developmentMode);
  }
  EXPECT_EQ(boxes.Count(), 0);
}

TEST_F(StartPageTest, MissingOrTooLongPageSwitchesToTheUidevFolder) {
  const std::wstring uidev = exeFolder + L"\\uidev\\";
  std::wstring tooLong(kUrlUnits, L'p');  // beside the folder it cannot fit the start page
  for (const wchar_t* start : {L"missing.html", L"C:\\abs\\1.html", tooLong.c_str()}) {
    SCOPED_TRACE(testing::Message() << "start length " << wcslen(start));
    // The previous pass moved tempFolder to uidev and turned developmentMode on, so both go back
    // before the next case.
    tempFolder.Assign(run.Path().c_str());
    developmentMode = false;
    startPage.AssignCut(start);
    ASSERT_TRUE(ResolveStartPage(exeFolder.c_str()));
    EXPECT_TRUE(developmentMode);
    EXPECT_EQ(std::wstring(tempFolder.c_str()), uidev);
    EXPECT_EQ(std::wstring(startPage.c_str()), uidev + L"1.html");
  }
  while (boxes.Count() < 3) Sleep(10);
  EXPECT_EQ(boxes.FirstText(), uidev + L"1.html");
}

TEST_F(StartPageTest, UidevPathThatDoesNotFitIsRefused) {
  const std::wstring longExeFolder = L"C:\\" + std::wstring(kPathUnits - 8, L'd');
  startPage.Assign(L"missing.html");
  EXPECT_FALSE(ResolveStartPage(longExeFolder.c_str()));
  EXPECT_FALSE(developmentMode);
  EXPECT_EQ(boxes.Count(), 0);
}

}  // namespace
