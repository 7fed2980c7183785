/*
 * Plays the part of a WebBrowser control for a host: an OLE object that activates in place, shows
 * local HTML files and reports to the host through events and a log. Activation builds an
 * embedding window with a view inside it, and navigation needs that view. A request is resolved to
 * a path and URL, kept as the pending target and finished later by a message posted to the view,
 * which loads a Page and fires the outcome. The busy count, raised while window messages are
 * handled, delays destroying pages and starting navigations until no such call is left on the
 * stack.
 */
#include "browser.h"

#include <shlwapi.h>

#include <cwctype>

#include "common/error.h"
#include "guids.h"
#include "log.h"
#include "page.h"

namespace browser_double {
namespace {

constexpr UINT kNavigateMessage = WM_APP + 1;
constexpr HRESULT kResourceNotFound = static_cast<HRESULT>(0x800C0005);  // INET_E_RESOURCE_NOT_FOUND

constexpr const wchar_t* kEmbeddingClass = L"BrowserDouble Embedding";
constexpr const wchar_t* kViewClass = L"BrowserDouble DocObject View";
constexpr const wchar_t* kServerClass = L"BrowserDouble Server";

// Looks up the module by the address of this very function, so the window classes belong to the
// binary that holds the code, be it a program or a DLL. The reference count is left unchanged, so
// there is nothing to free.
HINSTANCE Module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&Module), &module);
  return module;
}

// The drop target handed to the host's GetDropTarget: it accepts nothing.
class RefusingDropTarget : public ComObject<IDropTarget> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IDropTarget) return HandOut(this, out);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    return Refuse(effect);
  }
  HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override { return Refuse(effect); }
  HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    return Refuse(effect);
  }

 private:
  // The refusal lies in the effect, not in the return value: the calls succeed and report that no
  // drop is possible.
  static HRESULT Refuse(DWORD* effect) {
    if (effect) *effect = DROPEFFECT_NONE;
    return S_OK;
  }
};

// The flag is set only after all three classes are registered. If one fails, the next call starts
// again, and the classes that already exist pass through the ERROR_CLASS_ALREADY_EXISTS test.
bool RegisterWindowClasses(WNDPROC procedure) {
  static bool registered = false;
  if (registered) return true;
  for (const wchar_t* name : {kEmbeddingClass, kViewClass, kServerClass}) {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Module();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  }
  registered = true;
  return true;
}

// file:/// URL of a local path. URLs longer than the shell's 2084-unit limit are refused (empty).
std::wstring FileUrl(const std::wstring& path) {
  wchar_t url[2084];
  DWORD length = ARRAYSIZE(url);
  if (FAILED(UrlCreateFromPathW(path.c_str(), url, &length, 0))) return std::wstring();
  return url;
}

// The local path of a file: URL; paths longer than MAX_PATH are refused (empty).
std::wstring PathFromUrl(const std::wstring& url) {
  wchar_t path[MAX_PATH];
  DWORD length = ARRAYSIZE(path);
  if (FAILED(PathCreateFromUrlW(url.c_str(), path, &length, 0))) return std::wstring();
  return path;
}

// The comparison ignores case, so INDEX.HTM is a page. Without an extension PathFindExtensionW
// points at the terminating null, which matches neither.
bool IsPageFile(const std::wstring& path) {
  const wchar_t* extension = PathFindExtensionW(path.c_str());
  return _wcsicmp(extension, L".html") == 0 || _wcsicmp(extension, L".htm") == 0;
}

// A scheme is two or more letters before the colon ("C:" is a drive).
bool HasScheme(const std::wstring& text, std::wstring* scheme) {
  const size_t colon = text.find(L':');
  if (colon == std::wstring::npos || colon < 2) return false;
  // Besides letters, plus, minus and dot are accepted. "About:blank" gives "about", while "a/b:c"
  // fails at the slash and is left to be treated as a path. The output is untouched when the
  // answer is false.
  for (size_t i = 0; i < colon; ++i) {
    if (!iswalpha(text[i]) && text[i] != L'+' && text[i] != L'-' && text[i] != L'.') return false;
  }
  scheme->clear();
  for (size_t i = 0; i < colon; ++i) *scheme += static_cast<wchar_t>(towlower(text[i]));
  return true;
}

}  // namespace

// Marks the browser as in use for the length of a call. The reference keeps the object alive if
// the host releases its last one meanwhile, and the count tells DropPage and CompleteNavigation
// that code further up the stack may still be using the page.
class Browser::BusyScope {
 public:
  explicit BusyScope(Browser& browser) : browser_(browser) {
    browser_.AddRef();
    ++browser_.busy_;
  }
  ~BusyScope() {
    // This must come before Release, which may destroy the browser.
    browser_.LeaveBusy();
    browser_.Release();
  }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  Browser& browser_;
};

Browser::Browser()
    : events_(MakeCom<ConnectionPoint>(kDiidWebBrowserEvents2,
                                       static_cast<IConnectionPointContainer*>(this))) {}

Browser::~Browser() {
  page_.reset();
  retiredPages_.clear();
  DestroyWindows();
  // The host can hold its own reference to the connection point and outlive this object, so the
  // point's link back to the container is cut here.
  events_->DetachContainer();
}

void Browser::LeaveBusy() {
  // Only the outermost scope goes on. Leaving a nested one, say from 2 to 1, changes nothing else,
  // since an outer call may still be running inside a retired page.
  if (--busy_ > 0) return;
  retiredPages_.clear();
  // A navigation that arrived during a nested call is posted again now, provided the view still
  // exists.
  if (navigationDeferred_ && view_) {
    navigationDeferred_ = false;
    navigationPosted_ = PostMessageW(view_, kNavigateMessage, 0, 0) != FALSE;
  }
}

// Takes the page out of use at once, but destroys it at once only when nothing is running.
// Otherwise it waits in retiredPages_ for LeaveBusy, because the call that led here may have come
// from the page itself.
void Browser::DropPage() {
  if (!page_) return;
  if (busy_ > 0) {
    retiredPages_.push_back(std::move(page_));
  } else {
    page_.reset();
  }
}

void Browser::DestroyWindows() {
  // The windows stop reaching this object before they go: destruction may run from the
  // destructor, when no new reference may be taken.
  for (HWND window : {server_, view_, embedding_}) {
    if (window) SetWindowLongPtrW(window, GWLP_USERDATA, 0);
  }
  // Destroying the embedding window also destroys the view and server windows, which are its
  // descendants.
  if (embedding_) DestroyWindow(embedding_);
  embedding_ = view_ = server_ = nullptr;
  // A message posted to the destroyed view won't arrive. Were the flag left set, navigation after
  // a new activation would wait for it forever.
  navigationPosted_ = false;
}

LRESULT CALLBACK Browser::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  try {
    // The browser pointer travels as the last argument of CreateWindowExW and is stored on
    // WM_NCCREATE. Messages that come before that, or after DestroyWindows has cleared the
    // pointer, get default handling.
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* browser = reinterpret_cast<Browser*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!browser) return DefWindowProcW(window, message, wParam, lParam);
    // Every message handled for a browser holds one busy level, which CompleteNavigation allows
    // for in its own check.
    BusyScope busy(*browser);
    return browser->HandleMessage(window, message, wParam, lParam);
  } catch (...) {
    return 0;
  }
}

LRESULT Browser::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // While CreateWindowExW is still running, view_ or server_ isn't assigned yet, so the messages
  // sent during creation fall through to the default procedure.
  if (window == view_ && message == kNavigateMessage) {
    CompleteNavigation();
    return 0;
  }
  if (window != server_) return DefWindowProcW(window, message, wParam, lParam);
  // The casts to short keep the sign of the coordinates: with the mouse captured left of the
  // window, a low word of 65531 means -5. The point has meaning only for the mouse messages.
  const POINT point = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
  switch (message) {
    case WM_TIMER:
      if (page_) page_->OnTimer(wParam);
      return 0;
    case WM_MOUSEMOVE:
      if (page_) page_->OnMouseMove(point);
      return 0;
    case WM_LBUTTONDOWN:
      if (page_) page_->OnLeftButtonDown(point);
      return 0;
    case WM_LBUTTONUP:
      if (page_) page_->OnLeftButtonUp(point);
      return 0;
    case WM_RBUTTONDOWN:
      if (page_) page_->OnRightButtonDown(point);
      return 0;
    case WM_ERASEBKGND:
      // Nonzero tells the system the background is dealt with. The drawing is left to WM_PAINT,
      // which avoids a flash of background before it.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint and EndPaint run even without a page, since they validate the window. Otherwise
      // WM_PAINT would keep coming.
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      if (page_) {
        page_->Paint(dc, client);
      } else {
        FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
      }
      EndPaint(window, &paint);
      return 0;
    }
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

HRESULT Browser::Activate(IOleClientSite* site, HWND parent, LPCRECT position) {
  // A second activation only shows the existing windows, which also undoes OLEIVERB_HIDE. The new
  // site and position are ignored.
  if (embedding_) {
    ShowWindow(embedding_, SW_SHOW);
    return S_OK;
  }
  if (!site) site = clientSite_.Get();
  if (!site) return E_UNEXPECTED;
  ComPtr<IOleInPlaceSite> inPlaceSite;
  RETURN_IF_FAILED(site->QueryInterface(IID_IOleInPlaceSite, inPlaceSite.PutVoid()));
  // A site refuses with S_FALSE, which is a success code, so the test is against S_OK itself.
  if (inPlaceSite->CanInPlaceActivate() != S_OK) return E_FAIL;
  // Once the site has been told of the activation, each later failure path must answer with
  // OnInPlaceDeactivate.
  RETURN_IF_FAILED(inPlaceSite->OnInPlaceActivate());

  HWND host = parent;
  HWND siteWindow = nullptr;
  // The site's own window takes precedence over the parent passed to DoVerb, which serves when the
  // site gives none.
  if (SUCCEEDED(inPlaceSite->GetWindow(&siteWindow)) && siteWindow) host = siteWindow;
  RECT rect = position ? *position : RECT{};
  ComPtr<IOleInPlaceFrame> frame;
  ComPtr<IOleInPlaceUIWindow> document;
  RECT place = {}, clip = {};
  OLEINPLACEFRAMEINFO frameInfo = {};
  frameInfo.cb = sizeof frameInfo;
  // The site's placement replaces the caller's rectangle when the call succeeds. The frame,
  // document and clip values are received only because the call requires them.
  if (SUCCEEDED(inPlaceSite->GetWindowContext(frame.Put(), document.Put(), &place, &clip,
                                              &frameInfo))) {
    rect = place;
  }
  if (!host || !RegisterWindowClasses(&Browser::WindowProc)) {
    inPlaceSite->OnInPlaceDeactivate();
    return E_FAIL;
  }
  const int width = rect.right - rect.left, height = rect.bottom - rect.top;
  constexpr DWORD kChild = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
  embedding_ = CreateWindowExW(0, kEmbeddingClass, nullptr, kChild, rect.left, rect.top, width,
                               height, host, nullptr, Module(), this);
  if (embedding_) {
    view_ = CreateWindowExW(0, kViewClass, nullptr, kChild, 0, 0, width, height, embedding_,
                            nullptr, Module(), this);
  }
  // This catches the failure of either window, as view_ also stays null when the embedding window
  // wasn't created. The error is read before DestroyWindows can overwrite it, and an error code of
  // 0, which would convert to S_OK, becomes E_FAIL.
  if (!view_) {
    const HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
    DestroyWindows();
    inPlaceSite->OnInPlaceDeactivate();
    return FAILED(hr) ? hr : E_FAIL;
  }
  // The site is stored only after success, so Close notifies it only of an activation that took
  // place.
  inPlaceSite_ = std::move(inPlaceSite);
  return S_OK;
}

// Turns an address into a path with its file URL, or into a URL with an empty path when it isn't a
// usable local file. CompleteNavigation reports an empty path as a navigation error.
Browser::Target Browser::Resolve(const std::wstring& target, const std::wstring& base) const {
  Target resolved;
  const bool drivePath = target.size() >= 3 && iswalpha(target[0]) && target[1] == L':' &&
                         (target[2] == L'\\' || target[2] == L'/');
  const bool uncPath = target.compare(0, 2, L"\\\\") == 0;
  std::wstring scheme;
  // Drive and network paths are recognized before anything else and get backslashes throughout:
  // "C:/t/a.htm" becomes "C:\t\a.htm".
  if (drivePath || uncPath) {
    resolved.path = target;
    for (wchar_t& c : resolved.path) {
      if (c == L'/') c = L'\\';
    }
  } else if (HasScheme(target, &scheme)) {
    if (scheme != L"file") {
      resolved.url = target;
      return resolved;
    }
    resolved.path = PathFromUrl(target);
  } else if (base.compare(0, 5, L"file:") == 0) {
    // A relative reference from a page. Longer results than 2084 units are refused.
    wchar_t combined[2084];
    DWORD length = ARRAYSIZE(combined);
    if (SUCCEEDED(UrlCombineW(base.c_str(), target.c_str(), combined, &length, 0))) {
      resolved.path = PathFromUrl(combined);
    }
  } else {
    // Relative to the current directory; paths beyond MAX_PATH are refused.
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(target.c_str(), MAX_PATH, full, nullptr);
    // If the buffer is too small, the function returns the size it needs, which is not below
    // MAX_PATH, so the upper bound detects that case.
    if (length > 0 && length < MAX_PATH) resolved.path = full;
  }
  // The URL is rebuilt from the path, so a file opened by path or by relative reference gets a
  // full file URL. If that fails, the original text stays as the URL and the path is cleared,
  // which makes the navigation fail.
  resolved.url = resolved.path.empty() ? target : FileUrl(resolved.path);
  if (resolved.url.empty()) {
    resolved.url = target;
    resolved.path.clear();
  }
  return resolved;
}

// Only queues the navigation: S_OK means the message is on its way, and a file that can't be
// loaded shows up later as a NavigateError event. A second call before the message is handled
// replaces the target without posting again, so only the latest one is loaded.
HRESULT Browser::StartNavigation(const std::wstring& target) {
  if (!view_) return E_UNEXPECTED;
  pending_ = Resolve(target, page_ ? page_->Url() : std::wstring());
  if (!navigationPosted_) {
    if (!PostMessageW(view_, kNavigateMessage, 0, 0)) return HRESULT_FROM_WIN32(GetLastError());
    navigationPosted_ = true;
  }
  return S_OK;
}

// Does the same with a base given by the caller. It has no result, so a missing view or a failed
// post goes unreported.
void Browser::RequestNavigation(const std::wstring& target, const std::wstring& base) {
  if (!view_) return;
  pending_ = Resolve(target, base);
  if (!navigationPosted_) navigationPosted_ = PostMessageW(view_, kNavigateMessage, 0, 0) != FALSE;
}

void Browser::CompleteNavigation() {
  navigationPosted_ = false;
  // One level belongs to the message being handled. More means that a nested message loop is
  // running inside another call, which may be using the current page, so the work waits for
  // LeaveBusy.
  if (busy_ > 1) {
    navigationDeferred_ = true;
    return;
  }
  // The target is taken out first because loading the page can request another navigation, which
  // writes to pending_.
  const Target target = std::move(pending_);
  pending_ = Target{};
  // The old page's engine closes before anything of the new page runs.
  page_.reset();
  // The location changes before the file is tried, so after a failure get_LocationURL returns the
  // address that failed.
  locationUrl_ = target.url;
  if (server_) InvalidateRect(server_, nullptr, TRUE);

  std::wstring html;
  // On failure no page is left, and a server window from an earlier page paints itself white.
  if (target.path.empty() || !IsPageFile(target.path) || !ReadUtf8File(target.path, &html)) {
    FireNavigateError(target.url);
    return;
  }
  // The server window is created with the first page that can be read and then reused by later
  // ones.
  if (!server_) {
    RECT client;
    GetClientRect(view_, &client);
    server_ = CreateWindowExW(0, kServerClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                              client.bottom, view_, nullptr, Module(), this);
  }
  AskHostForPage();
  page_ = std::make_unique<Page>(*this, target.url, target.path, ParsePage(html));
  Page* loaded = page_.get();
  loaded->Load();
  if (server_) InvalidateRect(server_, nullptr, TRUE);
  // Load may lead to Close, which moves the page to retiredPages_ and empties page_. The retired
  // page still exists at that point, so its address can't have been reused, and the comparison
  // reliably keeps the event from firing for a page that is gone.
  if (page_.get() == loaded) FireDocumentComplete(target.url);
}

void Browser::AskHostForPage() {
  if (!uiHandler_) return;
  DOCHOSTUIINFO info = {};
  info.cbSize = sizeof info;
  const HRESULT hostInfo = uiHandler_->GetHostInfo(&info);
  if (SUCCEEDED(hostInfo)) {
    hostFlags_ = info.dwFlags;
    LogLine(L"hostinfo flags=" + Hex(info.dwFlags));
  } else {
    LogLine(L"hostinfo hr=" + Hex(static_cast<unsigned long>(hostInfo)));
  }
  if (SUCCEEDED(hostInfo)) {
    // The host allocates these strings with the COM task allocator and the receiver frees them.
    // Null is accepted, so a host that sets neither is fine.
    CoTaskMemFree(info.pchHostCss);
    CoTaskMemFree(info.pchHostNS);
  }
  ComPtr<RefusingDropTarget> own = MakeCom<RefusingDropTarget>();
  ComPtr<IDropTarget> hosts;
  // The host is offered the refusing target and may return one of its own. Only the result code is
  // logged, and the returned target is released at the end of the function.
  const HRESULT dropTarget = uiHandler_->GetDropTarget(own.Get(), hosts.Put());
  LogLine(L"droptarget hr=" + Hex(static_cast<unsigned long>(dropTarget)));
}

void Browser::FireTitleChange(const std::wstring& title) {
  UniqueVariant argument;
  argument->vt = VT_BSTR;
  argument->bstrVal = SysAllocStringLen(title.data(), static_cast<UINT>(title.size()));
  DISPPARAMS params = {argument.Get(), nullptr, 1, 0};
  events_->Fire(kDispidTitleChange, &params, nullptr);
}

void Browser::FireDocumentComplete(const std::wstring& url) {
  UniqueVariant urlValue;
  urlValue->vt = VT_BSTR;
  urlValue->bstrVal = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
  // These variants only borrow: one points at urlValue and the other holds this object without
  // adding a reference. They must therefore not be cleared.
  VARIANT arguments[2];  // last-first: URL, pDisp
  arguments[0].vt = VT_BYREF | VT_VARIANT;
  arguments[0].pvarVal = urlValue.Get();
  arguments[1].vt = VT_DISPATCH;
  arguments[1].pdispVal = static_cast<IWebBrowser2*>(this);
  DISPPARAMS params = {arguments, nullptr, 2, 0};
  events_->Fire(kDispidDocumentComplete, &params, nullptr);
}

void Browser::FireNavigateError(const std::wstring& url) {
  UniqueVariant urlValue, frame, status;
  urlValue->vt = VT_BSTR;
  urlValue->bstrVal = SysAllocStringLen(url.data(), static_cast<UINT>(url.size()));
  frame->vt = VT_BSTR;
  frame->bstrVal = SysAllocString(L"");
  status->vt = VT_I4;
  // The status travels as a signed 32-bit number, so 0x800C0005 reaches the sink as -2146697211.
  status->lVal = kResourceNotFound;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT arguments[5];  // last-first: Cancel, StatusCode, TargetFrameName, URL, pDisp
  arguments[0].vt = VT_BYREF | VT_BOOL;
  arguments[0].pboolVal = &cancel;
  arguments[1].vt = VT_BYREF | VT_VARIANT;
  arguments[1].pvarVal = status.Get();
  arguments[2].vt = VT_BYREF | VT_VARIANT;
  arguments[2].pvarVal = frame.Get();
  arguments[3].vt = VT_BYREF | VT_VARIANT;
  arguments[3].pvarVal = urlValue.Get();
  arguments[4].vt = VT_DISPATCH;
  arguments[4].pdispVal = static_cast<IWebBrowser2*>(this);
  DISPPARAMS params = {arguments, nullptr, 5, 0};
  events_->Fire(kDispidNavigateError, &params, nullptr);
  // The sink can change cancel through its pointer. The answer is only logged, as there is no
  // navigation left to stop.
  LogLine(L"navigateerror " + url + L" cancel=" + (cancel ? L"1" : L"0"));
}

HRESULT Browser::GetExternal(IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // S_FALSE is a success code that comes with a null pointer, so callers have to check the pointer
  // as well as the result.
  if (!uiHandler_) return S_FALSE;
  return uiHandler_->GetExternal(out);
}

HRESULT Browser::ShowContextMenu(POINT screen, IDispatch* element) {
  if (!uiHandler_) return E_NOINTERFACE;
  const HRESULT hr = uiHandler_->ShowContextMenu(CONTEXT_MENU_DEFAULT, &screen, nullptr, element);
  LogLine(L"contextmenu hr=" + Hex(static_cast<unsigned long>(hr)));
  return hr;
}

HRESULT Browser::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown is always answered through the IOleObject base. COM identifies an object by that
  // pointer, and the other bases would give different addresses.
  if (iid == IID_IUnknown || iid == IID_IOleObject) return HandOut(static_cast<IOleObject*>(this), out);
  if (iid == IID_IDispatch || iid == kIidWebBrowser || iid == kIidWebBrowserApp ||
      iid == kIidWebBrowser2) {
    return HandOut(static_cast<IWebBrowser2*>(this), out);
  }
  if (iid == IID_IConnectionPointContainer) {
    return HandOut(static_cast<IConnectionPointContainer*>(this), out);
  }
  return E_NOINTERFACE;
}

HRESULT Browser::SetClientSite(IOleClientSite* pClientSite) {
  return Guarded([&] {
    clientSite_ = Share(pClientSite);
    // The old handler goes before the new site is asked, so a site without the interface, or a
    // null site, leaves none behind. The failure of the query is not an error, as the methods that
    // use the handler check for null.
    uiHandler_.Reset();
    if (pClientSite) pClientSite->QueryInterface(kIidDocHostUIHandler, uiHandler_.PutVoid());
    return S_OK;
  });
}

HRESULT Browser::Close(DWORD) {
  return Guarded([&] {
    // The pending target and the deferral are cleared first, so that LeaveBusy doesn't restart a
    // navigation after closing. The client site is kept, which lets DoVerb activate the object
    // again.
    pending_ = Target{};
    navigationDeferred_ = false;
    DropPage();
    DestroyWindows();
    if (inPlaceSite_) {
      // The member is emptied before the call, so a host that calls Close again from
      // OnInPlaceDeactivate isn't notified twice.
      ComPtr<IOleInPlaceSite> site = std::move(inPlaceSite_);
      site->OnInPlaceDeactivate();
    }
    return S_OK;
  });
}

HRESULT Browser::DoVerb(LONG iVerb, LPMSG, IOleClientSite* pActiveSite, LONG, HWND hwndParent,
                        LPCRECT lprcPosRect) {
  return Guarded([&]() -> HRESULT {
    switch (iVerb) {
      case OLEIVERB_INPLACEACTIVATE:
        return Activate(pActiveSite, hwndParent, lprcPosRect);
      case OLEIVERB_HIDE:
        // Hiding before any activation does nothing and still succeeds.
        if (embedding_) ShowWindow(embedding_, SW_HIDE);
        return S_OK;
      default:
        return E_NOTIMPL;
    }
  });
}

HRESULT Browser::Navigate(BSTR URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  return Guarded([&]() -> HRESULT {
    if (!URL) return E_INVALIDARG;
    // The length comes from the BSTR itself, not from a search for a null. An empty string isn't a
    // null pointer and is passed on.
    return StartNavigation(std::wstring(URL, SysStringLen(URL)));
  });
}

HRESULT Browser::Navigate2(VARIANT* URL, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
  return Guarded([&]() -> HRESULT {
    const VARIANT* value = URL;
    // One level of reference to another variant is followed, then a string is taken directly or by
    // reference. The repeated null checks cover a reference that points nowhere, and other types
    // end in E_INVALIDARG.
    if (value && value->vt == (VT_BYREF | VT_VARIANT)) value = value->pvarVal;
    BSTR text = nullptr;
    if (value && value->vt == VT_BSTR) text = value->bstrVal;
    if (value && value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal) text = *value->pbstrVal;
    if (!text) return E_INVALIDARG;
    return StartNavigation(std::wstring(text, SysStringLen(text)));
  });
}

HRESULT Browser::get_Document(IDispatch** ppDisp) {
  IDispatch* document = page_ ? static_cast<IHTMLDocument2*>(page_->Document()) : nullptr;
  return HandOut(document, reinterpret_cast<void**>(ppDisp));
}

HRESULT Browser::get_LocationURL(BSTR* LocationURL) {
  return Guarded([&] { return CopyToBstr(locationUrl_, LocationURL); });
}

HRESULT Browser::put_RegisterAsDropTarget(VARIANT_BOOL bRegister) {
  return Guarded([&] {
    // The setting is only logged. VARIANT_TRUE is -1, so the test is for nonzero rather than for
    // 1.
    LogLine(std::wstring(L"registerasdroptarget=") + (bRegister ? L"1" : L"0"));
    return S_OK;
  });
}

HRESULT Browser::put_StatusBar(VARIANT_BOOL Value) {
  return Guarded([&] {
    LogLine(std::wstring(L"statusbar=") + (Value ? L"1" : L"0"));
    return S_OK;
  });
}

HRESULT Browser::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
  if (ppEnum) *ppEnum = nullptr;
  return E_NOTIMPL;
}

HRESULT Browser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
  if (!ppCP) return E_POINTER;
  *ppCP = nullptr;
  // Just one event interface is offered, and a request for another gets the standard COM answer
  // for an unknown connection point.
  if (riid != kDiidWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
  return HandOut(static_cast<IConnectionPoint*>(events_.Get()), reinterpret_cast<void**>(ppCP));
}

}  // namespace browser_double
