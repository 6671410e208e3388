// Windows-1252 conversions of the POSIX adapter.

#include <algorithm>

#include "gtest/gtest.h"
#include "platform/posix/posix_platform.h"

namespace zet::platform::posix {
namespace {

// A case is checked in both directions, so each text must be the exact image of the other. A
// character that turns into "?" has no place here, as the way back would yield just "?".
struct CodePageCase {
  std::string utf8;
  std::string ansi;
};
void PrintTo(const CodePageCase& c, std::ostream* out) { *out << '"' << c.utf8 << '"'; }

class CodePageTest : public ::testing::TestWithParam<CodePageCase> {
 protected:
  PosixPlatform platform_{{"/opt/zet/ZETLoader", "/nonexistent"}};
};

TEST_P(CodePageTest, ConvertsBothWays) {
  EXPECT_EQ(platform_.Utf8ToAnsi(GetParam().utf8), GetParam().ansi);
  EXPECT_EQ(platform_.AnsiToUtf8(GetParam().ansi), GetParam().utf8);
}

// The literal breaks off after \xDF because a hex escape takes in every hex digit that follows,
// and the "e" of "Grüße" is one.
INSTANTIATE_TEST_SUITE_P(
    Characters, CodePageTest,
    ::testing::Values(
        CodePageCase{"Grüße aus Köln: ä ö ü ß Ä Ö Ü €",
                     "Gr\xFC\xDF"
                     "e aus K\xF6ln: \xE4 \xF6 \xFC \xDF \xC4 \xD6 \xDC \x80"},
        CodePageCase{"„Zitat“ – ‰ Œ ž Ÿ ™", "\x84Zitat\x93 \x96 \x89 \x8C \x9E \x9F \x99"},
        // The bytes the code page leaves undefined pass as U+0081 and so on.
        CodePageCase{"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
        CodePageCase{"plain ASCII \\ \"x\"", "plain ASCII \\ \"x\""}, CodePageCase{"", ""}));

TEST_F(CodePageTest, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  // Zero is left out, which makes 255 bytes.
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  const auto utf8 = platform_.AnsiToUtf8(all);
  EXPECT_EQ(std::count(utf8.begin(), utf8.end(), '?'), 1);  // only the byte "?" itself
  // The way back would show two bytes that had become the same character.
  EXPECT_EQ(platform_.Utf8ToAnsi(utf8), all);
}

// A well-formed character gives one mark whatever its length (2, 3 and 4 bytes here), an invalid
// sequence one mark per byte.
TEST_F(CodePageTest, UnmappableCharactersAndInvalidBytesBecomeQuestionMarks) {
  EXPECT_EQ(platform_.Utf8ToAnsi("ā中😀"), "???");
  EXPECT_EQ(platform_.Utf8ToAnsi("\xC2\x80"), "?");  // U+0080: byte 0x80 is the euro sign
  EXPECT_EQ(platform_.Utf8ToAnsi("a\xFF"
                                 "b"),
            "a?b");
  EXPECT_EQ(platform_.Utf8ToAnsi("a\xC3"), "a?");  // cut short
  // Just the lead byte is replaced; the "a" after it is read afresh.
  EXPECT_EQ(platform_.Utf8ToAnsi("\xC3"
                                 "a"),
            "?a");                                              // no continuation
  // Decoded loosely, these two bytes would give U+002F, a "/".
  EXPECT_EQ(platform_.Utf8ToAnsi("\xC0\xAF"), "??");            // overlong
  EXPECT_EQ(platform_.Utf8ToAnsi("\xED\xA0\x80"), "???");       // surrogate
  EXPECT_EQ(platform_.Utf8ToAnsi("\xF4\x90\x80\x80"), "????");  // above U+10FFFF
}

}  // namespace
}  // namespace zet::platform::posix
