#pragma once

#include <windows.h>

#include <atomic>
#include <string>

// While it lives, a second thread reads and dismisses (OK) every message box of this process
// that has the given caption, so code that shows one can run inside a test.
class MessageBoxDismisser {
 public:
  explicit MessageBoxDismisser(const wchar_t* caption);
  ~MessageBoxDismisser();
  MessageBoxDismisser(const MessageBoxDismisser&) = delete;
  MessageBoxDismisser& operator=(const MessageBoxDismisser&) = delete;

  int Count() const { return count_; }
  // Text and owner of the first box dismissed; valid once Count() > 0.
  std::wstring FirstText() const { return firstText_; }
  HWND FirstOwner() const { return firstOwner_; }

 private:
  static DWORD WINAPI Run(void* self);

  std::wstring caption_;
  HANDLE thread_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<int> count_{0};
  wchar_t firstText_[1024] = L"";
  HWND firstOwner_ = nullptr;
};
