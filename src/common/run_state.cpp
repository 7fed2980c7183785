/*
 * Defines the run's shared globals, with empty, null or zero starting values.
 */
#include "common/run_state.h"

UrlText startPage;
PathText tempFolder;
bool developmentMode = false;
bool quitLoop = false;
HWND mainWindow = nullptr;
HINSTANCE moduleInstance = nullptr;
RECT windowRect = {0, 0, 0, 0};
int border = 0;
