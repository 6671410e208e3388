#include "loader/com/registration.h"

#include <algorithm>
#include <set>
#include <utility>

#include "com/bstr.h"
#include "com/error.h"
#include "loader/com/ZETLoader.h"
#include "win32/unique_handle.h"

namespace zet::com::server {
namespace {

// Dual interfaces are marshalled by the automation marshaller (PSOAInterface).
constexpr const wchar_t* kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";
constexpr const wchar_t* kLibraryVersion = L"1.0";
#ifdef _WIN64
constexpr const wchar_t* kTypeLibPlatform = L"win64";
#else
constexpr const wchar_t* kTypeLibPlatform = L"win32";
#endif

struct ClassEntry {
  const CLSID* clsid;
  const wchar_t* prog_id;
};

const ClassEntry kClasses[] = {
    {&CLSID_Application, L"ZETLoader.Application"},
    {&CLSID_AppConfig, L"ZETLoader.AppConfig"},
};

struct InterfaceEntry {
  const IID* iid;
  const wchar_t* name;
};

const InterfaceEntry kInterfaces[] = {
    {&IID_IApplication, L"IApplication"},
    {&IID_IAppConfig, L"IAppConfig"},
    {&IID_IAppConfColl, L"IAppConfColl"},
};

std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring ClassesRoot() { return L"Software\\Classes"; }

HKEY RootKey(Scope scope) {
  return scope == Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

void CheckStatus(LSTATUS status, const std::wstring& key) {
  if (status != ERROR_SUCCESS) {
    const HRESULT hr = HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    throw Error(hr, Narrow(key) + ": " + HresultText(hr));
  }
}

using Key = zet::win32::unique_hkey;

std::wstring Parent(const std::wstring& key) {
  const auto at = key.rfind(L'\\');
  return at == std::wstring::npos ? std::wstring() : key.substr(0, at);
}

// The stored REG_SZ value, or false when it is missing or of another type.
bool ReadValue(HKEY key, const std::wstring& name, std::wstring& data) {
  DWORD type = 0;
  DWORD size = 0;
  if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS) {
    return false;
  }
  buffer.resize(size / sizeof(wchar_t));
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  data = std::move(buffer);
  return true;
}

bool IsEmptyKey(HKEY key) {
  DWORD sub_keys = 0;
  DWORD values = 0;
  if (::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, &values,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return sub_keys == 0 && values == 0;
}

}  // namespace

std::vector<RegistryValue> RegistrationTable(const std::wstring& module_path) {
  const auto library = GuidText(LIBID_ZETLoader);
  std::vector<RegistryValue> table;
  for (const auto& entry : kClasses) {
    const std::wstring prog_id = entry.prog_id;
    const std::wstring versioned = prog_id + L".1";
    const auto clsid_key = L"CLSID\\" + GuidText(*entry.clsid);
    table.push_back({clsid_key, L"", prog_id});
    table.push_back({clsid_key + L"\\InprocServer32", L"", module_path});
    table.push_back({clsid_key + L"\\InprocServer32", L"ThreadingModel", L"Apartment"});
    table.push_back({clsid_key + L"\\ProgID", L"", versioned});
    table.push_back({clsid_key + L"\\VersionIndependentProgID", L"", prog_id});
    table.push_back({clsid_key + L"\\TypeLib", L"", library});
    table.push_back({clsid_key + L"\\Version", L"", kLibraryVersion});
    table.push_back({prog_id, L"", prog_id});
    table.push_back({prog_id + L"\\CLSID", L"", GuidText(*entry.clsid)});
    table.push_back({prog_id + L"\\CurVer", L"", versioned});
    table.push_back({versioned, L"", prog_id});
    table.push_back({versioned + L"\\CLSID", L"", GuidText(*entry.clsid)});
  }
  const auto library_key = L"TypeLib\\" + library + L"\\" + kLibraryVersion;
  const auto folder = module_path.substr(0, module_path.find_last_of(L"\\/"));
  table.push_back({library_key, L"", L"ZETLoader"});
  table.push_back({library_key + L"\\0\\" + kTypeLibPlatform, L"", module_path});
  table.push_back({library_key + L"\\FLAGS", L"", L"0"});
  table.push_back({library_key + L"\\HELPDIR", L"", folder});
  for (const auto& entry : kInterfaces) {
    const auto key = L"Interface\\" + GuidText(*entry.iid);
    table.push_back({key, L"", entry.name});
    table.push_back({key + L"\\ProxyStubClsid", L"", kAutomationProxy});
    table.push_back({key + L"\\ProxyStubClsid32", L"", kAutomationProxy});
    table.push_back({key + L"\\TypeLib", L"", library});
    table.push_back({key + L"\\TypeLib", L"Version", kLibraryVersion});
  }
  return table;
}

void Register(Scope scope, const std::wstring& module_path) {
  try {
    for (const auto& value : RegistrationTable(module_path)) {
      const auto path = ClassesRoot() + L"\\" + value.key;
      Key key;
      CheckStatus(::RegCreateKeyExW(RootKey(scope), path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                    nullptr, key.put(), nullptr),
                  path);
      CheckStatus(::RegSetValueExW(key.get(), value.name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value.data.c_str()),
                                   static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t))),
                  path);
    }
  } catch (...) {
    try {
      Unregister(scope, module_path);
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

void Unregister(Scope scope, const std::wstring& module_path) {
  const auto table = RegistrationTable(module_path);
  for (auto value = table.rbegin(); value != table.rend(); ++value) {
    const auto path = ClassesRoot() + L"\\" + value->key;
    Key key;
    const LSTATUS opened = ::RegOpenKeyExW(RootKey(scope), path.c_str(), 0,
                                           KEY_QUERY_VALUE | KEY_SET_VALUE, key.put());
    if (opened == ERROR_FILE_NOT_FOUND) continue;
    CheckStatus(opened, path);
    // A value another registration has changed since (another copy of the DLL) stays.
    std::wstring stored;
    if (ReadValue(key.get(), value->name, stored) && stored == value->data) {
      const LSTATUS deleted = ::RegDeleteValueW(key.get(), value->name.c_str());
      if (deleted != ERROR_FILE_NOT_FOUND) CheckStatus(deleted, path);
    }
  }

  // Then the keys, the deepest first, as far as they are empty (a per-user registration may
  // have created CLSID, TypeLib and Interface themselves).
  std::set<std::wstring> keys;
  for (const auto& value : table) {
    for (auto key = value.key; !key.empty(); key = Parent(key)) keys.insert(key);
  }
  std::vector<std::wstring> deepest_first(keys.begin(), keys.end());
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
            });
  for (const auto& relative : deepest_first) {
    const auto path = ClassesRoot() + L"\\" + relative;
    bool empty = false;
    {
      Key key;
      if (::RegOpenKeyExW(RootKey(scope), path.c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
          ERROR_SUCCESS) {
        continue;
      }
      empty = IsEmptyKey(key.get());
    }
    if (empty) {
      const LSTATUS deleted = ::RegDeleteKeyW(RootKey(scope), path.c_str());
      if (deleted != ERROR_FILE_NOT_FOUND) CheckStatus(deleted, path);
    }
  }
}

}  // namespace zet::com::server
