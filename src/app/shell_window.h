#pragma once

#include <windows.h>

class InstallerViewControl;

// The shell window's installer view: from WM_INITDIALOG to the accepted WM_CLOSE; null before,
// after, or when the view could not be built.
extern InstallerViewControl* view;

// Resource identifier of the shell window's dialog template.
constexpr int kShellDialogId = 103;

// Creates the shell window from dialog 103; hidden until the caller shows it. Null on failure.
HWND CreateShellWindow();

// WM_INITDIALOG: icons, placement, the installer view (which starts navigating). WM_CLOSE: refused
// while the page's installer runs; otherwise hides the window, removes the installer temp folder
// (not in development mode), destroys the view, ends the message loop and destroys the window.
INT_PTR CALLBACK ShellDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Gives the window the size of windowRect (the manifest's size, adjusted for the frame or its
// absence and for the screen resolution), centred on the primary screen; windowRect receives
// the position and size.
void PlaceShellWindow(HWND window);

// The window class's large and small icons from "install.ico" in tempFolder, when it exists.
void SetShellIcons(HWND window);

// The system values placement depends on.
struct PlacementMetrics {
  int dpi;                // LOGPIXELSY of the screen, 0 when unknown
  int captionHeight;      // SM_CYCAPTION
  int dialogFrameHeight;  // SM_CYDLGFRAME
  int screenWidth;        // SM_CXSCREEN
  int screenHeight;       // SM_CYSCREEN
};

// Placement arithmetic after AdjustWindowRectEx: a borderless window loses the caption and frame
// height, the height grows with the screen resolution, and the rectangle is centred. The result's
// right and bottom are the width and height given to SetWindowPos.
RECT ComputeShellPlacement(RECT adjusted, bool borderless, const PlacementMetrics& metrics);
