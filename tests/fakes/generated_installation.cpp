/*
 * Writes one loader folder and a numbered folder per application, each pass of the loop completing
 * one application. Configuration entries and file names are built from the same two spellings of
 * the number, so the files a configuration names exist under exactly that spelling. A failed write
 * throws and leaves what earlier steps wrote in place.
 */
#include "fakes/generated_installation.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace zet::testing {
namespace {

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // Binary mode keeps each "\r\n" as given; text mode on Windows would write "\r\r\n".
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << bytes;
  // A failed open ends here too, as inserting into an unopened stream leaves it failed.
  if (!file) throw std::runtime_error("Cannot write " + path.string());
}

}  // namespace

void WriteGeneratedInstallation(const std::filesystem::path& root, int applications) {
  const auto loader = root / "ZETLoader";
  std::filesystem::create_directories(loader);
  WriteFile(loader / "ZETLoad16.cfg",
            "APPNAME = ZETLoader\r\nAPPID = 1\r\nAUTOLOAD = 1\r\nLISPLOAD = zetloader.lsp\r\n");
  WriteFile(loader / "zetloader.lsp", "(princ)\r\n");
  for (int i = 1; i <= applications; ++i) {
    char name[16];
    // An int has at most ten digits, so the name needs 13 characters at most and fits.
    std::snprintf(name, sizeof name, "App%04d", i);
    const std::string app = name;
    char lower[16];
    std::snprintf(lower, sizeof lower, "app%04d", i);
    const std::string low = lower;
    const auto folder = root / app;
    std::filesystem::create_directories(folder);
    // Application 99 gets APPID 1099 and AUTOLOAD "1", application 100 gets 1100 and "immer".
    WriteFile(folder / "ZETLoad16.cfg",
              "APPNAME = " + app + "\r\nAPPDESCRIPTION = Werkzeuge " + app + "\r\nAPPID = " +
                  std::to_string(1000 + i) + "\r\nAUTOLOAD = " + (i < 100 ? "1" : "immer") +
                  "\r\nMENULOAD = " + app + ".mns\r\nLISPLOAD = " + low + "_main.lsp|" + app +
                  ":LOADED; " + low + "_tools.lsp\r\nVLXLOAD = " + low + ".vlx|" + app +
                  ":VLX\r\nDVBLOAD = " + app + ".dvb\r\n");
    WriteFile(folder / (app + ".mns"), "***MENUGROUP=" + app + "\r\n");
    if (i % 2 == 0) WriteFile(folder / (app + ".cui"), "<cui/>\r\n");
    WriteFile(folder / (low + "_main.lsp"), "(princ)\r\n");
    WriteFile(folder / (low + "_tools.lsp"), "(princ)\r\n");
    WriteFile(folder / (low + ".vlx"), "VLX\r\n");
    WriteFile(folder / (app + ".dvb"), "DVB\r\n");
  }
}

}  // namespace zet::testing
