#pragma once

// The owner of every kind of Win32 handle the project holds: one move-only holder built from a
// small traits type (the handle type, its invalid value, how to close it), and one alias per
// kind below. COM pointers and the automation types have their owners in com/.

#include <utility>

#include "win32/windows_api.h"

namespace zet::win32 {

template <typename Traits>
class unique_handle {
 public:
  using pointer = typename Traits::type;

  unique_handle() noexcept = default;
  explicit unique_handle(pointer value) noexcept : value_(value) {}
  ~unique_handle() noexcept { reset(); }

  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  unique_handle(unique_handle&& other) noexcept : value_(other.release()) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  pointer get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return value_ != Traits::invalid(); }

  // The address to receive a new handle, e.g. RegOpenKeyExW(..., holder.put()).
  pointer* put() noexcept {
    reset();
    return &value_;
  }

  pointer release() noexcept { return std::exchange(value_, Traits::invalid()); }

  // Closes the held handle, keeping the thread's last error for the caller's report.
  void reset(pointer value = Traits::invalid()) noexcept {
    if (value_ != Traits::invalid()) {
      const DWORD last_error = GetLastError();
      Traits::close(value_);
      SetLastError(last_error);
    }
    value_ = value;
  }

 private:
  pointer value_ = Traits::invalid();
};

// Kernel handles whose failure value is null (processes, threads).
struct kernel_handle_traits {
  using type = HANDLE;
  static type invalid() noexcept { return nullptr; }
  static void close(type value) noexcept { CloseHandle(value); }
};

// File handles, whose failure value is INVALID_HANDLE_VALUE.
struct file_handle_traits {
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type value) noexcept { CloseHandle(value); }
};

struct find_handle_traits {
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type value) noexcept { FindClose(value); }
};

struct registry_key_traits {
  using type = HKEY;
  static type invalid() noexcept { return nullptr; }
  static void close(type value) noexcept { RegCloseKey(value); }
};

// Memory the system allocated for the caller with LocalAlloc (FormatMessage's buffer,
// CommandLineToArgvW's words).
template <typename T>
struct local_memory_traits {
  using type = T;
  static type invalid() noexcept { return nullptr; }
  static void close(type value) noexcept { LocalFree(value); }
};

// A GDI object: font, brush, pen, bitmap.
template <typename T>
struct gdi_object_traits {
  using type = T;
  static type invalid() noexcept { return nullptr; }
  static void close(type value) noexcept { DeleteObject(value); }
};

// An activation context (a manifest's assemblies), whose failure value is INVALID_HANDLE_VALUE.
struct activation_context_traits {
  using type = HANDLE;
  static type invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static void close(type value) noexcept { ReleaseActCtx(value); }
};

// A hook on one thread's messages.
struct hook_traits {
  using type = HHOOK;
  static type invalid() noexcept { return nullptr; }
  static void close(type value) noexcept { UnhookWindowsHookEx(value); }
};

using unique_process = unique_handle<kernel_handle_traits>;
using unique_file = unique_handle<file_handle_traits>;
using unique_find = unique_handle<find_handle_traits>;
using unique_hkey = unique_handle<registry_key_traits>;
template <typename T>
using unique_local = unique_handle<local_memory_traits<T>>;
using unique_hfont = unique_handle<gdi_object_traits<HFONT>>;
using unique_actctx = unique_handle<activation_context_traits>;
using unique_hhook = unique_handle<hook_traits>;

}  // namespace zet::win32
