/*
 * Polls on a second thread for a message box with the given caption, records the first one's text
 * and owner, and posts OK to each until the destructor sets the stop flag and joins the thread.
 */
#include "test_message_boxes.h"

MessageBoxDismisser::MessageBoxDismisser(const wchar_t* caption) : caption_(caption) {
  thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
}

MessageBoxDismisser::~MessageBoxDismisser() {
  stop_ = true;
  if (thread_) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
  }
}

DWORD WINAPI MessageBoxDismisser::Run(void* context) {
  auto* self = static_cast<MessageBoxDismisser*>(context);
  while (!self->stop_) {
    HWND box = FindWindowW(L"#32770", self->caption_.c_str());
    DWORD process = 0;
    if (box) GetWindowThreadProcessId(box, &process);
    if (box && process == GetCurrentProcessId()) {
      if (self->count_ == 0) {
        GetDlgItemTextW(box, 0xFFFF, self->firstText_, 1024);  // the message box's text
        self->firstOwner_ = GetWindow(box, GW_OWNER);
      }
      // Raised only after the text and owner are stored, so a caller that sees Count() > 0 can
      // read both.
      ++self->count_;
      PostMessageW(box, WM_COMMAND, IDOK, 0);
      while (IsWindow(box) && !self->stop_) Sleep(10);
    }
    Sleep(10);
  }
  return 0;
}
