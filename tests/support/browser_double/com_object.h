#pragma once

#include <windows.h>
#include <oleauto.h>

#include <new>
#include <string>
#include <utility>

#include "common/com.h"

namespace browser_double {

// Runs the body of a COM method or window procedure: no exception leaves into the caller.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

// Reference counting shared by every object of the double: an object starts with one reference
// (taken over by MakeCom) and deletes itself when the last one goes. Single apartment only.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  ULONG references_ = 1;
};

// Creates an object and hands its first reference to a smart pointer.
template <typename T, typename... Arguments>
ComPtr<T> MakeCom(Arguments&&... arguments) {
  ComPtr<T> object;
  *object.Put() = new T(std::forward<Arguments>(arguments)...);
  return object;
}

// A new reference to an object held elsewhere.
template <typename T>
ComPtr<T> Share(T* object) {
  ComPtr<T> shared;
  if (object) object->AddRef();
  *shared.Put() = object;
  return shared;
}

// Writes an interface pointer with one added reference into an out-parameter.
template <typename T>
HRESULT HandOut(T* object, void** out) {
  if (!out) return E_POINTER;
  *out = object;
  if (object) object->AddRef();
  return S_OK;
}

// One named member of a scripted object.
struct DispatchMember {
  const wchar_t* name;
  DISPID id;
};

// IDispatch::GetIDsOfNames over a member table. Names are matched case-sensitively, as JScript
// names are; only the first name (the member) is looked up, argument names are not supported.
template <size_t N>
HRESULT LookUpMember(const DispatchMember (&members)[N], LPOLESTR* names, UINT count, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  for (const DispatchMember& member : members) {
    if (names[0] && wcscmp(names[0], member.name) == 0) {
      ids[0] = member.id;
      return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
    }
  }
  return DISP_E_UNKNOWNNAME;
}

// The k-th positional argument in script order (0-based), or nullptr when the call has fewer.
// DISPPARAMS holds them last-first; a by-reference VARIANT is followed to its target.
const VARIANT* Argument(const DISPPARAMS* params, UINT index);

// A value converted to text by VariantChangeType; empty when it is missing or cannot be
// converted.
std::wstring VariantText(const VARIANT* value);

// The argument converted to text (VariantText).
std::wstring ArgumentText(const DISPPARAMS* params, UINT index);

// The argument converted to a 32-bit integer, or `fallback` when it is missing or not a number.
LONG ArgumentInteger(const DISPPARAMS* params, UINT index, LONG fallback);

// The value of a property put (the argument named DISPID_PROPERTYPUT), or nullptr.
const VARIANT* PutValue(const DISPPARAMS* params);

// Result helpers: each leaves `result` alone when the caller passed no result slot.
HRESULT ReturnText(VARIANT* result, const std::wstring& text);
HRESULT ReturnInteger(VARIANT* result, LONG value);
HRESULT ReturnBoolean(VARIANT* result, bool value);
HRESULT ReturnObject(VARIANT* result, IDispatch* object);

// A new BSTR copy of `text` for an out-parameter; E_POINTER for a NULL out-parameter.
HRESULT CopyToBstr(const std::wstring& text, BSTR* out);

}  // namespace browser_double

namespace browser_double {

// IDispatch without a type library: names go to LookUp, calls to InvokeMember. The defaults
// know no name and no member, which is all the element, style and event objects answer.
template <typename... Interfaces>
class DispatchObject : public ComObject<Interfaces...> {
 public:
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    return Guarded([&] { return LookUp(names, count, ids); });
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO*, UINT*) override {
    return Guarded([&] { return InvokeMember(id, flags, params, result); });
  }

 protected:
  virtual HRESULT LookUp(LPOLESTR* names, UINT count, DISPID* ids) {
    if (!names || !ids) return E_INVALIDARG;
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  virtual HRESULT InvokeMember(DISPID, WORD, DISPPARAMS*, VARIANT*) {
    return DISP_E_MEMBERNOTFOUND;
  }
};

}  // namespace browser_double
