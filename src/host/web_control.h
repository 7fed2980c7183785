#pragma once

#include <windows.h>
#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <oleidl.h>

// Embeds the WebBrowser control in a host window as an in-place active OLE object and answers
// the control's container callbacks so that the page behaves like the body of a dialog: no
// border, no scroll bars, no context menu, no status bar, no drop target, themed controls.
//
// The object is owned by its creator, never by COM: AddRef and Release return 1 and
// QueryInterface adds no reference. Its IDispatch is both window.external and the sink of the
// control's DWebBrowserEvents2; name lookup and invocation go to HandleGetIDsOfNames and
// HandleInvoke, which a subclass overrides.
class WebControl : public IDispatch,
                   public IOleClientSite,
                   public IOleInPlaceSite,
                   public IDocHostUIHandler,
                   public IZoomEvents {
 public:
  // Creates the control, activates it in place over the host window's client area and
  // connects its events. Throws the text "Error initializing WebControl" when the control
  // cannot be created, given its site, activated or asked for IWebBrowser2.
  explicit WebControl(HWND host);
  // Disconnects the events and closes and releases the control.
  ~WebControl();
  WebControl(const WebControl&) = delete;
  WebControl& operator=(const WebControl&) = delete;

  // Navigates to a URL or a file path. Failures arrive later as navigation error events.
  void Navigate(const wchar_t* target);

  // IUnknown (shared by every interface of the object).
  STDMETHODIMP QueryInterface(REFIID iid, void** object) override;
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }

  // IDispatch
  STDMETHODIMP GetTypeInfoCount(UINT* count) override;
  STDMETHODIMP GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  STDMETHODIMP GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                             DISPID* ids) override;
  STDMETHODIMP Invoke(DISPID id, REFIID iid, LCID locale, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* exception, UINT* argumentError) override;

  // Script name lookup and invocation, and the control's events. The base answers S_OK and
  // writes nothing.
  virtual HRESULT STDMETHODCALLTYPE HandleGetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count,
                                                        LCID locale, DISPID* ids);
  virtual HRESULT STDMETHODCALLTYPE HandleInvoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                                 DISPPARAMS* params, VARIANT* result,
                                                 EXCEPINFO* exception, UINT* argumentError);

  // IOleClientSite
  STDMETHODIMP SaveObject() override { return S_OK; }
  STDMETHODIMP GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  STDMETHODIMP GetContainer(IOleContainer** container) override;
  STDMETHODIMP ShowObject() override { return S_OK; }
  STDMETHODIMP OnShowWindow(BOOL show) override;
  STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite
  STDMETHODIMP GetWindow(HWND* window) override;
  STDMETHODIMP ContextSensitiveHelp(BOOL enter) override;
  STDMETHODIMP CanInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnInPlaceActivate() override { return S_OK; }
  STDMETHODIMP OnUIActivate() override { return S_OK; }
  STDMETHODIMP GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                LPRECT position, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO frameInfo) override;
  STDMETHODIMP Scroll(SIZE extent) override;
  STDMETHODIMP OnUIDeactivate(BOOL undoable) override;
  STDMETHODIMP OnInPlaceDeactivate() override { return S_OK; }
  STDMETHODIMP DiscardUndoState() override { return S_OK; }
  STDMETHODIMP DeactivateAndUndo() override { return S_OK; }
  STDMETHODIMP OnPosRectChange(LPCRECT position) override;

  // IDocHostUIHandler
  STDMETHODIMP ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget,
                               IDispatch* object) override;
  STDMETHODIMP GetHostInfo(DOCHOSTUIINFO* info) override;
  STDMETHODIMP ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject,
                      IOleCommandTarget* commandTarget, IOleInPlaceFrame* frame,
                      IOleInPlaceUIWindow* document) override;
  STDMETHODIMP HideUI() override { return E_NOTIMPL; }
  STDMETHODIMP UpdateUI() override { return E_NOTIMPL; }
  STDMETHODIMP EnableModeless(BOOL enable) override;
  STDMETHODIMP OnDocWindowActivate(BOOL activate) override;
  STDMETHODIMP OnFrameWindowActivate(BOOL activate) override;
  STDMETHODIMP ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window, BOOL frame) override;
  STDMETHODIMP TranslateAccelerator(LPMSG message, const GUID* group, DWORD command) override;
  STDMETHODIMP GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  STDMETHODIMP GetDropTarget(IDropTarget* dropTarget, IDropTarget** replacement) override;
  STDMETHODIMP GetExternal(IDispatch** external) override;
  STDMETHODIMP TranslateUrl(DWORD translate, LPWSTR url, LPWSTR* translated) override;
  STDMETHODIMP FilterDataObject(IDataObject* data, IDataObject** replacement) override;

  // IZoomEvents: never handed out by QueryInterface.
  STDMETHODIMP OnZoomPercentChanged(ULONG percent) override;

  // The hosted control (one reference) and the window it fills.
  IWebBrowser2* browser;
  HWND hostWindow;

 protected:
  DWORD browserEventsCookie;
  IConnectionPoint* browserEventsPoint;

 private:
  HRESULT CreateBrowser();
  void DestroyBrowser();
  HRESULT AdviseBrowserEvents();
  HRESULT UnadviseBrowserEvents();
};

// Host flags answered by GetHostInfo: dialog, no help menu, no 3-D border, no scroll bars, no
// script when inactive, in-place navigation, themed controls.
constexpr DWORD kHostInfoFlags = 0x5001F;
