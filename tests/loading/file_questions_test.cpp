// What the load sequence asks the file system: each question once, in the spelling the loader
// found, while the host still gets the paths it always got.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/counting_ports.h"
#include "fakes/fake_platform.h"
#include "loading/host_operations.h"
#include "support/text.h"

namespace zet::loading {
namespace {

struct SpellingCase {
  const char* label;
  const char* menu;
  const char* asked;  // the customisation file as the file system is asked about it
};

class CustomisationSpelling : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(CustomisationSpelling, KeepsTheMenusOwnSpellingAndNamesWhatTheHostIsHanded) {
  const auto asked = CustomisationFileAsWritten(GetParam().menu);
  EXPECT_EQ(asked, GetParam().asked);
  EXPECT_EQ(UpperCase(asked), CustomisationFileOf(GetParam().menu));
}

INSTANTIATE_TEST_SUITE_P(
    Menus, CustomisationSpelling,
    ::testing::Values(
        SpellingCase{"AsConfigured", "C:\\Apps\\Plan\\Plan.mns", "C:\\Apps\\Plan\\Plan.cui"},
        SpellingCase{"UpperCase", "C:\\Apps\\Plan\\PLAN.MNS", "C:\\Apps\\Plan\\PLAN.CUI"},
        SpellingCase{"MixedCase", "C:\\Apps\\Plan\\Plan.mNs", "C:\\Apps\\Plan\\Plan.cUi"},
        SpellingCase{"Umlauts", "C:\\Apps\\Flächen\\flächen.mns", "C:\\Apps\\Flächen\\flächen.cui"},
        // Every ".MNS" of the path is replaced, as in the upper-cased path.
        SpellingCase{"EveryOccurrence", "C:\\Apps\\X.mns\\Plan.mns.mns",
                     "C:\\Apps\\X.cui\\Plan.cui.cui"},
        SpellingCase{"NoMenuExtension", "C:\\Apps\\Plan\\Plan.mnu", "C:\\Apps\\Plan\\Plan.mnu"},
        // A long s upper-cases to S: only the upper-cased path says what the host is handed.
        SpellingCase{"LongS", "C:\\Apps\\Plan\\Plan.mn\xC5\xBF", "C:\\APPS\\PLAN\\PLAN.CUI"}),
    [](const auto& info) { return std::string(info.param.label); });

// The test platform, noting the paths whose kind it is asked for.
class NotingPlatform : public testing::FakePlatform {
 public:
  platform::PathKind GetPathKind(const std::string& path) override {
    asked.push_back(path);
    return FakePlatform::GetPathKind(path);
  }
  std::vector<std::string> asked;
};

TEST(MenuFileToLoad, AsksInTheMenusSpellingAndHandsTheHostTheUpperCasedPath) {
  NotingPlatform platform;
  platform.AddFile("C:\\Apps\\Plan\\Plan.cui");
  EXPECT_EQ(MenuFileToLoad(platform, "16.2s (LMS Tech)", "C:\\Apps\\Plan\\Plan.mns"),
            "C:\\APPS\\PLAN\\PLAN.CUI");
  EXPECT_EQ(MenuFileToLoad(platform, "16.2s (LMS Tech)", "C:\\Apps\\Bau\\Bau.mns"),
            "C:\\Apps\\Bau\\Bau.mns");
  EXPECT_EQ(platform.asked,
            (std::vector<std::string>{"C:\\Apps\\Plan\\Plan.cui", "C:\\Apps\\Bau\\Bau.cui"}));
}

TEST(DllRegistrationNeeded, OneLookUpForTheDllAndOneReadOfItsRecord) {
  testing::FakePlatform platform;
  platform.computer_name = "ws1";
  platform.AddFile("C:\\Apps\\Tools\\tools.dll", "MZ", {2024, 5, 6, 14, 5, 59});
  platform.AddFile("C:\\Apps\\Tools\\tools.dll.zetreg", "WS1:202405061405\r\n");
  testing::PortCounts counts;
  testing::CountingPlatform counting(platform, counts);
  EXPECT_EQ(DllRegistrationNeeded(counting, "C:\\Apps\\Tools\\tools.dll"),
            DllRegistration::Current);
  EXPECT_EQ(counts.file_system, 2);
  // A missing DLL is told by the look-up alone.
  EXPECT_EQ(DllRegistrationNeeded(counting, "C:\\Apps\\Tools\\missing.dll"),
            DllRegistration::Missing);
  EXPECT_EQ(counts.file_system, 3);
}

}  // namespace
}  // namespace zet::loading
