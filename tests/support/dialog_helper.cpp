// Reads and dismisses the message boxes of another process, for end-to-end tests.
//
//   dialog_helper wait "<caption>" [timeout-ms]
//     Waits for a visible top-level dialog (class #32770) of any process whose caption is exactly
//     <caption> (default time-out 30000 ms), prints the text of each of its static controls that
//     has one (for a message box: the message) on stdout as UTF-8, each followed by "\n", presses
//     its default button (OK for a message box) and waits until the dialog is gone.
//     Exit 0 done; 1 no such dialog within the time-out; 2 it did not close within the time-out.
//   dialog_helper none "<caption>" <ms>
//     Exit 0 when no such dialog appears within <ms>, 1 when one does.
//   Exit 3: wrong arguments.
#include <windows.h>

#include <string>

namespace {

constexpr DWORD kPollMilliseconds = 20;
constexpr UINT kMessageTimeoutMilliseconds = 5000;

enum ExitCode : int {
  kDone = 0,
  kTimedOut = 1,
  kNotClosed = 2,
  kUsage = 3,
};

std::wstring ClassOf(HWND window) {
  wchar_t name[64];
  const int length = GetClassNameW(window, name, ARRAYSIZE(name));
  return std::wstring(name, length > 0 ? length : 0);
}

// The text of a window of another process, asked through WM_GETTEXT (which the system
// marshals) rather than read from the title that GetWindowTextW sees.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG,
                           kMessageTimeoutMilliseconds, &length)) {
    return std::wstring();
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                           SMTO_ABORTIFHUNG, kMessageTimeoutMilliseconds, &copied)) {
    return std::wstring();
  }
  text.resize(copied < length ? copied : length);
  return text;
}

std::wstring CaptionOf(HWND window) {
  std::wstring caption(GetWindowTextLengthW(window) + 1, L'\0');
  caption.resize(GetWindowTextW(window, caption.data(), static_cast<int>(caption.size())));
  return caption;
}

struct Search {
  const wchar_t* caption;
  HWND found;
};

BOOL CALLBACK MatchDialog(HWND window, LPARAM context) {
  Search* search = reinterpret_cast<Search*>(context);
  if (IsWindowVisible(window) && ClassOf(window) == L"#32770" &&
      CaptionOf(window) == search->caption) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND FindDialog(const wchar_t* caption) {
  Search search = {caption, nullptr};
  EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Polls for the dialog until the tick count reaches `deadline`; null when it did not appear.
HWND WaitForDialog(const wchar_t* caption, ULONGLONG deadline) {
  for (;;) {
    if (HWND dialog = FindDialog(caption)) return dialog;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(kPollMilliseconds);
  }
}

BOOL CALLBACK CollectStaticText(HWND child, LPARAM context) {
  if (lstrcmpiW(ClassOf(child).c_str(), L"Static") == 0) {
    const std::wstring text = TextOf(child);
    if (!text.empty()) *reinterpret_cast<std::wstring*>(context) += text + L"\n";
  }
  return TRUE;
}

void PrintUtf8(const std::wstring& text) {
  if (text.empty()) return;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string bytes(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), size,
                      nullptr, nullptr);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

// The button a press of Enter would choose: the dialog's default button, else IDOK.
int DefaultButton(HWND dialog) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kMessageTimeoutMilliseconds,
                          &result) &&
      HIWORD(result) == DC_HASDEFID) {
    return LOWORD(result);
  }
  return IDOK;
}

int Wait(const wchar_t* caption, DWORD timeout) {
  const ULONGLONG deadline = GetTickCount64() + timeout;
  HWND dialog = WaitForDialog(caption, deadline);
  if (!dialog) return kTimedOut;

  std::wstring text;
  EnumChildWindows(dialog, CollectStaticText, reinterpret_cast<LPARAM>(&text));
  PrintUtf8(text);

  // The click as the button reports it to its dialog; unlike BM_CLICK this does not depend on
  // the dialog being the active window.
  const int button = DefaultButton(dialog);
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
  while (IsWindow(dialog)) {
    if (GetTickCount64() >= deadline) return kNotClosed;
    Sleep(kPollMilliseconds);
  }
  return kDone;
}

int None(const wchar_t* caption, DWORD milliseconds) {
  return WaitForDialog(caption, GetTickCount64() + milliseconds) ? 1 : 0;
}

bool ParseMilliseconds(const wchar_t* text, DWORD* value) {
  if (!*text) return false;
  unsigned long long parsed = 0;
  for (; *text; ++text) {
    if (*text < L'0' || *text > L'9') return false;
    parsed = parsed * 10 + (*text - L'0');
    if (parsed > MAXDWORD) return false;
  }
  *value = static_cast<DWORD>(parsed);
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  DWORD milliseconds = 30000;
  if (argc == 3 || argc == 4) {
    const std::wstring command = argv[1];
    const bool timed = argc == 4 && ParseMilliseconds(argv[3], &milliseconds);
    if (command == L"wait" && (argc == 3 || timed)) return Wait(argv[2], milliseconds);
    if (command == L"none" && timed) return None(argv[2], milliseconds);
  }
  static const char kUsageText[] =
      "usage: dialog_helper wait \"<caption>\" [timeout-ms]\n"
      "       dialog_helper none \"<caption>\" <ms>\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kUsageText, sizeof kUsageText - 1, &written, nullptr);
  return kUsage;
}
