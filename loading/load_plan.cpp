/*
 * Builds a dry run of the load sequence as a list of applications with their steps. PlanLoadApps
 * reads the activation of the records, then hands WalkLoadSequence a PlanSteps object in place of
 * the steps that act on the host. The walk opens each application's turn with BeginApp, and the
 * step methods that follow append to that application. HostContents is the shared state: project
 * and menu steps look an entry up there and record the planned change, so later entries are judged
 * against the state that earlier ones would leave.
 */
#include "loading/load_plan.h"

#include <utility>

#include "loading/host_contents.h"
#include "loading/host_operations.h"
#include "loading/load_sequence.h"
#include "ports/host.h"
#include "ports/platform.h"
#include "support/filesystem.h"
#include "support/text.h"

namespace zet::loading {
namespace {

// Inner quotes are not escaped: the result goes into reason texts only, not into commands.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

namespace {

// Steps that ask the host what it has and note what the start-up's steps would do. The host's
// contents as the sequence knows them change with each planned load and unload, as they do in
// the start-up (a load the host would refuse is planned as done).
class PlanSteps : public LoadSteps {
 public:
  // `activation_why` needs one text per record, in the order of the walk. `apps` and `platform`
  // are held by reference and must outlive this object.
  PlanSteps(host::Application& acad_app, const std::string& host_version,
            platform::Platform& platform, std::vector<PlannedApp>& apps,
            std::vector<std::string> activation_why)
      : contents_(acad_app, host_version),
        platform_(platform),
        apps_(apps),
        why_(std::move(activation_why)) {}

  void BeginApp(const catalogue::AppConfig& record, bool activated) override {
    // The size is read before the push, so it is the index of this record: 0 on the first turn, 1
    // on the second. This holds only while every record gets exactly one BeginApp.
    apps_.push_back({record.AppName, record.AppDirName, activated, why_[apps_.size()], {}});
  }

  void UnloadProject(const std::string& path) override {
    const FileKey key(path);
    if (!contents_.HasProject(key)) {
      Note({"leave", "project", path, "not loaded", "", {}});
      return;
    }
    // A second entry for the same project then finds it gone and is noted as "leave".
    contents_.ProjectUnloaded(key);
    Note({"unload", "project", path, "", "UnloadDVB", {path}});
  }

  void UnloadMenu(const std::string& path) override {
    const FileKey key(path);
    const auto group = contents_.MenuGroupName(key);
    if (group.empty()) {
      Note({"leave", "menu", path, "not loaded", "", {}});
      return;
    }
    contents_.MenuGroupUnloaded(key);
    Note({"unload",
          "menu",
          path,
          "group " + Quoted(group),
          "ActiveDocument.SendCommand",
          {MenuUnloadCommand(group)}});
  }

  bool RegisterDll(const std::string& path) override {
    // Set only by the cases that break out of the switch; the others return with their own note.
    const char* why = nullptr;
    switch (DllRegistrationNeeded(platform_, path)) {
      case DllRegistration::Current:
        Note({"leave",
              "dll",
              path,
              "registered: this machine's record holds the DLL's date",
              "",
              {}});
        return true;
      case DllRegistration::Missing:
        Note({"fail",
              "dll",
              path,
              "no such file: registration fails, the sequence ends here with a message",
              "",
              {}});
        // False makes the walk return at once, so this application's LISP, VLX, project and menu
        // entries get no step either.
        return false;
      case DllRegistration::Unquotable:
        Note({"fail",
              "dll",
              path,
              "no command line can carry this path: registration fails, the sequence ends here",
              "",
              {}});
        return false;
      case DllRegistration::NoRecord:
        why = "no record for this machine";
        break;
      case DllRegistration::StampDiffers:
        why = "the recorded date differs from the DLL's";
        break;
      case DllRegistration::DateUnreadable:
        why = "the DLL's date cannot be read";
        break;
    }
    Note({"register",
          "dll",
          path,
          std::string(why) + " (should the tool fail, the sequence ends after this)",
          "start",
          {platform_.RegistrationToolPath(), "/s", path}});
    return true;
  }

  void LoadLisp(const std::string& path, const std::string& symbol) override {
    // The walk sends the entries of both lists here without saying which list they came from, so
    // the extension decides, in any letter case: "Tool.Vlx" gives "vlx".
    const auto kind = EndsWith(UpperCase(path), ".VLX") ? "vlx" : "lisp";
    const auto command = LispLoadCommand(path, symbol);
    if (command.empty()) {
      Note({"skip", kind, path, Quoted(symbol) + " is not a plain LISP symbol", "", {}});
      return;
    }
    Note({"load",
          kind,
          path,
          symbol.empty() ? "sent on every start" : "unless " + symbol + " is set",
          "ActiveDocument.SendCommand",
          {command}});
  }

  void LoadProject(const std::string& path) override {
    const FileKey key(path);
    if (contents_.HasProject(key)) {
      Note({"leave", "project", path, "already loaded", "", {}});
      return;
    }
    // Done even when the file does not exist, so a repeated entry is noted as "already loaded".
    contents_.ProjectLoaded(key);
    Note({"load", "project", path, FileNote(path), "LoadDVB", {path}});
  }

  void LoadMenu(const std::string& path) override {
    const FileKey key(path);
    if (contents_.HasMenuGroup(key)) {
      Note({"leave",
            "menu",
            path,
            "already loaded as group " + Quoted(contents_.MenuGroupName(key)),
            "",
            {}});
      return;
    }
    const auto file = MenuFileToLoad(platform_, contents_.Version(), path);
    // Records the file the host would be given, which can differ from the entry's own path.
    contents_.MenuGroupLoaded(FileKey(file));
    Note({"load",
          "menu",
          path,
          file == path ? FileNote(path) : "host 16.2 takes the customisation file " + file,
          "MenuGroups.Load",
          {file}});
  }

 private:
  // Needs an earlier BeginApp: back() on an empty vector is undefined.
  void Note(PlannedStep step) { apps_.back().steps.push_back(std::move(step)); }

  std::string FileNote(const std::string& path) {
    return FileExists(platform_, path) ? "" : "no such file: the host will refuse it";
  }

  HostContents contents_;
  platform::Platform& platform_;
  std::vector<PlannedApp>& apps_;
  std::vector<std::string> why_;
};

}  // namespace

std::vector<PlannedApp> PlanLoadApps(host::Application& acad_app, platform::Platform& platform,
                                     const catalogue::AppConfColl& records,
                                     catalogue::ActivationTable& activation,
                                     const std::string& profile, const std::string& host_version) {
  std::vector<bool> activated;
  std::vector<std::string> why;
  // Comes before the Read calls, in the same order as in LoadApps.
  activation.ReadChoices(profile, records);
  for (const auto& record : records) {
    const auto reading = activation.Read(profile, *record);
    activated.push_back(reading.activated);
    why.push_back(catalogue::ActivationGrounds(reading, *record, profile));
  }
  std::vector<PlannedApp> apps;
  PlanSteps steps(acad_app, host_version, platform, apps, std::move(why));
  // May stop early, leaving fewer applications than records: with three records and a missing DLL
  // in the second, the plan holds two, the last ending in a "fail" step.
  WalkLoadSequence(records, activated, steps);
  return apps;
}

}  // namespace zet::loading
