#include "tools/zetloader/registration_report.h"

namespace zet::tools {

RegistrationReport ReadRegistrationReport() { return {}; }

}  // namespace zet::tools
