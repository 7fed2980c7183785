#pragma once

#include <windows.h>
#include <msxml.h>

// "manifest.xml" of the UI package: window size, border and start page.

// Reads tempFolder + "manifest.xml". Always sets *width, *height and `border` to 0 first, then
// fills them from the attributes of the first "window" element (width and height doubled on a
// high-resolution screen); copies the trimmed text of the first "start" element into
// `startPage`, which is left untouched when there is no such element or its text does not fit.
// True when the document loaded, whatever elements it had; false when MSXML is not usable, the
// path does not fit MAX_PATH, or the file is missing, unreadable or not well-formed XML.
bool LoadManifest(int* width, int* height);

// A DOM document that loads synchronously, without DTD validation and without fetching any
// external entity or DTD.
HRESULT CreateXmlDocument(IXMLDOMDocument** document);

// Converts the attribute `name` with VarI4FromStr in the system default locale. *value is
// written only when the attribute exists and its text converts to a 32-bit integer; the result
// says which step failed (S_FALSE when there is no such attribute).
HRESULT ReadIntAttribute(IXMLDOMNamedNodeMap* attributes, const wchar_t* name, int* value);

// True when the primary screen is at least 3840 pixels wide or at least 2160 pixels high.
bool IsHighResolutionScreen();

// Replaces GetSystemMetrics for IsHighResolutionScreen; nullptr restores it.
using SystemMetricsFunction = int(WINAPI*)(int index);
void SetSystemMetricsForTesting(SystemMetricsFunction function);
