/*
 * Lets the user move the shell window by pressing on its page. A watcher thread polls until the
 * browser's innermost window exists, saves that window's procedure and installs DragWindowProc in
 * its place. From then on the main thread sees each mouse message first: a press is hit-tested
 * against the document and may arm a drag, moves past the dead zone reposition the shell window,
 * and the release ends the drag. Messages not used up by a running drag go on to the saved
 * procedure through PassOn.
 */
#include "app/window_drag.h"

#include <mshtml.h>
#include <wchar.h>

#include <atomic>

#include "app/shell_window.h"
#include "common/com.h"
#include "common/unique_resource.h"
#include "host/browser_ids.h"
#include "host/installer_view.h"

namespace {

// Written by the watcher before the subclass is installed; read on the main thread.
std::atomic<WNDPROC> browserWindowProc{nullptr};

// Press state; touched only on the main thread, which owns the browser's windows.
bool dragArmed = false;
// Stays set until the next press or release, so a pointer that comes back into the dead zone still
// drags.
bool dragMoved = false;
// Client coordinates of the press: the centre of the dead zone and the grip point kept under the
// pointer.
POINT dragOrigin = {0, 0};

constexpr const wchar_t* kNeverDragTags[] = {L"INPUT", L"SELECT", L"BUTTON",
                                             L"LABEL", L"A",      L"TEXTAREA"};

// The casts to short keep the sign. With the mouse captured, a pointer left of the window gives a
// low word such as 0xFFFB, which must read as -5, not 65531.
POINT PointFromLParam(LPARAM lParam) {
  return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// Hit-tests the press against the current document. False when any step fails.
bool PressIsOnDragSurface(POINT point) {
  if (!view || !view->browser) return false;
  ComPtr<IDispatch> document;
  if (FAILED(view->browser->get_Document(document.Put())) || !document) return false;
  ComPtr<IHTMLDocument2> html;
  if (FAILED(document.As(kIidHtmlDocument2, &html))) return false;
  ComPtr<IHTMLElement> element;
  if (FAILED(html->elementFromPoint(point.x, point.y, element.Put())) || !element) return false;
  UniqueBstr tagName;
  UniqueBstr className;
  if (FAILED(element->get_tagName(tagName.Put())) || !tagName) return false;
  if (FAILED(element->get_className(className.Put()))) return false;
  bool hasClickHandler = false;
  if (_wcsicmp(tagName.Get(), L"IMG") == 0) {
    UniqueVariant onclick;
    if (FAILED(element->get_onclick(onclick.Put()))) return false;
    // An image without a handler reports VT_NULL; any other type counts as a handler.
    hasClickHandler = onclick->vt != VT_NULL;
  }
  return IsDragSurface(tagName.Get(), className.Get(), hasClickHandler);
}

LRESULT PassOn(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return CallWindowProcW(browserWindowProc.load(), window, message, wParam, lParam);
}

}  // namespace

// Images are decided by their handler alone, before the class name is looked at.
bool IsDragSurface(const wchar_t* tagName, const wchar_t* className, bool hasClickHandler) {
  if (_wcsicmp(tagName, L"IMG") == 0) return !hasClickHandler;
  for (const wchar_t* tag : kNeverDragTags) {
    if (_wcsicmp(tagName, tag) == 0) return false;
  }
  // A case-sensitive substring test: "box cplusplusnoscroll" blocks the drag, "CPlusPlusNoScroll"
  // does not.
  return !className || !wcsstr(className, kNoDragClass);
}

DWORD WINAPI BrowserWindowWatcher(void* shellWindow) {
  HWND target = nullptr;
  for (;;) {
    const HWND shell = static_cast<HWND>(shellWindow);
    const HWND embedding = GetWindow(shell, GW_CHILD);
    const HWND docView = embedding ? GetWindow(embedding, GW_CHILD) : nullptr;
    target = docView ? GetWindow(docView, GW_CHILD) : nullptr;
    if (target) break;
    Sleep(10);  // the control creates its windows some time after activation
  }
  const auto original = reinterpret_cast<WNDPROC>(GetWindowLongW(target, GWL_WNDPROC));
  // Must come before SetWindowLongW, because the main thread can enter DragWindowProc at once and
  // PassOn needs the saved procedure.
  browserWindowProc.store(original);
  if (original) {
    SetWindowLongW(target, GWL_WNDPROC,
                   static_cast<LONG>(reinterpret_cast<LONG_PTR>(DragWindowProc)));
  }
  return 0;
}

LRESULT CALLBACK DragWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    switch (message) {
      case WM_LBUTTONDOWN:
        dragOrigin = PointFromLParam(lParam);
        dragArmed = false;
        dragMoved = false;
        if (PressIsOnDragSurface(dragOrigin)) {
          // Capture keeps the moves and the release coming when the pointer leaves the window.
          SetCapture(window);
          dragArmed = true;
        }
        break;  // the page always receives the press
      case WM_MOUSEMOVE: {
        if (!dragArmed) break;
        POINT point = PointFromLParam(lParam);
        if (!dragMoved) {
          // With a press at (100, 50), a move to (104, 46) is still inside; x = 105 starts the
          // drag.
          if (abs(point.x - dragOrigin.x) <= kDragDeadZone &&
              abs(point.y - dragOrigin.y) <= kDragDeadZone) {
            break;  // inside the dead zone the page still sees the moves
          }
          dragMoved = true;
        }
        ClientToScreen(window, &point);
        if (view) {
          // For a press at client (30, 20) and a pointer now at screen (530, 320), the shell
          // window's corner goes to (500, 300).
          SetWindowPos(view->hostWindow, nullptr, point.x - dragOrigin.x, point.y - dragOrigin.y,
                       0, 0, SWP_NOSIZE | SWP_NOZORDER);
        }
        return 0;
      }
      case WM_LBUTTONUP:
        dragArmed = false;
        dragMoved = false;
        ReleaseCapture();
        break;
      default:
        break;
    }
  } catch (...) {
  }
  return PassOn(window, message, wParam, lParam);
}
