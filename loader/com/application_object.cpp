// ZETLoader.Application: the loader object over the core's loader::Application.

#include <string>
#include <utility>

#include "dialog/f_main.h"
#include "host/dispatch/dispatch_host.h"
#include "loader/application.h"
#include "loader/com/adapters.h"
#include "loader/com/automation_object.h"
#include "loader/com/objects.h"
#include "loader/com/records.h"
#include "ports/platform.h"

namespace zet::com::server {
namespace {

constexpr const wchar_t* kSource = L"ZETLoader.Application";
// As the type library numbers the members.
constexpr DISPID kAppConfCollId = 3;
constexpr DISPID kInitLoaderId = 4;
constexpr UINT kInitLoaderParameters = 3;

// Writes `text` into a by-reference ReturnMsg; a by-value one is left alone.
void WriteBack(VARIANT& argument, const std::string& text) {
  VARIANT* target = &argument;
  while (V_VT(target) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(target) != nullptr) {
    target = V_VARIANTREF(target);
  }
  if (V_VT(target) == (VT_BYREF | VT_BSTR) && V_BSTRREF(target) != nullptr) {
    Bstr value(text);
    ::SysFreeString(*V_BSTRREF(target));
    *V_BSTRREF(target) = value.Detach();
  } else if (target != &argument) {
    Bstr value(text);
    ::VariantClear(target);
    V_VT(target) = VT_BSTR;
    V_BSTR(target) = value.Detach();
  }
}

class ApplicationObject final : public AutomationObject<IApplication> {
 public:
  ApplicationObject()
      : AutomationObject(kSource),
        platform_(MakePlatform()),
        view_(MakeDialogView(*platform_)),
        loader_(*platform_, view_.get()) {}

  HRESULT STDMETHODCALLTYPE get_ZETRootPath(BSTR* value) override {
    if (value == nullptr) return E_POINTER;
    return Guard([&] {
      *value = Bstr(loader_.ZETRootPath).Detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE put_ZETRootPath(BSTR value) override {
    return Guard([&] {
      loader_.ZETRootPath = ToUtf8(value);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_AcadApp(IDispatch** value) override {
    if (value == nullptr) return E_POINTER;
    *value = host::dispatch::DispatchOf(loader_.AcadApp.get()).Detach();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE putref_AcadApp(IDispatch* value) override {
    return Guard([&] {
      loader_.AcadApp = value == nullptr ? nullptr : host::dispatch::MakeApplication(value);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_AppConfColl(IAppConfColl** value) override {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    return Guard([&] {
      if (loader_.AppConfColl) *value = AppConfCollOver(loader_.AppConfColl).Detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE putref_AppConfColl(IAppConfColl* value) override {
    return Guard([&] {
      SetCollection(value);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE InitLoader(IDispatch** ACADDoc, BSTR* ReturnMsg, VARIANT_BOOL* ShowForm,
                                       short* Result) override {
    if (ReturnMsg == nullptr || Result == nullptr) return E_POINTER;
    return Guard([&] {
      // An omitted ShowForm comes as a null pointer.
      std::string message;
      *Result = Run(ACADDoc == nullptr ? nullptr : *ACADDoc, message,
                    ShowForm != nullptr && *ShowForm != VARIANT_FALSE);
      Bstr text(message);
      ::SysFreeString(*ReturnMsg);
      *ReturnMsg = text.Detach();
      return S_OK;
    });
  }

 protected:
  // InitLoader as callers make the call: each argument by value or by reference, script
  // variables as VT_BYREF|VT_VARIANT, ShowForm of any type that converts to a truth value or
  // missing, and ReturnMsg written back when it came by reference.
  bool InvokeOwn(DISPID id, WORD flags, DISPPARAMS& params, VARIANT* result, UINT* bad_argument,
                 HRESULT* hr) override {
    if (id == kAppConfCollId && flags == DISPATCH_PROPERTYPUTREF) {
      // Any object a late-bound caller sets is refused with the collection's own message.
      *hr = Guard([&] {
        if (params.cArgs != 1) return DISP_E_BADPARAMCOUNT;
        ComPtr<IDispatch> value;
        try {
          value = Variant(params.rgvarg[0]).AsObject();
        } catch (const Error&) {
          if (bad_argument != nullptr) *bad_argument = 0;
          return DISP_E_TYPEMISMATCH;
        }
        SetCollection(value.Get());
        return S_OK;
      });
      return true;
    }
    if (id != kInitLoaderId) return false;
    if ((flags & DISPATCH_METHOD) == 0) {
      *hr = DISP_E_MEMBERNOTFOUND;
      return true;
    }
    *hr = Guard([&] {
      VARIANT* arguments[kInitLoaderParameters] = {};
      UINT positions[kInitLoaderParameters] = {};
      if (params.cArgs > kInitLoaderParameters) return DISP_E_BADPARAMCOUNT;
      for (UINT at = 0; at < params.cArgs; ++at) {
        // Named arguments come first in rgvarg, the positional ones after them, last first.
        const UINT parameter = at < params.cNamedArgs
                                   ? static_cast<UINT>(params.rgdispidNamedArgs[at])
                                   : params.cArgs - 1 - at;
        if (parameter >= kInitLoaderParameters) return DISP_E_PARAMNOTFOUND;
        arguments[parameter] = &params.rgvarg[at];
        positions[parameter] = at;
      }
      if (arguments[0] == nullptr || arguments[1] == nullptr) return DISP_E_PARAMNOTOPTIONAL;

      ComPtr<IDispatch> document;
      bool show_form = false;
      UINT failed_at = positions[0];
      try {
        document = Variant(*arguments[0]).AsObject();
        failed_at = positions[2];
        if (arguments[2] != nullptr) {
          const Variant show(*arguments[2]);
          show_form = !show.IsMissing() && show.AsBoolean();
        }
      } catch (const Error& error) {
        if (bad_argument != nullptr) *bad_argument = failed_at;
        return error.hr() == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
      }

      std::string message;
      const short code = Run(document.Get(), message, show_form);
      WriteBack(*arguments[1], message);
      if (result != nullptr) {
        ::VariantClear(result);
        V_VT(result) = VT_I2;
        V_I2(result) = code;
      }
      return S_OK;
    });
    return true;
  }

 private:
  void SetCollection(IUnknown* value) {
    if (value == nullptr) {
      loader_.AppConfColl.reset();
      return;
    }
    CollectionHolder* own = nullptr;
    const auto holder = OwnObject(value, &own);
    if (own == nullptr) {
      Refuse(E_INVALIDARG,
             "AppConfColl can only be set to a collection of ZETLoader.Application (or Nothing)");
    }
    loader_.AppConfColl = own->Records();
  }

  short Run(IDispatch* document, std::string& message, bool show_form) {
    const auto host_document =
        document == nullptr ? nullptr : host::dispatch::MakeDocument(document);
    return loader_.InitLoader(host_document, message, show_form);
  }

  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<dialog::DialogView> view_;
  loader::Application loader_;
};

}  // namespace

ComPtr<IApplication> NewApplication() {
  auto object = Adopt<IApplication>(new ApplicationObject());
  return object;
}

}  // namespace zet::com::server
