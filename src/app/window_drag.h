#pragma once

#include <windows.h>

// Dragging a borderless shell window by its page. A watcher thread waits for the browser
// control's innermost window (the first child of the first child of the first child of the
// shell window), which receives the page's mouse input, and subclasses it with DragWindowProc.
// A left-button press on a drag surface captures the mouse; once the pointer leaves the dead zone
// the shell window follows it until the button is released.
//
// Drag surfaces: the element directly under the pointer (never its ancestors) unless it is an
// INPUT, SELECT, BUTTON, LABEL, A or TEXTAREA, an IMG with a click handler, or an element whose
// class name contains "cplusplusnoscroll".

// Thread procedure; the parameter is the shell window. Ends once the subclass is installed.
DWORD WINAPI BrowserWindowWatcher(void* shellWindow);

LRESULT CALLBACK DragWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Whether an element with this tag name (any case) and class name (may be null) starts a drag;
// `hasClickHandler` matters only for images.
bool IsDragSurface(const wchar_t* tagName, const wchar_t* className, bool hasClickHandler);

// The pointer must move more than this many pixels from the press along x or y.
constexpr int kDragDeadZone = 4;
constexpr wchar_t kNoDragClass[] = L"cplusplusnoscroll";
