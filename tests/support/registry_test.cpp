/*
 * Runs the registry helpers against an in-memory FakePlatform, so the outcome does not depend on
 * the machine. Each test seeds values with SetRegistryValue or stores them with RegWriteString,
 * then looks at the fake directly, at its write counter or at what a helper reads back. A path
 * carries key and value name in one string, so the first two suites fix where it is split and when
 * it is refused. The others fix roots, letter case, defaults, long values and the listing of
 * subkeys. Each test builds its own platform, so nothing carries over between them.
 */
#include "support/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_platform.h"

namespace zet {
namespace {

using platform::RegistryRoot;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct SplitCase {
  const char* name;
  std::string value_path;
  std::string key;
  std::string value_name;
};

class ValuePathSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ValuePathSplit, WritesAndReadsTheNamedValue) {
  const auto& c = GetParam();
  testing::FakePlatform platform;

  EXPECT_TRUE(RegWriteString(platform, c.value_path, "data"));

  // Looks into the fake by key and name, because a split that is wrong in the same way for writing
  // and reading would still pass the read-back below.
  EXPECT_EQ(platform.RegistryValue(c.key, c.value_name), "data");
  EXPECT_EQ(platform.registry_writes, 1);
  EXPECT_EQ(RegReadString(platform, c.value_path, "default"), "data");
}

INSTANTIATE_TEST_SUITE_P(
    RegistryAccess, ValuePathSplit,
    ::testing::Values(
        SplitCase{"Plain", "Software\\A\\General\\ACAD", "Software\\A\\General", "ACAD"},
        SplitCase{"LeadingBackslash", "\\Software\\A\\B\\Name", "Software\\A\\B", "Name"},
        SplitCase{"TrailingBackslashNamesTheLastKey", "Software\\A\\B\\", "Software\\A", "B"},
        SplitCase{"BothEnds", "\\Software\\A\\B\\", "Software\\A", "B"},
        SplitCase{"BlanksAroundAreTrimmed", "   Software\\A\\Name  ", "Software\\A", "Name"},
        SplitCase{"BlanksInsideStay", "Software\\A B\\ Name", "Software\\A B", " Name"},
        SplitCase{"OneKeyLevel", "Software\\Name", "Software", "Name"},
        SplitCase{"Umlauts", "Software\\Fläche\\Größe", "Software\\Fläche", "Größe"}),
    [](const auto& info) { return std::string(info.param.name); });

class UnsplittablePath : public ::testing::TestWithParam<std::string> {};

TEST_P(UnsplittablePath, WritesNothingAndReadsTheDefault) {
  testing::FakePlatform platform;
  // Bait for a split that takes a lone part as both key and value name: it would read "stored"
  // instead of the default.
  platform.SetRegistryValue("Name", "Name", "stored");

  EXPECT_FALSE(RegWriteString(platform, GetParam(), "data"));
  EXPECT_EQ(platform.registry_writes, 0);
  EXPECT_EQ(RegReadString(platform, GetParam(), "default"), "default");
}

// Each of these shrinks to one part or to none, while a write needs both a key and a value name.
INSTANTIATE_TEST_SUITE_P(RegistryAccess, UnsplittablePath,
                         ::testing::Values("Name", "", "   ", "\\", "\\Name", "Name\\", "\\Name\\",
                                           "  \\Name\\  "));

TEST(RegWriteString, ReturnsFalseWhenTheRegistryRefusesTheWrite) {
  testing::FakePlatform platform;
  platform.fail_registry_writes = true;

  EXPECT_FALSE(RegWriteString(platform, "Software\\A\\Name", "data"));
  EXPECT_EQ(platform.RegistryValue("Software\\A", "Name"), std::nullopt);
}

TEST(RegWriteString, WritesBelowTheGivenRoot) {
  testing::FakePlatform platform;

  EXPECT_TRUE(RegWriteString(platform, "Software\\A\\Name", "data", RegistryRoot::LocalMachine));

  EXPECT_EQ(platform.RegistryValue("Software\\A", "Name", RegistryRoot::LocalMachine), "data");
  // The lookup without a root searches a different root than LocalMachine, so this shows that the
  // value was not stored there too.
  EXPECT_EQ(platform.RegistryValue("Software\\A", "Name"), std::nullopt);
}

TEST(RegWriteString, ReplacesAnExistingValueWhateverItsLetterCase) {
  testing::FakePlatform platform;
  platform.SetRegistryValue("Software\\A", "Name", "old");

  // The path differs from the seeded one in letter case only. If spelling counted, a second value
  // would arise and the lookup below would still give "old".
  EXPECT_TRUE(RegWriteString(platform, "SOFTWARE\\a\\NAME", "new"));

  EXPECT_EQ(platform.RegistryValue("Software\\A", "Name"), "new");
}

TEST(RegReadString, GivesTheDefaultForAMissingKeyOrValue) {
  testing::FakePlatform platform;
  // Makes the key exist without the value "Name", so the second read below fails on the value
  // alone and the first on the key.
  platform.SetRegistryValue("Software\\A", "Other", "x");

  EXPECT_EQ(RegReadString(platform, "Software\\Missing\\Name", "default"), "default");
  EXPECT_EQ(RegReadString(platform, "Software\\A\\Name", "default"), "default");
}

TEST(RegReadString, GivesTheEmptyTextForAnExistingEmptyValue) {
  testing::FakePlatform platform;
  platform.SetRegistryValue("Software\\A", "Name", "");

  // The default stands for a missing value only; an empty one that was stored is an answer of its
  // own.
  EXPECT_EQ(RegReadString(platform, "Software\\A\\Name", "default"), "");
}

TEST(RegReadString, ReadsOnlyBelowTheCurrentUser) {
  testing::FakePlatform platform;
  platform.SetRegistryValue("Software\\A", "Name", "machine", RegistryRoot::LocalMachine);

  EXPECT_EQ(RegReadString(platform, "Software\\A\\Name", "default"), "default");
}

TEST(RegReadString, GivesTheDefaultWhenTheRegistryCannotBeRead) {
  testing::FakePlatform platform;
  platform.SetRegistryValue("Software\\A", "Name", "stored");
  platform.fail_registry_reads = true;

  EXPECT_EQ(RegReadString(platform, "Software\\A\\Name", "default"), "default");
}

TEST(RegReadString, EndsTheValueAtItsFirstZeroCharacter) {
  testing::FakePlatform platform;
  // The length 5 is needed: without it the string would end at the zero on construction, and the
  // test would pass even if the reader cut nothing.
  platform.SetRegistryValue("Software\\A", "Name", std::string("ab\0cd", 5));

  EXPECT_EQ(RegReadString(platform, "Software\\A\\Name", "default"), "ab");
}

// A host profile's folder list can be longer than any fixed buffer (2,379 characters seen).
TEST(RegReadString, ReadsValuesOfAnyLength) {
  testing::FakePlatform platform;
  std::string folders;
  while (folders.size() < 2379) folders += "C:\\Programme\\Flächen\\Support;";
  // 1 << 20 gives 1,048,576 characters, far beyond the folder list above.
  const std::string huge(1 << 20, 'x');
  platform.SetRegistryValue("Software\\A", "Folders", folders);
  platform.SetRegistryValue("Software\\A", "Huge", huge);

  EXPECT_EQ(RegReadString(platform, "Software\\A\\Folders", "default"), folders);
  EXPECT_EQ(RegReadString(platform, "Software\\A\\Huge", "default"), huge);
}

TEST(RegKeyExists, TellsAKeyWithoutSubkeysFromAMissingOne) {
  testing::FakePlatform platform;
  // Creates Software\A merely as the parent of Leaf. Leaf has a value but no subkeys, so its
  // listing would be as empty as that of a missing key.
  platform.SetRegistryValue("Software\\A\\Leaf", "Name", "1");
  EXPECT_TRUE(RegKeyExists(platform, "Software\\A"));
  EXPECT_TRUE(RegKeyExists(platform, "Software\\A\\Leaf"));
  EXPECT_FALSE(RegKeyExists(platform, "Software\\B"));
}

TEST(RegEnumSubKeys, ListsTheDirectSubkeysInRegistryOrder) {
  testing::FakePlatform platform;
  platform.SetRegistryValue("Software\\Autodesk\\R16.2\\ACAD-4001:407", "x", "1");
  platform.SetRegistryValue("Software\\Autodesk\\R16.0\\ACAD-201:407", "x", "1");
  platform.SetRegistryValue("Software\\Autodesk\\R16.2\\ACAD-4001:409\\Profiles", "x", "1");

  // The order is that of creation: R16.2 was seeded first and comes first, where sorting would put
  // R16.0 there. The third value lies below R16.2 again and must not list it twice.
  EXPECT_THAT(RegEnumSubKeys(platform, "Software\\Autodesk"), ElementsAre("R16.2", "R16.0"));
  EXPECT_THAT(RegEnumSubKeys(platform, "software\\autodesk\\r16.2"),
              ElementsAre("ACAD-4001:407", "ACAD-4001:409"));
}

TEST(RegEnumSubKeys, IsEmptyForAKeyWithoutSubkeysOrAMissingKey) {
  testing::FakePlatform platform;
  platform.SetRegistryValue("Software\\Leaf", "x", "1");

  EXPECT_THAT(RegEnumSubKeys(platform, "Software\\Leaf"), IsEmpty());
  // An empty list does not tell a missing key from a childless one; RegKeyExists does.
  EXPECT_THAT(RegEnumSubKeys(platform, "Software\\Missing"), IsEmpty());
}

TEST(RegEnumSubKeys, ListsBelowTheGivenRoot) {
  testing::FakePlatform platform;
  platform.SetRegistryValue("Software\\Vendor\\Machine", "x", "1", RegistryRoot::LocalMachine);

  EXPECT_THAT(RegEnumSubKeys(platform, "Software\\Vendor", RegistryRoot::LocalMachine),
              ElementsAre("Machine"));
  EXPECT_THAT(RegEnumSubKeys(platform, "Software\\Vendor"), IsEmpty());
}

}  // namespace
}  // namespace zet
