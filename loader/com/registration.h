#pragma once

// What ZET_Loader.dll writes to the registry to be found: one table of values below a classes
// root (HKLM\Software\Classes for the machine, HKCU\Software\Classes for one user). An installer
// that writes the classes itself must write exactly these values (see the dump program).

#include <string>
#include <vector>

namespace zet::com::server {

enum class Scope { Machine, User };

struct RegistryValue {
  std::wstring key;   // below the classes root
  std::wstring name;  // empty for the key's default value
  std::wstring data;  // REG_SZ
};

// Every value registration writes, parents before children, for the DLL at `module_path`.
std::vector<RegistryValue> RegistrationTable(const std::wstring& module_path);

// Writes the table. On failure what was written is taken back and com::Error is thrown.
void Register(Scope scope, const std::wstring& module_path);
// Removes the values of the table that still hold what registration wrote, then every key of
// the table left empty. Missing keys and values are no failure; throws com::Error for others.
void Unregister(Scope scope, const std::wstring& module_path);

}  // namespace zet::com::server
