/*
 * Hosts JScript for one page. Start creates the engine and gives it a site, through which the
 * engine fetches the window object by name and reports errors; Run and Call then execute code in
 * it until Close. An error arrives either through the site or as a failed result with an
 * EXCEPINFO, and kReported keeps it from being logged on both paths. Before Start, after a failed
 * Start and after Close, running, calling and connecting do nothing.
 */
#include "script_engine.h"

#include "guids.h"
#include "log.h"

namespace browser_double {
namespace {

constexpr HRESULT kReported = static_cast<HRESULT>(SCRIPT_E_REPORTED);

// Takes over the three strings in info and frees them, then clears the struct so that they cannot
// be freed twice. The deferred callback has to run first, because a server may supply the
// description only there. Without a description the text is the scode in hex, or fallback when
// that is 0.
std::wstring Describe(EXCEPINFO& info, HRESULT fallback) {
  if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
  std::wstring text;
  if (info.bstrDescription) text.assign(info.bstrDescription, SysStringLen(info.bstrDescription));
  if (text.empty()) text = Hex(static_cast<unsigned long>(info.scode ? info.scode : fallback));
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  info = EXCEPINFO{};
  return text;
}

// Holds its own reference to the window, so the window lives at least as long as the site.
class ScriptSite : public ComObject<IActiveScriptSite> {
 public:
  explicit ScriptSite(IDispatch* window) : window_(window) { window_->AddRef(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == kIidActiveScriptSite) return HandOut(this, out);
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE GetLCID(LCID* lcid) override {
    if (lcid) *lcid = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetItemInfo(LPCOLESTR name, DWORD mask, IUnknown** item,
                                        ITypeInfo** info) override {
    if (item) *item = nullptr;
    if (info) *info = nullptr;
    // The name must match the one Start passes to AddNamedItem, including case.
    if (!name || wcscmp(name, L"window") != 0) return TYPE_E_ELEMENTNOTFOUND;
    if (mask & SCRIPTINFO_ITYPEINFO) return E_NOTIMPL;
    if (!(mask & SCRIPTINFO_IUNKNOWN)) return E_INVALIDARG;
    return HandOut(static_cast<IUnknown*>(window_), reinterpret_cast<void**>(item));
  }
  HRESULT STDMETHODCALLTYPE GetDocVersionString(BSTR* version) override {
    if (version) *version = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnScriptError(IActiveScriptError* error) override {
    return Guarded([&] {
      if (!error) return E_POINTER;
      EXCEPINFO info = {};
      error->GetExceptionInfo(&info);
      DWORD context = 0;
      ULONG line = 0;
      LONG column = 0;
      error->GetSourcePosition(&context, &line, &column);
      // The engine counts from 0 and includes the start line given to Run: an error on the second
      // line of a block starting at 4 arrives as 5 and is logged as 6.
      LogLine(L"script error: line " + std::to_wstring(line + 1) + L": " + Describe(info, E_FAIL));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE OnEnterScript() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnLeaveScript() override { return S_OK; }

 private:
  ~ScriptSite() override { window_->Release(); }
  IDispatch* window_;
};

}  // namespace

// COM must be initialised on the calling thread. The steps build on each other: the site comes
// before the named item that is resolved through it, and the item before the state that lets code
// run. The first failure skips the rest.
bool ScriptEngine::Start(IDispatch* window) {
  ComPtr<ScriptSite> site = MakeCom<ScriptSite>(window);
  HRESULT hr = CoCreateInstance(kClsidJScript, nullptr, CLSCTX_INPROC_SERVER, kIidActiveScript,
                                engine_.PutVoid());
  if (SUCCEEDED(hr)) hr = engine_.As(kIidActiveScriptParse32, &parser_);
  if (SUCCEEDED(hr)) hr = engine_->SetScriptSite(site.Get());
  if (SUCCEEDED(hr)) hr = parser_->InitNew();
  if (SUCCEEDED(hr)) {
    hr = engine_->AddNamedItem(L"window", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
  }
  if (SUCCEEDED(hr)) hr = engine_->SetScriptState(SCRIPTSTATE_STARTED);
  if (FAILED(hr)) {
    LogLine(L"script error: JScript engine not available: " + Hex(static_cast<unsigned long>(hr)));
    // Drops a half-built engine, so the null checks in the other methods hold after a failure.
    Close();
    return false;
  }
  return true;
}

void ScriptEngine::Run(const std::wstring& code, unsigned line) {
  if (!parser_) return;
  EXCEPINFO info = {};
  const HRESULT hr = parser_->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, line,
                                              SCRIPTTEXT_ISVISIBLE, nullptr, &info);
  // Errors the engine reported through the site are logged already.
  if (FAILED(hr) && hr != kReported) {
    LogLine(L"script error: line " + std::to_wstring(line + 1) + L": " + Describe(info, hr));
  } else {
    // Called only to free what info may hold; the text is discarded.
    Describe(info, hr);
  }
}

void ScriptEngine::Call(IDispatch* function) {
  // A function object can outlive the engine, so a closed engine must not let it be invoked.
  if (!engine_ || !function) return;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  UniqueVariant result;
  EXCEPINFO info = {};
  const HRESULT hr = function->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                                      &none, result.Get(), &info, nullptr);
  if (FAILED(hr) && hr != kReported) {
    LogLine(L"script error: in a handler: " + Describe(info, hr));
  } else {
    Describe(info, hr);
  }
}

void ScriptEngine::Connect() {
  if (engine_) engine_->SetScriptState(SCRIPTSTATE_CONNECTED);
}

// Can be called repeatedly, as the destructor does after an explicit Close. The engine is closed
// before its pointers are released, because releasing alone would not undo references running in a
// circle between script and page objects.
void ScriptEngine::Close() {
  if (engine_) engine_->Close();
  parser_.Reset();
  engine_.Reset();
}

}  // namespace browser_double
