#pragma once

// The IDispatch and ISupportErrorInfo of the server's objects (their IUnknown is
// com::ComObject's, which also answers the query for ServerObject). Dispatch goes through the
// DLL's own type library, after taking off the VT_BYREF|VT_VARIANT wrapping that script
// clients put around every variable they pass (the library's dispatch refuses it); a class
// handles members whose by-reference arguments need more in InvokeOwn.

#include <oaidl.h>

#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "com/com_object.h"
#include "com/error.h"
#include "com/excep_info.h"
#include "com/variant.h"
#include "loader/com/errors.h"
#include "win32/windows_api.h"

namespace zet::com::server {

// Objects alive and LockServer locks: the DLL can be unloaded when both are 0.
std::atomic<long>& LiveObjects();
std::atomic<long>& ServerLocks();

// The DLL's module handle, set when the DLL is loaded.
HMODULE ModuleHandle();
void SetModuleHandle(HMODULE module);

// The description of `iid` in the DLL's embedded type library. Throws com::Error.
ComPtr<ITypeInfo> TypeInfoOf(REFIID iid);

// What the server's objects answer to a query for kIidServerObject: a way to tell its own
// objects from any other object a client passes in.
class ServerObject {
 public:
  virtual IUnknown* Unknown() = 0;  // the object's IUnknown, already AddRef'd by the query

 protected:
  ~ServerObject() = default;
};
extern const IID kIidServerObject;

}  // namespace zet::com::server

namespace zet::com {
template <>
struct InterfaceId<server::ServerObject> {
  static const IID& Get() { return server::kIidServerObject; }
};
}  // namespace zet::com

namespace zet::com::server {

// The server's own object of class T behind `object`, or null. The result holds a reference.
template <class T>
ComPtr<IUnknown> OwnObject(IUnknown* object, T** own) {
  *own = nullptr;
  ServerObject* server_object = nullptr;
  if (object == nullptr ||
      FAILED(object->QueryInterface(kIidServerObject, reinterpret_cast<void**>(&server_object)))) {
    return nullptr;
  }
  auto holder = Adopt(server_object->Unknown());
  *own = dynamic_cast<T*>(server_object);
  return holder;
}

// The object a late-bound caller passes as its argument `at` (rgvarg order), by value or by
// reference; null for Nothing and for anything that is no object. A chain of references that
// Referenced refuses throws Error (DISP_E_TYPEMISMATCH), `*bad_argument` set to `at`.
inline ComPtr<IDispatch> ObjectArgument(const DISPPARAMS& params, UINT at, UINT* bad_argument) {
  const VARIANT* plain = nullptr;
  try {
    plain = &Referenced(params.rgvarg[at]);
  } catch (const Error&) {
    if (bad_argument != nullptr) *bad_argument = at;
    throw;
  }
  try {
    return Variant(*plain).AsObject();
  } catch (const Error&) {
    return nullptr;
  }
}

template <class Interface>
class AutomationObject
    : public ComObject<AutomationObject<Interface>, Interface, ISupportErrorInfo, ServerObject> {
 public:
  AutomationObject(const AutomationObject&) = delete;
  AutomationObject& operator=(const AutomationObject&) = delete;

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    return Guard([&] {
      *info = TypeInfoOf(__uuidof(Interface)).Detach();
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    return Guard([&] {
      return ::DispGetIDsOfNames(TypeInfoOf(__uuidof(Interface)).Get(), names, count, ids);
    });
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* bad_argument) override {
    ::SetErrorInfo(0, nullptr);
    if (!IsEqualIID(iid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (params == nullptr) return E_INVALIDARG;
    // A client that lets go of the object from a callback during the call does not end it.
    const ComPtr<IUnknown> keep_alive(Unknown());
    HRESULT hr = S_OK;
    if (InvokeOwn(id, flags, *params, result, bad_argument, &hr)) {
      return AsDispatchFailure(hr, exception);
    }
    hr = Guard([&] {
      std::vector<Variant> values;
      std::vector<VARIANT> args(params->rgvarg, params->rgvarg + params->cArgs);
      for (UINT at = 0; at < args.size(); ++at) {
        if (V_VT(&args[at]) != (VT_BYREF | VT_VARIANT)) continue;
        try {
          values.push_back(Dereferenced(args[at]));
        } catch (const Error&) {
          if (bad_argument != nullptr) *bad_argument = at;
          throw;
        }
        args[at] = *values.back().get();
      }
      DISPPARAMS plain = *params;
      plain.rgvarg = args.data();
      ExcepInfo inner;
      const HRESULT invoked = TypeInfoOf(__uuidof(Interface))
                                  ->Invoke(static_cast<Interface*>(this), id, flags, &plain, result,
                                           inner.get(), bad_argument);
      if (invoked == DISP_E_EXCEPTION) {
        // The member's own failure: its text is the thread's error info again for the caller.
        const auto description = inner.Description();
        throw Error(FAILED(inner.get()->scode) ? inner.get()->scode : E_FAIL, description);
      }
      return invoked;
    });
    return hr == DISP_E_EXCEPTION ? hr : AsDispatchFailure(hr, exception);
  }

  HRESULT STDMETHODCALLTYPE InterfaceSupportsErrorInfo(REFIID iid) override {
    return IsEqualIID(iid, __uuidof(Interface)) ? S_OK : S_FALSE;
  }

  IUnknown* Unknown() override { return static_cast<Interface*>(this); }

 protected:
  friend class ComObject<AutomationObject, Interface, ISupportErrorInfo, ServerObject>;

  explicit AutomationObject(const wchar_t* source) : source_(source) { ++LiveObjects(); }
  virtual ~AutomationObject() { --LiveObjects(); }

  // Runs `body` for a member; exceptions become the HRESULT and the thread's error info.
  template <class Body>
  HRESULT Guard(Body&& body) noexcept {
    return Guarded(__uuidof(Interface), source_, static_cast<Body&&>(body));
  }

  // Members the class dispatches itself: true when `id` is one (its outcome in `*hr`, failures
  // with their error info set).
  virtual bool InvokeOwn(DISPID /*id*/, WORD /*flags*/, DISPPARAMS& /*params*/, VARIANT* /*result*/,
                         UINT* /*bad_argument*/, HRESULT* /*hr*/) {
    return false;
  }

 private:
  // A failure that is no argument error reaches a late-bound caller as DISP_E_EXCEPTION with
  // the text of the thread's error info.
  HRESULT AsDispatchFailure(HRESULT hr, EXCEPINFO* exception) {
    switch (hr) {
      case DISP_E_BADPARAMCOUNT:
      case DISP_E_TYPEMISMATCH:
      case DISP_E_PARAMNOTFOUND:
      case DISP_E_PARAMNOTOPTIONAL:
      case DISP_E_MEMBERNOTFOUND:
      case DISP_E_NONAMEDARGS:
      case DISP_E_BADVARTYPE:
      case DISP_E_OVERFLOW:
      case DISP_E_UNKNOWNNAME:
      case DISP_E_EXCEPTION:
        return hr;
      default:
        break;
    }
    if (SUCCEEDED(hr)) return hr;
    ComPtr<IErrorInfo> info;
    Bstr description;
    if (::GetErrorInfo(0, &info) == S_OK) info->GetDescription(description.Put());
    FillExcepInfo(exception, hr, source_,
                  description.Get() != nullptr && *description.Get() != L'\0'
                      ? std::wstring(description.Get())
                      : Widen(HresultText(hr)));
    return DISP_E_EXCEPTION;
  }

  const wchar_t* source_;
};

}  // namespace zet::com::server
