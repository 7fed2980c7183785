#pragma once

// Resource that holds the UI package, a ZIP archive: RT_RCDATA 100, language neutral/default.
constexpr int kUIPackageResourceId = 100;
constexpr unsigned short kUIPackageLanguage = 1024;

// Name of the installer that a UI package may carry; extracted only on demand.
constexpr wchar_t kPackagedInstallerName[] = L"Setup.exe";

// Extracts entries of the UI package resource of moduleInstance into tempFolder, creating the
// folders they need: with `installerOnly` false every entry except "Setup.exe", with true only
// "Setup.exe" (exact, case-sensitive, top level). True when at least one entry was extracted
// and no extraction failed after the first success; failures before it are passed over.
bool ExtractUIPackage(bool installerOnly);
