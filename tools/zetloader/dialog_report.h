#pragma once

#include <nlohmann/json.hpp>

#include "dialog/f_main.h"

namespace zet::tools {

// The window and every control with its geometry, texts, state and colour, and the status
// bar's panels.
nlohmann::json DialogReport(const dialog::F_Main& form);

}  // namespace zet::tools
