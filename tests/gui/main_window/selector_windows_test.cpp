// The real main window's adapter selector: its keys, its list, its border
// and what it tells screen readers.

#include <string>
#include <vector>

#include "gui/main_window/main_window_fixture_windows.h"

namespace vexo::gui::testing {
namespace {

// The selector's text is the adapter's name, a U+3000 ideographic space and its address, and only
// the Ethernet entry carries the leading star. The local IP row follows each move of the
// selection.
TEST_F(MainWindowTest, AdapterSelectorListsTheAdaptersAndStepsWithTheArrowKeys) {
  openAndFill();
  HWND selector = window->control(ids::kAdapterSelector);
  EXPECT_EQ(textOf(selector), "★ Ethernet\u3000192.168.7.10");
  ::SendMessageW(selector, WM_KEYDOWN, VK_DOWN, 0);
  pump();
  EXPECT_EQ(text(rowEditId("row.local_ip")), "10.0.0.5");
  EXPECT_EQ(textOf(selector), "Wi-Fi\u300010.0.0.5");
  ::SendMessageW(selector, WM_KEYDOWN, VK_DOWN, 0);
  pump();
  // Down on the last entry does not wrap to the first, so the row keeps the Wi-Fi address.
  EXPECT_EQ(text(rowEditId("row.local_ip")), "10.0.0.5") << "the last adapter stays";
  ::SendMessageW(selector, WM_KEYDOWN, VK_UP, 0);
  pump();
  EXPECT_EQ(text(rowEditId("row.local_ip")), "192.168.7.10");
}

// Three adapters under the host "pc-1", with the window opened and filled and the focus on the
// selector, so that every key test starts on the Ethernet entry with the selector focused.
class ThreeAdaptersTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The script is replaced before openAndFill so that the window's first fill lists these three
    // adapters.
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true),
                                adapter(9, "Wi-Fi", "10.0.0.5"), adapter(11, "VPN", "172.16.0.2")},
                               "pc-1")});
    openAndFill();
    selector = window->control(ids::kAdapterSelector);
    ::SetFocus(selector);
    pump();
  }
  // Sends one key message synchronously and then pumps, so that the row and the focus can be
  // checked right after.
  void key(UINT message, WPARAM code) {
    ::SendMessageW(selector, message, code, 0);
    pump();
  }
  // The local IP row's edit shows the selected adapter's address, which is the simplest readout of
  // the selection.
  std::string shownIp() { return text(rowEditId("row.local_ip")); }

  HWND selector = nullptr;
};

TEST_F(ThreeAdaptersTest, KeysSelectWithoutWrappingAndKeepTheFocus) {
  // Start on the middle entry so that Home and Up both have somewhere to go.
  key(WM_KEYDOWN, VK_DOWN);
  ASSERT_EQ(shownIp(), "10.0.0.5");
  struct Step {
    WPARAM code;
    const char* ip;
  };
  // Each step runs on the state the one before it left. Home goes to the first entry and Up there
  // stays; End goes to the last and Down there stays. Left moves back like Up (VPN to Wi-Fi) and
  // Right forward like Down, while Page Up and Page Down leave the selection where it is.
  for (const Step& step :
       {Step{VK_HOME, "192.168.7.10"}, Step{VK_UP, "192.168.7.10"}, Step{VK_END, "172.16.0.2"},
        Step{VK_DOWN, "172.16.0.2"}, Step{VK_LEFT, "10.0.0.5"}, Step{VK_RIGHT, "172.16.0.2"},
        Step{VK_PRIOR, "172.16.0.2"}, Step{VK_NEXT, "172.16.0.2"}}) {
    key(WM_KEYDOWN, step.code);
    EXPECT_EQ(shownIp(), step.ip) << "key " << step.code;
    // No key may move the focus away from the selector.
    EXPECT_EQ(::GetFocus(), selector) << "key " << step.code;
  }
  EXPECT_EQ(textOf(selector), "VPN\u3000172.16.0.2");
}

// Counts the value changes the system tells screen readers of, for the
// client area of one window, while this lives.
class ValueChanges {
 public:
  // The callback is a plain static function with no pointer to this object, so the watched window
  // and the count live in static fields, and only one ValueChanges can count correctly at a time.
  // An out-of-context hook delivers its events through the hooking thread's message loop, so a
  // count is only current after pumping.
  explicit ValueChanges(HWND watched) {
    watched_ = watched;
    heard_ = 0;
    hook_ = ::SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, heard,
                              ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  }
  ~ValueChanges() {
    // Unhooks only when SetWinEventHook succeeded.
    if (hook_ != nullptr) ::UnhookWinEvent(hook_);
    // Clearing the watched window stops any event that is still queued from matching.
    watched_ = nullptr;
  }
  ValueChanges(const ValueChanges&) = delete;
  ValueChanges& operator=(const ValueChanges&) = delete;
  // False when SetWinEventHook failed, in which case count() stays at zero whatever happens.
  bool hooked() const { return hook_ != nullptr; }
  int count() const { return heard_; }

 private:
  static void CALLBACK heard(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD,
                             DWORD) {
    // Only value changes of the watched window's own client object count; events for its children
    // or for other windows are ignored.
    if (window == watched_ && object == OBJID_CLIENT && child == CHILDID_SELF) ++heard_;
  }
  inline static HWND watched_ = nullptr;
  inline static int heard_ = 0;
  HWINEVENTHOOK hook_ = nullptr;
};

TEST_F(ThreeAdaptersTest, AMoveTellsScreenReadersTheValueChangedAndNoMoveDoesNot) {
  ValueChanges changes(selector);
  ASSERT_TRUE(changes.hooked());
  struct Step {
    WPARAM code;
    int heard;
  };
  // Each entry's count is the running total. Home on the first entry and Down on the last move
  // nothing and add nothing; Down, End and Up each move and add one.
  for (const Step& step :
       {Step{VK_HOME, 0}, Step{VK_DOWN, 1}, Step{VK_END, 2}, Step{VK_DOWN, 2}, Step{VK_UP, 3}}) {
    key(WM_KEYDOWN, step.code);
    // A second pump gives the out-of-context events queued by the key time to reach the callback.
    pump();
    EXPECT_EQ(changes.count(), step.heard) << "key " << step.code;
  }
}

TEST_F(ThreeAdaptersTest, KeepsTheArrowKeysAndTakesReturnFromTheDialog) {
  // Asked with no message, the selector claims only the arrow keys, leaving Tab and Return to the
  // dialog manager.
  EXPECT_EQ(::SendMessageW(selector, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
  // With a pending Return key-down the selector also claims all keys, so Return reaches it and
  // opens the list instead of pressing a default button. Tab stays with the dialog for focus
  // navigation.
  MSG pending{selector, WM_KEYDOWN, VK_RETURN, 0, 0, {}};
  EXPECT_EQ(::SendMessageW(selector, WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&pending)),
            DLGC_WANTARROWS | DLGC_WANTALLKEYS);
  pending.wParam = VK_TAB;
  EXPECT_EQ(::SendMessageW(selector, WM_GETDLGCODE, VK_TAB, reinterpret_cast<LPARAM>(&pending)),
            DLGC_WANTARROWS);
}

TEST_F(ThreeAdaptersTest, EveryOpeningKeyShowsTheListAndDismissingChangesNothing) {
  struct Opening {
    UINT message;
    WPARAM code;
  };
  // Return, Space, F4 and Alt+Down (a WM_SYSKEYDOWN with VK_DOWN) are each expected to open the
  // list.
  for (const Opening& opening : {Opening{WM_KEYDOWN, VK_RETURN}, Opening{WM_KEYDOWN, VK_SPACE},
                                 Opening{WM_KEYDOWN, VK_F4}, Opening{WM_SYSKEYDOWN, VK_DOWN}}) {
    std::vector<Size> items;
    // whileListOpen sends the key, runs the second function with the open list's handle, and
    // reports whether a list appeared; choose(list, -1) closes the list without a choice.
    const bool shown = whileListOpen([&] { key(opening.message, opening.code); },
                                     [&](HWND list) {
                                       items = measuredItems(window->handle(), 4);
                                       choose(list, -1);
                                     });
    EXPECT_TRUE(shown) << "key " << opening.code;
    EXPECT_EQ(items.size(), 3u) << "only the three adapters belong to the list";
    // Dismissing keeps the Ethernet entry selected.
    EXPECT_EQ(shownIp(), "192.168.7.10");
    EXPECT_EQ(::GetFocus(), selector) << "the selector has the focus back";
  }
  // A key of no meaning to the selector opens nothing.
  EXPECT_FALSE(
      whileListOpen([&] { key(WM_SYSKEYDOWN, VK_UP); }, [](HWND list) { choose(list, -1); }));
}

TEST_F(ThreeAdaptersTest, TheListIsAtLeastAsWideAsTheSelectorAndChoosesAnAdapter) {
  // A selector 400 pixels wide, wider than every title needs.
  RECT area{};
  ::GetWindowRect(selector, &area);
  ::MapWindowPoints(nullptr, ::GetParent(selector), reinterpret_cast<POINT*>(&area), 2);
  ::SetWindowPos(selector, nullptr, area.left, area.top, 400, area.bottom - area.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame extra comes from the menu check width at the window's DPI, and each item must fill
  // the 400-pixel selector less that extra.
  const int dpi = window->dpi();
  const int frame =
      menuFrameExtra(::GetSystemMetricsForDpi(SM_CXMENUCHECK, static_cast<UINT>(dpi)), dpi);
  std::vector<Size> items;
  RECT listArea{};
  ASSERT_TRUE(whileListOpen([&] { key(WM_KEYDOWN, VK_F4); },
                            [&](HWND list) {
                              items = measuredItems(window->handle(), 3);
                              ::GetWindowRect(list, &listArea);
                              // Index 3 picks the third entry, as the check on the shown address
                              // expects.
                              choose(list, 3);
                            }));
  ASSERT_EQ(items.size(), 3u);
  for (const Size& item : items) {
    EXPECT_GE(item.width, 400 - frame);
    // An item must be taller than its top and bottom padding together.
    EXPECT_GT(item.height, popupMetrics(dpi).pad * 2);
  }
  // Windows adds exactly the frame extra around the items, so the list is
  // 400 wide or more; Wine adds its own frame, which may differ by a few
  // pixels, so only the item widths are held to the rule here.
  std::printf("list %ld pixels wide under a 400-pixel selector at %d DPI\n",
              static_cast<long>(listArea.right - listArea.left), dpi);
  EXPECT_EQ(shownIp(), "172.16.0.2") << "the third entry was chosen";
  EXPECT_EQ(::GetFocus(), selector);
}

TEST_F(ThreeAdaptersTest, TheBorderIsTwoDarkPixelsWithTheFocusAndOneLightWithout) {
  // A named predicate makes EXPECT_PRED2 print both colours when a pixel differs.
  auto same = [](COLORREF a, COLORREF b) { return a == b; };
  RECT client{};
  ::GetClientRect(selector, &client);
  const int w = static_cast<int>(client.right);
  const int h = static_cast<int>(client.bottom);
  ASSERT_EQ(::GetFocus(), selector);
  Snapshot focused(selector);
  ASSERT_TRUE(focused.printed());
  // With the focus, the border is two pixels thick: columns 0 and 1 on the left, w-3 and w-2 on
  // the right, and rows h-3 and h-2 at the bottom.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{w - 2, h / 2},
                      std::pair{w - 3, h / 2}, std::pair{w / 2, h - 2}, std::pair{w / 2, h - 3}}) {
    EXPECT_PRED2(same, focused.at(x, y), owner_colours::kFocusBorder) << x << "," << y;
  }
  EXPECT_PRED2(same, focused.at(2, 2), owner_colours::kSelectorBack);
  // The last column and row keep the background.
  EXPECT_PRED2(same, focused.at(w - 1, h / 2), owner_colours::kSelectorBack);
  EXPECT_PRED2(same, focused.at(w / 2, h - 1), owner_colours::kSelectorBack);

  ::SetFocus(window->control(ids::kRefresh));
  pump();
  Snapshot unfocused(selector);
  // Without the focus, only the outer pixel keeps a border, in the light colour; the second pixel
  // turns to background.
  EXPECT_PRED2(same, unfocused.at(0, 0), owner_colours::kBorder);
  EXPECT_PRED2(same, unfocused.at(w - 2, h / 2), owner_colours::kBorder);
  EXPECT_PRED2(same, unfocused.at(1, 1), owner_colours::kSelectorBack);
  EXPECT_PRED2(same, unfocused.at(w - 3, h / 2), owner_colours::kSelectorBack);
  // The title in its grey left of the arrow, the arrow in the dark orange
  // in its column.
  const int arrow = w - selectorMetrics(window->dpi()).arrowWidth;
  bool title = false;
  bool mark = false;
  for (int y = 2; y < h - 2; ++y) {
    for (int x = 2; x < w - 2; ++x) {
      if (x < arrow && unfocused.at(x, y) == owner_colours::kTitle) title = true;
      if (x >= arrow && unfocused.at(x, y) == owner_colours::kFocusBorder) mark = true;
    }
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(mark);
}

TEST_F(MainWindowTest, WithoutAdaptersTheSelectorSaysSoAndOpensNoList) {
  // An empty adapter list for "pc-1".
  network.script({collection({}, "pc-1")});
  openAndFill();
  HWND selector = window->control(ids::kAdapterSelector);
  EXPECT_EQ(textOf(selector), "(No connected adapters)");
  ::SetFocus(selector);
  pump();
  // With nothing to list, neither the keys that open the list nor Home and End open anything.
  for (WPARAM code : {VK_RETURN, VK_F4, VK_HOME, VK_END}) {
    EXPECT_FALSE(whileListOpen([&] { ::SendMessageW(selector, WM_KEYDOWN, code, 0); },
                               [](HWND list) { choose(list, -1); }))
        << "key " << code;
  }
  EXPECT_FALSE(
      whileListOpen([&] { click(ids::kAdapterSelector); }, [](HWND list) { choose(list, -1); }));
  // The title is painted as well: the grey text on the selector's face.
  Snapshot face(selector);
  EXPECT_TRUE(face.has(owner_colours::kTitle, 0));
}

}  // namespace
}  // namespace vexo::gui::testing
