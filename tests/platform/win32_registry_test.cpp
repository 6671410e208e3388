// The Win32 adapter's registry side, below a scratch key of HKEY_CURRENT_USER that the tests
// remove again.

#include <windows.h>

#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/win32/win32_platform.h"
#include "support/control_state.h"
#include "win32/text.h"

namespace zet::platform::win32 {
namespace {

using zet::win32::Narrow;
using zet::win32::Widen;

using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Each test gets its own key, named after the process id and the test, so runs in parallel do not
// touch each other's values. The tests go through platform_ with paths made by Key(), while
// SetRaw() stores data around the adapter.
class Win32RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch_ = "Software\\ZET_Loader tests\\" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Clears what an aborted run with the same process id may have left. The result is ignored
    // because the key is normally missing.
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen(scratch_).c_str());
  }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, Widen(scratch_).c_str());
    // RegDeleteKeyW refuses a key that still has subkeys, so the shared parent survives while
    // another test process has its own key below it.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\ZET_Loader tests");  // when empty
  }

  std::string Key(const std::string& relative) const { return scratch_ + "\\" + relative; }
  // The size is in bytes and stored as given, so the caller decides whether a terminating zero
  // belongs to the data. A failed ASSERT in here leaves only this helper, not the calling test.
  void SetRaw(const std::string& relative, const wchar_t* name, DWORD type, const void* data,
              DWORD size) const {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(Key(relative)).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // EXPECT instead of ASSERT, so that a failure still reaches RegCloseKey.
    EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }

  Win32Platform platform_;
  std::string scratch_;
};

TEST_F(Win32RegistryTest, StringValuesRoundTripWithNamesComparedWithoutCase) {
  // Umlauts, the euro sign and a Chinese character do not all fit one ANSI code page, so the value
  // returns intact only if the adapter uses the wide registry functions.
  const std::string value = "C:\\Programme\\Flächen;ß€中";
  platform_.RegistryWrite(RegistryRoot::CurrentUser, Key("Profiles\\Vorgabe\\General"), "ACAD",
                          value);
  EXPECT_EQ(
      platform_.RegistryRead(RegistryRoot::CurrentUser, Key("PROFILES\\vorgabe\\general"), "acad"),
      value);
  // An empty string is a stored value: it replaces the earlier text and reads as "", while a
  // missing value or key reads as nullopt.
  platform_.RegistryWrite(RegistryRoot::CurrentUser, Key("Profiles\\Vorgabe\\General"), "Acad", "");
  EXPECT_EQ(
      platform_.RegistryRead(RegistryRoot::CurrentUser, Key("Profiles\\Vorgabe\\General"), "ACAD"),
      "");
  EXPECT_EQ(platform_.RegistryRead(RegistryRoot::CurrentUser, Key("Profiles\\Vorgabe\\General"),
                                   "Missing"),
            std::nullopt);
  EXPECT_EQ(platform_.RegistryRead(RegistryRoot::CurrentUser, Key("Missing"), "ACAD"),
            std::nullopt);
}

TEST_F(Win32RegistryTest, ExpandableStringsReadAsStoredAndOtherTypesAsMissing) {
  const wchar_t expandable[] = L"%TEMP%\\zet";
  // sizeof includes the terminating zero: 10 characters plus the zero make 11 wchar_t, or 22
  // bytes. SetRaw stores all of them, and the zero must not show up in the text read.
  SetRaw("Values", L"Expand", REG_EXPAND_SZ, expandable, sizeof expandable);
  const DWORD number = 1;
  SetRaw("Values", L"Number", REG_DWORD, &number, sizeof number);
  const wchar_t unterminated[] = {L'a', L'b'};  // stored without its terminating zero
  // Only 4 bytes are stored. The reader has to take the length from the size reported, since
  // looking for a zero could run past the data.
  SetRaw("Values", L"Unterminated", REG_SZ, unterminated, sizeof unterminated);

  EXPECT_EQ(platform_.RegistryRead(RegistryRoot::CurrentUser, Key("Values"), "Expand"),
            "%TEMP%\\zet");
  EXPECT_EQ(platform_.RegistryRead(RegistryRoot::CurrentUser, Key("Values"), "Number"),
            std::nullopt);
  EXPECT_EQ(platform_.RegistryRead(RegistryRoot::CurrentUser, Key("Values"), "Unterminated"), "ab");
}

TEST_F(Win32RegistryTest, SubKeysAreListedAndAMissingKeyHasNone) {
  for (const auto* name : {"Vorgabe", "Zweit", "Ärger"}) {
    platform_.RegistryWrite(RegistryRoot::CurrentUser, Key(std::string("Profiles\\") + name), "x",
                            "1");
  }
  EXPECT_THAT(platform_.RegistrySubKeys(RegistryRoot::CurrentUser, Key("Profiles")).value(),
              UnorderedElementsAre("Vorgabe", "Zweit", "Ärger"));
  // A key without subkeys gives an empty list, whereas a missing key gives nullopt. Calling
  // value() on nullopt throws and so fails the test.
  EXPECT_THAT(
      platform_.RegistrySubKeys(RegistryRoot::CurrentUser, Key("profiles\\vorgabe")).value(),
      IsEmpty());
  EXPECT_EQ(platform_.RegistrySubKeys(RegistryRoot::CurrentUser, Key("Missing")), std::nullopt);
}

TEST_F(Win32RegistryTest, TheMachineBranchIsRead) {
  // Present on every Windows installation.
  EXPECT_TRUE(platform_
                  .RegistrySubKeys(RegistryRoot::LocalMachine,
                                   "Software\\Microsoft\\Windows NT\\CurrentVersion")
                  .has_value());
  // Only presence is checked, as the text differs between Windows versions.
  EXPECT_TRUE(platform_
                  .RegistryRead(RegistryRoot::LocalMachine,
                                "Software\\Microsoft\\Windows NT\\CurrentVersion", "CurrentVersion")
                  .has_value());
}

TEST_F(Win32RegistryTest, TheControlStateStoreLivesInTheProgramSettingsBranch) {
  // This section lies outside the scratch key, so TearDown does not clear it. The process id keeps
  // the value name apart from real settings and from parallel runs.
  const std::string key = "AdapterTest-" + std::to_string(GetCurrentProcessId());
  ASSERT_TRUE(SaveControlState(platform_, key, std::string("Äpfel")));
  const std::wstring section = L"Software\\VB and VBA Program Settings\\ZETLOADER\\1";
  wchar_t stored[64] = {};
  DWORD size = sizeof stored;
  // The flag accepts REG_SZ alone, so a value stored with another type would give an error status.
  // RegGetValueW also makes sure that the text ends with a zero.
  const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, section.c_str(), Widen(key).c_str(),
                                      RRF_RT_REG_SZ, nullptr, stored, &size);
  // The value is deleted before the status is asserted, because a failing ASSERT returns at once
  // and would leave the value in the user's registry.
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, section.c_str(), 0, KEY_SET_VALUE, &opened) ==
      ERROR_SUCCESS) {
    RegDeleteValueW(opened, Widen(key).c_str());
    RegCloseKey(opened);
  }
  ASSERT_EQ(status, ERROR_SUCCESS);
  EXPECT_EQ(Narrow(std::wstring(stored)), "Äpfel");
}

}  // namespace
}  // namespace zet::platform::win32
