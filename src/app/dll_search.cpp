#include "app/dll_search.h"

#include <windows.h>

namespace {

// Resolved at run time: systems without the update that brings them still start.
using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
using AddDllDirectoryFunction = DLL_DIRECTORY_COOKIE(WINAPI*)(PCWSTR);

FARPROC Kernel32Function(const char* name) {
  return GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
}

}  // namespace

void RestrictDllSearch() {
  const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(Kernel32Function("SetDefaultDllDirectories")));
  if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS)) {
    return;
  }
  // Without it, at least the current directory leaves the search order.
  SetDllDirectoryW(L"");
}

void AllowDllFolder(const wchar_t* folder) {
  const auto addDirectory = reinterpret_cast<AddDllDirectoryFunction>(
      reinterpret_cast<void*>(Kernel32Function("AddDllDirectory")));
  if (addDirectory) addDirectory(folder);
}
