#pragma once

#include <string>

#include "com_object.h"
#include "com_stubs.h"
#include "page_content.h"

namespace browser_double {

// An element of the current page. It answers IHTMLElement (tag, id, class, onclick, style),
// IHTMLTextContainer when it has visible text of its own, and IHTMLInputTextElement when it is
// a single-line text input. It keeps its data when the page goes away.
class ElementObject
    : public DispatchObject<IHTMLElementStubs, IHTMLTextContainerStubs, IHTMLInputTextElementStubs> {
 public:
  explicit ElementObject(const PageElement& data) : data_(data) {}

  const PageElement& Data() const { return data_; }
  // Where a selection may start: text of its own, a text input or a text area.
  bool Selectable() const { return data_.holdsText || data_.textInput || data_.tag == L"TEXTAREA"; }
  // "TAG#id", or "TAG" without an id: how log lines name an element.
  std::wstring Describe() const;

  const std::wstring& Cursor() const { return data_.cursor; }
  void SetCursor(std::wstring cursor) { data_.cursor = std::move(cursor); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;

  // IHTMLElement
  HRESULT STDMETHODCALLTYPE get_tagName(BSTR* p) override;
  HRESULT STDMETHODCALLTYPE get_className(BSTR* p) override;
  HRESULT STDMETHODCALLTYPE get_id(BSTR* p) override;
  HRESULT STDMETHODCALLTYPE get_onclick(VARIANT* p) override;
  HRESULT STDMETHODCALLTYPE get_style(IHTMLStyle** p) override;

 private:
  PageElement data_;
};

// The inline style of one element; only the cursor is modelled.
class StyleObject : public DispatchObject<IHTMLStyleStubs> {
 public:
  explicit StyleObject(ElementObject* element) : element_(element) { element->AddRef(); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  HRESULT STDMETHODCALLTYPE put_cursor(BSTR v) override;
  // NULL when the element has no inline cursor.
  HRESULT STDMETHODCALLTYPE get_cursor(BSTR* p) override;

 private:
  ~StyleObject() override { element_->Release(); }
  ElementObject* element_;
};

}  // namespace browser_double
