#pragma once

// The IUnknown of the objects we expose.

#include <unknwn.h>

#include <atomic>

namespace zet::com {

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

}  // namespace zet::com
