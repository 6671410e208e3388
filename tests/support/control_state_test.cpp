/*
 * Checks how control values are kept as text in the registry, using a fake platform that holds the
 * registry in memory and counts writes. Restoring looks in the section of the current major
 * version, then in older ones, and compares what it finds with the default. A different value is
 * converted to the default's kind; an equal one comes back as the text found, and the default is
 * written to the current section. Saving writes the text form there directly. Tables cover
 * conversions, errors and text forms, and single tests cover store failures, versions and key
 * names.
 */
#include "support/control_state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "fakes/fake_platform.h"
#include "support/error.h"

namespace zet {
namespace {

using ::testing::ElementsAre;

const std::string kSettings = "Software\\VB and VBA Program Settings";
const std::string kSection1 = kSettings + "\\ZETLOADER\\1";  // the loader's major version is 1
// An older version's section, consulted only when the current one has no usable value.
const std::string kSection0 = kSettings + "\\ZETLOADER\\0";
const std::string kReload = "CHK_ReloadMenues_Auto";
// A value with this text is treated as if nothing were stored, so the search goes on to the older
// section.
const std::string kNotStored = "KAVRIKHATHEUTENICHTSZUTUN";

// Fixes the kind of the value, which matters twice: the default's kind selects the conversion, and
// Int16(1) and Text("1") do not compare equal.
ControlValue Int16(std::int16_t value) { return value; }
ControlValue Text(const char* value) { return std::string(value); }

// Store() and Stored() reach the fake registry directly, past the code under test. Store() does
// not add to registry_writes, so the counter shows only what the tested functions write.
class ControlStateStore : public ::testing::Test {
 protected:
  void Store(const std::string& section, const std::string& key, const std::string& value) {
    platform_.SetRegistryValue(section, key, value);
  }
  std::optional<std::string> Stored(const std::string& section, const std::string& key) const {
    return platform_.RegistryValue(section, key);
  }

  testing::FakePlatform platform_;
};

// What the sections hold before a read, what the read gives and what section "1" holds after.
struct RestoreCase {
  const char* name;
  // nullopt leaves the value out of the section, which differs from storing an empty text.
  std::optional<std::string> section1;
  std::optional<std::string> section0;
  ControlValue default_value;
  ControlValue result;
  std::optional<std::string> section1_after;
  // Writes made by the restore itself: 1 when the default is stored, 0 when a different value was
  // found.
  int writes;
};

class Restore : public ControlStateStore, public ::testing::WithParamInterface<RestoreCase> {};

// Checks the result together with its side effects, since a restore may also write.
TEST_P(Restore, ConvertsToTheDefaultsKindAndStoresAnEqualDefault) {
  const auto& c = GetParam();
  if (c.section1) Store(kSection1, kReload, *c.section1);
  if (c.section0) Store(kSection0, kReload, *c.section0);

  EXPECT_EQ(RestoreControlState(platform_, kReload, c.default_value), c.result);

  EXPECT_EQ(Stored(kSection1, kReload), c.section1_after);
  // Older sections are only read; even a value taken from one stays there unchanged.
  EXPECT_EQ(Stored(kSection0, kReload), c.section0);
  EXPECT_EQ(platform_.registry_writes, c.writes);
}

// Equality is judged after conversion. With the 16-bit default 1, a stored "1.0" reads as 1 and is
// equal, so the result is the text "1.0" and "1" is written. "2.7" reads as 2 and is different, so
// the number 2 is returned and the stored text stays. Rounding goes down, so "-1.5" gives -2. A
// different value from the older section is returned but not copied, which leaves section "1"
// empty. For the single default 0.1f, "0.1" must be compared in single precision, because 0.1 as a
// double is not equal to 0.1f.
INSTANTIATE_TEST_SUITE_P(
    ControlStateStore, Restore,
    ::testing::Values(
        // A 16-bit integer default, as for the reload check box.
        RestoreCase{"NothingStoredGivesAndStoresTheDefault", {}, {}, Int16(1), Int16(1), "1", 1},
        RestoreCase{"DifferentValueIsConvertedAndNotWritten", "0", {}, Int16(1), Int16(0), "0", 0},
        RestoreCase{"OlderSectionServesAsFallBack", {}, "0", Int16(1), Int16(0), {}, 0},
        RestoreCase{"EqualValueFromOlderSectionIsCopied", {}, "1", Int16(1), Text("1"), "1", 1},
        RestoreCase{"CurrentSectionComesFirst", "0", "1", Int16(1), Int16(0), "0", 0},
        RestoreCase{"IntegerPartOfAFraction", "2.7", {}, Int16(1), Int16(2), "2.7", 0},
        RestoreCase{"IntegerPartRoundsDown", "-1.5", {}, Int16(1), Int16(-2), "-1.5", 0},
        RestoreCase{"TextThatIsNoNumberReadsAsZero", "abc", {}, Int16(1), Int16(0), "abc", 0},
        RestoreCase{"LeadingNumberOfATextCounts", "12abc", {}, Int16(1), Int16(12), "12abc", 0},
        RestoreCase{"EqualByReadingKeepsTheTextFound", "1.0", {}, Int16(1), Text("1.0"), "1", 1},
        RestoreCase{"MarkerCountsAsNotStored", kNotStored, "0", Int16(1), Int16(0), kNotStored, 0},
        RestoreCase{"MarkerEverywhereGivesTheDefault", kNotStored, kNotStored, Int16(1), Int16(1),
                    "1", 1},
        RestoreCase{"SmallestInteger", "-32768", {}, Int16(1), Int16(-32768), "-32768", 0},
        // A text default, as for the activation keys: no conversion.
        RestoreCase{"TextNothingStored", {}, {}, Text("1"), Text("1"), "1", 1},
        RestoreCase{"TextDifferent", "0", {}, Text("1"), Text("0"), "0", 0},
        RestoreCase{"TextOtherWord", "yes", {}, Text("1"), Text("yes"), "yes", 0},
        RestoreCase{"TextComparesLetterCase", "A", {}, Text("a"), Text("A"), "A", 0},
        RestoreCase{"TextFromOlderSection", {}, "1", Text("1"), Text("1"), "1", 1},
        // The other kinds.
        RestoreCase{"Long",
                    "70000",
                    {},
                    ControlValue(std::int32_t{5}),
                    ControlValue(std::int32_t{70000}),
                    "70000",
                    0},
        RestoreCase{
            "LongEqualKeepsTheText", "5.9", {}, ControlValue(std::int32_t{5}), Text("5.9"), "5", 1},
        RestoreCase{"Double", "2.25", {}, ControlValue(0.5), ControlValue(2.25), "2.25", 0},
        RestoreCase{
            "DoubleEqualKeepsTheText", "0.50", {}, ControlValue(0.5), Text("0.50"), "0.5", 1},
        RestoreCase{"DoubleNothingStored", {}, {}, ControlValue(0.5), ControlValue(0.5), "0.5", 1},
        RestoreCase{"Single", "2.5", {}, ControlValue(0.1f), ControlValue(2.5f), "2.5", 0},
        RestoreCase{
            "SingleEqualInItsOwnPrecision", "0.1", {}, ControlValue(0.1f), Text("0.1"), "0.1", 1},
        RestoreCase{"BoolFromZero", "0", {}, ControlValue(true), ControlValue(false), "0", 0},
        RestoreCase{
            "BoolFromWord", "false", {}, ControlValue(true), ControlValue(false), "false", 0},
        RestoreCase{
            "BoolEqualKeepsTheText", "tRUE", {}, ControlValue(true), Text("tRUE"), "True", 1},
        RestoreCase{"BoolAnyOtherNumberIsTrue",
                    "-2.5",
                    {},
                    ControlValue(false),
                    ControlValue(true),
                    "-2.5",
                    0},
        RestoreCase{
            "BoolNothingStored", {}, {}, ControlValue(false), ControlValue(false), "False", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A stored text that cannot become the default's kind, and the exact error message expected for
// it.
struct FailingCase {
  const char* name;
  std::string stored;
  ControlValue default_value;
  std::string message;
};

class RestoreFails : public ControlStateStore, public ::testing::WithParamInterface<FailingCase> {};

// A conversion error reaches the caller instead of falling back to the default, and the stored
// value is left alone.
TEST_P(RestoreFails, WhenTheValueCannotBeConverted) {
  const auto& c = GetParam();
  Store(kSection1, kReload, c.stored);

  // Caught by hand because the message is compared too; ADD_FAILURE covers the case where nothing
  // is thrown.
  try {
    RestoreControlState(platform_, kReload, c.default_value);
    ADD_FAILURE() << "no error for " << c.stored;
  } catch (const Error& error) {
    EXPECT_EQ(std::string(error.what()), c.message);
  }
  EXPECT_EQ(platform_.registry_writes, 0);
}

// The integer cases lie one step outside the range: 32767 is the largest 16-bit value and -32768
// the smallest. 1e40 exceeds the largest single, about 3.4e38. Booleans are stricter than
// integers: "1x" is an error here, while "12abc" reads as 12 for an integer default.
INSTANTIATE_TEST_SUITE_P(
    ControlStateStore, RestoreFails,
    ::testing::Values(
        FailingCase{"BoolFromOtherWord", "yes", ControlValue(true), "Type mismatch"},
        FailingCase{"BoolFromEmptyText", "", ControlValue(true), "Type mismatch"},
        FailingCase{"BoolFromNumberWithText", "1x", ControlValue(true), "Type mismatch"},
        FailingCase{"IntegerAboveRange", "32768", Int16(1), "Overflow"},
        FailingCase{"IntegerBelowRange", "-32769", Int16(1), "Overflow"},
        FailingCase{"LongAboveRange", "2147483648", ControlValue(std::int32_t{1}), "Overflow"},
        FailingCase{"SingleAboveRange", "1e40", ControlValue(1.0f), "Overflow"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlStateStore, KeysIgnoreLetterCase) {
  // Stored as "0" against a default of 1, so a key that was not found would show up as 1.
  Store(kSection1, kReload, "0");

  EXPECT_EQ(RestoreControlState(platform_, "chk_reloadmenues_auto", Int16(1)), Int16(0));
}

// A failing read throws, so the caller can tell a broken store from one that holds nothing.
TEST_F(ControlStateStore, RestoreLetsAFailingStorePass) {
  platform_.fail_registry_reads = true;

  EXPECT_THROW(RestoreControlState(platform_, kReload, Int16(1)), Error);
}

// Nothing is stored, so the restore tries to write the default. That write is refused, yet the
// default is still returned.
TEST_F(ControlStateStore, RestoreIgnoresARefusedWriteBack) {
  platform_.fail_registry_writes = true;

  EXPECT_EQ(RestoreControlState(platform_, kReload, Int16(1)), Int16(1));
}

// With major version 3 and a value only in section "1", the search must go past the empty sections
// "3" and "2". The value found differs from the default, so it is not copied; section "3" gets its
// first value from the save.
TEST_F(ControlStateStore, FallsBackThroughEverySectionBelowTheCurrentVersion) {
  platform_.module.major = 3;
  Store(kSettings + "\\ZETLOADER\\1", kReload, "0");

  EXPECT_EQ(RestoreControlState(platform_, kReload, Int16(1)), Int16(0));
  EXPECT_EQ(Stored(kSettings + "\\ZETLOADER\\3", kReload), std::nullopt);

  EXPECT_TRUE(SaveControlState(platform_, kReload, Int16(1)));
  EXPECT_EQ(Stored(kSettings + "\\ZETLOADER\\3", kReload), "1");
}

// A save writes even without a default to compare with, and any text can serve as a key, umlauts
// and parentheses included.
TEST_F(ControlStateStore, SaveWritesTheTextFormIntoTheCurrentSection) {
  EXPECT_TRUE(SaveControlState(platform_, kReload, Int16(0)));
  EXPECT_TRUE(SaveControlState(platform_, "Profile(Vorgabe)_App(FLÄCHEN)", Text("1")));

  EXPECT_EQ(Stored(kSection1, kReload), "0");
  EXPECT_EQ(Stored(kSection1, "Profile(Vorgabe)_App(FLÄCHEN)"), "1");
}

TEST_F(ControlStateStore, KeysAreUsedUnchanged) {
  // Profile names may hold blanks and backslashes; the key is one value name all the same.
  const std::string key = " Profile(Bau\\Plan)_App(X) ";

  EXPECT_TRUE(SaveControlState(platform_, key, Text("0")));

  EXPECT_EQ(Stored(kSection1, key), "0");
  // The default "1" differs from the stored "0", so the result proves that the same key was found
  // again.
  EXPECT_EQ(RestoreControlState(platform_, key, Text("1")), Text("0"));
}

TEST_F(ControlStateStore, ApplicationNameIsTheUpperCaseProductName) {
  // Mixed case here, while the section is expected in capitals.
  platform_.module.product_name = "ZetLoader";

  EXPECT_TRUE(SaveControlState(platform_, kReload, Int16(1)));

  EXPECT_THAT(platform_.RegistrySubKeys(platform::RegistryRoot::CurrentUser, kSettings),
              ::testing::Optional(ElementsAre("ZETLOADER")));
}

// A refused save is reported by the return value and not by an exception, so callers have to check
// it.
TEST_F(ControlStateStore, SaveReturnsFalseWhenTheStoreRefuses) {
  platform_.fail_registry_writes = true;

  EXPECT_FALSE(SaveControlState(platform_, kReload, Int16(1)));
}

// The defaults differ from the saved values on purpose: an equal default would return the stored
// text instead of a typed value, and the conversion back would go untested.
TEST_F(ControlStateStore, ReadingAcceptsWhatWritingProduces) {
  EXPECT_TRUE(SaveControlState(platform_, "single", ControlValue(0.1f)));
  EXPECT_TRUE(SaveControlState(platform_, "double", ControlValue(0.1)));
  EXPECT_TRUE(SaveControlState(platform_, "bool", ControlValue(false)));
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so the smallest value
  // cannot be a plain negated literal.
  EXPECT_TRUE(SaveControlState(platform_, "long", ControlValue(std::int32_t{-2147483647 - 1})));

  EXPECT_EQ(RestoreControlState(platform_, "single", ControlValue(7.0f)), ControlValue(0.1f));
  EXPECT_EQ(RestoreControlState(platform_, "double", ControlValue(7.0)), ControlValue(0.1));
  EXPECT_EQ(RestoreControlState(platform_, "bool", ControlValue(true)), ControlValue(false));
  EXPECT_EQ(RestoreControlState(platform_, "long", ControlValue(std::int32_t{7})),
            ControlValue(std::int32_t{-2147483647 - 1}));
}

struct TextFormCase {
  ControlValue value;
  std::string text;
};

// Restoring writes the default in this same form, as with "True" for a boolean and "1" for 1.0.
class TextForm : public ::testing::TestWithParam<TextFormCase> {};

TEST_P(TextForm, IsTheStoredForm) {
  EXPECT_EQ(ControlValueText(GetParam().value), GetParam().text);
}

// A single is written with the digits its own precision needs: 0.1f gives "0.1", not the longer
// digits it would show as a double. Whole doubles lose their fraction, and text keeps its outer
// blanks.
INSTANTIATE_TEST_SUITE_P(ControlStateStore, TextForm,
                         ::testing::Values(TextFormCase{Int16(1), "1"},
                                           TextFormCase{Int16(-3), "-3"},
                                           TextFormCase{ControlValue(std::int32_t{70000}), "70000"},
                                           TextFormCase{ControlValue(true), "True"},
                                           TextFormCase{ControlValue(false), "False"},
                                           TextFormCase{ControlValue(2.5), "2.5"},
                                           TextFormCase{ControlValue(1.0), "1"},
                                           TextFormCase{ControlValue(0.1f), "0.1"},
                                           TextFormCase{ControlValue(-0.25f), "-0.25"},
                                           TextFormCase{Text(" Wert mit ä "), " Wert mit ä "}));

}  // namespace
}  // namespace zet
