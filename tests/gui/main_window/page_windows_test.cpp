// The check page on the real main window's second tab: shown with its tab,
// laid out in the page's container, run from its Run button, re-labelled by
// a language switch and waited for by Copy All.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/text.h"
#include "base/win_util_windows.h"
#include "gui/check_page/view_windows.h"
#include "gui/main_window/control_ids_windows.h"
#include "gui/main_window/layout.h"
#include "gui/main_window/view_windows.h"
#include "gui/program/clipboard_windows.h"
#include "gui/program/window_windows.h"
#include "gui/support/controls_windows.h"
#include "gui/support/fakes.h"
#include "gui/support/page_fakes.h"
#include "gui/support/snapshot_windows.h"
#include "gui/support/window_fixture.h"
#include "i18n/i18n.h"
#include "render/info.h"

namespace vexo::gui::testing {
namespace {

namespace cid = control_ids;
namespace pid = page_control_ids;

class MainWindowPage : public ::testing::Test, protected ServicesOf<WindowQueue, WindowsClipboard> {
 protected:
  static void SetUpTestSuite() { loadCommonControls(); }
  void SetUp() override {
    ASSERT_FALSE(i18n::Use("en"));
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true)}, "pc-1")});
    app::Options opts;
    opts.configPath = "C:\\vexo\\vexo.yaml";
    opts.title = "Vexo <hostname>";
    opts.profiles = {profile("Basic", {"good"})};
    settings.next = opts;
    auto opened =
        openMainWindow(windowServices(), queue, pageServices(), opts, {false, SW_SHOWNORMAL});
    ASSERT_FALSE(opened.error) << opened.error.text();
    window = std::move(opened.value);
    clipboard.setOwner(window->handle());
    ASSERT_TRUE(pumpUntilStarted(*window));
    finish();
  }
  void TearDown() override {
    window.reset();
    EXPECT_FALSE(i18n::Use("en"));
  }
  void pump() { pumpMessages(window.get()); }
  // The window's and the page's background work ends; its steps run.
  void finish() {
    tasks.runAll();
    pump();
  }
  // The page's own container; null until the page is made.
  HWND pageWindow() const {
    return ::GetDlgItem(window->control(ids::kCheckPage), cid::kCheckPageContent);
  }
  void showPage() {
    window->selectTab(Page::Check);
    pump();
    page = pageWindow();
    ASSERT_NE(page, nullptr);
  }
  HWND pageControl(int id) const { return ::GetDlgItem(page, id); }
  void click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
    pump();
  }
  std::string cell(int row, int column) {
    std::wstring text(512, L'\0');
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(text.size());
    ::SendMessageW(pageControl(pid::kTable), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
    text.resize(wcsnlen(text.c_str(), text.size()));
    return win::narrow(text);
  }

  std::unique_ptr<MainWindow> window;
  HWND page = nullptr;
};

TEST_F(MainWindowPage, IsMadeWhenFirstShownAndFillsItsContainer) {
  // The first tab is shown; the page's controls wait until it is needed.
  EXPECT_EQ(pageWindow(), nullptr);
  showPage();
  ASSERT_TRUE(::IsWindowVisible(page));
  RECT container{};
  ::GetClientRect(window->control(ids::kCheckPage), &container);
  RECT own{};
  ::GetWindowRect(page, &own);
  EXPECT_EQ(own.right - own.left, container.right);
  EXPECT_EQ(own.bottom - own.top, container.bottom);
  EXPECT_EQ(textOf(pageControl(pid::kProfiles)), "Basic");
  EXPECT_TRUE(::IsWindowVisible(pageControl(pid::kCopy)));
  window->selectTab(Page::Info);
  pump();
  EXPECT_FALSE(::IsWindowVisible(page));
}

TEST_F(MainWindowPage, CopyAllBeforeThePageWasShownRunsTheProfileOnTheNewlyMadePage) {
  ASSERT_EQ(pageWindow(), nullptr);
  click(window->control(ids::kCopyAll));
  page = pageWindow();
  ASSERT_NE(page, nullptr);
  EXPECT_FALSE(::IsWindowVisible(page)) << "the first tab stays in front";
  EXPECT_EQ(window->statusLine(), "Running test \"Basic\" first; will copy everything when done…");
  finish();
  EXPECT_EQ(cell(0, 1), "[Ping] good");
  const std::string copied = clipboardText();
  EXPECT_NE(copied.find("[Ping] good"), std::string::npos) << copied;

  // Shown later, the page has the run and its texts.
  showPage();
  EXPECT_EQ(textOf(pageControl(pid::kProfiles)), "Basic");
  EXPECT_EQ(textOf(pageControl(pid::kRun)), "Run");
  EXPECT_EQ(columnTitle(pageControl(pid::kTable), 2), "Result");
}

TEST_F(MainWindowPage, RunsFromItsButtonAndFollowsTheLanguage) {
  showPage();
  click(pageControl(pid::kRun));
  finish();
  EXPECT_EQ(cell(0, 1), "[Ping] good");
  EXPECT_EQ(cell(0, 2), "4/4 received, avg 3 ms");
  EXPECT_TRUE(::IsWindowEnabled(pageControl(pid::kRun)));

  // Copy All with a finished run: the information report, an empty line
  // and the test report.
  click(window->control(ids::kCopyAll));
  const std::string copied = clipboardText();
  EXPECT_NE(copied.find("[Ping] good"), std::string::npos) << copied;
  EXPECT_NE(copied.find(withCrLf(render::infoText(*window->logic().info(), "Vexo pc-1"))),
            std::string::npos)
      << copied;
  EXPECT_EQ(copied, withCrLf(copied)) << "a line break without a carriage return";

  // Copy Results: the test report alone, with Windows' line breaks too.
  click(pageControl(pid::kCopy));
  const std::string results = clipboardText();
  EXPECT_NE(results.find("[Ping] good"), std::string::npos) << results;
  EXPECT_NE(results.find("\r\n"), std::string::npos) << results;
  EXPECT_EQ(results, withCrLf(results)) << "a line break without a carriage return";

  window->logic().switchLang("id");
  finish();
  EXPECT_EQ(textOf(pageControl(pid::kRun)), "Jalankan");
  EXPECT_EQ(textOf(pageControl(pid::kCopy)), "Salin Hasil");
  HWND table = pageControl(pid::kTable);
  EXPECT_EQ(columnTitle(table, 2), "Hasil");
  EXPECT_NE(cell(0, 0).find("Berhasil"), std::string::npos) << cell(0, 0);
  window->logic().switchLang("en");
  finish();
}

}  // namespace
}  // namespace vexo::gui::testing
