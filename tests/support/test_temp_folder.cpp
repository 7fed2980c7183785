/*
 * Gives a test its own folder and simple file helpers on top of Win32 calls. The constructor
 * creates the folder, and the destructor passes it to RemoveTestTree, which deletes the contents
 * depth first.
 */
#include "test_temp_folder.h"

#include <windows.h>

#include <gtest/gtest.h>

TestTempFolder::TestTempFolder() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  // CreateDirectoryW fails on an existing name, so a leftover folder is passed over: process 1234
  // tries wit1234_0, then wit1234_1.
  for (unsigned attempt = 0;; ++attempt) {
    wchar_t name[MAX_PATH];
    swprintf(name, MAX_PATH, L"%lswit%lu_%u\\", base, GetCurrentProcessId(), attempt);
    if (CreateDirectoryW(name, nullptr)) {
      path_ = name;
      return;
    }
  }
}

TestTempFolder::~TestTempFolder() { RemoveTestTree(path_); }

void WriteTestFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << "cannot create " << path.size();
  DWORD written = 0;
  const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  ASSERT_TRUE(ok && written == bytes.size());
}

std::string ReadTestFile(const std::wstring& path) {
  std::string bytes;
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  // EXPECT_NE records the failure but carries on, and ASSERT_NE cannot be used in a function that
  // returns a value, hence the explicit return.
  if (file == INVALID_HANDLE_VALUE) return bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

bool TestPathExists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTestTree(const std::wstring& path) {
  std::wstring folder = path;
  if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      // Following these entries would recurse into the folder itself or its parent; continue still
      // runs FindNextFileW in the loop condition.
      if (name == L"." || name == L"..") continue;
      const std::wstring full = folder + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTestTree(full);
      } else {
        // DeleteFileW refuses read-only files, so the attribute is cleared first.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(full.c_str());
      }
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  // Succeeds only on an empty folder, so it comes after the loop.
  RemoveDirectoryW(folder.c_str());
}
