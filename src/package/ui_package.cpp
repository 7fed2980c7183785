/*
 * Unpacks the ZIP archive held in the module's resources into tempFolder. The archive is read in
 * place from the locked resource, which stays mapped as long as the module is loaded, and one pass
 * over its entries extracts those that IsSelected accepts.
 */
#include "package/ui_package.h"

#include <windows.h>
#include <wchar.h>

#include "common/run_state.h"
#include "package/zip_archive.h"

namespace {

bool IsSelected(const wchar_t* name, bool installerOnly) {
  // Comparing the two truth values covers both modes: "Setup.exe" matches only with true, while
  // "setup.exe" or "a.htm" matches only with false.
  return (wcscmp(name, kPackagedInstallerName) == 0) == installerOnly;
}

}  // namespace

bool ExtractUIPackage(bool installerOnly) {
  const HRSRC resource = FindResourceW(moduleInstance, MAKEINTRESOURCEW(kUIPackageResourceId),
                                       RT_RCDATA);
  if (!resource) return false;
  const HGLOBAL loaded = LoadResource(moduleInstance, resource);
  if (!loaded) return false;
  const void* bytes = LockResource(loaded);
  const DWORD size = SizeofResource(moduleInstance, resource);
  if (!bytes || size == 0) return false;

  const ZipHandle archive = ZipReader::OpenFromMemory(bytes, size);
  if (!archive) return false;
  ZipReader::SetBaseFolder(archive, tempFolder.c_str());

  ZipEntry entry = {};
  // Index -1 asks for the number of entries, returned in entry.index; the loop then reuses entry.
  ZipReader::GetEntry(archive, -1, &entry);
  const int32_t count = entry.index;
  bool extracted = false;
  for (int32_t index = 0; index < count; ++index) {
    // An entry that cannot be described counts as one that failed to extract.
    const bool described = ZipReader::GetEntry(archive, index, &entry) == kZipOk;
    if (described && !IsSelected(entry.name, installerOnly)) continue;
    if (described && ZipReader::ExtractEntry(archive, index, entry.name) == kZipOk) {
      extracted = true;
    } else if (extracted) {
      extracted = false;
      break;
    }
  }
  ZipReader::Close(archive);
  return extracted;
}
