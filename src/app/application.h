#pragma once

// The start-up sequence of a run; its result is the process exit code (app/exit_codes.h).
// Packaging mode when argument 1 begins with "/zip"; otherwise the installer temp folder is
// created, the UI package extracted into it, the manifest read, the start page resolved and the
// shell window shown until it closes.
int RunApplication();

// Dispatches messages until the close sequence sets quitLoop.
void RunMessageLoop();

// Turns the manifest's start text in startPage into a URL or a full file path below tempFolder
// ("1.html" when empty). When that file does not exist the run switches to development mode:
// tempFolder becomes `exeFolder`\uidev\, startPage its 1.html, and a warning box shows the new
// start page. False when a composed path does not fit its buffer in development mode.
bool ResolveStartPage(const wchar_t* exeFolder);

constexpr wchar_t kDevelopmentCaption[] = L"WARNING: Using development files";
