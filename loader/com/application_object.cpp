// ZETLoader.Application: the loader object over the core's loader::Application.

#include <string>
#include <utility>

#include "dialog/f_main.h"
#include "host/dispatch/dispatch_host.h"
#include "loader/application.h"
#include "loader/com/adapters.h"
#include "loader/com/automation_object.h"
#include "loader/com/objects.h"
#include "loader/com/program_starts.h"
#include "loader/com/records.h"
#include "ports/platform.h"

namespace zet::com::server {
namespace {

constexpr const wchar_t* kSource = L"ZETLoader.Application";
// As the type library numbers the members.
constexpr DISPID kAppConfCollId = 3;
constexpr DISPID kInitLoaderId = 4;
constexpr UINT kInitLoaderParameters = 3;

// The variable a by-reference ReturnMsg leads to, or null for one by value. Throws Error
// (DISP_E_TYPEMISMATCH) for a chain of references that Referenced refuses.
VARIANT* MessageTarget(VARIANT& argument) {
  VARIANT* target = &Referenced(argument);
  if (V_VT(target) == (VT_BYREF | VT_BSTR)) return V_BSTRREF(target) != nullptr ? target : nullptr;
  return target != &argument ? target : nullptr;
}

// Nothing as automation passes it: no object at all, or an empty one.
bool IsNothing(const Variant& value) {
  switch (value.type()) {
    case VT_EMPTY:
    case VT_NULL:
      return true;
    case VT_DISPATCH:
      return V_DISPATCH(value.get()) == nullptr;
    case VT_UNKNOWN:
      return V_UNKNOWN(value.get()) == nullptr;
    default:
      return false;
  }
}

// Writes `text` into the ReturnMsg variable that MessageTarget found.
void WriteBack(VARIANT* target, const std::string& text) {
  if (target == nullptr) return;
  Bstr value(text);
  if (V_VT(target) == (VT_BYREF | VT_BSTR)) {
    ::SysFreeString(*V_BSTRREF(target));
    *V_BSTRREF(target) = value.Detach();
  } else {
    ::VariantClear(target);
    V_VT(target) = VT_BSTR;
    V_BSTR(target) = value.Detach();
  }
}

class ApplicationObject final : public AutomationObject<IApplication>, public IProgramStartSource {
 public:
  ApplicationObject()
      : AutomationObject(kSource),
        platform_(MakePlatform([this](const std::string& program, const std::string& command_line,
                                      int window_style, const std::string& error) {
          TellStart(program, command_line, window_style, error);
        })),
        view_(MakeDialogView(*platform_)),
        loader_(*platform_, view_.get()) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out != nullptr && IsEqualIID(iid, __uuidof(IProgramStartSource))) {
      *out = static_cast<IProgramStartSource*>(this);
      AddRef();
      return S_OK;
    }
    return AutomationObject::QueryInterface(iid, out);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return AutomationObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return AutomationObject::Release(); }

  HRESULT STDMETHODCALLTYPE ObserveProgramStarts(IProgramStartObserver* observer) override {
    return Guard([&] {
      start_observer_ = observer;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_ZETRootPath(BSTR* value) override {
    return Guard([&] {
      if (value == nullptr) return E_POINTER;
      *value = Bstr(loader_.ZETRootPath).Detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE put_ZETRootPath(BSTR value) override {
    return Guard([&] {
      RefuseWhileRunning("ZETRootPath");
      loader_.ZETRootPath = ToUtf8(value);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_AcadApp(IDispatch** value) override {
    return Guard([&] {
      if (value == nullptr) return E_POINTER;
      *value = host::dispatch::DispatchOf(loader_.AcadApp.get()).Detach();
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE putref_AcadApp(IDispatch* value) override {
    return Guard([&] {
      RefuseWhileRunning("AcadApp");
      loader_.AcadApp = value == nullptr ? nullptr : host::dispatch::MakeApplication(value);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE get_AppConfColl(IAppConfColl** value) override {
    return Guard([&] {
      if (value == nullptr) return E_POINTER;
      *value = nullptr;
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
    // A client that lets go of the object from a callback during the call does not end it.
    const ComPtr<IUnknown> keep_alive(Unknown());
    return Guard([&] {
      if (ReturnMsg == nullptr || Result == nullptr) return E_POINTER;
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
    if (id == kAppConfCollId && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0) {
      // Whatever a late-bound caller sets (by Set, or by a plain assignment as JScript makes
      // it) reaches the loader's own test, which refuses anything but a collection of ours.
      *hr = Guard([&] {
        if (params.cArgs != 1) return DISP_E_BADPARAMCOUNT;
        const auto value = ObjectArgument(params, 0, bad_argument);
        if (!value && !IsNothing(Dereferenced(params.rgvarg[0]))) RefuseNoCollection();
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
      VARIANT* message_target = nullptr;
      UINT failed_at = positions[0];
      try {
        document = Variant(*arguments[0]).AsObject();
        failed_at = positions[1];
        message_target = MessageTarget(*arguments[1]);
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
      WriteBack(message_target, message);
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
    RefuseWhileRunning("AppConfColl");
    if (value == nullptr) {
      loader_.AppConfColl.reset();
      return;
    }
    CollectionHolder* own = nullptr;
    const auto holder = OwnObject(value, &own);
    if (own == nullptr) RefuseNoCollection();
    loader_.AppConfColl = own->Records();
  }

  [[noreturn]] static void RefuseNoCollection() {
    Refuse(E_INVALIDARG,
           "AppConfColl can only be set to a collection of ZETLoader.Application (or Nothing)");
  }

  // While InitLoader runs, what it works on stays as it began: the host may call back into the
  // object (from SendCommand, say) while the call is still using it.
  void RefuseWhileRunning(const char* member) const {
    if (running_) {
      Refuse(kRefusedDuringInitLoader,
             (std::string(member) + " cannot be changed while InitLoader runs").c_str());
    }
  }

  short Run(IDispatch* document, std::string& message, bool show_form) {
    if (running_) {
      message = "ZET_Loader.InitLoader: InitLoader is already running on this object";
      return loader::kResultFailed;
    }
    // The collection that discovery fills is the one the call holds and guards.
    if (!loader_.AppConfColl) loader_.AppConfColl = std::make_shared<catalogue::AppConfColl>();
    if (InUse(*loader_.AppConfColl)) {
      message = "ZET_Loader.InitLoader: its AppConfColl is in use by another running InitLoader";
      return loader::kResultFailed;
    }
    const auto host_document =
        document == nullptr ? nullptr : host::dispatch::MakeDocument(document);
    const RecordsInUse records(loader_.AppConfColl);
    running_ = true;
    struct Finished {
      bool& running;
      ~Finished() { running = false; }
    } finished{running_};
    return loader_.InitLoader(host_document, message, show_form);
  }

  // Tells the observer of a start (a client's report); its failures are its own business.
  void TellStart(const std::string& program, const std::string& command_line, int window_style,
                 const std::string& error) noexcept {
    if (!start_observer_) return;
    try {
      start_observer_->ProgramStarted(Bstr(program).Get(), Bstr(command_line).Get(), window_style,
                                      Bstr(error).Get());
    } catch (...) {
    }
  }

  std::unique_ptr<platform::Platform> platform_;
  std::unique_ptr<dialog::DialogView> view_;
  loader::Application loader_;
  bool running_ = false;
  ComPtr<IProgramStartObserver> start_observer_;
};

}  // namespace

ComPtr<IApplication> NewApplication() {
  auto object = Adopt<IApplication>(new ApplicationObject());
  return object;
}

}  // namespace zet::com::server
