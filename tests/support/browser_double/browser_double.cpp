// browser_double.dll: a test double of the WebBrowser control, registered in the test prefix
// only as the in-process server of CLSID_WebBrowser (scripts/wine-session.sh). Wine has no HTML
// engine here; this DLL behaves like the control as far as the product relies on it, and no
// further. Every interface member it does not list below answers E_NOTIMPL.
//
// What it does:
// - IOleObject: SetClientSite (the client site is asked for IDocHostUIHandler there), DoVerb
//   OLEIVERB_INPLACEACTIVATE (IOleInPlaceSite: CanInPlaceActivate, OnInPlaceActivate,
//   GetWindow, GetWindowContext, whose position rectangle the windows take) and OLEIVERB_HIDE,
//   Close (page closed, windows destroyed, OnInPlaceDeactivate).
// - Windows: "BrowserDouble Embedding" (child of the host) -> "BrowserDouble DocObject View" ->
//   "BrowserDouble Server", like the real control's three levels. The first two exist from
//   activation; the innermost one, which receives the mouse, comes with the first page that
//   loads, as the real one appears some time after activation.
// - IWebBrowser2: Navigate, Navigate2 (a BSTR, by value or by reference; E_UNEXPECTED before
//   in-place activation), get_Document (NULL and S_OK without a page), get_LocationURL,
//   put_RegisterAsDropTarget and put_StatusBar (logged). Navigation is asynchronous: a posted message loads the page later, never inside
//   the call; one requested from a nested message loop (a host's message box inside a script
//   call) waits until the outer handling has returned, and a Close from inside leaves the
//   running page to finish quietly before it is freed.
// - DWebBrowserEvents2 through IDispatch::Invoke: 113 title change (one VT_BSTR), 259 document
//   complete (pDisp = the browser, URL as VT_BYREF|VT_VARIANT), 271 navigation error (pDisp,
//   URL, frame, status INET_E_RESOURCE_NOT_FOUND, cancel as VT_BYREF|VT_BOOL).
// - Pages: local .html/.htm files named by path or file: URL, or relative to the current page.
//   Per page: GetHostInfo and GetDropTarget (answers logged), 113 with the <title> (the URL
//   when there is none), the <script> blocks (inline, or src= relative to the page) run by
//   Wine's JScript with the global `window` (window, external, document, location, console,
//   testhook, setTimeout, setInterval, clearTimeout, clearInterval, onload), then window.onload
//   or BODY's onload attribute, then 259. window.external is the host's GetExternal answer,
//   handed to the engine as it is. The old page's engine is closed before a new page loads.
// - Document (IHTMLDocument2): get_title, elementFromPoint, get_parentWindow; the
//   HTMLDocumentEvents connection point; IHTMLWindow2::get_event while an event is delivered.
//   For script: document.title, read and assigned (assigning fires 113).
// - Elements: get_tagName (upper case), get_id, get_className (NULL without the attribute),
//   get_onclick (VT_NULL, or the attribute text as VT_BSTR), get_style -> IHTMLStyle cursor;
//   IHTMLTextContainer for elements with text of their own, IHTMLInputTextElement for text
//   inputs. Boxes come from inline styles giving left, top, width and height in px, counted
//   from the nearest such ancestor; elsewhere in the view the point hits BODY.
// - Mouse on the innermost window: a move onto another element fires onmouseover; a left press
//   on an element with text, a text input or a text area fires onselectstart; a left release
//   logs "mouseup x,y TAG#id moves=N" (N: moves the page received since the press) and, on
//   the pressed element, "click TAG#id" and runs its onclick attribute; a right press asks the
//   host's ShowContextMenu.
// - Log: lines appended (UTF-8) to the file named by BROWSER_DOUBLE_LOG, nothing when unset:
//   "registerasdroptarget=0|1", "statusbar=0|1", "hostinfo flags=0x..", "droptarget hr=0x..",
//   "contextmenu hr=0x..", "selectstart TAG#id cancelled=0|1", "mouseup ...", "click ...",
//   "navigateerror URL cancel=0|1", "console: <arguments>", "script error: line N: message".
// - Painting: the title and the page's visible text, so a screenshot shows the page.
//
// What it does not do:
// - No network: any URL other than a local page, a missing file or another file type fires
//   271. Query strings and fragments are not understood. After 271 the view stays empty: no
//   error page and no 259 for one.
// - No layout or CSS beyond the boxes above (no z-index, margins, flow or hidden elements), no
//   scrolling, no resizing after activation (no IOleInPlaceObject), no frames (259 fires once
//   per page), no keyboard, focus, double clicks or drag and drop (the drop target handed to
//   GetDropTarget refuses everything and none is registered), no context menu or status bar.
// - No DOM beyond the above: no getElementById, no element properties for script, no
//   innerHTML, document.write, alert or window.event for script. Only onclick and BODY's onload
//   attributes run, and onclick reads as text where the real engine gives a function object.
// - Document events only as listed: no bubbling, no element handlers, no event.returnValue
//   (the sink's VT_BOOL answer is what counts); onselectstart fires on the press itself, not
//   when a drag begins.
// - ShowContextMenu gets no command target. The host's TranslateUrl, TranslateAccelerator,
//   ShowUI, FilterDataObject and zoom events are never used, and the host flags change nothing.
// - The element table is fixed when the page loads: script cannot add, move or restyle boxes.
// - Every <script> block runs as JScript, whatever its type attribute says.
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
