/*
 * Answers COM calls about one page element from its own PageElement copy. Style objects made by
 * get_style hold a reference to the element and store nothing themselves, so a cursor written
 * through one is read back through another.
 */
#include "element.h"

#include "guids.h"

namespace browser_double {

std::wstring ElementObject::Describe() const {
  return data_.id.empty() ? data_.tag : data_.tag + L"#" + data_.id;
}

HRESULT ElementObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The class reaches IUnknown and IDispatch through three bases. Answering both through
  // IHTMLElement gives one fixed pointer, which COM identity comparisons rely on.
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidHtmlElement) {
    return HandOut(static_cast<IHTMLElement*>(this), out);
  }
  if (iid == kIidHtmlTextContainer && data_.holdsText) {
    return HandOut(static_cast<IHTMLTextContainer*>(this), out);
  }
  if (iid == kIidHtmlInputTextElement && data_.textInput) {
    return HandOut(static_cast<IHTMLInputTextElement*>(this), out);
  }
  return E_NOINTERFACE;
}

HRESULT ElementObject::get_tagName(BSTR* p) {
  return Guarded([&] { return CopyToBstr(data_.tag, p); });
}

HRESULT ElementObject::get_className(BSTR* p) {
  return Guarded([&]() -> HRESULT {
    if (!p) return E_POINTER;
    *p = nullptr;
    // An element without a class attribute gives S_OK and a NULL BSTR, while an empty attribute
    // still goes through CopyToBstr.
    return data_.hasClass ? CopyToBstr(data_.className, p) : S_OK;
  });
}

HRESULT ElementObject::get_id(BSTR* p) {
  return Guarded([&] { return CopyToBstr(data_.id, p); });
}

HRESULT ElementObject::get_onclick(VARIANT* p) {
  return Guarded([&]() -> HRESULT {
    if (!p) return E_POINTER;
    VariantInit(p);
    if (!data_.hasOnclick) {
      p->vt = VT_NULL;
      return S_OK;
    }
    return ReturnText(p, data_.onclick);
  });
}

HRESULT ElementObject::get_style(IHTMLStyle** p) {
  return Guarded([&]() -> HRESULT {
    if (!p) return E_POINTER;
    *p = MakeCom<StyleObject>(this).Detach();
    return S_OK;
  });
}

HRESULT StyleObject::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIidHtmlStyle) {
    return HandOut(static_cast<IHTMLStyle*>(this), out);
  }
  return E_NOINTERFACE;
}

HRESULT StyleObject::put_cursor(BSTR v) {
  return Guarded([&] {
    // A NULL BSTR clears the cursor, after which get_cursor answers NULL again. SysStringLen takes
    // the length from the BSTR, so embedded nulls survive.
    element_->SetCursor(v ? std::wstring(v, SysStringLen(v)) : std::wstring());
    return S_OK;
  });
}

HRESULT StyleObject::get_cursor(BSTR* p) {
  return Guarded([&]() -> HRESULT {
    if (!p) return E_POINTER;
    *p = nullptr;
    return element_->Cursor().empty() ? S_OK : CopyToBstr(element_->Cursor(), p);
  });
}

}  // namespace browser_double
