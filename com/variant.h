#pragma once

// The owner of a VARIANT, and the conversions of the values it holds to plain types.

#include "win32/windows_api.h"
// After <windows.h>:
#include <oaidl.h>

#include <string>

#include "com/com_ptr.h"

namespace zet::com {

// A VARIANT that clears itself. Copies copy deeply (VariantCopy).
class Variant {
 public:
  Variant() { ::VariantInit(&value_); }
  ~Variant() { ::VariantClear(&value_); }
  Variant(const Variant& other);
  Variant& operator=(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(Variant&& other) noexcept;
  explicit Variant(const VARIANT& other);  // a deep copy

  static Variant Text(const std::string& utf8);
  static Variant Short(short number);
  static Variant Long(long number);
  static Variant Boolean(bool truth);
  static Variant Object(IDispatch* object);  // AddRefs; null gives an empty object (Nothing)

  VARIANT* get() { return &value_; }
  const VARIANT* get() const { return &value_; }
  VARTYPE type() const { return V_VT(&value_); }
  VARIANT Detach() noexcept;  // the caller owns the value from now on

  // The value converted to a plain type; VT_BYREF and VT_VARIANT|VT_BYREF are looked through.
  // Throws Error (DISP_E_TYPEMISMATCH and the like) when it does not convert.
  std::string AsText() const;
  bool AsBoolean() const;
  long AsLong() const;
  // The object held (AddRef'd), null for Nothing, Empty and Null. Throws for any other type.
  ComPtr<IDispatch> AsObject() const;
  bool IsMissing() const;  // an omitted optional argument

 private:
  VARIANT value_;
};

// The variant that a chain of VT_BYREF|VT_VARIANT leads to (`value` itself when it is none).
// A chain longer than a few levels, as one that leads back to itself, is refused with
// DISP_E_TYPEMISMATCH (Error): no caller passes such a thing on purpose.
const VARIANT& Referenced(const VARIANT& value);
VARIANT& Referenced(VARIANT& value);

// The value a VARIANT holds, with every VT_BYREF taken off (a deep copy). Throws Error as
// Referenced does.
Variant Dereferenced(const VARIANT& value);

}  // namespace zet::com
