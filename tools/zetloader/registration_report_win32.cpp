#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/zetloader/registration_report.h"
#include "win32/text.h"
#include "win32/unique_handle.h"
#include "win32/windows_api.h"

namespace zet::tools {
namespace {

// The default value (or `name`) of a key of HKLM in `view`; empty when there is none.
std::wstring ReadString(const std::wstring& key, REGSAM view, const wchar_t* name = L"") {
  win32::unique_hkey opened;
  if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, opened.put()) !=
      ERROR_SUCCESS) {
    return L"";
  }
  wchar_t data[2048] = {};
  DWORD size = sizeof data - sizeof(wchar_t);
  DWORD type = 0;
  if (::RegQueryValueExW(opened.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data),
                         &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return L"";
  }
  return data;
}

// The machine a PE file is built for, from its headers.
std::string Bitness(const std::wstring& path) {
  std::ifstream file(std::filesystem::path(path), std::ios::binary);
  char dos[64] = {};
  if (!file.read(dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return "";
  const auto pe = *reinterpret_cast<const std::uint32_t*>(dos + 60);
  char header[6] = {};
  if (!file.seekg(pe) || !file.read(header, sizeof header) || header[0] != 'P' ||
      header[1] != 'E') {
    return "";
  }
  const auto machine = static_cast<unsigned>(static_cast<unsigned char>(header[4])) |
                       static_cast<unsigned>(static_cast<unsigned char>(header[5])) << 8;
  if (machine == IMAGE_FILE_MACHINE_I386) return "32-bit";
  if (machine == IMAGE_FILE_MACHINE_AMD64 || machine == IMAGE_FILE_MACHINE_ARM64) return "64-bit";
  return "";
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

bool IsWindows64() {
#ifdef _WIN64
  return true;
#else
  BOOL wow64 = FALSE;
  return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
#endif
}

}  // namespace

RegistrationReport ReadRegistrationReport() {
  RegistrationReport report;
  struct View {
    const char* name;
    REGSAM flag;
    const wchar_t* loader;  // where the package puts this view's loader, below its root
  };
  std::vector<View> views = {{"32-bit", KEY_WOW64_32KEY, L"ZETLoader\\ZET_Loader.dll"}};
  if (IsWindows64())
    views.push_back({"64-bit", KEY_WOW64_64KEY, L"ZETLoader\\x64\\ZET_Loader.dll"});
  // The x64 package keeps its root in the 64-bit view, the x86 package in the 32-bit one.
  std::wstring root;
  for (auto view = views.rbegin(); view != views.rend() && root.empty(); ++view) {
    root = ReadString(L"Software\\ZETLoader", view->flag, L"InstallRoot");
  }
  report.install_root = win32::Narrow(root);
  if (!root.empty() && root.back() != L'\\') root += L'\\';
  for (const auto& view : views) {
    for (const wchar_t* prog_id : {L"ZETLoader.Application", L"ZETLoader.AppConfig"}) {
      ClassRegistration entry;
      entry.view = view.name;
      entry.prog_id = win32::Narrow(prog_id);
      const auto clsid =
          ReadString(std::wstring(L"Software\\Classes\\") + prog_id + L"\\CLSID", view.flag);
      entry.clsid = win32::Narrow(clsid);
      const auto server =
          clsid.empty()
              ? std::wstring()
              : ReadString(L"Software\\Classes\\CLSID\\" + clsid + L"\\InprocServer32", view.flag);
      entry.server = win32::Narrow(server);
      if (!server.empty()) {
        const DWORD attributes = ::GetFileAttributesW(server.c_str());
        entry.exists =
            attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        if (entry.exists) entry.bitness = Bitness(server);
        // The x86 package puts the 32-bit loader where the x64 one does.
        entry.installed = !root.empty() && SamePath(server, root + view.loader);
      }
      report.classes.push_back(std::move(entry));
    }
  }
  return report;
}

}  // namespace zet::tools
