// browser_double.dll: a test double of the WebBrowser control, registered in the test prefix
// only as the in-process server of CLSID_WebBrowser. Wine has no HTML engine here; this DLL
// behaves like the control as far as the product relies on it, and no further.
//
// What it does:
// - IOleObject: SetClientSite (the client site is asked for IDocHostUIHandler there), DoVerb
//   OLEIVERB_INPLACEACTIVATE (IOleInPlaceSite: CanInPlaceActivate, OnInPlaceActivate,
//   GetWindow, GetWindowContext; the windows take the position rectangle the site gives) and
//   OLEIVERB_HIDE, Close (windows destroyed, page closed, OnInPlaceDeactivate).
// - Windows: "BrowserDouble Embedding" (child of the host) -> "BrowserDouble DocObject View" ->
//   "BrowserDouble Server", like the real control's three levels. The first two exist from
//   activation; the innermost one, which receives the mouse, is created with the first page
//   that loads, as the real one appears some time after activation.
// - IWebBrowser2: Navigate, Navigate2 (a BSTR, by value or by reference), get_Document,
//   get_LocationURL, put_RegisterAsDropTarget and put_StatusBar (logged). Everything else is
//   E_NOTIMPL. Navigation is asynchronous: a posted message loads the page later, never inside
//   the call; a navigation requested from a nested message loop waits for the outer handling.
// - DWebBrowserEvents2 through IDispatch::Invoke: 113 title change (one VT_BSTR), 259 document
//   complete (pDisp = the browser, URL as VT_BYREF|VT_VARIANT), 271 navigation error (pDisp,
//   URL, frame, status INET_E_RESOURCE_NOT_FOUND, cancel as VT_BYREF|VT_BOOL).
// - Pages: local .html/.htm files named by path or file: URL, or relative to the current page.
//   Per page: GetHostInfo and GetDropTarget (answers logged), the title event, the <script>
//   blocks (inline or src= relative to the page) run by Wine's JScript with the global `window`
//   (window, external, document, location, console, testhook, setTimeout, setInterval,
//   clearTimeout, clearInterval, event, onload), then the onload handler, then 259.
//   window.external is the host's GetExternal answer, handed to the engine as it is.
// - Document (IHTMLDocument2): title, URL, elementFromPoint, parentWindow; the HTMLDocumentEvents
//   connection point; window.event (IHTMLWindow2::get_event) while an event is delivered.
// - Elements: tag, id, class, onclick (VT_NULL, or the attribute text as VT_BSTR), inline
//   style cursor; IHTMLTextContainer for elements with text of their own,
//   IHTMLInputTextElement for text inputs. Boxes come from absolute inline styles
//   (left/top/width/height in px); elsewhere in the view the point hits BODY.
// - Mouse on the innermost window: a move onto another element fires onmouseover; a left press
//   on a selectable element fires onselectstart; a left release logs
//   "mouseup x,y TAG#id moves=N" (N: moves the page received since the press) and, on the
//   pressed element, "click TAG#id" and runs its onclick attribute; a right press asks the
//   host's ShowContextMenu.
// - Log: lines appended (UTF-8) to the file named by BROWSER_DOUBLE_LOG: "hostinfo flags=0x..",
//   "droptarget hr=0x..", "contextmenu hr=0x..", "registerasdroptarget=0|1", "statusbar=0|1",
//   "selectstart TAG#id cancelled=0|1", "mouseup ...", "click ...",
//   "navigateerror URL cancel=0|1", "console: ...", "script error: line N: message".
// - Painting: the title and the page's visible text, so a screenshot shows the page.
//
// What it does not do:
// - No network: any URL other than a local page, a missing file or another file type fires
//   271. Query strings and fragments are not understood. After 271 the view stays empty: no
//   error page and no 259 for one.
// - No layout or CSS beyond the absolute boxes; no scrolling, no resizing after activation
//   (no IOleInPlaceObject), no frames (259 fires once per page), no keyboard, no focus, no
//   double clicks, no drag and drop (the drop target handed to the host refuses everything and
//   the control never registers one), no context menu of its own, no status bar.
// - No DOM beyond the above: no getElementById, no element properties for script, no
//   innerHTML, no document.write, no alert. Event handler attributes other than onclick and
//   BODY's onload are ignored, and onclick reads as text (the real engine gives a function).
// - Document events are fired only as listed: no bubbling, no per-element handlers,
//   event.returnValue is not modelled (the sink's VT_BOOL answer is what counts). onselectstart
//   fires on the press itself, not when a drag begins.
// - ShowContextMenu gets no command target; the host's IOleCommandTarget, TranslateUrl,
//   TranslateAccelerator, ShowUI and the zoom events are never used.
// - The element table is fixed when the page loads; script cannot add or move elements.
#include <windows.h>

#include <new>

#include "browser.h"
#include "com_object.h"
#include "guids.h"

namespace browser_double {
namespace {

class BrowserFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The factory is a static object: it is never deleted.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    return Guarded([&]() -> HRESULT {
      if (!out) return E_POINTER;
      *out = nullptr;
      if (outer) return CLASS_E_NOAGGREGATION;
      ComPtr<Browser> browser = MakeCom<Browser>();
      return browser->QueryInterface(iid, out);
    });
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

BrowserFactory factory;

}  // namespace
}  // namespace browser_double

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != browser_double::kClsidWebBrowser) return CLASS_E_CLASSNOTAVAILABLE;
  return browser_double::factory.QueryInterface(iid, out);
}

// The window classes and the JScript engines it created stay with the process: never unloaded.
extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() { return S_FALSE; }
