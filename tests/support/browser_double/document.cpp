/*
 * Answers a host's and a script's questions about a loaded page: its title, its window and the
 * element at a point. The document builds its element objects once, in the constructor, and refers
 * to the page through a plain pointer that Detach clears. Clients may hold the document longer
 * than that, so each use of the page checks the pointer first, while the element objects stay
 * available. Event objects hold a reference to their source element for as long as they live.
 */
#include "document.h"

#include "guids.h"
#include "page.h"
#include "script_objects.h"

namespace browser_double {
namespace {

constexpr DISPID kDispidTitle = 1;
constexpr DispatchMember kDocumentMembers[] = {{L"title", kDispidTitle}};

}  // namespace

EventObject::EventObject(ElementObject* source) : source_(source) {
  if (source_) source_->AddRef();
}

EventObject::~EventObject() {
  if (source_) source_->Release();
}

HRESULT EventObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidHtmlEventObj) {
    return HandOut(static_cast<IHTMLEventObj*>(this), out);
  }
  return E_NOINTERFACE;
}

// Without a source element this succeeds and hands out NULL.
HRESULT EventObject::get_srcElement(IHTMLElement** p) {
  return HandOut(static_cast<IHTMLElement*>(source_), reinterpret_cast<void**>(p));
}

DocumentObject::DocumentObject(Page* page, const std::vector<PageElement>& elements)
    : page_(page) {
  for (const PageElement& element : elements) elements_.push_back(MakeCom<ElementObject>(element));
  // The connection point takes the container as a plain pointer. A counted reference here would
  // form a cycle, and neither object would ever be freed.
  events_ = MakeCom<ConnectionPoint>(kDiidHtmlDocumentEvents,
                                     static_cast<IConnectionPointContainer*>(this));
}

// A client may still hold the connection point after the document is gone, so its pointer back is
// cleared here.
DocumentObject::~DocumentObject() { events_->DetachContainer(); }

void DocumentObject::Detach() { page_ = nullptr; }

// Returns a borrowed pointer; callers that pass it on add a reference through HandOut. The search
// runs backwards so that the later of two overlapping boxes wins: with A at 0,0-100,100 followed
// by B at 50,50-150,150, point 60,60 gives B and 10,10 gives A. PtInRect leaves out the right and
// bottom edges, so 100,10 misses A.
ElementObject* DocumentObject::ElementAt(POINT point) const {
  for (size_t i = elements_.size(); i > 0; --i) {
    const PageElement& data = elements_[i - 1]->Data();
    if (data.positioned && PtInRect(&data.rect, point)) return elements_[i - 1].Get();
  }
  // Falling back to BODY needs the view size from the page, so after Detach only positioned boxes
  // can be hit. In a view 800 wide, x from 0 to 799 counts as inside.
  if (!page_) return nullptr;
  const SIZE view = page_->ViewSize();
  if (point.x < 0 || point.y < 0 || point.x >= view.cx || point.y >= view.cy) return nullptr;
  for (const ComPtr<ElementObject>& element : elements_) {
    if (element->Data().tag == L"BODY") return element.Get();
  }
  return nullptr;
}

ElementObject* DocumentObject::ElementById(const std::wstring& id) const {
  for (const ComPtr<ElementObject>& element : elements_) {
    // Elements without an id store an empty one, so an empty search text must not match them.
    if (!id.empty() && element->Data().id == id) return element.Get();
  }
  return nullptr;
}

HRESULT DocumentObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidHtmlDocument ||
      iid == kIidHtmlDocument2) {
    return HandOut(static_cast<IHTMLDocument2*>(this), out);
  }
  if (iid == IID_IConnectionPointContainer) {
    return HandOut(static_cast<IConnectionPointContainer*>(this), out);
  }
  return E_NOINTERFACE;
}

HRESULT DocumentObject::get_title(BSTR* p) {
  return Guarded([&] { return CopyToBstr(page_ ? page_->Title() : std::wstring(), p); });
}

HRESULT DocumentObject::elementFromPoint(LONG x, LONG y, IHTMLElement** elementHit) {
  return Guarded([&] {
    // A point that hits nothing is not an error: the result is S_OK with NULL.
    return HandOut(static_cast<IHTMLElement*>(ElementAt({x, y})),
                   reinterpret_cast<void**>(elementHit));
  });
}

HRESULT DocumentObject::get_parentWindow(IHTMLWindow2** p) {
  if (!p) return E_POINTER;
  *p = nullptr;
  if (!page_) return E_UNEXPECTED;
  return HandOut(static_cast<IHTMLWindow2*>(page_->Window()), reinterpret_cast<void**>(p));
}

HRESULT DocumentObject::EnumConnectionPoints(IEnumConnectionPoints** out) {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT DocumentObject::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != kDiidHtmlDocumentEvents) return CONNECT_E_NOCONNECTION;
  return HandOut(static_cast<IConnectionPoint*>(events_.Get()), reinterpret_cast<void**>(out));
}

HRESULT DocumentObject::LookUp(LPOLESTR* names, UINT count, DISPID* ids) {
  return LookUpMember(kDocumentMembers, names, count, ids);
}

HRESULT DocumentObject::InvokeMember(DISPID id, WORD flags, DISPPARAMS* params, VARIANT* result) {
  if (id != kDispidTitle) return DISP_E_MEMBERNOTFOUND;
  if (!page_) return E_UNEXPECTED;
  // The put is tested first; any other flags, such as a property get combined with a method call,
  // read the title. VariantText turns a value that cannot be converted into an empty title.
  if (flags & DISPATCH_PROPERTYPUT) {
    const VARIANT* value = PutValue(params);
    if (!value) return DISP_E_PARAMNOTOPTIONAL;
    page_->SetTitle(VariantText(value));
    return S_OK;
  }
  return ReturnText(result, page_->Title());
}

}  // namespace browser_double
