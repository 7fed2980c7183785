#pragma once

#include <string>

// A fresh, empty folder below the user's temp directory for one test; removed with all its
// content (read-only files included) when the object goes away.
class TestTempFolder {
 public:
  TestTempFolder();
  ~TestTempFolder();
  TestTempFolder(const TestTempFolder&) = delete;
  TestTempFolder& operator=(const TestTempFolder&) = delete;

  // The folder's path, with a trailing backslash.
  const std::wstring& Path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const { return path_ + name; }

 private:
  std::wstring path_;
};

// Test file helpers; they fail the current test through GoogleTest assertions on error.
void WriteTestFile(const std::wstring& path, const std::string& bytes);
std::string ReadTestFile(const std::wstring& path);
bool TestPathExists(const std::wstring& path);
void RemoveTestTree(const std::wstring& path);
