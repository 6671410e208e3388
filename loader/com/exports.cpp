// The DLL's entry points: the class factory, the unload test and self-registration.

#include "win32/windows_api.h"
// After <windows.h>:
#include <olectl.h>

#include <cwctype>
#include <string>

#include "loader/com/automation_object.h"
#include "loader/com/objects.h"
#include "loader/com/registration.h"
#include "win32/module.h"

namespace zet::com::server {
namespace {

using zet::win32::ModulePath;

HMODULE g_module = nullptr;

// One factory per creatable class; `Create` makes the object with its one reference.
class ClassFactory final : public ComObject<ClassFactory, IClassFactory> {
 public:
  using Create = HRESULT (*)(REFIID iid, void** out);
  explicit ClassFactory(Create create) : create_(create) { ++LiveObjects(); }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return create_(iid, out);
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      ++ServerLocks();
    } else {
      --ServerLocks();
    }
    return S_OK;
  }

 private:
  friend ComObject;
  ~ClassFactory() { --LiveObjects(); }

  Create create_;
};

template <class Interface, ComPtr<Interface> (*New)()>
HRESULT CreateObject(REFIID iid, void** out) {
  return Guarded(IID_IClassFactory, L"ZET_Loader", [&] { return New()->QueryInterface(iid, out); });
}

HRESULT RegistrationResult(bool install, Scope scope) {
  return Guarded(IID_NULL, L"ZET_Loader", [&] {
    const auto path = ModulePath(ModuleHandle());
    if (install) {
      Register(scope, path);
    } else {
      Unregister(scope, path);
    }
    return S_OK;
  });
}

}  // namespace

std::atomic<long>& LiveObjects() {
  static std::atomic<long> count{0};
  return count;
}

std::atomic<long>& ServerLocks() {
  static std::atomic<long> count{0};
  return count;
}

HMODULE ModuleHandle() { return g_module; }
void SetModuleHandle(HMODULE module) { g_module = module; }

// {5A2E99EA-F19E-41F4-AD16-2D66D8ECBAF2}, known to this DLL only.
const IID kIidServerObject = {
    0x5a2e99ea, 0xf19e, 0x41f4, {0xad, 0x16, 0x2d, 0x66, 0xd8, 0xec, 0xba, 0xf2}};

ComPtr<ITypeInfo> TypeInfoOf(REFIID iid) {
  // Loaded once from the DLL's own resource, whether or not the library is registered.
  static const ComPtr<ITypeLib> library = [] {
    ComPtr<ITypeLib> loaded;
    Check(::LoadTypeLibEx(ModulePath(ModuleHandle()).c_str(), REGKIND_NONE, &loaded),
          "LoadTypeLibEx");
    return loaded;
  }();
  ComPtr<ITypeInfo> info;
  Check(library->GetTypeInfoOfGuid(iid, &info), "GetTypeInfoOfGuid");
  return info;
}

}  // namespace zet::com::server

using zet::com::server::ClassFactory;
using zet::com::server::CreateObject;
using zet::com::server::RegistrationResult;
using zet::com::server::Scope;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  // Thread notifications stay on: the statically linked C++ runtime uses them.
  if (reason == DLL_PROCESS_ATTACH) zet::com::server::SetModuleHandle(instance);
  return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  ClassFactory::Create create = nullptr;
  if (IsEqualCLSID(clsid, CLSID_Application)) {
    create = &CreateObject<IApplication, zet::com::server::NewApplication>;
  } else if (IsEqualCLSID(clsid, CLSID_AppConfig)) {
    create = &CreateObject<IAppConfig, zet::com::server::NewAppConfig>;
  } else {
    return CLASS_E_CLASSNOTAVAILABLE;
  }
  return zet::com::Guarded(IID_IClassFactory, L"ZET_Loader", [&] {
    auto factory = zet::com::Adopt<IClassFactory>(new ClassFactory(create));
    return factory->QueryInterface(iid, out);
  });
}

STDAPI DllCanUnloadNow() {
  return zet::com::server::LiveObjects() == 0 && zet::com::server::ServerLocks() == 0 ? S_OK
                                                                                      : S_FALSE;
}

STDAPI DllRegisterServer() { return RegistrationResult(true, Scope::Machine); }

STDAPI DllUnregisterServer() { return RegistrationResult(false, Scope::Machine); }

// regsvr32 /n /i:user registers for the current user alone (HKCU\Software\Classes), for
// workstations where users are no administrators; /i or /i:machine is DllRegisterServer.
STDAPI DllInstall(BOOL install, LPCWSTR command_line) {
  std::wstring scope = command_line == nullptr ? L"" : command_line;
  for (auto& c : scope) c = static_cast<wchar_t>(std::towlower(c));
  if (scope == L"user") return RegistrationResult(install != FALSE, Scope::User);
  if (scope.empty() || scope == L"machine") {
    return RegistrationResult(install != FALSE, Scope::Machine);
  }
  return E_INVALIDARG;
}
