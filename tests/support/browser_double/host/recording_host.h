#pragma once

#include <windows.h>
#include <exdisp.h>
#include <mshtml.h>
#include <mshtmhst.h>
#include <oleidl.h>

#include <functional>
#include <string>
#include <vector>

// A minimal container for the browser control, written the way an OLE host is, that records
// what the control does to it. Tests of the browser double use it in place of the product's
// host. None of its objects is reference counted: AddRef and Release return 1 and the test owns
// them, as the product's host objects are owned.

// One VARIANT as received, kept after the call: the type as passed, and the value it holds
// (a by-reference VARIANT is followed once).
struct RecordedValue {
  VARTYPE vt = VT_EMPTY;     // as passed
  VARTYPE heldVt = VT_EMPTY;  // after following VT_BYREF | VT_VARIANT
  std::wstring text;         // VT_BSTR
  LONG number = 0;           // VT_I4
  bool boolean = false;      // VT_BOOL, also by reference
  IUnknown* identity = nullptr;  // VT_DISPATCH: the object's IUnknown, compared only
};
RecordedValue Record(const VARIANT& value);
// The COM identity of an object, for comparisons only (no reference kept).
IUnknown* IdentityOf(IUnknown* object);

struct RecordedCall {
  std::wstring name;  // for GetIDsOfNames: the name asked; for Invoke: the name of the id
  bool lookup = false;  // true: GetIDsOfNames; false: Invoke
  DISPID id = 0;
  WORD flags = 0;
  std::vector<RecordedValue> arguments;  // in rgvarg order, that is last argument first
  UINT namedArguments = 0;
  bool resultSlot = false;
};

// window.external for the page: every name is known (a new DISPID per new name); every call
// is recorded, runs onInvoke and answers VT_I4 42 into a result slot when there is one.
class RecordingExternal : public IDispatch {
 public:
  std::vector<RecordedCall> calls;
  // Runs inside every Invoke, after it was recorded: a host's command doing its work.
  std::function<void(const RecordedCall& call)> onInvoke;
  // Invoke calls of one name, in order.
  std::vector<RecordedCall> CallsOf(const std::wstring& name) const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override;

 private:
  std::vector<std::wstring> names_;  // DISPID n is names_[n - 1]
};

// An event sink that records every Invoke. `answer`, when set, runs inside the call with the
// result slot, so a test can answer like a host does.
class RecordingSink : public IDispatch {
 public:
  struct Event {
    DISPID id;
    std::vector<RecordedValue> arguments;  // rgvarg order
    bool resultSlot;
  };
  std::vector<Event> events;
  std::function<void(DISPID id, DISPPARAMS* params, VARIANT* result)> answer;

  size_t Count(DISPID id) const;
  // The last event with this id; nullptr when there is none.
  const Event* Last(DISPID id) const;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override;
};

// The client site: IOleClientSite, IOleInPlaceSite (the whole client area of `host`) and
// IDocHostUIHandler (host flags 0x5001F, context menu S_OK, no drop target, `external`).
class RecordingSite : public IOleClientSite, public IOleInPlaceSite, public IDocHostUIHandler {
 public:
  static constexpr DWORD kHostFlags = 0x5001F;

  RecordingSite(HWND host, IDispatch* external) : host_(host), external_(external) {}

  // What the control asked.
  unsigned inPlaceActivations = 0;
  unsigned inPlaceDeactivations = 0;
  unsigned hostInfoCalls = 0;
  struct ContextMenu {
    DWORD id;
    POINT point;
    IUnknown* element;  // identity of pdispReserved
  };
  std::vector<ContextMenu> contextMenus;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnUIActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO info) override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT) override { return S_OK; }

  // IDocHostUIHandler
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD id, POINT* point, IUnknown*,
                                            IDispatch* element) override;
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override;
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*,
                                   IOleInPlaceFrame*, IOleInPlaceUIWindow*) override {
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE HideUI() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UpdateUI() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(WINBOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG, const GUID*, DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget*, IDropTarget** target) override;
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override;
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD, LPWSTR, LPWSTR* out) override;
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject*, IDataObject** out) override;

 private:
  HWND host_;
  IDispatch* external_;
};

// Dispatches window messages until `done` answers true. False when it did not within a minute:
// a guard against a hang, not a measure of speed.
bool PumpMessagesUntil(const std::function<bool()>& done);

// The text a BSTR out-parameter getter gives ("(null)" for a NULL BSTR), freeing it.
std::wstring TakeBstr(BSTR text);
