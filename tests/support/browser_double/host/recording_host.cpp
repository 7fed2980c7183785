/*
 * Plays the host's side of the browser control and keeps what the control did for a test to
 * inspect afterwards. The site hands out its window and the external object, the external object
 * answers script calls, and the sink receives events. Calls with arguments pass through Record,
 * which copies values out of VARIANTs so they stay readable once the call has returned. Recording
 * comes before the test's callback, so nested calls appear after the one that caused them.
 */
#include "recording_host.h"

#include "browser_double/guids.h"

RecordedValue Record(const VARIANT& value) {
  RecordedValue recorded;
  recorded.vt = value.vt;
  const VARIANT* held = &value;
  // Only one level is followed. A by-reference VARIANT holding VT_I4 7 gives heldVt VT_I4 and
  // number 7; with a null pvarVal, heldVt stays equal to vt and no value is stored.
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) held = value.pvarVal;
  recorded.heldVt = held->vt;
  switch (held->vt) {
    case VT_BSTR:
      if (held->bstrVal) recorded.text.assign(held->bstrVal, SysStringLen(held->bstrVal));
      break;
    case VT_I4:
      recorded.number = held->lVal;
      break;
    case VT_BOOL:
      recorded.boolean = held->boolVal != VARIANT_FALSE;
      break;
    case VT_BYREF | VT_BOOL:
      recorded.boolean = held->pboolVal && *held->pboolVal != VARIANT_FALSE;
      break;
    case VT_DISPATCH:
      recorded.identity = IdentityOf(held->pdispVal);
      break;
    default:
      break;
  }
  return recorded;
}

// COM requires one object to answer the same IUnknown pointer each time, so two results can be
// compared even when they came from different interfaces. The reference is dropped before
// returning, so the pointer must not be called through.
IUnknown* IdentityOf(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* identity = nullptr;
  if (FAILED(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) {
    return nullptr;
  }
  identity->Release();
  return identity;
}

// Takes ownership of the BSTR, so the caller must not free or use it afterwards.
std::wstring TakeBstr(BSTR text) {
  if (!text) return L"(null)";
  std::wstring copy(text, SysStringLen(text));
  SysFreeString(text);
  return copy;
}

namespace {

std::vector<RecordedValue> RecordArguments(const DISPPARAMS* params) {
  std::vector<RecordedValue> arguments;
  if (!params) return arguments;
  // The order of rgvarg is kept, so a script call f(1, 2) is recorded with 2 at index 0 and 1 at
  // index 1.
  for (UINT i = 0; i < params->cArgs; ++i) arguments.push_back(Record(params->rgvarg[i]));
  return arguments;
}

// Hands the object out without AddRef, which works because both users of this helper have a fixed
// count and belong to the test.
HRESULT AnswerDispatch(IDispatch* object, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
  *out = object;
  return S_OK;
}

}  // namespace

std::vector<RecordedCall> RecordingExternal::CallsOf(const std::wstring& name) const {
  std::vector<RecordedCall> found;
  for (const RecordedCall& call : calls) {
    if (!call.lookup && call.name == name) found.push_back(call);
  }
  return found;
}

HRESULT RecordingExternal::QueryInterface(REFIID iid, void** out) {
  return AnswerDispatch(this, iid, out);
}

HRESULT RecordingExternal::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

HRESULT RecordingExternal::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT RecordingExternal::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  const std::wstring name = names[0];
  RecordedCall call;
  call.lookup = true;
  call.name = name;
  size_t index = 0;
  while (index < names_.size() && names_[index] != name) ++index;
  if (index == names_.size()) names_.push_back(name);
  // Ids start at 1, because DISPID 0 is the default member in COM. The first two new names get 1
  // and 2, and asking for the first again gives 1. The comparison is case-sensitive.
  ids[0] = static_cast<DISPID>(index + 1);
  call.id = ids[0];
  calls.push_back(call);
  return S_OK;
}

HRESULT RecordingExternal::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                  VARIANT* result, EXCEPINFO*, UINT*) {
  RecordedCall call;
  call.id = id;
  // DISPID is signed, so the lower bound is tested before the cast; a negative id would otherwise
  // become a huge index. An id that was never handed out is recorded with an empty name.
  if (id >= 1 && static_cast<size_t>(id) <= names_.size()) call.name = names_[id - 1];
  call.flags = flags;
  call.arguments = RecordArguments(params);
  call.namedArguments = params ? params->cNamedArgs : 0;
  call.resultSlot = result != nullptr;
  calls.push_back(call);
  // The callback gets the local copy, not the vector's entry, so a nested Invoke that grows
  // `calls` cannot invalidate it.
  if (onInvoke) onInvoke(call);
  if (result) {
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = 42;
  }
  return S_OK;
}

size_t RecordingSink::Count(DISPID id) const {
  size_t count = 0;
  for (const Event& event : events) count += event.id == id ? 1 : 0;
  return count;
}

const RecordingSink::Event* RecordingSink::Last(DISPID id) const {
  // Counts down from size() to 1 so the unsigned index never wraps, even for an empty list. The
  // returned pointer is into `events` and is good only until the next recorded event.
  for (size_t i = events.size(); i > 0; --i) {
    if (events[i - 1].id == id) return &events[i - 1];
  }
  return nullptr;
}

HRESULT RecordingSink::QueryInterface(REFIID iid, void** out) {
  return AnswerDispatch(this, iid, out);
}

HRESULT RecordingSink::GetTypeInfoCount(UINT* count) {
  if (count) *count = 0;
  return S_OK;
}

HRESULT RecordingSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT RecordingSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT RecordingSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO*, UINT*) {
  events.push_back({id, RecordArguments(params), result != nullptr});
  // The result slot is passed on untouched; without an `answer`, nothing is written to it.
  if (answer) answer(id, params, result);
  return S_OK;
}

HRESULT RecordingSite::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Each interface sits at its own offset in the object, so every branch casts to the exact base.
  // IUnknown goes through IOleClientSite every time to keep one identity.
  if (iid == IID_IUnknown || iid == IID_IOleClientSite) {
    *out = static_cast<IOleClientSite*>(this);
  } else if (iid == IID_IOleWindow || iid == IID_IOleInPlaceSite) {
    *out = static_cast<IOleInPlaceSite*>(this);
  } else if (iid == browser_double::kIidDocHostUIHandler) {
    *out = static_cast<IDocHostUIHandler*>(this);
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT RecordingSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT RecordingSite::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOINTERFACE;
}

HRESULT RecordingSite::GetWindow(HWND* window) {
  if (!window) return E_INVALIDARG;
  *window = host_;
  return S_OK;
}

HRESULT RecordingSite::OnInPlaceActivate() {
  ++inPlaceActivations;
  return S_OK;
}

HRESULT RecordingSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document,
                                        LPRECT position, LPRECT clip, LPOLEINPLACEFRAMEINFO info) {
  if (!frame || !document || !position || !clip || !info) return E_INVALIDARG;
  *frame = nullptr;
  *document = nullptr;
  // Client rectangles start at 0,0, so position and clip both cover the host's whole client area.
  GetClientRect(host_, position);
  *clip = *position;
  info->fMDIApp = FALSE;
  info->hwndFrame = host_;
  info->haccel = nullptr;
  info->cAccelEntries = 0;
  return S_OK;
}

HRESULT RecordingSite::OnInPlaceDeactivate() {
  ++inPlaceDeactivations;
  return S_OK;
}

HRESULT RecordingSite::ShowContextMenu(DWORD id, POINT* point, IUnknown*, IDispatch* element) {
  // A missing point is recorded as -1,-1, and a missing element as a null identity.
  contextMenus.push_back({id, point ? *point : POINT{-1, -1}, IdentityOf(element)});
  return S_OK;
}

HRESULT RecordingSite::GetHostInfo(DOCHOSTUIINFO* info) {
  ++hostInfoCalls;
  if (!info) return E_POINTER;
  info->cbSize = 20;
  info->dwFlags = kHostFlags;
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

HRESULT RecordingSite::GetDropTarget(IDropTarget*, IDropTarget** target) {
  if (target) *target = nullptr;
  return E_NOTIMPL;
}

HRESULT RecordingSite::GetExternal(IDispatch** external) {
  // No reference is added here, so the dispatch given to the constructor must outlive its users
  // without counting, as RecordingExternal does.
  if (!external) return E_POINTER;
  *external = external_;
  return S_OK;
}

HRESULT RecordingSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

HRESULT RecordingSite::FilterDataObject(IDataObject*, IDataObject** out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

bool PumpMessagesUntil(const std::function<bool()>& done) {
  const ULONGLONG giveUp = GetTickCount64() + 60000;
  while (!done()) {
    if (GetTickCount64() > giveUp) return false;
    // The 50 ms limit lets `done` be checked again even when no message arrives. The queue is then
    // emptied completely, because this wait does not wake for messages that were already seen
    // there.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}
