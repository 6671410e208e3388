// The Windows Installer package of this build's architecture under Wine's msiexec: what it puts
// on disk and in the registry, the script clients of both bitnesses against the installed
// loaders, the root set on the command line, upgrades, a refused downgrade, the x64 package
// taking over from the x86 one, a stray copy's unregistration and the repair, and a removal that
// leaves nothing behind.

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

// Everything below the keys the package writes to, in both registry views: its own key and each
// key of the classes table, below the machine's and the user's classes. Other tests that write
// elsewhere in the registry at the same time cannot disturb a comparison of two of these.
RegistrySnapshot PackageKeys() {
  std::set<std::wstring> tops;
  for (const auto& value : com::server::RegistrationTable(L"C:\\x.dll")) {
    const auto first = value.key.find(L'\\');
    const auto head = value.key.substr(0, first);
    const bool by_id = head == L"CLSID" || head == L"TypeLib" || head == L"Interface";
    tops.insert(by_id ? value.key.substr(0, value.key.find(L'\\', first + 1)) : head);
  }
  RegistrySnapshot snapshot;
  for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    const auto label = view == KEY_WOW64_32KEY ? std::string("32:") : std::string("64:");
    std::vector<std::pair<HKEY, std::wstring>> keys = {
        {HKEY_LOCAL_MACHINE, L"Software\\ZETLoader"}};
    for (const auto& top : tops) {
      keys.emplace_back(HKEY_LOCAL_MACHINE, kClasses + L"\\" + top);
      keys.emplace_back(HKEY_CURRENT_USER, kClasses + L"\\" + top);
    }
    for (const auto& [root, key] : keys) {
      const auto prefix = label + (root == HKEY_LOCAL_MACHINE ? "HKLM\\" : "HKCU\\");
      for (const auto& [path, data] : Snapshot(root, key, view)) snapshot[prefix + path] = data;
    }
  }
  return snapshot;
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

// What the package adds below the classes key of one view of HKLM, in the form of Snapshot():
// the table of DllRegisterServer for `dll` of `bitness` and each of its keys that was missing.
// The type library's key is one for both views (on Windows 7 and later, and in Wine): there the
// view shows the other bitness's values of `others` too.
RegistrySnapshot ExpectedAdditions(
    const std::wstring& dll, com::server::Bitness bitness, const RegistrySnapshot& before,
    const std::vector<std::pair<std::wstring, com::server::Bitness>>& others = {}) {
  std::set<std::string> existing;
  for (const auto& entry : before) existing.insert(KeyUpper(entry.first));
  auto values = com::server::RegistrationTable(dll, bitness);
  for (const auto& [other, other_bitness] : others) {
    for (auto& value : com::server::RegistrationTable(other, other_bitness)) {
      if (value.key.rfind(L"TypeLib\\", 0) == 0) values.push_back(std::move(value));
    }
  }
  RegistrySnapshot expected;
  for (const auto& value : values) {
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

// The rows of a query on the package's database, each as its first two columns' texts.
std::vector<std::pair<std::string, std::string>> PackageRows(const std::wstring& package,
                                                             const std::wstring& query) {
  std::vector<std::pair<std::string, std::string>> rows;
  MSIHANDLE database = 0;
  if (::MsiOpenDatabaseW(package.c_str(), MSIDBOPEN_READONLY, &database) != ERROR_SUCCESS) {
    return rows;
  }
  MSIHANDLE view = 0;
  if (::MsiDatabaseOpenViewW(database, query.c_str(), &view) == ERROR_SUCCESS &&
      ::MsiViewExecute(view, 0) == ERROR_SUCCESS) {
    MSIHANDLE record = 0;
    while (::MsiViewFetch(view, &record) == ERROR_SUCCESS) {
      std::string columns[2];
      for (UINT column = 1; column <= 2; ++column) {
        wchar_t text[1024] = {};
        DWORD length = 1024;
        if (::MsiRecordGetStringW(record, column, text, &length) == ERROR_SUCCESS) {
          columns[column - 1] = Utf8(text);
        }
      }
      rows.emplace_back(columns[0], columns[1]);
      ::MsiCloseHandle(record);
    }
  }
  if (view != 0) ::MsiCloseHandle(view);
  ::MsiCloseHandle(database);
  return rows;
}

// The message a package shows when its launch condition `condition` fails.
std::string LaunchConditionMessage(const std::wstring& package, const std::string& condition) {
  for (const auto& [text, message] :
       PackageRows(package, L"SELECT `Condition`, `Description` FROM `LaunchCondition`")) {
    if (text == condition) return message;
  }
  return "<no such launch condition>";
}

// A value of the package's property table.
std::string PackageProperty(const std::wstring& package, const std::wstring& name) {
  const auto rows = PackageRows(package,
                                L"SELECT `Value`, `Property` FROM `Property` WHERE "
                                L"`Property` = '" +
                                    name + L"'");
  return rows.empty() ? "<missing>" : rows.front().first;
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

using com::server::Bitness;
using com::server::kOwnBitness;

const std::string kApplicationClsid = "{CF637238-2FAB-431E-BF1A-824556723C7C}";

#ifdef _WIN64
const std::string kArch = "x64";
#else
const std::string kArch = "x86";
#endif

// The loader's folder of each bitness below a root: the 32-bit loader in ZETLoader, the 64-bit
// one in ZETLoader\x64.
std::wstring LoaderFolder(const std::wstring& root, Bitness bitness) {
  return root + (bitness == Bitness::Bits64 ? L"\\ZETLoader\\x64" : L"\\ZETLoader");
}

// The loaders this build's package holds: its own, and in the x64 package the 32-bit one.
std::vector<Bitness> PackagedLoaders() {
  std::vector<Bitness> loaders = {kOwnBitness};
  if (kOwnBitness == Bitness::Bits64 && ZET_MSI_WITH_32) loaders.push_back(Bitness::Bits32);
  return loaders;
}

REGSAM View(Bitness bitness) {
  return bitness == Bitness::Bits64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY;
}

std::wstring WindowsFolder() {
  wchar_t windows[MAX_PATH] = {};
  ::GetWindowsDirectoryW(windows, MAX_PATH);
  return windows;
}

// The script host of a bitness: the system's own, or the 32-bit one of 64-bit Windows.
std::wstring Cscript(Bitness bitness) {
  return bitness == kOwnBitness ? SystemFolder() + L"\\cscript.exe"
                                : WindowsFolder() + L"\\SysWOW64\\cscript.exe";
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
    package_keys_before_ = PackageKeys();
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

  // The loaders' files and the registry as they must stand after installing into `root`.
  void ExpectInstalledIn(const std::wstring& root) {
    const auto folder = root + L"\\ZETLoader";
    EXPECT_TRUE(fs::is_regular_file(folder + L"\\ZETLoad16.cfg"));
    EXPECT_TRUE(fs::is_regular_file(folder + L"\\zetloader.lsp"));
    EXPECT_EQ(fs::file_size(LoaderFolder(root, kOwnBitness) + L"\\ZET_Loader.dll"),
              fs::file_size(HostPath(ZET_BINARY_DIR "/bin/ZET_Loader.dll")));
    const auto loaders = PackagedLoaders();
    for (const auto bitness : loaders) {
      const auto dll = LoaderFolder(root, bitness) + L"\\ZET_Loader.dll";
      std::vector<std::pair<std::wstring, Bitness>> others;
      for (const auto other : loaders) {
        if (other != bitness)
          others.emplace_back(LoaderFolder(root, other) + L"\\ZET_Loader.dll", other);
      }
      EXPECT_TRUE(fs::is_regular_file(dll)) << Utf8(dll);
      EXPECT_TRUE(fs::is_regular_file(LoaderFolder(root, bitness) + L"\\zetloader.exe"));
      // Exactly what DllRegisterServer writes for the installed DLL in its view, and nothing
      // else.
      const auto view = View(bitness);
      EXPECT_THAT(
          Mismatches(ExpectedAdditions(dll, bitness, classes_before_[view], others),
                     Added(classes_before_[view], Snapshot(HKEY_LOCAL_MACHINE, kClasses, view))),
          ::testing::IsEmpty())
          << Utf8(dll);
    }
  }

  // The script client a host of `bitness` runs against the root.
  std::vector<std::string> RunScriptClient(const std::wstring& root,
                                           Bitness bitness = kOwnBitness) {
    const auto run =
        RunProgram(L"\"" + Cscript(bitness) + L"\" //nologo \"" +
                   HostPath(ZET_SOURCE_DIR "/tests/com/client.vbs") + L"\" \"" + root + L"\"");
    return Lines(run.output);
  }

  // The installed zetloader.exe's report of the registered classes.
  std::string RegistryReport(const std::wstring& root) {
    return RunProgram(L"\"" + LoaderFolder(root, kOwnBitness) +
                      L"\\zetloader.exe\" check --registry")
        .output;
  }

  // Each packaged loader's host finds its loader and the root.
  void ExpectHostsOfBothBitnessesServed(const std::wstring& root) {
    for (const auto bitness : PackagedLoaders()) {
      EXPECT_THAT(RunScriptClient(root, bitness),
                  Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)))
          << (bitness == Bitness::Bits64 ? "64-bit host" : "32-bit host");
    }
  }

  // Everything but the loader's configuration, which removal keeps (and the test removes then).
  void ExpectRemovedFrom(const std::wstring& root) {
    const auto configuration = root + L"\\ZETLoader\\ZETLoad16.cfg";
    EXPECT_TRUE(fs::is_regular_file(configuration));
    fs::remove(configuration);
    std::vector<std::string> left;
    if (fs::exists(root + L"\\ZETLoader")) {
      for (const auto& entry : fs::recursive_directory_iterator(root + L"\\ZETLoader")) {
        left.push_back(Utf8(entry.path().wstring()));
      }
    }
    EXPECT_THAT(left, ::testing::IsEmpty());
    std::error_code ignored;
    fs::remove(root + L"\\ZETLoader", ignored);
    EXPECT_THAT(Mismatches(package_keys_before_, PackageKeys()), ::testing::IsEmpty());
  }

  void TakeClassesSnapshot() {
    for (const auto bitness : {Bitness::Bits32, Bitness::Bits64}) {
      classes_before_[View(bitness)] = Snapshot(HKEY_LOCAL_MACHINE, kClasses, View(bitness));
    }
  }

  std::wstring scratch_;
  std::string log_text;

 private:
  std::map<REGSAM, RegistrySnapshot> classes_before_;
  RegistrySnapshot package_keys_before_;
  std::vector<std::wstring> roots_;
  int runs_ = 0;
};

TEST_F(Installer, InstallsUnderProgramFilesServesTheScriptClientsAndIsRemovedCompletely) {
  const auto package = HostPath(ZET_MSI);
  const auto root = ProgramFiles() + L"\\ZET";
  TakeClassesSnapshot();
  ASSERT_EQ(Install(package), 0u) << log_text;
  ExpectInstalledIn(root);
  EXPECT_EQ(ReadText(root + L"\\ZETLoader\\ZETLoad16.cfg"),
            ReadText(HostPath(ZET_SOURCE_DIR "/examples/install/ZETLoader/ZETLoad16.cfg")));

  // The package tells what the DLL's version information tells, and its architecture.
  const auto dll = LoaderFolder(root, kOwnBitness) + L"\\ZET_Loader.dll";
  const auto products = RelatedProducts();
  ASSERT_EQ(products.size(), 1u);
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_INSTALLEDPRODUCTNAME),
            ModuleString(dll, L"ProductName") + " (" + kArch + ")");
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_VERSIONSTRING), ModuleVersion(dll));
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_PUBLISHER), ModuleString(dll, L"CompanyName"));
  EXPECT_EQ(ProductInfo(products[0], INSTALLPROPERTY_INSTALLLOCATION), Utf8(root) + "\\");
  EXPECT_EQ(PackageComments(package), ModuleString(dll, L"LegalCopyright"));
  EXPECT_EQ(ModuleVersion(dll), ZET_VERSION);
  // A package rebuilt for this version is this product; the root given on the command line
  // reaches the installation.
  EXPECT_EQ(Utf8(products[0]), PackageProperty(package, L"ProductCode"));
  EXPECT_NE(PackageProperty(package, L"ProductCode"),
            PackageProperty(HostPath(ZET_MSI_NEXT), L"ProductCode"));
  EXPECT_THAT(PackageProperty(package, L"SecureCustomProperties"), HasSubstr("ZETROOT"));
  EXPECT_EQ(PackageProperty(package, L"ARPPRODUCTICON"), "zet_loader.ico");

  // An application placed beside the loader is found and loaded by the hosts' script clients.
  RootWithApplications(root);
  const auto lines = RunScriptClient(root);
  ASSERT_THAT(lines, Contains("done"));
  EXPECT_THAT(lines, Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)));
  EXPECT_THAT(lines, Contains("host: LoadDVB " + Utf8(root) + "\\Bemassung\\Bemassung.dvb"));
  EXPECT_THAT(lines, Contains(HasSubstr("\\BEMASSUNG\\BEMASSUNG.CUI")));
  EXPECT_THAT(lines, Contains(HasSubstr("host: SendCommand (load ")));
  ExpectHostsOfBothBitnessesServed(root);
  const auto report = RegistryReport(root);
  EXPECT_THAT(report, HasSubstr("Registered classes (installed package: root " + Utf8(root)));
  for (const auto bitness : PackagedLoaders()) {
    const auto view = bitness == Bitness::Bits64 ? std::string("64-bit") : std::string("32-bit");
    EXPECT_THAT(report, HasSubstr("  " + view + " view: ZETLoader.Application -> " +
                                  kApplicationClsid + " -> " + Utf8(LoaderFolder(root, bitness)) +
                                  "\\ZET_Loader.dll (" + view + ", the installed loader)\n"));
  }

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
  ExpectHostsOfBothBitnessesServed(root);

  ASSERT_EQ(Run(L"/x \"" + HostPath(ZET_MSI) + L"\""), 0u) << log_text;
  ExpectRemovedFrom(root);
  EXPECT_TRUE(fs::is_directory(root + L"\\Bemassung"));
}

TEST_F(Installer, ANewerVersionReplacesTheOlderOneAndAnOlderOneIsRefused) {
  const auto root = ProgramFiles() + L"\\ZET";
  TakeClassesSnapshot();
  ASSERT_EQ(Install(HostPath(ZET_MSI)), 0u) << log_text;
  // An administrator's edit of the loader's configuration survives the upgrade.
  const auto configuration = root + L"\\ZETLoader\\ZETLoad16.cfg";
  const auto edited = ReadText(configuration) + "APPDESCRIPTION = edited here\r\n";
  std::ofstream(fs::path(configuration), std::ios::binary) << edited;
  ASSERT_EQ(Install(HostPath(ZET_MSI_NEXT)), 0u) << log_text;
  EXPECT_EQ(ReadText(configuration), edited);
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
TEST_F(Installer, TheSixtyFourBitPackageTakesOverTheThirtyTwoBitOneAndItsApplicationTree) {
  const auto x86_package = HostPath(ZET_MSI_X86);
  if (!fs::is_regular_file(x86_package) || !ZET_MSI_WITH_32) {
    GTEST_SKIP() << "build the win32 preset first";
  }
  wchar_t x86_files[MAX_PATH] = {};
  ::GetEnvironmentVariableW(L"ProgramFiles(x86)", x86_files, MAX_PATH);
  const auto root = RootWithApplications(std::wstring(x86_files) + L"\\ZET");
  TakeClassesSnapshot();
  ASSERT_EQ(Install(x86_package), 0u) << log_text;
  EXPECT_THAT(RunScriptClient(root, Bitness::Bits32),
              Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)));

  // The x64 package replaces the x86 one in its root: one tree for the hosts of both bitnesses.
  ASSERT_EQ(Install(HostPath(ZET_MSI)), 0u) << log_text;
  EXPECT_TRUE(RelatedProducts(ZET_MSI_X86_UPGRADE_CODE).empty());
  EXPECT_EQ(RelatedProducts().size(), 1u);
  ExpectInstalledIn(root);
  ExpectHostsOfBothBitnessesServed(root);

  // The x86 package is refused beside it, and changes nothing.
  EXPECT_EQ(Install(x86_package), static_cast<DWORD>(ERROR_INSTALL_FAILURE));
  EXPECT_THAT(LaunchConditionMessage(x86_package, "NOT ZETX64PACKAGE OR Installed"),
              HasSubstr("The x64 package of ZETLoader is installed on this computer"));
  EXPECT_TRUE(RelatedProducts(ZET_MSI_X86_UPGRADE_CODE).empty());
  ExpectHostsOfBothBitnessesServed(root);

  ASSERT_EQ(Run(L"/x \"" + HostPath(ZET_MSI) + L"\""), 0u) << log_text;
  ExpectRemovedFrom(root);
}

TEST_F(Installer, AStrayCopysUnregistrationLeavesThePackageOrIsRepaired) {
  if (!ZET_MSI_WITH_32) GTEST_SKIP() << "build the win32 preset first";
  const auto package = HostPath(ZET_MSI);
  const auto root = RootWithApplications(ProgramFiles() + L"\\ZET");
  TakeClassesSnapshot();
  ASSERT_EQ(Install(package), 0u) << log_text;
  const auto stray = scratch_ + L"\\Kopie\\ZETLoader\\ZET_Loader.dll";
  fs::create_directories(fs::path(stray).parent_path());
  fs::copy_file(HostPath(ZET_WIN32_DLL), stray);

  // A copy that was never registered takes nothing away.
  EXPECT_EQ(RunProgram(Regsvr32() + L" /s /u \"" + stray + L"\"").exit_code, 0u);
  ExpectInstalledIn(root);
  ExpectHostsOfBothBitnessesServed(root);

  // One registered over the package's and removed again takes its view's classes with it;
  // repairing the package brings them back.
  EXPECT_EQ(RunProgram(Regsvr32() + L" /s \"" + stray + L"\"").exit_code, 0u);
  EXPECT_THAT(RegistryReport(root),
              HasSubstr("warning: ZETLoader.Application (32-bit view) is registered to " +
                        Utf8(stray) + ", not to the loader installed in "));
  EXPECT_EQ(RunProgram(Regsvr32() + L" /s /u \"" + stray + L"\"").exit_code, 0u);
  EXPECT_THAT(RegistryReport(root),
              HasSubstr("  32-bit view: ZETLoader.Application: not registered\n"));
  EXPECT_THAT(RunScriptClient(root, Bitness::Bits64),
              Contains("InitLoader ShowForm False: 0 [] root " + Utf8(root)));
  ASSERT_EQ(Install(package, L"REINSTALL=ALL REINSTALLMODE=amus"), 0u) << log_text;
  ExpectInstalledIn(root);
  ExpectHostsOfBothBitnessesServed(root);

  ASSERT_EQ(Run(L"/x \"" + package + L"\""), 0u) << log_text;
  ExpectRemovedFrom(root);
}
#endif

}  // namespace
}  // namespace zet::testing
