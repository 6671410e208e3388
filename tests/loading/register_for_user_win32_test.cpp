// RegisterComDll on the Win32 platform with the system's regsvr32 and a DLL that supports a
// registration for the current user (zet_test_registrable.dll): when the machine-wide
// registration is refused and the platform says this process may not write the machine's
// classes, the DLL lands in HKEY_CURRENT_USER\Software\Classes and its record is written. The
// prefix's user is an administrator, so the refusal is the DLL's (a file ".refuse" beside it)
// and the want of rights the platform's answer.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fakes/scratch_folder.h"
#include "loading/host_operations.h"
#include "platform/win32/win32_platform.h"
#include "ports/platform.h"
#include "win32/text.h"
#include "win32/windows_api.h"

namespace zet::loading {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUserClassKey =
    "Software\\Classes\\CLSID\\{6F0B5D0E-3C41-4C8B-9E57-2B1D7A9C4E11}\\InprocServer32";

class Win32PlatformAs : public platform::win32::Win32Platform {
 public:
  explicit Win32PlatformAs(bool may_write_machine_classes)
      : may_write_machine_classes_(may_write_machine_classes) {}
  bool MayWriteMachineClasses() override { return may_write_machine_classes_; }

 private:
  bool may_write_machine_classes_;
};

std::string FileText(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// The path as the platform's paths are written: "\" separators.
std::string WindowsForm(const fs::path& path) {
  auto text = zet::win32::Narrow(path.wstring());
  for (auto& c : text) c = c == '/' ? '\\' : c;
  return text;
}

class RegisterForUser : public ::testing::Test {
 protected:
  RegisterForUser() {
    fs::copy_file(fs::path(zet::win32::Widen("Z:" ZET_BINARY_DIR "/bin/zet_test_registrable.dll")),
                  dll_file);
    dll = WindowsForm(dll_file);
    WarmUpRegistrationTool();
  }

  // Wine's first start of a windowed program in a while can take longer than the 5 s the
  // loader gives the registration tool, which would fail the registration before the DLL is
  // even loaded. The tool is run once on the DLL (an unregistration, without a time limit that
  // matters) and its note of the call wiped, so that the registration under test meets a warm
  // system.
  void WarmUpRegistrationTool() {
    platform::win32::Win32Platform platform;
    const auto tool = platform.StartProcess(platform.RegistrationToolPath(), {"/s", "/u", dll}, 0);
    for (int waited = 0; waited < 600 && tool->ExitCode() == platform::kStillActive; ++waited) {
      tool->Wait(100);
    }
    std::error_code ignored;
    fs::remove(fs::path(dll_file.wstring() + L".calls"), ignored);
  }

  // The class the DLL registers for the user, and the CLSID key above it, which only this DLL
  // writes; only the one test that registers for the user touches them, so the tests can run
  // side by side.
  static void RemoveUserClass() {
    const auto key = zet::win32::Widen(kUserClassKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, key.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, key.substr(0, key.rfind(L'\\')).c_str());
  }
  void RefuseMachineWide() { std::ofstream(fs::path(dll_file.wstring() + L".refuse")); }
  std::string Calls() const { return FileText(fs::path(dll_file.wstring() + L".calls")); }
  std::optional<std::string> UserClass(platform::Platform& platform) {
    return platform.RegistryRead(platform::RegistryRoot::CurrentUser, kUserClassKey, "");
  }
  bool Recorded() const { return fs::exists(fs::path(dll_file.wstring() + L".zetreg")); }

  zet::testing::ScratchFolder scratch;
  fs::path dll_file = scratch.path() / "tools.dll";
  std::string dll;
};

TEST_F(RegisterForUser, ARefusalWithoutRightsRegistersTheDllForTheUserAndRecordsIt) {
  RefuseMachineWide();
  RemoveUserClass();
  struct Cleanup {
    ~Cleanup() { RemoveUserClass(); }
  } cleanup;
  Win32PlatformAs standard_user(false);
  const auto registration = RegisterComDll(standard_user, dll);
  EXPECT_TRUE(registration);
  EXPECT_TRUE(registration.lacked_rights);
  EXPECT_EQ(Calls(), "register refused\ninstall user\n");
  EXPECT_EQ(UserClass(standard_user), dll);
  EXPECT_TRUE(Recorded());
  // The record holds the DLL's date now: the next start-up runs nothing.
  EXPECT_EQ(DllRegistrationNeeded(standard_user, dll), DllRegistration::Current);
}

TEST_F(RegisterForUser, ARefusalWithTheRightsIsAFailureAndNothingIsRegisteredForTheUser) {
  RefuseMachineWide();
  Win32PlatformAs administrator(true);
  const auto registration = RegisterComDll(administrator, dll);
  EXPECT_FALSE(registration);
  EXPECT_FALSE(registration.lacked_rights);
  EXPECT_EQ(Calls(), "register refused\n");  // no registration for the user was tried
  EXPECT_FALSE(Recorded());
  EXPECT_EQ(RegistrationFailureText(dll, registration), "Fehler bei Registrierung von " + dll);
}

TEST_F(RegisterForUser, TheWineUserMayWriteTheMachinesClasses) {
  platform::win32::Win32Platform platform;
  EXPECT_TRUE(platform.MayWriteMachineClasses());
  EXPECT_TRUE(RegisterComDll(platform, dll));
  EXPECT_EQ(Calls(), "register\n");
}

}  // namespace
}  // namespace zet::loading
