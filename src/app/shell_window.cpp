/*
 * Creates the dialog that hosts the installer view, sizes and centres it, and takes it down again.
 * Creation sends WM_INITDIALOG, which sets icons, places the window and then builds the view
 * inside it. Closing asks the view first, then cleans up and sets quitLoop, which ends the
 * application's message loop. The manifest's size and border reach this code through the shared
 * windowRect and border, so they must be set before the window is created.
 */
#include "app/shell_window.h"

#include <shlwapi.h>

#include <new>

#include "app/window_drag.h"
#include "common/fixed_string.h"
#include "common/run_state.h"
#include "common/unique_resource.h"
#include "host/installer_view.h"
#include "package/temp_folder.h"

// Null until the control's constructor has returned, and again after the close.
InstallerViewControl* view = nullptr;

namespace {

// WS_BORDER | WS_DLGFRAME | WS_THICKFRAME cleared.
constexpr LONG kBorderlessStyleMask = static_cast<LONG>(0xFF3BFFFF);

void OnInitDialog(HWND window) {
  SetShellIcons(window);
  PlaceShellWindow(window);
  try {
    view = new (std::nothrow) InstallerViewControl(window);
  } catch (...) {
    // The control could not be created: there is nothing to show, so the run ends.
    view = nullptr;
    // Posted rather than sent, so dialog creation finishes first. OnClose then finds no view to
    // ask and goes straight to the clean-up.
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  if (border == 0) {
    UniqueHandle watcher(CreateThread(nullptr, 0, BrowserWindowWatcher, window, 0, nullptr));
  }
}

bool OnClose(HWND window) {
  // While PollInstaller returns false the window stays open and nothing is torn down.
  if (view && !view->PollInstaller()) return false;
  ShowWindow(window, SW_HIDE);
  // In development mode tempFolder names the uidev folder, which must survive the run.
  if (!developmentMode) RemoveInstallerTempFolder();
  delete view;
  view = nullptr;
  quitLoop = true;
  DestroyWindow(window);
  return true;
}

void SetClassIcon(HWND window, int index, int widthMetric, int heightMetric,
                  const wchar_t* path) {
  const HANDLE icon = LoadImageW(nullptr, path, IMAGE_ICON, GetSystemMetrics(widthMetric),
                                 GetSystemMetrics(heightMetric), LR_LOADFROMFILE);
  // Set on the window class, so all its windows share the icon. A failed load keeps the previous
  // one.
  if (icon) SetClassLongW(window, index, static_cast<LONG>(reinterpret_cast<LONG_PTR>(icon)));
}

}  // namespace

HWND CreateShellWindow() {
  // WM_INITDIALOG runs inside this call, before the caller has the window handle.
  return CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kShellDialogId), nullptr,
                            ShellDialogProc, 0);
}

INT_PTR CALLBACK ShellDialogProc(HWND window, UINT message, WPARAM, LPARAM) {
  // No exception may escape into the system code that calls this procedure.
  try {
    switch (message) {
      case WM_INITDIALOG:
        OnInitDialog(window);
        return TRUE;
      case WM_CLOSE:
        return OnClose(window) ? TRUE : FALSE;
      default:
        return FALSE;
    }
  } catch (...) {
    return FALSE;
  }
}

// Borderless 800x600 at 144 dpi, caption 22, frame 3, screen 1920x1080: bottom becomes 600 - 25 +
// 12 = 587, left 560 and top 246. Below 120 dpi, or with dpi 0, no frames are added.
RECT ComputeShellPlacement(RECT adjusted, bool borderless, const PlacementMetrics& metrics) {
  RECT rect = adjusted;
  if (borderless) rect.bottom -= metrics.captionHeight + metrics.dialogFrameHeight;
  int frames = 0;
  if (metrics.dpi >= 240) {
    frames = 12;
  } else if (metrics.dpi >= 192) {
    frames = 8;
  } else if (metrics.dpi >= 144) {
    frames = 4;
  } else if (metrics.dpi >= 120) {
    frames = 2;
  }
  rect.bottom += frames * metrics.dialogFrameHeight;
  rect.left = (metrics.screenWidth + rect.left - rect.right) / 2;
  rect.top = (metrics.screenHeight + rect.top - rect.bottom) / 2;
  return rect;
}

void PlaceShellWindow(HWND window) {
  PlacementMetrics metrics = {};
  if (const HDC screen = GetDC(nullptr)) {
    metrics.dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  const bool borderless = border == 0;
  if (borderless) {
    // Must come before AdjustWindowRectEx, which reads the style back to compute the frame.
    SetWindowLongW(window, GWL_STYLE, GetWindowLongW(window, GWL_STYLE) & kBorderlessStyleMask);
  }
  RECT rect = windowRect;
  AdjustWindowRectEx(&rect, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
  metrics.captionHeight = GetSystemMetrics(SM_CYCAPTION);
  metrics.dialogFrameHeight = GetSystemMetrics(SM_CYDLGFRAME);
  metrics.screenWidth = GetSystemMetrics(SM_CXSCREEN);
  metrics.screenHeight = GetSystemMetrics(SM_CYSCREEN);
  // windowRect is both input and result, so a second call would start from the placed rectangle.
  windowRect = ComputeShellPlacement(rect, borderless, metrics);
  SetWindowPos(window, nullptr, windowRect.left, windowRect.top, windowRect.right,
               windowRect.bottom, SWP_NOOWNERZORDER);
}

void SetShellIcons(HWND window) {
  PathText path;
  // A folder too long for the icon's name leaves the default icons.
  if (!path.Assign(tempFolder.c_str()) || !path.Append(L"install.ico")) return;
  if (!PathFileExistsW(path.c_str())) return;
  SetClassIcon(window, GCL_HICON, SM_CXICON, SM_CYICON, path.c_str());
  SetClassIcon(window, GCL_HICONSM, SM_CXSMICON, SM_CYSMICON, path.c_str());
}
