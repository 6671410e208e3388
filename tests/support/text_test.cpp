#include "support/text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace zet {
namespace {

TEST(UpperCase, MapsGermanAndOtherLettersToTheirSimpleUpperCase) {
  EXPECT_EQ(UpperCase("Flächen öl über"), "FLÄCHEN ÖL ÜBER");
  EXPECT_EQ(UpperCase("café ÿ"), "CAFÉ Ÿ");
  EXPECT_EQ(UpperCase("straße"), "STRAßE");  // ß has no simple upper-case form
  EXPECT_EQ(UpperCase("αβγ ǆ"), "ΑΒΓ Ǆ");
  EXPECT_EQ(UpperCase("c:\\work\\development\\acadtools"), "C:\\WORK\\DEVELOPMENT\\ACADTOOLS");
}

// ASCII text is changed eight characters at a time: every character, at every position of
// such a block and in the rest after it, and a letter beyond the ASCII ones after a block.
TEST(UpperCase, ChangesExactlyTheAsciiLettersWhereverTheyStand) {
  for (std::size_t shift = 0; shift < 8; ++shift) {
    std::string text(shift, 'x');
    std::string expected(shift, 'X');
    for (int c = 1; c < 0x80; ++c) {
      text += static_cast<char>(c);
      expected += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    EXPECT_EQ(UpperCase(text), expected) << "shifted by " << shift;
    EXPECT_EQ(UpperCase(text + "ä"), expected + "Ä") << "shifted by " << shift;
  }
  EXPECT_EQ(UpperCase("abcdefgh\xc3\xa4ijk"), "ABCDEFGH\xc3\x84IJK");
}

TEST(UpperCase, PassesMalformedBytesThrough) {
  const std::string broken = std::string("a\xC3") + "b\xFF";
  EXPECT_EQ(UpperCase(broken), std::string("A\xC3") + "B\xFF");
}

TEST(Trim, RemovesSpacesOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\tAPPNAME=X "), "\tAPPNAME=X");
  EXPECT_EQ(Trim("   "), "");
}

TEST(ReplaceAll, DoesNotRescanReplacements) {
  EXPECT_EQ(ReplaceAll("a;;;b", ";;", ";"), "a;;b");
  EXPECT_EQ(ReplaceAll("X.MNC.MNC", ".MNC", ".MNS"), "X.MNS.MNS");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

// In place it gives what ReplaceAll gives, whether or not the lengths match.
TEST(ReplaceAllInPlace, GivesWhatReplaceAllGives) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"X.MNC.MNC", ".MNC", ".MNS"},
      {"aaaa", "aa", "ab"},
      {"abab", "ab", "ba"},
      {"a;;;b", ";;", ";"},
      {"C:\\A\\b", "\\", "/"},
      {"abc", "", "x"},
      {"", "a", "b"},
      {"ab", "b", "bbb"},
  };
  for (const auto& [text, what, with] : cases) {
    std::string changed = text;
    ReplaceAllInPlace(changed, what, with);
    EXPECT_EQ(changed, ReplaceAll(text, what, with)) << text << " " << what << " " << with;
  }
}

class NumericReadingCases : public ::testing::TestWithParam<std::tuple<const char*, double>> {};

TEST_P(NumericReadingCases, ReadsTheLeadingNumber) {
  const auto& [text, expected] = GetParam();
  EXPECT_DOUBLE_EQ(NumericReading(text), expected) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NumericReadingCases,
    ::testing::Values(std::make_tuple("1", 1.0), std::make_tuple("12abc", 12.0),
                      std::make_tuple("abc", 0.0), std::make_tuple("2,5", 2.0),
                      std::make_tuple("16.2s (LMS Tech)", 16.2), std::make_tuple("  -1", -1.0),
                      std::make_tuple("0.0", 0.0), std::make_tuple("", 0.0),
                      std::make_tuple("2.7", 2.7), std::make_tuple(".5", 0.5),
                      std::make_tuple("1e3", 1000.0), std::make_tuple("1e", 1.0),
                      std::make_tuple("-", 0.0), std::make_tuple("\t1", 0.0)));

TEST(CountDelimiters, CountsNonOverlappingOccurrences) {
  EXPECT_EQ(CountDelimiters("a;b;c", ";"), 2);
  EXPECT_EQ(CountDelimiters("a;;", ";"), 2);
  EXPECT_EQ(CountDelimiters("abc", ";"), 0);
  EXPECT_EQ(CountDelimiters("", ";"), 0);
  EXPECT_EQ(CountDelimiters("aaaa", "aa"), 2);
  EXPECT_EQ(CountDelimiters("a;b", ""), 0);
}

class GetFieldCases
    : public ::testing::TestWithParam<std::tuple<const char*, int, const char*, const char*>> {};

TEST_P(GetFieldCases, PicksTheField) {
  const auto& [text, index, delimiter, expected] = GetParam();
  EXPECT_EQ(GetField(text, index, delimiter), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, GetFieldCases,
    ::testing::Values(std::make_tuple("a;b;c", 1, ";", "b"), std::make_tuple("a;b;c", -1, ";", "c"),
                      std::make_tuple("a;b;c", 3, ";", ""), std::make_tuple("a;b;c", -2, ";", ""),
                      std::make_tuple("a;b;", -1, ";", ""), std::make_tuple("", 0, ";", ""),
                      std::make_tuple("a;b", 0, "", ""), std::make_tuple("A;b", 0, "a", "A;b"),
                      std::make_tuple("16.2s", 0, ".", "16"), std::make_tuple("17", 0, ".", "17"),
                      // Longer delimiters match left to right without overlapping.
                      std::make_tuple("xaaay", 1, "aa", "ay"),
                      std::make_tuple("xaaay", -1, "aa", "ay"),
                      std::make_tuple("xaaay", 2, "aa", ""), std::make_tuple("aaaa", 1, "aa", ""),
                      std::make_tuple("aaaab", -1, "aa", "b")));

TEST(GetIntegerPart, TakesTheTextBeforeTheFirstSeparator) {
  EXPECT_EQ(GetIntegerPart("6"), "6");
  EXPECT_EQ(GetIntegerPart(""), "0");
  EXPECT_EQ(GetIntegerPart(",5"), "0");
  EXPECT_EQ(GetIntegerPart("-3.5"), "-3");
  EXPECT_EQ(GetIntegerPart("12,34.5"), "12");
  EXPECT_EQ(GetIntegerPart("abc"), "abc");
}

}  // namespace
}  // namespace zet
