// The Windows Installer package of this build's architecture under Wine's msiexec: what it puts
// on disk and in the registry, the script client against the installed loader, the root set on
// the command line, upgrades, a refused downgrade, and a removal that leaves nothing behind.

// clang-format off
#include <windows.h>
// msi.h needs the types of windows.h.
#include <msi.h>
#include <msiquery.h>
// clang-format on

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "com_test_support.h"
#include "loader/com/registration.h"

namespace zet::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;

const std::wstring kClasses = L"Software\\Classes";
const std::wstring kSettings = L"Software\\VB and VBA Program Settings\\ZETLOADER";
// What the package installs in the loader's folder.
const wchar_t* const kLoaderFiles[] = {ZET_MSI_FILES};

std::string Utf8(const std::wstring& text) { return com::Narrow(text); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH] = {};
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return folder;
}

std::wstring TempFolder() {
  wchar_t folder[MAX_PATH] = {};
  ::GetTempPathW(MAX_PATH, folder);
  return folder;
}

// The program files folder of this process's architecture, where the package of the same
// architecture installs by default.
std::wstring ProgramFiles() {
  wchar_t folder[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
  return folder;
}

std::string ReadText(const std::wstring& path) {
  std::ifstream in(fs::path(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file Windows tools write: UTF-16 (little-endian, with its byte order mark) or ANSI.
std::string ReadLog(const std::wstring& path) {
  const auto bytes = ReadText(path);
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF ||
      static_cast<unsigned char>(bytes[1]) != 0xFE) {
    return bytes;
  }
  std::wstring text;
  for (size_t at = 2; at + 1 < bytes.size(); at += 2) {
    text += static_cast<wchar_t>(static_cast<unsigned char>(bytes[at]) |
                                 static_cast<unsigned char>(bytes[at + 1]) << 8);
  }
  return Utf8(text);
}

// A registry export as the registry editor writes it (UTF-16), one entry per key with its value
// lines, so that two exports compare key by key.
using RegistryExport = std::map<std::string, std::string>;

RegistryExport Export(const std::wstring& key) {
  const auto file =
      TempFolder() + L"zetmsi-export-" + std::to_wstring(::GetCurrentProcessId()) + L".reg";
  // regedit in the Windows folder is the system's own architecture: it sees both views.
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  const auto run = RunProgram(L"\"" + std::wstring(windows) + L"\\regedit.exe\" /e \"" + file +
                              L"\" \"" + key + L"\"");
  EXPECT_EQ(run.exit_code, 0u) << run.output;
  const auto text = ReadLog(file);
  fs::remove(file);
  RegistryExport result;
  std::string current;
  for (auto line : Lines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line.front() == '[') {
      current = line;
      result[current];
    } else if (!current.empty()) {
      result[current] += line + "\n";
    }
  }
  return result;
}

// What changes in an export for reasons of the system's own: Windows Installer's stores, which
// every Windows has and Wine's msi creates on its first installation (they stay, empty, when the
// last product goes), the network adapters, which Wine lists when a program first asks, and the
// font lists, which Wine fills when the prefix's first window program (a test running beside
// this one) starts.
bool IsSystemsOwn(const std::string& key, const std::string& values) {
  const std::string machine = "[HKEY_LOCAL_MACHINE\\Software\\";
  return (values.empty() && key.rfind(machine + "Classes\\Installer", 0) == 0) ||
         key.rfind(machine + "Microsoft\\Windows NT\\CurrentVersion\\NetworkCards", 0) == 0 ||
         key == machine + "Microsoft\\Windows\\CurrentVersion\\Fonts]" ||
         key == machine + "Microsoft\\Windows NT\\CurrentVersion\\Fonts]";
}

// What differs between two exports: "+key" / "-key" / "~key" lines.
std::vector<std::string> Differences(const RegistryExport& before, const RegistryExport& after) {
  std::vector<std::string> out;
  for (const auto& [key, values] : after) {
    const auto found = before.find(key);
    if (IsSystemsOwn(key, values)) continue;
    if (found == before.end()) {
      out.push_back("+" + key + "\n" + values);
    } else if (found->second != values) {
      out.push_back("~" + key + "\n" + found->second + "->\n" + values);
    }
  }
  for (const auto& [key, values] : before) {
    if (after.count(key) == 0 && !IsSystemsOwn(key, values)) out.push_back("-" + key);
  }
  return out;
}

// ASCII upper case, for registry key names (all of the package's are ASCII).
std::string Upper(std::string text) {
  for (auto& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// A snapshot entry with its key part (before "|") upper-cased.
std::string KeyUpper(const std::string& path) {
  const auto bar = path.find('|');
  return Upper(path.substr(0, bar)) + path.substr(bar);
}

// What the package adds below the classes key of this process's view of HKLM, in the form of
// Snapshot(): the table of DllRegisterServer for `dll` and each of its keys that was missing.
RegistrySnapshot ExpectedAdditions(const std::wstring& dll, const RegistrySnapshot& before) {
  std::set<std::string> existing;
  for (const auto& entry : before) existing.insert(KeyUpper(entry.first));
  RegistrySnapshot expected;
  for (const auto& value : com::server::RegistrationTable(dll)) {
    const auto key = Utf8(kClasses + L"\\" + value.key);
    expected[Upper(key) + "|" + Utf8(value.name)] = Utf8(value.data);
    for (auto at = key.size(); at > kClasses.size(); at = key.rfind('\\', at - 1)) {
      const auto marker = key.substr(0, at) + "|<key>";
      if (existing.count(KeyUpper(marker)) == 0) expected[KeyUpper(marker)] = "";
    }
  }
  return expected;
}

// The entries in which two snapshots differ, "-" for the first's, "+" for the second's.
std::vector<std::string> Mismatches(const RegistrySnapshot& first, const RegistrySnapshot& second) {
  std::vector<std::string> out;
  for (const auto& [path, data] : first) {
    const auto found = second.find(path);
    if (found == second.end() || found->second != data) out.push_back("-" + path + "=" + data);
  }
  for (const auto& [path, data] : second) {
    const auto found = first.find(path);
    if (found == first.end() || found->second != data) out.push_back("+" + path + "=" + data);
  }
  return out;
}

// What was added or changed, apart from Windows Installer's record of the product.
// A 32-bit process sees the redirected classes twice, under their own names and below
// Wow6432Node; only the first count. Key names compare without regard to case.
RegistrySnapshot Added(const RegistrySnapshot& before, const RegistrySnapshot& after) {
  RegistrySnapshot added;
  for (const auto& [path, data] : after) {
    const auto upper = Upper(path);
    if (upper.rfind(Upper(Utf8(kClasses)) + "\\INSTALLER", 0) == 0 ||
        upper.rfind(Upper(Utf8(kClasses)) + "\\WOW6432NODE", 0) == 0) {
      continue;
    }
    const auto found = before.find(path);
    if (found == before.end() || found->second != data) added[KeyUpper(path)] = data;
  }
  return added;
}

std::string ModuleString(const std::wstring& path, const wchar_t* name) {
  DWORD ignored = 0;
  std::vector<BYTE> data(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
  if (data.empty() ||
      !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data())) {
    return "<no version information>";
  }
  void* text = nullptr;
  UINT length = 0;
  const auto sub_block = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
  if (!::VerQueryValueW(data.data(), sub_block.c_str(), &text, &length)) return "<missing>";
  return Utf8(static_cast<const wchar_t*>(text));
}

// major.minor.revision of the module's FILEVERSION (major, minor, 0, revision).
std::string ModuleVersion(const std::wstring& path) {
  DWORD ignored = 0;
  std::vector<BYTE> data(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (data.empty() ||
      !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data.size()), data.data()) ||
      !::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length)) {
    return "<no version information>";
  }
  return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
         std::to_string(LOWORD(fixed->dwFileVersionLS));
}

std::string PackageComments(const std::wstring& package) {
  MSIHANDLE info = 0;
  if (::MsiGetSummaryInformationW(0, package.c_str(), 0, &info) != ERROR_SUCCESS) return "<none>";
  UINT type = 0;
  wchar_t text[512] = {};
  DWORD length = 512;
  ::MsiSummaryInfoGetPropertyW(info, PIDSI_COMMENTS, &type, nullptr, nullptr, text, &length);
  ::MsiCloseHandle(info);
  return Utf8(text);
}

// The message a package shows when its launch condition `condition` fails.
std::string LaunchConditionMessage(const std::wstring& package, const std::string& condition) {
  MSIHANDLE database = 0;
  if (::MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) {
    return "<cannot open>";
  }
  std::string message = "<no such launch condition>";
  MSIHANDLE view = 0;
  if (::MsiDatabaseOpenViewW(database, L"SELECT `Condition`, `Description` FROM `LaunchCondition`",
                             &view) == ERROR_SUCCESS &&
      ::MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    MSIHANDLE record = 0;
    while (::MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      wchar_t text[1024] = {};
      DWORD length = 1024;
      ::MsiRecordGetStringW(record, 1, text, &length);
      if (Utf8(text) == condition) {
        length = 1024;
        ::MsiRecordGetStringW(record, 2, text, &length);
        message = Utf8(text);
      }
      ::MsiCloseHandle(record);
    }
  }
  if (view != 0) ::MsiCloseHandle(view);
  ::MsiCloseHandle(database);
  return message;
}

// The product codes installed under an upgrade code, by default the package's.
std::vector<std::wstring> RelatedProducts(const wchar_t* upgrade_code = ZET_MSI_UPGRADE_CODE) {
  std::vector<std::wstring> products;
  wchar_t product[39] = {};
  for (DWORD index = 0; ::MsiEnumRelatedProductsW(upgrade_code, 0, index, product) == ERROR_SUCCESS;
       ++index) {
    products.emplace_back(product);
  }
  return products;
}

std::string ProductInfo(const std::wstring& product, const wchar_t* property) {
  wchar_t text[512] = {};
  DWORD length = 512;
  if (::MsiGetProductInfoW(product.c_str(), property, text, &length) != ERROR_SUCCESS) {
    return "<missing>";
  }
  return Utf8(text);
}

class Installer : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    scratch_ = TempFolder() + L"zetmsi-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
               com::Widen(test->name());
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    ASSERT_TRUE(RelatedProducts().empty()) << "a ZETLoader package is installed already";
    // Wine registers the script runtime's classes when a script first uses them; that happens
    // now, so that the exports below show only what the package does.
    const auto warm_up = scratch_ + L"\\warm-up.vbs";
    std::ofstream(fs::path(warm_up)) << "CreateObject(\"Scripting.Dictionary\").Add 1, 1\n";
    RunProgram(L"\"" + SystemFolder() + L"\\cscript.exe\" //nologo \"" + warm_up + L"\"");
    machine_before_ = Export(L"HKEY_LOCAL_MACHINE\\Software");
    user_classes_before_ = Export(L"HKEY_CURRENT_USER\\Software\\Classes");
  }

  void TearDown() override {
    // Whatever a failed test left installed goes, so the next test starts clean.
    auto products = RelatedProducts();
#ifdef ZET_MSI_X86
    for (const auto& product : RelatedProducts(ZET_MSI_X86_UPGRADE_CODE))
      products.push_back(product);
#endif
    for (const auto& product : products) {
      RunProgram(Msiexec() + L" /x " + product + L" /qn");
    }
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
    for (const auto& root : roots_) fs::remove_all(root, ignored);
  }

  static std::wstring Msiexec() { return L"\"" + SystemFolder() + L"\\msiexec.exe\""; }

  // msiexec with a verbose log; returns its exit code, the log in `log_text`.
  DWORD Run(const std::wstring& arguments) {
    const auto log = scratch_ + L"\\msiexec-" + std::to_wstring(++runs_) + L".log";
    const auto run = RunProgram(Msiexec() + L" " + arguments + L" /qn /l*v \"" + log + L"\"");
    log_text = run.output + ReadLog(log);
    return run.exit_code;
  }

  DWORD Install(const std::wstring& package, const std::wstring& properties = L"") {
    return Run(L"/i \"" + package + L"\"" + (properties.empty() ? L"" : L" " + properties));
  }

  // A root that the test removes afterwards, with the sample's applications (not its loader
  // folder) placed in it as an administrator would.
  std::wstring RootWithApplications(const std::wstring& root) {
    roots_.push_back(root);
    fs::create_directories(root);
    for (const auto& entry : fs::directory_iterator(HostPath(ZET_SOURCE_DIR "/examples/install"))) {
      if (entry.is_directory() && entry.path().filename() != L"ZETLoader") {
        fs::copy(entry.path(), root + L"\\" + entry.path().filename().wstring(),
                 fs::copy_options::recursive);
      }
    }
    return root;
  }

  // The loader's files and the registry as they must stand after installing into `root`.
  void ExpectInstalledIn(const std::wstring& root) {
    const auto folder = root + L"\\ZETLoader";
    for (const auto* file : kLoaderFiles) {
      EXPECT_TRUE(fs::is_regular_file(folder + L"\\" + file)) << Utf8(folder) << "\\" << Utf8(file);
    }
    EXPECT_EQ(ReadText(folder + L"\\ZETLoad16.cfg"),
              ReadText(HostPath(ZET_SOURCE_DIR "/examples/install/ZETLoader/ZETLoad16.cfg")));
    EXPECT_EQ(fs::file_size(folder + L"\\ZET_Loader.dll"),
              fs::file_size(HostPath(ZET_BINARY_DIR "/bin/ZET_Loader.dll")));
    // Exactly what DllRegisterServer writes for the installed DLL, and nothing else.
    EXPECT_THAT(Mismatches(ExpectedAdditions(folder + L"\\ZET_Loader.dll", classes_before_),
                           Added(classes_before_, Snapshot(HKEY_LOCAL_MACHINE, kClasses))),
                ::testing::IsEmpty());
  }

  // The script client a host runs against the root, under cscript of this architecture unless
  // another is named.
  std::vector<std::string> RunScriptClient(const std::wstring& root,
                                           const std::wstring& cscript = SystemFolder() +
                                                                         L"\\cscript.exe") {
    const auto run =
        RunProgram(L"\"" + cscript + L"\" //nologo \"" +
                   HostPath(ZET_SOURCE_DIR "/tests/com/client.vbs") + L"\" \"" + root + L"\"");
    return Lines(run.output);
  }

  void ExpectRemovedFrom(const std::wstring& root) {
    std::vector<std::string> left;
    if (fs::exists(root + L"\\ZETLoader")) {
      left.push_back("ZETLoader");
      for (const auto& entry : fs::recursive_directory_iterator(root + L"\\ZETLoader")) {
        left.push_back(Utf8(entry.path().wstring()));
      }
    }
    EXPECT_THAT(left, ::testing::IsEmpty());
    EXPECT_THAT(Differences(machine_before_, Export(L"HKEY_LOCAL_MACHINE\\Software")),
                ::testing::IsEmpty());
    EXPECT_THAT(Differences(user_classes_before_, Export(L"HKEY_CURRENT_USER\\Software\\Classes")),
                ::testing::IsEmpty());
  }

  void TakeClassesSnapshot() { classes_before_ = Snapshot(HKEY_LOCAL_MACHINE, kClasses); }

  std::wstring scratch_;
  std::string log_text;
  RegistrySnapshot classes_before_;

 private:
  RegistryExport machine_before_;
  RegistryExport user_classes_before_;
  std::vector<std::wstring> roots_;
  int runs_ = 0;
};

TEST_F(Installer, InstallsUnderProgramFilesServesTheScriptClientAndIsRemovedCompletely) {
  const auto package = HostPath(ZET_MSI);
  const auto root = ProgramFiles() + L"\\ZET";
  TakeClassesSnapshot();
  ASSERT_EQ(Install(package), 0u) << log_text;
  ExpectInstalledIn(root);

  // The package tells what the DLL's version information tells.
  const auto dll = root + L"\\ZETLoader\\ZET_Loader.dll";
  const auto products = RelatedProducts();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_INSTALLEDPRODUCTNAME),
            ModuleString(dll, L"ProductName"));
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_VERSIONSTRING), ModuleVersion(dll));
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_PUBLISHER), ModuleString(dll, L"CompanyName"));
  EXPECT_EQ(PackageComments(package), ModuleString(dll, L"LegalCopyright"));
  EXPECT_EQ(ModuleVersion(dll), ZET_VERSION);

  // An application placed beside the loader is found and loaded by the host's script client.
  RootWithApplications(root);
  const auto lines = RunScriptClient(root);
  ASSERT_THAT(lines, Contains("done"));
  EXPECT_THAT(lines, Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)));
  EXPECT_THAT(lines, Contains("host: LoadDVB " + Utf8(root) + "\\Bemassung\\Bemassung.dvb"));
  EXPECT_THAT(lines, Contains(HasSubstr("\\BEMASSUNG\\BEMASSUNG.CUI")));
  EXPECT_THAT(lines, Contains(HasSubstr("host: SendCommand (load ")));

  // The users' stored choices and the applications stay when the package goes.
  const auto choices = Snapshot(HKEY_CURRENT_USER, kSettings);
  EXPECT_FALSE(choices.empty());
  ASSERT_EQ(Run(L"/x \"" + package + L"\""), 0u) << log_text;
  ExpectRemovedFrom(root);
  EXPECT_TRUE(RelatedProducts().empty());
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, kSettings), choices);
  EXPECT_TRUE(fs::is_regular_file(root + L"\\Bemassung\\ZETLoad16.cfg"));
}

TEST_F(Installer, TheRootSetOnTheCommandLineTakesTheFilesAndTheRegisteredPaths) {
  const auto root = RootWithApplications(scratch_ + L"\\CAD Stations\\ZET");
  TakeClassesSnapshot();
  ASSERT_EQ(Install(HostPath(ZET_MSI), L"ZETROOT=\"" + root + L"\""), 0u) << log_text;
  ExpectInstalledIn(root);
  EXPECT_FALSE(fs::exists(ProgramFiles() + L"\\ZET\\ZETLoader"));
  const auto lines = RunScriptClient(root);
  EXPECT_THAT(lines, Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)));

  ASSERT_EQ(Run(L"/x \"" + HostPath(ZET_MSI) + L"\""), 0u) << log_text;
  ExpectRemovedFrom(root);
  EXPECT_TRUE(fs::is_directory(root + L"\\Bemassung"));
}

TEST_F(Installer, ANewerVersionReplacesTheOlderOneAndAnOlderOneIsRefused) {
  const auto root = ProgramFiles() + L"\\ZET";
  TakeClassesSnapshot();
  ASSERT_EQ(Install(HostPath(ZET_MSI)), 0u) << log_text;
  ASSERT_EQ(Install(HostPath(ZET_MSI_NEXT)), 0u) << log_text;
  auto products = RelatedProducts();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_VERSIONSTRING), ZET_NEXT_VERSION);
  ExpectInstalledIn(root);

  EXPECT_EQ(Install(HostPath(ZET_MSI)), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  EXPECT_THAT(log_text, HasSubstr("WIX_DOWNGRADE_DETECTED = " + Utf8(products[0])));
  // Wine's msiexec logs no launch condition's text; the package holds the message it shows.
  EXPECT_EQ(LaunchConditionMessage(HostPath(ZET_MSI), "NOT WIX_DOWNGRADE_DETECTED"),
            "A newer version of ZETLoader is already installed on this computer. To install "
            "version " ZET_VERSION
            ", remove the newer version first (Control Panel, Programs and "
            "Features).");
  products = RelatedProducts();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_VERSIONSTRING), ZET_NEXT_VERSION);
  ExpectInstalledIn(root);

  ASSERT_EQ(Run(L"/x \"" + HostPath(ZET_MSI_NEXT) + L"\""), 0u) << log_text;
  ExpectRemovedFrom(root);
  EXPECT_TRUE(RelatedProducts().empty());
}

#ifdef ZET_MSI_X86
TEST_F(Installer, TheThirtyTwoBitPackageStandsBesideTheSixtyFourBitOne) {
  const auto x86_package = HostPath(ZET_MSI_X86);
  if (!fs::is_regular_file(x86_package)) GTEST_SKIP() << "build the win32 preset first";
  wchar_t x86_files[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"ProgramFiles(x86)", x86_files, MAX_PATH);
  const auto root = RootWithApplications(ProgramFiles() + L"\\ZET");
  const auto x86_root = RootWithApplications(std::wstring(x86_files) + L"\\ZET");
  ASSERT_EQ(Install(HostPath(ZET_MSI)), 0u) << log_text;
  ASSERT_EQ(Install(x86_package), 0u) << log_text;
  EXPECT_EQ(RelatedProducts().size(), 1u);
  EXPECT_EQ(RelatedProducts(ZET_MSI_X86_UPGRADE_CODE).size(), 1u);
  EXPECT_EQ(ModuleVersion(x86_root + L"\\ZETLoader\\ZET_Loader.dll"), ZET_VERSION);

  // Each host architecture's script client finds its own loader and root.
  const auto x86_cscript = [&] {
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    return std::wstring(windows) + L"\\SysWOW64\\cscript.exe";
  }();
  EXPECT_THAT(RunScriptClient(root),
              Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)));
  EXPECT_THAT(RunScriptClient(x86_root, x86_cscript),
              Contains("InitLoader ShowForm False: 0 [] root " + Utf8(x86_root)));

  // Removing the 64-bit package leaves the 32-bit loader working.
  ASSERT_EQ(Run(L"/x \"" + HostPath(ZET_MSI) + L"\""), 0u) << log_text;
  EXPECT_FALSE(fs::exists(root + L"\\ZETLoader"));
  EXPECT_THAT(RunScriptClient(x86_root, x86_cscript),
              Contains("InitLoader ShowForm False: 0 [] root " + Utf8(x86_root)));
  ASSERT_EQ(Run(L"/x \"" + x86_package + L"\""), 0u) << log_text;
  ExpectRemovedFrom(x86_root);
  EXPECT_TRUE(RelatedProducts(ZET_MSI_X86_UPGRADE_CODE).empty());
}
#endif

}  // namespace
}  // namespace zet::testing
