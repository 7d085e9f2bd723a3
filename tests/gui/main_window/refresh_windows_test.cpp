// The real main window's update: the first paint before any work, the
// texts of the catalog and the collection, F5, and the window's end, when it
// closes and when it fails while it is made.

#include <string>

#include "gui/main_window/main_window_fixture_windows.h"

namespace vexo::gui::testing {
namespace {

namespace cid = control_ids;

// The tooltip window the main window owns, if it has made one.
HWND tooltipWindowOf(HWND main) {
  struct Search {
    HWND owner;
    HWND found;
  } search{main, nullptr};
  ::EnumThreadWindows(
      ::GetCurrentThreadId(),
      [](HWND candidate, LPARAM data) -> BOOL {
        auto* s = reinterpret_cast<Search*>(data);
        wchar_t kind[64] = {};
        ::GetClassNameW(candidate, kind, 64);
        if (::GetWindow(candidate, GW_OWNER) != s->owner || ::lstrcmpiW(kind, TOOLTIPS_CLASSW) != 0)
          return TRUE;
        s->found = candidate;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A control's tip as the tooltip window holds it.
std::string tipHeldFor(HWND tooltips, HWND control) {
  std::wstring text(512, L'\0');
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  tool.lpszText = text.data();
  ::SendMessageW(tooltips, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

TEST_F(MainWindowTest, PaintsFirstAndThenStartsTheUpdateAndTheAutomaticRefresh) {
  settings.next = options(false);
  auto opened =
      openMainWindow(windowServices(), queue, std::nullopt, options(false), {false, SW_SHOWNORMAL});
  ASSERT_FALSE(opened.error) << opened.error.text();
  window = std::move(opened.value);
  // Drawn, and showing the first update as under way, before any of its
  // work has started.
  EXPECT_FALSE(window->started());
  EXPECT_EQ(tasks.started, 0);
  EXPECT_FALSE(timers.ticking());
  for (std::string_view key : kSharedRows)
    EXPECT_EQ(text(rowEditId(key)), "Loading…") << key;
  for (std::string_view key : kDetailRows)
    EXPECT_EQ(text(rowEditId(key)), "Loading…") << key;
  EXPECT_EQ(statusText(0), "Loading…");
  EXPECT_FALSE(::IsWindowEnabled(window->control(ids::kRefresh)));
  expectPlacedByTheLayout("drawn");
  // F5 meanwhile finds the update under way and changes nothing.
  ::SendMessageW(window->handle(), WM_COMMAND, cid::kCommandRefresh, 0);
  EXPECT_EQ(tasks.started, 0);
  // The tooltip window is made after the paint; the tips wait for it.
  EXPECT_EQ(tooltipWindowOf(window->handle()), nullptr);
  HWND copyAll = window->control(ids::kCopyAll);
  EXPECT_EQ(window->tooltip(copyAll), kCopyAllTip);
  HWND language = window->control(ids::kLanguage);
  const std::string languageTip = window->tooltip(language);
  EXPECT_FALSE(languageTip.empty());

  ASSERT_TRUE(pumpUntilStarted(*window));
  EXPECT_EQ(tasks.started, 1);
  EXPECT_TRUE(timers.ticking());
  HWND tooltips = tooltipWindowOf(window->handle());
  ASSERT_NE(tooltips, nullptr);
  EXPECT_EQ(tipHeldFor(tooltips, copyAll), kCopyAllTip);
  EXPECT_EQ(tipHeldFor(tooltips, language), languageTip);
  finishUpdate();
  EXPECT_EQ(text(rowEditId(kRowHost)), "pc-1");
  EXPECT_TRUE(::IsWindowEnabled(window->control(ids::kRefresh)));
}

TEST_F(MainWindowTest, ShowsTheTextsOfTheCatalogAndTheCollection) {
  open(true);
  // Before the collection arrives every row says so.
  for (std::string_view key : kDetailRows)
    EXPECT_EQ(text(rowEditId(key)), "Loading…");
  EXPECT_EQ(statusText(0), "Loading…");
  EXPECT_FALSE(::IsWindowEnabled(window->control(ids::kRefresh)));

  finishUpdate();
  const std::vector<std::pair<std::string, std::string>> expected{
      {rowLabelId("row.host"), "Computer"},
      {rowLabelId("row.public"), "Public IP"},
      {std::string(ids::kAdapterLabel), "Adapter"},
      {rowLabelId("row.local_ip"), "Local IP"},
      {rowLabelId("row.adapter"), "Adapter model"},
      {rowLabelId("row.mac"), "Local MAC"},
      {rowLabelId("row.gw_ip"), "Gateway IP"},
      {rowLabelId("row.gw_mac"), "Gateway MAC"},
      {rowLabelId("row.dns"), "DNS"},
      {rowCopyId("row.dns"), "Copy"},
      {std::string(ids::kTabInfo), "IP Info"},
      {std::string(ids::kTabCheck), "Network Test"},
      {std::string(ids::kRefresh), "Refresh (F5)"},
      {std::string(ids::kCopyAll), "Copy All"},
      {std::string(ids::kLanguage), "English \u25BE"},
      {std::string(ids::kLink), "Portal"},
      {std::string(ids::kAutoRefresh), "Auto refresh: off"},
      {rowEditId("row.host"), "pc-1"},
      {rowEditId("row.public"), "203.0.113.9"},
      {rowEditId("row.local_ip"), "192.168.7.10"},
      {rowEditId("row.adapter"), "Ethernet Controller"},
      {rowEditId("row.gw_ip"), "192.168.7.1"},
      {rowEditId("row.dns"), "192.168.7.53, 9.9.9.9"},
  };
  for (const auto& [id, want] : expected)
    EXPECT_EQ(text(id), want) << id;
  EXPECT_EQ(textOf(window->handle()), "Vexo pc-1");
  EXPECT_TRUE(::IsWindowEnabled(window->control(ids::kRefresh)));
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kLink)));
  EXPECT_EQ(statusText(0), "[Velmar] Vexo developers");
  EXPECT_EQ(statusText(1), "v20261118.1204");
  EXPECT_EQ(window->tooltip(window->control(rowEditId("row.adapter"))),
            "Ethernet\nEthernet Controller");
  EXPECT_EQ(window->tooltip(window->control(ids::kCopyAll)), kCopyAllTip);
  EXPECT_EQ(window->tooltip(window->control(ids::kLink)),
            "Open http://portal.example/?ip=<ip> in the browser");
  EXPECT_NE(window->tooltip(window->control("status")).find("Config file: C:\\vexo\\vexo.yaml"),
            std::string::npos);
  EXPECT_EQ(window->tooltip(window->control(rowEditId("row.host"))), "");
}

TEST_F(MainWindowTest, F5RefreshesOnceWhateverHasTheFocus) {
  openAndFill();
  const int loads = settings.loads;
  ::SetFocus(window->control(rowEditId("row.dns")));
  ::PostMessageW(window->control(rowEditId("row.dns")), WM_KEYDOWN, VK_F5, 0);
  pump();
  EXPECT_EQ(settings.loads, loads + 1);
  EXPECT_EQ(text(rowEditId("row.host")), "Loading…");
  EXPECT_FALSE(::IsWindowEnabled(window->control(ids::kRefresh)));

  // A second press while the update runs does nothing.
  ::PostMessageW(window->handle(), WM_KEYDOWN, VK_F5, 0);
  pump();
  EXPECT_EQ(settings.loads, loads + 1);
  EXPECT_EQ(tasks.pending(), 1u);

  finishUpdate();
  EXPECT_EQ(text(rowEditId("row.host")), "pc-1");
  EXPECT_TRUE(::IsWindowEnabled(window->control(ids::kRefresh)));
  click(ids::kRefresh);
  EXPECT_EQ(settings.loads, loads + 2);
}

TEST_F(MainWindowTest, ClosingTheWindowRunsWhatIsQueuedAndRefusesTheRest) {
  open();
  // The collection is handed over while the window closes.
  tasks.runAll();
  ::DestroyWindow(window->handle());
  EXPECT_TRUE(queue.queue().closed());
  EXPECT_TRUE(window->logic().info()) << "the queued steps ran before the window went";
  int ran = 0;
  queue.post([&] { ++ran; });
  pump();
  EXPECT_EQ(ran, 0);
}

// Refuses to make status bars on this thread while it lives, so that the
// main window fails after it exists.
class RefuseStatusBars {
 public:
  RefuseStatusBars()
      : hook_(::SetWindowsHookExW(WH_CBT, refuse, nullptr, ::GetCurrentThreadId())) {}
  ~RefuseStatusBars() {
    if (hook_ != nullptr) ::UnhookWindowsHookEx(hook_);
  }
  RefuseStatusBars(const RefuseStatusBars&) = delete;
  RefuseStatusBars& operator=(const RefuseStatusBars&) = delete;
  bool active() const { return hook_ != nullptr; }

 private:
  static LRESULT CALLBACK refuse(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
      const auto* create = reinterpret_cast<const CBT_CREATEWNDW*>(lparam);
      const wchar_t* name = create->lpcs->lpszClass;
      if (!IS_INTRESOURCE(name) && ::lstrcmpiW(name, STATUSCLASSNAMEW) == 0) return 1;
    }
    return ::CallNextHookEx(nullptr, code, wparam, lparam);
  }
  HHOOK hook_;
};

TEST_F(MainWindowTest, AWindowThatFailsWhileItIsMadeLeavesTheMessageLoopRunning) {
  // The failure is then shown in a message box, whose loop would end at
  // once on a quit message left behind.
  RefuseStatusBars refuse;
  ASSERT_TRUE(refuse.active());
  auto opened = openWindow(false, {true, SW_SHOWNORMAL});
  ASSERT_TRUE(opened.error);
  EXPECT_EQ(opened.value, nullptr);
  EXPECT_EQ(::FindWindowW(MainWindow::kClassName, nullptr), nullptr) << "the window is gone";
  MSG message{};
  EXPECT_FALSE(::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
      << "a quit message was left for the error box";
}

}  // namespace
}  // namespace vexo::gui::testing
