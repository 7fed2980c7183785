#pragma once

// Process exit codes of a run.
constexpr int kExitNormal = 0;         // window closed, packaging mode, or no window created
constexpr int kExitNoManifest = 1;     // the manifest did not load
constexpr int kExitNoTempFolder = 2;   // the installer temp folder could not be created
constexpr int kExitNoPackage = 3;      // nothing of the UI package could be extracted
