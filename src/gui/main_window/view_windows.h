#pragma once

#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/error.h"
#include "gui/check_page/access.h"
#include "gui/main_window/layout.h"
#include "gui/main_window/logic.h"
#include "gui/main_window/view.h"
#include "gui/toolkit/appearance_windows.h"
#include "gui/toolkit/control_set_windows.h"
#include "gui/toolkit/focus_windows.h"
#include "gui/toolkit/handles_windows.h"
#include "gui/toolkit/layout.h"
#include "gui/toolkit/owner_drawn_windows.h"
#include "gui/toolkit/page_windows.h"
#include "gui/toolkit/ui_queue_windows.h"

// The main window on Win32: it makes the controls, places them where the
// window's layout says, draws the tabs, forwards the user's actions to the
// window logic and shows what the logic tells it.
namespace vexo::gui {

// The check page as the main window holds it: its logic, made with the
// window's own, and the maker of its view, which the window calls when the
// page is first shown or a run needs it. A window without one has an empty
// second tab.
struct CheckPageParts {
  std::unique_ptr<CheckPageAccess> logic;
  PageWindowMaker makeView;
};

// Where the keyboard focus goes when a page is selected.
enum class FocusMove {
  Stay,      // Where it is (the window opens).
  IntoPage,  // Into the page shown (Ctrl+Tab, a click on a tab).
  ToTab,     // To the selected tab (an arrow key on the tab row).
};

// The interface font and the tabs' fonts at one DPI.
struct WindowFonts {
  std::string family;
  FontHandle ui;
  // Made at the first paint of a tab; dropped with the family.
  FontHandle tabRegular;
  FontHandle tabBold;
};

class MainWindow final : public WindowView {
 public:
  inline static constexpr const wchar_t* kClassName = L"VexoMainWindow";
  // Child windows that the window paints itself (the tabs and the strip
  // under them), and the containers of the pages.
  inline static constexpr const wchar_t* kPaintedClass = L"VexoPainted";
  inline static constexpr const wchar_t* kPageClass = L"VexoPage";

  // The window's controls, one row each (below the class).
  static const ControlRow<MainWindow> kControls[];

  struct Startup {
    // Ends the thread's message loop when the window is destroyed.
    bool quitOnDestroy = true;
    // How the window is first shown (a ShowWindow command).
    int show = SW_SHOWNORMAL;
  };

  // The window's view, with nothing on the screen yet: its logic is made
  // over it, and then it opens. The queue wakes the window's thread; the
  // appearance says whether the system asks for high contrast (the
  // system's own when none is given). Both must outlive the window.
  static std::unique_ptr<MainWindow> make(WindowQueue& queue,
                                          const Appearance* appearance = nullptr);
  // Makes the window, shows it and starts its logic (made over this view):
  // its texts, the first update and the automatic refresh. What the first
  // paint does not need waits until the window is drawn: the first
  // update's work and the automatic refresh start at the first moment the
  // window's thread has nothing else to do (started() tells when), and the
  // check page's view is made when it is first shown or a run needs it.
  Error open(std::unique_ptr<WindowLogic> logic, CheckPageParts checkPage, Startup startup);
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;
  ~MainWindow() override;

  // For the message loop: the keyboard shortcuts and the keys that move
  // between controls. True when the message has been dealt with.
  bool translate(MSG& msg);
  // The window has closed: a run of the check page is stopped and waited
  // for, within the limit; true when none is left running.
  bool stopRun(std::chrono::nanoseconds limit);
  // Makes the check page's view unless it is made; says in the status line
  // why it could not be.
  void makeCheckPage();

  HWND handle() const { return window_.get(); }
  // The work held back from before the first paint has started.
  bool started() const { return start_.started; }
  // A control by its layout id, or the status bar by "status"; null when
  // there is none.
  HWND control(std::string_view id) const;
  int dpi() const { return dpi_; }
  Page currentPage() const { return page_; }
  WindowLogic& logic() { return *logic_; }
  // The tooltip text of a control, or of the status line for the status
  // bar; empty when it has none.
  std::string tooltip(HWND control) const;
  // The layout as it is now, for the area above the status bar.
  Node layout() const;
  Rect layoutArea() const;
  // The natural size of a control in 96-DPI units in the window's font.
  Size measure(std::string_view id) const;

  void selectTab(Page page, FocusMove focus = FocusMove::IntoPage);
  // What the first part of the status bar shows, also while the window
  // draws it itself.
  const std::string& statusLine() const { return status_.line; }
  // The status bar's first part is too narrow for the whole status line.
  bool statusLineCut() const { return status_.cut; }
  const CreditLink& creditLink() const { return status_.credit; }

  // WindowView
  void setTitle(const std::string& title) override;
  void setRow(std::string_view row, const std::string& text, const std::string& tooltip) override;
  void showAdapters(const std::vector<std::string>& items, int selected,
                    const std::string& title) override;
  void focusAdapterSelector() override;
  void setStatus(const std::string& text, bool credit) override;
  void setStatusTip(const std::string& tooltip) override;
  void setRefreshEnabled(bool enabled) override;
  void setAutoRefreshLabel(const std::string& text) override;
  void setLinkButton(bool visible, const std::string& caption, const std::string& tooltip) override;
  void setLanguageButton(const std::string& text, const std::string& tooltip) override;
  void setInterfaceFont(const std::string& family) override;
  void relabel() override;
  void layoutCurrentPage() override;

 private:
  MainWindow(WindowQueue& queue, const Appearance& appearance);

  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK paintedProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK pageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK selectorProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                       UINT_PTR subclass, DWORD_PTR data);
  static LRESULT CALLBACK copyButtonProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR subclass, DWORD_PTR data);
  LRESULT onMessage(UINT message, WPARAM wparam, LPARAM lparam);

  // Making and starting.
  Error create();
  HWND add(HWND parent, NewControl wanted);
  // Makes the rows of kControls whose container is `container` (empty: the
  // window) as children of `parent`.
  void addRows(HWND parent, std::string_view container);
  // Makes the label, value and copy button of each of `rows`, numbered
  // from their place `firstPlace` on.
  void addInfoRows(HWND page, std::span<const std::string_view> rows, std::size_t firstPlace);
  // Runs what the start held back until the window was drawn.
  void finishStart();
  void onCommand(int id, int notification, HWND control);

  // Fonts and colours.
  void makeFonts();
  // Hands the fonts to the controls; a window not yet shown has nothing to
  // paint again.
  enum class Repaint { No, Yes };
  void applyFonts(Repaint repaint = Repaint::Yes);
  HFONT tabFont(bool bold);
  HFONT selectorFont() const;
  void onSystemColours(UINT message, WPARAM wparam, LPARAM lparam);
  void paintChild(HWND child, HDC dc);
  bool drawItem(const DRAWITEMSTRUCT& item);

  // Layout, size and place on the screen.
  void relayout();
  Size measureNow(const Control& control) const;
  // The smallest outer size of the window for this layout at its DPI, or
  // at another DPI it is about to take.
  Size minimumWindowSize(const Node& root) const { return minimumWindowSize(root, dpi_); }
  Size minimumWindowSize(const Node& root, int dpi) const;
  // The smallest size the user may give the window, for WM_GETMINMAXINFO.
  Size minimumTrackSize() const;
  void placeStatusBar();
  // Centres the window on the work area of the monitor under the pointer,
  // at that monitor's DPI and never larger than the work area.
  void placeOnScreen();
  void onDpiChanged(int dpi, const RECT& suggested);
  // The window's size at a DPI it is about to take, for the system's
  // suggestion (WM_GETDPISCALEDSIZE).
  Size dpiScaledSize(int dpi, Size pending) const;

  // Texts and tips.
  void setText(HWND control, const std::string& text);
  void setTooltip(HWND control, const std::string& text);
  // Registers a control's tip with the tooltip window.
  void addTool(HWND control, const std::string& text);
  // The tooltip window and its tools, made once the window is drawn.
  void makeTooltips();
  void updateStatusTip();

  // The tab row and the popup lists.
  void onTabKey(HWND tab, unsigned key);
  // A page chosen by a screen reader, after its call has returned: the
  // focus moves as a click would move it, or onto the tab when asked or
  // when it is on the tab row already.
  void selectTabLater(Page page, bool focusTab);
  void showLanguageMenu();
  void showAdapterMenu();

  // The controls' actions, as kControls names them.
  void refreshClicked(std::string_view);
  void copyAllClicked(std::string_view);
  void saveClicked(std::string_view);
  void languageClicked(std::string_view);
  void linkClicked(std::string_view);
  void selectorClicked(std::string_view);

  // What screen readers are told of the self-drawn controls.
  std::optional<LRESULT> tabAccessible(HWND tab, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> selectorAccessible(HWND selector, WPARAM wparam, LPARAM lparam);
  std::optional<LRESULT> copyButtonAccessible(HWND button, WPARAM wparam, LPARAM lparam);

  // What the window was made with and how far its start has come.
  struct Start {
    Startup how;
    // Set once the window is made whole; a window destroyed while it is
    // being made ends no message loop, so that the box that reports the
    // failure stays up.
    bool opened = false;
    // The work held back from before the first paint has started.
    bool started = false;
  };
  // The controls' tips.
  struct Tooltips {
    // Made once the window is drawn.
    HWND window = nullptr;
    // Each control's tip, as last set.
    std::map<HWND, std::string> texts;
  };
  // The status bar: its first part shows the status line, drawn as a link
  // while it is the credit.
  struct StatusBar {
    explicit StatusBar(std::wstring credit) : credit(std::move(credit)) {}
    HWND bar = nullptr;
    CreditLink credit;
    std::string line;
    // The status line's tooltip as the logic gave it.
    std::string tip;
    // The first part is too narrow for the whole line.
    bool cut = false;
  };
  // The self-drawn adapter selector, as the logic last showed it.
  struct AdapterSelector {
    std::vector<std::string> items;
    int selected = 0;
    // The adapter list is open, for screen readers.
    bool listOpen = false;
    // The title font, bold; made at its first paint.
    mutable FontHandle font;
  };
  // What laying the window out needs to know between two layouts.
  struct LayoutState {
    bool linkVisible = false;
    // The window is being made larger for its controls.
    bool growing = false;
    // The window takes the rectangle suggested with a new DPI.
    bool dpiChanging = false;
    // While held, the controls are not placed: the window is made and given
    // its texts first, and laid out once at the end.
    int holds = 0;
    // The client size of the last resize, so that a resize to the same size
    // (as the window is shown) does not lay out again.
    std::optional<Size> clientSize;
    // Where texts are measured; made at the first measuring.
    mutable std::optional<MemoryDc> measuring;
  };
  // The popup lists (languages, adapters) and their fonts.
  struct Menus {
    explicit Menus(const Appearance& appearance) : popup(fonts, appearance) {}
    MenuFonts fonts;
    PopupList popup;
  };
  // The check page's logic and, once made, its view, which goes first.
  struct CheckPage {
    CheckPageParts parts;
    std::unique_ptr<PageWindow> view;
  };
  struct AcceleratorsDeleter {
    void operator()(HACCEL table) const { ::DestroyAcceleratorTable(table); }
  };

  WindowQueue& queue_;
  const Appearance& appearance_;
  Start start_;
  // The logic and the pages.
  std::unique_ptr<WindowLogic> logic_;
  CheckPage checkPage_;
  Page page_ = Page::Info;
  // The window and what is in it.
  WindowHandle window_;
  int dpi_ = 96;
  WindowFonts fonts_;
  ControlSet controls_;
  std::unique_ptr<std::remove_pointer_t<HACCEL>, AcceleratorsDeleter> accelerators_;
  FocusKeeper focus_;
  LayoutState layout_;
  Tooltips tooltips_;
  StatusBar status_;
  AdapterSelector selector_;
  Menus menus_{appearance_};
};

namespace main_window_rows {
inline constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
inline constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
inline constexpr DWORD kLabel = kChild | SS_RIGHT | SS_NOPREFIX;
}  // namespace main_window_rows

// The window's controls, one row each. Within a container the rows are in
// the order of the keyboard focus. The view makes the controls from here,
// the layout (main_window/layout.h) places them by their ids, relabel()
// gives them the texts and tips of the language in force, and a click runs
// the row's action. The information rows (a label, a value and a copy
// button for each of kSharedRows and kDetailRows, around the adapter's
// two controls) are made per row instead, numbered by their place
// (control_ids_windows.h).
inline constexpr ControlRow<MainWindow> MainWindow::kControls[] = {
    // The tab row; a tab is selected by a click or a key, not a command.
    {.id = ids::kTabInfo,
     .number = 1010,
     .kind = ControlKind::Painted,
     .className = kPaintedClass,
     .style = main_window_rows::kChild,
     .textKey = "tab.info"},
    {.id = ids::kTabCheck,
     .number = 1011,
     .kind = ControlKind::Painted,
     .className = kPaintedClass,
     .style = main_window_rows::kChild,
     .textKey = "tab.check"},
    {.id = ids::kTabStrip,
     .number = 1012,
     .kind = ControlKind::Painted,
     .className = kPaintedClass,
     .style = main_window_rows::kChild},
    // The pages' containers; the first page is shown at the start.
    {.id = ids::kInfoPage,
     .number = 1020,
     .kind = ControlKind::Page,
     .className = kPageClass,
     .style = main_window_rows::kChild | WS_CLIPCHILDREN,
     .extended = WS_EX_CONTROLPARENT},
    {.id = ids::kCheckPage,
     .number = 1021,
     .kind = ControlKind::Page,
     .className = kPageClass,
     .style = WS_CHILD | WS_CLIPCHILDREN,
     .extended = WS_EX_CONTROLPARENT},
    // The adapter's label and selector, between the shared rows and the
    // adapter's own.
    {.id = ids::kAdapterLabel,
     .number = 1006,
     .kind = ControlKind::Label,
     .style = main_window_rows::kLabel,
     .textKey = "row.adapter_select",
     .parent = ids::kInfoPage},
    {.id = ids::kAdapterSelector,
     .number = 1007,
     .kind = ControlKind::Selector,
     .className = L"BUTTON",
     .style = main_window_rows::kChild | WS_TABSTOP | BS_OWNERDRAW,
     .tipKey = "adapter.tip",
     .action = &MainWindow::selectorClicked,
     .parent = ids::kInfoPage},
    // The bottom bar.
    {.id = ids::kRefresh,
     .number = 1001,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = main_window_rows::kButton,
     .textKey = "btn.refresh",
     .action = &MainWindow::refreshClicked,
     .shortcut = {.key = VK_F5}},
    {.id = ids::kCopyAll,
     .number = 1002,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = main_window_rows::kButton,
     .textKey = "btn.copy_all",
     .tipKey = "btn.copy_all.tip",
     .action = &MainWindow::copyAllClicked},
    {.id = ids::kSave,
     .number = 1009,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = main_window_rows::kButton,
     .textKey = "btn.save",
     .tipKey = "btn.save.tip",
     .action = &MainWindow::saveClicked,
     .shortcut = {.modifiers = FCONTROL, .key = 'S'}},
    // The logic names the language and the link.
    {.id = ids::kLanguage,
     .number = 1003,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = main_window_rows::kButton,
     .action = &MainWindow::languageClicked},
    // Hidden until the options name a link.
    {.id = ids::kLink,
     .number = 1004,
     .kind = ControlKind::Button,
     .className = L"BUTTON",
     .style = main_window_rows::kButton & ~static_cast<DWORD>(WS_VISIBLE),
     .action = &MainWindow::linkClicked},
    {.id = ids::kAutoRefresh,
     .number = 1005,
     .kind = ControlKind::Label,
     .style = main_window_rows::kLabel},
    // Below the layout; its parts are the window's to draw.
    {.id = ids::kStatusBar,
     .number = 1008,
     .className = STATUSCLASSNAMEW,
     .style = main_window_rows::kChild | SBARS_SIZEGRIP},
};

// The view makes the rows of the window and of the information page (a row
// in any other container would never be made).
constexpr bool madeInKnownContainers() {
  for (const ControlRow<MainWindow>& row : MainWindow::kControls) {
    if (!row.parent.empty() && row.parent != ids::kInfoPage) return false;
  }
  return true;
}
static_assert(madeInKnownContainers(), "a row's container is the window or the information page");

}  // namespace vexo::gui
