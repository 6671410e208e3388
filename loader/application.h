#pragma once

// The loader object: the client creates one per start-up and calls InitLoader once.
//
// The start-up runs in stages with plain data between them: discovery reads the records, the
// dialog presents them with their activation (and shows itself when asked to), the load
// sequence brings the host into the state the activation asks for.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "catalogue/activation.h"
#include "catalogue/app_config.h"
#include "ports/host.h"

namespace zet::platform {
class Platform;
}
namespace zet::dialog {
class F_Main;
class DialogView;
}  // namespace zet::dialog

namespace zet::loader {

// How many file-system questions a start-up has in flight at once.
inline constexpr std::size_t kQuestionsInFlight = 32;

inline constexpr std::int16_t kResultDone = 0;
inline constexpr std::int16_t kResultFailed = 1025;

class Application {
 public:
  // `view` shows the dialog modally when InitLoader is asked to; may be null for clients that
  // never show it (a request to show it then closes it at once).
  explicit Application(platform::Platform& platform, dialog::DialogView* view = nullptr);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  std::string ZETRootPath;
  std::shared_ptr<host::Application> AcadApp;
  std::shared_ptr<catalogue::AppConfColl> AppConfColl;

  // The whole start-up. Returns kResultDone or kResultFailed; ReturnMsg holds the message.
  std::int16_t InitLoader(const std::shared_ptr<host::Document>& ACADDoc, std::string& ReturnMsg,
                          bool ShowForm = false);

  // How many file-system questions the start-up asks ahead at once, on threads of its own (at
  // least one); the outcome is the same for every setting, only the waiting differs.
  std::size_t questions_in_flight = kQuestionsInFlight;

  // Called with the dialog just before InitLoader releases it, for clients that report the
  // dialog's final state.
  std::function<void(dialog::F_Main&)> on_release_dialog;

 private:
  class Steps;
  void ReleaseObjects();

  platform::Platform& platform_;
  dialog::DialogView* view_;
  catalogue::ActivationTable activation_;
  std::unique_ptr<dialog::F_Main> dialog_;
};

// Existing text, CR LF and the further text; the further text alone when the existing text is
// blank.
std::string AppendMessage(const std::string& existing, const std::string& further);

}  // namespace zet::loader
