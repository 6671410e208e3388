// regsvr32 on ZET_Loader.dll, machine-wide and for the current user: registration writes
// exactly the DLL's registration table, unregistration takes every key and value away again.

#include "loader/com/registration.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "com_test_support.h"

namespace zet::testing {
namespace {

const std::wstring kClasses = L"Software\\Classes";

// The part of a classes key that registration may touch: the keys of the table (with all below
// them) and the names of the keys directly below the classes key and below CLSID, TypeLib and
// Interface, so that a key written anywhere else at those levels shows too. (The whole classes
// key of a Wine prefix takes seconds to read.)
RegistrySnapshot ClassesSnapshot(HKEY root, const std::wstring& dll) {
  RegistrySnapshot snapshot;
  for (const auto& value : com::server::RegistrationTable(dll)) {
    const auto top = value.key.substr(0, value.key.find(L'\\', value.key.find(L'{')));
    for (const auto& [path, data] : Snapshot(root, kClasses + L"\\" + top)) snapshot[path] = data;
  }
  for (const wchar_t* level : {L"", L"\\CLSID", L"\\TypeLib", L"\\Interface"}) {
    for (const auto& name : SubKeyNames(root, kClasses + level)) {
      snapshot[com::Narrow(kClasses + level) + "\\" + name + "|<key>"] = "";
    }
  }
  // The parents every server shares may be created by the 32-bit registry redirection and are
  // kept by it; whether they show is the system's business, not the server's.
  for (const char* shared : {"CLSID", "TypeLib", "Interface"}) {
    snapshot.erase(com::Narrow(kClasses) + "\\" + shared + "|<key>");
  }
  return snapshot;
}

// What differs, as "+path=data" and "-path=data" lines.
std::vector<std::string> Difference(const RegistrySnapshot& a, const RegistrySnapshot& b) {
  std::vector<std::string> lines;
  for (const auto& [path, data] : a) {
    const auto found = b.find(path);
    if (found == b.end() || found->second != data) lines.push_back("-" + path + "=" + data);
  }
  for (const auto& [path, data] : b) {
    const auto found = a.find(path);
    if (found == a.end() || found->second != data) lines.push_back("+" + path + "=" + data);
  }
  return lines;
}

// What registering `dll` adds to a snapshot of the classes key taken before: the table's
// values and every key of it that did not exist.
RegistrySnapshot ExpectedAdditions(const std::wstring& dll, const RegistrySnapshot& before) {
  RegistrySnapshot expected;
  for (const auto& value : com::server::RegistrationTable(dll)) {
    const auto key = com::Narrow(kClasses + L"\\" + value.key);
    expected[key + "|" + com::Narrow(value.name)] = com::Narrow(value.data);
    for (auto at = key.size(); at > kClasses.size(); at = key.rfind('\\', at - 1)) {
      const auto marker = key.substr(0, at) + "|<key>";
      if (before.count(marker) == 0) expected[marker] = "";
    }
  }
  for (const char* shared : {"CLSID", "TypeLib", "Interface"}) {
    expected.erase(com::Narrow(kClasses) + "\\" + shared + "|<key>");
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
  const auto before = ClassesSnapshot(HKEY_LOCAL_MACHINE, dll);
  ASSERT_EQ(Regsvr32(L""), 0u);
  const auto registered = ClassesSnapshot(HKEY_LOCAL_MACHINE, dll);
  const auto added = Added(before, registered);
  EXPECT_THAT(Difference(ExpectedAdditions(dll, before), added), ::testing::IsEmpty());
  EXPECT_EQ(added.at(com::Narrow(kClasses) +
                     "\\CLSID\\{CF637238-2FAB-431E-BF1A-824556723C7C}\\InprocServer32|"),
            Utf8(dll));
  EXPECT_EQ(added.at(com::Narrow(kClasses) +
                     "\\CLSID\\{CF637238-2FAB-431E-BF1A-824556723C7C}\\InprocServer32|"
                     "ThreadingModel"),
            "Apartment");

  // Registering again changes nothing.
  ASSERT_EQ(Regsvr32(L""), 0u);
  EXPECT_THAT(Difference(registered, ClassesSnapshot(HKEY_LOCAL_MACHINE, dll)),
              ::testing::IsEmpty());

  ASSERT_EQ(Regsvr32(L"/u"), 0u);
  EXPECT_THAT(Difference(before, ClassesSnapshot(HKEY_LOCAL_MACHINE, dll)), ::testing::IsEmpty());
  // Unregistering what is not there is no failure.
  EXPECT_EQ(Regsvr32(L"/u"), 0u);
}

TEST_F(Registration, PerUserGoesToTheUsersClassesAloneAndIsRemovedLikewise) {
  const auto machine = ClassesSnapshot(HKEY_LOCAL_MACHINE, dll);
  const auto before = ClassesSnapshot(HKEY_CURRENT_USER, dll);
  ASSERT_EQ(Regsvr32(L"/n /i:user"), 0u);
  EXPECT_THAT(Difference(ExpectedAdditions(dll, before),
                         Added(before, ClassesSnapshot(HKEY_CURRENT_USER, dll))),
              ::testing::IsEmpty());
  EXPECT_THAT(Difference(machine, ClassesSnapshot(HKEY_LOCAL_MACHINE, dll)), ::testing::IsEmpty());

  ASSERT_EQ(Regsvr32(L"/u /n /i:user"), 0u);
  EXPECT_THAT(Difference(before, ClassesSnapshot(HKEY_CURRENT_USER, dll)), ::testing::IsEmpty());
}

TEST_F(Registration, AnUnknownInstallScopeIsRefused) {
  const auto before = ClassesSnapshot(HKEY_CURRENT_USER, dll);
  EXPECT_EQ(Regsvr32(L"/n /i:everyone"), 5u) << "DllInstall failed";
  EXPECT_THAT(Difference(before, ClassesSnapshot(HKEY_CURRENT_USER, dll)), ::testing::IsEmpty());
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
