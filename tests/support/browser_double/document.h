#pragma once

#include <windows.h>
#include <ocidl.h>

#include <string>
#include <vector>

#include "com_object.h"
#include "com_stubs.h"
#include "connection_point.h"
#include "element.h"

namespace browser_double {

class Page;

// The event being delivered to the document's sinks: window.event while it runs.
class EventObject : public DispatchObject<IHTMLEventObjStubs> {
 public:
  explicit EventObject(ElementObject* source);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE get_srcElement(IHTMLElement** p) override;

 private:
  ~EventObject() override;
  ElementObject* source_;  // one reference
};

// The page's document: IHTMLDocument2 for the host (title, elementFromPoint, parentWindow), the
// HTMLDocumentEvents connection point, and `document` for page script (title, read and set).
class DocumentObject : public DispatchObject<IHTMLDocument2Stubs, IConnectionPointContainer> {
 public:
  DocumentObject(Page* page, const std::vector<PageElement>& elements);

  // The page is gone: the document keeps its elements but has no title, window or view.
  void Detach();

  // The positioned element whose box holds the point, the last one in document order winning
  // (a child is drawn over its parent); else BODY when the point lies in the view; else nullptr.
  ElementObject* ElementAt(POINT point) const;
  ElementObject* ElementById(const std::wstring& id) const;
  ConnectionPoint& Events() { return *events_.Get(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  // IHTMLDocument2
  HRESULT STDMETHODCALLTYPE get_title(BSTR* p) override;
  HRESULT STDMETHODCALLTYPE elementFromPoint(LONG x, LONG y, IHTMLElement** elementHit) override;
  HRESULT STDMETHODCALLTYPE get_parentWindow(IHTMLWindow2** p) override;

  // IConnectionPointContainer
  HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** out) override;
  HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** out) override;

 protected:
  HRESULT LookUp(LPOLESTR* names, UINT count, DISPID* ids) override;
  HRESULT InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) override;

 private:
  ~DocumentObject() override;

  Page* page_;
  std::vector<ComPtr<ElementObject>> elements_;
  ComPtr<ConnectionPoint> events_;
};

}  // namespace browser_double
