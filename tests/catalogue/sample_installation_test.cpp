// The sample installation in examples/install, read from disk through the POSIX adapter.

#ifndef _WIN32

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "catalogue/app_config.h"
#include "fakes/scratch_folder.h"
#include "platform/posix/posix_platform.h"
#include "support/filesystem.h"
#include "support/text.h"

namespace zet::catalogue {
namespace {

// The fixture builds a fresh platform for each test, and the tests reach the sample only through
// it, with Windows-style paths below root_.
class SampleInstallation : public ::testing::Test {
 protected:
  void SetUp() override {
    // A state folder of its own, so that nothing of the user's is read or written.
    state_folder_ = scratch_.path();
    // The first option is the loader's folder inside the source tree, the second the scratch
    // folder that receives the state.
    platform_ =
        std::make_unique<platform::posix::PosixPlatform>(platform::posix::PosixPlatformOptions{
            std::string(ZET_SOURCE_DIR) + "/examples/install/ZETLoader", state_folder_.string()});
    // The platform reports its module folder with backslashes although the disk is POSIX, so the
    // parent is found by cutting at the last one: "X:\install\ZETLoader" gives "X:\install".
    const auto module_folder = platform_->Module().folder;
    root_ = module_folder.substr(0, module_folder.rfind('\\'));
  }
  // Declared before platform_ and so destroyed after it, which keeps the state folder on disk for
  // as long as the platform exists.
  zet::testing::ScratchFolder scratch_;

  // Every folder below the root with the record it yields, by folder name.
  std::map<std::string, std::shared_ptr<AppConfig>> ReadAll() {
    std::map<std::string, std::shared_ptr<AppConfig>> records;
    for (const auto& entry : platform_->ListDirectory(root_ + "\\*.*")) {
      // Plain files are passed over. A folder without a matching configuration still gets an
      // entry, holding a null pointer, so callers must test the record before using it.
      if (entry.is_folder)
        records[entry.name] = ReadAppConfig(*platform_, root_ + "\\" + entry.name, "ZETLoad16.cfg");
    }
    return records;
  }

  std::filesystem::path state_folder_;
  std::unique_ptr<platform::posix::PosixPlatform> platform_;
  std::string root_;
};

TEST_F(SampleInstallation, OffersFourApplicationsForHostVersion16) {
  const auto records = ReadAll();

  // Turning null into "-" lets one map comparison cover both the folders found and which of them
  // yield a record.
  std::map<std::string, std::string> names;  // folder -> AppName, "-" for no record
  for (const auto& [folder, record] : records) names[folder] = record ? record->AppName : "-";
  // The whole map is compared, so a folder added to or removed from the sample has to be entered
  // here too. Vorlagen shows "-" because its configuration is for host version 15, as a later test
  // shows.
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"Archiv", "Archiv"},
                                                       {"Bemassung", "Bemassung"},
                                                       {"Flächen", "Flächen"},
                                                       {"SHX", "-"},
                                                       {"Vorlagen", "-"},
                                                       {"ZETLoader", "ZETLoader"}}));
}

TEST_F(SampleInstallation, ReadsTheAnsiFilesAsUtf8) {
  auto records = ReadAll();

  // at() throws for a missing folder and so fails the test, where operator[] would quietly insert
  // a null record.
  const auto& bemassung = records.at("Bemassung");
  ASSERT_NE(bemassung, nullptr);
  EXPECT_EQ(bemassung->AppDirName, root_ + "\\Bemassung");
  EXPECT_EQ(bemassung->AppID, 1001);
  // In a Western ANSI file "ß" is one byte and in UTF-8 it is two, so text passed on unconverted
  // would not equal these literals.
  EXPECT_EQ(bemassung->AppDescription, "Bemaßungswerkzeuge und Maßketten");
  EXPECT_EQ(bemassung->AutoLoad, "1");
  EXPECT_EQ(bemassung->MenuLoad, "Bemassung.mns");
  // The record keeps a list as the text after the equals sign; splitting at ";" and "|" is left to
  // whoever uses it.
  EXPECT_EQ(bemassung->LispLoad, "bem_main.lsp|BEM:LOADED; bem_tools.lsp");
  EXPECT_EQ(bemassung->VlxLoad, "bem_ketten.vlx|BEM:KETTEN");
  EXPECT_EQ(bemassung->DvbUnLoad, "Bemassung.dvb");  // its trailing comment cut off
  EXPECT_EQ(bemassung->ArxLoad, "");                 // commented out
  EXPECT_EQ(bemassung->DLLRegister, "");

  const auto& flaechen = records.at("Flächen");
  ASSERT_NE(flaechen, nullptr);
  EXPECT_EQ(flaechen->AppDirName, root_ + "\\Flächen");
  EXPECT_EQ(flaechen->AppDescription, "Flächenberechnung und -auswertung");
  // An absent or empty setting stays empty text and is not turned into "0", the value Archiv holds
  // below.
  EXPECT_EQ(flaechen->AutoLoad, "");
  EXPECT_EQ(flaechen->DvbLoad, "Flaechen.dvb");

  const auto& archiv = records.at("Archiv");
  ASSERT_NE(archiv, nullptr);
  EXPECT_EQ(archiv->AutoLoad, "0");
  EXPECT_EQ(archiv->DvbUnLoad, "Archiv.dvb");

  const auto& loader = records.at("ZETLoader");
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->AutoLoad, "1");
  EXPECT_EQ(loader->LispLoad, "zetloader.lsp|ZET:LOADER");
}

TEST_F(SampleInstallation, EveryListedFileIsThere) {
  // The map returned by ReadAll is a temporary that the range-for keeps alive until the loop ends,
  // so the references and the list pointers below stay valid.
  for (const auto& [folder, record] : ReadAll()) {
    if (!record) continue;
    // Pointers to the members avoid copying the lists; a new list of files in AppConfig is checked
    // only once it is added here.
    for (const auto* list : {&record->MenuLoad, &record->LispLoad, &record->VlxLoad,
                             &record->DvbLoad, &record->DvbUnLoad, &record->DLLRegister}) {
      for (const auto& entry : Split(*list, ";")) {
        // "bem_main.lsp|BEM:LOADED; bem_tools.lsp" splits into two entries. Field 0 of the first
        // is "bem_main.lsp"; the second has no "|" and only loses its leading blank.
        const auto file = Trim(GetField(entry, 0, "|"));
        // An empty list or a closing ";" gives an empty name, which would otherwise make the check
        // ask for the application's folder itself.
        if (file.empty()) continue;
        EXPECT_TRUE(FileExists(*platform_, record->AppDirName + "\\" + file))
            << folder << ": " << file;
      }
    }
  }
}

TEST_F(SampleInstallation, TheOtherHostVersionSeesOnlyItsOwnApplication) {
  // The configuration's file name selects the host version. Vorlagen has a file for 15 and none
  // for 16, Bemassung the reverse, so the same folders answer differently here than in ReadAll.
  const auto vorlagen = ReadAppConfig(*platform_, root_ + "\\Vorlagen", "ZETLoad15.cfg");
  const auto bemassung = ReadAppConfig(*platform_, root_ + "\\Bemassung", "ZETLoad15.cfg");

  ASSERT_NE(vorlagen, nullptr);
  EXPECT_EQ(vorlagen->AppName, "Vorlagen");
  EXPECT_EQ(bemassung, nullptr);
}

TEST_F(SampleInstallation, FolderNamesIgnoreLetterCaseAsOnWindows) {
  const auto record = ReadAppConfig(*platform_, root_ + "\\FLÄCHEN", "ZETLoad16.cfg");

  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->AppName, "Flächen");
  // AppDirName repeats the spelling the caller passed in, while AppName above does not follow it.
  // Code that compares folders by AppDirName has to allow for the difference in case.
  EXPECT_EQ(record->AppDirName, root_ + "\\FLÄCHEN");
}

}  // namespace
}  // namespace zet::catalogue

#endif  // _WIN32
