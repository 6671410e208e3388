#pragma once

// What the workstation's registry says about the loader's classes, for `zetloader check`: per
// registry view, the file each ProgID's class resolves to, its bitness, whether it exists and
// whether it is the loader the installed package put there. Windows only: elsewhere there are
// no registered classes to report.

#include <string>
#include <vector>

namespace zet::tools {

struct ClassRegistration {
  std::string view;     // "32-bit" or "64-bit"
  std::string prog_id;  // "ZETLoader.Application", "ZETLoader.AppConfig"
  std::string clsid;    // as the ProgID names it; empty: the ProgID is not registered
  std::string server;   // the class's InprocServer32; empty: the class is not registered
  std::string bitness;  // "32-bit", "64-bit", or empty when the file cannot be read
  bool exists = false;
  bool installed = false;  // the file the installed package holds for this view
};

struct RegistrationReport {
  std::string install_root;  // HKLM\Software\ZETLoader InstallRoot; empty: no package installed
  std::vector<ClassRegistration> classes;
};

// Both views on 64-bit Windows, the one view elsewhere; empty where there is no registry.
RegistrationReport ReadRegistrationReport();

}  // namespace zet::tools
