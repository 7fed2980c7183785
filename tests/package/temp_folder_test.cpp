#include "package/temp_folder.h"

#include <windows.h>
#include <sddl.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/run_state.h"
#include "test_temp_folder.h"

namespace {

class TempFolderTest : public ::testing::Test {
 protected:
  TestTempFolder root;
};

TEST_F(TempFolderTest, RemovesReadOnlyFilesNestedFoldersAndDotNamedFiles) {
  const std::wstring tree = root / L"tree";
  ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((tree + L"\\a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((tree + L"\\a\\b").c_str(), nullptr));
  WriteTestFile(tree + L"\\.hidden", "dot");
  WriteTestFile(tree + L"\\a\\b\\deep.txt", "deep");
  WriteTestFile(tree + L"\\a\\readonly.txt", "ro");
  ASSERT_TRUE(SetFileAttributesW((tree + L"\\a\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY));

  EXPECT_TRUE(DeleteFolderTree(tree.c_str()));
  EXPECT_FALSE(TestPathExists(tree));
}

TEST_F(TempFolderTest, RemovesAnEmptyFolderGivenWithOrWithoutBackslash) {
  const std::wstring plain = root / L"plain";
  const std::wstring slashed = root / L"slashed\\";
  ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(slashed.c_str(), nullptr));
  EXPECT_TRUE(DeleteFolderTree(plain.c_str()));
  EXPECT_TRUE(DeleteFolderTree(slashed.c_str()));
  EXPECT_FALSE(TestPathExists(plain));
  EXPECT_FALSE(TestPathExists(slashed));
}

TEST_F(TempFolderTest, FileHeldOpenStopsTheWalkThere) {
  const std::wstring tree = root / L"held";
  ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
  for (const wchar_t* name : {L"1.txt", L"2.txt", L"3.txt", L"4.txt"}) {
    WriteTestFile(tree + L"\\" + name, "x");
  }
  // Find the listing order first: the walk follows it, whatever the file system's order is.
  std::vector<std::wstring> order;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((tree + L"\\*.*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    if (!IsDotEntry(data.cFileName)) order.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  ASSERT_EQ(order.size(), 4u);

  const std::wstring heldPath = tree + L"\\" + order[2];
  HANDLE held = CreateFileW(heldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFolderTree(tree.c_str()));
  CloseHandle(held);

  EXPECT_FALSE(TestPathExists(tree + L"\\" + order[0]));
  EXPECT_FALSE(TestPathExists(tree + L"\\" + order[1]));
  EXPECT_TRUE(TestPathExists(heldPath));
  EXPECT_TRUE(TestPathExists(tree + L"\\" + order[3]));
}

TEST_F(TempFolderTest, MissingFolderIsLeftAloneAndReportsFalse) {
  EXPECT_FALSE(DeleteFolderTree((root / L"missing").c_str()));
  ASSERT_TRUE(tempFolder.Assign((root / L"missing\\").c_str()));
  EXPECT_FALSE(RemoveInstallerTempFolder());
}

TEST_F(TempFolderTest, RemoveInstallerTempFolderDeletesTheRunFolder) {
  const std::wstring run = root / L"dis1A2B.tmp\\";
  ASSERT_TRUE(CreateDirectoryW(run.c_str(), nullptr));
  WriteTestFile(run + L"manifest.xml", "<app/>");
  ASSERT_TRUE(tempFolder.Assign(run.c_str()));
  EXPECT_TRUE(RemoveInstallerTempFolder());
  EXPECT_FALSE(TestPathExists(run));
}

TEST_F(TempFolderTest, PathBeyondMaxPathIsRefusedWithoutTouchingAnything) {
  std::wstring longFolder = root.Path();
  while (longFolder.size() < 300) longFolder += L"x";
  EXPECT_FALSE(DeleteFolderTree(longFolder.c_str()));
}

TEST(IsDotEntry, OnlyTheTwoDotNames) {
  EXPECT_TRUE(IsDotEntry(L"."));
  EXPECT_TRUE(IsDotEntry(L".."));
  for (const wchar_t* name : {L"...", L".a", L"..a", L"a.", L""}) {
    SCOPED_TRACE(testing::Message() << "name length " << wcslen(name));
    EXPECT_FALSE(IsDotEntry(name));
  }
}

}  // namespace

namespace {

// The DACL of a file or folder as a security descriptor string.
std::wstring DaclOf(const std::wstring& path) {
  DWORD needed = 0;
  GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (!GetFileSecurityW(path.c_str(), DACL_SECURITY_INFORMATION, buffer.data(), needed,
                        &needed)) {
    return L"";
  }
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          buffer.data(), SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return L"";
  }
  std::wstring result = text;
  LocalFree(text);
  return result;
}

TEST_F(TempFolderTest, ProtectedFolderCarriesItsOwnDaclAndPassesItOn) {
  const std::wstring folder = root / L"dis0001.tmp\\";
  ASSERT_TRUE(CreateProtectedFolder(folder.c_str()));
  const std::wstring dacl = DaclOf(folder);
  SCOPED_TRACE(testing::Message() << "dacl length " << dacl.size());
  // Protected (nothing inherited), full control for Administrators and SYSTEM, read and
  // execute for the interactive user, each passed on to files and folders inside.
  EXPECT_EQ(dacl.rfind(L"D:P", 0), 0u);
  EXPECT_NE(dacl.find(L"(A;OICI;FA;;;BA)"), std::wstring::npos);
  EXPECT_NE(dacl.find(L"(A;OICI;FA;;;SY)"), std::wstring::npos);
  EXPECT_NE(dacl.find(L"(A;OICI;FRFX;;;IU)"), std::wstring::npos);
  EXPECT_EQ(dacl.find(L";WD)"), std::wstring::npos);  // nothing for Everyone

  // The elevated run still writes into it, and removes it at close.
  WriteTestFile(folder + L"manifest.xml", "<app/>");
  EXPECT_TRUE(DeleteFolderTree(folder.c_str()));

  // An existing folder is not taken over.
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateProtectedFolder(folder.c_str()));
}

}  // namespace
