// The POSIX adapter's registry: one regedit-format file in a scratch state folder.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "fakes/scratch_folder.h"
#include "file_size_limit.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/posix/posix_platform.h"
#include "support/error.h"

namespace zet::platform::posix {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Optional;

constexpr auto kUser = RegistryRoot::CurrentUser;
constexpr auto kMachine = RegistryRoot::LocalMachine;
const std::string kSection = R"(Software\VB and VBA Program Settings\ZETLOADER\1)";

class PosixRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path().string();
    state_ = root_ + "/state/zetloader";  // created by the first write
    file_ = state_ + "/registry.reg";
  }
  zet::testing::ScratchFolder scratch_;

  // A fresh instance on the same state folder, as the next start of the program has.
  PosixPlatform NewPlatform() const { return PosixPlatform({"/opt/zet/ZETLoader", state_}); }

  std::string FileText() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void PutFile(const std::string& text) const {
    fs::create_directories(state_);
    std::ofstream(file_, std::ios::binary) << text;
  }
  std::vector<std::string> StateFolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(state_)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
  std::string state_;
  std::string file_;
};

TEST_F(PosixRegistryTest, ValuesRoundTripAndSurviveANewInstance) {
  {
    auto platform = NewPlatform();
    EXPECT_EQ(platform.RegistryRead(kUser, kSection, "CHK_ReloadMenues_Auto"), std::nullopt);
    platform.RegistryWrite(kUser, kSection, "CHK_ReloadMenues_Auto", "1");
    platform.RegistryWrite(kUser, kSection, "Empty", "");
    platform.RegistryWrite(kMachine, "Software\\ZET", "Root", "machine");
    EXPECT_THAT(platform.RegistryRead(kUser, kSection, "CHK_ReloadMenues_Auto"),
                Optional(std::string("1")));
  }
  EXPECT_EQ(FileText().rfind("REGEDIT4\n\n", 0), 0u);
  EXPECT_THAT(FileText(), HasSubstr("[HKEY_CURRENT_USER\\" + kSection +
                                    "]\n\"CHK_ReloadMenues_Auto\"=\"1\"\n"));

  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "CHK_ReloadMenues_Auto"),
              Optional(std::string("1")));
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "Empty"), Optional(std::string("")));
  EXPECT_THAT(platform.RegistryRead(kMachine, "Software\\ZET", "Root"),
              Optional(std::string("machine")));
  EXPECT_EQ(platform.RegistryRead(kUser, "Software\\ZET", "Root"), std::nullopt);
  EXPECT_EQ(platform.RegistryRead(kUser, kSection, "Missing"), std::nullopt);
}

TEST_F(PosixRegistryTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, R"(Software\Zet\Müller)", "Profil", "a");
  platform.RegistryWrite(kUser, R"(SOFTWARE\ZET\MÜLLER)", "PROFIL", "b");
  EXPECT_THAT(platform.RegistryRead(kUser, R"(software\zet\müller)", "profil"),
              Optional(std::string("b")));
  EXPECT_THAT(platform.RegistrySubKeys(kUser, R"(software\ZET)"), Optional(ElementsAre("Müller")));
  EXPECT_THAT(FileText(),
              HasSubstr("[HKEY_CURRENT_USER\\Software\\Zet\\Müller]\n\"Profil\"=\"b\"\n"));
  EXPECT_THAT(FileText(), Not(HasSubstr("MÜLLER")));
  EXPECT_THAT(FileText(), Not(HasSubstr("PROFIL")));
}

TEST_F(PosixRegistryTest, SpecialCharactersAreEscapedAndReadBack) {
  const std::string path_value = R"(C:\Temp\"quoted"\)";
  const std::string multi_line = "first line\nsecond line\r\n";
  {
    auto platform = NewPlatform();
    platform.RegistryWrite(kUser, "Software\\ZET", "Path \"name\"", path_value);
    platform.RegistryWrite(kUser, "Software\\ZET", "Lines", multi_line);
    platform.RegistryWrite(kUser, "Software\\ZET", "", "default äöü €");
  }
  EXPECT_THAT(FileText(), HasSubstr(R"("Path \"name\""="C:\\Temp\\\"quoted\"\\")"));
  EXPECT_THAT(FileText(), HasSubstr("@=\"default äöü €\""));

  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, "Software\\ZET", "path \"NAME\""), Optional(path_value));
  EXPECT_THAT(platform.RegistryRead(kUser, "Software\\ZET", "Lines"), Optional(multi_line));
  EXPECT_THAT(platform.RegistryRead(kUser, "Software\\ZET", ""),
              Optional(std::string("default äöü €")));
}

TEST_F(PosixRegistryTest, AnotherProcessSeesWhatWasWritten) {
  NewPlatform().RegistryWrite(kUser, kSection, "FromParent", "p");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 0;
    try {
      auto platform = NewPlatform();
      if (platform.RegistryRead(kUser, kSection, "FromParent") != "p") code = 2;
      platform.RegistryWrite(kUser, kSection, "FromChild", "c");
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "FromChild"), Optional(std::string("c")));
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "FromParent"), Optional(std::string("p")));
}

TEST_F(PosixRegistryTest, TheFileIsReplacedWholeNeverHalfWritten) {
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, kSection, "First", "1");
  const auto first_text = FileText();
  std::ifstream before(file_, std::ios::binary);  // opened before the next write

  platform.RegistryWrite(kUser, kSection, "Second", "2");
  std::stringstream seen;
  seen << before.rdbuf();
  EXPECT_EQ(seen.str(), first_text);
  EXPECT_THAT(FileText(), HasSubstr("\"Second\"=\"2\""));
  EXPECT_THAT(StateFolderNames(), ElementsAre("registry.reg"));

  {
    testing::FileSizeLimit limit(FileText().size() + 100);
    EXPECT_THROW(platform.RegistryWrite(kUser, kSection, "Big", std::string(100000, 'x')), Error);
  }
  EXPECT_THAT(FileText(), HasSubstr("\"Second\"=\"2\""));
  EXPECT_THAT(FileText(), Not(HasSubstr("Big")));
  EXPECT_THAT(StateFolderNames(), ElementsAre("registry.reg"));
  // A write that did not reach the file did not happen in memory either.
  EXPECT_EQ(platform.RegistryRead(kUser, kSection, "Big"), std::nullopt);
  platform.RegistryWrite(kUser, kSection, "Third", "3");
  EXPECT_THAT(FileText(), Not(HasSubstr("Big")));
}

TEST_F(PosixRegistryTest, WritingTheValueThatIsStoredLeavesTheFileAlone) {
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, kSection, "Profile(Vorgabe)_App(BEMASSUNG)", "1");
  const auto before = fs::last_write_time(file_);
  struct stat original {};
  ASSERT_EQ(stat(file_.c_str(), &original), 0);

  platform.RegistryWrite(kUser, kSection, "profile(vorgabe)_app(bemassung)", "1");
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, original.st_ino);  // not replaced
  EXPECT_EQ(fs::last_write_time(file_), before);

  platform.RegistryWrite(kUser, kSection, "Profile(Vorgabe)_App(BEMASSUNG)", "0");
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, original.st_ino);
  EXPECT_EQ(NewPlatform().RegistryRead(kUser, kSection, "Profile(Vorgabe)_App(BEMASSUNG)"), "0");
}

TEST_F(PosixRegistryTest, SubKeysAreDirectChildrenSortedByUpperCase) {
  auto platform = NewPlatform();
  const std::string profiles = R"(Software\Autodesk\AutoCAD\R24.1\ACAD-5101:409\Profiles)";
  for (const auto* profile : {"zeta", "<<Unnamed Profile>>", "Ärger", "Alpha", "beta"}) {
    platform.RegistryWrite(kUser, profiles + "\\" + profile + "\\General", "ACAD", "x");
  }
  EXPECT_THAT(platform.RegistrySubKeys(kUser, profiles),
              Optional(ElementsAre("<<Unnamed Profile>>", "Alpha", "beta", "zeta", "Ärger")));
  EXPECT_THAT(platform.RegistrySubKeys(kUser, "Software"), Optional(ElementsAre("Autodesk")));
  EXPECT_THAT(platform.RegistrySubKeys(kUser, profiles + "\\Alpha\\General"), Optional(IsEmpty()));
  EXPECT_EQ(platform.RegistrySubKeys(kUser, profiles + "\\Missing"), std::nullopt);
  EXPECT_EQ(platform.RegistrySubKeys(kMachine, "Software"), std::nullopt);
  // Keys created on the way are stored too, though they hold no values.
  EXPECT_THAT(FileText(), HasSubstr("[HKEY_CURRENT_USER\\Software]\n\n"));
  EXPECT_THAT(NewPlatform().RegistrySubKeys(kUser, R"(Software\Autodesk)"),
              Optional(ElementsAre("AutoCAD")));
}

TEST_F(PosixRegistryTest, AnEditedFileIsReadAsFarAsItCanBeAndNothingIsLost) {
  const std::string original =
      "\xEF\xBB\xBF"
      "REGEDIT4\r\n"
      "\r\n"
      "\"Orphan\"=\"no key yet\"\r\n"
      "; a comment\r\n"
      "[HKEY_CURRENT_USER\\Software\\Hand]\r\n"
      "\"Path\"=\"C:\\Temp\\x\"\r\n"
      "\"Broken\"=\"no end\r\n"
      "\"Count\"=dword:00000001\r\n"
      "\"Bytes\"=hex:01,02,\\\r\n"
      "  03,04\r\n"
      "garbage line\r\n"
      "[HKEY_CURRENT_USER\\Software\\Hand\\Deep\\Er]\r\n"
      "\"Ok\"=\"yes\"\r\n"
      "[HKEY_CURRENT_USER\\Software\\\\Empty]\r\n"
      "\"Lost\"=\"in a bad key\"\r\n";
  PutFile(original);

  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, R"(Software\Hand)", "Path"),
              Optional(std::string(R"(C:\Temp\x)")));
  EXPECT_THAT(platform.RegistryRead(kUser, R"(Software\Hand\Deep\Er)", "Ok"),
              Optional(std::string("yes")));
  EXPECT_THAT(platform.RegistrySubKeys(kUser, R"(Software\Hand)"), Optional(ElementsAre("Deep")));
  EXPECT_EQ(platform.RegistryRead(kUser, R"(Software\Hand)", "Broken"), std::nullopt);
  EXPECT_EQ(platform.RegistryRead(kUser, R"(Software\Hand)", "Count"), std::nullopt);

  platform.RegistryWrite(kUser, R"(Software\Hand)", "New", "1");
  const auto text = FileText();
  EXPECT_THAT(text, HasSubstr("\"Count\"=dword:00000001\n"));
  EXPECT_THAT(text, HasSubstr("\"Bytes\"=hex:01,02,\\\n  03,04\n"));
  EXPECT_THAT(text, HasSubstr("\"Ok\"=\"yes\""));
  EXPECT_THAT(text, HasSubstr(R"("Path"="C:\\Temp\\x")"));
  // What could not be read is kept beside the file, once.
  std::ifstream backup(file_ + ".bak", std::ios::binary);
  std::stringstream saved;
  saved << backup.rdbuf();
  EXPECT_EQ(saved.str(), original);

  auto again = NewPlatform();
  EXPECT_THAT(again.RegistryRead(kUser, R"(Software\Hand)", "New"), Optional(std::string("1")));
  EXPECT_THAT(again.RegistryRead(kUser, R"(Software\Hand)", "Path"),
              Optional(std::string(R"(C:\Temp\x)")));
}

TEST_F(PosixRegistryTest, AFileThatCannotBeReadIsAnErrorAndStaysUntouched) {
  fs::create_directories(file_);  // a folder where the file belongs
  auto platform = NewPlatform();
  EXPECT_THROW(platform.RegistryRead(kUser, kSection, "X"), Error);
  EXPECT_THROW(platform.RegistryWrite(kUser, kSection, "X", "1"), Error);
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(PosixRegistryTest, KeyPathsWithEmptyComponentsAreRefused) {
  auto platform = NewPlatform();
  EXPECT_THROW(platform.RegistryWrite(kUser, R"(Software\\ZET)", "X", "1"), Error);
  EXPECT_EQ(platform.RegistryRead(kUser, R"(Software\\ZET)", "X"), std::nullopt);
  EXPECT_EQ(platform.RegistrySubKeys(kUser, R"(Software\)"), std::nullopt);
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace zet::platform::posix
