// The POSIX adapter's file side, on a scratch folder below /tmp.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "fakes/scratch_folder.h"
#include "file_size_limit.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/posix/native_files.h"
#include "platform/posix/posix_platform.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::platform::posix {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Put, Content and Stored go straight to the file system, past the platform, so a test can change
// files without the platform's listings learning of it and can check results independently. Native
// gives the path for those calls, Windows the one for calls on platform_.
class PosixFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path().string();
    // The options need root_, which is set just above, so the platform is built here and not with
    // the fixture; that is why platform_ is an optional.
    platform_.emplace(PosixPlatformOptions{"/opt/zet/ZETLoader", root_ + "/state"});
  }
  // Declared before platform_, so it is destroyed after it: the scratch folder object outlives the
  // platform that works in it.
  zet::testing::ScratchFolder scratch_;

  std::string Native(const std::string& relative) const { return root_ + "/" + relative; }
  // The core's view of a path below the scratch folder.
  std::string Windows(const std::string& relative) const { return ToWindowsPath(Native(relative)); }
  // Missing parent folders are created and an existing file is overwritten. The stream is a
  // temporary, closed at the end of its statement, so the bytes are in the file when Put returns.
  void Put(const std::string& relative, const std::string& bytes) const {
    fs::create_directories(fs::path(Native(relative)).parent_path());
    std::ofstream(Native(relative), std::ios::binary) << bytes;
  }
  // A file that cannot be opened gives an empty string, the same as an empty file, so comparing
  // with "" would not prove that the file exists.
  static std::string Content(const std::string& native) {
    std::ifstream in(native, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }
  // Directory iteration has no fixed order, hence the sort. It goes by bytes: capitals come before
  // small letters, and dot files are included, so a temporary file left behind shows up here.
  std::vector<std::string> Stored(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Native(relative))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string root_;
  std::optional<PosixPlatform> platform_;
};

TEST_F(PosixFilesTest, PathsResolveWithoutRegardToLetterCase) {
  Put("Apps/Müller/ZETLoad24.cfg", "config");
  const auto upper_file = UpperCase(Windows("Apps/Müller/ZETLoad24.cfg"));
  const auto upper_folder = UpperCase(Windows("Apps/Müller"));

  EXPECT_EQ(platform_->GetPathKind(upper_file), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(upper_folder), PathKind::Folder);
  EXPECT_EQ(platform_->GetPathKind(upper_folder + "\\MISSING.CFG"), PathKind::Missing);
  // An empty path is neither an error nor the current folder.
  EXPECT_EQ(platform_->GetPathKind(""), PathKind::Missing);
  EXPECT_EQ(platform_->ReadFile(upper_file, kSettingsFileLimit), "config");
  EXPECT_NO_THROW(platform_->ModificationTime(upper_file));

  // Rewriting keeps the stored name; a new file keeps the name it is given.
  platform_->WriteFile(upper_file, "changed");
  // The folder is spelled in capitals and the file does not exist yet: the folder part must
  // resolve to the stored "Müller" while the last part is taken as given.
  platform_->WriteFile(upper_folder + "\\New.TXT", "new");
  EXPECT_EQ(Content(Native("Apps/Müller/ZETLoad24.cfg")), "changed");
  EXPECT_THAT(Stored("Apps/Müller"), ElementsAre("New.TXT", "ZETLoad24.cfg"));
  // A single entry shows that the write created no second folder named in capitals.
  EXPECT_THAT(Stored("Apps"), ElementsAre("Müller"));
}

// Found through a listing (the names are spelled otherwise), a link counts as its target and a
// FIFO as nothing to read, as when they are named as stored.
TEST_F(PosixFilesTest, KindsFoundThroughListingsAreThoseOfTheFileSystem) {
  Put("Apps/Plan/plan.mns", "menu");
  fs::create_directory_symlink(Native("Apps/Plan"), Native("Apps/Verweis"));
  fs::create_symlink(Native("Apps/Plan/plan.mns"), Native("Apps/Plan/menu.lnk"));
  // The FIFO exists but is neither a regular file nor a folder, so its kind below is Missing.
  ASSERT_EQ(mkfifo(Native("Apps/Plan/pipe").c_str(), 0600), 0);
  const auto folder = UpperCase(Windows("Apps/Plan"));
  EXPECT_EQ(platform_->GetPathKind(UpperCase(Windows("Apps/Verweis"))), PathKind::Folder);
  EXPECT_EQ(platform_->GetPathKind(folder + "\\MENU.LNK"), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(folder + "\\PIPE"), PathKind::Missing);
  EXPECT_EQ(platform_->GetPathKind(folder + "\\PLAN.MNS"), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(UpperCase(Windows("Apps"))), PathKind::Folder);
}

// A Windows tool writing ANSI names leaves Windows-1252 bytes on a share.
TEST_F(PosixFilesTest, NamesThatAreNotUtf8AreReadAsWindows1252AndFoundAgain) {
  // The byte FC is "ü" in Windows-1252 and cannot occur in valid UTF-8. The escape ends before the
  // "n", which is no hex digit.
  Put("Gr\xFCn/Datei.txt", "inside");
  // The pattern covers the scratch folder itself, so this also relies on the platform not having
  // created its "state" folder there yet.
  EXPECT_THAT(platform_->ListDirectory(Windows("*")),
              ElementsAre(::testing::Field(&DirectoryEntry::name, "Grün")));
  EXPECT_EQ(platform_->ReadFile(Windows("GRÜN/Datei.txt"), kSettingsFileLimit), "inside");
  EXPECT_EQ(platform_->GetPathKind(Windows("grün")), PathKind::Folder);
  // The path given is UTF-8, but the new file has to land in the folder stored with the single
  // byte FC, not in a second folder with a UTF-8 name.
  platform_->WriteFile(Windows("Grün/Neu.txt"), "new");
  EXPECT_EQ(Content(Native("Gr\xFCn/Neu.txt")), "new");

  // The module folder is handed over as raw native bytes and still has to come out as UTF-8.
  PosixPlatform inside({Native("Gr\xFCn"), root_ + "/state"});
  EXPECT_EQ(inside.Module().folder, Windows("Grün"));
}

// Folders are listed once per unit of work: what this process writes is found at once, what
// others create meanwhile from the next unit of work on (a registry save ends one).
TEST_F(PosixFilesTest, ListingsLastOneUnitOfWorkAndSeeThisProcesssOwnFiles) {
  Put("Apps/Plan/plan.mns", "menu");
  const auto folder = UpperCase(Windows("Apps/Plan"));
  // This failed lookup makes the platform list the folder; the checks up to the registry save are
  // answered from that listing.
  EXPECT_EQ(platform_->GetPathKind(folder + "\\PLAN.CUI"), PathKind::Missing);

  platform_->WriteFile(Windows("Apps/Plan/plan.rec"), "record");
  EXPECT_EQ(platform_->GetPathKind(folder + "\\PLAN.REC"), PathKind::File);

  // The listing answers for names spelled as stored too, in both directions.
  Put("Apps/Plan/plan.cui", "by another process");
  // Removed behind the platform's back: plan.mns still counts as a file until the listing is
  // dropped, just as the new plan.cui still counts as missing.
  fs::remove(Native("Apps/Plan/plan.mns"));
  EXPECT_EQ(platform_->GetPathKind(folder + "\\PLAN.CUI"), PathKind::Missing);
  EXPECT_EQ(platform_->GetPathKind(Windows("Apps/Plan/plan.cui")), PathKind::Missing);
  EXPECT_EQ(platform_->GetPathKind(Windows("Apps/Plan/plan.mns")), PathKind::File);
  // Ends the unit of work. The same two questions now get the opposite answers, because the folder
  // is read afresh.
  platform_->SaveRegistry();
  EXPECT_EQ(platform_->GetPathKind(folder + "\\PLAN.CUI"), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(Windows("Apps/Plan/plan.mns")), PathKind::Missing);
  EXPECT_EQ(platform_->ReadFile(folder + "\\PLAN.CUI", kSettingsFileLimit), "by another process");
}

TEST_F(PosixFilesTest, ExactSpellingWinsOverOtherCaseVariants) {
  Put("Twins/a.txt", "lower");
  Put("Twins/A.txt", "upper");
  EXPECT_EQ(platform_->ReadFile(Windows("Twins/a.txt"), kSettingsFileLimit), "lower");
  EXPECT_EQ(platform_->ReadFile(Windows("Twins/A.txt"), kSettingsFileLimit), "upper");
  // The folder is spelled in capitals but the file as stored, so "a.txt" must win here although
  // "A.txt" sorts first.
  EXPECT_EQ(platform_->ReadFile(UpperCase(Windows("twins")) + "\\a.txt", kSettingsFileLimit),
            "lower");

  // Folders alike: a folder spelled as stored is never swapped for its twin, before or after
  // the twins' folder has been listed.
  Put("Twins/Dir/x.txt", "in Dir");
  // x.txt is in "Dir" and y.txt in "DIR", so the kind found for a path tells which of the two
  // folders was searched.
  Put("Twins/DIR/y.txt", "in DIR");
  EXPECT_EQ(platform_->GetPathKind(Windows("Twins/DIR/y.txt")), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(Windows("Twins/Dir/y.txt")), PathKind::Missing);
  // A spelling that is neither takes the smallest stored name, "DIR".
  EXPECT_EQ(platform_->GetPathKind(UpperCase(Windows("Twins")) + "\\dir\\y.txt"), PathKind::File);
  // The "dir" lookup above had to search the folder's names, so these three checks repeat the
  // exact spellings against a listed folder. x.txt missing from "DIR" shows that the twins are not
  // merged.
  EXPECT_EQ(platform_->GetPathKind(Windows("Twins/DIR/y.txt")), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(Windows("Twins/Dir/x.txt")), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(Windows("Twins/DIR/x.txt")), PathKind::Missing);
}

// A name spelled as stored wins in a folder reached through another spelling too, once the
// folder has been listed as well as before.
TEST_F(PosixFilesTest, ExactNameWinsInAFolderSpelledOtherwise) {
  Put("Twins/Plan/a.cui", "file");
  // A folder whose name differs from the file's only in case: the kind returned tells which of the
  // two entries was chosen.
  fs::create_directories(Native("Twins/Plan/A.CUI"));
  const auto folder = UpperCase(Windows("Twins/Plan"));
  EXPECT_EQ(platform_->GetPathKind(folder + "\\a.cui"), PathKind::File);
  EXPECT_EQ(platform_->GetPathKind(folder + "\\MISSING"), PathKind::Missing);  // now listed
  EXPECT_EQ(platform_->GetPathKind(folder + "\\a.cui"), PathKind::File);
  // "a.CUI" matches neither stored name exactly, so the smallest in byte order wins: "A" is 65 and
  // "a" is 97.
  EXPECT_EQ(platform_->GetPathKind(folder + "\\a.CUI"), PathKind::Folder);  // smallest: A.CUI
}

// Small folders are searched name by name, large ones through an index: both find the same
// names, the smallest stored one among names that differ only in case.
TEST_F(PosixFilesTest, SmallAndLargeFoldersResolveAlike) {
  // With the three files added below, the folders hold 5 and 43 names. Both are filled before the
  // first lookup, so no listing can miss a file.
  for (const int fillers : {2, 40}) {
    const auto folder = "Size" + std::to_string(fillers);
    for (int i = 0; i < fillers; ++i) Put(folder + "/file" + std::to_string(i) + ".txt", "x");
    Put(folder + "/Twin.txt", "mixed");
    Put(folder + "/TWIN.txt", "upper");
    Put(folder + "/Größe.txt", "umlaut");
  }
  for (const int fillers : {2, 40}) {
    const auto folder = "Size" + std::to_string(fillers);
    const auto upper = UpperCase(Windows(folder));
    // "twin.txt" is stored in neither spelling. "TWIN.txt" sorts before "Twin.txt" because "W"
    // (87) is less than "w" (119), so the content is "upper".
    EXPECT_EQ(platform_->ReadFile(upper + "\\twin.txt", kSettingsFileLimit), "upper") << fillers;
    EXPECT_EQ(platform_->ReadFile(upper + "\\" + UpperCase("größe.txt"), kSettingsFileLimit),
              "umlaut")
        << fillers;
    // The fillers are numbered from 0, so file1.txt exists in both folders and file99.txt in
    // neither.
    EXPECT_EQ(platform_->GetPathKind(upper + "\\FILE1.TXT"), PathKind::File) << fillers;
    EXPECT_EQ(platform_->GetPathKind(upper + "\\FILE99.TXT"), PathKind::Missing) << fillers;
  }
}

TEST_F(PosixFilesTest, FailuresCarryTheSystemMessage) {
  try {
    platform_->ReadFile(Windows("missing.txt"), kSettingsFileLimit);
    // Without this line a read that throws nothing would pass the test unnoticed.
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_THAT(error.what(), HasSubstr("No such file or directory"));
    // The message names the native path, not the Windows spelling the caller passed in.
    EXPECT_THAT(error.what(), HasSubstr(Native("missing.txt")));
  }
  // A write does not create missing parent folders.
  EXPECT_THROW(platform_->WriteFile(Windows("no/folder/x.txt"), "x"), Error);
  EXPECT_THROW(platform_->ModificationTime(Windows("missing.txt")), Error);
  EXPECT_THROW(platform_->ReadFile(Windows(""), kSettingsFileLimit), Error);  // the folder itself
}

TEST_F(PosixFilesTest, OnlyRegularFilesWithinTheLimitAreRead) {
  Put("limit/exact.txt", std::string(100, 'x'));
  // The limit is inclusive: 100 bytes pass with a limit of 100 and fail with 99.
  EXPECT_EQ(platform_->ReadFile(Windows("limit/exact.txt"), 100).size(), 100u);
  EXPECT_THAT([&] { platform_->ReadFile(Windows("limit/exact.txt"), 99); },
              ::testing::ThrowsMessage<Error>(HasSubstr("larger than 99 bytes")));

  // A FIFO without a writer would block an ordinary open for ever; devices never end.
  ASSERT_EQ(mkfifo(Native("limit/fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", Native("limit/zero"));
  // Reading the null device would end at once with no bytes, well within the limit. The error
  // expected for it shows that the kind of file counts, not just its size.
  fs::create_symlink("/dev/null", Native("limit/null"));
  for (const auto* name : {"limit/fifo", "limit/zero", "limit/null"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(platform_->ReadFile(Windows(name), kStateFileLimit), Error);
  }
}

struct ListingCase {
  std::string pattern;  // below the folder "List"
  std::vector<std::string> names;
};
// GoogleTest finds this function by argument-dependent lookup and shows the pattern for a case
// instead of the raw bytes of the struct.
void PrintTo(const ListingCase& c, std::ostream* out) { *out << '"' << c.pattern << '"'; }

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class PosixListingTest : public PosixFilesTest, public ::testing::WithParamInterface<ListingCase> {
 protected:
  void SetUp() override {
    // Has to run first: it sets root_, on which Put and Native build their paths.
    PosixFilesTest::SetUp();
    for (const auto* name : {"b.txt", "A.cfg", "noext", "Zeta.TXT", "x_zetupdateparam.TXT",
                             "Ärger_ZETUpdateParam.txt", ".hidden", ".hidden.txt"}) {
      Put(std::string("List/") + name, "");
    }
    fs::create_directories(Native("List/Sub.d"));
    // Like the two ".hidden" files, this folder begins with a dot and must appear in no result,
    // not even for "*".
    fs::create_directories(Native("List/.git"));
  }
};

TEST_P(PosixListingTest, ListsMatchingVisibleNamesSortedByUpperCase) {
  std::vector<std::string> names;
  for (const auto& entry : platform_->ListDirectory(Windows("List") + "\\" + GetParam().pattern)) {
    names.push_back(entry.name);
  }
  EXPECT_EQ(names, GetParam().names);
}

// The order is that of the upper-case names. A plain byte sort would put "Zeta.TXT" before
// "b.txt". "Ä" comes last, as its UTF-8 bytes lie above all ASCII letters.
const std::vector<std::string> kEveryVisibleName = {"A.cfg",
                                                    "b.txt",
                                                    "noext",
                                                    "Sub.d",
                                                    "x_zetupdateparam.TXT",
                                                    "Zeta.TXT",
                                                    "Ärger_ZETUpdateParam.txt"};

INSTANTIATE_TEST_SUITE_P(
    Patterns, PosixListingTest,
    ::testing::Values(
        ListingCase{"*", kEveryVisibleName}, ListingCase{"*.*", kEveryVisibleName},
        ListingCase{"*_ZETUpdateParam.txt", {"x_zetupdateparam.TXT", "Ärger_ZETUpdateParam.txt"}},
        ListingCase{"*.txt",
                    {"b.txt", "x_zetupdateparam.TXT", "Zeta.TXT", "Ärger_ZETUpdateParam.txt"}},
        ListingCase{"?.TXT", {"b.txt"}}, ListingCase{"ä*", {"Ärger_ZETUpdateParam.txt"}},
        ListingCase{"?????_*", {"Ärger_ZETUpdateParam.txt"}}, ListingCase{"noext.*", {"noext"}},
        ListingCase{"SUB.D", {"Sub.d"}}, ListingCase{"", {}}));

TEST_F(PosixFilesTest, ListingTellsFoldersAndFilesAndToleratesMissingFolders) {
  Put("Root/App1/ZETLoad24.cfg", "");
  Put("Root/readme.txt", "");
  const auto entries = platform_->ListDirectory(UpperCase(Windows("Root")) + "\\*");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "App1");
  EXPECT_TRUE(entries[0].is_folder);
  EXPECT_EQ(entries[1].name, "readme.txt");
  EXPECT_FALSE(entries[1].is_folder);

  // Links count as what they point to, as a Windows listing reports a link's target. (A folder
  // is listed once per unit of work; a registry save ends one.)
  fs::create_directory_symlink(Native("Root/App1"), Native("Root/Link"));
  fs::create_symlink(Native("Root/nowhere"), Native("Root/Dangling"));
  // Still two entries: the listing made before the links were created answers until the registry
  // save.
  EXPECT_EQ(platform_->ListDirectory(Windows("Root") + "\\*").size(), 2u);
  platform_->SaveRegistry();
  const auto linked = platform_->ListDirectory(Windows("Root") + "\\*");
  ASSERT_EQ(linked.size(), 4u);
  EXPECT_EQ(linked[1].name, "Dangling");
  // A link whose target is missing stays in the listing and counts as a file.
  EXPECT_FALSE(linked[1].is_folder);
  EXPECT_EQ(linked[2].name, "Link");
  EXPECT_TRUE(linked[2].is_folder);

  EXPECT_THAT(platform_->ListDirectory(Windows("Missing") + "\\*"), IsEmpty());
  // A file named where a folder is expected gives an empty list as well, not an error.
  EXPECT_THAT(platform_->ListDirectory(Windows("Root/readme.txt") + "\\*"), IsEmpty());
}

TEST_F(PosixFilesTest, WriteReplacesTheFileWholeAndKeepsItsPermissions) {
  Put("Data/file.txt", "old content");
  chmod(Native("Data/file.txt").c_str(), 0640);
  // A reader that opened the file before keeps seeing the old content in full: the new content
  // arrives as a new file, not by rewriting the old one in place.
  std::ifstream reader(Native("Data/file.txt"), std::ios::binary);

  platform_->WriteFile(Windows("Data/file.txt"), "new");

  std::stringstream seen;
  seen << reader.rdbuf();
  EXPECT_EQ(seen.str(), "old content");
  EXPECT_EQ(Content(Native("Data/file.txt")), "new");
  EXPECT_THAT(Stored("Data"), ElementsAre("file.txt"));  // no temporary file left
  struct stat info;
  ASSERT_EQ(stat(Native("Data/file.txt").c_str(), &info), 0);
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits. The replacement is a new file, so it has 0640 only if the mode was carried over.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(PosixFilesTest, FailedWriteKeepsTheOldContentAndLeavesNothingBehind) {
  Put("Data/file.txt", "old content");
  {
    // The limit object lives for this block alone, and 100000 bytes cannot fit into 4096. Here
    // "testing" means zet::testing, found first from inside zet, which is why GoogleTest's names
    // are written with a leading "::".
    testing::FileSizeLimit limit(4096);
    EXPECT_THROW(platform_->WriteFile(Windows("Data/file.txt"), std::string(100000, 'x')), Error);
  }
  EXPECT_EQ(Content(Native("Data/file.txt")), "old content");
  EXPECT_THAT(Stored("Data"), ElementsAre("file.txt"));

  fs::create_directories(Native("Data/folder"));
  // A folder cannot be replaced by a file. This failure, too, must leave no temporary file beside
  // it.
  EXPECT_THROW(platform_->WriteFile(Windows("Data/folder"), "x"), Error);
  EXPECT_THAT(Stored("Data"), ElementsAre("file.txt", "folder"));
}

// A writer killed between creating its temporary file and the rename leaves it behind.
TEST_F(PosixFilesTest, TheNextWriterRemovesTemporaryFilesOfEndedProcesses) {
  // A child that ends at once supplies the number of a process that has existed and is gone.
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  // _exit skips the exit handlers and the flushing of output buffers the child inherited from the
  // test process.
  if (ended == 0) _exit(0);
  // Until it is waited for, an ended child remains as a zombie and its number still counts as an
  // existing process.
  ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  // The set leaves out the hyphen, which separates the fields in the file names built below. A
  // host name with a character outside the set stops the test here.
  ASSERT_EQ(std::string(host).find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._"),
            std::string::npos);
  const auto dead = std::to_string(ended);
  // The parent process is still running and is not the writer itself, so its number marks a file
  // that another live process may be writing.
  const auto alive = std::to_string(getppid());
  Put("Data/file.txt", "old");
  Put("Data/.zet-write-" + std::string(host) + "-" + dead + "-0.tmp", "half");
  Put("Data/.zet-write-" + dead + "-3.tmp", "half, earlier naming");
  Put("Data/.zet-write-" + std::string(host) + "-" + alive + "-0.tmp", "still being written");
  // A process number means something only on its own machine: that it has ended here says nothing
  // about a writer on another host sharing the folder.
  Put("Data/.zet-write-otherhost-" + dead + "-0.tmp", "another machine's");
  Put("Data/.zet-write-notes.txt", "not ours");

  platform_->WriteFile(Windows("Data/file.txt"), "new");
  // Of the five ".zet-write-" files two go, the ended process's file under each naming. The live
  // process's, the other host's and the one that does not fit the pattern stay.
  EXPECT_THAT(Stored("Data"),
              ::testing::UnorderedElementsAre(
                  ".zet-write-" + std::string(host) + "-" + alive + "-0.tmp",
                  ".zet-write-notes.txt", ".zet-write-otherhost-" + dead + "-0.tmp", "file.txt"));
  EXPECT_EQ(Content(Native("Data/file.txt")), "new");
}

TEST_F(PosixFilesTest, WriteThroughASymbolicLinkReplacesItsTarget) {
  Put("Data/real.txt", "old");
  // The target is relative and so counts from the link's own folder, Data, not from the current
  // folder of the process.
  fs::create_symlink("real.txt", Native("Data/link.txt"));
  platform_->WriteFile(Windows("Data/link.txt"), "new");
  // Renaming a new file onto the link's own path would have put a regular file in its place.
  EXPECT_TRUE(fs::is_symlink(Native("Data/link.txt")));
  EXPECT_EQ(Content(Native("Data/real.txt")), "new");
}

TEST_F(PosixFilesTest, ModificationTimeIsLocalWithSeconds) {
  Put("stamp.txt", "");
  std::tm local{};
  local.tm_year = 2024 - 1900;
  // Months count from 0 in std::tm, so 4 is May, which the platform reports as 5.
  local.tm_mon = 4;
  local.tm_mday = 6;
  local.tm_hour = 23;
  local.tm_min = 59;
  local.tm_sec = 59;
  // Lets mktime work out whether summer time applies on that day; a fixed 0 would shift the hour
  // by one in zones that have it in May.
  local.tm_isdst = -1;
  // The first entry is the access time, the second the modification time.
  const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, Native("stamp.txt").c_str(), times, 0), 0);

  const auto time = platform_->ModificationTime(Windows("stamp.txt"));
  EXPECT_EQ(time.year, 2024);
  EXPECT_EQ(time.month, 5);
  EXPECT_EQ(time.day, 6);
  EXPECT_EQ(time.hour, 23);
  EXPECT_EQ(time.minute, 59);
  EXPECT_EQ(time.second, 59);
}

struct ModuleFolderCase {
  std::string native;
  std::string presented;
};
void PrintTo(const ModuleFolderCase& c, std::ostream* out) { *out << '"' << c.native << '"'; }

class ModuleFolderTest : public ::testing::TestWithParam<ModuleFolderCase> {};

TEST_P(ModuleFolderTest, IsPresentedWindowsStyleAndAbsolute) {
  PosixPlatform platform({GetParam().native, "/nonexistent"});
  auto expected = GetParam().presented;
  // An expected path without a leading backslash is relative to the current folder: run in /build,
  // "install\ZETLoader" becomes "\build\install\ZETLoader".
  if (!StartsWith(expected, "\\")) {
    expected = ToWindowsPath(fs::current_path().string()) + "\\" + expected;
  }
  EXPECT_EQ(platform.Module().folder, expected);
}

// Trailing and doubled slashes, "." and "x/.." all drop out. Nothing creates these folders, so the
// paths must be tidied without their existing.
INSTANTIATE_TEST_SUITE_P(
    Folders, ModuleFolderTest,
    ::testing::Values(
        ModuleFolderCase{"/home/ann/install/ZETLoader", R"(\home\ann\install\ZETLoader)"},
        ModuleFolderCase{"/home/ann/install/ZETLoader/", R"(\home\ann\install\ZETLoader)"},
        ModuleFolderCase{"/home//ann/./install/x/../ZETLoader", R"(\home\ann\install\ZETLoader)"},
        ModuleFolderCase{"install/ZETLoader", R"(install\ZETLoader)"}));

TEST(PosixModuleTest, ReportsTheLoadersFacts) {
  PosixPlatform platform({"/srv/zet/ZETLoader", "/nonexistent"});
  const auto facts = platform.Module();
  // The folder is called "ZETLoader" without the underscore, so the file name is not taken from
  // the path.
  EXPECT_EQ(facts.file_name, "ZET_Loader");
  EXPECT_EQ(facts.product_name, "ZETLoader");
  EXPECT_EQ(facts.major, 1);
  EXPECT_EQ(facts.minor, 1);
  EXPECT_EQ(facts.revision, 131);
  EXPECT_THAT(facts.legal_notice, HasSubstr("Copyright"));
}

TEST(PosixModuleTest, WithoutAFolderTheExecutablesFolderIsTheModuleFolder) {
  PosixPlatform platform({"", "/nonexistent"});
  // Holds as long as the test program itself is built into the "bin" folder below ZET_BINARY_DIR,
  // which must be a string literal to be joined like this.
  EXPECT_EQ(platform.Module().folder, ToWindowsPath(ZET_BINARY_DIR "/bin"));
}

class StateFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto* name : kNames) {
      // The value is copied into a string before unsetenv, after which the pointer from getenv may
      // no longer be used. A variable that was not set is not recorded.
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
      unsetenv(name);
    }
  }
  void TearDown() override {
    // All three are cleared first, so a variable the test set but the environment did not have is
    // gone again afterwards.
    for (const auto* name : kNames) unsetenv(name);
    for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
  }
  static constexpr const char* kNames[] = {"ZETLOADER_STATE_DIR", "XDG_CONFIG_HOME", "HOME"};
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Each step leaves the earlier variables set, so every new result shows the stronger variable
// winning over the weaker ones.
TEST_F(StateFolderTest, FollowsTheEnvironmentInOrder) {
  setenv("HOME", "/home/ann", 1);
  EXPECT_EQ(DefaultStateFolder(), "/home/ann/.config/zetloader");
  // A relative XDG_CONFIG_HOME is passed over, and HOME still decides.
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(DefaultStateFolder(), "/home/ann/.config/zetloader");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(DefaultStateFolder(), "/xdg/zetloader");
  // This folder is used as it stands, without "zetloader" added.
  setenv("ZETLOADER_STATE_DIR", "/state/here", 1);
  EXPECT_EQ(DefaultStateFolder(), "/state/here");

  // Without a state folder in the options, the platform takes the one from the environment.
  PosixPlatform platform({"/opt/zet/ZETLoader", std::nullopt});
  EXPECT_EQ(platform.RegistryFilePath(), "/state/here/registry.reg");
}

// A trace file keeps its identity while lines are added (tail -f follows it), and past its
// bound becomes the one older file; through a link the target grows, and the link stays.
TEST(PosixAppend, LinesGoToTheSameFileUntilItBecomesTheOlderOne) {
  zet::testing::ScratchFolder scratch;
  const auto path = (scratch.path() / "t.log").string();
  const auto content = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // The inode number tells whether a path still names the same file, which equal content could not
  // show.
  const auto inode = [](const std::string& file) {
    struct stat info {};
    stat(file.c_str(), &info);
    return info.st_ino;
  };
  AppendToFile(path, "a\n", 10);
  const auto first = inode(path);
  AppendToFile(path, "b\n", 10);
  EXPECT_EQ(inode(path), first);
  EXPECT_EQ(content(path), "a\nb\n");
  AppendToFile(path, "cccccccc\n", 10);  // 4 + 9 bytes would pass 10
  EXPECT_EQ(content(RotatedName(path)), "a\nb\n");
  // The older file is the first one renamed, not a copy; the long line starts a new file under the
  // old name.
  EXPECT_EQ(inode(RotatedName(path)), first);
  EXPECT_EQ(content(path), "cccccccc\n");
  // 9 + 2 bytes pass 10 again, so the file moves aside a second time and replaces the older one
  // with "a" and "b".
  AppendToFile(path, "d\n", 10);
  EXPECT_EQ(content(RotatedName(path)), "cccccccc\n");  // one older file, no more
  EXPECT_EQ(content(path), "d\n");

  const auto link = (scratch.path() / "link.log").string();
  fs::create_symlink(path, link);
  // 2 + 2 bytes stay within 10, so the target grows and nothing is moved aside.
  AppendToFile(link, "e\n", 10);
  EXPECT_EQ(content(path), "d\ne\n");
  EXPECT_TRUE(fs::is_symlink(link));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_THAT(names, ElementsAre("link.log", "t.log", "t.log.old"));

  // Neither a FIFO nor a link to one is written or replaced.
  const auto fifo = (scratch.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, scratch.path() / "to-fifo");
  // Opening a FIFO for writing normally waits for a reader, so these calls have to fail rather
  // than hang.
  for (const auto& target : {fifo, (scratch.path() / "to-fifo").string()}) {
    EXPECT_THROW(AppendToFile(target, "x\n", 10), Error) << target;
    EXPECT_THROW(ReplaceFile(target, "x\n"), Error) << target;
  }
  // symlink_status does not follow links, so this looks at the entry itself: a replacement by
  // rename would show up as a regular file.
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(fifo)));
  EXPECT_TRUE(fs::is_symlink(scratch.path() / "to-fifo"));
}

}  // namespace
}  // namespace zet::platform::posix
