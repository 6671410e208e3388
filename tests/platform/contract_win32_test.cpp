// The platform contract on the Win32 adapter (under Wine in the cross builds): a scratch folder
// below the user's temporary folder and a scratch key of HKEY_CURRENT_USER, both removed again.

#include <windows.h>

#include <string>

#include "platform/win32/extended_path.h"
#include "platform/win32/win32_platform.h"
#include "platform_contract.h"
#include "win32/text.h"
#include "win32_scratch.h"

namespace zet::platform::contract {
namespace {

using platform::win32::ExtendedPath;
using zet::win32::Narrow;
using zet::win32::Widen;

// Owns one folder and one registry key for a single test. The constructor clears both and the
// destructor removes them, so a test finds neither files nor values of an earlier run.
class Win32Environment {
 public:
  static constexpr bool kAnsiIsUtf8 = false;

  Win32Environment() {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Process id and test name together keep test programs that run side by side out of each
    // other's folder and key.
    const auto unique = std::to_string(GetCurrentProcessId()) + "-" + test->name();
    // GetTempPathW returns a path that ends with a backslash, so none is added here.
    root_ = Narrow(std::wstring(temp)) + "zet-contract-" + unique;
    win32::RemoveTree(ExtendedPath(root_));
    CreateDirectoryW(ExtendedPath(root_).c_str(), nullptr);
    registry_key_ = "Software\\ZET_Loader tests\\contract-" + unique;
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen(registry_key_).c_str());
  }
  ~Win32Environment() {
    win32::RemoveTree(ExtendedPath(root_));
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen(registry_key_).c_str());
    // RegDeleteKeyW refuses a key that still has subkeys, so the shared parent survives while
    // another test's key is below it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZET_Loader tests");  // when empty
  }
  // A copy's destructor would delete the folder and key the original still uses.
  Win32Environment(const Win32Environment&) = delete;
  Win32Environment& operator=(const Win32Environment&) = delete;

  Platform& platform() { return platform_; }
  std::string Path(const std::string& relative) const { return root_ + "\\" + relative; }
  void PutFile(const std::string& relative, const std::string& bytes,
               LocalTime modified = {2024, 1, 2, 3, 4, 5}) {
    // CREATE_ALWAYS makes the file but not the folders above it.
    MakeParents(relative);
    const HANDLE file = CreateFileW(ExtendedPath(Path(relative)).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << relative;
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(modified.year);
    local.wMonth = static_cast<WORD>(modified.month);
    local.wDay = static_cast<WORD>(modified.day);
    local.wHour = static_cast<WORD>(modified.hour);
    local.wMinute = static_cast<WORD>(modified.minute);
    local.wSecond = static_cast<WORD>(modified.second);
    SYSTEMTIME utc{};
    FILETIME time{};
    // File times are kept in UTC. The null zone means the system's current one, and the chain
    // stops at the first call that fails.
    const bool stamped = TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) &&
                         SystemTimeToFileTime(&utc, &time) &&
                         SetFileTime(file, nullptr, nullptr, &time);
    // Closed before the assertion, which returns from this function on failure and would leave the
    // file open.
    CloseHandle(file);
    ASSERT_TRUE(stamped) << relative;
  }
  void PutFolder(const std::string& relative) {
    MakeParents(relative);
    CreateDirectoryW(ExtendedPath(Path(relative)).c_str(), nullptr);
  }
  // The attribute is what Windows hides.
  std::string PutHiddenFile(const std::string& folder, const std::string& name) {
    PutFile(folder + "\\" + name, "");
    // Set after PutFile, which creates the file with normal attributes.
    SetFileAttributesW(ExtendedPath(Path(folder + "\\" + name)).c_str(), FILE_ATTRIBUTE_HIDDEN);
    return name;
  }
  std::string RegistryKey() const { return registry_key_; }
  // The test child beside the test program.
  std::string Child() const {
    wchar_t own[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH * 4);
    const auto path = Narrow(std::wstring(own));
    // Replaces the program's own file name: "C:\T\tests.exe" gives "C:\T\zet_test_child.exe".
    return path.substr(0, path.find_last_of('\\')) + "\\zet_test_child.exe";
  }

 private:
  void MakeParents(const std::string& relative) {
    // Creates the folder before each backslash from the top down: "Root\Sub\x" makes "Root", then
    // "Root\Sub", and leaves "x" to the caller. A folder that exists already makes the call fail,
    // which does not matter here.
    for (auto at = relative.find('\\'); at != std::string::npos; at = relative.find('\\', at + 1)) {
      CreateDirectoryW(ExtendedPath(Path(relative.substr(0, at))).c_str(), nullptr);
    }
  }

  std::string root_;
  std::string registry_key_;
  win32::Win32Platform platform_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32, PlatformContract, Win32Environment);

}  // namespace
}  // namespace zet::platform::contract
