#pragma once

#include <windows.h>
#include <oleauto.h>

// One owner for one OS resource. A traits type names the handle type, the value that means
// "nothing owned" and the call that frees it. Move-only; the resource is freed exactly once.
template <typename Traits>
class UniqueResource {
 public:
  using Type = typename Traits::Type;

  UniqueResource() noexcept : value_(Traits::Invalid()) {}
  explicit UniqueResource(Type value) noexcept : value_(value) {}
  ~UniqueResource() { Reset(); }

  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.Release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  Type Get() const noexcept { return value_; }
  bool IsValid() const noexcept { return value_ != Traits::Invalid(); }
  explicit operator bool() const noexcept { return IsValid(); }

  // Gives up ownership without freeing.
  Type Release() noexcept {
    Type value = value_;
    value_ = Traits::Invalid();
    return value;
  }

  void Reset(Type value = Traits::Invalid()) noexcept {
    if (IsValid()) Traits::Close(value_);
    value_ = value;
  }

  // For out-parameters: frees what is owned, then lets the callee write a new value.
  Type* Put() noexcept {
    Reset();
    return &value_;
  }

 private:
  Type value_;
};

struct FileHandleTraits {  // CreateFileW: INVALID_HANDLE_VALUE on failure
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type value) noexcept { CloseHandle(value); }
};

struct KernelHandleTraits {  // processes, threads, events: NULL on failure
  using Type = HANDLE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { CloseHandle(value); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void Close(Type value) noexcept { FindClose(value); }
};

struct RegKeyTraits {
  using Type = HKEY;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { RegCloseKey(value); }
};

struct ModuleTraits {
  using Type = HMODULE;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { FreeLibrary(value); }
};

struct BstrTraits {
  using Type = BSTR;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { SysFreeString(value); }
};

struct CoTaskMemTraits {
  using Type = void*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { CoTaskMemFree(value); }
};

struct HeapMemTraits {  // HeapAlloc on the process heap
  using Type = void*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { HeapFree(GetProcessHeap(), 0, value); }
};

struct LocalMemTraits {  // LocalAlloc, and buffers the system allocates that way
  using Type = void*;
  static Type Invalid() noexcept { return nullptr; }
  static void Close(Type value) noexcept { LocalFree(value); }
};

using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueFind = UniqueResource<FindHandleTraits>;
using UniqueRegKey = UniqueResource<RegKeyTraits>;
using UniqueModule = UniqueResource<ModuleTraits>;
using UniqueBstr = UniqueResource<BstrTraits>;
using UniqueCoTaskMem = UniqueResource<CoTaskMemTraits>;
using UniqueHeapMem = UniqueResource<HeapMemTraits>;
using UniqueLocalMem = UniqueResource<LocalMemTraits>;
