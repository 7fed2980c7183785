/*
 * Moves values between C++ types and the VARIANTs of IDispatch calls. The readers pick an argument
 * or a property-put value out of DISPPARAMS, and the converting ones work through a temporary, so
 * the caller's VARIANT keeps its type and value. The writers fill a result slot and leave the
 * string or object reference in it for the caller to release.
 */
#include "com_object.h"

namespace browser_double {

const VARIANT* Argument(const DISPPARAMS* params, UINT index) {
  if (!params || !params->rgvarg) return nullptr;
  const UINT positional = params->cArgs - params->cNamedArgs;
  if (index >= positional) return nullptr;
  // Named arguments occupy the front of rgvarg, so positional ones are counted back from its end.
  // For f(a, b, c) the array is c, b, a: index 0 reads rgvarg[2], which is a, and index 3 gives
  // nullptr.
  const VARIANT* value = &params->rgvarg[params->cArgs - 1 - index];
  if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
  return value;
}

std::wstring VariantText(const VARIANT* value) {
  if (!value) return std::wstring();
  UniqueVariant text;
  if (FAILED(VariantChangeType(text.Get(), const_cast<VARIANT*>(value), 0, VT_BSTR)) ||
      !text->bstrVal) {
    return std::wstring();
  }
  // The explicit length keeps embedded null characters, where a copy from the bare pointer would
  // stop.
  return std::wstring(text->bstrVal, SysStringLen(text->bstrVal));
}

std::wstring ArgumentText(const DISPPARAMS* params, UINT index) {
  return VariantText(Argument(params, index));
}

LONG ArgumentInteger(const DISPPARAMS* params, UINT index, LONG fallback) {
  const VARIANT* value = Argument(params, index);
  if (!value) return fallback;
  UniqueVariant number;
  if (FAILED(VariantChangeType(number.Get(), const_cast<VARIANT*>(value), 0, VT_I4))) {
    return fallback;
  }
  return number->lVal;
}

const VARIANT* PutValue(const DISPPARAMS* params) {
  if (!params || !params->rgvarg) return nullptr;
  for (UINT i = 0; i < params->cNamedArgs; ++i) {
    if (params->rgdispidNamedArgs[i] == DISPID_PROPERTYPUT) {
      // rgdispidNamedArgs[i] names rgvarg[i], so one index serves both arrays.
      const VARIANT* value = &params->rgvarg[i];
      if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
      return value;
    }
  }
  return nullptr;
}

HRESULT ReturnText(VARIANT* result, const std::wstring& text) {
  if (!result) return S_OK;
  BSTR copy = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (!copy) return E_OUTOFMEMORY;
  // VariantInit drops the slot's old content without releasing it, so the slot must own nothing on
  // entry. Allocating first leaves it untouched on failure.
  VariantInit(result);
  result->vt = VT_BSTR;
  result->bstrVal = copy;
  return S_OK;
}

HRESULT ReturnInteger(VARIANT* result, LONG value) {
  if (!result) return S_OK;
  VariantInit(result);
  result->vt = VT_I4;
  result->lVal = value;
  return S_OK;
}

HRESULT ReturnBoolean(VARIANT* result, bool value) {
  if (!result) return S_OK;
  VariantInit(result);
  result->vt = VT_BOOL;
  result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ReturnObject(VARIANT* result, IDispatch* object) {
  if (!result) return S_OK;
  VariantInit(result);
  if (!object) {
    result->vt = VT_NULL;
    return S_OK;
  }
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  object->AddRef();
  return S_OK;
}

HRESULT CopyToBstr(const std::wstring& text, BSTR* out) {
  if (!out) return E_POINTER;
  *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace browser_double
