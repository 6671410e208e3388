#pragma once

// The IUnknown of every object we expose: one reference count and one QueryInterface over the
// interfaces the object lists.

#include <oaidl.h>

#include <atomic>
#include <type_traits>

namespace zet::com {

// The IID a query names an interface by: the interface's own (__uuidof), unless a
// specialisation names another (for an interface known to one program only).
template <class Interface>
struct InterfaceId {
  static const IID& Get() { return __uuidof(Interface); }
};

// The base of an object of class `Derived` that implements `Interfaces` (the first one is its
// IUnknown). A query for IDispatch is answered by the first listed interface derived from it.
// The count starts at one, the reference the creator hands out (see Adopt); the last Release
// deletes the object as a `Derived`, so `Derived` declares this base its friend when its
// destructor is not public.
template <class Derived, class... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      // The first listed interface that answers to `iid`.
      (void)((Answers<Interfaces>(iid) && (*out = static_cast<Interfaces*>(this), true)) || ...);
    }
    if (*out == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const long left = --references_;
    if (left == 0) delete static_cast<Derived*>(this);
    return static_cast<ULONG>(left);
  }

 protected:
  ComObject() = default;
  ~ComObject() = default;

 private:
  template <class First, class...>
  struct FirstOf {
    using type = First;
  };
  using First = typename FirstOf<Interfaces...>::type;

  template <class Interface>
  static bool Answers(REFIID iid) {
    if (IsEqualIID(iid, InterfaceId<Interface>::Get())) return true;
    if constexpr (std::is_base_of_v<IDispatch, Interface> &&
                  !std::is_same_v<IDispatch, Interface>) {
      return IsEqualIID(iid, IID_IDispatch);
    }
    return false;
  }

  std::atomic<long> references_{1};
};

}  // namespace zet::com
