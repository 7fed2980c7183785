#include <windows.h>
#include <ole2.h>

#include <stdlib.h>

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

// The runtime's default terminate handler prints the demangled name of an escaped exception to a
// console the stub does not have; replacing it keeps the demangler out of the executable.
namespace __gnu_cxx {
void __verbose_terminate_handler() { abort(); }
}  // namespace __gnu_cxx
