#include "common/system_library.h"

#include "common/fixed_string.h"

HMODULE LoadSystemLibrary(const wchar_t* name) {
  PathText path;
  const UINT length = GetSystemDirectoryW(path.Buffer(), kPathUnits);
  if (length == 0 || length >= kPathUnits) return nullptr;
  // A name that does not fit beside the folder is refused.
  if (!path.AddBackslash() || !path.Append(name)) return nullptr;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
