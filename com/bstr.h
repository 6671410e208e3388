#pragma once

// The owner of a BSTR, and the conversion between its UTF-16 and the UTF-8 of the core.

#include "win32/windows_api.h"
// After <windows.h>:
#include <oleauto.h>

#include <string>

#include "win32/text.h"

namespace zet::com {

using zet::win32::Narrow;
using zet::win32::Widen;

class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(const std::string& utf8);
  explicit Bstr(const wchar_t* text);
  ~Bstr() { ::SysFreeString(value_); }
  Bstr(Bstr&& other) noexcept : value_(other.Detach()) {}
  Bstr& operator=(Bstr&& other) noexcept;
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR Get() const { return value_; }
  BSTR Detach() noexcept;  // the caller owns the string from now on
  BSTR* Put();             // frees the held string; for an [out] BSTR*

 private:
  BSTR value_ = nullptr;
};

std::string ToUtf8(BSTR text);  // a null BSTR is the empty text

}  // namespace zet::com
