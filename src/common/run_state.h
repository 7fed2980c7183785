#pragma once

#include <windows.h>

#include "common/fixed_string.h"

// Process-wide state of a run. All of it belongs to the main thread.

// The start URL or the full path of the start page.
extern UrlText startPage;
// The installer temp folder with a trailing backslash, or the uidev folder in development mode.
extern PathText tempFolder;
// The start page fell back to the uidev folder: nothing is removed at close.
extern bool developmentMode;
// Set by the close sequence; ends the message loop.
extern bool quitLoop;
// The shell window while the message loop runs.
extern HWND mainWindow;
// The handle the entry point received; the UI package resource is looked up in it.
extern HINSTANCE moduleInstance;
// From the manifest: left and top 0, right the width, bottom the height; after placement the
// window's position and size.
extern RECT windowRect;
// From the manifest: 0 is a borderless window dragged by its page.
extern int border;
