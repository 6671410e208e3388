/*
 * Finds the module that holds this code, reads the path of its file and cuts that path down to the
 * loader's folder.
 */
#include "win32/module.h"

#include "win32/system_error.h"

namespace zet::win32 {

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // The function's own address picks the module. UNCHANGED_REFCOUNT takes no reference, so callers
  // must not free the handle.
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ThisModule), &module)) {
    ThrowLastError("Cannot find", "the loader's module");
  }
  return module;
}

std::wstring ModulePath(HMODULE module) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) ThrowLastError("Cannot read the file name of", "the loader's module");
    // A path that does not fit comes back cut off with the buffer's size as its length, so only a
    // smaller length is complete.
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

std::wstring LoaderFolderOf(const std::wstring& module_path) {
  const auto slash = module_path.find_last_of(L'\\');
  const auto folder = slash == std::wstring::npos ? std::wstring() : module_path.substr(0, slash);
  const auto last = folder.find_last_of(L'\\');
  if (last == std::wstring::npos ||
      ::CompareStringOrdinal(folder.c_str() + last + 1, -1, L"x64", -1, TRUE) != CSTR_EQUAL) {
    return folder;
  }
  return folder.substr(0, last);
}

}  // namespace zet::win32
