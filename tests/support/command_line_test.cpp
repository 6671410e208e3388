// The Windows command-line rules, read and written.

#include "support/command_line.h"

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "support/error.h"

namespace zet {
namespace {

// The first of the words is the program, which is split by rules of its own; the arguments follow.
struct SplitCase {
  std::string command_line;
  std::vector<std::string> words;
};
// GoogleTest finds this by argument-dependent lookup. The brackets make leading and trailing
// blanks visible in a failure message.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << "[" << c.command_line << "]"; }

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, FollowsTheWindowsRules) {
  EXPECT_EQ(SplitCommandLine(GetParam().command_line), GetParam().words);
}

// In arguments, backslashes count only before a quote: a\\b keeps both, three and a quote give one
// backslash and a literal quote, four and a quote give two and open a quoted part. A doubled quote
// inside a quoted part gives one quote and ends that part. So in "a""b" c the quote after b opens
// a new part that takes in the blank, and the result is the single word a"b c. An unclosed quote
// runs to the end of the line, and a blank line gives no words at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTest,
    ::testing::Values(SplitCase{R"(regsvr32 /s "C:\Pro gram\x.dll")",
                                {"regsvr32", "/s", R"(C:\Pro gram\x.dll)"}},
                      SplitCase{R"("C:\Program Files\ZET\ZET_Update.exe" -p "a b")",
                                {R"(C:\Program Files\ZET\ZET_Update.exe)", "-p", "a b"}},
                      // The program's backslashes are plain, even before its closing quote.
                      SplitCase{R"("C:\dir\"x y)", {R"(C:\dir\)", "x", "y"}},
                      SplitCase{R"(p a\\b d"e f"g h)", {"p", R"(a\\b)", "de fg", "h"}},
                      SplitCase{R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
                      SplitCase{R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
                      SplitCase{R"(p "a""b" c)", {"p", R"(a"b c)"}},
                      SplitCase{R"(p a"b"" c d)", {"p", R"(ab")", "c", "d"}},
                      SplitCase{R"(p "" y)", {"p", "", "y"}},
                      SplitCase{"  p \t x   y  ", {"p", "x", "y"}},
                      SplitCase{R"(p "open to the end)", {"p", "open to the end"}},
                      SplitCase{R"(\usr\bin\prog \tmp\x)", {R"(\usr\bin\prog)", R"(\tmp\x)"}},
                      SplitCase{"", {}}, SplitCase{"   ", {}}));

TEST(SplitArgumentsTest, SplitsEveryWordByTheArgumentRules) {
  EXPECT_EQ(SplitArguments(R"(-p "a b" c\"d "C:\x\\")"),
            (std::vector<std::string>{"-p", "a b", R"(c"d)", R"(C:\x\)"}));
  // With no program word in front, the first word also follows the backslash rule: \" is a literal
  // quote here, where SplitCommandLine would end the program name.
  EXPECT_EQ(SplitArguments(R"("C:\dir\"x)"), (std::vector<std::string>{R"(C:\dir"x)"}));
  EXPECT_TRUE(SplitArguments("  ").empty());
}

// Every argument comes back word for word, whatever it holds.
TEST(JoinCommandLineTest, SplitReadsBackWhatJoinWrote) {
  // These are the forms that need care: empty, only a tab, blanks, quotes inside, and backslashes
  // before a quote or at the end. A trailing backslash in a quoted word must be doubled, or it
  // would escape the closing quote.
  const std::vector<std::string> arguments{"/s",
                                           "",
                                           "two words",
                                           R"(x" -u -i:evil "y.dll)",
                                           R"(C:\trailing\)",
                                           R"(a\\"b)",
                                           "\t",
                                           R"(\\server\share\x y\)",
                                           "\"\"\"",
                                           "tab\there"};
  const auto line = JoinCommandLine(R"(C:\Program Files\regsvr32.exe)", arguments);
  auto words = SplitCommandLine(line);
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), R"(C:\Program Files\regsvr32.exe)");
  // The program is checked separately, so what remains must match the arguments in number, order
  // and content.
  words.erase(words.begin());
  EXPECT_EQ(words, arguments);
}

TEST(JoinCommandLineTest, QuotesOnlyWhereNeededAndRefusesWhatNoLineCanCarry) {
  EXPECT_EQ(JoinCommandLine("regsvr32.exe", {"/s", R"(C:\Apps\x.dll)"}),
            R"(regsvr32.exe /s C:\Apps\x.dll)");
  // An empty argument has to be written as "", or it would vanish when the line is split.
  EXPECT_EQ(JoinCommandLine(R"(C:\A B\u.exe)", {"a b", ""}), R"("C:\A B\u.exe" "a b" "")");
  // Backslashes do not escape in the program word, so a quote inside the program name cannot be
  // expressed. An empty program name is refused as well.
  EXPECT_THROW(JoinCommandLine(R"(C:\a"b\u.exe)", {}), Error);
  EXPECT_THROW(JoinCommandLine("", {"x"}), Error);
}

}  // namespace
}  // namespace zet
