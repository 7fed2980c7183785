#include "app/application.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>

#include "app/dll_search.h"
#include "app/exit_codes.h"
#include "app/manifest.h"
#include "app/shell_window.h"
#include "app/start_mode.h"
#include "common/fixed_string.h"
#include "common/run_state.h"
#include "package/packaging.h"
#include "package/temp_folder.h"
#include "package/ui_package.h"

namespace {

bool IsExistingEmptyFolder(const wchar_t* folder) { return PathIsDirectoryEmptyW(folder) != FALSE; }

// The executable's folder without a trailing backslash. False when the path was cut.
bool GetExeFolder(PathText* folder) {
  const DWORD length = GetModuleFileNameW(nullptr, folder->Buffer(), kPathUnits);
  if (length == 0 || length >= kPathUnits) return false;
  PathRemoveFileSpecW(folder->Buffer());
  return true;
}

// Runs packaging mode when argument 1 asks for it. False for a normal run.
bool RunPackagingIfAsked(const wchar_t* exeFolder) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!arguments) return false;
  PathText sourceFolder;
  const StartMode mode =
      ChooseStartMode(count >= 2 ? arguments[1] : nullptr, exeFolder, IsExistingEmptyFolder,
                      &sourceFolder);
  LocalFree(arguments);
  if (mode == StartMode::kNormalRun) return false;
  if (mode == StartMode::kPackaging) {
    ZipUIFolder(sourceFolder.c_str(), exeFolder);
    EmbedUIPackage(exeFolder);
  }
  return true;
}

enum class TempFolderOutcome { kCreated, kNoName, kNotCreated };

// Creates the run's installer temp folder "dis????.tmp" below the user's temp directory, with
// its protected security, and names it in tempFolder. kNoName leaves tempFolder empty.
TempFolderOutcome CreateRunTempFolder() {
  PathText tempPath;
  const DWORD length = GetTempPathW(kPathUnits, tempPath.Buffer());
  if (length == 0 || length >= kPathUnits) {
    tempFolder.Clear();
    return TempFolderOutcome::kNoName;
  }
  if (!GetTempFileNameW(tempPath.c_str(), L"dis", 0, tempFolder.Buffer())) {
    tempFolder.Clear();
    return TempFolderOutcome::kNoName;
  }
  DeleteFileW(tempFolder.c_str());
  if (!tempFolder.AddBackslash() || !CreateProtectedFolder(tempFolder.c_str())) {
    return TempFolderOutcome::kNotCreated;
  }
  return TempFolderOutcome::kCreated;
}

}  // namespace

bool ResolveStartPage(const wchar_t* exeFolder) {
  if (PathIsURLW(startPage.c_str())) return true;

  UrlText page;
  page.Assign(tempFolder.c_str());
  // A page name that does not fit beside the folder is refused: the page then counts as
  // missing, as it could not be opened anyway.
  if (page.Append(startPage.IsEmpty() ? L"1.html" : startPage.c_str()) &&
      PathFileExistsW(page.c_str())) {
    startPage.Assign(page.c_str());
    return true;
  }

  if (!tempFolder.Assign(exeFolder) || !tempFolder.Append(L"\\uidev\\")) return false;
  if (!startPage.Assign(tempFolder.c_str()) || !startPage.Append(L"1.html")) return false;
  MessageBoxW(nullptr, startPage.c_str(), kDevelopmentCaption, MB_ICONWARNING);
  developmentMode = true;
  AllowDllFolder(tempFolder.c_str());
  return true;
}

int RunApplication() {
  PathText exeFolder;
  if (!GetExeFolder(&exeFolder)) return kExitNormal;

  if (RunPackagingIfAsked(exeFolder.c_str())) return kExitNormal;

  switch (CreateRunTempFolder()) {
    case TempFolderOutcome::kNotCreated:
      return kExitNoTempFolder;
    case TempFolderOutcome::kCreated:
      AllowDllFolder(tempFolder.c_str());
      if (!ExtractUIPackage(false)) return kExitNoPackage;
      break;
    case TempFolderOutcome::kNoName:
      break;
  }

  int width = 0;
  int height = 0;
  if (!LoadManifest(&width, &height)) return kExitNoManifest;
  windowRect = {0, 0, width, height};

  if (!ResolveStartPage(exeFolder.c_str())) return kExitNoManifest;

  mainWindow = CreateShellWindow();
  if (!mainWindow) return kExitNormal;
  if (windowRect.right != 0 && windowRect.bottom != 0) ShowWindow(mainWindow, SW_SHOW);
  UpdateWindow(mainWindow);
  RunMessageLoop();
  mainWindow = nullptr;
  return kExitNormal;
}

void RunMessageLoop() {
  MSG message;
  while (!quitLoop) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
