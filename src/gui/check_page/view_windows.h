#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "gui/check_page/checklist_model.h"
#include "gui/check_page/layout.h"
#include "gui/check_page/view.h"
#include "gui/toolkit/appearance_windows.h"
#include "gui/toolkit/control_ids.h"
#include "gui/toolkit/control_set_windows.h"
#include "gui/toolkit/handles_windows.h"
#include "gui/toolkit/layout.h"
#include "gui/toolkit/page_windows.h"

// The check page on Win32: its controls in a container window of their own,
// placed by the page's layout. It shows what the page's logic tells it and
// hands the user's actions to that logic; the checklist table is a virtual
// list view that asks the logic's model for every cell it draws.
namespace vexo::gui {

class CheckPageLogic;

class CheckPageWindow final : public CheckPageView, public PageWindow, private ChecklistListener {
 public:
  // The container's window class, by the name outside tools already know.
  inline static constexpr const wchar_t* kClassName = L"VexoTestPage";

  // The page's controls, one row each (below the class).
  static const ControlRow<CheckPageWindow> kControls[];

  // Makes the page's container, hidden, as child `controlId` of `parent`,
  // with every control in it, in the interface font (owned by the caller,
  // kept alive while set; the system's when null). Needs the common
  // controls of version 6.
  static WithError<std::unique_ptr<CheckPageWindow>> create(HWND parent, int controlId,
                                                            HFONT interfaceFont = nullptr);
  CheckPageWindow(const CheckPageWindow&) = delete;
  CheckPageWindow& operator=(const CheckPageWindow&) = delete;
  ~CheckPageWindow() override;

  // From now on the user's actions go to `logic`, and the table shows its
  // model. The logic must outlive the page or be disconnected first.
  void connect(CheckPageLogic& logic);
  void disconnect();

  HWND handle() const { return container_.get(); }
  // A control by its layout id; null when there is none.
  HWND control(std::string_view id) const;

  // The interface font (owned by the caller, kept alive while set) and the
  // DPI. The result box keeps its own font, made for that DPI.
  void setFont(HFONT interfaceFont, int dpi) override;
  // Under a high-contrast theme the table's statuses keep the system's
  // colours. The appearance must outlive the page.
  void setAppearance(const Appearance& appearance);
  // The Status column's width in pixels, as wide as the widest status of
  // the language in force.
  int statusColumnPixels() const;
  // The page's content in 96-DPI units, measured in its font.
  Node layout() const override;
  // Puts the container at `area` (pixels, in its parent's coordinates) and
  // the controls inside it.
  void place(const Rect& area) override;
  void show(bool visible) override;
  // The texts of the labels and buttons from the current language. The
  // logic's retranslate does the cue banner and the column titles.
  void relabel() override;

  // CheckPageView
  std::string hostText() const override;
  void focusHost() override;
  void setHostCue(const std::string& cue) override;
  void setProfileEntries(const std::vector<std::string>& entries, int selected) override;
  int selectedProfile() const override;
  void setProfileBoxEnabled(bool enabled) override;
  void setQuickTestsEnabled(bool enabled) override;
  void setRunEnabled(bool enabled) override;
  void setStopEnabled(bool enabled) override;
  void setColumnTitles(const std::array<std::string, kChecklistColumns>& titles) override;
  void showReport(const std::string& text) override;

 private:
  CheckPageWindow() = default;
  Error make(HWND parent, int controlId, HFONT interfaceFont);

  static LRESULT CALLBACK containerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR subclass, DWORD_PTR data);
  static LRESULT CALLBACK resultProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR subclass, DWORD_PTR data);
  LRESULT onNotify(NMHDR& header);
  LRESULT onCustomDraw(NMLVCUSTOMDRAW& draw);
  void onCommand(int id, int notification);

  // The controls' actions, as kControls names them.
  void quickTestClicked(std::string_view id);
  // A quick-test button's row: its caption is its kind's label.
  static constexpr ControlRow<CheckPageWindow> quickTestRow(const QuickTest& quick, int number) {
    return {.id = quick.id,
            .number = number,
            .kind = ControlKind::Button,
            .className = L"BUTTON",
            .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
            .caption = quick.caption,
            .action = &CheckPageWindow::quickTestClicked};
  }
  void runClicked(std::string_view);
  void stopClicked(std::string_view);
  void copyClicked(std::string_view);

  Size measure(std::string_view id) const;
  Size measureNow(const Control& control) const;
  void placeControls();
  void sizeColumns();

  // ChecklistListener
  void rowChanged(std::size_t row) override;
  void rowsReset() override;

  WindowHandle container_;
  ControlSet controls_;
  CheckPageLogic* logic_ = nullptr;
  HFONT font_ = nullptr;
  const Appearance* appearance_ = &systemAppearance();
  FontHandle resultFont_;
  int dpi_ = 96;
  // The text handed to the table for its last question.
  std::wstring cell_;
  // What the result box holds, so that a new report replaces only the part
  // that changed.
  std::wstring report_;
};

namespace check_page_rows {
inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
inline constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr DWORD kLabel = kChild | SS_LEFT | SS_NOPREFIX;

}  // namespace check_page_rows

// The page's controls, one row each, in the order of the keyboard focus.
// The view makes them from here, the layout (check_page/layout.h) places
// them by their ids, relabel() gives them the texts of the language in
// force, and a click runs the row's action. The logic sets the cue banner,
// the profiles and the table's column titles.
inline constexpr ControlRow<CheckPageWindow> CheckPageWindow::kControls[] = {
    {.id = page_ids::kHostLabel,
     .number = 1501,
     .kind = ControlKind::Label,
     .style = check_page_rows::kLabel,
     .textKey = "check.host_label"},
    {.id = page_ids::kHost,
     .number = 1502,
     .className = L"EDIT",
     .style = check_page_rows::kChild | WS_TABSTOP | ES_AUTOHSCROLL,
     .extended = WS_EX_CLIENTEDGE},
    quickTestRow(kQuickTests[0], 1503),
    quickTestRow(kQuickTests[1], 1504),
    quickTestRow(kQuickTests[2], 1505),
    quickTestRow(kQuickTests[3], 1506),
    {.id = page_ids::kProfileLabel,
     .number = 1507,
     .kind = ControlKind::Label,
     .style = check_page_rows::kLabel,
     .textKey = "check.profile_label"},
    {.id = page_ids::kProfiles,
     .number = 1508,
     .className = WC_COMBOBOXW,
     .style = check_page_rows::kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST},
    {.id = page_ids::kRun,
     .number = 1509,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = check_page_rows::kButton,
     .textKey = "check.run",
     .action = &CheckPageWindow::runClicked},
    // Stop works only while a run goes on.
    {.id = page_ids::kStop,
     .number = 1510,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = check_page_rows::kButton | WS_DISABLED,
     .textKey = "check.stop",
     .action = &CheckPageWindow::stopClicked},
    {.id = page_ids::kTable,
     .number = 1511,
     .className = WC_LISTVIEWW,
     .style = check_page_rows::kChild | WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL |
              LVS_SHOWSELALWAYS | LVS_NOSORTHEADER,
     .extended = WS_EX_CLIENTEDGE},
    {.id = page_ids::kResult,
     .number = 1512,
     .className = L"EDIT",
     .style = check_page_rows::kChild | WS_TABSTOP | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE |
              ES_READONLY | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_NOHIDESEL,
     .extended = WS_EX_CLIENTEDGE},
    {.id = page_ids::kCopy,
     .number = 1513,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = check_page_rows::kButton,
     .textKey = "check.copy_result",
     .action = &CheckPageWindow::copyClicked},
};

// Every control sits in the page's own container.
constexpr bool madeInThePage() {
  for (const ControlRow<CheckPageWindow>& row : CheckPageWindow::kControls) {
    if (!row.parent.empty()) return false;
  }
  return true;
}
static_assert(madeInThePage(), "the check page has no inner containers");

// Control identifiers of the page's children, from their rows. Outside
// programs that drive the window (the end-to-end tests) find the controls
// by them.
namespace page_control_ids {
inline constexpr auto kNumbers = numbersOf(CheckPageWindow::kControls);
static_assert(allDistinct(kNumbers));

// The number of a control in the table; an id it lacks does not compile.
consteval int number(std::string_view id) {
  const auto found = numberOf(kNumbers, id);
  if (!found) throw "no control number for this id";
  return *found;
}

constexpr bool quickTestsNumbered() {
  for (const QuickTest& quick : kQuickTests) {
    if (!numberOf(kNumbers, quick.id)) return false;
  }
  return true;
}
static_assert(quickTestsNumbered(), "every quick-test button has a row");

inline constexpr int kProfiles = number(page_ids::kProfiles);
inline constexpr int kRun = number(page_ids::kRun);
inline constexpr int kTable = number(page_ids::kTable);
inline constexpr int kCopy = number(page_ids::kCopy);
}  // namespace page_control_ids

}  // namespace vexo::gui
