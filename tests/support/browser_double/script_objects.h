#pragma once

#include <windows.h>

#include "com_object.h"
#include "com_stubs.h"

namespace browser_double {

class Page;

// The objects page script sees. Each serves one page and stops answering (E_ACCESSDENIED, as
// script of a closed page gets) once the page is gone.
template <typename... Interfaces>
class PageScriptObject : public DispatchObject<Interfaces...> {
 public:
  explicit PageScriptObject(Page* page) : page_(page) {}
  void Detach() { page_ = nullptr; }

 protected:
  HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override {
    if (!page_) return E_ACCESSDENIED;
    return InvokeOnPage(id, flags, params, result);
  }
  virtual HRESULT InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) = 0;

  Page* page_;
};

// `window`, the global named item: its members are globals of the page. The host reaches it as
// IHTMLWindow2 through the document's parentWindow, for get_event.
class WindowObject : public PageScriptObject<IHTMLWindow2Stubs> {
 public:
  using PageScriptObject::PageScriptObject;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  // The event being delivered to the document's sinks; NULL between events.
  HRESULT STDMETHODCALLTYPE get_event(IHTMLEventObj** p) override;

 protected:
  HRESULT LookUp(LPOLESTR* names, UINT count, DISPID* ids) override;
  HRESULT InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override;
};

// `location`: href read and assigned; assigning navigates asynchronously.
class LocationObject : public PageScriptObject<IDispatch> {
 public:
  using PageScriptObject::PageScriptObject;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

 protected:
  HRESULT LookUp(LPOLESTR* names, UINT count, DISPID* ids) override;
  HRESULT InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override;
};

// `console`: log(...) writes "console: " and its arguments, separated by spaces, to the log.
class ConsoleObject : public PageScriptObject<IDispatch> {
 public:
  using PageScriptObject::PageScriptObject;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

 protected:
  HRESULT LookUp(LPOLESTR* names, UINT count, DISPID* ids) override;
  HRESULT InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override;
};

// `testhook`, which scenario pages use to check what the host did; the real control has none:
//   fire(id, "mouseover" | "selectstart")  fires the document event at the element with that id
//                                          and returns true when the host cancelled it
//   cursor(id)                             the element's inline cursor style ("" when none)
//   hostinfo()                             dwFlags of the host's last GetHostInfo answer
//   contextmenu(id)                        asks the host's ShowContextMenu about the element and
//                                          returns its HRESULT
// An unknown id is a script error (E_INVALIDARG).
class TestHookObject : public PageScriptObject<IDispatch> {
 public:
  using PageScriptObject::PageScriptObject;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

 protected:
  HRESULT LookUp(LPOLESTR* names, UINT count, DISPID* ids) override;
  HRESULT InvokeOnPage(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override;
};

}  // namespace browser_double
