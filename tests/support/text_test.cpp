/*
 * Fixes the exact results of the text helpers for upper-casing, trimming, replacing, reading a
 * leading number and picking fields out of delimited text. Most checks hold one call against a
 * literal, partly through tables of cases; the in-place replacement is held against ReplaceAll
 * instead. The tests share no state and can run in any order.
 */
#include "support/text.h"

#include <gtest/gtest.h>

namespace zet {
namespace {

TEST(UpperCase, MapsGermanAndOtherLettersToTheirSimpleUpperCase) {
  EXPECT_EQ(UpperCase("Flächen öl über"), "FLÄCHEN ÖL ÜBER");
  // The capital of ÿ lies outside Latin-1, at U+0178, so a fixed offset between small and capital
  // letters would not give it.
  EXPECT_EQ(UpperCase("café ÿ"), "CAFÉ Ÿ");
  EXPECT_EQ(UpperCase("straße"), "STRAßE");  // ß has no simple upper-case form
  EXPECT_EQ(UpperCase("αβγ ǆ"), "ΑΒΓ Ǆ");
  EXPECT_EQ(UpperCase("c:\\work\\development\\acadtools"), "C:\\WORK\\DEVELOPMENT\\ACADTOOLS");
}

// ASCII text is changed eight characters at a time: every character, at every position of
// such a block and in the rest after it, and a letter beyond the ASCII ones after a block.
TEST(UpperCase, ChangesExactlyTheAsciiLettersWhereverTheyStand) {
  // A prefix of 0 to 7 letters moves each character through all eight positions of a block. The
  // length is shift + 127, so at shift 1 it is 128 and no rest remains after the blocks.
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
  // Eight letters fill one block exactly; the two bytes of ä start right behind it, and plain
  // letters follow.
  EXPECT_EQ(UpperCase("abcdefgh\xc3\xa4ijk"), "ABCDEFGH\xc3\x84IJK");
}

TEST(UpperCase, PassesMalformedBytesThrough) {
  // The literal is in two pieces because b is a hex digit and would otherwise be read as part of
  // the escape \xC3. That byte opens a two-byte sequence which b does not continue, and FF never
  // occurs in UTF-8.
  const std::string broken = std::string("a\xC3") + "b\xFF";
  EXPECT_EQ(UpperCase(broken), std::string("A\xC3") + "B\xFF");
}

TEST(Trim, RemovesSpacesOnly) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  // The tab is no space, so it stays and also ends the trimming at that side.
  EXPECT_EQ(Trim("\tAPPNAME=X "), "\tAPPNAME=X");
  EXPECT_EQ(Trim("   "), "");
}

TEST(ReplaceAll, DoesNotRescanReplacements) {
  // The first two semicolons become one and the search goes on behind it, so the third is not
  // paired with the replacement.
  EXPECT_EQ(ReplaceAll("a;;;b", ";;", ";"), "a;;b");
  EXPECT_EQ(ReplaceAll("X.MNC.MNC", ".MNC", ".MNS"), "X.MNS.MNS");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

// In place it gives what ReplaceAll gives, whether or not the lengths match.
TEST(ReplaceAllInPlace, GivesWhatReplaceAllGives) {
  struct Replacement {
    const char* text;
    const char* what;
    const char* with;
  };
  // Covers replacements of equal, smaller and greater length. In the last row "bbb" contains the
  // "b" searched for, so a scan that looked at its own output again would never end.
  const Replacement cases[] = {
      {"X.MNC.MNC", ".MNC", ".MNS"},
      {"aaaa", "aa", "ab"},
      {"abab", "ab", "ba"},
      {"a;;;b", ";;", ";"},
      {"C:\\A\\b", "\\", "/"},
      {"abc", "", "x"},
      {"", "a", "b"},
      {"ab", "b", "bbb"},
  };
  for (const auto& c : cases) {
    std::string changed = c.text;
    ReplaceAllInPlace(changed, c.what, c.with);
    EXPECT_EQ(changed, ReplaceAll(c.text, c.what, c.with))
        << c.text << " " << c.what << " " << c.with;
  }
}

struct NumericCase {
  const char* text;
  double expected;
};

class NumericReadingCases : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericReadingCases, ReadsTheLeadingNumber) {
  EXPECT_DOUBLE_EQ(NumericReading(GetParam().text), GetParam().expected) << GetParam().text;
}

// The decimal separator is the point, so "2,5" stops at the comma. "1e" has no digits for an
// exponent and reads as 1. Leading spaces are skipped, but a tab is not, which makes "\t1" 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumericReadingCases,
    ::testing::Values(NumericCase{"1", 1.0}, NumericCase{"12abc", 12.0}, NumericCase{"abc", 0.0},
                      NumericCase{"2,5", 2.0}, NumericCase{"16.2s (LMS Tech)", 16.2},
                      NumericCase{"  -1", -1.0}, NumericCase{"0.0", 0.0}, NumericCase{"", 0.0},
                      NumericCase{"2.7", 2.7}, NumericCase{".5", 0.5}, NumericCase{"1e3", 1000.0},
                      NumericCase{"1e", 1.0}, NumericCase{"-", 0.0}, NumericCase{"\t1", 0.0}));

TEST(CountDelimiters, CountsNonOverlappingOccurrences) {
  EXPECT_EQ(CountDelimiters("a;b;c", ";"), 2);
  EXPECT_EQ(CountDelimiters("a;;", ";"), 2);
  EXPECT_EQ(CountDelimiters("abc", ";"), 0);
  EXPECT_EQ(CountDelimiters("", ";"), 0);
  // Matches at 0 and 2 count; the one at 1 overlaps the first.
  EXPECT_EQ(CountDelimiters("aaaa", "aa"), 2);
  EXPECT_EQ(CountDelimiters("a;b", ""), 0);
}

struct FieldCase {
  const char* text;
  int index;
  const char* delimiter;
  const char* expected;
};

class GetFieldCases : public ::testing::TestWithParam<FieldCase> {};

TEST_P(GetFieldCases, PicksTheField) {
  const auto& field = GetParam();
  EXPECT_EQ(GetField(field.text, field.index, field.delimiter), field.expected);
}

// Fields count from 0, and -1 is the last one; -2 does not count further back but gives nothing.
// The delimiter is matched with its letter case. In "xaaay" the match for "aa" starts at 1,
// leaving the fields "x" and "ay".
INSTANTIATE_TEST_SUITE_P(
    Fields, GetFieldCases,
    ::testing::Values(FieldCase{"a;b;c", 1, ";", "b"}, FieldCase{"a;b;c", -1, ";", "c"},
                      FieldCase{"a;b;c", 3, ";", ""}, FieldCase{"a;b;c", -2, ";", ""},
                      FieldCase{"a;b;", -1, ";", ""}, FieldCase{"", 0, ";", ""},
                      FieldCase{"a;b", 0, "", ""}, FieldCase{"A;b", 0, "a", "A;b"},
                      FieldCase{"16.2s", 0, ".", "16"}, FieldCase{"17", 0, ".", "17"},
                      // Longer delimiters match left to right without overlapping.
                      FieldCase{"xaaay", 1, "aa", "ay"}, FieldCase{"xaaay", -1, "aa", "ay"},
                      FieldCase{"xaaay", 2, "aa", ""}, FieldCase{"aaaa", 1, "aa", ""},
                      FieldCase{"aaaab", -1, "aa", "b"}));

// Works on the text and does no arithmetic: "-3.5" is cut, not rounded, and "abc" passes as it is.
// The point and the comma both separate, and nothing in front of them gives "0".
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
