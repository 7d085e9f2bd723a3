/*
 * Tests the language switch in the window logic over fakes, with no real window. A switch is
 * refused while an update runs. Otherwise it saves the tag, reloads the settings, makes the new
 * language current and sets fonts only when the font family changes. It also starts a refresh and
 * shows a notice in the new language. If the save fails, the choice holds as an override for the
 * run, and the reason stays in the status line until a later update or notice replaces it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "gui/main_window/brand.h"
#include "gui/support/window_fixture.h"

namespace vexo::gui::testing {
namespace {

class LanguageTest : public WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    // One collection with an Internet adapter, so openAndFill ends with a finished update and the
    // credit in the status line.
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)})});
  }
};

TEST_F(LanguageTest, SwitchSavesReloadsAndSpeaksTheNewLanguage) {
  openAndFill();
  EXPECT_EQ(logic->interfaceFont(), "Segoe UI");
  // The load count before the switch, to show that the switch reloads the settings exactly once.
  int loads = settings.loads;

  logic->switchLang("th");
  EXPECT_EQ(settings.saveAttempts, std::vector<std::string>{"th"});
  // The save worked, so no override is kept for the run.
  EXPECT_EQ(settings.override, "");
  EXPECT_EQ(settings.loads, loads + 1);
  EXPECT_EQ(i18n::Current().tag, "th");
  EXPECT_EQ(view.fonts, std::vector<std::string>{"Leelawadee UI"});
  // The button shows the language's own name followed by a small down-pointing triangle.
  EXPECT_EQ(view.languageButton, "ไทย \u25BE");
  EXPECT_EQ(view.statusText, i18n::T("lang.switched", "ไทย"));
  EXPECT_NE(view.statusText, "Language: ไทย");  // Already in Thai.
  // The switch starts a refresh, so the rows show the loading text until it ends.
  EXPECT_EQ(view.row(kRowHost), i18n::T("common.loading"));

  // The end of the refresh's update ends the notice and brings the credit back.
  finishUpdate();
  EXPECT_EQ(view.statusText, kCreditText);
}

TEST_F(LanguageTest, MenuMarksTheLanguageInUseAndChoosingItChangesNothing) {
  openAndFill();
  const int loads = settings.loads;
  const LanguageMenu menu = logic->languageMenu();
  ASSERT_GE(menu.current, 0);
  ASSERT_LT(menu.current, static_cast<int>(menu.names.size()));
  EXPECT_EQ(menu.names[static_cast<size_t>(menu.current)], "English");

  // The language in use, and places outside the menu: no save, no reload.
  for (int index : {menu.current, -1, static_cast<int>(menu.names.size())}) {
    // Neither the current index nor the indexes just outside the list (-1 and the list's size) may
    // save, reload or change the status line.
    logic->chooseLanguage(index);
    EXPECT_TRUE(settings.saveAttempts.empty()) << index;
    EXPECT_EQ(settings.loads, loads) << index;
    EXPECT_EQ(view.statusText, kCreditText) << index;
  }

  const auto thai = std::find(menu.names.begin(), menu.names.end(), "ไทย");
  ASSERT_NE(thai, menu.names.end());
  // The menu index is the item's position in names.
  logic->chooseLanguage(static_cast<int>(thai - menu.names.begin()));
  EXPECT_EQ(settings.saveAttempts, std::vector<std::string>{"th"});
  EXPECT_EQ(i18n::Current().tag, "th");
  EXPECT_EQ(logic->languageMenu().current, static_cast<int>(thai - menu.names.begin()));
}

TEST_F(LanguageTest, SameFontFamilyLeavesTheFontsAlone) {
  openAndFill();
  logic->switchLang("id");
  EXPECT_EQ(i18n::Current().tag, "id");
  EXPECT_TRUE(view.fonts.empty());
}

TEST_F(LanguageTest, SwitchDuringAnUpdateIsRefused) {
  // Only opened: the first collection is still running, so its update is in progress.
  open();
  logic->switchLang("th");
  EXPECT_TRUE(settings.saveAttempts.empty());
  EXPECT_EQ(i18n::Current().tag, "en");
  EXPECT_EQ(view.statusText, "Still loading, please wait");
}

TEST_F(LanguageTest, ReadOnlyFileStillSwitchesAndSaysWhyItWasNotSaved) {
  openAndFill();
  // The save fails with an error like a refused rename.
  settings.saveFailure = Error::make("rename /home/user/vexo/vexo.yaml: permission denied");
  logic->switchLang("zh-TW");
  EXPECT_EQ(i18n::Current().tag, "zh-TW");
  // The override carries the new tag while the file keeps the old one.
  EXPECT_EQ(settings.override, "zh-TW");
  EXPECT_EQ(settings.fileLanguage, "en");
  std::string failure =
      i18n::T("lang.save_failed", "rename /home/user/vexo/vexo.yaml: permission denied");
  EXPECT_EQ(view.statusText, failure);
  EXPECT_NE(failure.find("permission denied"), std::string::npos);

  // The refresh's own update ends: the failure stays on view.
  finishUpdate();
  EXPECT_EQ(view.statusText, failure);

  // The choice holds for the rest of the run, across refreshes; the next
  // update ends the notice.
  logic->refresh();
  finishUpdate();
  EXPECT_EQ(i18n::Current().tag, "zh-TW");
  EXPECT_EQ(view.statusText, kCreditText);

  // A later successful switch clears the override first.
  settings.saveFailure = {};
  logic->switchLang("en");
  EXPECT_EQ(settings.override, "");
  EXPECT_EQ(i18n::Current().tag, "en");
}

TEST_F(LanguageTest, AnyLaterStatusReplacesTheSaveFailure) {
  openAndFill();
  settings.saveFailure = Error::make("read-only");
  logic->switchLang("th");
  // The background work of the switch's refresh ends, but its results wait in the queue.
  tasks.runAll();
  logic->copy("x");  // A newer notice during the update.
  // The queue delivers the copy notice after the update's end, so the credit shows instead of the
  // save failure.
  queue.runAll();
  EXPECT_EQ(view.statusText, kCreditText);
}

}  // namespace
}  // namespace vexo::gui::testing
