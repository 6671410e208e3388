// A DLL for the loader to register, as an application's DLLREGISTER entry names one: its
// DllRegisterServer, DllUnregisterServer and DllInstall add a line to the file beside it (its
// own path and ".calls"), so that a test can count what regsvr32 called. DllInstall "user"
// writes its class into HKEY_CURRENT_USER\Software\Classes (and removes it again), as a DLL
// that supports a registration for the current user does. With a file ".refuse" beside it,
// DllRegisterServer refuses as it would for a user who may not write the machine's classes.

#include <windows.h>

#include <cstring>
#include <string>

namespace {

std::wstring OwnPath() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&OwnPath), &self)) {
    return {};
  }
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return {};
  return std::wstring(path, length);
}

HRESULT Note(const char* line) {
  const std::wstring path = OwnPath();
  if (path.empty()) return E_FAIL;
  const std::wstring calls = path + L".calls";
  const HANDLE file = CreateFileW(calls.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  CloseHandle(file);
  return wrote ? S_OK : E_FAIL;
}

// The class the DLL registers for the current user.
constexpr const wchar_t* kUserClassKey =
    L"Software\\Classes\\CLSID\\{6F0B5D0E-3C41-4C8B-9E57-2B1D7A9C4E11}\\InprocServer32";

HRESULT RegisterForUser() {
  const auto path = OwnPath();
  if (path.empty()) return E_FAIL;
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kUserClassKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    return E_ACCESSDENIED;
  }
  const LSTATUS status =
      RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                     static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? Note("install user\n") : E_FAIL;
}

HRESULT UnregisterForUser() {
  const LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, kUserClassKey);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return E_FAIL;
  return Note("uninstall user\n");
}

}  // namespace

extern "C" HRESULT __stdcall DllRegisterServer() {
  if (GetFileAttributesW((OwnPath() + L".refuse").c_str()) != INVALID_FILE_ATTRIBUTES) {
    Note("register refused\n");
    return E_ACCESSDENIED;
  }
  return Note("register\n");
}
extern "C" HRESULT __stdcall DllUnregisterServer() { return Note("unregister\n"); }
extern "C" HRESULT __stdcall DllInstall(BOOL install, LPCWSTR command_line) {
  if (command_line == nullptr || lstrcmpiW(command_line, L"user") != 0) return E_INVALIDARG;
  return install ? RegisterForUser() : UnregisterForUser();
}
