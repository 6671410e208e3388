/*
 * Holds one SAFEARRAY and destroys it at scope end unless Detach has handed it on.
 */
#pragma once

// The owner of a SAFEARRAY.

#include "win32/windows_api.h"
// After <windows.h>:
#include <oleauto.h>

#include <utility>

namespace zet::com {

class SafeArray {
 public:
  explicit SafeArray(SAFEARRAY* array = nullptr) : array_(array) {}
  ~SafeArray() { ::SafeArrayDestroy(array_); }
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  SAFEARRAY* get() const { return array_; }
  // Leaves null behind, so the destructor no longer frees the caller's array.
  SAFEARRAY* Detach() noexcept { return std::exchange(array_, nullptr); }

 private:
  SAFEARRAY* array_;
};

}  // namespace zet::com
