// The real main window's copies on the real clipboard: a row, Copy All,
// redacted with Shift or by the options, a clipboard another program
// holds; and Save… and Ctrl+S, which open the Save dialog.

#include <chrono>
#include <future>
#include <thread>

#include "gui/main_window/main_window_fixture_windows.h"

namespace vexo::gui::testing {
namespace {

TEST_F(MainWindowTest, CopyPutsTheRowOnTheClipboardAndCopyAllTheReport) {
  openAndFill();
  click(rowCopyId("row.dns"));
  EXPECT_EQ(clipboardText(), "192.168.7.53, 9.9.9.9");
  EXPECT_EQ(statusText(0), "Copied");

  click(rowCopyId("row.host"));
  EXPECT_EQ(clipboardText(), "pc-1");

  click(ids::kCopyAll);
  ASSERT_TRUE(window->logic().info());
  // The report goes onto the clipboard with Windows' line breaks.
  const std::string report = render::infoText(*window->logic().info(), "Vexo pc-1");
  ASSERT_NE(report.find('\n'), std::string::npos);
  EXPECT_EQ(clipboardText(), withCrLf(report));

  // The notice gives way to the credit when its time is up.
  timers.fireAll();
  pump();
  EXPECT_EQ(statusText(0), "[Velmar] Vexo developers");
}

// Shift held while Copy All is pressed: the copy hides every kind of value
// that can be hidden, though the options ask none; the window keeps them.
TEST_F(MainWindowTest, ShiftCopyAllCopiesARedactedReport) {
  openAndFill();
  BYTE keys[256] = {};
  ASSERT_TRUE(::GetKeyboardState(keys));
  keys[VK_SHIFT] = 0x80;
  ASSERT_TRUE(::SetKeyboardState(keys));
  click(ids::kCopyAll);
  keys[VK_SHIFT] = 0;
  ASSERT_TRUE(::SetKeyboardState(keys));
  const std::string redacted = clipboardText();
  EXPECT_EQ(redacted.rfind("[Vexo computer-1] ", 0), 0u) << redacted;
  EXPECT_NE(redacted.find("\r\nRedacted: MAC addresses, public IP addresses, computer name\r\n"
                          "Computer: computer-1\r\nPublic IP: public-1\r\n"),
            std::string::npos)
      << redacted;
  for (const char* secret : {"pc-1", "203.0.113.9", "00-11-22-33-44-17", "00-11-22-33-44-19"})
    EXPECT_EQ(redacted.find(secret), std::string::npos) << secret;
  EXPECT_EQ(text(rowEditId("row.host")), "pc-1");

  click(ids::kCopyAll);
  EXPECT_EQ(clipboardText(), withCrLf(render::infoText(*window->logic().info(), "Vexo pc-1")));
}

// With the options asking it, a row's Copy hides the row's value.
TEST_F(MainWindowTest, ARowsCopyHidesWhatTheOptionsAsk) {
  redact = config::RedactSet::all();
  openAndFill();
  click(rowCopyId("row.host"));
  EXPECT_EQ(clipboardText(), "computer-1");
  click(rowCopyId("row.mac"));
  EXPECT_EQ(clipboardText(), "MAC-1");
  click(rowCopyId("row.dns"));
  EXPECT_EQ(clipboardText(), "192.168.7.53, 9.9.9.9");
  EXPECT_EQ(text(rowEditId("row.mac")), "00-11-22-33-44-17");
}

// Another program holds the clipboard open from the moment `waitHeld`
// returns for `holdMs`, or until `release` is called.
class ClipboardHolder {
 public:
  explicit ClipboardHolder(DWORD holdMs)
      : thread_([this, holdMs, released = releaser_.get_future()] {
          if (!::OpenClipboard(nullptr)) return;
          held_.set_value();
          released.wait_for(std::chrono::milliseconds(holdMs));
          ::CloseClipboard();
        }) {}
  ~ClipboardHolder() {
    release();
    thread_.join();
  }
  bool waitHeld() {
    return heldFuture_.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  void release() {
    if (released_) return;
    released_ = true;
    releaser_.set_value();
  }

 private:
  std::promise<void> held_;
  std::future<void> heldFuture_ = held_.get_future();
  std::promise<void> releaser_;
  bool released_ = false;
  std::thread thread_;
};

TEST_F(MainWindowTest, CopyWaitsBrieflyForAClipboardAnotherProgramHolds) {
  openAndFill();
  {
    ClipboardHolder holder(150);
    ASSERT_TRUE(holder.waitHeld());
    click(rowCopyId("row.host"));
  }
  EXPECT_EQ(statusText(0), "Copied");
  EXPECT_EQ(clipboardText(), "pc-1");

  ClipboardHolder holder(60000);
  ASSERT_TRUE(holder.waitHeld());
  click(rowCopyId("row.dns"));
  EXPECT_EQ(statusText(0).rfind("Copy failed: OpenClipboard", 0), 0u) << statusText(0);
  holder.release();
}

// Save… sits beside Copy All with its tooltip; the button and Ctrl+S,
// from anywhere in the window, open the Save dialog once each.
TEST_F(MainWindowTest, SaveButtonAndCtrlSOpenTheSaveDialog) {
  openAndFill();
  EXPECT_EQ(text(ids::kSave), "Save…");
  const Rect copyAll = placeOf(window->control(ids::kCopyAll), window->handle());
  const Rect save = placeOf(window->control(ids::kSave), window->handle());
  EXPECT_EQ(save.y, copyAll.y);
  EXPECT_GT(save.x, copyAll.x + copyAll.width - 1) << "to the right of Copy All";
  click(ids::kSave);
  ASSERT_EQ(saveDialog.asked.size(), 1u);
  EXPECT_TRUE(saveDialog.asked[0].ProposedName.starts_with("vexo-pc-1-"));

  ::SetForegroundWindow(window->handle());
  ::SetFocus(window->control(rowCopyId("row.host")));
  pump();
  pressWithCtrl('S');
  EXPECT_EQ(saveDialog.asked.size(), 2u);
}

}  // namespace
}  // namespace vexo::gui::testing
