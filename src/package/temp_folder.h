#pragma once

// The installer temp folder: created at start-up, removed with all its content at close.

// Deletes the folder named by tempFolder when it exists. False when it does not exist or was
// not removed completely.
bool RemoveInstallerTempFolder();

// Deletes the folder and everything below it, clearing read-only attributes on the way. The
// walk stops at the first entry that cannot be deleted; everything listed after it and every
// enclosing folder stay. True when the folder itself was removed. A path that does not fit
// MAX_PATH together with a listed name stops the walk like a failed deletion.
bool DeleteFolderTree(const wchar_t* folder);

// True for exactly "." and "..".
bool IsDotEntry(const wchar_t* name);

// Creates a folder that only Administrators and SYSTEM may change: both get full control, the
// interactive user read and execute, nothing is inherited from the parent, and files created
// inside inherit the same rules. An unelevated process of the same user therefore cannot swap
// a file between its download and its elevated execution. False when the folder exists or
// cannot be created.
bool CreateProtectedFolder(const wchar_t* folder);

// The security of the installer temp folder as a security descriptor string.
constexpr wchar_t kProtectedFolderSddl[] =
    L"D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;FRFX;;;IU)";
