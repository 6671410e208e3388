// The check-box list of the offered applications and the window fitted to it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dialog/controls.h"
#include "dialog/dialog_test_support.h"
#include "dialog/f_main.h"
#include "support/error.h"
#include "support/text.h"

namespace zet::dialog::test {
namespace {

// Checks how BuildAppList turns application records into check boxes and fits the window to them.
// Records whose AutoLoad reads as a non-zero number get a copy of the template box at index 0,
// numbered from 1 through FormIndex. The frame, the controls under it and the window height are
// then derived from the number of boxes. Records have to be added before the list is built, and
// the tests read the results back from the form's controls.
int ClientHeight(const F_Main& form, int frame_allowance) {
  return form.Window().height - frame_allowance;
}

class OfferedTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};
class NotOfferedTest : public DialogTest, public ::testing::WithParamInterface<const char*> {};

// The count includes the hidden template, so one offered application makes two boxes.
TEST_P(OfferedTest, AutoLoadReadingAsANumberOtherThanZeroGetsACheckBox) {
  auto record = AddRecord("Alpha", GetParam());
  BuildList();
  EXPECT_EQ(record->FormIndex, 1);
  EXPECT_EQ(form.CHK_AutoLoadVorlageCount(), 2);
}

// FormIndex 0 marks a record without a box. That index belongs to the template, so it cannot be
// mistaken for a listed application.
TEST_P(NotOfferedTest, AutoLoadReadingAsZeroGetsNoCheckBox) {
  auto record = AddRecord("Alpha", GetParam());
  BuildList();
  EXPECT_EQ(record->FormIndex, 0);
  EXPECT_EQ(form.CHK_AutoLoadVorlageCount(), 1);
  EXPECT_EQ(record->AutoLoad, GetParam());
}

// Only the leading number counts: 1abc reads as 1 and a leading blank is skipped, while abc and
// the empty text read as 0. Negative numbers are offered too.
INSTANTIATE_TEST_SUITE_P(AutoLoad, OfferedTest, ::testing::Values("1", "2", "-1", "1abc", " 1"));
INSTANTIATE_TEST_SUITE_P(AutoLoad, NotOfferedTest, ::testing::Values("0", "", "0.0", "abc"));

// The list's arithmetic works on the outer height, so the client area comes out the same
// whatever frame the view draws.
class ListGeometryTest : public ::testing::TestWithParam<std::int16_t> {
 protected:
  // Reports the test's parameter as the frame's share of the outer height, so the same
  // expectations can run with different frames.
  class FixedFrameView : public DialogView {
   public:
    explicit FixedFrameView(std::int16_t allowance) : allowance_(allowance) {}
    std::int16_t FrameAllowance() override { return allowance_; }
    void ShowModal(F_Main& form) override { form.UserCloseBox(); }

   private:
    std::int16_t allowance_;
  };

  std::shared_ptr<catalogue::AppConfig> Record(const std::string& name,
                                               const std::string& auto_load) {
    auto record = std::make_shared<catalogue::AppConfig>();
    record->AppName = name;
    record->AppDescription = name + " tip";
    record->AutoLoad = auto_load;
    record->AppDirName = "C:\\Install\\" + name;
    records.push_back(record);
    return record;
  }

  // The collection is still empty when it is attached. The tests add records afterwards and the
  // form must see them, so it works on this very collection and not on a copy.
  ListGeometryTest() {
    catalogue::StartUpFacts facts;
    facts.root = "C:\\Install";
    form.Attach(records, activation, facts);
  }

  zet::testing::FakePlatform platform;
  zet::testing::TestHost host{platform};
  catalogue::AppConfColl records;
  catalogue::ActivationTable activation{platform, catalogue::StoreDefaults::Yes};
  // Declared before the form, which receives its address and must be destroyed first.
  FixedFrameView view{GetParam()};
  F_Main form{platform, &view};
};

TEST_P(ListGeometryTest, FiveRecordsWithTheSecondThirdAndFifthOffered) {
  Record("One", "0");
  Record("Two", "1");
  Record("Three", "1");
  Record("Four", "");
  Record("Five", "1");
  form.BuildAppList();

  std::vector<int> indices;
  for (const auto& record : records) indices.push_back(record->FormIndex);
  // Numbers are given in record order without gaps: skipped records get 0, and the fifth record
  // becomes box 3.
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 0, 3}));
  ASSERT_EQ(form.CHK_AutoLoadVorlageCount(), 4);
  const char* names[] = {"Two", "Three", "Five"};
  for (int n = 1; n <= 3; ++n) {
    const CheckBox& box = form.CHK_AutoLoadVorlage(n);
    EXPECT_EQ(box.top, n * 300);
    EXPECT_EQ(box.caption, names[n - 1]);
    EXPECT_EQ(box.tool_tip, std::string(names[n - 1]) + " tip");
    EXPECT_TRUE(box.visible);
    EXPECT_TRUE(box.enabled);
    EXPECT_EQ(box.Value(), kUnchecked);
    EXPECT_EQ(box.text_color, kColorHighlight);
    // What the copy inherits from the template.
    EXPECT_EQ(box.container, "FR_Applications");
    EXPECT_EQ(box.left, 60);
    EXPECT_EQ(box.width, 8745);
    EXPECT_EQ(box.height, 255);
  }
  EXPECT_FALSE(form.CHK_AutoLoadVorlage(0).visible);
  // With three boxes the frame is (3 + 1) * 300 = 1200 high. The update frame sits 305 below that
  // height and the buttons 435 below it, which gives 1505 and 1635.
  EXPECT_EQ(form.FR_Applications().height, 1200);
  EXPECT_EQ(form.FR_Update().top, 1505);
  EXPECT_EQ(form.CMD_SetToAllProfiles().top, 1635);
  EXPECT_EQ(form.CMD_Exit().top, 1635);
  // The designed client height of 4065 changes by the same amount as the frame: 4065 - 3045 + 1200
  // = 2220. The status bar is 255 high and stays at the bottom edge.
  EXPECT_EQ(ClientHeight(form, GetParam()), 2220);
  EXPECT_EQ(form.StatusBar1().top, 2220 - 255);
}

// The same sums with no boxes: the frame shrinks to one row of 300 and the client height to 4065 -
// 3045 + 300 = 1320.
TEST_P(ListGeometryTest, NoOfferedApplication) {
  Record("One", "0");
  form.BuildAppList();
  EXPECT_EQ(form.CHK_AutoLoadVorlageCount(), 1);
  EXPECT_EQ(form.FR_Applications().height, 300);
  EXPECT_EQ(ClientHeight(form, GetParam()), 1320);
  EXPECT_EQ(form.FR_Update().top, 605);
  EXPECT_EQ(form.CMD_SetToAllProfiles().top, 735);
  EXPECT_EQ(form.CMD_Exit().top, 735);
  EXPECT_EQ(form.StatusBar1().top, 1320 - 255);
}

INSTANTIATE_TEST_SUITE_P(FrameAllowance, ListGeometryTest,
                         ::testing::Values(kHeadlessFrameAllowance, std::int16_t{570}));

// Locking and colour are separate expectations, because a locked entry can still be highlighted.
struct OwnEntryCase : Labelled {
  const char* folder;
  const char* app_name;
  bool locked;
  int text_color;
};

class OwnEntryTest : public DialogTest, public ::testing::WithParamInterface<OwnEntryCase> {};

// AutoLoad is 1 in each case, so the record always gets a box and only its folder and name decide
// whether that box is locked.
TEST_P(OwnEntryTest, TheLoadersOwnFolderIsTickedAndLocked) {
  auto record = AddRecord(GetParam().app_name, "1", GetParam().folder);
  BuildList();
  const CheckBox& box = form.CHK_AutoLoadVorlage(record->FormIndex);
  EXPECT_EQ(box.Value(), GetParam().locked ? kChecked : kUnchecked);
  EXPECT_EQ(box.enabled, !GetParam().locked);
  EXPECT_EQ(box.text_color, GetParam().text_color);
  // Ticking it during set-up is no choice of the user: no activation entry is written.
  EXPECT_FALSE(Stored("Profile()_App(" + UpperCase(GetParam().app_name) + ")").has_value());
  if (GetParam().locked) {
    // A disabled box refuses the click, so the user cannot untick the loader.
    EXPECT_FALSE(form.UserClick("CHK_AutoLoadVorlage", record->FormIndex));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, OwnEntryTest,
    ::testing::Values(OwnEntryCase{{"ZETLoader"}, "ZETLoader", "Loader", true, kColorButtonText},
                      OwnEntryCase{{"LowerCase"}, "zetloader", "Loader", true, kColorButtonText},
                      // The module's own file name: locked, but highlighted like any other.
                      OwnEntryCase{{"ModuleName"}, "zet_loader", "Loader", true, kColorHighlight},
                      // The application's name does not make it the loader.
                      OwnEntryCase{{"OnlyTheName"}, "Tools", "ZETLoader", false, kColorHighlight}),
    ByLabel());

// The largest list whose frame height still fits a signed 16-bit number: 109 * 300 = 32700, below
// the limit of 32767.
TEST_F(DialogTest, HundredAndEightOfferedApplicationsFit) {
  for (int i = 0; i < kMaxListedApplications; ++i) AddRecord("App" + std::to_string(i), "1");
  BuildList();
  EXPECT_EQ(Records().back()->FormIndex, 108);
  EXPECT_EQ(form.CHK_AutoLoadVorlage(108).top, 32400);
  EXPECT_EQ(form.FR_Applications().height, 32700);
  // The window and its bottom row follow the list as for any shorter one, beyond 16-bit twips:
  // nothing below the list moves up over it.
  EXPECT_EQ(form.Window().height, 109 * 300 + 4470 - 3045);
  EXPECT_EQ(form.FR_Update().top, 109 * 300 + 305);
  EXPECT_EQ(form.CMD_Exit().top, 109 * 300 + 435);
}

TEST_F(DialogTest, HundredAndNineOfferedApplicationsOverflow) {
  // The loop includes the limit itself, so it adds 109 records, one more than fits. The frame
  // would need 110 * 300 = 33000.
  for (int i = 0; i <= kMaxListedApplications; ++i) AddRecord("App" + std::to_string(i), "1");
  try {
    form.BuildAppList();
    FAIL() << "no overflow";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Overflow");
  }
  // The boxes made before the overflow stay; the window has not been resized.
  EXPECT_EQ(form.CHK_AutoLoadVorlageCount(), 110);
  EXPECT_EQ(form.FR_Applications().height, 3045);
  EXPECT_EQ(form.Window().height, 4470);
}

}  // namespace
}  // namespace zet::dialog::test
