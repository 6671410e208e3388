#pragma once

// The owner of a COM interface pointer.

#include <wrl/client.h>

namespace zet::com {

using Microsoft::WRL::ComPtr;

// Takes over a pointer that already holds its reference (a new object), without AddRef.
// (mingw-w64's ComPtr::Attach AddRefs, unlike the Windows SDK's, so Attach is not used.)
template <class T>
ComPtr<T> Adopt(T* raw) noexcept {
  ComPtr<T> pointer;
  *pointer.GetAddressOf() = raw;
  return pointer;
}

}  // namespace zet::com
