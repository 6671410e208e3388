#pragma once

// Owners of the automation types (BSTR, VARIANT, SAFEARRAY, EXCEPINFO, COM pointers) and the
// conversions between their UTF-16 and the UTF-8 of the core. Windows only.

#include <oaidl.h>
#include <oleauto.h>
#include <wrl/client.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "win32/text.h"
#include "win32/windows_api.h"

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

// The reference count of one of our objects; every interface's AddRef and Release forward here.
// It starts at one, the reference the creator hands out, and the last Release deletes the object.
class ReferenceCount {
 public:
  ULONG Add() { return static_cast<ULONG>(++count_); }
  // `destroy` deletes the object (its destructor is its own business).
  template <class Destroy>
  ULONG Release(Destroy&& destroy) {
    const long left = --count_;
    if (left == 0) destroy();
    return static_cast<ULONG>(left);
  }

 private:
  std::atomic<long> count_{1};
};

// QueryInterface of an object that offers one interface (and IUnknown).
template <class Interface>
HRESULT QueryOneInterface(Interface* object, REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, __uuidof(Interface))) {
    return E_NOINTERFACE;
  }
  *out = object;
  object->AddRef();
  return S_OK;
}

// A failed COM or automation call: its HRESULT and, where there is one, the callee's text.
class Error : public std::runtime_error {
 public:
  Error(HRESULT hr, const std::string& message) : std::runtime_error(message), hr_(hr) {}
  HRESULT hr() const { return hr_; }

 private:
  HRESULT hr_;
};

// The system's text for `hr`, or "Automation error 0x8000FFFF" when it has none.
std::string HresultText(HRESULT hr);
// Throws Error with `what` and the system's text when `hr` is a failure.
void Check(HRESULT hr, const char* what);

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

// The value a VARIANT holds, with every VT_BYREF taken off (a deep copy).
Variant Dereferenced(const VARIANT& value);

class SafeArray {
 public:
  explicit SafeArray(SAFEARRAY* array = nullptr) : array_(array) {}
  ~SafeArray() { ::SafeArrayDestroy(array_); }
  SafeArray(const SafeArray&) = delete;
  SafeArray& operator=(const SafeArray&) = delete;
  SAFEARRAY* get() const { return array_; }
  SAFEARRAY* Detach() noexcept;

 private:
  SAFEARRAY* array_;
};

// EXCEPINFO filled by an Invoke; frees its strings.
class ExcepInfo {
 public:
  ExcepInfo() { Clear(); }
  ~ExcepInfo() { Free(); }
  ExcepInfo(const ExcepInfo&) = delete;
  ExcepInfo& operator=(const ExcepInfo&) = delete;
  EXCEPINFO* get() { return &info_; }
  // The callee's description (after any deferred fill-in), empty when it gave none.
  std::string Description();

 private:
  void Free();
  void Clear();
  EXCEPINFO info_;
};

// Fills `info` (when given) for a member that failed with `description`, as DISP_E_EXCEPTION
// reports it.
void FillExcepInfo(EXCEPINFO* info, HRESULT hr, const std::wstring& source,
                   const std::wstring& description);

// An enumerator over a snapshot of `items` (what _NewEnum hands out). While it lives it counts
// in `live_objects` when given (a server's unload test).
ComPtr<IEnumVARIANT> NewVariantEnumerator(std::vector<Variant> items,
                                          std::atomic<long>* live_objects = nullptr);

}  // namespace zet::com
