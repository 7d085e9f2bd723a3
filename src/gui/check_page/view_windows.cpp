#include "gui/check_page/view_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "base/win_util_windows.h"
#include "gui/check_page/layout.h"
#include "gui/check_page/logic.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/fonts_windows.h"
#include "gui/toolkit/text_change.h"

namespace vexo::gui {
namespace {

namespace pid = page_control_ids;

constexpr UINT_PTR kHostSubclass = 1;
constexpr UINT_PTR kResultSubclass = 2;
// The result box's font, whatever the interface font is.
constexpr const char* kResultFace = "Consolas";
constexpr int kResultPoints = 10;
// The height of the profile box's open list, in 96-DPI units.
constexpr int kDropDownHeight = 200;
// The result box takes reports of any length.
constexpr WPARAM kResultLimit = 0x7FFFFFFE;

COLORREF toColorRef(const Rgb& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// Keeps a control from drawing while its content changes, and redraws it
// once at the end of the scope: a shown edit box redraws its view and
// scroll bars at every change it is told. The control stays shown, so a
// screen reader keeps its place in it.
class QuietWhileChanging {
 public:
  explicit QuietWhileChanging(HWND control)
      // Turning drawing on again shows a control: one the page keeps hidden
      // is left alone.
      : control_(control != nullptr && (::GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0
                     ? control
                     : nullptr) {
    if (control_ != nullptr) ::SendMessageW(control_, WM_SETREDRAW, FALSE, 0);
  }
  ~QuietWhileChanging() {
    if (control_ == nullptr) return;
    ::SendMessageW(control_, WM_SETREDRAW, TRUE, 0);
    ::RedrawWindow(control_, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE);
  }
  QuietWhileChanging(const QuietWhileChanging&) = delete;
  QuietWhileChanging& operator=(const QuietWhileChanging&) = delete;

 private:
  HWND control_;
};

}  // namespace

WithError<std::unique_ptr<CheckPageWindow>> CheckPageWindow::create(HWND parent, int controlId,
                                                                    HFONT interfaceFont) {
  std::unique_ptr<CheckPageWindow> page(new CheckPageWindow());
  if (Error e = page->make(parent, controlId, interfaceFont)) return {nullptr, e};
  return {std::move(page), {}};
}

CheckPageWindow::~CheckPageWindow() {
  disconnect();
  container_.reset();
}

Error CheckPageWindow::make(HWND parent, int controlId, HFONT interfaceFont) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  if (Error e = registerWindowClass(kClassName, containerProc, nullptr, 0)) return e;
  // The container takes part in the keyboard's way through the controls.
  HWND container = ::CreateWindowExW(
      WS_EX_CONTROLPARENT, kClassName, L"", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 0, 0, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)), instance, this);
  if (container == nullptr) return lastError("CreateWindowExW(check page)");
  if (UINT dpi = ::GetDpiForWindow(container); dpi != 0) dpi_ = static_cast<int>(dpi);

  // Creation order is the order of the keyboard focus.
  for (const ControlRow<CheckPageWindow>& row : kControls)
    controls_.add(container_.get(), row.made());
  if (controls_.failure()) return controls_.failure();
  ::SetWindowSubclass(control(page_ids::kHost), hostProc, kHostSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
  HWND table = control(page_ids::kTable);
  ::SendMessageW(table, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  // The titles are the logic's to set.
  for (int column = 0; column < kChecklistColumns; ++column) {
    wchar_t none[] = L"";
    LVCOLUMNW header{};
    header.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    header.fmt = LVCFMT_LEFT;
    header.pszText = none;
    header.iSubItem = column;
    ::SendMessageW(table, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                   reinterpret_cast<LPARAM>(&header));
  }
  HWND result = control(page_ids::kResult);
  ::SendMessageW(result, EM_SETLIMITTEXT, kResultLimit, 0);
  ::SetWindowSubclass(result, resultProc, kResultSubclass, 0);

  controls_.relabel();
  setFont(interfaceFont != nullptr ? interfaceFont
                                   : reinterpret_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT)),
          dpi_);
  return {};
}

HWND CheckPageWindow::control(std::string_view id) const {
  return controls_.window(id);
}

void CheckPageWindow::connect(CheckPageLogic& logic) {
  disconnect();
  logic_ = &logic;
  logic.model().setListener(this);
  rowsReset();
}

void CheckPageWindow::disconnect() {
  if (logic_ == nullptr) return;
  logic_->model().setListener(nullptr);
  logic_ = nullptr;
  ::SendMessageW(control(page_ids::kTable), LVM_SETITEMCOUNT, 0, 0);
}

// Window procedures ---------------------------------------------------------

LRESULT CALLBACK CheckPageWindow::containerProc(HWND window, UINT message, WPARAM wparam,
                                                LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<CheckPageWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->container_.reset(window);
  }
  auto* self = reinterpret_cast<CheckPageWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  switch (message) {
    case WM_COMMAND:
      self->onCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_NOTIFY:
      return self->onNotify(*reinterpret_cast<NMHDR*>(lparam));
    case WM_SIZE:
      self->placeControls();
      return 0;
    case WM_CLOSE:
      // A multi-line edit asks its parent to close on Escape, as if it sat
      // in a dialog: the page never closes.
      return 0;
    case WM_NEXTDLGCTL:
      // The window moves the focus on through all its pages.
      return ::SendMessageW(::GetAncestor(window, GA_ROOT), message, wparam, lparam);
    case WM_NCDESTROY:
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      // Destroyed with its parent: nothing is left to destroy.
      self->container_.release();
      self->controls_.forgetWindows();
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK CheckPageWindow::resultProc(HWND window, UINT message, WPARAM wparam,
                                             LPARAM lparam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE: {
      // The report is read, not typed: Tab, Shift+Tab and Escape belong to
      // the keyboard's way through the window, not to the box, which would
      // otherwise keep Tab and close its page on Escape.
      LRESULT code = ::DefSubclassProc(window, message, wparam, lparam);
      const auto* pending = reinterpret_cast<const MSG*>(lparam);
      if (pending != nullptr && pending->message == WM_KEYDOWN &&
          (pending->wParam == VK_TAB || pending->wParam == VK_ESCAPE)) {
        code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
      }
      return code & ~static_cast<LRESULT>(DLGC_WANTTAB);
    }
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, resultProc, kResultSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

LRESULT CALLBACK CheckPageWindow::hostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                           UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<CheckPageWindow*>(data);
  switch (message) {
    case WM_GETDLGCODE:
      // Enter belongs to the host box, not to the dialog navigation.
      if (lparam != 0) {
        const auto* msg = reinterpret_cast<const MSG*>(lparam);
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
          return ::DefSubclassProc(window, message, wparam, lparam) | DLGC_WANTALLKEYS;
        }
      }
      break;
    case WM_KEYDOWN:
      if (wparam == VK_RETURN) {
        if (self->logic_ != nullptr) self->logic_->enterInHostBox();
        return 0;
      }
      break;
    case WM_CHAR:
      // The Enter character would only beep in a single-line box.
      if (wparam == L'\r') return 0;
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, hostProc, kHostSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

void CheckPageWindow::onCommand(int id, int notification) {
  if (logic_ == nullptr || notification != BN_CLICKED) return;
  runAction(kControls, *this, id);
}

void CheckPageWindow::quickTestClicked(std::string_view id) {
  for (const QuickTest& quick : kQuickTests) {
    if (quick.id == id) logic_->runManual(quick.type);
  }
}

void CheckPageWindow::runClicked(std::string_view) {
  logic_->runSelected();
}

void CheckPageWindow::stopClicked(std::string_view) {
  logic_->stop();
}

void CheckPageWindow::copyClicked(std::string_view) {
  logic_->copyResult();
}

LRESULT CheckPageWindow::onNotify(NMHDR& header) {
  if (header.idFrom != static_cast<UINT_PTR>(pid::kTable)) return 0;
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      auto& info = reinterpret_cast<NMLVDISPINFOW&>(header);
      if ((info.item.mask & LVIF_TEXT) == 0 || info.item.pszText == nullptr ||
          info.item.cchTextMax <= 0) {
        return 0;
      }
      cell_.clear();
      if (logic_ != nullptr && info.item.iItem >= 0) {
        cell_ = win::widen(
            logic_->model().value(static_cast<std::size_t>(info.item.iItem), info.item.iSubItem));
      }
      const size_t room = static_cast<size_t>(info.item.cchTextMax) - 1;
      const size_t length = std::min(cell_.size(), room);
      std::copy_n(cell_.data(), length, info.item.pszText);
      info.item.pszText[length] = L'\0';
      return 0;
    }
    case NM_CUSTOMDRAW:
      return onCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW&>(header));
    case NM_SETFOCUS: {
      // The table shows its focus on a row: the first, when none has it.
      HWND table = header.hwndFrom;
      if (::SendMessageW(table, LVM_GETITEMCOUNT, 0, 0) > 0 &&
          ::SendMessageW(table, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED) < 0) {
        LVITEMW row{};
        row.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        row.state = LVIS_FOCUSED | LVIS_SELECTED;
        ::SendMessageW(table, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&row));
      }
      return 0;
    }
    default:
      return 0;
  }
}

LRESULT CheckPageWindow::onCustomDraw(NMLVCUSTOMDRAW& draw) {
  switch (draw.nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT:
      return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM: {
      CellStyle style{static_cast<std::size_t>(draw.nmcd.dwItemSpec), draw.iSubItem, std::nullopt};
      // Under a high-contrast theme the statuses keep the theme's colours;
      // their marks and words tell them apart.
      if (logic_ != nullptr && !appearance_->highContrast()) logic_->model().styleCell(style);
      // The list view keeps the colour of the cell before: a cell without
      // a colour of its own gets the normal one back.
      draw.clrText = style.textColour ? toColorRef(*style.textColour) : CLR_DEFAULT;
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

// The table ------------------------------------------------------------------

void CheckPageWindow::rowChanged(std::size_t row) {
  const auto index = static_cast<WPARAM>(row);
  ::SendMessageW(control(page_ids::kTable), LVM_REDRAWITEMS, index, static_cast<LPARAM>(index));
}

void CheckPageWindow::rowsReset() {
  HWND table = control(page_ids::kTable);
  const std::size_t rows = logic_ != nullptr ? logic_->model().rowCount() : 0;
  ::SendMessageW(table, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
  ::InvalidateRect(table, nullptr, FALSE);
}

int CheckPageWindow::statusColumnPixels() const {
  HWND table = control(page_ids::kTable);
  int widest = 0;
  if (table != nullptr) {
    WindowDc dc(table);
    Selection font(dc.get(), reinterpret_cast<HFONT>(::SendMessageW(table, WM_GETFONT, 0, 0)));
    for (const std::string& text : allStatusCellTexts()) {
      widest = std::max(widest, static_cast<int>(textExtent(dc.get(), win::widen(text)).cx));
    }
  }
  // A unit more, so that rounding to units and back never cuts a pixel.
  return scaleToDpi(statusColumnWidth(unitsFromPixels(widest, dpi_) + 1), dpi_);
}

void CheckPageWindow::sizeColumns() {
  HWND table = control(page_ids::kTable);
  const int status = statusColumnPixels();
  const int item = scaleToDpi(kItemColumnWidth, dpi_);
  RECT client{};
  ::GetClientRect(table, &client);
  // The last column takes what the first two leave.
  const int rest = std::max(static_cast<int>(client.right) - status - item, scaleToDpi(60, dpi_));
  ::SendMessageW(table, LVM_SETCOLUMNWIDTH, 0, status);
  ::SendMessageW(table, LVM_SETCOLUMNWIDTH, 1, item);
  ::SendMessageW(table, LVM_SETCOLUMNWIDTH, 2, rest);
}

// Fonts and layout -------------------------------------------------------------

void CheckPageWindow::setAppearance(const Appearance& appearance) {
  appearance_ = &appearance;
  ::InvalidateRect(control(page_ids::kTable), nullptr, FALSE);
}

void CheckPageWindow::setFont(HFONT interfaceFont, int dpi) {
  font_ = interfaceFont;
  dpi_ = dpi;
  controls_.dropMeasures();
  resultFont_ = makeFont(kResultFace, kResultPoints, dpi, FontWeight::Normal, FontPitch::Fixed);
  for (const Control& c : controls_.all()) {
    const HFONT font = c.id == page_ids::kResult ? resultFont_.get() : font_;
    ::SendMessageW(c.window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  placeControls();
}

Size CheckPageWindow::measure(std::string_view id) const {
  return controls_.measure(id, [this](const Control& c) { return measureNow(c); });
}

Size CheckPageWindow::measureNow(const Control& c) const {
  auto units = [&](SIZE size) {
    return Size{unitsFromPixels(size.cx, dpi_), unitsFromPixels(size.cy, dpi_)};
  };
  if (c.id == page_ids::kProfiles) {
    // A drop-down list is as high as its font makes it.
    RECT r{};
    ::GetWindowRect(c.window, &r);
    return units(SIZE{0, r.bottom - r.top});
  }
  WindowDc dc(c.window);
  if (!dc) return {};
  Selection font(dc.get(), font_);
  const SIZE extent = textExtent(dc.get(), win::widen(windowText(c.window)));
  switch (c.kind) {
    case ControlKind::Label:
      return units(extent);
    case ControlKind::Button:
      return buttonSize(c.window, extent, dpi_);
    default:
      return {};
  }
}

Node CheckPageWindow::layout() const {
  return checkPageLayout([this](std::string_view id) { return measure(id); });
}

void CheckPageWindow::place(const Rect& area) {
  HWND container = container_.get();
  if (container == nullptr) return;
  RECT before{};
  ::GetClientRect(container, &before);
  ::SetWindowPos(container, nullptr, area.x, area.y, area.width, area.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  // A container that changed size placed its controls on WM_SIZE; one that
  // did not gets no WM_SIZE, and the layout may have changed all the same.
  if (before.right == area.width && before.bottom == area.height) placeControls();
}

void CheckPageWindow::placeControls() {
  HWND container = container_.get();
  if (container == nullptr) return;
  RECT client{};
  ::GetClientRect(container, &client);
  const Placement placed = layOut(
      layout(), {0, 0, static_cast<int>(client.right), static_cast<int>(client.bottom)}, dpi_);
  const bool moved = controls_.place(placed, [this](const Control& c, const Rect& r) {
    // The profile box's height includes its open list.
    if (c.id == page_ids::kProfiles) {
      return ControlPlace{{r.x, r.y, r.width, r.height + scaleToDpi(kDropDownHeight, dpi_)}, false};
    }
    return ControlPlace{r};
  });
  sizeColumns();
  // What the controls left behind is painted over with the background.
  if (moved)
    ::RedrawWindow(container, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void CheckPageWindow::show(bool visible) {
  ::ShowWindow(container_.get(), visible ? SW_SHOWNA : SW_HIDE);
}

void CheckPageWindow::relabel() {
  controls_.relabel();
  placeControls();
}

// CheckPageView -----------------------------------------------------------------

std::string CheckPageWindow::hostText() const {
  return windowText(control(page_ids::kHost));
}

void CheckPageWindow::focusHost() {
  focusControl(control(page_ids::kHost));
}

void CheckPageWindow::setHostCue(const std::string& cue) {
  const std::wstring wide = win::widen(cue);
  ::SendMessageW(control(page_ids::kHost), EM_SETCUEBANNER, FALSE,
                 reinterpret_cast<LPARAM>(wide.c_str()));
}

void CheckPageWindow::setProfileEntries(const std::vector<std::string>& entries, int selected) {
  HWND box = control(page_ids::kProfiles);
  ::SendMessageW(box, CB_RESETCONTENT, 0, 0);
  for (const std::string& entry : entries) {
    const std::wstring wide = win::widen(entry);
    ::SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  }
  ::SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

int CheckPageWindow::selectedProfile() const {
  return static_cast<int>(::SendMessageW(control(page_ids::kProfiles), CB_GETCURSEL, 0, 0));
}

void CheckPageWindow::setProfileBoxEnabled(bool enabled) {
  enableControl(control(page_ids::kProfiles), enabled);
}

void CheckPageWindow::setQuickTestsEnabled(bool enabled) {
  for (const QuickTest& quick : kQuickTests)
    enableControl(control(quick.id), enabled);
}

void CheckPageWindow::setRunEnabled(bool enabled) {
  enableControl(control(page_ids::kRun), enabled);
}

void CheckPageWindow::setStopEnabled(bool enabled) {
  enableControl(control(page_ids::kStop), enabled);
}

void CheckPageWindow::setColumnTitles(const std::array<std::string, kChecklistColumns>& titles) {
  HWND table = control(page_ids::kTable);
  HWND header = reinterpret_cast<HWND>(::SendMessageW(table, LVM_GETHEADER, 0, 0));
  const int columns = static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
  for (int column = 0; column < kChecklistColumns && column < columns; ++column) {
    std::wstring title = win::widen(titles[static_cast<size_t>(column)]);
    LVCOLUMNW header{};
    header.mask = LVCF_TEXT;
    header.pszText = title.data();
    ::SendMessageW(table, LVM_SETCOLUMNW, static_cast<WPARAM>(column),
                   reinterpret_cast<LPARAM>(&header));
  }
}

void CheckPageWindow::showReport(const std::string& text) {
  HWND result = control(page_ids::kResult);
  std::wstring wide = win::widen(text);
  const std::size_t from = changedFrom(std::wstring_view(report_), std::wstring_view(wide));
  // The same report again leaves the box as the user scrolled it.
  if (from == report_.size() && from == wide.size()) return;
  // A run rewrites the report at every step. Setting the whole text makes
  // the box lay out every line again and jump to its top; replacing what
  // follows the first change leaves the lines before it alone. A caret at
  // the end stays there and the box shows the end of the report; the user
  // reading elsewhere keeps the caret, the selection and the view.
  DWORD start = 0;
  DWORD end = 0;
  ::SendMessageW(result, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
  const SelectionAfterChange kept = selectionAfterChange({start, end}, report_.size(), wide.size());
  const LRESULT firstLine = ::SendMessageW(result, EM_GETFIRSTVISIBLELINE, 0, 0);
  {
    QuietWhileChanging quiet(result);
    ::SendMessageW(result, EM_SETSEL, from, static_cast<LPARAM>(report_.size()));
    ::SendMessageW(result, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide.c_str() + from));
    ::SendMessageW(result, EM_SETSEL, kept.selection.start,
                   static_cast<LPARAM>(kept.selection.end));
    if (kept.followEnd) {
      ::SendMessageW(result, EM_SCROLLCARET, 0, 0);
    } else {
      const LRESULT nowFirst = ::SendMessageW(result, EM_GETFIRSTVISIBLELINE, 0, 0);
      ::SendMessageW(result, EM_LINESCROLL, 0, firstLine - nowFirst);
    }
  }
  report_ = std::move(wide);
}

}  // namespace vexo::gui
