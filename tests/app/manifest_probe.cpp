// Loads the manifest of the folder given as argument 1 (with a trailing backslash) on the real
// screen and prints what start-up would get:
//   loaded=1 width=1460 height=1050 border=0 screen=3840x2160 start=<UTF-8 text>
#include <windows.h>
#include <ole2.h>

#include <stdio.h>

#include "app/manifest.h"
#include "common/run_state.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2 || !tempFolder.Assign(argv[1])) return 2;
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int width = 0;
  int height = 0;
  const bool loaded = LoadManifest(&width, &height);
  char start[kUrlUnits * 3];
  WideCharToMultiByte(CP_UTF8, 0, startPage.c_str(), -1, start, sizeof start, nullptr, nullptr);
  printf("loaded=%d width=%d height=%d border=%d screen=%dx%d start=%s\n", loaded, width, height,
         border, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), start);
  CoUninitialize();
  return 0;
}
