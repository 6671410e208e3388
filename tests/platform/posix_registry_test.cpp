// The POSIX adapter's registry: one regedit-format file in a scratch state folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "fakes/scratch_folder.h"
#include "file_size_limit.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/posix/posix_platform.h"
#include "platform/posix/registry_file.h"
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
// The path leaves out the root key, which each registry call takes as a separate argument.
const std::string kSection = R"(Software\VB and VBA Program Settings\ZETLOADER\1)";

// Platforms made by this fixture share nothing but the files in the state folder, so two instances
// can stand for two processes. Changes pass from one to the other through SaveRegistry or through
// the destructor, which saves what is still pending.
class PosixRegistryTest : public ::testing::Test {
 protected:
  // Only the paths are worked out here. Tests that need the folder or the file beforehand create
  // them themselves.
  void SetUp() override {
    root_ = scratch_.path().string();
    state_ = root_ + "/state/zetloader";  // created by the first write
    file_ = state_ + "/registry.reg";
  }
  zet::testing::ScratchFolder scratch_;

  // A fresh instance on the same state folder, as the next start of the program has.
  PosixPlatform NewPlatform() const { return PosixPlatform({"/opt/zet/ZETLoader", state_}); }

  // The bytes are returned as they are, so encoding and line ends can be compared. A missing file
  // gives an empty string.
  std::string FileText() const {
    std::ifstream in(file_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The text is written unchecked, which lets a test plant malformed content. Callers do this
  // before they make the platform that is to read it.
  void PutFile(const std::string& text) const {
    fs::create_directories(state_);
    std::ofstream(file_, std::ios::binary) << text;
  }
  // The order of a directory listing is unspecified, so the names are sorted for comparison. The
  // sort goes by bytes, not by number: "bak1000000000" comes before "bak999999999".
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
    // The block ends this instance's life without a call to SaveRegistry, so the file checked
    // below was written by the destructor.
    auto platform = NewPlatform();
    EXPECT_EQ(platform.RegistryRead(kUser, kSection, "CHK_ReloadMenues_Auto"), std::nullopt);
    platform.RegistryWrite(kUser, kSection, "CHK_ReloadMenues_Auto", "1");
    platform.RegistryWrite(kUser, kSection, "Empty", "");
    platform.RegistryWrite(kMachine, "Software\\ZET", "Root", "machine");
    EXPECT_THAT(platform.RegistryRead(kUser, kSection, "CHK_ReloadMenues_Auto"),
                Optional(std::string("1")));
  }
  // A reverse search from position 0 can only match at the very start, so this tests for a prefix.
  EXPECT_EQ(FileText().rfind("REGEDIT4\n\n", 0), 0u);
  EXPECT_THAT(FileText(), HasSubstr("[HKEY_CURRENT_USER\\" + kSection +
                                    "]\n\"CHK_ReloadMenues_Auto\"=\"1\"\n"));

  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "CHK_ReloadMenues_Auto"),
              Optional(std::string("1")));
  // A stored empty value is an empty string, which differs from the nullopt of a value that does
  // not exist.
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "Empty"), Optional(std::string("")));
  EXPECT_THAT(platform.RegistryRead(kMachine, "Software\\ZET", "Root"),
              Optional(std::string("machine")));
  // The same key path under the other root is a different key, so the machine's value does not
  // show through here.
  EXPECT_EQ(platform.RegistryRead(kUser, "Software\\ZET", "Root"), std::nullopt);
  EXPECT_EQ(platform.RegistryRead(kUser, kSection, "Missing"), std::nullopt);
}

TEST_F(PosixRegistryTest, NamesIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, R"(Software\Zet\Müller)", "Profil", "a");
  // This addresses the value written above, so "a" is replaced and no second entry appears. The
  // umlaut shows that letter case is ignored beyond ASCII as well.
  platform.RegistryWrite(kUser, R"(SOFTWARE\ZET\MÜLLER)", "PROFIL", "b");
  EXPECT_THAT(platform.RegistryRead(kUser, R"(software\zet\müller)", "profil"),
              Optional(std::string("b")));
  EXPECT_THAT(platform.RegistrySubKeys(kUser, R"(software\ZET)"), Optional(ElementsAre("Müller")));
  platform.SaveRegistry();
  EXPECT_THAT(FileText(),
              HasSubstr("[HKEY_CURRENT_USER\\Software\\Zet\\Müller]\n\"Profil\"=\"b\"\n"));
  // The file must not hold the later spelling anywhere, neither as a second key nor as a renamed
  // one.
  EXPECT_THAT(FileText(), Not(HasSubstr("MÜLLER")));
  EXPECT_THAT(FileText(), Not(HasSubstr("PROFIL")));
}

TEST_F(PosixRegistryTest, SpecialCharactersAreEscapedAndReadBack) {
  // The value holds backslashes and quotes and ends in a backslash, which unescaped would merge
  // with the closing quote in the file.
  const std::string path_value = R"(C:\Temp\"quoted"\)";
  // The file is organised by lines, yet both kinds of line break inside a value have to come back
  // unchanged.
  const std::string multi_line = "first line\nsecond line\r\n";
  {
    auto platform = NewPlatform();
    platform.RegistryWrite(kUser, "Software\\ZET", "Path \"name\"", path_value);
    platform.RegistryWrite(kUser, "Software\\ZET", "Lines", multi_line);
    // The empty name is the key's default value, which the file writes as @ instead of a quoted
    // name.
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
  // The temporary platform is destroyed at the end of this statement, which saves the value before
  // the fork.
  NewPlatform().RegistryWrite(kUser, kSection, "FromParent", "p");

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  // A failed expectation in the child would not reach the parent's test result, so the child
  // reports through its exit code: 2 for a wrong value read, 3 for an exception.
  if (child == 0) {
    int code = 0;
    try {
      // The platform lives inside the try block so that its destructor saves before _exit, which
      // runs no destructors.
      auto platform = NewPlatform();
      if (platform.RegistryRead(kUser, kSection, "FromParent") != "p") code = 2;
      platform.RegistryWrite(kUser, kSection, "FromChild", "c");
    } catch (...) {
      code = 3;
    }
    // Leaving by _exit keeps the child from going on with the rest of the test program and from
    // running the exit handlers it inherited.
    _exit(code);
  }
  int status = 0;
  // The parent waits for the child's end, so the child's save is complete before the file is read
  // again.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "FromChild"), Optional(std::string("c")));
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "FromParent"), Optional(std::string("p")));
}

TEST_F(PosixRegistryTest, WritesAreSeenAtOnceAndReachTheFileAtTheSave) {
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, kSection, "First", "1");
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "First"), Optional(std::string("1")));
  // A write changes only this instance's memory. Even the file's creation waits for the save.
  EXPECT_FALSE(fs::exists(file_));
  platform.SaveRegistry();
  EXPECT_THAT(FileText(), HasSubstr("\"First\"=\"1\""));
}

TEST_F(PosixRegistryTest, TheFileIsReplacedWholeNeverHalfWritten) {
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, kSection, "First", "1");
  platform.SaveRegistry();
  const auto first_text = FileText();
  // An open stream stays with the file it opened. If the save puts a new file under the name, this
  // stream still reads the old text; a rewrite in place would show through it.
  std::ifstream before(file_, std::ios::binary);  // opened before the next save

  platform.RegistryWrite(kUser, kSection, "Second", "2");
  platform.SaveRegistry();
  std::stringstream seen;
  seen << before.rdbuf();
  EXPECT_EQ(seen.str(), first_text);
  EXPECT_THAT(FileText(), HasSubstr("\"Second\"=\"2\""));
  // No temporary file is left behind. The lock file stays in the folder between saves.
  EXPECT_THAT(StateFolderNames(), ElementsAre("registry.reg", "registry.reg.lock"));

  std::vector<std::string> failures;
  platform.SetSaveFailureObserver([&](const std::string& reason) { failures.push_back(reason); });
  platform.RegistryWrite(kUser, kSection, "Big", std::string(100000, 'x'));
  {
    // The limit leaves room for the present text and 100 bytes more, so the 100,000 byte value
    // makes the save fail partway. The block confines the limit to this one save.
    testing::FileSizeLimit limit(FileText().size() + 100);
    EXPECT_THROW(platform.SaveRegistry(), Error);
  }
  // A failed save is reported once to the observer, besides being thrown to the caller.
  EXPECT_THAT(failures, ElementsAre(HasSubstr("File too large")));
  EXPECT_THAT(FileText(), HasSubstr("\"Second\"=\"2\""));
  EXPECT_THAT(FileText(), Not(HasSubstr("Big")));
  // The failed attempt removes its unfinished file as well.
  EXPECT_THAT(StateFolderNames(), ElementsAre("registry.reg", "registry.reg.lock"));
  // A change that did not reach the file stays in force and goes with the next save.
  EXPECT_THAT(platform.RegistryRead(kUser, kSection, "Big"), Optional(std::string(100000, 'x')));
  platform.RegistryWrite(kUser, kSection, "Third", "3");
  platform.SaveRegistry();
  EXPECT_THAT(FileText(), HasSubstr("\"Big\"=\"xxx"));
  EXPECT_THAT(FileText(), HasSubstr("\"Third\"=\"3\""));
}

TEST_F(PosixRegistryTest, WritingTheValueThatIsStoredLeavesTheFileAlone) {
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, kSection, "Profile(Vorgabe)_App(BEMASSUNG)", "1");
  platform.SaveRegistry();
  const auto before = fs::last_write_time(file_);
  struct stat original {};
  ASSERT_EQ(stat(file_.c_str(), &original), 0);

  // The name differs in letter case only and the value is the same, so this counts as no change
  // and the save has nothing to write.
  platform.RegistryWrite(kUser, kSection, "profile(vorgabe)_app(bemassung)", "1");
  platform.SaveRegistry();
  struct stat after {};
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  // A save that writes puts a new file in place, so an unchanged inode number shows that none took
  // place.
  EXPECT_EQ(after.st_ino, original.st_ino);  // not replaced
  EXPECT_EQ(fs::last_write_time(file_), before);

  platform.RegistryWrite(kUser, kSection, "Profile(Vorgabe)_App(BEMASSUNG)", "0");
  platform.SaveRegistry();
  ASSERT_EQ(stat(file_.c_str(), &after), 0);
  // This is the counter-check: a real change does alter the inode number, so the comparison above
  // would have noticed a save.
  EXPECT_NE(after.st_ino, original.st_ino);
  EXPECT_EQ(NewPlatform().RegistryRead(kUser, kSection, "Profile(Vorgabe)_App(BEMASSUNG)"), "0");
}

TEST_F(PosixRegistryTest, SubKeysAreDirectChildrenSortedByUpperCase) {
  auto platform = NewPlatform();
  const std::string profiles = R"(Software\Autodesk\AutoCAD\R24.1\ACAD-5101:409\Profiles)";
  // The profiles are created out of order, each with a child key General, which must not turn up
  // in the list of profiles.
  for (const auto* profile : {"zeta", "<<Unnamed Profile>>", "Ärger", "Alpha", "beta"}) {
    platform.RegistryWrite(kUser, profiles + "\\" + profile + "\\General", "ACAD", "x");
  }
  // Ä is compared as a letter beyond Z and not as a form of A, so "Ärger" comes last.
  EXPECT_THAT(platform.RegistrySubKeys(kUser, profiles),
              Optional(ElementsAre("<<Unnamed Profile>>", "Alpha", "beta", "zeta", "Ärger")));
  EXPECT_THAT(platform.RegistrySubKeys(kUser, "Software"), Optional(ElementsAre("Autodesk")));
  // A key without children gives an empty list, while a key that does not exist gives nullopt.
  EXPECT_THAT(platform.RegistrySubKeys(kUser, profiles + "\\Alpha\\General"), Optional(IsEmpty()));
  EXPECT_EQ(platform.RegistrySubKeys(kUser, profiles + "\\Missing"), std::nullopt);
  EXPECT_EQ(platform.RegistrySubKeys(kMachine, "Software"), std::nullopt);
  // Keys created on the way are stored too, though they hold no values.
  platform.SaveRegistry();
  // Writing one deep value creates each parent key, and the file gives each its own section, here
  // one with no lines.
  EXPECT_THAT(FileText(), HasSubstr("[HKEY_CURRENT_USER\\Software]\n\n"));
  EXPECT_THAT(NewPlatform().RegistrySubKeys(kUser, R"(Software\Autodesk)"),
              Optional(ElementsAre("AutoCAD")));
}

TEST_F(PosixRegistryTest, AnEditedFileIsReadAsFarAsItCanBeAndNothingIsLost) {
  // The text combines a byte order mark, Windows line ends, a value before any key, single
  // backslashes, a string without its end, types other than strings, a value continued on a second
  // line, and a key with an empty component.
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
  // A backslash before an ordinary character stands for itself, so the unescaped hand-written path
  // is read as it was meant.
  EXPECT_THAT(platform.RegistryRead(kUser, R"(Software\Hand)", "Path"),
              Optional(std::string(R"(C:\Temp\x)")));
  EXPECT_THAT(platform.RegistryRead(kUser, R"(Software\Hand\Deep\Er)", "Ok"),
              Optional(std::string("yes")));
  EXPECT_THAT(platform.RegistrySubKeys(kUser, R"(Software\Hand)"), Optional(ElementsAre("Deep")));
  // A string without its closing quote is no value, and a dword is not offered as text. Both read
  // as missing, although their lines stay in the file.
  EXPECT_EQ(platform.RegistryRead(kUser, R"(Software\Hand)", "Broken"), std::nullopt);
  EXPECT_EQ(platform.RegistryRead(kUser, R"(Software\Hand)", "Count"), std::nullopt);

  platform.RegistryWrite(kUser, R"(Software\Hand)", "New", "1");
  platform.RegistryWrite(kUser, R"(Software\Hand\Deep\Er)", "Ok", "changed");
  platform.SaveRegistry();
  // Only the changed line and the new one differ: every other line stays where it was, in the
  // file's own encoding and line ends.
  std::string expected = original;
  // The length 10 covers exactly "Ok"="yes" with its four quotes and the equals sign.
  expected.replace(expected.find("\"Ok\"=\"yes\""), 10, "\"Ok\"=\"changed\"");
  // A new value goes after the last value of its key, here the hex value with its continuation
  // line, and so before the garbage line.
  expected.insert(expected.find("garbage line"), "\"New\"=\"1\"\r\n");
  // The single backslashes in the Path line are not rewritten as doubled ones, because that value
  // was not changed.
  EXPECT_EQ(FileText(), expected);
  // The file as it was is kept beside it, numbered.
  std::ifstream backup(file_ + ".bak1", std::ios::binary);
  std::stringstream saved;
  saved << backup.rdbuf();
  EXPECT_EQ(saved.str(), original);

  auto again = NewPlatform();
  EXPECT_THAT(again.RegistryRead(kUser, R"(Software\Hand)", "New"), Optional(std::string("1")));
  EXPECT_THAT(again.RegistryRead(kUser, R"(Software\Hand)", "Path"),
              Optional(std::string(R"(C:\Temp\x)")));
}

TEST_F(PosixRegistryTest, BackupsAreNumberedAndMadeOnlyForNewUnreadableLines) {
  PutFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Z]\n\"A\"=\"1\"\nfirst garbage\n");
  // Each call uses a new instance, so what is already backed up has to be found out from the files
  // in the folder.
  const auto write = [&](const std::string& value) {
    auto platform = NewPlatform();
    platform.RegistryWrite(kUser, "Software\\Z", "A", value);
    platform.SaveRegistry();
  };
  write("2");
  write("3");  // the same unreadable line: the first backup holds it already
  EXPECT_THAT(StateFolderNames(),
              ElementsAre("registry.reg", "registry.reg.bak1", "registry.reg.lock"));
  std::ofstream(file_, std::ios::app) << "second garbage\n";
  // The file now holds a line that the first backup lacks, so this save makes a second one.
  write("4");
  EXPECT_THAT(StateFolderNames(), ElementsAre("registry.reg", "registry.reg.bak1",
                                              "registry.reg.bak2", "registry.reg.lock"));
  EXPECT_THAT(FileText(), HasSubstr("first garbage\nsecond garbage\n"));
}

// The numbering goes on past nine digits: a backup that the numbering no longer saw made every
// later save fail with "File exists".
TEST_F(PosixRegistryTest, BackupsAreNumberedPastNineDigits) {
  PutFile("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Z]\n\"A\"=\"1\"\nfirst garbage\n");
  // This backup holds a different unreadable line, so it does not cover "first garbage". The next
  // save needs a new backup, numbered 999999999 + 1 = 1000000000.
  std::ofstream(file_ + ".bak999999999") << "REGEDIT4\n\nolder garbage\n";
  const auto write = [&](const std::string& value) {
    auto platform = NewPlatform();
    platform.RegistryWrite(kUser, "Software\\Z", "A", value);
    platform.SaveRegistry();
  };
  write("2");
  std::ofstream(file_, std::ios::app) << "second garbage\n";
  // The appended line is new to the newest backup, so this save adds number 1000000001.
  write("3");
  write("4");  // the newest backup holds these lines already
  EXPECT_THAT(StateFolderNames(), ElementsAre("registry.reg", "registry.reg.bak1000000000",
                                              "registry.reg.bak1000000001",
                                              "registry.reg.bak999999999", "registry.reg.lock"));
  EXPECT_THAT(FileText(), HasSubstr("\"A\"=\"4\""));
}

// A key line of 200,000 components (400 KB) used to end every start-up: the key tree was
// destroyed one stack frame per level. Keys go as deep as the Windows registry allows.
TEST_F(PosixRegistryTest, AKeyDeeperThanTheRegistryAllowsIsAnUnreadableLineKeptInPlace) {
  std::string deep = "[HKEY_CURRENT_USER";
  for (int i = 0; i < 200000; ++i) deep += "\\k";
  deep += "]\n\"Deep\"=\"x\"\n";
  PutFile("REGEDIT4\n\n" + deep + "\n[HKEY_CURRENT_USER\\Software\\Z]\n\"A\"=\"1\"\n");
  {
    auto platform = NewPlatform();
    // The overlong key does not stop the reading: the keys after it are still found.
    EXPECT_THAT(platform.RegistryRead(kUser, "Software\\Z", "A"), Optional(std::string("1")));
    platform.RegistryWrite(kUser, "Software\\Z", "A", "2");
    platform.SaveRegistry();
  }
  // The overlong line and the value below it are both kept, although neither can be read through
  // the registry calls.
  EXPECT_THAT(FileText(), HasSubstr("REGEDIT4\n\n" + deep));
  EXPECT_THAT(FileText(), HasSubstr("\"A\"=\"2\""));

  auto platform = NewPlatform();
  std::string deepest = "Software";
  // "Software" is the first level and the loop adds 511 more, which makes 512. The root key is not
  // counted.
  for (int level = 1; level < 512; ++level) deepest += "\\k";
  platform.RegistryWrite(kUser, deepest, "V", "512 levels");
  // The limit is exact: one level more is refused with an error on writing, while reading the same
  // path finds nothing.
  EXPECT_THROW(platform.RegistryWrite(kUser, deepest + "\\k", "V", "513 levels"), Error);
  EXPECT_EQ(platform.RegistryRead(kUser, deepest + "\\k", "V"), std::nullopt);
  platform.SaveRegistry();
  EXPECT_THAT(NewPlatform().RegistryRead(kUser, deepest, "V"), Optional(std::string("512 levels")));
}

// Hand-written lines that a strict reading would drop, with every value of their key.
TEST_F(PosixRegistryTest, CommentsAfterKeysAndAFinalBackslashInAValueAreRead) {
  // In the Temp line the last backslash and quote could pass for an escaped quote, which would
  // leave the string open. As nothing follows on the line, the quote ends the value and the
  // backslash belongs to it.
  PutFile(
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Z] ; set by the admin\n"
      "\"Temp\"=\"C:\\Temp\\\"\n\"Other\"=\"x\" ; why\n");
  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, "Software\\Z", "Temp"),
              Optional(std::string("C:\\Temp\\")));
  EXPECT_THAT(platform.RegistryRead(kUser, "Software\\Z", "Other"), Optional(std::string("x")));
  platform.RegistryWrite(kUser, "Software\\Z", "New", "1");
  platform.SaveRegistry();
  EXPECT_THAT(FileText(), HasSubstr("[HKEY_CURRENT_USER\\Software\\Z] ; set by the admin\n"));
  // A backup would mean that one of these lines had been taken for unreadable.
  EXPECT_THAT(StateFolderNames(), ElementsAre("registry.reg", "registry.reg.lock"));  // no backup
}

// Builds little-endian UTF-16 with its byte order mark: "A" becomes the bytes 41 00. Putting a
// zero after each byte is right for ASCII text only.
std::string Utf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

TEST_F(PosixRegistryTest, TheRegistryEditorsFormatIsReadAndWrittenBack) {
  PutFile(
      Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Z]\r\n\"A\"=\"1\"\r\n\"D\"=dword:00000002\r\n\r\n"));
  auto platform = NewPlatform();
  EXPECT_THAT(platform.RegistryRead(kUser, "Software\\Z", "A"), Optional(std::string("1")));
  platform.RegistryWrite(kUser, "Software\\Z", "A", "2");
  platform.RegistryWrite(kUser, "Software\\Y", "B", "3");
  platform.SaveRegistry();
  // The encoding, the heading and the line ends follow the file that was read. Software had no
  // section of its own, so it gets one ahead of the new key Y, and the dword line stays untouched.
  EXPECT_EQ(FileText(), Utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Z]\r\n\"A\"=\"2\"\r\n"
                              "\"D\"=dword:00000002\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\Y]\r\n\"B\"=\"3\"\r\n\r\n"));
  EXPECT_THAT(NewPlatform().RegistryRead(kUser, "Software\\Y", "B"), Optional(std::string("3")));
}

// Each process saves its own changes over what the others saved meanwhile.
TEST_F(PosixRegistryTest, InterleavedSavesOfTwoProcessesLoseNothing) {
  auto first = NewPlatform();
  auto second = NewPlatform();
  // Both instances look before either writes, so each records A as missing. The later merge
  // compares the file with what was seen then.
  EXPECT_EQ(first.RegistryRead(kUser, kSection, "A"), std::nullopt);
  EXPECT_EQ(second.RegistryRead(kUser, kSection, "A"), std::nullopt);
  first.RegistryWriteDefault(kUser, kSection, "A", "1");
  second.RegistryWrite(kUser, kSection, "B", "2");
  second.RegistryWriteDefault(kUser, kSection, "A", "second's");
  // This stores A as "1". The second instance's changes are still only in its memory.
  first.SaveRegistry();
  second.SaveRegistry();  // both defaulted A: the first to save keeps it
  first.RegistryWrite(kUser, kSection, "C", "3");
  // The first instance has not read B before this point. Its save applies only its own change to
  // the current file, so B survives.
  first.SaveRegistry();

  auto reader = NewPlatform();
  EXPECT_THAT(reader.RegistryRead(kUser, kSection, "A"), Optional(std::string("1")));
  EXPECT_THAT(reader.RegistryRead(kUser, kSection, "B"), Optional(std::string("2")));
  EXPECT_THAT(reader.RegistryRead(kUser, kSection, "C"), Optional(std::string("3")));
  // After its save a process sees what the others saved, and a change over it wins.
  EXPECT_THAT(first.RegistryRead(kUser, kSection, "B"), Optional(std::string("2")));
  // The second instance gives up its own default in memory too, so it agrees with the file after
  // the save.
  EXPECT_THAT(second.RegistryRead(kUser, kSection, "A"), Optional(std::string("1")));
  second.RegistryWrite(kUser, kSection, "A", "changed");
  second.SaveRegistry();
  EXPECT_THAT(NewPlatform().RegistryRead(kUser, kSection, "A"), Optional(std::string("changed")));
}

// A choice wins over a default in either order of the saves, and over a value it never saw; a
// default is kept only where nobody stored anything since its process read the value.
TEST_F(PosixRegistryTest, AChoiceWinsOverAConcurrentDefaultInEveryOrder) {
  // If the default is saved first, the file holds "1" until the choice replaces it; if the choice
  // is saved first, the default finds "0" and gives way. The outcome must be "0" both times.
  for (const bool choice_saves_first : {true, false}) {
    // The second round must start without the value stored by the first, or both instances would
    // see it when they look.
    fs::remove_all(state_);
    auto starting = NewPlatform();
    auto choosing = NewPlatform();
    EXPECT_EQ(starting.RegistryRead(kUser, kSection, "A"), std::nullopt);
    EXPECT_EQ(choosing.RegistryRead(kUser, kSection, "A"), std::nullopt);
    starting.RegistryWriteDefault(kUser, kSection, "A", "1");
    choosing.RegistryWrite(kUser, kSection, "A", "0");
    if (choice_saves_first) choosing.SaveRegistry();
    starting.SaveRegistry();
    if (!choice_saves_first) choosing.SaveRegistry();
    EXPECT_THAT(NewPlatform().RegistryRead(kUser, kSection, "A"), Optional(std::string("0")))
        << choice_saves_first;
  }
  // A default over a forgotten value gives way to a choice stored since, too.
  auto choosing = NewPlatform();
  choosing.RegistryWrite(kUser, kSection, "A", "forgotten");
  choosing.SaveRegistry();
  auto starting = NewPlatform();
  // This read fixes what the default is later measured against: it replaces "forgotten" only if
  // the file still holds that at the save.
  EXPECT_THAT(starting.RegistryRead(kUser, kSection, "A"), Optional(std::string("forgotten")));
  choosing.RegistryWrite(kUser, kSection, "A", "0");
  choosing.SaveRegistry();
  // The file holds "0" by now, not the "forgotten" this instance saw, so the default is dropped at
  // the save.
  starting.RegistryWriteDefault(kUser, kSection, "A", "1");
  starting.SaveRegistry();
  EXPECT_THAT(NewPlatform().RegistryRead(kUser, kSection, "A"), Optional(std::string("0")));
  EXPECT_THAT(starting.RegistryRead(kUser, kSection, "A"), Optional(std::string("0")));
}

TEST_F(PosixRegistryTest, ASaveWaitsForTheLockOfAnotherWriter) {
  fs::create_directories(state_);
  // A flock lock belongs to the opened file, not to the process. Holding it through this
  // descriptor therefore blocks the platform's own attempt, and a thread can play the other
  // writer.
  const int lock = open((file_ + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX), 0);
  std::thread holder([lock] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Closing the only descriptor releases the lock and lets the waiting save continue.
    close(lock);
  });
  auto platform = NewPlatform();
  platform.RegistryWrite(kUser, kSection, "A", "1");
  const auto start = std::chrono::steady_clock::now();
  platform.SaveRegistry();
  // The holder may begin its 300 ms before the clock is read here, so the check asks for only 250.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
  // A thread that is still joinable when it is destroyed ends the program, so it is joined before
  // the test returns.
  holder.join();
  EXPECT_THAT(FileText(), HasSubstr("\"A\"=\"1\""));
}

// Line ends as they stand, even mixed or at an unfinished last line; found by fuzzing.
TEST(RegistryFileText, LinesNobodyChangedKeepTheirLineEnds) {
  // A change lists the key path from the root, the value's name, the new data and the data seen
  // before it. A further flag, left out here, marks a default.
  const std::vector<RegistryFile::Change> change{
      {{"HKEY_CURRENT_USER", "Software", "Z"}, "A", "1", std::string("0")}};
  // The last line has no line feed, so one is added before the new sections, and its carriage
  // return stays. The odd ending of the second line is kept as it is.
  EXPECT_EQ(ApplyRegistryChanges("REGEDIT4\nkept\r\r\n[x]\r", change),
            "REGEDIT4\nkept\r\r\n[x]\r\n\n[HKEY_CURRENT_USER\\Software]\n\n"
            "[HKEY_CURRENT_USER\\Software\\Z]\n\"A\"=\"1\"\n\n");
  // Replacing the last value adds nothing after it, so the lone carriage return at the end
  // remains.
  EXPECT_EQ(
      ApplyRegistryChanges("REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Z]\n\"A\"=\"0\"\r", change),
      "REGEDIT4\r\n[HKEY_CURRENT_USER\\Software\\Z]\n\"A\"=\"1\"\r");
  // A notation ending in "\" at the end of the file does not swallow the next value.
  std::vector<std::string> unreadable;
  const auto text = ApplyRegistryChanges("[HKEY_CURRENT_USER\\Software\\Z]\n\"B\"=hex:01,\\",
                                         change, &unreadable);
  // The new value must start a line of its own. If the continued hex value swallowed it, nothing
  // readable would be left; B itself is not listed, since it is not a string.
  EXPECT_THAT(ReadRegistryValues(text), ElementsAre(::testing::Field(&RegistryValue::data, "1")));
}

// A value over several lines that ends its key and is rewritten: a value new to that key still
// goes after it (found by fuzzing).
TEST(RegistryFileText, ANewValueFollowsARewrittenValueThatEndedItsKey) {
  const std::vector<std::string> key{"HKEY_CURRENT_USER", "Software", "Z"};
  // The new value belongs after B's second line, but B shrinks to one line in the same pass. Its
  // place must not be lost with the line that disappears, even though New is listed first.
  const auto text = ApplyRegistryChanges(
      "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Z]\r\n\"B\"=hex:01,\\\r\n  02",
      {{key, "New", "1", std::nullopt}, {key, "B", "x", std::string("")}});
  EXPECT_THAT(ReadRegistryValues(text), ElementsAre(::testing::Field(&RegistryValue::name, "B"),
                                                    ::testing::Field(&RegistryValue::name, "New")));
}

// Two start-ups at once, the user ticking a box in one: the other's default for the same value
// does not replace the choice; a choice replaces whatever the file holds.
TEST(RegistryFileText, ADefaultGivesWayToAValueStoredMeanwhileAndAChoiceDoesNot) {
  const std::string file = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Z]\n\"A\"=\"0\"\n";
  const std::vector<std::string> key{"HKEY_CURRENT_USER", "Z"};
  using Change = RegistryFile::Change;
  // Each call starts from the same original text, so the cases below do not influence one another.
  const auto saved = [&](const std::vector<Change>& changes) {
    const auto values = ReadRegistryValues(ApplyRegistryChanges(file, changes));
    return values.empty() ? std::string() : values.front().data;
  };
  // Defaults found nothing, or "1": the file holds "0" since.
  EXPECT_EQ(saved({{key, "A", "1", std::nullopt, true}}), "0");
  // The default was based on "1", but the file holds "0", so somebody stored a value in between
  // and it stays.
  EXPECT_EQ(saved({{key, "A", "1", "1", true}}), "0");
  EXPECT_EQ(saved({{key, "A", "1", "0", true}}), "1");  // nothing changed meanwhile
  // Choices, whatever they saw.
  EXPECT_EQ(saved({{key, "A", "1", std::nullopt, false}}), "1");
  EXPECT_EQ(saved({{key, "A", "1", "1", false}}), "1");
  // A default given way, then the user's choice: the choice.
  EXPECT_EQ(saved({{key, "A", "1", std::nullopt, true}, {key, "A", "2", "1", false}}), "2");
}

TEST_F(PosixRegistryTest, ReadingALargeFileIsLinear) {
  std::string text = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Big]\n";
  // Looking up each of the 40,000 values by a scan would take about 20,000 steps on average, some
  // 800 million in all.
  for (int i = 0; i < 40000; ++i) text += "\"V" + std::to_string(i) + "\"=\"x\"\n";
  PutFile(text);
  const auto start = std::chrono::steady_clock::now();
  auto platform = NewPlatform();
  // The last value is asked for, so the whole file has to be taken in before the answer is right.
  EXPECT_THAT(platform.RegistryRead(kUser, "Software\\Big", "V39999"), Optional(std::string("x")));
  // Changing one value makes the save work through the large text as well, so the time limit
  // covers both directions.
  platform.RegistryWrite(kUser, "Software\\Big", "V0", "y");
  platform.SaveRegistry();
  // It took 20 s when every value was looked up by a scan; now a fraction of a second (a few
  // under the sanitizers on a busy machine).
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(PosixRegistryTest, AFileThatCannotBeReadIsAnErrorAndStaysUntouched) {
  // A folder under the file's name exists but cannot be read as a file. That differs from a
  // missing file, which counts as an empty registry.
  fs::create_directories(file_);  // a folder where the file belongs
  auto platform = NewPlatform();
  EXPECT_THROW(platform.RegistryRead(kUser, kSection, "X"), Error);
  // Even a write is refused, since accepting it without knowing the present content could replace
  // data that was never read.
  EXPECT_THROW(platform.RegistryWrite(kUser, kSection, "X", "1"), Error);
  // The refused write left no pending change, so this save has nothing to do and does not run into
  // the folder.
  EXPECT_NO_THROW(platform.SaveRegistry());  // nothing was written
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(PosixRegistryTest, KeyPathsWithEmptyComponentsAreRefused) {
  auto platform = NewPlatform();
  // The raw string really holds two backslashes, so the component between them is empty. Only the
  // write throws; the lookups answer that there is no such key.
  EXPECT_THROW(platform.RegistryWrite(kUser, R"(Software\\ZET)", "X", "1"), Error);
  EXPECT_EQ(platform.RegistryRead(kUser, R"(Software\\ZET)", "X"), std::nullopt);
  // A trailing backslash leaves an empty last component, so the path is not taken as a spelling of
  // Software.
  EXPECT_EQ(platform.RegistrySubKeys(kUser, R"(Software\)"), std::nullopt);
  EXPECT_FALSE(fs::exists(file_));
}

}  // namespace
}  // namespace zet::platform::posix
