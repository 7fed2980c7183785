/*
 * Creates and removes the installer's temp folder. Removal is a recursion between
 * DeleteFolderTree, which lists one level, and DeleteListedEntry, which deletes a file or descends
 * into a subfolder, so each folder is removed after its content.
 */
#include "package/temp_folder.h"

#include <windows.h>
#include <sddl.h>
#include <shlwapi.h>

#include "common/fixed_string.h"
#include "common/run_state.h"
#include "common/unique_resource.h"

bool RemoveInstallerTempFolder() {
  if (!PathFileExistsW(tempFolder.c_str())) return false;
  return DeleteFolderTree(tempFolder.c_str());
}

bool IsDotEntry(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

namespace {

// Deletes one listed entry below `folder` (which ends in a backslash). False stops the walk.
bool DeleteListedEntry(const PathText& folder, const WIN32_FIND_DATAW& entry) {
  PathText path;
  if (!path.Assign(folder.c_str()) || !path.Append(entry.cFileName)) return false;
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return DeleteFolderTree(path.c_str());
  if (entry.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    // DeleteFileW refuses read-only files, so that bit is cleared first and the other attributes
    // are kept.
    if (!SetFileAttributesW(path.c_str(), entry.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY)) {
      return false;
    }
  }
  return DeleteFileW(path.c_str()) != FALSE;
}

}  // namespace

bool DeleteFolderTree(const wchar_t* folder) {
  PathText prefix;
  PathText pattern;
  if (!prefix.Assign(folder) || !prefix.AddBackslash()) return false;
  if (!pattern.Assign(prefix.c_str()) || !pattern.Append(L"*.*")) return false;

  // This inner scope ends the listing before RemoveDirectoryW, because an open search handle can
  // keep the folder from being removed.
  WIN32_FIND_DATAW entry;
  {
    UniqueFind listing(FindFirstFileW(pattern.c_str(), &entry));
    if (!listing) return false;
    do {
      if (IsDotEntry(entry.cFileName)) continue;
      // No separate failure flag is needed: the entry left behind makes RemoveDirectoryW fail,
      // which carries false up through the enclosing levels.
      if (!DeleteListedEntry(prefix, entry)) break;
    } while (FindNextFileW(listing.Get(), &entry));
  }
  return RemoveDirectoryW(folder) != FALSE;
}

bool CreateProtectedFolder(const wchar_t* folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kProtectedFolderSddl, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  UniqueLocalMem owner(descriptor);
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  // Passing the descriptor at creation means the folder never exists with inherited rights. An
  // existing folder makes the call fail and keeps its own.
  return CreateDirectoryW(folder, &attributes) != FALSE;
}
