/*
 * Builds the table of registry values for one copy of the DLL, writes it, and takes it back
 * without harming other registered copies. Register writes the table entry by entry and calls
 * Unregister when a step fails. Unregister finds other copies through their InprocServer32 values
 * and lets PlanUnregistration compare their tables with its own. It then rewrites the values to
 * hand over, deletes those to remove, and finally deletes the keys left empty. The plan itself
 * does not touch the registry: which keys the two views share is answered by a function passed in.
 */
#include "loader/com/registration.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>
#include <utility>

#include "com/bstr.h"
#include "com/error.h"
#include "loader/com/ZETLoader.h"
#include "win32/module.h"
#include "win32/unique_handle.h"

namespace zet::com::server {
namespace {

// Dual interfaces are marshalled by the automation marshaller (PSOAInterface).
constexpr const wchar_t* kAutomationProxy = L"{00020424-0000-0000-C000-000000000046}";
// Used both as the name of the type library's version key and as the Version data that classes and
// interfaces refer to it by, so the two cannot drift apart.
constexpr const wchar_t* kLibraryVersion = L"1.0";

// The two bitnesses get different subkeys, so their paths stand side by side under one shared
// library key.
const wchar_t* TypeLibPlatform(Bitness bitness) {
  return bitness == Bitness::Bits64 ? L"win64" : L"win32";
}

struct ClassEntry {
  const CLSID* clsid;
  const wchar_t* prog_id;
};

// Drives both the table and the search for other copies: a class added here is registered and also
// looked up by OtherCopies.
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

// The braced form has 38 characters and a closing null, so 40 is enough.
std::wstring GuidText(const GUID& guid) {
  wchar_t text[40] = {};
  ::StringFromGUID2(guid, text, 40);
  return text;
}

std::wstring ClassesRoot() { return L"Software\\Classes"; }

HKEY RootKey(Scope scope) {
  return scope == Scope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// Turns a Win32 status into an HRESULT, so that ERROR_FILE_NOT_FOUND (2) is thrown as 0x80070002,
// with the key in the message.
void CheckStatus(LSTATUS status, const std::wstring& key) {
  if (status != ERROR_SUCCESS) {
    const HRESULT hr = HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    throw Error(hr, Narrow(key) + ": " + HresultText(hr));
  }
}

using Key = zet::win32::unique_hkey;

// Gives an empty string for a key without a backslash, which ends the walk up the tree in
// Unregister.
std::wstring Parent(const std::wstring& key) {
  const auto at = key.rfind(L'\\');
  return at == std::wstring::npos ? std::wstring() : key.substr(0, at);
}

// The stored REG_SZ value, or false when it is missing or of another type.
bool ReadValue(HKEY key, const std::wstring& name, std::wstring& data) {
  DWORD type = 0;
  DWORD size = 0;
  // The first call only asks for type and size; on failure data is left untouched.
  if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return false;
  }
  // One character more than the stored size, since a REG_SZ need not be stored with its closing
  // null. A size of 10 bytes gives 6 characters, or 12 bytes.
  std::wstring buffer(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &size) != ERROR_SUCCESS) {
    return false;
  }
  // The size now counts the bytes read. Closing nulls are stripped next, as the table's strings
  // have none and the comparison would fail otherwise.
  buffer.resize(size / sizeof(wchar_t));
  while (!buffer.empty() && buffer.back() == L'\0') buffer.pop_back();
  data = std::move(buffer);
  return true;
}

// Registry names compare without regard to case.
std::wstring Folded(std::wstring text) {
  for (auto& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// Compares only the texts, ignoring case. Two spellings of one file, such as its short and long
// names, count as different paths.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// The view of the other bitness, and the bitness of the DLLs registered there.
constexpr REGSAM kOtherView = kOwnBitness == Bitness::Bits64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY;
constexpr Bitness kOtherBitness =
    kOwnBitness == Bitness::Bits64 ? Bitness::Bits32 : Bitness::Bits64;

// The copies of the DLL other than `module_path` that the classes' InprocServer32 values name,
// in this view and in the other (on 32-bit Windows both are the same view).
std::vector<RegisteredCopy> OtherCopies(Scope scope, const std::wstring& module_path) {
  std::vector<RegisteredCopy> copies;
  // View 0 is the process's own and comes first, which settles both the bitness noted for a copy
  // and its rank in the plan.
  for (const REGSAM view : {REGSAM{0}, kOtherView}) {
    for (const auto& entry : kClasses) {
      const auto path = ClassesRoot() + L"\\CLSID\\" + GuidText(*entry.clsid) + L"\\InprocServer32";
      Key key;
      std::wstring server;
      if (::RegOpenKeyExW(RootKey(scope), path.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) !=
              ERROR_SUCCESS ||
          !ReadValue(key.get(), L"", server) || SamePath(server, module_path)) {
        continue;
      }
      // Both classes normally name the same DLL, so a copy turns up twice. Where both views are
      // one, it turns up again in the second round, and the entry from the own view stands.
      const bool known = std::any_of(copies.begin(), copies.end(), [&](const RegisteredCopy& copy) {
        return SamePath(copy.module_path, server);
      });
      if (!known) copies.push_back({server, view == 0 ? kOwnBitness : kOtherBitness, view != 0});
    }
  }
  return copies;
}

// The kernel's name of an open key, which tells which physical key a view's path leads to.
std::wstring KernelName(HKEY key) {
  using QueryKey = LONG(NTAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<QueryKey>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
  constexpr int kKeyNameInformation = 3;
  struct {
    ULONG length;
    wchar_t name[2048];
  } information = {};
  ULONG size = 0;
  // A failure, including a name too long for the buffer, gives an empty string, which the caller
  // reads as unknown.
  if (query == nullptr ||
      query(key, kKeyNameInformation, &information, sizeof information, &size) < 0) {
    return L"";
  }
  // The length is in bytes and the name has no closing null, hence the division and the explicit
  // length.
  return std::wstring(information.name, information.length / sizeof(wchar_t));
}

// Whether the 32- and 64-bit views reach the same key (Windows 7 and later for the ProgIDs and
// the type library; Wine keeps all of the classes apart). A key that cannot be told counts as
// shared, so that unregistration keeps what another copy might need.
bool SameKeyInBothViews(Scope scope, const std::wstring& relative) {
  const auto path = ClassesRoot() + L"\\" + relative;
  Key own;
  Key other;
  // A key that does not open in both views counts as not shared; only an unreadable name leads to
  // the cautious answer below.
  if (::RegOpenKeyExW(RootKey(scope), path.c_str(), 0, KEY_QUERY_VALUE, own.put()) !=
          ERROR_SUCCESS ||
      ::RegOpenKeyExW(RootKey(scope), path.c_str(), 0, KEY_QUERY_VALUE | kOtherView, other.put()) !=
          ERROR_SUCCESS) {
    return false;
  }
  const auto own_name = KernelName(own.get());
  // Where the views are apart, one of the two names contains Wow6432Node and the other does not.
  return own_name.empty() || Folded(own_name) == Folded(KernelName(other.get()));
}

// The size is in bytes and includes the closing null: "1.0" is written as 8 bytes. The path serves
// only the error message.
void WriteValue(HKEY key, const std::wstring& path, const RegistryValue& value) {
  CheckStatus(::RegSetValueExW(key, value.name.c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value.data.c_str()),
                               static_cast<DWORD>((value.data.size() + 1) * sizeof(wchar_t))),
              path);
}

// A key that cannot be queried counts as not empty, so it is kept.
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

// Yields 43 values: 12 for each of the two classes, 4 for the type library and 5 for each of the
// three interfaces. The bitness changes nothing but the name of the win32 or win64 key; the path
// goes into the InprocServer32 values and that key, and its folder into HELPDIR.
std::vector<RegistryValue> RegistrationTable(const std::wstring& module_path, Bitness bitness) {
  const auto library = GuidText(LIBID_ZETLoader);
  std::vector<RegistryValue> table;
  for (const auto& entry : kClasses) {
    const std::wstring prog_id = entry.prog_id;
    const std::wstring versioned = prog_id + L".1";
    const auto clsid_key = L"CLSID\\" + GuidText(*entry.clsid);
    table.push_back({clsid_key, L"", prog_id});
    table.push_back({clsid_key + L"\\InprocServer32", L"", module_path});
    // COM runs such objects in a single-threaded apartment. A process can have several of these,
    // so state shared between objects still needs its own locking.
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
  // The loader's folder, which both bitnesses' copies of one installation share: HELPDIR is one
  // value for both views.
  const auto folder = win32::LoaderFolderOf(module_path);
  table.push_back({library_key, L"", L"ZETLoader"});
  // The 0 is the language-neutral locale of the library.
  table.push_back({library_key + L"\\0\\" + TypeLibPlatform(bitness), L"", module_path});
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
      // Creates missing parent keys as well and opens a key that already exists, so registering
      // again simply overwrites the values.
      CheckStatus(::RegCreateKeyExW(RootKey(scope), path.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                                    nullptr, key.put(), nullptr),
                  path);
      WriteValue(key.get(), path, value);
    }
  } catch (...) {
    try {
      // This removes whatever matches this DLL's table, which includes values left by an earlier
      // registration of the same path.
      Unregister(scope, module_path);
    } catch (...) {
      // The first failure is the one to report.
    }
    throw;
  }
}

// Example: the other view holds a copy from another folder. Its CLSID values are skipped, as the
// views do not share them. The ProgID values agree with ours, so they go into neither list and
// stay. HELPDIR differs and is handed over. Our win64 value has no counterpart beside its win32
// one and is removed.
UnregistrationPlan PlanUnregistration(
    const std::wstring& module_path, Bitness bitness, const std::vector<RegisteredCopy>& others,
    const std::function<bool(const std::wstring& key)>& shared_between_views) {
  std::map<std::pair<std::wstring, std::wstring>, RegistryValue> needed;
  for (const auto& copy : others) {
    for (auto& value : RegistrationTable(copy.module_path, copy.bitness)) {
      if (copy.other_view && !shared_between_views(value.key)) continue;
      // emplace keeps the first entry for a key and name, so when several copies want different
      // data, the one listed first in others wins.
      needed.emplace(std::make_pair(Folded(value.key), Folded(value.name)), std::move(value));
    }
  }
  UnregistrationPlan plan;
  for (auto& value : RegistrationTable(module_path, bitness)) {
    const auto found = needed.find({Folded(value.key), Folded(value.name)});
    if (found == needed.end()) {
      plan.remove.push_back(std::move(value));
    } else if (found->second.data != value.data) {
      plan.hand_over.push_back(found->second);
    }
  }
  return plan;
}

void Unregister(Scope scope, const std::wstring& module_path) {
  // The plan is finished before anything changes. SameKeyInBothViews has to open the keys it
  // judges, and a key already deleted would count as not shared.
  const auto plan = PlanUnregistration(
      module_path, kOwnBitness, OtherCopies(scope, module_path),
      [scope](const std::wstring& key) { return SameKeyInBothViews(scope, key); });
  const auto mine = RegistrationTable(module_path);
  // Looks up our own data by key and name and does not compare with the value passed in, because a
  // value to hand over carries the other copy's data.
  auto holds_mine = [&](HKEY key, const RegistryValue& value) {
    std::wstring stored;
    return ReadValue(key, value.name, stored) &&
           std::any_of(mine.begin(), mine.end(), [&](const RegistryValue& own) {
             return Folded(own.key) == Folded(value.key) &&
                    Folded(own.name) == Folded(value.name) && own.data == stored;
           });
  };
  for (const auto& value : plan.hand_over) {
    const auto path = ClassesRoot() + L"\\" + value.key;
    Key key;
    // A key that does not open is passed over here whatever the reason; the removal below forgives
    // only a missing one.
    if (::RegOpenKeyExW(RootKey(scope), path.c_str(), 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        key.put()) != ERROR_SUCCESS ||
        !holds_mine(key.get(), value)) {
      continue;
    }
    WriteValue(key.get(), path, value);
  }
  for (auto value = plan.remove.rbegin(); value != plan.remove.rend(); ++value) {
    const auto path = ClassesRoot() + L"\\" + value->key;
    Key key;
    const LSTATUS opened = ::RegOpenKeyExW(RootKey(scope), path.c_str(), 0,
                                           KEY_QUERY_VALUE | KEY_SET_VALUE, key.put());
    if (opened == ERROR_FILE_NOT_FOUND) continue;
    CheckStatus(opened, path);
    // A value another registration has changed since (another copy of the DLL) stays.
    if (holds_mine(key.get(), *value)) {
      const LSTATUS deleted = ::RegDeleteValueW(key.get(), value->name.c_str());
      // A value that vanished between the check and the deletion is as good as removed.
      if (deleted != ERROR_FILE_NOT_FOUND) CheckStatus(deleted, path);
    }
  }

  // Then the keys, the deepest first, as far as they are empty (a per-user registration may
  // have created CLSID, TypeLib and Interface themselves).
  std::set<std::wstring> keys;
  // Goes by the whole table, not just by what was removed, and adds all parents. Some keys, such
  // as the 0 below the library version, hold no value in the table and would otherwise be left
  // behind.
  for (const auto& value : mine) {
    for (auto key = value.key; !key.empty(); key = Parent(key)) keys.insert(key);
  }
  std::vector<std::wstring> deepest_first(keys.begin(), keys.end());
  // Depth is the number of backslashes: a ProgID key below a class has 2, the class key 1 and
  // CLSID 0. Children thus go first, and a parent they leave empty is seen as empty when its turn
  // comes.
  std::sort(deepest_first.begin(), deepest_first.end(),
            [](const std::wstring& a, const std::wstring& b) {
              return std::count(a.begin(), a.end(), L'\\') > std::count(b.begin(), b.end(), L'\\');
            });
  for (const auto& relative : deepest_first) {
    const auto path = ClassesRoot() + L"\\" + relative;
    bool empty = false;
    {
      // The inner block closes this handle before the deletion, as Windows removes a deleted key
      // only once its last handle is closed.
      Key key;
      if (::RegOpenKeyExW(RootKey(scope), path.c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
          ERROR_SUCCESS) {
        continue;
      }
      empty = IsEmptyKey(key.get());
    }
    if (empty) {
      // RegDeleteKeyW refuses a key with subkeys, so a subkey added since the test makes this fail
      // and is not lost.
      const LSTATUS deleted = ::RegDeleteKeyW(RootKey(scope), path.c_str());
      if (deleted != ERROR_FILE_NOT_FOUND) CheckStatus(deleted, path);
    }
  }
}

}  // namespace zet::com::server
