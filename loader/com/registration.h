#pragma once

// What ZET_Loader.dll writes to the registry to be found: one table of values below a classes
// root (HKLM\Software\Classes for the machine, HKCU\Software\Classes for one user). An installer
// that writes the classes itself must write exactly these values (see the dump program).
//
// On 64-bit Windows the 32- and 64-bit DLL each register in their own registry view. Since
// Windows 7 the views share every key of the table except CLSID and Interface: the ProgIDs and
// the type library's name, FLAGS and HELPDIR are one set of values for both. Unregistering one
// copy therefore leaves every value that another registered copy (in either view) still needs.

#include <functional>
#include <string>
#include <vector>

namespace zet::com::server {

enum class Scope { Machine, User };

struct RegistryValue {
  std::wstring key;   // below the classes root
  std::wstring name;  // empty for the key's default value
  std::wstring data;  // REG_SZ
};

enum class Bitness { Bits32, Bits64 };
#ifdef _WIN64
constexpr Bitness kOwnBitness = Bitness::Bits64;
#else
constexpr Bitness kOwnBitness = Bitness::Bits32;
#endif

// Every value registration writes, parents before children, for the DLL of `bitness` at
// `module_path`.
std::vector<RegistryValue> RegistrationTable(const std::wstring& module_path,
                                             Bitness bitness = kOwnBitness);

// Another registered copy of the DLL, as unregistration finds it through the classes'
// InprocServer32 values.
struct RegisteredCopy {
  std::wstring module_path;
  Bitness bitness = kOwnBitness;
  bool other_view = false;  // registered in the other registry view than the one being cleaned
};

// What unregistering `module_path` does to its table's values, each only where the value still
// holds what this copy wrote: `remove` the values no copy in `others` has with the same key and
// name in a key it sees too (every key of the same view; of the other view only the keys
// `shared_between_views` says the views share), and `hand_over` the values another copy needs
// with other data (a shared HELPDIR of another installation), written with that copy's data.
struct UnregistrationPlan {
  std::vector<RegistryValue> remove;
  std::vector<RegistryValue> hand_over;  // the other copy's values
};
UnregistrationPlan PlanUnregistration(
    const std::wstring& module_path, Bitness bitness, const std::vector<RegisteredCopy>& others,
    const std::function<bool(const std::wstring& key)>& shared_between_views);

// Writes the table. On failure what was written is taken back and com::Error is thrown.
void Register(Scope scope, const std::wstring& module_path);
// Removes the values of the table that still hold what registration wrote and that no other
// registered copy needs, then every key of the table left empty. Missing keys and values are no
// failure; throws com::Error for others.
void Unregister(Scope scope, const std::wstring& module_path);

}  // namespace zet::com::server
