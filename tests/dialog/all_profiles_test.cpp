// Putting the loader's root on the folder list of every host profile in the registry.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog/dialog_test_support.h"
#include "dialog/f_main.h"
#include "ports/host.h"

namespace zet::dialog::test {
namespace {

// Checks SetLoaderInAllProfiles on the in-memory platform: which release key it picks from the
// host's version text, which profiles below that key it reaches, and how it extends each ACAD
// folder list. Tests plant lists with SetRegistryValue, run the function and compare the lists
// afterwards. The platform's registry_writes counter shows that untouched lists are not rewritten,
// and its message_boxes show what the user was told. Planting values does not raise that counter,
// so it counts the function's own writes.
constexpr const char* kRelease = "Software\\Autodesk\\AutoCAD\\R16.0";

// For ACAD-201:407 and Vorgabe this gives
// Software\Autodesk\AutoCAD\R16.0\ACAD-201:407\Profiles\Vorgabe\General, the key whose ACAD value
// holds the folder list.
std::string General(const std::string& product, const std::string& profile) {
  return std::string(kRelease) + "\\" + product + "\\Profiles\\" + profile + "\\General";
}

class AllProfilesTest : public DialogTest {
 protected:
  // The host runs 16.2 while the helpers below write under R16.0. Unless a test adds an R16.2 key,
  // the function therefore has to fall back to the whole release.
  AllProfilesTest() { host.state().version = "16.2s (LMS Tech)"; }

  // An empty optional means that the value does not exist, which differs from a list that exists
  // but is empty.
  std::optional<std::string> FolderList(const std::string& product, const std::string& profile) {
    return platform.RegistryValue(General(product, profile), "ACAD");
  }
  void SetFolderList(const std::string& product, const std::string& profile,
                     const std::string& folders) {
    platform.SetRegistryValue(General(product, profile), "ACAD", folders);
  }
};

struct FolderListCase : Labelled {
  const char* before;
  const char* root;
  const char* after;
};

class FolderListTest : public AllProfilesTest,
                       public ::testing::WithParamInterface<FolderListCase> {};

TEST_P(FolderListTest, TheRootIsAppendedUnlessAnEntryNamesIt) {
  SetFolderList("ACAD-201:407", "Vorgabe", GetParam().before);
  SetLoaderInAllProfiles(platform, host.state().version, GetParam().root);
  EXPECT_EQ(FolderList("ACAD-201:407", "Vorgabe"), GetParam().after);
}

// An appended root is closed by a semicolon, and a list that already ends in one gets no second:
// C:\A; becomes C:\A;W:\Apps; and not C:\A;;W:\Apps;. Where before and after are equal, the list
// must stay exactly as it was, including its letter case and stray semicolons.
INSTANTIATE_TEST_SUITE_P(
    Lists, FolderListTest,
    ::testing::Values(
        FolderListCase{{"Appended"}, "C:\\A;C:\\B", "W:\\Apps", "C:\\A;C:\\B;W:\\Apps;"},
        FolderListCase{{"TrailingSemicolon"}, "C:\\A;", "W:\\Apps", "C:\\A;W:\\Apps;"},
        // ";;" is replaced in one pass: three semicolons in a row become two.
        FolderListCase{{"TwoSemicolons"}, "C:\\A;;", "W:\\Apps", "C:\\A;;W:\\Apps;"},
        // Entries name the root whatever their letter case or trailing backslash.
        FolderListCase{{"OtherCase"}, "C:\\A;w:\\apps", "W:\\Apps", "C:\\A;w:\\apps"},
        FolderListCase{{"TrailingBackslash"}, "W:\\Apps\\;C:\\A", "W:\\Apps", "W:\\Apps\\;C:\\A"},
        FolderListCase{
            {"Umlauts"}, "C:\\Ärger\\Müller", "C:\\ÄRGER\\MÜLLER\\", "C:\\Ärger\\Müller"},
        // A longer folder that begins with the root does not name the root.
        FolderListCase{
            {"LongerFolder"}, "W:\\Apps\\Old;C:\\A", "W:\\Apps", "W:\\Apps\\Old;C:\\A;W:\\Apps;"},
        FolderListCase{{"InsideAnEntry"}, "C:\\W:\\Apps", "W:\\Apps", "C:\\W:\\Apps;W:\\Apps;"},
        // An empty list is left alone, and so is every list when the root is empty.
        FolderListCase{{"EmptyList"}, "", "W:\\Apps", ""},
        FolderListCase{{"EmptyRoot"}, "C:\\A", "", "C:\\A"},
        FolderListCase{{"EmptyRootEmptyEntry"}, "C:\\A;;", "", "C:\\A;;"}),
    ByLabel());

TEST_F(AllProfilesTest, EveryProfileOfEveryProductIsVisitedAndPressingAgainChangesNothing) {
  SetFolderList("ACAD-201:407", "Vorgabe", "C:\\A");
  SetFolderList("ACAD-201:407", "Zweites", "C:\\B");
  SetFolderList("ACADM-205:407", "Mechanik", "C:\\C");
  // This list consists of the root alone, so it must not be written.
  SetFolderList("ACADM-205:407", "Leer", "W:\\Apps");
  SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
  EXPECT_EQ(FolderList("ACAD-201:407", "Vorgabe"), "C:\\A;W:\\Apps;");
  EXPECT_EQ(FolderList("ACAD-201:407", "Zweites"), "C:\\B;W:\\Apps;");
  EXPECT_EQ(FolderList("ACADM-205:407", "Mechanik"), "C:\\C;W:\\Apps;");
  EXPECT_EQ(FolderList("ACADM-205:407", "Leer"), "W:\\Apps");
  // Four lists, of which one already names the root, leave three writes. The second press finds
  // the root in all four, so the count stays at three.
  EXPECT_EQ(platform.registry_writes, 3);

  SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
  EXPECT_EQ(platform.registry_writes, 3);
}

// Each planted key breaks the path at a different level: a profile without a General key, a
// General key without an ACAD value, and a product without Profiles. The function must pass over
// all three without creating what is absent.
TEST_F(AllProfilesTest, ProfilesWithoutAFolderListAreLeftWithoutOne) {
  platform.SetRegistryValue(std::string(kRelease) + "\\ACAD-201:407\\Profiles\\NoGeneral", "X",
                            "1");
  platform.SetRegistryValue(General("ACAD-201:407", "NoValue"), "Other", "C:\\A");
  platform.SetRegistryValue(std::string(kRelease) + "\\NoProfiles", "X", "1");
  SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
  EXPECT_FALSE(FolderList("ACAD-201:407", "NoGeneral").has_value());
  EXPECT_FALSE(FolderList("ACAD-201:407", "NoValue").has_value());
  EXPECT_EQ(platform.registry_writes, 0);
}

struct ReleaseCase : Labelled {
  const char* version;
  const char* release_key;
};

// Used with two tables. In the first, the planted key is the one the version falls back to; in the
// second, it is the key of the running release itself.
class ReleaseKeyTest : public AllProfilesTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseKeyTest, WithoutAKeyOfTheRunningReleaseTheWholeReleasesKeyIsTaken) {
  host.state().version = GetParam().version;
  // Only this one release key exists in the registry, so the single write proves that the version
  // text led to it.
  const std::string general =
      std::string(GetParam().release_key) + "\\ACAD-1\\Profiles\\P\\General";
  platform.SetRegistryValue(general, "ACAD", "C:\\A");
  SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
  EXPECT_EQ(platform.RegistryValue(general, "ACAD"), "C:\\A;W:\\Apps;");
  EXPECT_EQ(platform.registry_writes, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, ReleaseKeyTest,
    ::testing::Values(
        ReleaseCase{{"WithText"}, "17.1s (LMS Tech)", "Software\\Autodesk\\AutoCAD\\R17.0"},
        ReleaseCase{{"OneDigit"}, "9.0", "Software\\Autodesk\\AutoCAD\\R09.0"},
        ReleaseCase{{"RoundedUp"}, "15.6", "Software\\Autodesk\\AutoCAD\\R16.0"},
        ReleaseCase{{"NoMinor"}, "23", "Software\\Autodesk\\AutoCAD\\R23.0"}),
    ByLabel());

// The exact release is looked for before any rounding: with an R15.6 key present, 15.6 takes that
// key rather than R16.0.
INSTANTIATE_TEST_SUITE_P(
    RunningRelease, ReleaseKeyTest,
    ::testing::Values(
        ReleaseCase{{"MinorRelease"}, "16.2s (LMS Tech)", "Software\\Autodesk\\AutoCAD\\R16.2"},
        ReleaseCase{{"MinorReleaseNotRounded"}, "15.6", "Software\\Autodesk\\AutoCAD\\R15.6"},
        ReleaseCase{{"LeadingBlanks"}, "  17.1", "Software\\Autodesk\\AutoCAD\\R17.1"}),
    ByLabel());

// The two release keys are alternatives and are never combined: once R16.2 exists, the list under
// R16.0 keeps its old value.
TEST_F(AllProfilesTest, TheRunningReleasesKeyIsTakenAloneWhenItExists) {
  const std::string running = "Software\\Autodesk\\AutoCAD\\R16.2\\ACAD-4001:407\\Profiles\\P";
  platform.SetRegistryValue(running + "\\General", "ACAD", "C:\\A");
  SetFolderList("ACAD-201:407", "Vorgabe", "C:\\A");  // below R16.0
  SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
  EXPECT_EQ(platform.RegistryValue(running + "\\General", "ACAD"), "C:\\A;W:\\Apps;");
  EXPECT_EQ(FolderList("ACAD-201:407", "Vorgabe"), "C:\\A");
  EXPECT_THAT(platform.message_boxes, ::testing::IsEmpty());

  // A running release's key without products still counts as the release's: nothing to change.
  platform.SetRegistryValue("Software\\Autodesk\\AutoCAD\\R17.1", "X", "1");
  host.state().version = "17.1";
  platform.SetRegistryValue("Software\\Autodesk\\AutoCAD\\R17.0\\ACAD-1\\Profiles\\P\\General",
                            "ACAD", "C:\\A");
  SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
  // The one write is from the first press. The R17.0 list was not used as a substitute for the
  // R17.1 key, which exists but has no products.
  EXPECT_EQ(platform.registry_writes, 1);
  EXPECT_THAT(platform.message_boxes, ::testing::IsEmpty());
}

// A profile's folder list longer than a classic 2048-byte buffer is read and extended.
TEST_F(AllProfilesTest, AFolderListOfAnyLengthGetsTheRoot) {
  // One entry is 30 bytes long in UTF-8, where ä takes two, so the loop stops after 80 entries at
  // 2400 bytes. The list ends in a semicolon, so only the root and its own semicolon are expected
  // to follow.
  std::string folders;
  while (folders.size() < 2379) folders += "C:\\Programme\\Flächen\\Support;";
  SetFolderList("ACAD-201:407", "Vorgabe", folders);
  SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
  EXPECT_EQ(FolderList("ACAD-201:407", "Vorgabe"), folders + "W:\\Apps;");
}

TEST_F(AllProfilesTest, NoKeyForTheHostsReleaseChangesNothingAndSaysSo) {
  SetFolderList("ACAD-201:407", "Vorgabe", "C:\\A");
  struct Case {
    const char* version;
    const char* message;
  };
  // For 18.1 both the exact and the whole release are looked for, and the message names both. For
  // 18.0 they are the same key, so it is named once and the verb is singular.
  for (const auto& c : {
           Case{"18.1",
                "Keine AutoCAD-Profile gefunden: "
                "HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R18.1 und "
                "HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R18.0 fehlen"},
           Case{"18.0",
                "Keine AutoCAD-Profile gefunden: "
                "HKEY_CURRENT_USER\\Software\\Autodesk\\AutoCAD\\R18.0 fehlt"},
       }) {
    host.state().version = c.version;
    // Emptied for each case, so that exactly one box per press can be required below.
    platform.message_boxes.clear();
    SetLoaderInAllProfiles(platform, host.state().version, "W:\\Apps");
    EXPECT_EQ(FolderList("ACAD-201:407", "Vorgabe"), "C:\\A");
    EXPECT_EQ(platform.registry_writes, 0);
    ASSERT_EQ(platform.message_boxes.size(), 1u) << c.version;
    EXPECT_EQ(platform.message_boxes[0].text, c.message);
    EXPECT_EQ(platform.message_boxes[0].title, "ZET_Loader");
  }
}

}  // namespace
}  // namespace zet::dialog::test
