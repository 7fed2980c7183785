// Test tool: waits for the shell window of a running stub and prints what a user would see of it.
//
//   window_probe shell <exe file name> [timeout-ms] [condition]
//     Waits for a top-level, unowned dialog window (class #32770) of a process whose image is
//     named <exe file name> and, when a condition is given, until it holds: "title=<text>" for
//     the window's title, anything else for the caption of a message box the window owns (the
//     window is then past its start-up). Then prints one line:
//       visible=<0|1> left=<x> top=<y> width=<w> height=<h> style=0x<hex> dpi=<LOGPIXELSY>
//       screen=<w>x<h> caption=<c> frame=<f> title=<text>
//     The window is not touched. Exit 0, or 1 when no such window appeared in time.
//   window_probe close <exe file name>
//     Posts WM_CLOSE to that window. Exit 0, or 1 when there is none.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

namespace {

struct Search {
  const wchar_t* exeName;
  HWND found;
};

struct BoxSearch {
  HWND owner;
  const wchar_t* caption;
  bool found;
};

BOOL CALLBACK VisitBox(HWND window, LPARAM context) {
  BoxSearch* search = reinterpret_cast<BoxSearch*>(context);
  wchar_t caption[256];
  if (GetWindow(window, GW_OWNER) == search->owner && GetWindowTextW(window, caption, 256) &&
      wcscmp(caption, search->caption) == 0) {
    search->found = true;
    return FALSE;
  }
  return TRUE;
}

bool OwnsBox(HWND owner, const wchar_t* caption) {
  BoxSearch search = {owner, caption, false};
  EnumWindows(VisitBox, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

bool Holds(HWND window, const wchar_t* condition) {
  if (!condition) return true;
  if (wcsncmp(condition, L"title=", 6) == 0) {
    wchar_t title[512] = L"";
    GetWindowTextW(window, title, 512);
    return wcscmp(title, condition + 6) == 0;
  }
  return OwnsBox(window, condition);
}

bool IsProcessNamed(DWORD processId, const wchar_t* exeName) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
  if (!process) return false;
  wchar_t image[MAX_PATH];
  DWORD length = MAX_PATH;
  const BOOL ok = QueryFullProcessImageNameW(process, 0, image, &length);
  CloseHandle(process);
  if (!ok) return false;
  const wchar_t* name = wcsrchr(image, L'\\');
  name = name ? name + 1 : image;
  return _wcsicmp(name, exeName) == 0;
}

BOOL CALLBACK Visit(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  wchar_t className[64];
  if (!GetClassNameW(window, className, 64) || wcscmp(className, L"#32770") != 0) return TRUE;
  if (GetWindow(window, GW_OWNER)) return TRUE;  // message boxes are owned by the shell window
  DWORD processId = 0;
  GetWindowThreadProcessId(window, &processId);
  if (!IsProcessNamed(processId, search->exeName)) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindShellWindow(const wchar_t* exeName, DWORD timeoutMs, const wchar_t* condition) {
  const DWORD start = GetTickCount();
  for (;;) {
    Search search = {exeName, nullptr};
    EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
    if (search.found && Holds(search.found, condition)) return search.found;
    if (GetTickCount() - start > timeoutMs) return nullptr;
    Sleep(50);
  }
}

void PrintUtf8(const wchar_t* text) {
  char buffer[4096];
  const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, nullptr,
                                         nullptr);
  if (length > 0) fputs(buffer, stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetProcessDPIAware();  // like the stub: real pixels and the real resolution
  if (argc < 3) {
    fputs("usage: window_probe shell|close <exe file name> [timeout-ms] [condition]\n", stderr);
    return 2;
  }
  const DWORD timeout = argc > 3 ? wcstoul(argv[3], nullptr, 10) : 30000;
  if (wcscmp(argv[1], L"close") == 0) {
    HWND window = FindShellWindow(argv[2], 0, nullptr);
    return window && PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 1;
  }
  HWND window = FindShellWindow(argv[2], timeout, argc > 4 ? argv[4] : nullptr);
  if (!window) return 1;
  RECT rect;
  GetWindowRect(window, &rect);
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  wchar_t title[512] = L"";
  GetWindowTextW(window, title, 512);
  printf("visible=%d left=%ld top=%ld width=%ld height=%ld style=0x%08lX dpi=%d screen=%dx%d "
         "caption=%d frame=%d title=",
         IsWindowVisible(window) ? 1 : 0, rect.left, rect.top, rect.right - rect.left,
         rect.bottom - rect.top, static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
         dpi, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
         GetSystemMetrics(SM_CYCAPTION), GetSystemMetrics(SM_CYDLGFRAME));
  PrintUtf8(title);
  putchar('\n');
  return 0;
}
