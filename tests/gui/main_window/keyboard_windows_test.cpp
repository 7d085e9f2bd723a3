// The real main window with its check page, made in this process and used
// with real key presses (SendInput through the window's own message loop)
// and as a screen reader sees it (Active Accessibility in this process):
// the focus at the start, on the way through every control and after a
// page switch or an activation; Ctrl+Tab; Escape and Tab in the report box;
// Enter and Space on buttons; the tab row; the popup list's letters and item
// texts; the names, roles and states of the self-drawn controls; the status
// bar's widths; and the colours under a high-contrast theme. The test runs
// once at 96 and once at 144 DPI.

#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/win_util_windows.h"
#include "gui/check_page/view_windows.h"
#include "gui/main_window/brand.h"
#include "gui/main_window/layout.h"
#include "gui/main_window/main_window_fixture_windows.h"
#include "gui/main_window/view_windows.h"
#include "gui/program/clipboard_windows.h"
#include "gui/program/window_windows.h"
#include "gui/support/controls_windows.h"
#include "gui/support/fakes.h"
#include "gui/support/page_fakes.h"
#include "gui/support/snapshot_windows.h"
#include "gui/support/window_fixture.h"
#include "gui/toolkit/owner_drawn.h"
#include "i18n/i18n.h"

namespace vexo::gui::testing {
namespace {

// An appearance that says what the test wants: high contrast or not, and
// system colours of its choosing.
class FakeAppearance final : public Appearance {
 public:
  bool highContrast() const override { return highContrast_; }
  COLORREF systemColour(int index) const override {
    const auto found = colours_.find(index);
    return found != colours_.end() ? found->second : ::GetSysColor(index);
  }
  bool highContrast_ = false;
  std::map<int, COLORREF> colours_;
};

// The interface of a window as a screen reader gets it, released at the end.
class Accessible {
 public:
  explicit Accessible(HWND window) {
    // The identity from the declaration: the import library's
    // IID_IAccessible is the DLL's import entry.
    result_ = ::AccessibleObjectFromWindow(window, OBJID_CLIENT, __uuidof(IAccessible),
                                           reinterpret_cast<void**>(&object_));
  }
  HRESULT result() const { return result_; }
  ~Accessible() {
    if (object_ != nullptr) object_->Release();
  }
  Accessible(const Accessible&) = delete;
  Accessible& operator=(const Accessible&) = delete;
  explicit operator bool() const { return object_ != nullptr; }

  std::string name(long child = CHILDID_SELF) const {
    BSTR text = nullptr;
    if (object_ == nullptr || FAILED(object_->get_accName(self(child), &text)) || text == nullptr) {
      return "<no name>";
    }
    std::string out = win::narrow(std::wstring(text, ::SysStringLen(text)));
    ::SysFreeString(text);
    return out;
  }
  long role(long child = CHILDID_SELF) const { return number(&IAccessible::get_accRole, child); }
  long state(long child = CHILDID_SELF) const { return number(&IAccessible::get_accState, child); }
  std::string value(long child = CHILDID_SELF) const {
    return text(&IAccessible::get_accValue, child);
  }
  std::string defaultAction(long child = CHILDID_SELF) const {
    return text(&IAccessible::get_accDefaultAction, child);
  }
  HRESULT doDefaultAction() const {
    return object_ != nullptr ? object_->accDoDefaultAction(self(CHILDID_SELF)) : E_FAIL;
  }
  HRESULT select(long flags) const {
    return object_ != nullptr ? object_->accSelect(flags, self(CHILDID_SELF)) : E_FAIL;
  }
  // A property asked for through IDispatch, as scripts and some readers
  // ask, with the child left out: its text, or its number as text.
  std::string dispatched(DISPID member) const {
    if (object_ == nullptr) return "<no object>";
    DISPPARAMS none{};
    VARIANT out;
    ::VariantInit(&out);
    const HRESULT asked = object_->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT,
                                          DISPATCH_PROPERTYGET, &none, &out, nullptr, nullptr);
    if (FAILED(asked)) return "<failed>";
    std::string answer = "<empty>";
    if (V_VT(&out) == VT_BSTR) {
      answer = win::narrow(std::wstring(V_BSTR(&out), ::SysStringLen(V_BSTR(&out))));
    } else if (V_VT(&out) == VT_I4) {
      answer = std::to_string(V_I4(&out));
    }
    ::VariantClear(&out);
    return answer;
  }

 private:
  std::string text(HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, BSTR*),
                   long child) const {
    BSTR answer = nullptr;
    if (object_ == nullptr || FAILED((object_->*ask)(self(child), &answer)) || answer == nullptr) {
      return "<none>";
    }
    std::string out = win::narrow(std::wstring(answer, ::SysStringLen(answer)));
    ::SysFreeString(answer);
    return out;
  }
  static VARIANT self(long child) {
    VARIANT v;
    ::VariantInit(&v);
    V_VT(&v) = VT_I4;
    V_I4(&v) = child;
    return v;
  }
  long number(HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, VARIANT*), long child) const {
    VARIANT out;
    ::VariantInit(&out);
    if (object_ == nullptr || FAILED((object_->*ask)(self(child), &out)) || V_VT(&out) != VT_I4) {
      return -1;
    }
    return V_I4(&out);
  }
  IAccessible* object_ = nullptr;
  HRESULT result_ = E_FAIL;
};

class KeyboardTest : public ::testing::Test, protected ServicesOf<WindowQueue, WindowsClipboard> {
 protected:
  static void SetUpTestSuite() { loadCommonControls(); }

  void SetUp() override {
    EXPECT_FALSE(i18n::Use("en"));
    ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    network.script({collection({adapter(7, "Ethernet", "192.168.7.10", true),
                                adapter(9, "Wi-Fi", "10.0.0.5"), adapter(11, "VPN", "172.16.0.2")},
                               "pc-1")});
  }
  void TearDown() override {
    window.reset();
    ::CoUninitialize();
    EXPECT_FALSE(i18n::Use("en"));
  }

  void open() {
    app::Options o;
    o.configPath = "C:\\vexo\\vexo.yaml";
    o.title = "Vexo <hostname>";
    o.profiles = {profile("Basic", {"good"})};
    settings.next = o;
    auto opened = openMainWindow(windowServices(), queue, pageServices(), o, {false, SW_SHOWNORMAL},
                                 &appearance);
    ASSERT_FALSE(opened.error) << opened.error.text();
    window = std::move(opened.value);
    clipboard.setOwner(window->handle());
    ::SetForegroundWindow(window->handle());
    // The first update starts once the window is drawn.
    ASSERT_TRUE(pumpUntilStarted(*window));
    tasks.runAll();
    pump();
  }

  void pump() { pumpMessages(window.get()); }
  // Runs the window's thread until `done` holds, or two seconds passed.
  bool pumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (true) {
      pump();
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
  }

  // Presses `key` with the `held` keys down, as the keyboard would, and
  // lets the window's thread read every key of it.
  void press(WORD key, std::vector<WORD> held = {}) {
    std::vector<INPUT> input;
    auto add = [&](WORD code, bool up) {
      INPUT one{};
      one.type = INPUT_KEYBOARD;
      one.ki.wVk = code;
      one.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      input.push_back(one);
    };
    for (WORD h : held)
      add(h, false);
    add(key, false);
    add(key, true);
    for (auto h = held.rbegin(); h != held.rend(); ++h)
      add(*h, true);
    ASSERT_EQ(::SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT)),
              input.size());
    // Every key has been read once the queue holds no input and the key
    // is up again.
    pumpUntil([&] {
      return HIWORD(::GetQueueStatus(QS_INPUT)) == 0 && (::GetKeyState(key) & 0x8000) == 0;
    });
  }

  // A control of the window or of its check page, by its layout id.
  HWND control(std::string_view id) const {
    if (HWND main = window->control(id)) return main;
    struct Search {
      int number;
      HWND found;
    } search{numberOf(page_control_ids::kNumbers, id).value_or(-1), nullptr};
    ::EnumChildWindows(
        window->handle(),
        [](HWND child, LPARAM data) -> BOOL {
          auto* want = reinterpret_cast<Search*>(data);
          if (::GetDlgCtrlID(child) != want->number) return TRUE;
          want->found = child;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }
  // The layout id of the control with the focus, or what it is.
  std::string focused() const {
    HWND focus = ::GetFocus();
    if (focus == nullptr) return "<nothing>";
    if (focus == window->handle()) return "<the window itself>";
    for (const std::string_view id :
         {ids::kTabInfo, ids::kTabCheck, ids::kAdapterSelector, ids::kRefresh, ids::kCopyAll,
          ids::kSave, ids::kLanguage, ids::kLink}) {
      if (window->control(id) == focus) return std::string(id);
    }
    for (std::string_view key : kSharedRows) {
      for (const std::string& id : {rowEditId(key), rowCopyId(key)})
        if (window->control(id) == focus) return id;
    }
    for (std::string_view key : kDetailRows) {
      for (const std::string& id : {rowEditId(key), rowCopyId(key)})
        if (window->control(id) == focus) return id;
    }
    if (const auto id = idOfNumber(page_control_ids::kNumbers, ::GetDlgCtrlID(focus))) {
      return std::string(*id);
    }
    return "<another window>";
  }
  bool pageWhole() {
    for (const ControlNumber& entry : page_control_ids::kNumbers) {
      HWND c = control(entry.id);
      if (c == nullptr || !::IsWindowVisible(c)) return false;
    }
    return true;
  }

  FakeAppearance appearance;
  std::unique_ptr<MainWindow> window;
};

// The ids of the information page's stops in reading order.
std::vector<std::string> infoPageStops() {
  std::vector<std::string> stops;
  for (std::string_view key : kSharedRows) {
    stops.push_back(rowEditId(key));
    stops.push_back(rowCopyId(key));
  }
  stops.emplace_back(ids::kAdapterSelector);
  for (std::string_view key : kDetailRows) {
    stops.push_back(rowEditId(key));
    stops.push_back(rowCopyId(key));
  }
  return stops;
}

TEST_F(KeyboardTest, TabAndShiftTabGoRoundEveryVisibleControlInReadingOrder) {
  open();
  const std::vector<std::string> bar{std::string(ids::kRefresh), std::string(ids::kCopyAll),
                                     std::string(ids::kSave), std::string(ids::kLanguage)};
  std::vector<std::string> info = infoPageStops();
  info.insert(info.end(), bar.begin(), bar.end());
  info.emplace_back(ids::kTabInfo);
  // Stop waits for a run; the rest of the check page in reading order.
  std::vector<std::string> check{std::string(page_ids::kHost),    std::string(page_ids::kPing),
                                 std::string(page_ids::kTracert), std::string(page_ids::kDns),
                                 std::string(page_ids::kTcp),     std::string(page_ids::kProfiles),
                                 std::string(page_ids::kRun),     std::string(page_ids::kTable),
                                 std::string(page_ids::kResult),  std::string(page_ids::kCopy)};
  check.insert(check.end(), bar.begin(), bar.end());
  check.emplace_back(ids::kTabCheck);

  struct Round {
    const char* page;
    std::vector<std::string> order;
  };
  for (const Round& round : {Round{"information page", info}, Round{"check page", check}}) {
    SCOPED_TRACE(round.page);
    // The window opens with the focus on the page's first control; Ctrl+Tab
    // puts it on the other page's first.
    ASSERT_EQ(focused(), round.order.front());
    std::vector<std::string> forward{focused()};
    for (size_t i = 0; i < round.order.size(); ++i) {
      press(VK_TAB);
      EXPECT_TRUE(::IsWindowVisible(::GetFocus())) << focused() << " is hidden";
      forward.push_back(focused());
    }
    std::vector<std::string> expected = round.order;
    expected.push_back(round.order.front());
    EXPECT_EQ(forward, expected) << "Tab goes round and comes back";
    std::vector<std::string> backward{focused()};
    for (size_t i = 0; i < round.order.size(); ++i) {
      press(VK_TAB, {VK_SHIFT});
      backward.push_back(focused());
    }
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(backward, expected) << "Shift+Tab goes round the other way";
    press(VK_TAB, {VK_CONTROL});
  }
}

TEST_F(KeyboardTest, EscapeAndTabInTheReportBoxLeaveThePageWhole) {
  open();
  press(VK_TAB, {VK_CONTROL});
  ASSERT_EQ(window->currentPage(), Page::Check);
  // A report to read, and the focus in it.
  ::SendMessageW(control(page_ids::kHost), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"good"));
  press(VK_RETURN);
  tasks.runAll();
  pump();
  ASSERT_NE(textOf(control(page_ids::kResult)).find("good"), std::string::npos);
  ::SetFocus(control(page_ids::kResult));
  pump();
  press(VK_ESCAPE);
  EXPECT_TRUE(pageWhole()) << "Escape destroyed or hid controls of the page";
  EXPECT_EQ(focused(), page_ids::kResult) << "Escape leaves the focus in the box";
  EXPECT_TRUE(::IsWindowVisible(window->handle()));
  press(VK_TAB);
  EXPECT_EQ(focused(), page_ids::kCopy) << "Tab leaves the box";
  press(VK_TAB, {VK_SHIFT});
  EXPECT_EQ(focused(), page_ids::kResult);
  press(VK_TAB, {VK_SHIFT});
  EXPECT_EQ(focused(), page_ids::kTable) << "Shift+Tab leaves it the other way";
  // Escape anywhere else closes and hides nothing either.
  for (std::string_view id : {page_ids::kTable, page_ids::kHost, page_ids::kCopy}) {
    ::SetFocus(control(id));
    pump();
    press(VK_ESCAPE);
    EXPECT_TRUE(pageWhole()) << "Escape on " << id;
    EXPECT_EQ(focused(), id);
  }
}

TEST_F(KeyboardTest, APageSwitchPutsTheFocusWhereItWasLastOnTheShownPage) {
  open();
  ::SetFocus(window->control(ids::kAdapterSelector));
  pump();
  press(VK_TAB, {VK_CONTROL});
  EXPECT_EQ(focused(), page_ids::kHost) << "the page's first control";
  press(VK_TAB);
  press(VK_TAB);
  ASSERT_EQ(focused(), page_ids::kTracert);
  press(VK_TAB, {VK_CONTROL});
  EXPECT_EQ(focused(), ids::kAdapterSelector) << "where it was on the information page";
  press(VK_TAB, {VK_CONTROL});
  EXPECT_EQ(focused(), page_ids::kTracert) << "where it was on the check page";
  // A click on a tab moves it into the page too.
  ::SendMessageW(window->control(ids::kTabInfo), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(focused(), ids::kAdapterSelector);
}

TEST_F(KeyboardTest, TheTabRowIsOneStopWhoseArrowsChooseThePage) {
  open();
  HWND infoTab = window->control(ids::kTabInfo);
  HWND checkTab = window->control(ids::kTabCheck);
  // The row lies before the page, as it is seen.
  press(VK_TAB, {VK_SHIFT});
  ASSERT_EQ(focused(), ids::kTabInfo);
  press(VK_RIGHT);
  EXPECT_EQ(window->currentPage(), Page::Check);
  EXPECT_EQ(focused(), ids::kTabCheck) << "the focus stays on the tab row";
  EXPECT_TRUE(::GetWindowLongPtrW(checkTab, GWL_STYLE) & WS_TABSTOP);
  EXPECT_FALSE(::GetWindowLongPtrW(infoTab, GWL_STYLE) & WS_TABSTOP);
  press(VK_RIGHT);
  EXPECT_EQ(window->currentPage(), Page::Check) << "the row does not wrap";
  press(VK_TAB);
  EXPECT_EQ(focused(), page_ids::kHost) << "Tab goes on into the page shown";
  press(VK_TAB, {VK_SHIFT});
  EXPECT_EQ(focused(), ids::kTabCheck);
  press(VK_HOME);
  EXPECT_EQ(window->currentPage(), Page::Info);
  EXPECT_EQ(focused(), ids::kTabInfo);
}

TEST_F(KeyboardTest, EnterAndSpacePressTheFocusedButtonAndADisabledOneHandsTheFocusOn) {
  open();
  struct Press {
    WORD key;
    std::string_view row;
    const char* copied;
  };
  for (const Press& p :
       {Press{VK_SPACE, kRowHost, "pc-1"}, Press{VK_RETURN, kRowLocalIP, "192.168.7.10"}}) {
    ::SetFocus(window->control(rowCopyId(p.row)));
    pump();
    press(p.key);
    EXPECT_EQ(clipboardText(), p.copied) << "key " << p.key;
  }
  // Refresh goes grey while its update runs; the focus goes on to Copy All
  // instead of leaving the keyboard nowhere.
  ::SetFocus(window->control(ids::kRefresh));
  pump();
  const int loads = settings.loads;
  press(VK_RETURN);
  EXPECT_EQ(settings.loads, loads + 1);
  ASSERT_FALSE(::IsWindowEnabled(window->control(ids::kRefresh)));
  EXPECT_TRUE(pumpUntil([&] { return focused() == ids::kCopyAll; })) << focused();
  // Enabled again, it takes the focus back while nobody moved it.
  tasks.runAll();
  EXPECT_TRUE(pumpUntil([&] { return focused() == ids::kRefresh; })) << focused();
  // Not when the user has moved it meanwhile.
  press(VK_RETURN);
  ASSERT_TRUE(pumpUntil([&] { return focused() == ids::kCopyAll; })) << focused();
  press(VK_TAB);
  ASSERT_EQ(focused(), ids::kSave);
  tasks.runAll();
  pump();
  EXPECT_EQ(focused(), ids::kSave);

  // On the check page: Run goes grey while its profile runs, and Stop,
  // enabled at the same time, takes the focus.
  press(VK_TAB, {VK_CONTROL});
  ::SetFocus(control(page_ids::kRun));
  pump();
  // The run goes on until its task runs.
  press(VK_SPACE);
  EXPECT_TRUE(pumpUntil([&] { return focused() == page_ids::kStop; })) << focused();
  press(VK_RETURN);
  EXPECT_FALSE(::IsWindowEnabled(control(page_ids::kStop))) << "Enter pressed Stop";
  EXPECT_TRUE(pumpUntil([&] { return focused() == page_ids::kTable; })) << focused();
  tasks.runAll();
  pump();
}

TEST_F(KeyboardTest, AnActivationGivesTheFocusBackWhereItWas) {
  open();
  ::SetFocus(window->control(rowCopyId(kRowDNS)));
  pump();
  WindowHandle other(::CreateWindowExW(0, L"STATIC", L"other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                                       0, 200, 100, nullptr, nullptr, nullptr, nullptr));
  ::SetActiveWindow(other.get());
  ::SetForegroundWindow(other.get());
  pump();
  ASSERT_NE(::GetActiveWindow(), window->handle());
  ::SetForegroundWindow(window->handle());
  ::SetActiveWindow(window->handle());
  EXPECT_TRUE(pumpUntil([&] { return focused() == rowCopyId(kRowDNS); })) << focused();
  // Focusing the window itself hands the focus on too.
  ::SetFocus(window->handle());
  pump();
  EXPECT_EQ(focused(), rowCopyId(kRowDNS));
}

TEST_F(KeyboardTest, TheListsItemsKeepTheirTextsAndATypedLetterChoosesOne) {
  open();
  HWND selector = window->control(ids::kAdapterSelector);
  const std::vector<std::string> titles{"\u2605 Ethernet\u3000192.168.7.10", "Wi-Fi\u300010.0.0.5",
                                        "VPN\u3000172.16.0.2"};
  std::vector<std::string> strings;
  std::vector<std::string> readable;
  // The list opens when the mouse button goes down on the selector.
  ASSERT_TRUE(whileListOpen(
      [&] { ::SendMessageW(selector, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4)); },
      [&](HWND list) {
        auto menu = reinterpret_cast<HMENU>(::SendMessageW(list, MN_GETHMENU, 0, 0));
        for (int i = 0; i < ::GetMenuItemCount(menu); ++i) {
          wchar_t text[128] = {};
          ::GetMenuStringW(menu, static_cast<UINT>(i), text, 128, MF_BYPOSITION);
          strings.push_back(win::narrow(text));
          MENUITEMINFOW item{};
          item.cbSize = sizeof(item);
          item.fMask = MIIM_DATA;
          ::GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
          const auto* info = reinterpret_cast<const MSAAMENUINFO*>(item.dwItemData);
          readable.push_back(info != nullptr && info->dwMSAASignature == MSAA_MENU_SIG
                                 ? win::narrow(std::wstring(info->pszWText, info->cchWText))
                                 : "<none>");
        }
        ::PostMessageW(list, WM_CHAR, L'v', 0);
      }));
  EXPECT_EQ(strings, titles) << "each item keeps its text";
  EXPECT_EQ(readable, titles) << "and tells it to screen readers";
  EXPECT_EQ(window->logic().selectedAdapter(), 2) << "the letter v chose VPN";
  EXPECT_EQ(::GetFocus(), selector);

  // A letter that begins no item chooses nothing; the star is no letter.
  ASSERT_TRUE(whileListOpen([&] { press(VK_F4); },
                            [&](HWND list) {
                              ::PostMessageW(list, WM_CHAR, L'q', 0);
                              ::PostMessageW(list, WM_CHAR, L'e', 0);
                            }));
  EXPECT_EQ(window->logic().selectedAdapter(), 0) << "the letter e chose Ethernet";
}

TEST_F(KeyboardTest, ScreenReadersNameTheSelfDrawnControls) {
  open();
  HWND infoTab = window->control(ids::kTabInfo);
  HWND checkTab = window->control(ids::kTabCheck);
  struct Tab {
    HWND window;
    const char* name;
    bool selected;
  };
  for (const Tab& tab : {Tab{infoTab, "IP Info", true}, Tab{checkTab, "Network Test", false}}) {
    Accessible reader(tab.window);
    ASSERT_TRUE(reader) << tab.name << ": 0x" << std::hex << reader.result();
    EXPECT_EQ(reader.name(), tab.name);
    EXPECT_EQ(reader.role(), ROLE_SYSTEM_PAGETAB) << tab.name;
    EXPECT_EQ((reader.state() & STATE_SYSTEM_SELECTED) != 0, tab.selected) << tab.name;
    EXPECT_TRUE(reader.state() & STATE_SYSTEM_FOCUSABLE) << tab.name;
  }
  press(VK_TAB, {VK_CONTROL});
  EXPECT_TRUE(Accessible(checkTab).state() & STATE_SYSTEM_SELECTED) << "follows the page";
  EXPECT_FALSE(Accessible(infoTab).state() & STATE_SYSTEM_SELECTED);
  ::SetFocus(checkTab);
  pump();
  EXPECT_TRUE(Accessible(checkTab).state() & STATE_SYSTEM_FOCUSED);

  // The selector is a combo box named by its label, with the adapter it
  // shows as its value, a list that opens and is closed now.
  {
    Accessible selector(window->control(ids::kAdapterSelector));
    EXPECT_EQ(selector.name(), "Adapter");
    EXPECT_EQ(selector.role(), ROLE_SYSTEM_COMBOBOX);
    EXPECT_EQ(selector.value(), "\u2605 Ethernet\u3000192.168.7.10");
    EXPECT_TRUE(selector.state() & STATE_SYSTEM_HASPOPUP);
    EXPECT_TRUE(selector.state() & STATE_SYSTEM_COLLAPSED);
    EXPECT_FALSE(selector.state() & STATE_SYSTEM_EXPANDED);
  }
  // Every row's copy button says which row it copies, in the language in
  // force, and still shows "Copy".
  const std::vector<std::pair<std::string, std::string>> copies = {
      {rowCopyId("row.host"), "Copy Computer"},
      {rowCopyId("row.public"), "Copy Public IP"},
      {rowCopyId("row.dns"), "Copy DNS"},
  };
  for (const auto& [id, name] : copies) {
    EXPECT_EQ(Accessible(window->control(id)).name(), name) << id;
    EXPECT_EQ(textOf(window->control(id)), "Copy") << id;
  }
  // Buttons and labels say what their texts say.
  EXPECT_EQ(Accessible(window->control(ids::kRefresh)).name(), "Refresh (F5)");
  EXPECT_EQ(Accessible(control(page_ids::kRun)).name(), "Run");

  // The credit part of the status bar is a link with the credit's text,
  // and an ordinary text again while a notice is shown.
  HWND status = window->control("status");
  ASSERT_EQ(window->statusLine(), kCreditText);
  {
    Accessible reader(status);
    EXPECT_EQ(reader.name(1), kCreditText);
    EXPECT_EQ(reader.role(1), ROLE_SYSTEM_LINK);
    EXPECT_TRUE(reader.state(1) & STATE_SYSTEM_LINKED);
  }
  // The status bar tells the part's text too, as for any part.
  const LRESULT length = ::SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0);
  std::wstring text(LOWORD(length) + 1, L'\0');
  ::SendMessageW(status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
  text.resize(LOWORD(length));
  EXPECT_EQ(win::narrow(text), kCreditText);
  EXPECT_TRUE(HIWORD(length) & SBT_OWNERDRAW) << "drawn by the window";
  window->logic().flash("Copied");
  pump();
  EXPECT_NE(Accessible(status).role(1), ROLE_SYSTEM_LINK);
  EXPECT_EQ(LOWORD(::SendMessageW(status, SB_GETTEXTLENGTHW, 0, 0)), 6) << "the notice";
}

// Through IDispatch a reader hears what it hears through the interface;
// the tabs' default action and a selection choose their page.
TEST_F(KeyboardTest, ScreenReadersSwitchPagesThroughTheTabsInEveryWayTheyAsk) {
  open();
  HWND infoTab = window->control(ids::kTabInfo);
  HWND checkTab = window->control(ids::kTabCheck);
  {
    Accessible tab(checkTab);
    EXPECT_EQ(tab.dispatched(DISPID_ACC_NAME), "Network Test");
    EXPECT_EQ(tab.dispatched(DISPID_ACC_ROLE), std::to_string(ROLE_SYSTEM_PAGETAB));
    EXPECT_EQ(tab.dispatched(DISPID_ACC_DEFAULTACTION), "Switch");
    EXPECT_EQ(tab.defaultAction(), "Switch");
    Accessible selector(window->control(ids::kAdapterSelector));
    EXPECT_EQ(selector.dispatched(DISPID_ACC_NAME), "Adapter");
    EXPECT_EQ(selector.dispatched(DISPID_ACC_VALUE), "\u2605 Ethernet\u3000192.168.7.10");
    EXPECT_EQ(Accessible(window->control(rowCopyId("row.host"))).dispatched(DISPID_ACC_NAME),
              "Copy Computer");
  }

  // The default action shows the tab's page; the focus goes into it, as
  // after a click.
  EXPECT_EQ(Accessible(checkTab).doDefaultAction(), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return window->currentPage() == Page::Check; }));
  EXPECT_TRUE(Accessible(checkTab).state() & STATE_SYSTEM_SELECTED);
  EXPECT_EQ(focused(), std::string(page_ids::kHost));

  // A selection with the focus puts the focus on the tab.
  EXPECT_EQ(Accessible(infoTab).select(SELFLAG_TAKESELECTION | SELFLAG_TAKEFOCUS), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return window->currentPage() == Page::Info; }));
  EXPECT_EQ(::GetFocus(), infoTab);
  // A page is always shown: no tab is taken out of the selection.
  EXPECT_EQ(Accessible(infoTab).select(SELFLAG_REMOVESELECTION), E_INVALIDARG);
  pump();
  EXPECT_EQ(window->currentPage(), Page::Info);
  // The focus alone moves to the tab and leaves the page as it is.
  EXPECT_EQ(Accessible(checkTab).select(SELFLAG_TAKEFOCUS), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return ::GetFocus() == checkTab; }));
  EXPECT_EQ(window->currentPage(), Page::Info);
}

// A screen reader may ask before the window is ever shown or active, on a
// thread that no other part of the program has put into COM.
TEST_F(KeyboardTest, ATabIsAPageTabBeforeTheWindowIsShown) {
  long role = -1;
  std::string name;
  std::string failure;
  std::thread([&] {
    app::Options o;
    o.configPath = "C:\\vexo\\vexo.yaml";
    settings.next = o;
    auto opened = openMainWindow(windowServices(), queue, std::nullopt, o, {false, SW_HIDE});
    if (opened.error) {
      failure = opened.error.text();
      return;
    }
    if (::IsWindowVisible(opened.value->handle())) failure = "the window is shown";
    Accessible tab(opened.value->control(ids::kTabInfo));
    role = tab.role();
    name = tab.name();
  }).join();
  ASSERT_EQ(failure, "");
  EXPECT_EQ(role, ROLE_SYSTEM_PAGETAB);
  EXPECT_EQ(name, "IP Info");
}

// Wine's description of a list view has no rows (a plain client area), so
// the cells are read as Windows' own description of the list reads them:
// with LVM_GETITEMTEXT, which the table answers from its model.
TEST_F(KeyboardTest, TheChecklistCellsSayTheirStatusInWords) {
  open();
  press(VK_TAB, {VK_CONTROL});
  ::SendMessageW(control(page_ids::kHost), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"good"));
  ::SetFocus(control(page_ids::kHost));
  press(VK_RETURN);
  tasks.runAll();
  pump();
  HWND table = control(page_ids::kTable);
  wchar_t text[128] = {};
  LVITEMW item{};
  item.pszText = text;
  item.cchTextMax = 128;
  ::SendMessageW(table, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
  EXPECT_EQ(win::narrow(text), "\u2714 Pass") << "the mark and the word, not a colour alone";
}

TEST_F(KeyboardTest, TheStatusLineTakesTheRoomTheVersionLeavesAndACutTextIsItsTooltip) {
  open();
  HWND status = window->control("status");
  RECT bar{};
  ::GetClientRect(status, &bar);
  std::array<int, 2> edges{};
  ::SendMessageW(status, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(edges.data()));
  const int dpi = window->dpi();
  EXPECT_EQ(edges[0], std::max(scaleToDpi(kStatusLineWidth, dpi),
                               static_cast<int>(bar.right) - scaleToDpi(kVersionPartWidth, dpi)));
  EXPECT_FALSE(window->statusLineCut()) << "the credit fits";
  // The tooltip the status line has anyway: when and from where.
  const std::string tip = window->tooltip(status);
  ASSERT_NE(tip.find("Config file"), std::string::npos) << tip;

  const std::string longText =
      "Network test: A profile with a rather long name (finished 00:23:21, 1 Pass, 2 Warning, "
      "3 Fail, 4 Stopped)";
  window->logic().status(longText);
  pump();
  EXPECT_TRUE(window->statusLineCut());
  EXPECT_EQ(window->tooltip(status), longText + "\n" + tip) << "the whole text first";
  window->logic().status("Copied");
  pump();
  EXPECT_FALSE(window->statusLineCut());
  EXPECT_EQ(window->tooltip(status), tip);

  // A wider window gives the status line all the width it gains.
  RECT outer{};
  ::GetWindowRect(window->handle(), &outer);
  ::SetWindowPos(window->handle(), nullptr, 0, 0, outer.right - outer.left - 40,
                 outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
  pump();
  std::array<int, 2> narrower{};
  ::SendMessageW(status, SB_GETPARTS, 2, reinterpret_cast<LPARAM>(narrower.data()));
  EXPECT_EQ(narrower[0], std::max(scaleToDpi(kStatusLineWidth, dpi), edges[0] - 40));
}

TEST_F(KeyboardTest, HighContrastDrawsTheSelfDrawnPartsInTheSystemsColours) {
  appearance.highContrast_ = true;
  appearance.colours_ = {{COLOR_HIGHLIGHT, RGB(0, 0, 200)},
                         {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 0)},
                         {COLOR_BTNFACE, RGB(20, 20, 20)},
                         {COLOR_BTNTEXT, RGB(0, 255, 0)}};
  open();
  auto pixel = [&](std::string_view id, int x, int y) {
    HWND c = window->control(id);
    ::RedrawWindow(c, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Snapshot shot(c);
    return shot.at(x, y);
  };
  EXPECT_EQ(pixel(ids::kTabInfo, 8, 8), RGB(0, 0, 200)) << "the selected tab";
  EXPECT_EQ(pixel(ids::kTabCheck, 8, 8), RGB(20, 20, 20)) << "the other tab";
  EXPECT_EQ(pixel(ids::kTabCheck, 0, 0), RGB(0, 255, 0)) << "the other tab's frame";
  EXPECT_EQ(pixel(ids::kTabStrip, 8, 1), RGB(0, 0, 200)) << "the strip";
  EXPECT_EQ(pixel(ids::kAdapterSelector, 6, 6), RGB(20, 20, 20)) << "the selector";

  // The theme ends: the system says so, and the window draws its own
  // colours again.
  appearance.highContrast_ = false;
  ::SendMessageW(window->handle(), WM_SYSCOLORCHANGE, 0, 0);
  pump();
  EXPECT_EQ(pixel(ids::kTabInfo, 8, 8), RGB(0x1F, 0x6F, 0xD1));
  EXPECT_EQ(pixel(ids::kTabCheck, 8, 8), RGB(0xD8, 0xF0, 0xDE));
  EXPECT_EQ(pixel(ids::kAdapterSelector, 6, 6), RGB(255, 227, 191));
}

// Ctrl+Tab, from a control of the first page, goes to the other page and
// back.
TEST_F(MainWindowTest, CtrlTabSwitchesBetweenThePages) {
  openAndFill();
  ::SetForegroundWindow(window->handle());
  ::SetFocus(window->control(rowCopyId("row.host")));
  pump();
  pressWithCtrl(VK_TAB);
  EXPECT_EQ(window->currentPage(), Page::Check);
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kCheckPage)));
  pressWithCtrl(VK_TAB);
  EXPECT_EQ(window->currentPage(), Page::Info);
  EXPECT_TRUE(::IsWindowVisible(window->control(ids::kInfoPage)));
}

}  // namespace
}  // namespace vexo::gui::testing
