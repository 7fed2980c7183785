#pragma once

#include <windows.h>

// Loads a DLL by bare name from the System32 folder only, never from the executable's folder or
// the current directory. Null when the path does not fit or the load fails.
HMODULE LoadSystemLibrary(const wchar_t* name);
