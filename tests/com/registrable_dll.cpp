// A DLL for the loader to register, as an application's DLLREGISTER entry names one: its
// DllRegisterServer and DllUnregisterServer add a line to the file beside it (its own path and
// ".calls"), so that a test can count what regsvr32 called.

#include <windows.h>

#include <cstring>
#include <string>

namespace {

HRESULT Note(const char* line) {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&Note), &self)) {
    return E_FAIL;
  }
  wchar_t path[MAX_PATH * 4] = {};
  const DWORD length = GetModuleFileNameW(self, path, MAX_PATH * 4);
  if (length == 0 || length >= MAX_PATH * 4) return E_FAIL;
  const std::wstring calls = std::wstring(path, length) + L".calls";
  const HANDLE file = CreateFileW(calls.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return E_FAIL;
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(file, line, static_cast<DWORD>(std::strlen(line)), &written, nullptr);
  CloseHandle(file);
  return wrote ? S_OK : E_FAIL;
}

}  // namespace

extern "C" HRESULT __stdcall DllRegisterServer() { return Note("register\n"); }
extern "C" HRESULT __stdcall DllUnregisterServer() { return Note("unregister\n"); }
