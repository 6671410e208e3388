/*
 * Runs ReadRegStamp and WriteRegStamp against an in-memory platform, where a DLL has a text record
 * beside it with one "MACHINE:stamp" line for each computer. The read cases put a record in place
 * and check which line is taken as this machine's. The write cases compare the whole record
 * afterwards, so the other machines' lines, their order and the line ends are checked too. The
 * last tests cover a missing DLL, failing reads and writes, and a computer without a name.
 */
#include "loading/registration_record.h"

#include <gtest/gtest.h>

#include "fakes/fake_platform.h"

namespace zet::loading {
namespace {

constexpr const char* kDll = "C:\\Apps\\Tools\\tools.dll";
// The record's path is the DLL's full path with ".zetreg" added, so "tools.dll" keeps its own
// extension.
constexpr const char* kRecord = "C:\\Apps\\Tools\\tools.dll.zetreg";
constexpr const char* kStamp = "202405061405";  // the fake's default modification time

// The computer name has blanks around it and is in lower case on purpose: the expected lines begin
// with "WS1:", so the name has to be trimmed and put in upper case before it is used.
class RegistrationRecord : public ::testing::Test {
 protected:
  RegistrationRecord() {
    platform.computer_name = " ws1 ";
    // The stamp written is this file's modification time, so the DLL has to exist before
    // WriteRegStamp has anything to record.
    platform.AddFile(kDll, "MZ");
  }
  zet::testing::FakePlatform platform;
};

struct ReadCase {
  const char* name;
  const char* record;
  const char* expected;
};

class ReadRegStampCases : public RegistrationRecord,
                          public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadRegStampCases, TakesThisMachinesOwnLine) {
  platform.AddFile(kRecord, GetParam().record);
  EXPECT_EQ(ReadRegStamp(platform, kDll), GetParam().expected);
}

// A line counts only if it begins with exactly "WS1:", so "XWS1:" and "WS10:" belong to others and
// even "ws1:" is passed over. The first match wins: "WS1:111" before "WS1:222" gives "111". CR, LF
// and CRLF each end a line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReadRegStampCases,
    ::testing::Values(
        ReadCase{"OwnLine", "WS2:201901010000\r\nWS1:202405061405\r\n", "202405061405"},
        ReadCase{"MachineEndingInOurName", "XWS1:201901010000\r\nWS1:202001010000\r\n",
                 "202001010000"},
        ReadCase{"OnlyMachineEndingInOurName", "XWS1:201901010000\r\n", ""},
        ReadCase{"MachineStartingWithOurName", "WS10:201901010000\r\n", ""},
        ReadCase{"LowerCaseLineOfAnotherProgram", "ws1:201901010000\r\n", ""},
        ReadCase{"BlankLineBefore", "WS2:1\r\n\r\n  \r\nWS1:202002020202\r\n", "202002020202"},
        ReadCase{"FirstOfTwoLines", "WS1:111\r\nWS1:222\r\n", "111"},
        ReadCase{"BareLineEnds", "WS2:1\rWS3:2\nWS1:333", "333"},
        ReadCase{"LineWithoutColon", "WS1\r\n", ""}, ReadCase{"EmptyStamp", "WS1:\r\n", ""}),
    [](const auto& info) { return info.param.name; });

TEST_F(RegistrationRecord, ReadsNothingFromAMissingOrUnreadableRecord) {
  EXPECT_EQ(ReadRegStamp(platform, kDll), "");
  platform.AddFile(kRecord, "WS1:202405061405\r\n");
  // The fake's set of failing paths is filled with the upper-case form of the path.
  platform.fail_reads.insert("C:\\APPS\\TOOLS\\TOOLS.DLL.ZETREG");
  EXPECT_EQ(ReadRegStamp(platform, kDll), "");
}

TEST_F(RegistrationRecord, WritesASingleLineWhenThereIsNoRecord) {
  WriteRegStamp(platform, kDll);
  EXPECT_EQ(platform.FileContent(kRecord), std::string("WS1:") + kStamp + "\r\n");
  EXPECT_EQ(ReadRegStamp(platform, kDll), kStamp);
}

struct WriteCase {
  const char* name;
  const char* before;
  const char* after;  // without this machine's line, which always comes last
};

class WriteRegStampCases : public RegistrationRecord,
                           public ::testing::WithParamInterface<WriteCase> {};

// The new line is added after the kept ones: WS2, WS1, WS3 becomes WS2, WS3, WS1 with the DLL's
// stamp.
TEST_P(WriteRegStampCases, KeepsEveryOtherMachinesLine) {
  platform.AddFile(kRecord, GetParam().before);
  WriteRegStamp(platform, kDll);
  EXPECT_EQ(platform.FileContent(kRecord),
            std::string(GetParam().after) + "WS1:" + kStamp + "\r\n");
}

// Unlike reading, writing compares names without case, umlauts included: "ws1:1" is replaced, and
// "müller:2" is dropped after "MÜLLER:1". Kept lines come out with CRLF whatever ended them
// before.
INSTANTIATE_TEST_SUITE_P(
    Records, WriteRegStampCases,
    ::testing::Values(
        WriteCase{"OwnLineMovesToTheEnd", "WS2:1\r\nWS1:190001010000\r\nWS3:3\r\n",
                  "WS2:1\r\nWS3:3\r\n"},
        WriteCase{"BlankLinesAreSkippedNotTheEnd", "WS2:1\r\n\r\n   \r\nWS3:3\r\n",
                  "WS2:1\r\nWS3:3\r\n"},
        WriteCase{"MachineNamedTwiceKeepsItsFirstLine", "WS2:1\r\nws2:2\r\nWS3:3\r\n",
                  "WS2:1\r\nWS3:3\r\n"},
        WriteCase{"OurNameInLowerCaseIsReplaced", "ws1:1\r\nWS2:2\r\n", "WS2:2\r\n"},
        WriteCase{"OurLineTwice", "WS1:1\r\nWS2:2\r\nWS1:3\r\n", "WS2:2\r\n"},
        WriteCase{"SimilarNamesAreOtherMachines", "XWS1:1\r\nWS10:2\r\n", "XWS1:1\r\nWS10:2\r\n"},
        WriteCase{"LineWithoutColonIsKept", "NOTE\r\n", "NOTE\r\n"},
        WriteCase{"BareLineEnds", "WS2:1\rWS3:2\nWS4:3", "WS2:1\r\nWS3:2\r\nWS4:3\r\n"},
        WriteCase{"GermanNames", "MÜLLER:1\r\nmüller:2\r\n", "MÜLLER:1\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RegistrationRecord, WritesNothingForAMissingDll) {
  platform.Remove(kDll);
  WriteRegStamp(platform, kDll);
  EXPECT_FALSE(platform.HasFile(kRecord));
}

// A record that cannot be read may hold other machines' lines, and writing a fresh one would lose
// them.
TEST_F(RegistrationRecord, LeavesAnUnreadableRecordAsItIs) {
  platform.AddFile(kRecord, "WS2:1\r\n");
  platform.fail_reads.insert("C:\\APPS\\TOOLS\\TOOLS.DLL.ZETREG");
  WriteRegStamp(platform, kDll);
  EXPECT_EQ(platform.FileContent(kRecord), "WS2:1\r\n");
}

// The caller gets no error when the write fails, and the old content stays whole.
TEST_F(RegistrationRecord, SwallowsARecordThatCannotBeWritten) {
  platform.AddFile(kRecord, "WS2:1\r\n");
  platform.fail_writes.insert("C:\\APPS\\TOOLS\\TOOLS.DLL.ZETREG");
  EXPECT_NO_THROW(WriteRegStamp(platform, kDll));
  EXPECT_EQ(platform.FileContent(kRecord), "WS2:1\r\n");
}

TEST_F(RegistrationRecord, UsesUnknownForAMachineWithoutName) {
  platform.computer_name = "";
  WriteRegStamp(platform, kDll);
  EXPECT_EQ(platform.FileContent(kRecord), std::string("<UNKNOWN>:") + kStamp + "\r\n");
}

}  // namespace
}  // namespace zet::loading
