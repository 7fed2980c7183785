/*
 * Implements the objects a page's script sees as globals or reaches through them. A script's
 * access comes in two steps: LookUp turns a name into a DISPID using the object's member table,
 * and InvokeOnPage acts on that DISPID, mostly by forwarding to the Page. The flags tell a call or
 * an assignment from a read. InvokeOnPage uses page_ unchecked, so it may run only while the
 * object is attached to its page.
 */
#include "script_objects.h"

#include "guids.h"
#include "log.h"
#include "page.h"

namespace browser_double {
namespace {

// Starts at 1 because 0 is DISPID_VALUE, the default member.
enum WindowMember : DISPID {
  kWindowSelf = 1,
  kWindowExternal,
  kWindowDocument,
  kWindowLocation,
  kWindowConsole,
  kWindowTestHook,
  kWindowSetTimeout,
  kWindowSetInterval,
  kWindowClearTimeout,
  kWindowClearInterval,
  kWindowOnload,
};
// A new member needs an enum value, a row here and a case in InvokeOnPage; with the case missing,
// the name resolves but its use ends in DISP_E_MEMBERNOTFOUND.
constexpr DispatchMember kWindowMembers[] = {
    {L"window", kWindowSelf},           {L"external", kWindowExternal},
    {L"document", kWindowDocument},     {L"location", kWindowLocation},
    {L"console", kWindowConsole},       {L"testhook", kWindowTestHook},
    {L"setTimeout", kWindowSetTimeout}, {L"setInterval", kWindowSetInterval},
    {L"clearTimeout", kWindowClearTimeout}, {L"clearInterval", kWindowClearInterval},
    {L"onload", kWindowOnload},
};

// Ids have meaning only within one object: location's href and console's log are both 1.
constexpr DISPID kLocationHref = 1;
constexpr DispatchMember kLocationMembers[] = {{L"href", kLocationHref}};

constexpr DISPID kConsoleLog = 1;
constexpr DispatchMember kConsoleMembers[] = {{L"log", kConsoleLog}};

enum TestHookMember : DISPID { kHookFire = 1, kHookCursor, kHookHostInfo, kHookContextMenu };
constexpr DispatchMember kTestHookMembers[] = {{L"fire", kHookFire},
                                               {L"cursor", kHookCursor},
                                               {L"hostinfo", kHookHostInfo},
                                               {L"contextmenu", kHookContextMenu}};

std::wstring PutText(const DISPPARAMS* params) { return VariantText(PutValue(params)); }

// Answers IUnknown, IDispatch and the object's own interface with the same pointer, which keeps
// the COM identity stable. T must therefore derive from all of them. Objects without an interface
// of their own pass IID_IDispatch for own.
template <typename T>
HRESULT QueryDispatch(T* object, REFIID iid, const IID& own, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == own) return HandOut(object, out);
  return E_NOINTERFACE;
}

}  // namespace

HRESULT WindowObject::QueryInterface(REFIID iid, void** out) {
  return QueryDispatch(static_cast<IHTMLWindow2*>(this), iid, kIidHtmlWindow2, out);
}

HRESULT WindowObject::get_event(IHTMLEventObj** p) {
  if (!p) return E_POINTER;
  *p = nullptr;
  // Checked here because a COM caller reaches this method directly, not by way of InvokeOnPage.
  if (!page_) return E_ACCESSDENIED;
  return HandOut(static_cast<IHTMLEventObj*>(page_->CurrentEvent()), reinterpret_cast<void**>(p));
}

HRESULT WindowObject::LookUp(LPOLESTR* names, UINT count, DISPID* ids) {
  return LookUpMember(kWindowMembers, names, count, ids);
}

HRESULT WindowObject::InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
  // Tests single bits rather than comparing flags as a whole, since a caller may combine
  // DISPATCH_METHOD with DISPATCH_PROPERTYGET.
  const bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  const bool call = (flags & DISPATCH_METHOD) != 0;
  switch (id) {
    case kWindowSelf:
      return ReturnObject(result, static_cast<IHTMLWindow2*>(this));
    case kWindowExternal:
      return page_->GetExternal(result);
    case kWindowDocument:
      return ReturnObject(result, static_cast<IHTMLDocument2*>(page_->Document()));
    case kWindowLocation:
      // Assigning to window.location navigates just as assigning to location.href does.
      if (put) {
        page_->Navigate(PutText(params));
        return S_OK;
      }
      return ReturnObject(result, page_->Location());
    case kWindowConsole:
      return ReturnObject(result, page_->Console());
    case kWindowTestHook:
      return ReturnObject(result, page_->TestHook());
    case kWindowSetTimeout:
    case kWindowSetInterval: {
      // Timer functions can only be called; reading one as a value, as in var f = setTimeout,
      // fails.
      if (!call) return DISP_E_MEMBERNOTFOUND;
      const LONG delay = ArgumentInteger(params, 1, 0);
      // A negative delay becomes 0 before the cast, as -1 would otherwise turn into a wait of
      // 4294967295 ms. The two functions differ only in the repeat argument.
      const LONG timer = page_->StartTimer(Argument(params, 0), delay > 0 ? static_cast<UINT>(delay) : 0,
                                           id == kWindowSetInterval);
      return ReturnInteger(result, timer);
    }
    // Both names stop a timer by id without asking how it was started, so either one ends a
    // timeout or an interval.
    case kWindowClearTimeout:
    case kWindowClearInterval:
      if (!call) return DISP_E_MEMBERNOTFOUND;
      page_->StopTimer(ArgumentInteger(params, 0, 0));
      return S_OK;
    case kWindowOnload:
      if (put) {
        page_->SetOnload(PutValue(params));
        return S_OK;
      }
      return page_->GetOnload(result);
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT LocationObject::QueryInterface(REFIID iid, void** out) {
  return QueryDispatch(static_cast<IDispatch*>(this), iid, IID_IDispatch, out);
}

HRESULT LocationObject::LookUp(LPOLESTR* names, UINT count, DISPID* ids) {
  return LookUpMember(kLocationMembers, names, count, ids);
}

HRESULT LocationObject::InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
  // DISPID_VALUE stands for href, so a script that uses location itself as a string gets the URL.
  if (id != kLocationHref && id != DISPID_VALUE) return DISP_E_MEMBERNOTFOUND;
  if (flags & DISPATCH_PROPERTYPUT) {
    page_->Navigate(PutText(params));
    return S_OK;
  }
  return ReturnText(result, page_->Url());
}

HRESULT ConsoleObject::QueryInterface(REFIID iid, void** out) {
  return QueryDispatch(static_cast<IDispatch*>(this), iid, IID_IDispatch, out);
}

HRESULT ConsoleObject::LookUp(LPOLESTR* names, UINT count, DISPID* ids) {
  return LookUpMember(kConsoleMembers, names, count, ids);
}

HRESULT ConsoleObject::InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT*) {
  if (id != kConsoleLog || !(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  std::wstring line = L"console:";
  // Argument yields null past the last argument, which ends the loop. console.log("a", "b") logs
  // "console: a b", and a call without arguments logs just "console:".
  for (UINT i = 0; Argument(params, i); ++i) line += L" " + ArgumentText(params, i);
  LogLine(line);
  return S_OK;
}

HRESULT TestHookObject::QueryInterface(REFIID iid, void** out) {
  return QueryDispatch(static_cast<IDispatch*>(this), iid, IID_IDispatch, out);
}

HRESULT TestHookObject::LookUp(LPOLESTR* names, UINT count, DISPID* ids) {
  return LookUpMember(kTestHookMembers, names, count, ids);
}

HRESULT TestHookObject::InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  // Answered before the element lookup, because it takes no element id. Flags with the top bit set
  // reach the script as a negative number.
  if (id == kHookHostInfo) return ReturnInteger(result, static_cast<LONG>(page_->HostFlags()));
  // The remaining hooks take an element id first; an id that is not found gives E_INVALIDARG,
  // whichever hook was called.
  ElementObject* element = page_->Document()->ElementById(ArgumentText(params, 0));
  if (!element) return E_INVALIDARG;
  switch (id) {
    case kHookFire: {
      // The event name must match exactly, in lower case. The script gets true when the host
      // cancelled the event.
      const std::wstring kind = ArgumentText(params, 1);
      if (kind == L"mouseover") {
        return ReturnBoolean(result, page_->FireDocumentEvent(kDispidDocumentMouseOver, element));
      }
      if (kind == L"selectstart") {
        return ReturnBoolean(result, page_->FireDocumentEvent(kDispidDocumentSelectStart, element));
      }
      return E_INVALIDARG;
    }
    case kHookCursor:
      return ReturnText(result, element->Cursor());
    case kHookContextMenu: {
      // Uses the middle of the box: 110, 55, 140, 75 gives (125, 65). An element without a
      // positioned box has an all-zero rect, so its point is (0, 0).
      const RECT& box = element->Data().rect;
      const POINT point = {(box.left + box.right) / 2, (box.top + box.bottom) / 2};
      // The script receives the HRESULT as a number, while the hook call itself succeeds, so it
      // can examine a failure instead of stopping on it.
      return ReturnInteger(result, page_->ShowContextMenu(element, point));
    }
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace browser_double
