/*
 * Scope-bound owners for COM references and VARIANT values, so that early returns release what
 * they hold. Put hands a callee an emptied slot to fill, and As chains one interface query into
 * the next owner.
 */
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <unknwn.h>

#include <utility>

// Holds one reference to a COM object and releases it once.
template <typename T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      Reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }

  T* Get() const noexcept { return pointer_; }
  T* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  void Reset() noexcept {
    // The member is nulled before Release runs, so code re-entered from Release finds this pointer
    // already empty.
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }
  // Drops the current reference first; otherwise the callee would overwrite and leak it.
  T** Put() noexcept {
    Reset();
    return &pointer_;
  }
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
  // The caller takes over the reference and must release it.
  T* Detach() noexcept { return std::exchange(pointer_, nullptr); }

  // QueryInterface into another smart pointer.
  template <typename U>
  HRESULT As(const IID& iid, ComPtr<U>* out) const noexcept {
    if (!pointer_) return E_POINTER;
    return pointer_->QueryInterface(iid, out->PutVoid());
  }

 private:
  T* pointer_ = nullptr;
};

// A VARIANT that is initialised on construction and cleared on destruction.
class UniqueVariant {
 public:
  UniqueVariant() noexcept { VariantInit(&value_); }
  ~UniqueVariant() { VariantClear(&value_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  VARIANT* Get() noexcept { return &value_; }
  const VARIANT* Get() const noexcept { return &value_; }
  VARIANT* operator->() noexcept { return &value_; }
  VARIANT* Put() noexcept {
    // Clearing leaves VT_EMPTY, a valid state even if the callee then writes nothing.
    VariantClear(&value_);
    return &value_;
  }

 private:
  VARIANT value_;
};
