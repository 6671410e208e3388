// Prints what DllRegisterServer (or DllInstall "user") writes for a DLL path, as a regedit
// file, so that an installer's registry table can be compared with the DLL's own.
//
//   zet_com_registration_table [--user] DLL_PATH

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "com/bstr.h"
#include "loader/com/registration.h"

namespace {

std::string Quoted(const std::wstring& text) {
  std::string out = "\"";
  for (const char c : zet::com::Narrow(text)) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  bool user = false;
  std::wstring path;
  for (int at = 1; at < argc; ++at) {
    const std::wstring arg = argv[at];
    if (arg == L"--user") {
      user = true;
    } else if (path.empty() && !arg.empty() && arg[0] != L'-') {
      path = arg;
    } else {
      path.clear();
      break;
    }
  }
  if (path.empty()) {
    std::fputs("usage: zet_com_registration_table [--user] DLL_PATH\n", stderr);
    return 2;
  }
  const std::string root =
      user ? "HKEY_CURRENT_USER\\Software\\Classes\\" : "HKEY_LOCAL_MACHINE\\Software\\Classes\\";
  // One block per key, in the order the keys first appear.
  std::vector<std::wstring> order;
  std::map<std::wstring, std::vector<zet::com::server::RegistryValue>> keys;
  for (const auto& value : zet::com::server::RegistrationTable(path)) {
    if (keys.find(value.key) == keys.end()) order.push_back(value.key);
    keys[value.key].push_back(value);
  }
  std::string out = "Windows Registry Editor Version 5.00\n";
  for (const auto& key : order) {
    out += "\n[" + root + zet::com::Narrow(key) + "]\n";
    for (const auto& value : keys[key]) {
      out += (value.name.empty() ? std::string("@") : Quoted(value.name)) + "=" +
             Quoted(value.data) + "\n";
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
