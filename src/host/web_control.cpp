/*
 * Hosts the WebBrowser control in a window: construction creates, sites, activates and connects
 * the control, and destruction undoes this, starting with the events. In between, the control
 * calls back into the same object for its site, in-place site and UI handler roles, and hostWindow
 * supplies the window and geometry. Page scripts and browser events both arrive at Invoke, which
 * passes them to the overridable HandleInvoke. The pointers handed out are uncounted, so teardown
 * cuts the links to this object before browser is released.
 */
#include "host/web_control.h"

#include "common/com.h"
#include "host/browser_ids.h"

WebControl::WebControl(HWND host)
    : browser(nullptr), hostWindow(host), browserEventsCookie(0), browserEventsPoint(nullptr) {
  // The control can call back while this runs, and until construction of this class ends such
  // virtual calls reach its own versions, not a subclass's overrides.
  if (FAILED(CreateBrowser())) throw "Error initializing WebControl";
}

WebControl::~WebControl() { DestroyBrowser(); }

HRESULT WebControl::CreateBrowser() {
  ComPtr<IOleObject> object;
  HRESULT hr = CoCreateInstance(kClsidWebBrowser, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, kIidOleObject,
                                object.PutVoid());
  if (FAILED(hr)) return hr;
  // The site must be set before activation, because the control asks it for the host window and
  // rectangles while carrying out the verb.
  hr = object->SetClientSite(static_cast<IOleClientSite*>(this));
  if (FAILED(hr)) return hr;
  RECT client;
  GetClientRect(hostWindow, &client);
  hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite*>(this), 0,
                      hostWindow, &client);
  if (FAILED(hr)) return hr;
  hr = object->QueryInterface(kIidWebBrowser2, reinterpret_cast<void**>(&browser));
  if (FAILED(hr)) return hr;
  browser->put_RegisterAsDropTarget(VARIANT_FALSE);
  browser->put_StatusBar(VARIANT_FALSE);
  // A failed connection does not fail creation: hr still holds the success of QueryInterface, and
  // the control then runs without reporting events.
  AdviseBrowserEvents();
  return hr;
}

void WebControl::DestroyBrowser() {
  // Runs first, while the control still exists. Without a connection point it just returns E_FAIL,
  // which does not matter here.
  UnadviseBrowserEvents();
  if (!browser) return;
  ComPtr<IOleObject> object;
  if (SUCCEEDED(browser->QueryInterface(kIidOleObject, object.PutVoid()))) {
    object->DoVerb(OLEIVERB_HIDE, nullptr, static_cast<IOleClientSite*>(this), 0, hostWindow,
                   nullptr);
    object->Close(OLECLOSE_NOSAVE);
    object->SetClientSite(nullptr);
    CoDisconnectObject(object.Get(), 0);
  }
  browser->Release();
  // With browser null, Navigate and a repeated DestroyBrowser return without touching the released
  // control.
  browser = nullptr;
}

HRESULT WebControl::AdviseBrowserEvents() {
  browserEventsPoint = nullptr;
  if (!browser) return E_FAIL;
  ComPtr<IConnectionPointContainer> container;
  HRESULT hr = browser->QueryInterface(kIidConnectionPointContainer, container.PutVoid());
  if (FAILED(hr)) return hr;
  hr = container->FindConnectionPoint(kDiidWebBrowserEvents2, &browserEventsPoint);
  if (FAILED(hr)) {
    browserEventsPoint = nullptr;
    return hr;
  }
  // The cookie identifies this connection. The point keeps its reference because
  // UnadviseBrowserEvents needs both to undo it.
  return browserEventsPoint->Advise(static_cast<IDispatch*>(this), &browserEventsCookie);
}

HRESULT WebControl::UnadviseBrowserEvents() {
  if (!browserEventsPoint) return E_FAIL;
  const HRESULT hr = browserEventsPoint->Unadvise(browserEventsCookie);
  browserEventsPoint->Release();
  browserEventsPoint = nullptr;
  return hr;
}

void WebControl::Navigate(const wchar_t* target) {
  if (!browser) return;
  UniqueVariant url;
  url->vt = VT_BSTR;
  url->bstrVal = SysAllocString(target);
  // SysAllocString gives null for a null target as well as for lack of memory; either way no
  // navigation starts.
  if (!url->bstrVal) return;
  browser->Navigate2(url.Get(), nullptr, nullptr, nullptr, nullptr);
}

STDMETHODIMP WebControl::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Each interface base has its own address within the object, so the cast must match the
  // interface asked for. IUnknown is reachable through several bases; answering it with the same
  // one each time keeps COM identity stable. IOleInPlaceSite also serves IOleWindow, from which it
  // derives.
  if (IsEqualIID(iid, kIidDispatch)) {
    *object = static_cast<IDispatch*>(this);
  } else if (IsEqualIID(iid, kIidUnknown) || IsEqualIID(iid, kIidOleWindow) ||
             IsEqualIID(iid, kIidOleInPlaceSite)) {
    *object = static_cast<IOleInPlaceSite*>(this);
  } else if (IsEqualIID(iid, kIidOleClientSite)) {
    *object = static_cast<IOleClientSite*>(this);
  } else if (IsEqualIID(iid, kIidDocHostUiHandler)) {
    *object = static_cast<IDocHostUIHandler*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  return S_OK;
}

STDMETHODIMP WebControl::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }
STDMETHODIMP WebControl::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

STDMETHODIMP WebControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                       DISPID* ids) {
  return HandleGetIDsOfNames(iid, names, count, locale, ids);
}

STDMETHODIMP WebControl::Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                                UINT* argumentError) {
  return HandleInvoke(id, iid, locale, flags, params, result, exception, argumentError);
}

HRESULT STDMETHODCALLTYPE WebControl::HandleGetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID,
                                                          DISPID*) {
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebControl::HandleInvoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*,
                                                   VARIANT*, EXCEPINFO*, UINT*) {
  return S_OK;
}

STDMETHODIMP WebControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP WebControl::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP WebControl::OnShowWindow(BOOL) { return S_OK; }

STDMETHODIMP WebControl::GetWindow(HWND* window) {
  if (!window) return E_INVALIDARG;
  *window = hostWindow;
  return S_OK;
}

STDMETHODIMP WebControl::ContextSensitiveHelp(BOOL) { return S_OK; }

STDMETHODIMP WebControl::GetWindowContext(IOleInPlaceFrame** frame,
                                          IOleInPlaceUIWindow** document, LPRECT position,
                                          LPRECT clip, LPOLEINPLACEFRAMEINFO frameInfo) {
  if (!frame || !document || !position || !clip || !frameInfo) return E_INVALIDARG;
  *frame = nullptr;
  *document = nullptr;
  // Position and clip both get the whole client area, so nothing is cut off: a client area of 600
  // by 400 gives 0, 0, 600, 400 twice.
  GetClientRect(hostWindow, position);
  GetClientRect(hostWindow, clip);
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = hostWindow;
  frameInfo->haccel = nullptr;
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

STDMETHODIMP WebControl::Scroll(SIZE) { return S_OK; }
STDMETHODIMP WebControl::OnUIDeactivate(BOOL) { return S_OK; }
STDMETHODIMP WebControl::OnPosRectChange(LPCRECT) { return S_OK; }

STDMETHODIMP WebControl::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
  // Asked through the interface so that a subclass's host flags would count.
  DOCHOSTUIINFO info = {};
  IDocHostUIHandler* handler = this;
  // With the base flags, 0x5001F & 0x2 is nonzero, so the menu is suppressed. A subclass that
  // clears this bit in GetHostInfo gets the control's own menu through E_NOTIMPL.
  if (SUCCEEDED(handler->GetHostInfo(&info)) && (info.dwFlags & DOCHOSTUIFLAG_DISABLE_HELP_MENU)) {
    return S_OK;  // "shown" by the host: the control shows no menu
  }
  return E_NOTIMPL;
}

STDMETHODIMP WebControl::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  info->cbSize = 20;
  info->dwFlags = kHostInfoFlags;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

STDMETHODIMP WebControl::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                IOleInPlaceFrame*, IOleInPlaceUIWindow*) {
  // S_FALSE says that the host put up no interface of its own, leaving that to the control.
  return S_FALSE;
}

STDMETHODIMP WebControl::EnableModeless(BOOL) { return E_NOTIMPL; }
STDMETHODIMP WebControl::OnDocWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP WebControl::OnFrameWindowActivate(BOOL) { return S_OK; }
STDMETHODIMP WebControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return E_NOTIMPL; }
STDMETHODIMP WebControl::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return E_NOTIMPL; }
STDMETHODIMP WebControl::GetOptionKeyPath(LPOLESTR*, DWORD) { return E_NOTIMPL; }

STDMETHODIMP WebControl::GetDropTarget(IDropTarget*, IDropTarget** replacement) {
  if (replacement) *replacement = nullptr;
  return E_NOTIMPL;
}

// Script calls on window.external use the same IDispatch as the event sink, so an override of
// HandleInvoke sees both and must keep script ids distinct from the event ids it handles.
STDMETHODIMP WebControl::GetExternal(IDispatch** external) {
  if (!external) return E_POINTER;
  *external = static_cast<IDispatch*>(this);
  return S_OK;
}

STDMETHODIMP WebControl::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) {
  if (translated) *translated = nullptr;
  // S_FALSE with a null result means the URL was not changed, so the control goes on with the one
  // it has.
  return S_FALSE;
}

STDMETHODIMP WebControl::FilterDataObject(IDataObject*, IDataObject** replacement) {
  if (replacement) *replacement = nullptr;
  return S_FALSE;
}

STDMETHODIMP WebControl::OnZoomPercentChanged(ULONG) { return E_FAIL; }
