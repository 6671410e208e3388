#include "loader/application.h"

#include <utility>

#include "catalogue/discovery.h"
#include "dialog/f_main.h"
#include "loading/load_sequence.h"
#include "ports/platform.h"
#include "support/control_state.h"
#include "support/error.h"
#include "support/filesystem.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/trace.h"

namespace zet::loader {
namespace {

constexpr const char* kNoDocumentMessage = "ZET_Loader.InitLoader: No AcadDocument defined";

bool IsDevelopmentRoot(const std::string& root) {
  const auto upper = UpperCase(root);
  return upper.find("WORK\\DEVELOPMENT\\ACADTOOLS") != std::string::npos ||
         upper.find("WORK\\DEVELO~1\\ACADTO~1") != std::string::npos;
}

}  // namespace

std::string RootOfModuleFolder(const std::string& module_folder) {
  const auto last_backslash = module_folder.rfind('\\');
  if (last_backslash == std::string::npos) {
    throw Error("Invalid procedure call or argument");
  }
  return module_folder.substr(0, last_backslash);
}

std::string AppendMessage(const std::string& existing, const std::string& further) {
  if (!Trim(existing).empty()) return existing + "\r\n" + further;
  return further;
}

Application::Application(platform::Platform& platform, dialog::DialogView* view)
    : AppConfColl(std::make_shared<catalogue::AppConfColl>()),
      platform_(platform),
      view_(view),
      activation_(platform) {}

Application::~Application() { ReleaseObjects(); }

std::int16_t Application::InitLoader(const std::shared_ptr<host::Document>& ACADDoc,
                                     std::string& ReturnMsg, bool ShowForm) {
  // The defaults and choices of this start-up are saved once, whatever its outcome.
  const RegistrySaveAtEnd save(platform_);
  Trace trace(platform_, Trace::ConfiguredFile(platform_));
  const TraceScope tracing(trace);
  std::int16_t result = kResultFailed;
  ReturnMsg.clear();
  if (!ACADDoc) {
    ReturnMsg = AppendMessage(ReturnMsg, kNoDocumentMessage);
    ReleaseObjects();
    return result;
  }
  try {
    const auto module = platform_.Module();
    ZETRootPath = RootOfModuleFolder(module.folder);
    if (IsDevelopmentRoot(ZETRootPath)) {
      for (const auto& entry : Split(ACADDoc->GetApplication()->SupportPath(), ";")) {
        if (EndsWith(UpperCase(entry), "ACADAPPSBASE")) {
          ZETRootPath = entry;
          break;
        }
      }
    }
    AcadApp = ACADDoc->GetApplication();
    const auto config_file_name =
        catalogue::GetConfigFileName(GetField(AcadApp->Version(), 0, "."));
    Traced([&] {
      return "InitLoader: root " + ZETRootPath + ", host version " + AcadApp->Version() +
             ", configuration files " + config_file_name;
    });
    ACADDoc->SetVariable("ACADLSPASDOC", 1);
    AddSupportPath(AcadApp.get(), ZETRootPath + "\\SHX");

    // The collection of an earlier call on this object was released with it.
    if (!AppConfColl) AppConfColl = std::make_shared<catalogue::AppConfColl>();
    dialog_ = std::make_unique<dialog::F_Main>(platform_, view_);
    for (auto& record : catalogue::DiscoverApplications(platform_, ZETRootPath, config_file_name)) {
      AppConfColl->push_back(std::move(record));
    }
    dialog_->Prepare(*AppConfColl, activation_, *AcadApp, ZETRootPath);
    if (ShowForm) dialog_->Show();

    const auto reload = catalogue::ReadReloadSetting(platform_);
    Traced([&] {
      return std::string("load sequence: ") +
             (ShowForm || ControlValueNumber(reload) == 1.0 ? "runs" : "skipped") + " (" +
             catalogue::kReloadKey + " = " + ControlValueText(reload) +
             (ShowForm ? ", dialog shown)" : ")");
    });
    if (ShowForm || ControlValueNumber(reload) == 1.0) {
      ACADDoc->Prompt("\r\n" + module.file_name + " loading ZET-Applications\r\n");
      // The dialog shows the host's profiles as they are now, with the active one selected.
      dialog_->FillProfileList();
      loading::LoadApps(*AcadApp, platform_, *AppConfColl, activation_);
    }
    result = kResultDone;
  } catch (const std::exception& error) {
    ReturnMsg = AppendMessage(ReturnMsg, error.what());
  } catch (...) {
    ReturnMsg = AppendMessage(ReturnMsg, "Unknown error");
  }
  Traced([&] { return "InitLoader: result " + std::to_string(result) + " " + ReturnMsg; });
  ReleaseObjects();
  return result;
}

void Application::AddSupportPath(host::Application* acad_app, const std::string& folder) {
  // Every host failure here is ignored: the support path is a convenience, never a reason to
  // stop the start-up.
  if (!acad_app || Trim(folder).empty() || !FolderExists(platform_, folder)) {
    Traced([&] { return "support path: no folder " + folder + ", left as it is"; });
    return;
  }
  const auto written_form = EndsWith(folder, "\\") ? folder.substr(0, folder.size() - 1) : folder;
  std::string support_path;
  try {
    support_path = acad_app->SupportPath();
  } catch (const std::exception& error) {
    Traced([&] { return std::string("support path: cannot be read: ") + error.what(); });
    support_path.clear();
  }
  if (FolderListHolds(support_path, folder)) {
    Traced([&] { return "support path: holds " + folder + " already"; });
    return;
  }
  try {
    // Read again right before the write so that the put appends to the current text; when the
    // read fails nothing is written.
    acad_app->SetSupportPath(acad_app->SupportPath() + ";" + written_form);
    Traced([&] { return "support path: " + written_form + " added"; });
  } catch (const std::exception& error) {
    Traced([&] { return std::string("support path: not changed: ") + error.what(); });
    // The path stays as it was.
  }
}

void Application::ReleaseObjects() {
  // The dialog goes first: it refers to the records and the host object.
  if (dialog_) {
    if (on_release_dialog) {
      try {
        // A dialog that the start-up left before preparing it is loaded for the report, as a
        // window loads when it is first looked at.
        dialog_->Load();
        on_release_dialog(*dialog_);
      } catch (const std::exception&) {
        // A client's report must not keep the dialog alive.
      }
    }
    dialog_.reset();
  }
  AcadApp.reset();
  AppConfColl.reset();
}

}  // namespace zet::loader
