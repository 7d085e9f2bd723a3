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

// Control identifiers of the page's children, by layout id. Outside
// programs that drive the window (the end-to-end tests) find the controls
// by them.
namespace page_control_ids {
inline constexpr std::array<ControlNumber, 13> kNumbers{{
    {page_ids::kHostLabel, 1501},
    {page_ids::kHost, 1502},
    {page_ids::kPing, 1503},
    {page_ids::kTracert, 1504},
    {page_ids::kDns, 1505},
    {page_ids::kTcp, 1506},
    {page_ids::kProfileLabel, 1507},
    {page_ids::kProfiles, 1508},
    {page_ids::kRun, 1509},
    {page_ids::kStop, 1510},
    {page_ids::kTable, 1511},
    {page_ids::kResult, 1512},
    {page_ids::kCopy, 1513},
}};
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
static_assert(quickTestsNumbered(), "every quick-test button has a number");

inline constexpr int kHostLabel = number(page_ids::kHostLabel);
inline constexpr int kHost = number(page_ids::kHost);
inline constexpr int kPing = number(page_ids::kPing);
inline constexpr int kTracert = number(page_ids::kTracert);
inline constexpr int kDns = number(page_ids::kDns);
inline constexpr int kTcp = number(page_ids::kTcp);
inline constexpr int kProfileLabel = number(page_ids::kProfileLabel);
inline constexpr int kProfiles = number(page_ids::kProfiles);
inline constexpr int kRun = number(page_ids::kRun);
inline constexpr int kStop = number(page_ids::kStop);
inline constexpr int kTable = number(page_ids::kTable);
inline constexpr int kResult = number(page_ids::kResult);
inline constexpr int kCopy = number(page_ids::kCopy);
}  // namespace page_control_ids

class CheckPageWindow final : public CheckPageView, public PageWindow, private ChecklistListener {
 public:
  // The container's window class, by the name outside tools already know.
  inline static constexpr const wchar_t* kClassName = L"VexoTestPage";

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
  HWND add(NewControl wanted);

  static LRESULT CALLBACK containerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK hostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                   UINT_PTR subclass, DWORD_PTR data);
  static LRESULT CALLBACK resultProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                     UINT_PTR subclass, DWORD_PTR data);
  LRESULT onNotify(NMHDR& header);
  LRESULT onCustomDraw(NMLVCUSTOMDRAW& draw);
  void onCommand(int id, int notification);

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

}  // namespace vexo::gui
