/*
 * Runs the load sequence against a fake platform and a simulated host and compares the host's log,
 * line by line, with the calls expected. Registration runs are written into that same log, so one
 * list proves the order across DLLs, LISP, projects and menus. Tests fill the records, adjust the
 * state of host or platform, and then either run the whole sequence or load or unload a single
 * record. What the host already holds decides which calls are left out, so that state has to be
 * set before the run. The last test checks the cutting of list fields without a host.
 */
#include "loading/load_sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "fakes/counting_ports.h"
#include "fakes/fake_platform.h"
#include "fakes/test_host.h"
#include "loading/host_contents.h"
#include "support/text.h"

namespace zet::loading {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using zet::testing::TestHost;

// The activation choices sit under this key, one value per profile and application, named like
// "Profile(Zeichnen)_App(PLAN)" with the application's name in upper case.
constexpr const char* kStoreKey = "Software\\VB and VBA Program Settings\\ZETLOADER\\1";

// Shared fixture. The platform is declared before the host and the activation table because both
// are built from it, and members are initialised in the order of declaration. The table is built
// before a test body runs, yet registry values set in the body still take effect, since the
// choices are read during the sequence.
class LoadSequence : public ::testing::Test {
 protected:
  // The script captures this and looks up the host only when a process is started, so a test may
  // replace the script or change the host's state up to the run.
  LoadSequence() {
    // Registration runs show up in the host's log, so the order across kinds can be checked.
    platform.process_script = [this](const std::string& command_line) {
      host->log.push_back("Run " + command_line);
      zet::testing::ProcessScript script;
      // Any DLL whose command line contains "bad.dll" fails with exit code 5; the others keep the
      // script's default, which counts as success.
      if (command_line.find("bad.dll") != std::string::npos) script.exit_code = 5;
      return script;
    };
  }

  // The returned reference stays valid while further records are added: the vector holds shared
  // pointers, so its growth moves the pointers and not the records.
  catalogue::AppConfig& AddRecord(const std::string& folder, const std::string& auto_load) {
    auto record = std::make_shared<catalogue::AppConfig>();
    record->AppDirName = "C:\\Apps\\" + folder;
    record->AppName = folder;
    record->AutoLoad = auto_load;
    records.push_back(record);
    return *record;
  }

  // A record with one entry of every kind, its DLLs present on disk.
  catalogue::AppConfig& AddFullRecord(const std::string& folder, const std::string& auto_load,
                                      const std::string& dlls = "a.dll") {
    auto& record = AddRecord(folder, auto_load);
    record.DLLRegister = dlls;
    for (const auto& dll : Split(dlls, ";")) platform.AddFile(record.AppDirName + "\\" + dll);
    record.LispLoad = "a.lsp";
    record.VlxLoad = "a.vlx";
    record.DvbLoad = "a.dvb";
    record.DvbUnLoad = "a.dvb";
    record.MenuLoad = "a.mns";
    return record;
  }

  // The calls for a full record with the default a.dll, in the order the sequence must make them:
  // registration, LISP, VLX, project, menu. Paths inside LISP expressions use forward slashes,
  // because a backslash starts an escape in a LISP string; the other calls keep the Windows form.
  static std::vector<std::string> Loaded(const std::string& folder) {
    const auto dir = "C:\\Apps\\" + folder;
    const auto lisp_dir = "C:/Apps/" + folder;
    return {"Run regsvr32.exe /s " + dir + "\\a.dll",
            "SendCommand (load \"" + lisp_dir + "/a.lsp\")\r",
            "SendCommand (load \"" + lisp_dir + "/a.vlx\")\r", "LoadDVB " + dir + "\\a.dvb",
            "Load " + dir + "\\a.mns"};
  }

  // Makes the host report the record's project and menu group as loaded.
  void MarkLoaded(const std::string& folder) {
    const auto dir = "C:\\Apps\\" + folder;
    host->state().vb_projects.push_back({folder, dir + "\\a.dvb"});
    // The records list a.mns while the host reports a.mnc. A menu counts as loaded when folder and
    // base name agree, whatever the extension.
    host->state().menu_groups.push_back({folder, dir + "\\a.mnc"});
  }

  // A project is taken out by its path, a menu by the name of its group. The group is called like
  // the folder here only because MarkLoaded names it so.
  static std::vector<std::string> Unloaded(const std::string& folder) {
    return {"UnloadDVB C:\\Apps\\" + folder + "\\a.dvb",
            "SendCommand (command \"_.MenuUnload\" \"" + folder + "\")\r"};
  }

  // Strings the expected parts together in the order given, so that a missing, extra or swapped
  // call shows up as a difference.
  static std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }

  // The sequence as the start-up runs it, for the host's active profile.
  void Run() {
    // Profile and version are taken from the host's state at the moment of the call, so a test can
    // change either one beforehand.
    LoadApps(*host, platform, records, activation, host->state().active_profile,
             host->state().version);
  }
  // One application against the host's contents as they stand.
  bool Load(const catalogue::AppConfig& record) {
    // A fresh reading of the host for each call, and no activation check: the record is loaded
    // whatever its AutoLoad says. The result is false when a registration failed.
    HostContents contents(*host, host->state().version);
    return LoadApp(contents, platform, record);
  }
  // Reads the host anew as well, so what an earlier Load left in the host's state is seen here,
  // but nothing that only the earlier reading knew.
  void Unload(const catalogue::AppConfig& record) {
    HostContents contents(*host, host->state().version);
    UnloadApp(contents, platform, record);
  }

  zet::testing::FakePlatform platform;
  std::shared_ptr<TestHost> host = std::make_shared<TestHost>(platform, [] {
    host::sim::State state;
    state.version = "23.1s (LMS Tech)";
    state.profiles = {"Vorgabe"};
    state.active_profile = "Vorgabe";
    return state;
  }());
  catalogue::AppConfColl records;
  catalogue::ActivationTable activation{platform, catalogue::StoreDefaults::Yes};
};

// The unloaded application stands between two loaded ones, which tells a single pass in record
// order from one that does all loading first. Alt has to be marked as loaded, since there would
// otherwise be nothing to unload.
TEST_F(LoadSequence, LoadsActivatedAndUnloadsOtherApplicationsRecordByRecord) {
  AddFullRecord("Plan", "1");
  AddFullRecord("Alt", "0");
  AddFullRecord("Bau", "1");
  MarkLoaded("Alt");
  Run();
  EXPECT_EQ(host->log, Joined({Loaded("Plan"), Unloaded("Alt"), Loaded("Bau")}));
  EXPECT_THAT(platform.message_boxes, IsEmpty());
}

// B's second DLL fails, so its third is not started, C is not loaded and D, though switched off
// and present in the host, is not unloaded.
TEST_F(LoadSequence, AFailedRegistrationEndsTheWholeSequenceWithAMessage) {
  AddFullRecord("A", "1");
  AddFullRecord("B", "1", "first.dll;bad.dll;third.dll");
  AddFullRecord("C", "1");
  AddFullRecord("D", "0");
  MarkLoaded("D");
  Run();
  EXPECT_EQ(host->log, Joined({Loaded("A"),
                               {"Run regsvr32.exe /s C:\\Apps\\B\\first.dll",
                                "Run regsvr32.exe /s C:\\Apps\\B\\bad.dll"}}));
  ASSERT_EQ(platform.message_boxes.size(), 1u);
  EXPECT_EQ(platform.message_boxes[0].text, "Fehler bei Registrierung von C:\\Apps\\B\\bad.dll");
  EXPECT_EQ(platform.message_boxes[0].title, "ZET_Loader");
  // What was registered before the failure keeps its record; the failed DLL gets none.
  EXPECT_TRUE(platform.HasFile("C:\\Apps\\B\\first.dll.zetreg"));
  EXPECT_FALSE(platform.HasFile("C:\\Apps\\B\\bad.dll.zetreg"));
}

// A standard user may not register for the whole machine: the DLL is then registered for the
// user, when it can be; a DLL that fails for another reason ends the sequence as before.
struct RightsCase {
  const char* name;
  bool may_write_machine_classes;
  // Exit code of the plain "/s" run for B's DLL. The code below it belongs to the second run with
  // "/n /i:user", which takes place only when the first one failed and the rights are lacking.
  int machine_exit_code;
  int user_exit_code;
  bool sequence_goes_on;
  const char* message;  // "" for none
};

class RegistrationWithoutRights : public LoadSequence,
                                  public ::testing::WithParamInterface<RightsCase> {};

TEST_P(RegistrationWithoutRights, RegistersForTheUserOrSaysWhyNot) {
  const auto& c = GetParam();
  platform.may_write_machine_classes = c.may_write_machine_classes;
  // Replaces the fixture's script. The case is captured by reference, which is sound because the
  // parameter outlives the test body.
  platform.process_script = [this, &c](const std::string& command_line) {
    host->log.push_back("Run " + command_line);
    zet::testing::ProcessScript script;
    const bool for_user = command_line.find("/i:user") != std::string::npos;
    // Only B's runs take the exit codes of the case. A and C succeed at the first attempt even
    // without the rights, so their logs show no run for the user: the rights matter only after a
    // failure.
    if (command_line.find("\\B\\") != std::string::npos) {
      script.exit_code = for_user ? c.user_exit_code : c.machine_exit_code;
    }
    return script;
  };
  AddFullRecord("A", "1");
  AddFullRecord("B", "1");
  AddFullRecord("C", "1");
  Run();

  std::vector<std::string> b_runs = {"Run regsvr32.exe /s C:\\Apps\\B\\a.dll"};
  // With the rights present no second attempt is expected. The third case sets the user's exit
  // code to 0, so a needless attempt would succeed and the sequence would wrongly go on.
  if (!c.may_write_machine_classes) {
    b_runs.push_back("Run regsvr32.exe /s /n /i:user C:\\Apps\\B\\a.dll");
  }
  auto b = Loaded("B");
  // The first line of Loaded is the registration run, which b_runs already holds.
  b.erase(b.begin());
  if (c.sequence_goes_on) {
    EXPECT_EQ(host->log, Joined({Loaded("A"), b_runs, b, Loaded("C")}));
    EXPECT_THAT(platform.message_boxes, IsEmpty());
    // Recorded as a machine-wide registration is: the next start-up leaves the DLL alone.
    EXPECT_EQ(platform.FileContent("C:\\Apps\\B\\a.dll.zetreg"), "WS1:202405061405\r\n");
  } else {
    // The log ends with B's last run: none of B's other entries is loaded and C is not reached.
    EXPECT_EQ(host->log, Joined({Loaded("A"), b_runs}));
    ASSERT_EQ(platform.message_boxes.size(), 1u);
    EXPECT_EQ(platform.message_boxes[0].text, c.message);
    EXPECT_FALSE(platform.HasFile("C:\\Apps\\B\\a.dll.zetreg"));
  }
}

// In the first case the machine-wide run returns 5, the run for the user returns 0, and the
// sequence goes on without a message. In the second the run for the user returns 4, and the
// message names both failures.
INSTANTIATE_TEST_SUITE_P(
    Registration, RegistrationWithoutRights,
    ::testing::Values(
        RightsCase{"RefusedForTheMachineRegisteredForTheUser", false, 5, 0, true, ""},
        RightsCase{"RefusedForTheMachineAndForTheUser", false, 5, 4, false,
                   "Fehler bei Registrierung von C:\\Apps\\B\\a.dll: keine "
                   "Administratorrechte für die Registrierung auf dem ganzen Rechner, und die "
                   "Registrierung für den angemeldeten Benutzer ist ebenfalls fehlgeschlagen"},
        RightsCase{"AFailureWithTheRightsIsARealFailure", true, 5, 0, false,
                   "Fehler bei Registrierung von C:\\Apps\\B\\a.dll"}),
    [](const auto& info) { return info.param.name; });

// The full record puts a.dll on disk, so it is removed again. The tool is not started for it, yet
// the user sees the same message as after a failed run.
TEST_F(LoadSequence, AMissingDllIsAFailedRegistration) {
  auto& record = AddFullRecord("A", "1");
  platform.Remove(record.AppDirName + "\\a.dll");
  Run();
  EXPECT_THAT(host->log, IsEmpty());
  ASSERT_EQ(platform.message_boxes.size(), 1u);
  EXPECT_EQ(platform.message_boxes[0].text, "Fehler bei Registrierung von C:\\Apps\\A\\a.dll");
}

// The first run leaves a record with the DLL's date, which still agrees in the second, so the tool
// is not started again. The host is then made to report project and menu as loaded, which leaves
// just the LISP and VLX commands; those are sent on each start.
TEST_F(LoadSequence, AnUnchangedDllIsNotRegisteredAgain) {
  AddFullRecord("A", "1");
  Run();
  host->log.clear();
  MarkLoaded("A");
  Run();
  EXPECT_THAT(host->log, ElementsAre("SendCommand (load \"C:/Apps/A/a.lsp\")\r",
                                     "SendCommand (load \"C:/Apps/A/a.vlx\")\r"));
}

struct AutoLoadCase {
  const char* name;
  const char* auto_load;
  bool loaded;
};

class LoadSequenceAutoLoad : public LoadSequence,
                             public ::testing::WithParamInterface<AutoLoadCase> {};

// The flag is compared as text, neither trimmed nor read as a number, so " 0" and "00" still load.
// The application is marked as loaded for both outcomes: one then has something to unload, the
// other skips project and menu.
TEST_P(LoadSequenceAutoLoad, OnlyTheExactTextZeroMeansNotActivated) {
  AddFullRecord("A", GetParam().auto_load);
  MarkLoaded("A");
  Run();
  if (GetParam().loaded) {
    EXPECT_THAT(host->log, ElementsAre("Run regsvr32.exe /s C:\\Apps\\A\\a.dll",
                                       "SendCommand (load \"C:/Apps/A/a.lsp\")\r",
                                       "SendCommand (load \"C:/Apps/A/a.vlx\")\r"));
  } else {
    EXPECT_EQ(host->log, Unloaded("A"));
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, LoadSequenceAutoLoad,
                         ::testing::Values(AutoLoadCase{"Zero", "0", false},
                                           AutoLoadCase{"One", "1", true},
                                           AutoLoadCase{"Empty", "", true},
                                           AutoLoadCase{"BlankBeforeZero", " 0", true},
                                           AutoLoadCase{"TwoZeros", "00", true}),
                         [](const auto& info) { return info.param.name; });

TEST_F(LoadSequence, AnEmptyCollectionTouchesNothing) {
  Run();
  EXPECT_THAT(platform.message_boxes, IsEmpty());
  EXPECT_THAT(host->log, IsEmpty());
  EXPECT_THAT(platform.started, IsEmpty());
}

// The two choices are crossed: Plan is off in the active profile, Bau only in the other one.
// Reading the wrong profile would swap the outcome. A stored "0" also outweighs the "1" in the
// record.
TEST_F(LoadSequence, ActivationIsReadForTheHostsActiveProfile) {
  host->state().profiles = {"Vorgabe", "Zeichnen"};
  host->state().active_profile = "Zeichnen";
  AddFullRecord("Plan", "1");
  AddFullRecord("Bau", "1");
  platform.SetRegistryValue(kStoreKey, "Profile(Zeichnen)_App(PLAN)", "0");
  platform.SetRegistryValue(kStoreKey, "Profile(Vorgabe)_App(BAU)", "0");
  MarkLoaded("Plan");
  Run();
  // The records keep their configuration: the choice lives in the store.
  EXPECT_EQ(records[0]->AutoLoad, "1");
  EXPECT_EQ(host->log, Joined({Unloaded("Plan"), Loaded("Bau")}));
}

// The log contains the refused command because the call is noted before the host throws. Unlike a
// refused menu or project, a failing LISP command is not swallowed.
TEST_F(LoadSequence, AnErrorOfTheHostEndsTheSequenceAndReachesTheCaller) {
  AddFullRecord("A", "1");
  AddFullRecord("B", "1");
  host->state().fail = {"ActiveDocument.SendCommand"};
  EXPECT_THROW(Run(), host::Error);
  // A's DLL was registered before its LISP command failed; nothing after it ran.
  EXPECT_THAT(host->log, ElementsAre("Run regsvr32.exe /s C:\\Apps\\A\\a.dll",
                                     "SendCommand (load \"C:/Apps/A/a.lsp\")\r"));
}

// Fixed stands first and needs no choice, yet it is not loaded either: the choices for the whole
// collection are read before the first application is handled.
TEST_F(LoadSequence, AStoreThatCannotBeReadEndsTheSequenceBeforeTheHostIsTouched) {
  AddFullRecord("Fixed", "");  // always loaded, no choice to read
  AddFullRecord("Plan", "1");
  platform.fail_registry_reads = true;
  EXPECT_ANY_THROW(Run());
  EXPECT_THAT(host->log, IsEmpty());
}

// Loading projects and menus and unloading projects are all refused. A loaded application thus has
// two failing calls in a row, and the log must still be complete and in order.
TEST_F(LoadSequence, RefusedMenusAndProjectsDoNotEndTheSequence) {
  AddFullRecord("A", "1");
  AddFullRecord("B", "0");
  AddFullRecord("C", "1");
  MarkLoaded("B");
  host->state().fail = {"MenuGroups.Load", "LoadDVB", "UnloadDVB"};
  Run();
  // Every refused call was made, and the sequence went on after it.
  EXPECT_EQ(host->log, Joined({Loaded("A"), Unloaded("B"), Loaded("C")}));
}

// --- Entry lists ---------------------------------------------------------------------------

struct ListCase {
  // Names the case in the test's output; it may hold only letters, digits and underscores.
  const char* name;
  const char* field;
  std::vector<std::string> paths;
};

class EntryList : public LoadSequence, public ::testing::WithParamInterface<ListCase> {};

// Project entries suit this check because each one becomes exactly one log line with the joined
// path. No such file exists on the fake platform, so the lines also show that a project is handed
// to the host without a look at the disk. With no DLL listed, loading reports success.
TEST_P(EntryList, SplitsTrimsSkipsEmptiesAndJoinsToTheFolder) {
  auto& record = AddRecord("Plan", "1");
  record.DvbLoad = GetParam().field;
  EXPECT_TRUE(Load(record));
  std::vector<std::string> expected;
  for (const auto& path : GetParam().paths) expected.push_back("LoadDVB " + path);
  EXPECT_EQ(host->log, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, EntryList,
    ::testing::Values(
        ListCase{"Empty", "", {}}, ListCase{"OnlyBlanks", "   ", {}},
        ListCase{"OnlySemicolonsAndBlanks", " ; ;;  ; ", {}},
        ListCase{"TwoEntries", "a.dvb; b.dvb", {"C:\\Apps\\Plan\\a.dvb", "C:\\Apps\\Plan\\b.dvb"}},
        ListCase{"BlanksAndEmptyEntries",
                 "  a.dvb ;; ;b.dvb;",
                 {"C:\\Apps\\Plan\\a.dvb", "C:\\Apps\\Plan\\b.dvb"}},
        ListCase{"SubFolder", "vba\\a.dvb", {"C:\\Apps\\Plan\\vba\\a.dvb"}},
        ListCase{"TabIsNoBlank", "\ta.dvb", {"C:\\Apps\\Plan\\\ta.dvb"}},
        ListCase{"BarBelongsToTheName", "a|b.dvb", {"C:\\Apps\\Plan\\a|b.dvb"}}),
    [](const auto& info) { return info.param.name; });

struct LispEntryCase {
  const char* name;
  const char* entry;
  const char* command;  // "" when nothing is sent
};

class LispEntry : public LoadSequence, public ::testing::WithParamInterface<LispEntryCase> {};

// The same text goes into both fields, so the command is expected twice, once for each kind.
TEST_P(LispEntry, LispAndVlxEntriesSendTheSameCommand) {
  auto& record = AddRecord("Plan", "1");
  record.LispLoad = GetParam().entry;
  record.VlxLoad = GetParam().entry;
  Load(record);
  if (*GetParam().command) {
    // The carriage return acts as the Enter key; without it the host would leave the expression
    // waiting on its command line.
    const auto sent = std::string("SendCommand ") + GetParam().command + "\r";
    EXPECT_THAT(host->log, ElementsAre(sent, sent));
  } else {
    EXPECT_THAT(host->log, IsEmpty());
  }
}

// With a symbol the file is loaded only while that symbol is nil. The symbol is pasted into the
// expression, so it has to be a plain one: the last entry would otherwise give (if (not x)
// (command "_.QUIT") (load ...)), which runs a command of its own. Such an entry is dropped whole
// instead of being loaded without its condition.
INSTANTIATE_TEST_SUITE_P(
    Entries, LispEntry,
    ::testing::Values(
        LispEntryCase{"FileOnly", "plan.lsp", "(load \"C:/Apps/Plan/plan.lsp\")"},
        LispEntryCase{"FileAndSymbol", "plan.lsp|c:plan",
                      "(if (not c:plan) (load \"C:/Apps/Plan/plan.lsp\"))"},
        LispEntryCase{"BlanksAroundParts", " plan.lsp |  c:plan ",
                      "(if (not c:plan) (load \"C:/Apps/Plan/plan.lsp\"))"},
        LispEntryCase{"EmptySymbol", "plan.lsp|", "(load \"C:/Apps/Plan/plan.lsp\")"},
        LispEntryCase{"BlankSymbol", "plan.lsp|  ", "(load \"C:/Apps/Plan/plan.lsp\")"},
        LispEntryCase{"LeadingBar", "|c:plan", ""}, LispEntryCase{"BlankFile", "  |c:plan", ""},
        LispEntryCase{"TwoBars", "plan.lsp|c:plan|rest dropped",
                      "(if (not c:plan) (load \"C:/Apps/Plan/plan.lsp\"))"},
        LispEntryCase{"SymbolThatIsNoPlainSymbol", "plan.lsp|x) (command \"_.QUIT\"", ""}),
    [](const auto& info) { return info.param.name; });

// Turning backslashes into slashes must not merge the leading pair: "\\srv" has to become "//srv",
// since a single slash would no longer name a server.
TEST_F(LoadSequence, ANetworkFolderKeepsItsTwoLeadingSeparators) {
  auto& record = AddRecord("Plan", "1");
  record.AppDirName = "\\\\srv\\acad\\Plan";
  record.LispLoad = "a.lsp;b.lsp";
  Load(record);
  EXPECT_THAT(host->log, ElementsAre("SendCommand (load \"//srv/acad/Plan/a.lsp\")\r",
                                     "SendCommand (load \"//srv/acad/Plan/b.lsp\")\r"));
}

// A list of nothing but separators and blanks has no entries and so cannot fail.
TEST_F(LoadSequence, RegistrationSucceedsForAnEmptyListAndStopsAtTheFirstFailure) {
  auto& record = AddRecord("Plan", "1");
  record.DLLRegister = " ; ";
  record.LispLoad = "a.lsp";
  EXPECT_TRUE(Load(record));
  EXPECT_THAT(platform.message_boxes, IsEmpty());
  EXPECT_THAT(host->log, ElementsAre("SendCommand (load \"C:/Apps/Plan/a.lsp\")\r"));

  host->log.clear();
  // The missing DLL comes first and the existing one second, so an empty list of started processes
  // proves that the second was not tried.
  record.DLLRegister = "missing.dll;a.dll";
  platform.AddFile("C:\\Apps\\Plan\\a.dll");
  EXPECT_FALSE(Load(record));
  EXPECT_THAT(platform.started, IsEmpty());
  EXPECT_THAT(host->log, IsEmpty());  // nothing of the application is loaded
  ASSERT_EQ(platform.message_boxes.size(), 1u);
  EXPECT_EQ(platform.message_boxes[0].text,
            "Fehler bei Registrierung von C:\\Apps\\Plan\\missing.dll");
}

// The host holds BAU.CUI, which matches the listed bau.mns despite its case and extension. Loading
// therefore skips it and calls only for plan.mns. Unloading finds the group BAU and uses the
// host's spelling of the name.
TEST_F(LoadSequence, MenuStepsActOnEveryListedMenu) {
  auto& record = AddRecord("Plan", "1");
  record.MenuLoad = "plan.mns; bau.mns";
  host->state().menu_groups = {{"BAU", "C:\\APPS\\PLAN\\BAU.CUI"}};
  Load(record);
  Unload(record);
  EXPECT_THAT(host->log, ElementsAre("Load C:\\Apps\\Plan\\plan.mns",
                                     "SendCommand (command \"_.MenuUnload\" \"BAU\")\r"));
}

// Paths are compared without regard to case, so B.DVB counts as b.dvb; the call then uses the path
// from the record. a.dvb is listed but not loaded, so no call is made for it.
TEST_F(LoadSequence, UnloadingTakesOutOnlyLoadedProjects) {
  auto& record = AddRecord("Plan", "0");
  record.DvbUnLoad = "a.dvb;b.dvb";
  host->state().vb_projects = {{"B", "C:\\Apps\\Plan\\B.DVB"}};
  Unload(record);
  EXPECT_THAT(host->log, ElementsAre("UnloadDVB C:\\Apps\\Plan\\b.dvb"));
}

// The host is read once; what the loader itself loads and unloads is seen by later entries of
// the same sequence, and the name of a group it loaded is asked of the host when it is needed.
TEST_F(LoadSequence, LaterEntriesSeeWhatTheSequenceLoadedAndUnloaded) {
  const std::string dir = "C:\\Apps\\Plan";
  platform.AddFile(dir + "\\m.mns");
  platform.AddFile(dir + "\\p.dvb");
  // Four records share one folder and the same files. The first loads them, the second finds them
  // loaded and does nothing, the third unloads them, and the fourth has to load them again.
  for (const auto* auto_load : {"1", "1", "0", "1"}) {
    auto& record = AddRecord("Plan", auto_load);
    record.MenuLoad = "m.mns";
    record.DvbLoad = "p.dvb";
    record.DvbUnLoad = "p.dvb";
  }
  Run();
  const std::vector<std::string> load = {"LoadDVB " + dir + "\\p.dvb", "Load " + dir + "\\m.mns"};
  EXPECT_EQ(
      host->log,
      Joined({load,
              {"UnloadDVB " + dir + "\\p.dvb", "SendCommand (command \"_.MenuUnload\" \"m\")\r"},
              load}));
  const auto walks = [&](const std::string& member) {
    int count = 0;
    // The comparison yields true or false and adds 1 or 0 to the count.
    for (const auto& call : host->transcript()) count += call.member == member;
    return count;
  };
  EXPECT_EQ(walks("vbe.VBProjects"), 1);
  // Loading takes a path, but unloading needs the group's name, which only the host knows.
  // Projects are unloaded by path and need no second walk.
  EXPECT_EQ(walks("MenuGroups"), 2) << "once at the start, once for the loaded group's name";
}

// How a list field is cut: at ";", each entry trimmed, empty ones left out; with symbols the
// file is the text before the first "|" and the symbol the text up to the second one.
// Release 16.2 hands the host a menu's customisation file when there is one beside it. The
// host's calls keep their order; the files are looked for once per menu an application lists,
// and not at all for a menu whose group the host holds already.
TEST_F(LoadSequence, OnRelease16_2EachMenuIsLookedForOnceAndLoadsItsCustomisationFile) {
  host->state().version = "16.2s (LMS Tech)";
  for (const std::string folder : {"Plan", "Bau", "Alt"}) {
    auto& record = AddRecord(folder, "1");
    const auto& menu = folder;
    record.LispLoad = "a.lsp";
    record.DvbLoad = "a.dvb";
    // Each menu is listed twice, so the second entry meets a group that the first one has just
    // loaded: no further call, no further look at the disk.
    record.MenuLoad = menu + ".mns; " + menu + ".mns";
    platform.AddFile(record.AppDirName + "\\a.dvb");
    platform.AddFile(record.AppDirName + "\\" + menu + ".mns");
  }
  // The file is added in lower case but loaded as PLAN.CUI, because the path of the customisation
  // file is formed in upper case. Bau has no such file and keeps the path as listed.
  platform.AddFile("C:\\Apps\\Plan\\plan.cui");
  host->state().menu_groups = {{"Alt", "C:\\Apps\\Alt\\Alt.mns"}};
  zet::testing::PortCounts counts;
  // Only the sequence gets the counting wrapper, so setting up files and records is not counted.
  // The records list no DLLs, so registration adds no looks either.
  zet::testing::CountingPlatform counted(platform, counts);
  LoadApps(*host, counted, records, activation, "Vorgabe", host->state().version);
  const auto loads = [](const std::string& folder, const std::string& menu) {
    return std::vector<std::string>{"SendCommand (load \"C:/Apps/" + folder + "/a.lsp\")\r",
                                    "LoadDVB C:\\Apps\\" + folder + "\\a.dvb", "Load " + menu};
  };
  EXPECT_EQ(
      host->log,
      Joined({loads("Plan", "C:\\APPS\\PLAN\\PLAN.CUI"),
              loads("Bau", "C:\\Apps\\Bau\\Bau.mns"),
              {"SendCommand (load \"C:/Apps/Alt/a.lsp\")\r", "LoadDVB C:\\Apps\\Alt\\a.dvb"}}));
  EXPECT_EQ(counts.file_system, 2) << "one look for PLAN.CUI, one for BAU.CUI";
}

// An entry is left out only when its whole text is blank. "|S" is kept with an empty file name,
// and it is the loading that sends nothing for it.
TEST(SplitListField, CutsEntriesFilesAndSymbols) {
  struct Case {
    const char* list;
    // When false, "|" is an ordinary character of the file name and the symbol stays empty: "a|b;
    // c " gives "a|b" and "c".
    bool with_symbols;
    std::vector<std::pair<std::string, std::string>> entries;
  };
  const Case cases[] = {
      {"", true, {}},
      {" ; ;", true, {}},
      {"a.lsp|A:LOADED; b.lsp", true, {{"a.lsp", "A:LOADED"}, {"b.lsp", ""}}},
      {" a b .lsp | S | T ;x", true, {{"a b .lsp", "S"}, {"x", ""}}},
      {"|S;c.vlx|", true, {{"", "S"}, {"c.vlx", ""}}},
      {"a|b; c ", false, {{"a|b", ""}, {"c", ""}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& entry : SplitListField(c.list, c.with_symbols)) {
      got.emplace_back(entry.file, entry.symbol);
    }
    // The list is added to the failure text, since the loop runs through several cases in one
    // test.
    EXPECT_EQ(got, c.entries) << c.list;
  }
}

}  // namespace
}  // namespace zet::loading
