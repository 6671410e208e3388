#include "loader/application.h"

#include "catalogue/discovery.h"
#include "dialog/f_main.h"
#include "loading/load_sequence.h"
#include "platform/platform.h"
#include "support/declarations.h"
#include "support/error.h"
#include "support/filesystem.h"
#include "support/control_state.h"
#include "support/registry.h"
#include "support/text.h"

namespace zet::loader {
namespace {

constexpr const char* kNoDocumentMessage = "ZET_Loader.InitLoader: No AcadDocument defined";
constexpr const char* kReloadKey = "CHK_ReloadMenues_Auto";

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
    : AppConfColl(std::make_shared<catalogue::AppConfColl>()), platform_(platform), view_(view) {}

Application::~Application() { ReleaseObjects(); }

std::int16_t Application::InitLoader(const std::shared_ptr<host::Document>& ACADDoc,
                                     std::string& ReturnMsg, bool ShowForm) {
  // The defaults and choices of this start-up are saved once, whatever its outcome.
  const RegistrySaveAtEnd save(platform_);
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
    SetHostMajorVersion(GetField(AcadApp->Version(), 0, "."));
    ACADDoc->SetVariable("ACADLSPASDOC", 1);
    AddSupportPath(AcadApp.get(), ZETRootPath + "\\SHX");

    // The collection of an earlier call on this object was released with it.
    if (!AppConfColl) AppConfColl = std::make_shared<catalogue::AppConfColl>();
    dialog_ = std::make_unique<dialog::F_Main>(platform_, view_);
    dialog_->LoaderObject = this;
    catalogue::FormInit(*dialog_, *AcadApp, ZETRootPath);
    if (ShowForm) dialog_->Show();

    const auto reload = RestoreControlState(platform_, kReloadKey, std::int16_t{1});
    if (ShowForm || ControlValueNumber(reload) == 1.0) {
      ACADDoc->Prompt("\r\n" + module.file_name + " loading ZET-Applications\r\n");
      loading::LoadApps(*dialog_, *ACADDoc->GetApplication(), ZETRootPath);
    }
    result = kResultDone;
  } catch (const std::exception& error) {
    ReturnMsg += (ReturnMsg.empty() ? "" : "\r\n") + std::string(error.what());
  } catch (...) {
    ReturnMsg += (ReturnMsg.empty() ? "" : "\r\n") + std::string("Unknown error");
  }
  ReleaseObjects();
  return result;
}

void Application::AddSupportPath(host::Application* acad_app, const std::string& folder) {
  // Every host failure here is ignored: the support path is a convenience, never a reason to
  // stop the start-up.
  if (!acad_app || Trim(folder).empty() || !FolderExists(platform_, folder)) return;
  std::string comparison_form;
  std::string written_form;
  if (EndsWith(folder, "\\")) {
    comparison_form = UpperCase(folder);
    written_form = folder.substr(0, folder.size() - 1);
  } else {
    comparison_form = UpperCase(folder) + "\\";
    written_form = folder;
  }
  std::string support_path;
  try {
    support_path = acad_app->SupportPath();
  } catch (const std::exception&) {
    support_path.clear();
  }
  for (const auto& entry : Split(support_path, ";")) {
    const auto entry_form = UpperCase(EndsWith(entry, "\\") ? entry : entry + "\\");
    if (entry_form == comparison_form) return;
  }
  try {
    // Read again right before the write so that the put appends to the current text; when the
    // read fails nothing is written.
    acad_app->SetSupportPath(acad_app->SupportPath() + ";" + written_form);
  } catch (const std::exception&) {
    // The path stays as it was.
  }
}

void Application::ReleaseObjects() {
  AcadApp.reset();
  AppConfColl.reset();
  if (dialog_) {
    if (on_release_dialog) {
      try {
        on_release_dialog(*dialog_);
      } catch (const std::exception&) {
        // A client's report must not keep the dialog alive.
      }
    }
    dialog_->LoaderObject = nullptr;
    dialog_.reset();
  }
}

}  // namespace zet::loader
