#include <windows.h>
#include <ole2.h>

#include "app/application.h"
#include "app/dll_search.h"
#include "common/run_state.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  RestrictDllSearch();
  moduleInstance = instance;
  OleInitialize(nullptr);
  const int exitCode = RunApplication();
  OleUninitialize();
  return exitCode;
}
