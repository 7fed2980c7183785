#pragma once

#include "common/fixed_string.h"

enum class StartMode {
  kNormalRun,
  kPackaging,
  // Packaging was asked for, but the folder text or a path built from the executable's folder
  // does not fit MAX_PATH: nothing is packaged.
  kPackagingRefused,
};

// Decides the mode from argument 1 (null when there is none) and, for packaging, the UI source
// folder: "/zip" as an exact, case-sensitive prefix selects packaging; "/zip:folder" (the folder
// optionally in double quotes) names the source folder unless `isEmptyFolder` reports it to be
// an existing empty folder; otherwise the source is the uidev folder beside the executable.
// `exeFolder` has no trailing backslash.
StartMode ChooseStartMode(const wchar_t* argument1, const wchar_t* exeFolder,
                          bool (*isEmptyFolder)(const wchar_t* folder), PathText* sourceFolder);
