#include "app/start_mode.h"

#include <wchar.h>

StartMode ChooseStartMode(const wchar_t* argument1, const wchar_t* exeFolder,
                          bool (*isEmptyFolder)(const wchar_t*), PathText* sourceFolder) {
  if (!argument1 || wcsncmp(argument1, L"/zip", 4) != 0) return StartMode::kNormalRun;

  if (!sourceFolder->Assign(exeFolder) || !sourceFolder->Append(L"\\uidev\\")) {
    return StartMode::kPackagingRefused;
  }
  const wchar_t* rest = argument1 + 4;
  if (wcslen(rest) < 2 || rest[0] != L':') return StartMode::kPackaging;

  const wchar_t* folderText = rest + 1;
  if (folderText[0] == L'"') ++folderText;
  size_t length = wcslen(folderText);
  // The emptiness test sees the text with a trailing quote still in place.
  if (isEmptyFolder(folderText)) return StartMode::kPackaging;
  if (length > 0 && folderText[length - 1] == L'"') --length;
  // A folder text that does not fit, with its backslash, is refused rather than cut: a cut
  // path would name another folder.
  if (!sourceFolder->Assign(folderText, length) || !sourceFolder->AddBackslash()) {
    return StartMode::kPackagingRefused;
  }
  return StartMode::kPackaging;
}
