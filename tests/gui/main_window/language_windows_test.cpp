// The real main window in every language: each fits its texts in its font,
// a long text widens the copy buttons, and the language list switches only
// to another language.

#include <string>
#include <vector>

#include "support/temp_dir.h"

#include "gui/main_window/main_window_fixture_windows.h"

namespace vexo::gui::testing {
namespace {

TEST_F(MainWindowTest, EveryLanguageFitsItsTextsAndFont) {
  openAndFill(true);
  // Each tag in turn, ending with English, so the loop also checks switching back from another
  // language.
  for (const char* tag : {"id", "my", "th", "vi", "zh-CN", "zh-TW", "en"}) {
    window->logic().switchLang(tag);
    pump();
    // The switch starts a refresh, and its update must end before the texts and places settle.
    finishUpdate();
    ASSERT_EQ(i18n::Current().tag, tag);
    // The font is read from the DNS row's edit through WM_GETFONT. Its face name must match the
    // font the logic names for the language.
    LOGFONTW font{};
    ::GetObjectW(reinterpret_cast<HFONT>(
                     ::SendMessageW(window->control(rowEditId("row.dns")), WM_GETFONT, 0, 0)),
                 sizeof(font), &font);
    EXPECT_EQ(win::narrow(font.lfFaceName), window->logic().interfaceFont()) << tag;
    EXPECT_EQ(text(rowLabelId("row.host")), i18n::T("row.host")) << tag;
    expectPlacedByTheLayout(tag);
  }
}

TEST_F(MainWindowTest, TheLanguageListSwitchesOnlyToAnotherLanguage) {
  openAndFill();
  const std::vector<i18n::Lang> languages = i18n::Available();
  int current = -1;
  int other = -1;
  for (size_t i = 0; i < languages.size(); ++i) {
    // current is English's index, and other is the first language that is not English.
    if (languages[i].tag == "en") current = static_cast<int>(i);
    if (languages[i].tag != "en" && other < 0) other = static_cast<int>(i);
  }
  ASSERT_GE(current, 0);
  ASSERT_GE(other, 0) << "another built-in language";
  RECT button{};
  ::GetWindowRect(window->control(ids::kLanguage), &button);
  const int dpi = window->dpi();
  // The extra width that the menu frame adds around an item, derived from the check-mark width at
  // the window's DPI. Each item must be at least as wide as the button minus this, so the popup is
  // no narrower than the button.
  const int frame =
      menuFrameExtra(::GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)), dpi);
  std::vector<Size> items;
  ASSERT_TRUE(whileListOpen([&] { click(ids::kLanguage); },
                            [&](HWND list) {
                              items = measuredItems(window->handle(), languages.size());
                              // current + 1 Down presses, then Return, select the item at index
                              // current, the language already in use.
                              choose(list, current + 1);
                            }));
  EXPECT_EQ(items.size(), languages.size());
  for (const Size& item : items)
    EXPECT_GE(item.width, static_cast<int>(button.right - button.left) - frame);
  EXPECT_TRUE(settings.saveAttempts.empty()) << "the current language is left alone";

  ASSERT_TRUE(
      whileListOpen([&] { click(ids::kLanguage); }, [&](HWND list) { choose(list, other + 1); }));
  // The switch's refresh must end before the saved tag is checked.
  finishUpdate();
  EXPECT_EQ(settings.saveAttempts, std::vector<std::string>{languages[other].tag});
}

TEST_F(MainWindowTest, CopyButtonsWidenForALongTextAndNarrowAgain) {
  vexo::testing::TempDir folder;
  // Points the translations at an empty language folder. The file written next is found when its
  // tag is chosen.
  ASSERT_FALSE(i18n::Init(folder.file("language")));
  // A language in the English font whose copy label is much longer, so only the text width changes
  // the buttons.
  folder.write("language/xl.yaml",
               "meta:\n  name: \"Long\"\n  font: \"Segoe UI\"\n"
               "messages:\n  common.copy: \"Copy this value to the clipboard\"\n");
  openAndFill();
  window->logic().switchLang("xl");
  pump();
  finishUpdate();
  ASSERT_EQ(i18n::Current().tag, "xl");
  ASSERT_EQ(text(rowCopyId("row.host")), "Copy this value to the clipboard");
  for (HWND copy : copyButtons(*window)) {
    // 56 units, scaled to the window's DPI, is the copy button's width with the English text.
    EXPECT_GT(placeOf(copy, window->handle()).width, px(56));
  }
  expectPlacedByTheLayout("long copy text");

  window->logic().switchLang("en");
  pump();
  finishUpdate();
  for (HWND copy : copyButtons(*window)) {
    // Back in English, every copy button returns to exactly that width.
    EXPECT_EQ(placeOf(copy, window->handle()).width, px(56));
  }
  expectPlacedByTheLayout("back to English");
}

}  // namespace
}  // namespace vexo::gui::testing
