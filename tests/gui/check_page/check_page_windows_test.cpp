// The check page's Win32 view in a plain top-level window of this process,
// over the real page logic with scripted tests: its controls and texts,
// their places, the checklist table as the list view shows it, the status
// colours as painted, Stop, the result box and a language switch during a
// run. The test runs once at 96 and once at 144 DPI.

#include "gui/check_page/view_windows.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "base/win_util_windows.h"
#include "gui/check_page/layout.h"
#include "gui/check_page/logic.h"
#include "gui/support/controls_windows.h"
#include "gui/support/fakes.h"
#include "gui/support/page_fakes.h"
#include "gui/support/snapshot_windows.h"
#include "gui/support/window_fixture.h"
#include "i18n/i18n.h"
#include "render/report.h"

namespace vexo::gui::testing {
namespace {

// Registered with DefWindowProcW as its procedure, so the top-level window does nothing of its own
// and only hosts the page as its child.
constexpr const wchar_t* kHostClass = L"VexoPageTestHost";
// The id the page window gets under the top-level window.
constexpr int kPageId = 100;
// The page's buttons are 26 units high.
constexpr int kButtonHeight = 26;

// EM_GETCUEBANNER returns zero when the edit has no cue, so "<no cue>" keeps a missing cue apart
// from an empty one; the buffer holds 512 wide characters and is zero-filled.
std::string cueOf(HWND edit) {
  std::wstring text(512, L'\0');
  if (!::SendMessageW(edit, EM_GETCUEBANNER, reinterpret_cast<WPARAM>(text.data()),
                      static_cast<LPARAM>(text.size()))) {
    return "<no cue>";
  }
  // The buffer is zero-filled, so the text ends at the first NUL; wcsnlen finds it without reading
  // past the buffer.
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

// The table has LVS_OWNERDATA, so the list view asks its owner for each cell; the text read here
// is what the page hands the view at that moment. A cell longer than 1023 characters would come
// back cut.
std::string cellOf(HWND table, int row, int column) {
  std::wstring text(1024, L'\0');
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  ::SendMessageW(table, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

// A ping of `host` that ends with the status.
probe::Result scripted(probe::Status status, const std::string& host) {
  // Warn, Fail and Stopped map to the scripted probes' canned results; any other status, Pass and
  // Pending included, gets the passed result.
  const config::Check ping = item("ping", host);
  switch (status) {
    case probe::Status::Warn:
      return ScriptedProbes::warned(ping);
    case probe::Status::Fail:
      return ScriptedProbes::failed(ping);
    case probe::Status::Stopped:
      return ScriptedProbes::stoppedByTest(ping);
    default:
      return ScriptedProbes::passed(ping);
  }
}

// The tasks are JoinedTasks and the user-interface queue is a ManualQueue, so posted steps reach
// the page only when the test runs the queue.
class CheckPageWindowTest : public ::testing::Test,
                            protected ServicesOf<ManualQueue, FakeClipboard, JoinedTasks> {
 protected:
  // Runs once for the suite; the common controls must be loaded before the page creates its list
  // view and other controls.
  static void SetUpTestSuite() {
    loadCommonControls();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = ::DefWindowProcW;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    // A class brush given as a system colour index must be that index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kHostClass;
    ::RegisterClassExW(&wc);
  }

  // The order matters: English first so every caption below compares in English, the window before
  // its DPI can be read, the page before the logic that takes it as its view, then both
  // connections, one profile so Run starts enabled, and only then placing and pumping.
  void SetUp() override {
    ASSERT_FALSE(i18n::Use("en"));
    host.info = collection({adapter(7, "Ethernet", "192.168.7.10", true)});
    top.reset(::CreateWindowExW(0, kHostClass, L"page", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                                100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr));
    ASSERT_TRUE(top);
    // The size, the font and every expected rectangle derive from this value, so the same test
    // holds at 96 and at 144 DPI.
    dpi = static_cast<int>(::GetDpiForWindow(top.get()));
    // When the variable is set, a DPI that did not reach the window fails here instead of showing
    // up as odd sizes later.
    if (const char* expected = std::getenv("VEXO_EXPECT_DPI")) {
      EXPECT_EQ(dpi, std::atoi(expected)) << "the prefix's DPI did not reach the window";
    }
    ::SetWindowPos(top.get(), nullptr, 0, 0, scaleToDpi(620, dpi), scaleToDpi(560, dpi),
                   SWP_NOZORDER | SWP_NOACTIVATE);
    auto made = CheckPageWindow::create(top.get(), kPageId);
    ASSERT_FALSE(made.error) << made.error.text();
    page = std::move(made.value);
    // A negative height asks for the character height: 10 points at 96 DPI is MulDiv(10, 96, 72) =
    // 13 pixels, at 144 DPI 20 pixels.
    font.reset(::CreateFontW(-::MulDiv(10, dpi, 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Segoe UI"));
    page->setFont(font.get(), dpi);
    logic.emplace(*page, pageServices());
    logic->connect(host);
    page->connect(*logic);
    applyProfiles({profile("Basic", {"good"})});
    logic->retranslate();
    page->show(true);
    ::ShowWindow(top.get(), SW_SHOWNORMAL);
    placePage();
    pump();
  }

  // Stopping and joining first means no thread posts after this; draining the queue lets those
  // last steps reach the page while it still exists. The logic goes before the page it refers to,
  // and the top-level window last, since the page's windows are its children.
  void TearDown() override {
    // Whatever still runs ends before the page goes.
    logic->stop();
    tasks.join();
    queue.runAll();
    page->disconnect();
    logic.reset();
    page.reset();
    top.reset();
    // Restores English for the next test; Use returns false when the switch succeeded.
    EXPECT_FALSE(i18n::Use("en"));
  }

  // The client area less the scaled margin on every side; with a client 600 wide and a margin of 8
  // the page would start at x 8 and be 584 wide.
  Rect pageArea() const {
    RECT client{};
    ::GetClientRect(top.get(), &client);
    const int margin = scaleToDpi(kDefaultMargin, dpi);
    return {margin, margin, static_cast<int>(client.right) - 2 * margin,
            static_cast<int>(client.bottom) - 2 * margin};
  }
  void placePage() { page->place(pageArea()); }

  // The host's options keep the same list the logic gets, so a later
  // setProfiles(host.opts.profiles) reapplies exactly what the page shows.
  void applyProfiles(std::vector<config::Profile> profiles) {
    host.opts.profiles = std::move(profiles);
    logic->setProfiles(host.opts.profiles);
  }

  // Runs what the window's thread has waiting, as its message loop would.
  void pump() {
    MSG msg{};
    // PeekMessageW never blocks, so this returns once the queue is empty.
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // Messages go through dialog navigation first, as in the real window, so Enter and Tab in
      // the host box behave as the keyboard would make them.
      if (::IsDialogMessageW(top.get(), &msg)) continue;
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  // The run task and the runner's tasks end; their steps reach the page.
  void finishRun() {
    // Joining first lets every thread post all its steps; running the queue applies them to the
    // page, and pumping delivers the window messages those steps sent.
    tasks.join();
    queue.runAll();
    pump();
  }
  // A run whose report is longer than the result box.
  void runLongProfile() {
    // Forty items make a report taller than the result box at every tested size.
    std::vector<std::string> hosts;
    for (int i = 0; i < 40; ++i)
      hosts.push_back("host-" + std::to_string(i));
    applyProfiles({profile("Long", hosts)});
    click(page_ids::kRun);
    finishRun();
  }
  // BM_CLICK is handled at once; the pump then delivers whatever the click posted.
  void click(std::string_view id) {
    ::SendMessageW(control(id), BM_CLICK, 0, 0);
    pump();
  }
  HWND control(std::string_view id) const { return page->control(id); }
  HWND table() const { return control(page_ids::kTable); }
  // For a virtual list this is the row count the page set, not a count of stored items.
  int rows() const { return static_cast<int>(::SendMessageW(table(), LVM_GETITEMCOUNT, 0, 0)); }
  bool enabled(std::string_view id) const { return ::IsWindowEnabled(control(id)) != 0; }

  struct Buttons {
    bool quickTests;
    bool run;
    bool stop;
    bool profileBox;
    bool operator==(const Buttons&) const = default;
  };
  Buttons buttons() const {
    // True only when every quick-test button is enabled.
    bool quick = true;
    for (const QuickTest& q : kQuickTests)
      quick = quick && enabled(q.id);
    return {quick, enabled(page_ids::kRun), enabled(page_ids::kStop), enabled(page_ids::kProfiles)};
  }

  // Every cell the list view shows is the model's.
  void expectTableShowsModel(const std::string& context) {
    const ChecklistModel& model = logic->model();
    ASSERT_EQ(rows(), static_cast<int>(model.rowCount())) << context;
    for (int row = 0; row < rows(); ++row) {
      for (int column = 0; column < kChecklistColumns; ++column) {
        EXPECT_EQ(cellOf(table(), row, column), model.value(static_cast<size_t>(row), column))
            << context << ": row " << row << " column " << column;
      }
    }
  }

  // The mark, one space and the status word: the form the Status column shows.
  static std::string statusCell(probe::Status status) {
    return std::string(probe::Mark(status)) + " " + render::statusText(status);
  }

  int dpi = 96;
  WindowHandle top;
  FontHandle font;
  FakePageHost host;
  // The page and the logic are held separately so TearDown can end the logic before the page it
  // uses as its view.
  std::unique_ptr<CheckPageWindow> page;
  std::optional<CheckPageLogic> logic;
};

TEST_F(CheckPageWindowTest, MakesItsControlsWithTheirTextsAndStyles) {
  struct Caption {
    std::string_view id;
    std::string text;
  };
  const std::vector<Caption> captions{
      {page_ids::kHostLabel, "IP/Host"}, {page_ids::kPing, "Ping"},
      {page_ids::kTracert, "Tracert"},   {page_ids::kDns, "DNS"},
      {page_ids::kTcp, "TCP"},           {page_ids::kProfileLabel, "Test profile"},
      {page_ids::kRun, "Run"},           {page_ids::kStop, "Stop"},
      {page_ids::kCopy, "Copy Results"},
  };
  for (const Caption& caption : captions) {
    ASSERT_NE(control(caption.id), nullptr) << caption.id;
    EXPECT_EQ(textOf(control(caption.id)), caption.text) << caption.id;
    EXPECT_TRUE(::IsWindowVisible(control(caption.id))) << caption.id;
  }
  EXPECT_EQ(cueOf(control(page_ids::kHost)), "IP or host name (TCP: host:port)");
  EXPECT_EQ(columnTitle(table(), 0), "Status");
  EXPECT_EQ(columnTitle(table(), 1), "Item");
  EXPECT_EQ(columnTitle(table(), 2), "Result");
  // The table stays empty until the first run starts.
  EXPECT_EQ(rows(), 0) << "the table is empty before the first run";

  // The table is a virtual report with one selectable row and fixed order.
  const auto tableStyle = static_cast<DWORD>(::GetWindowLongPtrW(table(), GWL_STYLE));
  // Owner data makes the list virtual; single selection and a header that does not sort keep the
  // rows in checklist order.
  for (DWORD bit :
       {DWORD(LVS_REPORT), DWORD(LVS_OWNERDATA), DWORD(LVS_SINGLESEL), DWORD(LVS_NOSORTHEADER)}) {
    EXPECT_EQ(tableStyle & bit, bit) << std::hex << bit;
  }
  // The Status column is at least as wide as the page asks; its widest
  // status decides beyond that (below).
  const int status = static_cast<int>(::SendMessageW(table(), LVM_GETCOLUMNWIDTH, 0, 0));
  EXPECT_GE(status, scaleToDpi(kStatusColumnWidth, dpi));
  // The page reports the width it chose, so the value measured from the view must match it
  // exactly.
  EXPECT_EQ(status, page->statusColumnPixels());
  EXPECT_EQ(::SendMessageW(table(), LVM_GETCOLUMNWIDTH, 1, 0), scaleToDpi(kItemColumnWidth, dpi));
  RECT client{};
  ::GetClientRect(table(), &client);
  // The Result column gets what the Status and Item columns leave of the client width.
  EXPECT_EQ(::SendMessageW(table(), LVM_GETCOLUMNWIDTH, 2, 0),
            client.right - status - scaleToDpi(kItemColumnWidth, dpi))
      << "the last column takes the rest";

  // The result box: read-only, both scroll bars, Consolas at 10 points.
  HWND result = control(page_ids::kResult);
  const auto resultStyle = static_cast<DWORD>(::GetWindowLongPtrW(result, GWL_STYLE));
  for (DWORD bit :
       {DWORD(ES_MULTILINE), DWORD(ES_READONLY), DWORD(WS_HSCROLL), DWORD(WS_VSCROLL)}) {
    EXPECT_EQ(resultStyle & bit, bit) << std::hex << bit;
  }
  LOGFONTW logFont{};
  ASSERT_NE(::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(result, WM_GETFONT, 0, 0)),
                         sizeof(logFont), &logFont),
            0);
  EXPECT_EQ(win::narrow(logFont.lfFaceName), "Consolas");
  // The result box's font is the same size as the page font but in Consolas, so report columns
  // line up.
  EXPECT_EQ(logFont.lfHeight, -::MulDiv(10, dpi, 72));
  // The other controls take the font handed in through setFont.
  EXPECT_EQ(::SendMessageW(control(page_ids::kHost), WM_GETFONT, 0, 0),
            reinterpret_cast<LRESULT>(font.get()));

  // The profile box lists the profiles; Run works, Stop waits for a run.
  HWND box = control(page_ids::kProfiles);
  EXPECT_EQ(::SendMessageW(box, CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(::SendMessageW(box, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(textOf(box), "Basic");
  EXPECT_EQ(buttons(), (Buttons{true, true, false, true}));

  // With no profiles the box holds only its placeholder, and Run, Stop and the box itself are
  // disabled while the quick tests stay usable.
  applyProfiles({});
  EXPECT_EQ(textOf(box), "(No profiles in vexo.yaml)");
  EXPECT_EQ(buttons(), (Buttons{true, false, false, false}));
}

TEST_F(CheckPageWindowTest, TheStatusColumnShowsEveryStatusWholeInEveryLanguage) {
  for (const char* tag : {"en", "id", "my", "th", "vi", "zh-CN", "zh-TW"}) {
    ASSERT_FALSE(i18n::Use(tag));
    // The view relabels first so its Status column can size to the new language's words; the logic
    // then retranslates the rows.
    page->relabel();
    logic->retranslate();
    const int column = static_cast<int>(::SendMessageW(table(), LVM_GETCOLUMNWIDTH, 0, 0));
    EXPECT_GE(column, scaleToDpi(kStatusColumnWidth, dpi)) << tag;
    WindowDc dc(table());
    // Measuring with the table's own font selected gives the extent the list view draws.
    Selection font(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(table(), WM_GETFONT, 0, 0)));
    for (const std::string& text : allStatusCellTexts()) {
      const std::wstring wide = win::widen(text);
      SIZE extent{};
      ::GetTextExtentPoint32W(dc.get(), wide.c_str(), static_cast<int>(wide.size()), &extent);
      // The list view keeps a margin on both sides of a cell's text.
      EXPECT_LE(extent.cx + scaleToDpi(12, dpi), column) << tag << ": " << text << " is cut";
    }
  }
}

TEST_F(CheckPageWindowTest, PlacesItsControlsByTheLayout) {
  // The narrow size lies below the first size, where the layout must still fit every control.
  for (const auto& [context, size] : std::vector<std::pair<std::string, Size>>{
           {"first size", {620, 560}}, {"wider", {900, 700}}, {"narrow", {480, 420}}}) {
    ::SetWindowPos(top.get(), nullptr, 0, 0, scaleToDpi(size.width, dpi),
                   scaleToDpi(size.height, dpi), SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    placePage();
    pump();
    const Rect area = pageArea();
    EXPECT_EQ(describe(placeOf(page->handle(), top.get())), describe(area)) << context;
    // The layout is computed afresh for the same area and compared with where the real windows
    // ended up.
    const Placement placed = layOut(page->layout(), {0, 0, area.width, area.height}, dpi);
    std::vector<std::pair<std::string, Rect>> seen;
    for (const auto& [id, expected] : placed) {
      HWND c = control(id);
      // Layout entries with no control window are skipped.
      if (c == nullptr) continue;
      Rect actual = placeOf(c, page->handle());
      // The profile box's window is as high as its font makes it.
      if (id == page_ids::kProfiles) actual.height = expected.height;
      EXPECT_EQ(describe(actual), describe(expected)) << context << ": " << id;
      EXPECT_TRUE((Rect{0, 0, area.width, area.height}.contains(actual)))
          << context << ": " << id << " at " << describe(actual);
      seen.emplace_back(id, actual);
    }
    // Thirteen placed controls, the same count the layout test expects.
    EXPECT_EQ(seen.size(), 13u) << context;
    for (size_t i = 0; i < seen.size(); ++i) {
      for (size_t j = i + 1; j < seen.size(); ++j) {
        EXPECT_FALSE(seen[i].second.overlaps(seen[j].second))
            << context << ": " << seen[i].first << " and " << seen[j].first;
      }
    }
    // Of the spare height the table gets two parts and the result box
    // three; the host box takes most of the spare width.
    const Rect tableArea = placeOf(table(), page->handle());
    const Rect resultArea = placeOf(control(page_ids::kResult), page->handle());
    // Each of the two boxes keeps at least 60 units; the spare height above that splits 2:3. With
    // a minimum of 60, heights 140 and 180 give 80 × 3 = 240 and 120 × 2 = 240; the tolerance of 6
    // allows rounding.
    const int minimum = scaleToDpi(60, dpi);
    EXPECT_NEAR((tableArea.height - minimum) * 3, (resultArea.height - minimum) * 2, 6) << context;
    // Below 620 units the host box has too little spare width for this share to be checked.
    if (size.width >= 620) {
      EXPECT_GT(placeOf(control(page_ids::kHost), page->handle()).width,
                4 * placeOf(control(page_ids::kPing), page->handle()).width)
          << context;
    }
    EXPECT_LE(placeOf(control(page_ids::kPing), page->handle()).width,
              scaleToDpi(kPageButtonMaxWidth, dpi))
        << context;
    EXPECT_EQ(placeOf(control(page_ids::kRun), page->handle()).height,
              scaleToDpi(kButtonHeight, dpi))
        << context;
  }
}

TEST_F(CheckPageWindowTest, AScriptedRunFillsTheTableAndEndsWithTheReport) {
  // Hosts without a script, "good" here, get the scripted probes' passed result.
  probes.script("warned", scripted(probe::Status::Warn, "warned"));
  probes.script("failed", scripted(probe::Status::Fail, "failed"));
  applyProfiles({profile("Office", {"good", "warned", "failed"})});

  // The tasks are not joined yet, so the rows are still pending and the buttons show a run in
  // progress.
  click(page_ids::kRun);
  // At the start: every row waits, the buttons follow the run.
  EXPECT_EQ(rows(), 3);
  expectTableShowsModel("at the start");
  EXPECT_EQ(cellOf(table(), 0, 1), "[Ping] good");
  EXPECT_EQ(buttons(), (Buttons{false, false, true, true}));
  EXPECT_EQ(host.lastStatus(), "Testing: Office");

  finishRun();
  expectTableShowsModel("at the end");
  EXPECT_EQ(cellOf(table(), 0, 0), statusCell(probe::Status::Pass));
  EXPECT_EQ(cellOf(table(), 1, 0), statusCell(probe::Status::Warn));
  EXPECT_EQ(cellOf(table(), 2, 0), statusCell(probe::Status::Fail));
  // The result texts are the scripted probes' canned summaries as the model formats them.
  EXPECT_EQ(cellOf(table(), 0, 2), "4/4 received, avg 3 ms");
  EXPECT_EQ(cellOf(table(), 1, 2), "3/4 received, avg 4 ms");
  EXPECT_EQ(cellOf(table(), 2, 2), "0/4 received (timed out)");
  EXPECT_EQ(buttons(), (Buttons{true, true, false, true}));
  // The edit control needs CRLF line ends, so the box shows the report with them while the logic
  // keeps plain ones.
  EXPECT_EQ(textOf(control(page_ids::kResult)), withCrLf(logic->text()));
  EXPECT_NE(logic->text().find("0/4 received (timed out)"), std::string::npos);

  // Copy Results hands the report over with plain line ends.
  click(page_ids::kCopy);
  ASSERT_EQ(host.copied.size(), 1u);
  EXPECT_EQ(host.copied.back(), logic->text());
}

TEST_F(CheckPageWindowTest, StopEndsTheWaitingRowsStopped) {
  std::vector<std::string> hosts;
  // Each held probe keeps its slot until cancelled.
  for (int i = 0; i < 6; ++i) {
    hosts.push_back("held-" + std::to_string(i));
    probes.hold(hosts.back());
  }
  applyProfiles({profile("Slow", hosts)});
  click(page_ids::kRun);
  // Four run at once; the other two wait for a slot.
  ASSERT_TRUE(probes.waitForCalls(4));
  // Running the queued steps makes the four started rows show Running before Stop is pressed.
  queue.runAll();
  pump();
  EXPECT_EQ(buttons(), (Buttons{false, false, true, true}));

  click(page_ids::kStop);
  // The click disables Stop at once, before the run has ended.
  EXPECT_FALSE(enabled(page_ids::kStop)) << "Stop is pressed once";
  EXPECT_EQ(host.lastStatus(), "Stopping\u2026");
  finishRun();

  ASSERT_EQ(rows(), 6);
  expectTableShowsModel("after Stop");
  for (int row = 0; row < 6; ++row)
    EXPECT_EQ(cellOf(table(), row, 0), statusCell(probe::Status::Stopped)) << row;
  EXPECT_EQ(probes.calls().size(), 4u) << "the waiting items never ran";
  // Only the two items that never ran show the bare "Stopped"; the four held ones show their
  // probe's own stopped summary.
  int stoppedSummaries = 0;
  for (int row = 0; row < 6; ++row)
    stoppedSummaries += cellOf(table(), row, 2) == "Stopped" ? 1 : 0;
  EXPECT_EQ(stoppedSummaries, 2);
  EXPECT_EQ(buttons(), (Buttons{true, true, false, true}));
  ASSERT_FALSE(host.flashes.empty());
  EXPECT_NE(host.flashes.back().find("6 Stopped"), std::string::npos) << host.flashes.back();
}

TEST_F(CheckPageWindowTest, PaintsStatusAndResultCellsInTheStatusColours) {
  struct Row {
    std::string host;
    probe::Status status;
  };
  const std::vector<Row> table_{{"passed", probe::Status::Pass},
                                {"warned", probe::Status::Warn},
                                {"failed", probe::Status::Fail},
                                {"stopped", probe::Status::Stopped}};
  std::vector<std::string> hosts;
  for (const Row& row : table_) {
    probes.script(row.host, scripted(row.status, row.host));
    hosts.push_back(row.host);
  }
  applyProfiles({profile("Colours", hosts)});
  click(page_ids::kRun);
  finishRun();
  ASSERT_EQ(rows(), 4);

  // The table is printed into a bitmap so painted pixels can be checked.
  const Snapshot snapshot(table());
  ASSERT_TRUE(snapshot.printed());
  auto cell = [&](int row, int column) {
    // LVM_GETSUBITEMRECT reads the subitem from top and the kind of rectangle from left, then
    // overwrites the rectangle with the result.
    RECT r{};
    r.top = column;
    r.left = LVIR_LABEL;
    ::SendMessageW(table(), LVM_GETSUBITEMRECT, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&r));
    return r;
  };
  const COLORREF normal = ::GetSysColor(COLOR_WINDOWTEXT);
  for (size_t i = 0; i < table_.size(); ++i) {
    const int row = static_cast<int>(i);
    const Rgb rgb = *statusColour(table_[i].status);
    const COLORREF colour = RGB(rgb.red, rgb.green, rgb.blue);
    const std::string name = render::statusText(table_[i].status);
    // The tolerance of 24 allows for the smoothed edges of drawn text.
    EXPECT_TRUE(snapshot.has(cell(row, kColumnStatus), colour, 24)) << name << ": Status cell";
    EXPECT_TRUE(snapshot.has(cell(row, kColumnResult), colour, 24)) << name << ": Result cell";
    // The Item cell keeps the normal colour in every state. (The grey of
    // Stopped is also the grey of smoothed black text, so only the
    // coloured states can show it in pixels.)
    if (table_[i].status != probe::Status::Stopped) {
      EXPECT_FALSE(snapshot.has(cell(row, kColumnItem), colour, 24)) << name << ": Item cell";
    }
    EXPECT_TRUE(snapshot.has(cell(row, kColumnItem), normal, 24)) << name << ": Item cell";
  }

  // The custom-draw answer itself, for a Pending row of the next run: no
  // colour of its own, like the Item column.
  NMLVCUSTOMDRAW draw{};
  draw.nmcd.hdr.hwndFrom = table();
  draw.nmcd.hdr.idFrom = page_control_ids::kTable;
  draw.nmcd.hdr.code = NM_CUSTOMDRAW;
  draw.nmcd.dwDrawStage = CDDS_ITEMPREPAINT | CDDS_SUBITEM;
  auto answer = [&](int row, int column) {
    draw.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    draw.iSubItem = column;
    // A colour no answer would set, so any value read back, CLR_DEFAULT included, was written by
    // the page.
    draw.clrText = RGB(1, 2, 3);
    ::SendMessageW(page->handle(), WM_NOTIFY, page_control_ids::kTable,
                   reinterpret_cast<LPARAM>(&draw));
    return draw.clrText;
  };
  // Row 2 is the failed item; its Status and Result text get the same fixed colour.
  EXPECT_EQ(answer(2, kColumnStatus), RGB(196, 30, 30));
  EXPECT_EQ(answer(2, kColumnResult), RGB(196, 30, 30));
  EXPECT_EQ(answer(2, kColumnItem), CLR_DEFAULT);
  // Under a high-contrast theme every cell keeps the theme's colours; the
  // mark and the word tell the status.
  struct HighContrast final : Appearance {
    bool highContrast() const override { return true; }
    COLORREF systemColour(int index) const override { return ::GetSysColor(index); }
  } contrast;
  page->setAppearance(contrast);
  EXPECT_EQ(answer(2, kColumnStatus), CLR_DEFAULT);
  EXPECT_EQ(answer(2, kColumnResult), CLR_DEFAULT);
  EXPECT_EQ(cellOf(table(), 2, kColumnStatus), statusCell(probe::Status::Fail));
  // The system appearance is put back before the next run so the Pending check sees the normal
  // rules.
  page->setAppearance(systemAppearance());
  // Held so the next run's row stays Pending while its colour is asked.
  probes.hold("waiting");
  applyProfiles({profile("Pending", {"waiting"})});
  click(page_ids::kRun);
  EXPECT_EQ(cellOf(table(), 0, 0), statusCell(probe::Status::Pending));
  EXPECT_EQ(answer(0, kColumnStatus), CLR_DEFAULT);
}

TEST_F(CheckPageWindowTest, TheResultBoxShowsTheEndOfALongReport) {
  runLongProfile();

  HWND result = control(page_ids::kResult);
  EXPECT_EQ(textOf(result), withCrLf(logic->text()));
  const auto lines = static_cast<int>(::SendMessageW(result, EM_GETLINECOUNT, 0, 0));
  const auto first = static_cast<int>(::SendMessageW(result, EM_GETFIRSTVISIBLELINE, 0, 0));
  RECT area{};
  ::SendMessageW(result, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
  WindowDc dc(result);
  Selection selected(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(result, WM_GETFONT, 0, 0)));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc.get(), &metrics);
  // Whole lines that fit the formatting rectangle: a 300-pixel rectangle with 15-pixel lines shows
  // 20.
  const int visible = static_cast<int>(area.bottom - area.top) / metrics.tmHeight;
  ASSERT_GT(lines, visible) << "the report is longer than the box";
  EXPECT_GT(first, 0);
  // Allows the last line to be only partly in view.
  EXPECT_GE(first + visible, lines - 1) << "the last line is in view";
}

TEST_F(CheckPageWindowTest, TheResultBoxHoldsExactlyTheLastReportAndKeepsItsFocus) {
  HWND result = control(page_ids::kResult);
  // Reports that differ from their first line on, grow and shrink; shown
  // with the box hidden while it changes, and with the focus in the box.
  const std::vector<std::vector<std::string>> runs = {
      {"one", "two", "three"}, {"one", "two", "three", "four"}, {"one"}};
  for (bool focused : {false, true}) {
    for (const auto& hosts : runs) {
      SCOPED_TRACE(::testing::Message() << hosts.size() << " items, focused " << focused);
      applyProfiles({profile("Run", hosts)});
      click(page_ids::kRun);
      // The click took the focus; the user then clicks into the box.
      if (focused) ::SetFocus(result);
      finishRun();
      EXPECT_EQ(textOf(result), withCrLf(logic->text()));
      EXPECT_TRUE(::IsWindowVisible(result));
      if (focused) {
        EXPECT_EQ(::GetFocus(), result);
      }
    }
  }

  // The same report again leaves the box where the user scrolled it.
  runLongProfile();
  ::SendMessageW(result, EM_LINESCROLL, 0, -1000);
  ASSERT_EQ(::SendMessageW(result, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  logic->retranslate();
  pump();
  EXPECT_EQ(::SendMessageW(result, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// Counts the times the system says a window was hidden, as a screen reader
// hears it, while this lives.
class HideEvents {
 public:
  explicit HideEvents(HWND watched) {
    watched_ = watched;
    hidden_ = 0;
    // An out-of-context hook delivers events through this thread's message queue, so they are
    // counted only while messages are pumped.
    hook_ = ::SetWinEventHook(EVENT_OBJECT_HIDE, EVENT_OBJECT_HIDE, nullptr, heard,
                              ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  }
  ~HideEvents() {
    if (hook_ != nullptr) ::UnhookWinEvent(hook_);
    // Cleared so events arriving after this point count for no window.
    watched_ = nullptr;
  }
  HideEvents(const HideEvents&) = delete;
  HideEvents& operator=(const HideEvents&) = delete;
  bool hooked() const { return hook_ != nullptr; }
  int hidden() const { return hidden_; }

 private:
  static void CALLBACK heard(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
    // OBJID_WINDOW limits the count to the window itself, not its caret or scroll bars.
    if (window == watched_ && object == OBJID_WINDOW) ++hidden_;
  }
  inline static HWND watched_ = nullptr;
  inline static int hidden_ = 0;
  HWINEVENTHOOK hook_ = nullptr;
};

TEST_F(CheckPageWindowTest, ARunNeverHidesTheResultBoxAndLeavesTheCaretWhereTheUserPutIt) {
  HWND result = control(page_ids::kResult);
  std::vector<std::string> hosts;
  for (int i = 0; i < 30; ++i)
    hosts.push_back("host-" + std::to_string(i));
  applyProfiles({profile("Thirty", hosts)});
  {
    HideEvents events(result);
    ASSERT_TRUE(events.hooked());
    click(page_ids::kRun);
    finishRun();
    // The extra pump delivers hide events still queued for the out-of-context hook.
    pump();
    EXPECT_EQ(events.hidden(), 0) << "a screen reader lost the box";
  }
  const std::wstring shown = win::widen(textOf(result));
  ASSERT_EQ(shown, win::widen(withCrLf(logic->text())));

  auto selection = [&] {
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(result, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                   reinterpret_cast<LPARAM>(&end));
    return std::pair<DWORD, DWORD>{start, end};
  };
  auto firstLine = [&] { return ::SendMessageW(result, EM_GETFIRSTVISIBLELINE, 0, 0); };
  // The run left the caret at the end, with the end in view.
  const auto atEnd = static_cast<DWORD>(shown.size());
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{atEnd, atEnd}));
  EXPECT_GT(firstLine(), 0);

  // The user reads a line near the top: the next run leaves the caret,
  // the selection and the view there.
  ::SetFocus(result);
  ::SendMessageW(result, EM_SETSEL, 5, 9);
  ::SendMessageW(result, EM_LINESCROLL, 0, -1000);
  ASSERT_EQ(firstLine(), 0);
  click(page_ids::kRun);
  ::SetFocus(result);
  finishRun();
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{5, 9}));
  EXPECT_EQ(firstLine(), 0);

  // Back at the end, the caret follows the report again.
  const auto length = static_cast<DWORD>(::GetWindowTextLengthW(result));
  ::SendMessageW(result, EM_SETSEL, length, length);
  // One more host makes the next report longer, so an end that moved is told apart from one that
  // stayed.
  applyProfiles({profile("Longer", [&] {
    auto more = hosts;
    more.push_back("host-30");
    return more;
  }())});
  click(page_ids::kRun);
  ::SetFocus(result);
  finishRun();
  const auto grown = static_cast<DWORD>(::GetWindowTextLengthW(result));
  ASSERT_GT(grown, length);
  EXPECT_EQ(selection(), (std::pair<DWORD, DWORD>{grown, grown}));
  EXPECT_GT(firstLine(), 0);
}

TEST_F(CheckPageWindowTest, ALanguageSwitchDuringARunRetitlesTheTable) {
  probes.hold("slow");
  applyProfiles({profile("Basic", {"slow", "fast"})});
  click(page_ids::kRun);
  // Both items are called; "fast" passes while "slow" holds its slot until the stop.
  ASSERT_TRUE(probes.waitForCalls(2));
  queue.runAll();
  pump();

  ASSERT_FALSE(i18n::Use("id"));
  page->relabel();
  // The profiles are reapplied after the switch, as a language change would.
  logic->setProfiles(host.opts.profiles);
  logic->retranslate();
  pump();
  EXPECT_EQ(columnTitle(table(), 2), "Hasil");
  EXPECT_EQ(columnTitle(table(), 0), i18n::T("check.col_status"));
  EXPECT_EQ(textOf(control(page_ids::kRun)), "Jalankan");
  EXPECT_EQ(textOf(control(page_ids::kPing)), "Ping") << "quick-test captions never change";
  EXPECT_EQ(cueOf(control(page_ids::kHost)), i18n::T("check.cue"));
  expectTableShowsModel("after the switch");
  EXPECT_EQ(cellOf(table(), 1, 0), statusCell(probe::Status::Pass));
  EXPECT_NE(cellOf(table(), 1, 0).find("Berhasil"), std::string::npos);
  // The run goes on: Stop still works and the rows end stopped or passed.
  EXPECT_EQ(buttons(), (Buttons{false, false, true, true}));
  // The longer caption fits its button.
  EXPECT_GE(placeOf(control(page_ids::kRun), page->handle()).width,
            scaleToDpi(kPageButtonMaxWidth, dpi));
  // Stopping ends the held row Stopped; the row that passed keeps Pass.
  click(page_ids::kStop);
  finishRun();
  EXPECT_EQ(cellOf(table(), 0, 0), statusCell(probe::Status::Stopped));
}

TEST_F(CheckPageWindowTest, EnterInTheHostBoxPingsAndABadTcpTargetFocusesIt) {
  HWND hostBox = control(page_ids::kHost);
  ::SetWindowTextW(hostBox, L"  127.0.0.1:8080 ");
  ::SetFocus(hostBox);
  // As the keyboard delivers it, through the dialog navigation.
  ::PostMessageW(hostBox, WM_KEYDOWN, VK_RETURN, 1);
  ::PostMessageW(hostBox, WM_CHAR, L'\r', 1);
  pump();
  ASSERT_EQ(rows(), 1);
  // The Ping quick test uses the trimmed host without the port part.
  EXPECT_EQ(cellOf(table(), 0, 1), "[Ping] 127.0.0.1");
  finishRun();
  EXPECT_EQ(cellOf(table(), 0, 0), statusCell(probe::Status::Pass));
  // The Enter character was consumed and not typed into the box.
  EXPECT_EQ(textOf(hostBox), "  127.0.0.1:8080 ") << "Enter typed nothing";

  ::SetWindowTextW(hostBox, L"nas");
  ::SetFocus(table());
  // A TCP target needs host:port; without one the page flashes the format and moves the focus back
  // to the host box.
  click(page_ids::kTcp);
  ASSERT_FALSE(host.flashes.empty());
  EXPECT_EQ(host.flashes.back(), i18n::T("check.tcp_format"));
  EXPECT_EQ(::GetFocus(), hostBox);

  ::SetWindowTextW(hostBox, L"nas:+443");
  click(page_ids::kTcp);
  // The port is read as 443 despite its plus sign.
  EXPECT_EQ(cellOf(table(), 0, 1), "[TCP] nas:443");
  finishRun();
}

}  // namespace
}  // namespace vexo::gui::testing
