#pragma once

// `zetloader run --com`: the start-up through the registered ZET_Loader.dll. Windows only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ports/host.h"
#include "tools/zetloader/program_platform.h"

namespace zet::tools {

using MessageBoxSink = std::function<void(const std::string& text, const std::string& title)>;
using ProgramStartSink = std::function<void(const ProgramStartRecord& start)>;

// Creates ZETLoader.Application by its ProgID and calls InitLoader purely late-bound
// (GetIDsOfNames, Invoke) with `document` as automation objects, ReturnMsg by reference, as a
// host's start-up code does. Each message box the DLL shows meanwhile goes to `on_message_box`
// and is closed with OK (message boxes need a display); each program the DLL starts goes to
// `on_program_start`, as the DLL's platform tells it. Throws zet::Error when the object cannot
// be created or the call fails.
std::int16_t InitLoaderThroughCom(std::shared_ptr<host::Document> document, std::string& message,
                                  bool show_form, const MessageBoxSink& on_message_box,
                                  const ProgramStartSink& on_program_start);

}  // namespace zet::tools
