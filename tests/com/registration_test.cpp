// regsvr32 on ZET_Loader.dll, machine-wide and for the current user: registration writes
// exactly the DLL's registration table, unregistration takes every key and value away again.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "com_test_support.h"
#include "loader/com/registration.h"

namespace zet::testing {
namespace {

const std::wstring kClasses = L"Software\\Classes";

// What registering `dll` adds to a snapshot of the classes key taken before: the table's
// values and every key of it that did not exist.
RegistrySnapshot ExpectedAdditions(const std::wstring& dll, const RegistrySnapshot& before) {
  RegistrySnapshot expected;
  for (const auto& value : com::server::RegistrationTable(dll)) {
    const auto key = com::Narrow(kClasses + L"\\" + value.key);
    expected[key + "|" + com::Narrow(value.name)] = com::Narrow(value.data);
    for (auto at = key.size(); at > 0 && key.compare(0, at, com::Narrow(kClasses)) != 0;
         at = key.rfind('\\', at - 1)) {
      const auto marker = key.substr(0, at) + "|<key>";
      if (before.count(marker) == 0) expected[marker] = "";
    }
  }
  return expected;
}

RegistrySnapshot Added(const RegistrySnapshot& before, const RegistrySnapshot& after) {
  RegistrySnapshot added;
  for (const auto& [path, data] : after) {
    const auto found = before.find(path);
    if (found == before.end() || found->second != data) added[path] = data;
  }
  return added;
}

class Registration : public ComScratch {
 protected:
  DWORD Regsvr32(const std::wstring& switches) {
    const auto run = RunProgram(testing::Regsvr32() + L" /s " + switches + L" \"" + dll + L"\"");
    return run.exit_code;
  }
};

TEST_F(Registration, MachineWideWritesTheTableAndUnregisteringRemovesAllOfIt) {
  const auto before = Snapshot(HKEY_LOCAL_MACHINE, kClasses);
  ASSERT_EQ(Regsvr32(L""), 0u);
  const auto registered = Snapshot(HKEY_LOCAL_MACHINE, kClasses);
  const auto added = Added(before, registered);
  EXPECT_EQ(added, ExpectedAdditions(dll, before));
  EXPECT_EQ(added.at(com::Narrow(kClasses) +
                     "\\CLSID\\{CF637238-2FAB-431E-BF1A-824556723C7C}\\InprocServer32|"),
            Utf8(dll));
  EXPECT_EQ(added.at(com::Narrow(kClasses) +
                     "\\CLSID\\{CF637238-2FAB-431E-BF1A-824556723C7C}\\InprocServer32|"
                     "ThreadingModel"),
            "Apartment");

  // Registering again changes nothing.
  ASSERT_EQ(Regsvr32(L""), 0u);
  EXPECT_EQ(Snapshot(HKEY_LOCAL_MACHINE, kClasses), registered);

  ASSERT_EQ(Regsvr32(L"/u"), 0u);
  EXPECT_EQ(Snapshot(HKEY_LOCAL_MACHINE, kClasses), before);
  // Unregistering what is not there is no failure.
  EXPECT_EQ(Regsvr32(L"/u"), 0u);
}

TEST_F(Registration, PerUserGoesToTheUsersClassesAloneAndIsRemovedLikewise) {
  const auto machine = Snapshot(HKEY_LOCAL_MACHINE, kClasses);
  const auto before = Snapshot(HKEY_CURRENT_USER, kClasses);
  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  EXPECT_EQ(Added(before, Snapshot(HKEY_CURRENT_USER, kClasses)), ExpectedAdditions(dll, before));
  EXPECT_EQ(Snapshot(HKEY_LOCAL_MACHINE, kClasses), machine);

  ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, kClasses), before);
}

TEST_F(Registration, AnUnknownInstallScopeIsRefused) {
  const auto before = Snapshot(HKEY_CURRENT_USER, kClasses);
  EXPECT_EQ(Regsvr32(L"/n /i:everyone"), 5u) << "DllInstall failed";
  EXPECT_EQ(Snapshot(HKEY_CURRENT_USER, kClasses), before);
}

TEST_F(Registration, TheTableProgramPrintsWhatRegistrationWrites) {
  const auto run =
      RunProgram(L"\"" + HostPath(ZET_BINARY_DIR "/bin/zet_com_registration_table.exe") +
                 L"\" --user \"" + dll + L"\"");
  ASSERT_EQ(run.exit_code, 0u) << run.output;
  for (const auto& value : com::server::RegistrationTable(dll)) {
    EXPECT_THAT(run.output, ::testing::HasSubstr("[HKEY_CURRENT_USER\\Software\\Classes\\" +
                                                 com::Narrow(value.key) + "]"));
  }
  EXPECT_THAT(run.output, ::testing::HasSubstr("\"ThreadingModel\"=\"Apartment\""));
}

}  // namespace
}  // namespace zet::testing
