/*
 * Keeps a BSTR under one owner at a time and converts between BSTR and UTF-8 text.
 */
#include "com/bstr.h"

#include <new>
#include <utility>

namespace zet::com {

Bstr::Bstr(const std::string& utf8) {
  const auto wide = Widen(utf8);
  value_ = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  if (value_ == nullptr) throw std::bad_alloc();
}

Bstr::Bstr(const wchar_t* text) : value_(::SysAllocString(text)) {
  // A null text gives a null BSTR and is no failure.
  if (value_ == nullptr && text != nullptr) throw std::bad_alloc();
}

Bstr& Bstr::operator=(Bstr&& other) noexcept {
  // Without this test a self-move would free the string and keep the dangling pointer.
  if (this != &other) {
    ::SysFreeString(value_);
    value_ = other.Detach();
  }
  return *this;
}

BSTR Bstr::Detach() noexcept { return std::exchange(value_, nullptr); }

BSTR* Bstr::Put() {
  ::SysFreeString(value_);
  value_ = nullptr;
  return &value_;
}

std::string ToUtf8(BSTR text) {
  return text == nullptr ? std::string() : Narrow(text, ::SysStringLen(text));
}

}  // namespace zet::com
