#include "tools/zetloader/run.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "dialog/f_main.h"
#include "host/sim/sim_host.h"
#include "loader/application.h"
#include "support/error.h"
#include "tools/zetloader/com_run.h"
#include "tools/zetloader/dialog_report.h"
#include "tools/zetloader/program_platform.h"

namespace zet::tools {
namespace {

// Prints each event as it happens, so that host calls, message boxes and program starts stand
// in the order in which the start-up made them.
class TranscriptPrinter {
 public:
  TranscriptPrinter(std::ostream& out, bool json) : out_(out), json_(json) {}

  void HostCall(const host::sim::Call& call) {
    if (!call.acts) return;
    if (json_) {
      Line({{"call", call.member}, {"args", call.args}});
    } else {
      std::string args;
      for (const auto& arg : call.args) args += (args.empty() ? "" : ", ") + arg.dump();
      out_ << call.member << "(" << args << ")\n";
    }
  }

  void MessageBox(const std::string& text, const std::string& title) {
    if (json_) {
      Line({{"msgbox", text}, {"title", title}});
    } else {
      out_ << "msgbox " << nlohmann::json(title).dump() << ": " << nlohmann::json(text).dump()
           << "\n";
    }
  }

  void Start(const ProgramStartRecord& start) {
    // A program that no command line can carry is shown by its name alone.
    const auto& shown = start.command_line.empty() ? start.program : start.command_line;
    if (json_) {
      nlohmann::json line = {{"start", shown}, {"style", start.window_style}};
      if (!start.error.empty()) line["error"] = start.error;
      Line(line);
    } else {
      out_ << "start (style " << start.window_style << ") " << nlohmann::json(shown).dump()
           << (start.error.empty() ? "" : " failed: " + start.error) << "\n";
    }
  }

  void Result(int result, const std::string& message) {
    if (json_) {
      Line({{"result", result}, {"message", message}});
    } else {
      out_ << "result " << result << " " << nlohmann::json(message).dump() << "\n";
    }
  }

 private:
  void Line(const nlohmann::json& line) {
    out_ << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  }

  std::ostream& out_;
  bool json_;
};

void WriteJsonFile(const std::string& path, const nlohmann::json& json) {
  WriteProgramOutput(path,
                     json.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
}

}  // namespace

host::sim::State LoadHostFile(const std::string& path) {
  const auto text = ReadProgramFile(path, platform::kStateFileLimit);
  return text ? host::sim::ParseStateText(*text, path) : host::sim::State{};
}

int RunStartUp(const RunOptions& options, std::ostream& out, std::ostream& notes) {
  TranscriptPrinter transcript(out, options.json);
  ProgramHooks hooks;
  hooks.message_box = [&](const std::string& text, const std::string& title) {
    transcript.MessageBox(text, title);
  };
  hooks.program_start = [&](const ProgramStartRecord& start) { transcript.Start(start); };
  // A save that fails leaves the start-up's result as it is; the user learns of it here.
  hooks.save_failure = [&](const std::string& reason) {
    notes << "zetloader: the settings could not be saved: " << reason << "\n";
  };
  const auto platform_owner = MakeProgramPlatform(options.module_dir, std::move(hooks));
  auto& platform = *platform_owner;

  const auto state =
      options.host_file.empty() ? host::sim::State{} : LoadHostFile(options.host_file);
  host::sim::Host host(state, platform);
  host.OnCall([&](const host::sim::Call& call) { transcript.HostCall(call); });

  std::string message;
  std::int16_t result = loader::kResultFailed;
  if (options.com) {
    result = InitLoaderThroughCom(
        host.Document(), message, options.show_form,
        [&](const std::string& text, const std::string& title) {
          transcript.MessageBox(text, title);
        },
        [&](const ProgramStartRecord& start) { transcript.Start(start); });
  } else {
    // Without scripted events a person works the dialog, where the system has a window for it.
    ScriptedView script(options.ui_events, notes);
    const auto window = options.ui_events.empty() ? MakeDialogWindow() : nullptr;
    loader::Application loader(platform, window != nullptr ? window.get() : &script);
    if (!options.dialog_json.empty()) {
      loader.on_release_dialog = [&](dialog::F_Main& form) {
        try {
          WriteJsonFile(options.dialog_json, DialogReport(form));
        } catch (const std::exception& error) {
          notes << "zetloader: the dialog's state could not be written: " << error.what() << "\n";
        }
      };
    }
    result = loader.InitLoader(host.Document(), message, options.show_form);
  }
  transcript.Result(result, message);

  if (!options.host_file.empty() && !options.no_save) {
    WriteProgramFile(options.host_file, host::sim::FormatStateText(host.state()));
  }
  return result == loader::kResultDone ? kExitDone : kExitFailed;
}

}  // namespace zet::tools
