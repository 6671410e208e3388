/*
 * Makes, copies and moves owned VARIANTs and reads them as plain types. Each reading first goes
 * through Dereferenced, which works on a deep copy, so the source VARIANT stays as it was. Text,
 * number and truth readings then share Converted, while AsObject and IsMissing look at the type
 * itself. Failed COM calls leave as Error.
 */
#include "com/variant.h"

#include <utility>

#include "com/bstr.h"
#include "com/error.h"

namespace zet::com {

Variant::Variant(const Variant& other) : Variant(other.value_) {}

Variant::Variant(const VARIANT& other) {
  ::VariantInit(&value_);
  Check(::VariantCopy(&value_, const_cast<VARIANT*>(&other)), "VariantCopy");
}

Variant& Variant::operator=(const Variant& other) {
  if (this != &other) {
    // Copying first means that a failing VariantCopy throws while this value is still intact.
    Variant copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Variant::Variant(Variant&& other) noexcept : value_(other.Detach()) {}

Variant& Variant::operator=(Variant&& other) noexcept {
  if (this != &other) {
    ::VariantClear(&value_);
    value_ = other.Detach();
  }
  return *this;
}

VARIANT Variant::Detach() noexcept {
  // Ownership moves with the plain struct copy, without AddRef or a new string. VariantInit then
  // only marks this value empty; VariantClear would free what `out` now holds.
  VARIANT out = value_;
  ::VariantInit(&value_);
  return out;
}

Variant Variant::Text(const std::string& utf8) {
  Variant v;
  V_VT(&v.value_) = VT_BSTR;
  V_BSTR(&v.value_) = Bstr(utf8).Detach();
  return v;
}

Variant Variant::Short(short number) {
  Variant v;
  V_VT(&v.value_) = VT_I2;
  V_I2(&v.value_) = number;
  return v;
}

Variant Variant::Long(long number) {
  Variant v;
  V_VT(&v.value_) = VT_I4;
  V_I4(&v.value_) = number;
  return v;
}

Variant Variant::Boolean(bool truth) {
  Variant v;
  V_VT(&v.value_) = VT_BOOL;
  V_BOOL(&v.value_) = truth ? VARIANT_TRUE : VARIANT_FALSE;
  return v;
}

Variant Variant::Object(IDispatch* object) {
  Variant v;
  V_VT(&v.value_) = VT_DISPATCH;
  V_DISPATCH(&v.value_) = object;
  // The destructor's VariantClear releases the object, so this reference must be taken here.
  if (object != nullptr) object->AddRef();
  return v;
}

// Script engines pass a variable as one reference, or two when a by-reference parameter is
// passed on; more than this is a chain gone wrong.
constexpr int kMaxReferenceLevels = 8;

VARIANT& Referenced(VARIANT& value) {
  VARIANT* inner = &value;
  for (int level = 0; V_VT(inner) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(inner) != nullptr;
       ++level) {
    // Eight references are followed; a ninth, met at level 8, throws, which also ends a chain that
    // loops. A null reference stops the loop earlier and is returned as it stands.
    if (level == kMaxReferenceLevels) {
      throw Error(DISP_E_TYPEMISMATCH,
                  "Type mismatch: the argument refers to a variable through too many references");
    }
    inner = V_VARIANTREF(inner);
  }
  return *inner;
}

const VARIANT& Referenced(const VARIANT& value) { return Referenced(const_cast<VARIANT&>(value)); }

Variant Dereferenced(const VARIANT& value) {
  Variant out;
  // VariantCopyInd refuses a reference that leads to another variant reference, so Referenced
  // walks the chain first.
  Check(::VariantCopyInd(out.get(), const_cast<VARIANT*>(&Referenced(value))), "VariantCopyInd");
  return out;
}

namespace {

Variant Converted(const VARIANT& value, VARTYPE type) {
  const auto plain = Dereferenced(value);
  Variant out;
  const HRESULT hr = ::VariantChangeType(out.get(), const_cast<VARIANT*>(plain.get()), 0, type);
  if (FAILED(hr)) throw Error(hr, HresultText(hr));
  return out;
}

}  // namespace

// The converted temporary lives until the statement ends, so its BSTR is valid while ToUtf8 reads
// it.
std::string Variant::AsText() const { return ToUtf8(V_BSTR(Converted(value_, VT_BSTR).get())); }

bool Variant::AsBoolean() const {
  return V_BOOL(Converted(value_, VT_BOOL).get()) != VARIANT_FALSE;
}

long Variant::AsLong() const { return V_I4(Converted(value_, VT_I4).get()); }

ComPtr<IDispatch> Variant::AsObject() const {
  const auto plain = Dereferenced(value_);
  ComPtr<IDispatch> object;
  switch (plain.type()) {
    case VT_EMPTY:
    case VT_NULL:
      return object;
    case VT_DISPATCH:
      object = V_DISPATCH(plain.get());
      return object;
    case VT_UNKNOWN:
      // A null IUnknown also means Nothing and cannot be queried.
      if (V_UNKNOWN(plain.get()) == nullptr) return object;
      Check(V_UNKNOWN(plain.get())->QueryInterface(IID_PPV_ARGS(&object)),
            "The object has no automation interface");
      return object;
    default:
      throw Error(DISP_E_TYPEMISMATCH, HresultText(DISP_E_TYPEMISMATCH));
  }
}

bool Variant::IsMissing() const {
  const auto plain = Dereferenced(value_);
  return plain.type() == VT_ERROR && V_ERROR(plain.get()) == DISP_E_PARAMNOTFOUND;
}

}  // namespace zet::com
