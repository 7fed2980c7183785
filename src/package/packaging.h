#pragma once

#include <windows.h>

// Packaging mode: turns a folder of UI files into a new stub. Nothing is reported; what was
// achieved shows in the files left beside the executable.

// Writes `exeFolder`\ui.zip holding every file directly inside `sourceFolder` (which ends in a
// backslash) under its bare name; subfolders are not packaged. A missing folder gives an empty
// archive.
void ZipUIFolder(const wchar_t* sourceFolder, const wchar_t* exeFolder);

// Copies the running executable to `exeFolder`\temp.exe, replaces its UI package resource with
// ui.zip, and copies the result to the executable's own path with ".new" appended. True when
// the ".new" copy was written.
bool EmbedUIPackage(const wchar_t* exeFolder);

// Reads `folder` followed by `name` into a new heap buffer of the file's size (free it with
// HeapFree on the process heap). On failure *data is null and *size 0.
bool ReadWholeFile(const wchar_t* folder, const wchar_t* name, void** data, DWORD* size);

// Replaces RT_RCDATA 100, language 1024, in the update and writes the update. False, with
// nothing written, when the replacement fails.
bool ReplacePackageResource(const void* data, DWORD size, HANDLE update);
