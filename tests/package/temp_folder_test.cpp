/*
 * Exercises folder deletion, cleanup of the installer's run folder and creation of a restricted
 * folder, using real directories below a test root. The tests lay out a small tree, call one
 * function, then look at what is left on disk. RemoveInstallerTempFolder takes no argument but
 * reads the shared tempFolder, so a test must assign that before the call. The permissions are
 * checked on the descriptor string itself, apart from the folder that is created afterwards.
 */
#include "package/temp_folder.h"

#include <windows.h>
#include <sddl.h>

#include <string>

#include <gtest/gtest.h>

#include "common/run_state.h"
#include "test_temp_folder.h"

namespace {

class TempFolderTest : public ::testing::Test {
 protected:
  // A new fixture object is made for each test, so no test sees the files of another.
  TestTempFolder root;
};

TEST_F(TempFolderTest, RemovesReadOnlyFilesNestedFoldersAndDotNamedFiles) {
  const std::wstring tree = root / L"tree";
  ASSERT_TRUE(CreateDirectoryW(tree.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((tree + L"\\a").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((tree + L"\\a\\b").c_str(), nullptr));
  // This name begins with a dot but is neither "." nor "..". A walk that skipped it would leave
  // the folder non-empty, and removing the folder would fail.
  WriteTestFile(tree + L"\\.hidden", "dot");
  WriteTestFile(tree + L"\\a\\b\\deep.txt", "deep");
  WriteTestFile(tree + L"\\a\\readonly.txt", "ro");
  // Windows refuses to delete a read-only file, so the walk has to clear the attribute first.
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
  // FindFirstFileW has already delivered an entry, so the body must run before the next one is
  // fetched. Without the dot entries, the four files remain.
  do {
    if (!IsDotEntry(data.cFileName)) order.push_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  FindClose(find);
  ASSERT_EQ(order.size(), 4u);

  // Holding the third of four files leaves two before it that must be gone and one after it that
  // shows whether the walk went on.
  const std::wstring heldPath = tree + L"\\" + order[2];
  // The share mode lacks FILE_SHARE_DELETE, so deleting this file fails while the handle is open.
  HANDLE held = CreateFileW(heldPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFolderTree(tree.c_str()));
  // Closed before the checks, so that the test root can be removed even if one of them fails.
  CloseHandle(held);

  EXPECT_FALSE(TestPathExists(tree + L"\\" + order[0]));
  EXPECT_FALSE(TestPathExists(tree + L"\\" + order[1]));
  EXPECT_TRUE(TestPathExists(heldPath));
  // The fourth file could have been deleted; that it stands proves the walk stops at a failure
  // instead of skipping it.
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
  // The name grows to 300 characters, beyond the MAX_PATH limit of 260. The folder is not created;
  // only the refusal is checked.
  std::wstring longFolder = root.Path();
  while (longFolder.size() < 300) longFolder += L"x";
  EXPECT_FALSE(DeleteFolderTree(longFolder.c_str()));
}

TEST(IsDotEntry, OnlyTheTwoDotNames) {
  EXPECT_TRUE(IsDotEntry(L"."));
  EXPECT_TRUE(IsDotEntry(L".."));
  // These names contain the dots but are not equal to either entry, so a test for a leading dot,
  // or for two, would wrongly match some of them. The empty name must not match either.
  for (const wchar_t* name : {L"...", L".a", L"..a", L"a.", L""}) {
    SCOPED_TRACE(testing::Message() << "name length " << wcslen(name));
    EXPECT_FALSE(IsDotEntry(name));
  }
}

}  // namespace

namespace {

// Position matters: entry i is compared with the ACE at index i of the list.
struct ExpectedAce {
  WELL_KNOWN_SID_TYPE sid;
  ACCESS_MASK mask;
};

// Wine applies a folder's security descriptor to the Unix permissions but does not keep it, so
// what can be read back is the descriptor the folder is created with.
TEST_F(TempFolderTest, ProtectedFolderIsCreatedWithAProtectedAdministratorsOnlyDacl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      kProtectedFolderSddl, SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ASSERT_TRUE(GetSecurityDescriptorControl(descriptor, &control, &revision));
  EXPECT_TRUE(control & SE_DACL_PROTECTED);  // nothing inherited from the user's temp folder
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl);

  static constexpr ExpectedAce kExpected[] = {
      {WinBuiltinAdministratorsSid, FILE_ALL_ACCESS},
      {WinLocalSystemSid, FILE_ALL_ACCESS},
      {WinInteractiveSid, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE},
  };
  // A fatal check, because the loop below indexes kExpected by the ACE count.
  ASSERT_EQ(dacl->AceCount, 3u);
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    SCOPED_TRACE(testing::Message() << "ace " << i);
    void* raw = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &raw));
    const auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(raw);
    EXPECT_EQ(ace->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
    // Equality, not a bit test: the entry passes to files and subfolders and carries no other
    // inheritance flag.
    EXPECT_EQ(ace->Header.AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    EXPECT_EQ(ace->Mask, kExpected[i].mask);
    BYTE sid[SECURITY_MAX_SID_SIZE];
    // The call takes the buffer size in and writes the used size back, so it is set afresh for
    // each ACE.
    DWORD sidSize = sizeof sid;
    ASSERT_TRUE(CreateWellKnownSid(kExpected[i].sid, nullptr, sid, &sidSize));
    // The SID lies inside the ACE and begins at SidStart, so the address of that field is the SID
    // pointer. EqualSid takes non-const pointers, hence the cast.
    EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&ace->SidStart), sid));
  }
  // The conversion allocated the descriptor, and dacl and the ACE pointers point into it, so it is
  // freed only after the last comparison.
  LocalFree(descriptor);

  const std::wstring folder = root / L"dis0001.tmp\\";
  ASSERT_TRUE(CreateProtectedFolder(folder.c_str()));
  WriteTestFile(folder + L"manifest.xml", "<app/>");  // the elevated run still writes into it
  EXPECT_TRUE(DeleteFolderTree(folder.c_str()));
  // An existing folder is not taken over.
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  EXPECT_FALSE(CreateProtectedFolder(folder.c_str()));
}

}  // namespace
