#pragma once

// DLLs the process loads come from System32 and from folders added here, never from the
// executable's folder (the user's Downloads folder) or the current directory. Call
// RestrictDllSearch first thing in the entry point.
void RestrictDllSearch();

// Adds a folder (the installer temp folder, or the uidev folder) to the folders searched for
// DLLs. Ignored on systems without the search-folder functions.
void AllowDllFolder(const wchar_t* folder);
