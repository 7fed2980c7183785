// The reference for the start-up benchmark: a static GUI executable that shows a message box.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"ready", L"Error", MB_OK);
  return 0;
}
