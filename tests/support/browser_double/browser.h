#pragma once

#include <windows.h>
#include <mshtmhst.h>
#include <ocidl.h>
#include <olectl.h>

#include <memory>
#include <string>
#include <vector>

#include "com_object.h"
#include "com_stubs.h"
#include "connection_point.h"

namespace browser_double {

class Page;

// The control object: IOleObject for the container, IWebBrowser2 for navigation, and the
// DWebBrowserEvents2 connection point. It owns the three windows and the current page.
class Browser : public DispatchObject<IOleObjectStubs, IWebBrowser2Stubs, IConnectionPointContainer> {
 public:
  Browser();

  // Services for the page.
  void FireTitleChange(const std::wstring& title);
  // window.external: the host's GetExternal answer as it is; S_FALSE with NULL without a host.
  HRESULT GetExternal(IDispatch** out);
  // Resolves `target` (a file path, a file: URL, or a path relative to `base`, the URL of the
  // page asking) and navigates there after the current message has been handled.
  void RequestNavigation(const std::wstring& target, const std::wstring& base);
  // Asks the host's ShowContextMenu about an element at a screen point, logs the answer and
  // returns it; E_NOINTERFACE without a UI handler.
  HRESULT ShowContextMenu(POINT screen, IDispatch* element);
  // dwFlags of the host's last GetHostInfo answer (0 before any).
  DWORD HostFlags() const { return hostFlags_; }
  // The innermost window, which receives the page's mouse input; NULL before the first page.
  HWND ViewWindow() const { return server_; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite,
                                   LONG lindex, HWND hwndParent, LPCRECT lprcPosRect) override;

  // IWebBrowser / IWebBrowserApp / IWebBrowser2
  HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                     VARIANT* PostData, VARIANT* Headers) override;
  HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) override;
  HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) override;
  HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                      VARIANT* PostData, VARIANT* Headers) override;
  HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget(VARIANT_BOOL bRegister) override;
  HRESULT STDMETHODCALLTYPE put_StatusBar(VARIANT_BOOL Value) override;

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;

 private:
  // While the double handles a window message it counts as busy: a navigation or a Close that
  // arrives from a nested message loop (a host's message box, say) then waits until the outer
  // handling is done instead of pulling the page away under running script.
  class BusyScope;
  struct Target {
    std::wstring url;   // as the events and LocationURL report it
    std::wstring path;  // the local file; empty when the target is not a local file
  };

  ~Browser() override;

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HRESULT Activate(IOleClientSite* site, HWND parent, LPCRECT position);
  HRESULT StartNavigation(const std::wstring& target);
  void CompleteNavigation();
  void FireNavigateError(const std::wstring& url);
  void FireDocumentComplete(const std::wstring& url);
  void AskHostForPage();
  void DropPage();
  void DestroyWindows();
  void LeaveBusy();
  Target Resolve(const std::wstring& target, const std::wstring& base) const;

  ComPtr<IOleClientSite> clientSite_;
  ComPtr<IDocHostUIHandler> uiHandler_;
  ComPtr<IOleInPlaceSite> inPlaceSite_;
  ComPtr<ConnectionPoint> events_;
  HWND embedding_ = nullptr;  // child of the host window
  HWND view_ = nullptr;       // child of embedding_; receives the navigation message
  HWND server_ = nullptr;     // child of view_; created with the first page
  std::unique_ptr<Page> page_;
  std::vector<std::unique_ptr<Page>> retiredPages_;  // dropped while busy
  Target pending_;
  bool navigationPosted_ = false;
  bool navigationDeferred_ = false;
  unsigned busy_ = 0;
  std::wstring locationUrl_;
  DWORD hostFlags_ = 0;
};

}  // namespace browser_double
