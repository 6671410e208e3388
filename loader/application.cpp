#include "loader/application.h"

#include <utility>

#include "catalogue/discovery.h"
#include "catalogue/start_up_facts.h"
#include "dialog/f_main.h"
#include "loader/start_up.h"
#include "loading/load_sequence.h"
#include "ports/platform.h"
#include "support/questions_ahead.h"
#include "support/registry.h"
#include "support/text.h"
#include "support/trace.h"

namespace zet::loader {
namespace {

constexpr const char* kNoDocumentMessage = "ZET_Loader.InitLoader: No AcadDocument defined";

}  // namespace

std::string AppendMessage(const std::string& existing, const std::string& further) {
  if (!Trim(existing).empty()) return existing + "\r\n" + further;
  return further;
}

// The start-up's steps as InitLoader performs them.
class Application::Steps : public StartUpSteps {
 public:
  // `files` answers the start-up's file-system questions, those asked ahead among them.
  Steps(Application& loader, host::Document& document, const catalogue::StartUpFacts& facts,
        QuestionsAhead& files)
      : loader_(loader), document_(document), facts_(facts), files_(files) {}

  void SetVariable(const std::string& name, std::int16_t value) override {
    document_.SetVariable(name, value);
  }

  void AddSupportPath(const std::string& folder) override {
    // Every host failure here is ignored: the support path is a convenience, never a reason
    // to stop the start-up.
    auto& acad_app = *loader_.AcadApp;
    const auto check = CheckSupportPath(files_, acad_app, folder);
    switch (check.need) {
      case SupportPathCheck::Need::NoFolder:
        Traced([&] { return "support path: no folder " + folder + ", left as it is"; });
        return;
      case SupportPathCheck::Need::Unreadable:
        Traced([&] { return "support path: cannot be read: " + check.error; });
        return;
      case SupportPathCheck::Need::HoldsIt:
        Traced([&] { return "support path: holds " + folder + " already"; });
        return;
      case SupportPathCheck::Need::Add:
        break;
    }
    const auto written_form = EndsWith(folder, "\\") ? folder.substr(0, folder.size() - 1) : folder;
    try {
      // Read again right before the write so that the put appends to the current text; when
      // the read fails nothing is written.
      acad_app.SetSupportPath(acad_app.SupportPath() + ";" + written_form);
      Traced([&] { return "support path: " + written_form + " added"; });
    } catch (const std::exception& error) {
      Traced([&] { return std::string("support path: not changed: ") + error.what(); });
    }
  }

  void PresentApplications(bool show_dialog) override {
    auto& records = *loader_.AppConfColl;
    auto& dialog = *loader_.dialog_;
    for (auto& record :
         catalogue::DiscoverApplications(files_, facts_.root, facts_.config_file_name, &files_)) {
      records.push_back(std::move(record));
    }
    // Every choice the dialog and the load sequence ask for, read (and its default stored)
    // with a request per section of the store rather than per application.
    loader_.activation_.ReadChoices(facts_.active_profile, records);
    dialog.Prepare(records, loader_.activation_, facts_);
    if (show_dialog) dialog.Show();
  }

  void Prompt(const std::string& text) override { document_.Prompt(text); }

  void LoadApplications() override {
    // The dialog shows the host's profiles again, with the active one selected, and the
    // records show the active profile's activation, which the sequence acts on.
    loader_.dialog_->FillProfileList(facts_.profiles, facts_.active_profile);
    loader_.dialog_->ReadActivation(facts_.active_profile);
    loading::LoadApps(*loader_.AcadApp, files_, *loader_.AppConfColl, loader_.activation_,
                      facts_.active_profile, facts_.host_version, &files_);
  }

 private:
  Application& loader_;
  host::Document& document_;
  const catalogue::StartUpFacts& facts_;
  QuestionsAhead& files_;
};

Application::Application(platform::Platform& platform, dialog::DialogView* view)
    : AppConfColl(std::make_shared<catalogue::AppConfColl>()),
      platform_(platform),
      view_(view),
      activation_(platform, catalogue::StoreDefaults::Yes) {}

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
    AcadApp = ACADDoc->GetApplication();
    const auto facts = catalogue::ReadStartUp(platform_, *AcadApp, catalogue::StoreDefaults::Yes);
    ZETRootPath = facts.root;
    Traced([&] {
      return "InitLoader: root " + facts.root + ", host version " + facts.host_version +
             ", configuration files " + facts.config_file_name;
    });
    // The collection of an earlier call on this object was released with it.
    if (!AppConfColl) AppConfColl = std::make_shared<catalogue::AppConfColl>();
    dialog_ = std::make_unique<dialog::F_Main>(platform_, view_);
    // The trace, the store and the dialog keep to the platform itself: only the start-up's own
    // file-system questions are asked ahead, and its writes and program starts end them.
    QuestionsAhead files(platform_, questions_in_flight);
    Steps steps(*this, *ACADDoc, facts, files);
    WalkStartUp(facts, ShowForm, steps);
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
