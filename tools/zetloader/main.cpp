// zetloader: the loader's start-up against the simulated host, from the command line.

#include <CLI/CLI.hpp>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tools/zetloader/activation.h"
#include "tools/zetloader/check.h"
#include "tools/zetloader/plan.h"
#include "tools/zetloader/program_platform.h"
#include "tools/zetloader/run.h"
#include "tools/zetloader/trace_command.h"

// Declares the five subcommands, parses the words once and runs the one that was chosen. The
// option objects are bound to the parser by reference, so they live here for the whole of main and
// are filled only by the parse. The blocks for check, trace, plan and activation each return,
// which leaves run as the last case. Exceptions from the commands are caught here, written to
// stderr and turned into an exit status.
int main(int argc, char** argv) {
  // Owns the text of the arguments. The parser is later given pointers into these strings, so they
  // must stay unchanged until it has finished.
  auto arguments = zet::tools::PrepareProgram(argc, argv);
  CLI::App app{"ZET_Loader on the command line: runs the start-up against the simulated host."};
  // Exactly one subcommand must be given. The end of main relies on this: once the other four are
  // ruled out, run is what was asked for.
  app.require_subcommand(1);

  zet::tools::RunOptions options;
  // Collected as plain text and turned into events after the parse, so that a malformed one can be
  // answered with the help of run.
  std::vector<std::string> ui_events;
  auto* run = app.add_subcommand("run", "Run InitLoader against the simulated host.");
  run->add_option("--module-dir", options.module_dir,
                  "Folder that holds the loader's module (default: this program's folder); the "
                  "installation root is its parent.");
  run->add_option("--host", options.host_file,
                  "The simulated host's state (JSON), written back after the run.");
  run->add_flag("--no-save", options.no_save, "Do not write the host's new state back.");
  run->add_flag("--show-form", options.show_form, "Show the dialog (driven by --ui events).");
  run->add_option("--ui", ui_events,
                  "A user event for the dialog: click:NAME, click:NAME(INDEX), "
                  "select:COMBO=TEXT or close. Repeatable, played in order.");
  run->add_option("--dialog-json", options.dialog_json,
                  "Write the dialog's final state (window, controls, status bar) to this file.");
  run->add_flag("--json", options.json, "Print the transcript as one JSON object per line.");
  auto* com = run->add_flag(
      "--com", options.com,
      "Run the start-up through the registered ZET_Loader.dll (Windows): ZETLoader.Application "
      "created by its ProgID and InitLoader called late-bound with the simulated host as "
      "automation objects. The DLL's own folder gives the installation root.");
  // The DLL takes its root from its own folder, and the call through COM has no way to pass events
  // in or the dialog's state out. Giving --com with any of these is therefore a parse error.
  com->excludes(run->get_option("--module-dir"))
      ->excludes(run->get_option("--ui"))
      ->excludes(run->get_option("--dialog-json"));

  zet::tools::CheckOptions check_options;
  auto* check = app.add_subcommand(
      "check",
      "Check an installation: list the applications the loader finds, as it reads them, with "
      "warnings about what it would ignore or miss. Exit status 0 without warnings, 1 with "
      "warnings, 2 for a usage error or an unreadable installation root.");
  // Kept in a variable because --root, declared next, excludes it: each of them names the
  // installation, so only one may be given.
  auto* check_module_dir = check->add_option(
      "--module-dir", check_options.module_dir,
      "Folder that holds the loader's module (default: this program's folder); the installation "
      "root is its parent. The loader's development override of the root, which needs the "
      "running host's support path, is not applied.");
  check
      ->add_option("--root", check_options.root,
                   "The installation root, in place of --module-dir; the update profiles are "
                   "looked for in its ZETLoader folder.")
      ->excludes(check_module_dir);
  check->add_option(
      "--host-version", check_options.host_versions,
      "A host version to check for (repeatable; default: every version for which a folder "
      "below the root has a configuration file). Its major version picks the configuration "
      "files (ZETLoad<N>.cfg). With 16 or 16.2 a menu's .cui file beside the named .mns counts, "
      "as the loader takes it for host 16.2; before 16.2 (and with 16) the compiled .mnc does, "
      "as the host loads it.");
  check->add_flag("--json", check_options.json, "Print one JSON document.");
  check->add_flag("--registry", check_options.registry,
                  "Also report the file each ProgID's class resolves to in each registry view "
                  "(Windows).");

  zet::tools::PlanOptions plan_options;
  auto* plan = app.add_subcommand(
      "plan",
      "What InitLoader would do on the host for a profile, and why, changing nothing: no "
      "setting, record or host file written, no program started, no host call that acts.");
  plan->add_option("--module-dir", plan_options.module_dir,
                   "Folder that holds the loader's module (default: this program's folder); the "
                   "installation root is its parent.");
  // Kept for the exclusion below. A host file states its own version, so --host-version has a
  // meaning only without one.
  auto* plan_host = plan->add_option(
      "--host", plan_options.host_file,
      "The simulated host's state (JSON): its version, profiles, support path, menus and "
      "projects. Not written. Without it the host's version and profiles are the workstation's, "
      "from the host's own keys in the registry (HKCU\\Software\\Autodesk\\AutoCAD).");
  plan->add_option("--host-version", plan_options.host_version,
                   "Without --host: the host release whose profiles to read from the registry, "
                   "e.g. 24.1 (default: the one release there).")
      ->excludes(plan_host);
  plan->add_option("--profile", plan_options.request.profile,
                   "The profile to plan for (default: the host's active profile, which the "
                   "start-up takes).");
  plan->add_flag("--json", plan_options.request.json, "Print one JSON document.");

  // The action and the state are parsed as text into the two strings below and moved into the
  // request after the parse, where their combination is checked.
  zet::tools::ActivationOptions activation_options;
  std::string activation_action;
  std::string activation_state;
  auto* activation = app.add_subcommand(
      "activation",
      "The stored activation choices per host profile, as the dialog stores them: list them, "
      "set one (on or off) or reset them to the default (activated).");
  activation->add_option("action", activation_action, "list, set or reset")
      ->required()
      ->check(CLI::IsMember({"list", "set", "reset"}));
  // Optional for the parser, since list and reset go without it. That set needs it is checked
  // after the parse.
  activation->add_option("state", activation_state, "set: on or off")
      ->check(CLI::IsMember({"on", "off"}));
  activation->add_option("--module-dir", activation_options.module_dir,
                         "Folder that holds the loader's module (default: this program's "
                         "folder); the installation root is its parent.");
  auto* activation_host = activation->add_option(
      "--host", activation_options.host_file,
      "The simulated host's state (JSON): its version picks the configuration files, its "
      "profiles are those listed. Not written. Without it the host's version and profiles are "
      "the workstation's, from the host's own keys in the registry "
      "(HKCU\\Software\\Autodesk\\AutoCAD).");
  activation
      ->add_option("--host-version", activation_options.host_version,
                   "Without --host: the host release whose profiles to read from the registry, "
                   "e.g. 24.1 (default: the one release there).")
      ->excludes(activation_host);
  // The profile and the application narrow the request separately; either one left empty means no
  // restriction on that side.
  activation->add_option("--profile", activation_options.request.profile,
                         "One profile of the host (default: every one).");
  activation->add_option("--app", activation_options.request.app,
                         "One application (default: every one with a check box; set needs it).");
  activation->add_flag("--json", activation_options.request.json, "Print one JSON array.");

  std::string trace_action;
  std::string trace_file;
  auto* trace = app.add_subcommand(
      "trace",
      "The start-up's trace: on [FILE] stores the file (default %TEMP%\\zettrace.txt) in the "
      "registry value the loader reads (HKCU\\Software\\VB and VBA Program "
      "Settings\\ZETLOADER\\Settings, Trace), off empties it, show tells where the trace goes.");
  trace->add_option("action", trace_action, "on, off or show")
      ->required()
      ->check(CLI::IsMember({"on", "off", "show"}));
  // Not required, so that "trace on" alone is accepted and the file name then arrives empty at
  // RunTrace.
  trace->add_option("file", trace_file, "on: the trace file; %NAME% is expanded at each start-up");

  try {
    // The parser wants an argv of char pointers. These point into arguments and hold no text of
    // their own.
    std::vector<char*> words;
    for (auto& argument : arguments) words.push_back(argument.data());
    app.parse(static_cast<int>(words.size()), words.data());
  } catch (const CLI::ParseError& error) {
    // Asking for help also arrives as a ParseError, with exit code 0. exit() prints the help or
    // the message; a code of 0 is passed on, while the parser's various nonzero codes all become
    // kExitUsage.
    const int code = app.exit(error);
    return error.get_exit_code() == 0 ? code : zet::tools::kExitUsage;
  }
  // The check has its own usage status, kCheckUsage, because its exit statuses also tell whether
  // there were warnings.
  if (check->parsed()) {
    try {
      return zet::tools::RunCheck(check_options, std::cout, std::cerr);
    } catch (const std::exception& error) {
      std::cerr << "zetloader: " << error.what() << "\n";
      return zet::tools::kCheckUsage;
    }
  }
  if (trace->parsed()) {
    try {
      zet::tools::ProgramHooks hooks;
      // A failed save is reported through this hook as a line on stderr. The hook itself does not
      // throw, so it does not end the command.
      hooks.save_failure = [](const std::string& reason) {
        std::cerr << "zetloader: the settings could not be saved: " << reason << "\n";
      };
      // The trace command has no --module-dir option, so the module folder is passed empty.
      const auto platform = zet::tools::MakeProgramPlatform("", std::move(hooks));
      // The parser has admitted only on, off and show, so whatever is neither of the first two is
      // show.
      const auto action = trace_action == "on"    ? zet::tools::TraceAction::On
                          : trace_action == "off" ? zet::tools::TraceAction::Off
                                                  : zet::tools::TraceAction::Show;
      return zet::tools::RunTrace(*platform, action, trace_file, std::cout, std::cerr);
    } catch (const std::exception& error) {
      std::cerr << "zetloader: " << error.what() << "\n";
      return zet::tools::kExitUsage;
    }
  }
  if (plan->parsed()) {
    try {
      return zet::tools::RunPlan(plan_options, std::cout, std::cerr);
    } catch (const std::exception& error) {
      std::cerr << "zetloader: " << error.what() << "\n";
      return zet::tools::kExitUsage;
    }
  }
  if (activation->parsed()) {
    auto& request = activation_options.request;
    // List is the remaining case, as the parser accepts no fourth word.
    request.action = activation_action == "set"     ? zet::tools::ActivationAction::Set
                     : activation_action == "reset" ? zet::tools::ActivationAction::Reset
                                                    : zet::tools::ActivationAction::List;
    // Set only when a state was given, so that "off" (false) stays distinct from no state at all.
    if (!activation_state.empty()) request.activated = activation_state == "on";
    // Both sides must agree. "set on" gives true and true and passes, "list" gives false and false
    // and passes; "set" alone (true, false) and "reset off" (false, true) are refused.
    if ((request.action == zet::tools::ActivationAction::Set) != request.activated.has_value()) {
      std::cerr << "zetloader activation: on or off goes with set, and only with set\n";
      return zet::tools::kExitUsage;
    }
    try {
      return zet::tools::RunActivation(activation_options, std::cout, std::cerr);
    } catch (const std::exception& error) {
      std::cerr << "zetloader: " << error.what() << "\n";
      return zet::tools::kExitUsage;
    }
  }
  try {
    // All events are parsed before the start-up begins, so a mistake in the last one stops the
    // command before anything has run.
    for (const auto& text : ui_events) options.ui_events.push_back(zet::tools::ParseUiEvent(text));
  } catch (const std::exception& error) {
    std::cerr << "zetloader: " << error.what() << "\n" << run->help();
    return zet::tools::kExitUsage;
  }
  try {
    // The status of the start-up is passed on as it is; only an exception is mapped to kExitUsage.
    return zet::tools::RunStartUp(options, std::cout, std::cerr);
  } catch (const std::exception& error) {
    std::cerr << "zetloader: " << error.what() << "\n";
    return zet::tools::kExitUsage;
  }
}
