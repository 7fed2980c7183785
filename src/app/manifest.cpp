#include "app/manifest.h"

#include <oleauto.h>

#include "common/com.h"
#include "common/error.h"
#include "common/fixed_string.h"
#include "common/run_state.h"
#include "common/unique_resource.h"

namespace {

SystemMetricsFunction systemMetrics = GetSystemMetrics;

UniqueBstr MakeBstr(const wchar_t* text) { return UniqueBstr(SysAllocString(text)); }

// The first node in document order that matches `path`, or nothing.
ComPtr<IXMLDOMNode> SelectFirst(IXMLDOMDocument* document, const wchar_t* path) {
  ComPtr<IXMLDOMNode> node;
  const UniqueBstr query = MakeBstr(path);
  if (query) document->selectSingleNode(query.Get(), node.Put());
  return node;
}

}  // namespace

void SetSystemMetricsForTesting(SystemMetricsFunction function) {
  systemMetrics = function ? function : GetSystemMetrics;
}

bool IsHighResolutionScreen() {
  return systemMetrics(SM_CXSCREEN) >= 3840 || systemMetrics(SM_CYSCREEN) >= 2160;
}

HRESULT CreateXmlDocument(IXMLDOMDocument** document) {
  *document = nullptr;
  ComPtr<IXMLDOMDocument> created;
  RETURN_IF_FAILED(CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IXMLDOMDocument, created.PutVoid()));
  created->put_async(VARIANT_FALSE);
  created->put_validateOnParse(VARIANT_FALSE);
  created->put_resolveExternals(VARIANT_FALSE);
  *document = created.Detach();
  return S_OK;
}

HRESULT ReadIntAttribute(IXMLDOMNamedNodeMap* attributes, const wchar_t* name, int* value) {
  const UniqueBstr attributeName = MakeBstr(name);
  RETURN_HR_IF(E_OUTOFMEMORY, !attributeName);
  ComPtr<IXMLDOMNode> attribute;
  const HRESULT found = attributes->getNamedItem(attributeName.Get(), attribute.Put());
  RETURN_HR_IF(found, FAILED(found) || !attribute);
  UniqueBstr text;
  RETURN_IF_FAILED(attribute->get_text(text.Put()));
  // An empty text (a null BSTR) is no number, like any text that does not convert.
  RETURN_HR_IF(DISP_E_TYPEMISMATCH, !text);
  LONG converted = 0;
  // Blanks around the number are accepted; a text that is not a number or does not fit 32 bits
  // fails and leaves *value as it was.
  RETURN_IF_FAILED(
      VarI4FromStr(text.Get(), GetSystemDefaultLCID(), LOCALE_NOUSEROVERRIDE, &converted));
  *value = converted;
  return S_OK;
}

bool LoadManifest(int* width, int* height) {
  const bool highResolution = IsHighResolutionScreen();
  border = 0;
  *width = 0;
  *height = 0;

  ComPtr<IXMLDOMDocument> document;
  if (FAILED(CreateXmlDocument(document.Put()))) return false;

  // A folder too long for the file name is refused: a cut path would name another file.
  PathText path;
  if (!path.Assign(tempFolder.c_str()) || !path.Append(L"manifest.xml")) return false;
  UniqueVariant source;
  V_VT(source.Get()) = VT_BSTR;
  V_BSTR(source.Get()) = SysAllocString(path.c_str());
  if (!V_BSTR(source.Get())) return false;

  VARIANT_BOOL loaded = VARIANT_FALSE;
  if (FAILED(document->load(*source.Get(), &loaded)) || loaded != VARIANT_TRUE) return false;

  if (const ComPtr<IXMLDOMNode> window = SelectFirst(document.Get(), L"//window")) {
    ComPtr<IXMLDOMNamedNodeMap> attributes;
    if (SUCCEEDED(window->get_attributes(attributes.Put())) && attributes) {
      ReadIntAttribute(attributes.Get(), L"width", width);
      ReadIntAttribute(attributes.Get(), L"height", height);
      ReadIntAttribute(attributes.Get(), L"border", &border);
      if (highResolution) {
        // The 32-bit product, wrapping as the machine does rather than overflowing.
        *width = static_cast<int>(static_cast<unsigned>(*width) * 2u);
        *height = static_cast<int>(static_cast<unsigned>(*height) * 2u);
      }
    }
  }

  if (const ComPtr<IXMLDOMNode> start = SelectFirst(document.Get(), L"//start")) {
    UniqueBstr text;
    if (SUCCEEDED(start->get_text(text.Put()))) {
      // A start text of 2084 characters or more is refused and `startPage` keeps what it held
      // (empty at start-up, so the package's own first page is used): a cut URL would quietly
      // name another page or query.
      startPage.Assign(text.Get() ? text.Get() : L"", SysStringLen(text.Get()));
    }
  }
  return true;
}
