#include "gui/main_window/view_windows.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <utility>

#include "app/version.h"
#include "base/win_util_windows.h"
#include "gui/main_window/brand.h"
#include "gui/main_window/control_ids_windows.h"
#include "gui/main_window/layout.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/owner_drawn.h"
#include "i18n/i18n.h"

namespace vexo::gui {
namespace {

namespace cid = control_ids;

// Child windows that the window paints itself (the tabs and the strip
// under them), and the containers of the two pages.
constexpr const wchar_t* kPaintedClass = L"VexoPainted";
constexpr const wchar_t* kPageClass = L"VexoPage";

// The id of the status bar for `control`.
constexpr std::string_view kStatusBarId = "status";

// Colours of a tab when it is the selected one and when it is not.
struct TabColours {
  COLORREF selectedBack;
  COLORREF selectedText;
  COLORREF otherBack;
  COLORREF otherText;
};
constexpr std::array<TabColours, 2> kTabColours{{
    {RGB(0x1F, 0x6F, 0xD1), RGB(0xFF, 0xFF, 0xFF), RGB(0xD9, 0xE6, 0xF8), RGB(0x1F, 0x4E, 0x8C)},
    {RGB(0x1E, 0x8E, 0x3E), RGB(0xFF, 0xFF, 0xFF), RGB(0xD8, 0xF0, 0xDE), RGB(0x1E, 0x6B, 0x31)},
}};
constexpr std::array<std::string_view, 2> kTabKeys{"tab.info", "tab.check"};

constexpr int kInterfacePoints = 10;
constexpr int kTabPoints = 12;
// The widest a tooltip gets before it wraps, in 96-DPI units.
constexpr int kTooltipWidth = 480;
// The tool of the status line in the status bar's tooltip.
constexpr UINT_PTR kStatusTool = 1;
constexpr UINT_PTR kSelectorSubclass = 1;
// Room in the adapter selector besides its text: the inset, the arrow's
// column and the border, in 96-DPI units.
constexpr int kSelectorPadding = 8 + 26 + 2;

HFONT makeFont(const std::string& family, int points, int dpi, bool bold) {
  const std::wstring face = win::widen(family);
  return ::CreateFontW(-::MulDiv(points, dpi, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                       FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       CLEARTYPE_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face.c_str());
}

int tabIndex(int controlId) {
  return controlId == cid::kTabCheck ? 1 : 0;
}

// The row keys in the order of their control identifiers.
std::vector<std::string_view> allRows() {
  std::vector<std::string_view> rows(kSharedRows.begin(), kSharedRows.end());
  rows.insert(rows.end(), kDetailRows.begin(), kDetailRows.end());
  return rows;
}

}  // namespace

MainWindow::MainWindow(const MainWindowServices& services, app::options opts, Startup startup)
    : queue_(services.ui), startup_(startup), credit_(win::widen(kCreditText)) {
  if (services.probes != nullptr) {
    pageServices_.emplace(TestPageServices{services.clock, services.tasks, services.ui,
                                           services.network, *services.probes});
  }
  logic_.emplace(*this,
                 WindowServices{services.clock, services.timers, services.tasks, services.ui,
                                services.clipboard, services.browser, services.network,
                                services.settings, pageServices_ ? pageSlot_ : services.testPage},
                 std::move(opts));
}

MainWindow::~MainWindow() {
  // The page's view lets go of its logic, which goes first.
  pageSlot_.attach(nullptr);
  if (testPage_) testPage_->disconnect();
  // Destroying the window closes the queue, which runs what is still
  // waiting while the logic is there to take it.
  window_.reset();
}

WithError<std::unique_ptr<MainWindow>> MainWindow::open(const MainWindowServices& services,
                                                        app::options opts, Startup startup) {
  std::unique_ptr<MainWindow> window(new MainWindow(services, std::move(opts), startup));
  if (Error e = window->create()) return {nullptr, e};
  if (Error e = window->logic_->start()) {
    // The window works without automatic refreshes; say why they are off.
    window->logic_->status(i18n::T("common.error", e.text()));
  }
  ::ShowWindow(window->handle(), startup.show);
  ::UpdateWindow(window->handle());
  return {std::move(window), {}};
}

Error MainWindow::create() {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Without the icon resource the window keeps the default icon.
  HICON icon = static_cast<HICON>(
      ::LoadImageW(instance, MAKEINTRESOURCEW(2), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
  if (Error e = registerWindowClass(kClassName, windowProc, icon, CS_HREDRAW | CS_VREDRAW))
    return e;
  if (Error e = registerWindowClass(kPaintedClass, paintedProc, nullptr, CS_HREDRAW | CS_VREDRAW))
    return e;
  if (Error e = registerWindowClass(kPageClass, pageProc, nullptr, CS_HREDRAW | CS_VREDRAW))
    return e;

  const std::wstring title = win::widen(logic_->title());
  HWND window = ::CreateWindowExW(
      0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, CW_USEDEFAULT,
      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
  if (window == nullptr) return lastError("CreateWindowExW");
  queue_.waker().setWindow(window);
  if (UINT dpi = ::GetDpiForWindow(window); dpi != 0) dpi_ = static_cast<int>(dpi);
  fonts_.family = logic_->interfaceFont();
  makeFonts();

  tooltips_ =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
  if (tooltips_ == nullptr) return lastError("CreateWindowExW(tooltips)");

  // Creation order is the order of the keyboard focus.
  for (int i = 0; i < 2; ++i) {
    addControl(std::string(i == 0 ? ids::kTabInfo : ids::kTabCheck), Kind::Painted, window,
               kPaintedClass, WS_CHILD | WS_VISIBLE, i == 0 ? cid::kTabInfo : cid::kTabCheck,
               std::string(kTabKeys[static_cast<size_t>(i)]));
  }
  addControl(std::string(ids::kTabStrip), Kind::Painted, window, kPaintedClass,
             WS_CHILD | WS_VISIBLE, cid::kTabStrip);
  HWND infoPage = addControl(std::string(ids::kInfoPage), Kind::Page, window, kPageClass,
                             WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, cid::kInfoPage);
  HWND checkPage = addControl(std::string(ids::kCheckPage), Kind::Page, window, kPageClass,
                              WS_CHILD | WS_CLIPCHILDREN, cid::kCheckPage);
  if (Error e = makeTestPage(checkPage)) return e;

  const std::string loading = i18n::T("common.loading");
  const std::vector<std::string_view> rows = allRows();
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = rows[i];
    const int place = static_cast<int>(i);
    if (i == kSharedRows.size()) {
      addControl(std::string(ids::kAdapterLabel), Kind::Label, infoPage, L"STATIC",
                 WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_NOPREFIX, cid::kAdapterLabel,
                 "row.adapter_select");
      HWND selector = addControl(std::string(ids::kAdapterSelector), Kind::Selector, infoPage,
                                 L"BUTTON", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                 cid::kAdapterSelector, {}, "adapter.tip");
      ::SetWindowSubclass(selector, selectorProc, kSelectorSubclass,
                          reinterpret_cast<DWORD_PTR>(this));
    }
    addControl(rowLabelId(key), Kind::Label, infoPage, L"STATIC",
               WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_NOPREFIX, cid::kRowLabelBase + place,
               std::string(key));
    HWND edit = addControl(rowEditId(key), Kind::Edit, infoPage, L"EDIT",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
                           cid::kRowEditBase + place);
    setText(edit, loading);
    addControl(rowCopyId(key), Kind::Button, infoPage, L"BUTTON",
               WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, cid::kRowCopyBase + place,
               "common.copy");
  }

  const DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
  addControl(std::string(ids::kRefresh), Kind::Button, window, L"BUTTON", button, cid::kRefresh,
             "btn.refresh");
  addControl(std::string(ids::kCopyAll), Kind::Button, window, L"BUTTON", button, cid::kCopyAll,
             "btn.copy_all", "btn.copy_all.tip");
  addControl(std::string(ids::kLanguage), Kind::Button, window, L"BUTTON", button, cid::kLanguage);
  // Hidden until the options name a link.
  addControl(std::string(ids::kLink), Kind::Button, window, L"BUTTON",
             button & ~static_cast<DWORD>(WS_VISIBLE), cid::kLink);
  addControl(std::string(ids::kAutoRefresh), Kind::Label, window, L"STATIC",
             WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_NOPREFIX, cid::kAutoRefresh);

  statusBar_ = ::CreateWindowExW(
      0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(cid::kStatusBar)), instance, nullptr);
  if (statusBar_ == nullptr) return lastError("CreateWindowExW(status bar)");
  credit_.attach(statusBar_);
  if (controlsFailed_) return controlsFailed_;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = statusBar_;
  tool.uId = kStatusTool;
  tool.lpszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));

  std::array<ACCEL, 2> keys{{
      {FVIRTKEY, VK_F5, cid::kCommandRefresh},
      {FVIRTKEY | FCONTROL, VK_TAB, cid::kCommandOtherTab},
  }};
  accelerators_.reset(::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size())));

  // Until the logic names them, the texts are the catalog's.
  relabel();
  applyFonts();
  const std::wstring version = L"v" + win::widen(app::kVersion);
  ::SendMessageW(statusBar_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(version.c_str()));
  selectTab(0);

  // The window's size at its DPI, centred on the work area of the monitor
  // under the mouse pointer.
  ::SetWindowPos(window, nullptr, 0, 0, scaleToDpi(kMainWindowSize.width, dpi_),
                 scaleToDpi(kMainWindowSize.height, dpi_), SWP_NOZORDER | SWP_NOACTIVATE);
  centerOnScreen(window);
  relayout();
  return {};
}

Error MainWindow::makeTestPage(HWND container) {
  // Without the tests to run the page stays empty.
  if (!pageServices_ || container == nullptr) return {};
  auto made = TestPageWindow::create(container, cid::kCheckPageContent);
  if (made.error) return made.error;
  testPage_ = std::move(made.value);
  pageHost_.emplace(*logic_);
  pageLogic_.emplace(*testPage_, *pageServices_);
  pageLogic_->connect(*pageHost_);
  testPage_->connect(*pageLogic_);
  pageSlot_.attach(&*pageLogic_);
  testPage_->show(true);
  return {};
}

HWND MainWindow::addControl(std::string id, Kind kind, HWND parent, const wchar_t* className,
                            DWORD style, int controlId, std::string textKey, std::string tipKey) {
  // Pages take part in the keyboard's way through the controls; values sit
  // in a sunken frame.
  const DWORD extended = kind == Kind::Page   ? WS_EX_CONTROLPARENT
                         : kind == Kind::Edit ? WS_EX_CLIENTEDGE
                                              : 0;
  HWND control = ::CreateWindowExW(extended, className, L"", style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(controlId)),
                                   ::GetModuleHandleW(nullptr), this);
  if (control == nullptr) {
    if (!controlsFailed_) controlsFailed_ = lastError("CreateWindowExW(control)");
    return nullptr;
  }
  controls_.push_back({std::move(id), control, kind, std::move(textKey), std::move(tipKey)});
  return control;
}

const MainWindow::Control* MainWindow::find(std::string_view id) const {
  for (const Control& c : controls_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const MainWindow::Control* MainWindow::find(HWND window) const {
  for (const Control& c : controls_) {
    if (c.window == window) return &c;
  }
  return nullptr;
}

HWND MainWindow::control(std::string_view id) const {
  if (id == kStatusBarId) return statusBar_;
  const Control* c = find(id);
  return c ? c->window : nullptr;
}

// Window procedures ---------------------------------------------------------

LRESULT CALLBACK MainWindow::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    self->window_.reset(window);
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(window, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // The system has destroyed the window; nothing is left to destroy.
    self->window_.release();
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  return self->onMessage(message, wparam, lparam);
}

LRESULT MainWindow::onMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND window = window_.get();
  switch (message) {
    case kUiQueueMessage:
      queue_.queue().drain();
      return 0;
    case WM_COMMAND:
      onCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_SIZE:
      placeStatusBar();
      relayout();
      return 0;
    case WM_GETMINMAXINFO: {
      const Size smallest = minimumWindowSize(layout());
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = smallest.width;
      info->ptMinTrackSize.y = smallest.height;
      return 0;
    }
    case WM_DRAWITEM:
      if (drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_MEASUREITEM:
      if (popup_.measure(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // A click on the status line while the pointer is on its link goes
      // to the logic.
      if (header->hwndFrom == statusBar_ && header->code == NM_CLICK &&
          reinterpret_cast<const NMMOUSE*>(lparam)->dwItemSpec == 0 && credit_.hover()) {
        logic_->clickStatusText();
        return TRUE;
      }
      break;
    }
    case WM_DPICHANGED:
      onDpiChanged(LOWORD(wparam), *reinterpret_cast<RECT*>(lparam));
      return 0;
    case WM_DESTROY:
      // Work still queued runs now, while the controls exist; later posts
      // are refused.
      queue_.queue().close();
      if (startup_.quitOnDestroy) ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::paintedProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    ::SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self != nullptr) {
    switch (message) {
      case WM_PAINT: {
        PaintDc dc(window);
        if (dc) self->paintChild(window, dc.get());
        return 0;
      }
      case WM_PRINTCLIENT:
        self->paintChild(window, reinterpret_cast<HDC>(wparam));
        return 0;
      case WM_ERASEBKGND:
        // Painting covers every pixel.
        return 1;
      case WM_SIZE:
        ::InvalidateRect(window, nullptr, FALSE);
        return 0;
      case WM_LBUTTONDOWN: {
        const int id = ::GetDlgCtrlID(window);
        if (id == cid::kTabInfo || id == cid::kTabCheck) self->selectTab(tabIndex(id));
        return 0;
      }
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::pageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The main window answers for the controls of its pages.
  if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_DRAWITEM) {
    return ::SendMessageW(::GetParent(window), message, wparam, lparam);
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::selectorProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                          UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  switch (message) {
    case WM_GETDLGCODE: {
      // The arrow keys step through the adapters instead of moving the
      // focus, and Return opens the list instead of pressing a default
      // button.
      const auto* pending = reinterpret_cast<const MSG*>(lparam);
      return selectorDialogCode(pending != nullptr && pending->message == WM_KEYDOWN &&
                                pending->wParam == VK_RETURN);
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The border shows whether the selector has the focus.
      ::InvalidateRect(window, nullptr, TRUE);
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      switch (selectorKeyAction(static_cast<unsigned>(wparam), message == WM_SYSKEYDOWN)) {
        case SelectorAction::OpenList:
          self->showAdapterMenu();
          return 0;
        case SelectorAction::First:
          self->logic_->moveAdapter(AdapterMove::First);
          return 0;
        case SelectorAction::Last:
          self->logic_->moveAdapter(AdapterMove::Last);
          return 0;
        case SelectorAction::Previous:
          self->logic_->moveAdapter(AdapterMove::Previous);
          return 0;
        case SelectorAction::Next:
          self->logic_->moveAdapter(AdapterMove::Next);
          return 0;
        case SelectorAction::PassOn:
          break;
      }
      break;
    }
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, selectorProc, kSelectorSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

bool MainWindow::translate(MSG& msg) {
  HWND window = window_.get();
  if (window == nullptr) return false;
  if (accelerators_ && ::TranslateAcceleratorW(window, accelerators_.get(), &msg)) return true;
  return ::IsDialogMessageW(window, &msg) != 0;
}

// Actions --------------------------------------------------------------------

void MainWindow::onCommand(int id, int notification, HWND) {
  // Buttons report clicks; the shortcuts come as commands of their own.
  if (id == cid::kCommandRefresh) {
    logic_->refresh();
    return;
  }
  if (id == cid::kCommandOtherTab) {
    selectTab(1 - curTab_);
    return;
  }
  if (notification != BN_CLICKED) return;
  switch (id) {
    case cid::kRefresh:
      logic_->refresh();
      return;
    case cid::kCopyAll:
      logic_->copyAll();
      return;
    case cid::kLanguage:
      showLanguageMenu();
      return;
    case cid::kLink:
      logic_->openLink();
      return;
    case cid::kAdapterSelector:
      showAdapterMenu();
      return;
    default:
      break;
  }
  const std::vector<std::string_view> rows = allRows();
  if (id >= cid::kRowCopyBase && id < cid::kRowCopyBase + static_cast<int>(rows.size())) {
    const Control* edit = find(rowEditId(rows[static_cast<size_t>(id - cid::kRowCopyBase)]));
    // Whatever the row shows is copied, "Loading…" included.
    if (edit != nullptr) logic_->copy(windowText(edit->window));
  }
}

void MainWindow::showLanguageMenu() {
  const LanguageMenu menu = logic_->languageMenu();
  std::vector<std::wstring> names;
  for (const std::string& name : menu.names)
    names.push_back(win::widen(name));
  RECT button{};
  ::GetWindowRect(control(ids::kLanguage), &button);
  // A popup menu closes properly only when its owner is in front.
  ::SetForegroundWindow(window_.get());
  const int chosen =
      popup_.show(window_.get(), std::move(names), menu.current, POINT{button.left, button.bottom},
                  static_cast<int>(button.right - button.left));
  if (chosen >= 0) logic_->chooseLanguage(chosen);
}

void MainWindow::showAdapterMenu() {
  if (adapterItems_.empty()) return;
  std::vector<std::wstring> items;
  for (const std::string& item : adapterItems_)
    items.push_back(win::widen(item));
  HWND selector = control(ids::kAdapterSelector);
  RECT area{};
  ::GetWindowRect(selector, &area);
  ::SetForegroundWindow(window_.get());
  const int chosen =
      popup_.show(window_.get(), std::move(items), adapterSelected_, POINT{area.left, area.bottom},
                  static_cast<int>(area.right - area.left));
  if (chosen >= 0) logic_->selectAdapter(chosen);
  // The focus comes back to the selector, also when nothing was chosen.
  ::SetFocus(selector);
}

bool MainWindow::drawItem(const DRAWITEMSTRUCT& item) {
  if (item.hwndItem == statusBar_ && item.hwndItem != nullptr) {
    if (item.itemID != 0 || !credit_.shown()) return false;
    credit_.draw(item);
    return true;
  }
  HWND selector = control(ids::kAdapterSelector);
  if (item.CtlType == ODT_BUTTON && item.hwndItem == selector) {
    // The title is the selector's own text, which showAdapters keeps.
    paintSelector(selector, item.hDC, item.rcItem, win::widen(windowText(selector)),
                  selectorFont());
    return true;
  }
  return popup_.draw(window_.get(), item);
}

HFONT MainWindow::selectorFont() const {
  if (!selectorFont_) selectorFont_.reset(makeFont(fonts_.family, kInterfacePoints, dpi_, true));
  return selectorFont_.get();
}

void MainWindow::selectTab(int page) {
  curTab_ = page == 1 ? 1 : 0;
  HWND window = window_.get();
  for (int i = 0; i < 2; ++i) {
    ::InvalidateRect(control(i == 0 ? ids::kTabInfo : ids::kTabCheck), nullptr, FALSE);
  }
  ::InvalidateRect(control(ids::kTabStrip), nullptr, FALSE);
  ::ShowWindow(control(curTab_ == 0 ? ids::kInfoPage : ids::kCheckPage), SW_SHOWNA);
  ::ShowWindow(control(curTab_ == 0 ? ids::kCheckPage : ids::kInfoPage), SW_HIDE);
  relayout();
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Painting -------------------------------------------------------------------

HFONT MainWindow::tabFont(bool bold) {
  FontHandle& font = bold ? fonts_.tabBold : fonts_.tabRegular;
  if (!font) font.reset(makeFont(fonts_.family, kTabPoints, dpi_, bold));
  return font.get();
}

void MainWindow::paintChild(HWND child, HDC dc) {
  RECT area{};
  ::GetClientRect(child, &area);
  const int id = ::GetDlgCtrlID(child);
  const TabColours& current = kTabColours[static_cast<size_t>(curTab_)];
  if (id == cid::kTabStrip) {
    BrushHandle brush(::CreateSolidBrush(current.selectedBack));
    if (brush) ::FillRect(dc, &area, brush.get());
    return;
  }
  const int index = tabIndex(id);
  const bool selected = index == curTab_;
  const TabColours& colours = kTabColours[static_cast<size_t>(index)];
  BrushHandle brush(::CreateSolidBrush(selected ? colours.selectedBack : colours.otherBack));
  if (brush) ::FillRect(dc, &area, brush.get());
  const std::wstring text = win::widen(windowText(child));
  Selection font(dc, tabFont(selected));
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, selected ? colours.selectedText : colours.otherText);
  ::DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

// Fonts and layout -------------------------------------------------------------

void MainWindow::makeFonts() {
  measured_.clear();
  credit_.dropFont();
  fonts_.ui.reset(makeFont(fonts_.family, kInterfacePoints, dpi_, false));
  // The tabs make theirs again at their next paint.
  fonts_.tabRegular.reset();
  fonts_.tabBold.reset();
  selectorFont_.reset();
  menuFonts_.setFamily(fonts_.family);
}

void MainWindow::applyFonts() {
  const auto font = reinterpret_cast<WPARAM>(fonts_.ui.get());
  for (const Control& c : controls_) {
    if (c.kind != Kind::Painted && c.kind != Kind::Page) {
      ::SendMessageW(c.window, WM_SETFONT, font, FALSE);
    }
    ::InvalidateRect(c.window, nullptr, TRUE);
  }
  if (statusBar_ != nullptr) ::SendMessageW(statusBar_, WM_SETFONT, font, TRUE);
  if (tooltips_ != nullptr) {
    ::SendMessageW(tooltips_, WM_SETFONT, font, FALSE);
    ::SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, scaleToDpi(kTooltipWidth, dpi_));
  }
  if (testPage_) testPage_->setFont(fonts_.ui.get(), dpi_);
  placeStatusBar();
}

Node MainWindow::layout() const {
  MainLayoutInput input;
  input.measure = [this](std::string_view id) { return measure(id); };
  input.page = curTab_;
  input.linkVisible = linkVisible_;
  if (testPage_) input.checkPage = testPage_->layout();
  return mainWindowLayout(input);
}

Rect MainWindow::layoutArea() const {
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  RECT status{};
  if (statusBar_ != nullptr && ::IsWindowVisible(statusBar_)) ::GetWindowRect(statusBar_, &status);
  return {0, 0, static_cast<int>(client.right),
          std::max(0, static_cast<int>(client.bottom - (status.bottom - status.top)))};
}

Size MainWindow::measure(std::string_view id) const {
  const Control* c = find(id);
  if (c == nullptr) return {};
  // A size holds until the control's text, the font or the DPI changes.
  if (const auto known = measured_.find(id); known != measured_.end()) return known->second;
  const Size size = measureNow(*c);
  measured_.emplace(std::string(id), size);
  return size;
}

Size MainWindow::measureNow(const Control& control) const {
  WindowDc dc(control.window);
  if (!dc) return {};
  Selection font(dc.get(), fonts_.ui.get());
  auto extent = [&](const std::string& text) { return textExtent(dc.get(), win::widen(text)); };
  auto units = [&](SIZE size) {
    return Size{unitsFromPixels(size.cx, dpi_), unitsFromPixels(size.cy, dpi_)};
  };
  switch (control.kind) {
    case Kind::Label:
      return units(extent(windowText(control.window)));
    case Kind::Button:
      return buttonSize(control.window, extent(windowText(control.window)), dpi_);
    case Kind::Selector: {
      // The title is drawn in bold.
      Selection bold(dc.get(), selectorFont());
      LONG widest = extent(windowText(control.window)).cx;
      for (const std::string& item : adapterItems_) {
        widest = std::max(widest, extent(item).cx);
      }
      Size size = units(SIZE{widest, 0});
      size.width += kSelectorPadding;
      return size;
    }
    default:
      return {};
  }
}

Size MainWindow::minimumWindowSize(const Node& root) const {
  HWND window = window_.get();
  RECT frame{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
                             FALSE, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)),
                             static_cast<UINT>(dpi_));
  RECT status{};
  if (statusBar_ != nullptr) ::GetWindowRect(statusBar_, &status);
  const Size needed = minimumSize(root, dpi_);
  // Never smaller than the window's minimum, nor than its controls need
  // at this DPI.
  return {std::max(scaleToDpi(kMainWindowMinimum.width, dpi_),
                   needed.width + static_cast<int>(frame.right - frame.left)),
          std::max(scaleToDpi(kMainWindowMinimum.height, dpi_),
                   needed.height + static_cast<int>(frame.bottom - frame.top) +
                       static_cast<int>(status.bottom - status.top))};
}

void MainWindow::relayout() {
  HWND window = window_.get();
  if (window == nullptr) return;
  const Node root = layout();
  // Texts that grew (another language, a longer caption) may need more room
  // than the window has: it grows, as far as the screen lets it, so that
  // nothing is cut. The resize lays the window out again.
  if (!growing_ && !::IsIconic(window) && !::IsZoomed(window)) {
    const Size smallest = minimumWindowSize(root);
    RECT outer{};
    ::GetWindowRect(window, &outer);
    const int width = static_cast<int>(outer.right - outer.left);
    const int height = static_cast<int>(outer.bottom - outer.top);
    if (width < smallest.width || height < smallest.height) {
      growing_ = true;
      ::SetWindowPos(window, nullptr, 0, 0, std::max(width, smallest.width),
                     std::max(height, smallest.height), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      growing_ = false;
    }
  }
  const Placement placed = layOut(root, layoutArea(), dpi_);
  const auto page = placed.find(ids::kInfoPage);
  HWND infoPage = control(ids::kInfoPage);
  bool moved = false;
  for (const Control& c : controls_) {
    const auto found = placed.find(c.id);
    if (found == placed.end()) continue;
    Rect r = found->second;
    // Controls of the information page sit in its container.
    HWND parent = ::GetParent(c.window);
    if (parent == infoPage && page != placed.end()) r = r.relativeTo(page->second);
    RECT now{};
    ::GetWindowRect(c.window, &now);
    ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&now), 2);
    if (now.left == r.x && now.top == r.y && now.right - now.left == r.width &&
        now.bottom - now.top == r.height) {
      continue;
    }
    // The old pixels are not moved along: right-aligned and centred texts
    // would come out cut, so the control paints itself anew.
    ::SetWindowPos(c.window, nullptr, r.x, r.y, r.width, r.height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    moved = true;
  }
  // The test page fills its container and lays out its own controls.
  if (const auto check = placed.find(ids::kCheckPage); testPage_ && check != placed.end()) {
    testPage_->place({0, 0, check->second.width, check->second.height});
  }
  // What the controls left behind is painted over with the background.
  if (moved) ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void MainWindow::placeStatusBar() {
  if (statusBar_ == nullptr) return;
  ::SendMessageW(statusBar_, WM_SIZE, 0, 0);
  const int status = scaleToDpi(kStatusLineWidth, dpi_);
  std::array<int, 2> edges{status, status + scaleToDpi(kVersionPartWidth, dpi_)};
  ::SendMessageW(statusBar_, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = statusBar_;
  tool.uId = kStatusTool;
  ::SendMessageW(statusBar_, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&tool.rect));
  ::SendMessageW(tooltips_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::onDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  makeFonts();
  applyFonts();
  ::SetWindowPos(window_.get(), nullptr, suggested.left, suggested.top,
                 suggested.right - suggested.left, suggested.bottom - suggested.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  relayout();
  ::RedrawWindow(window_.get(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// Texts ----------------------------------------------------------------------

void MainWindow::setText(HWND control, const std::string& text) {
  const std::wstring wide = win::widen(text);
  ::SetWindowTextW(control, wide.c_str());
  if (const Control* c = find(control)) measured_.erase(c->id);
}

void MainWindow::setTooltip(HWND control, const std::string& text) {
  if (tooltips_ == nullptr || control == nullptr) return;
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = ::GetParent(control);
  tool.uId = reinterpret_cast<UINT_PTR>(control);
  ::SendMessageW(tooltips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  if (text.empty()) return;
  std::wstring wide = win::widen(text);
  tool.lpszText = wide.data();
  ::SendMessageW(tooltips_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

std::string MainWindow::tooltip(HWND control) const {
  if (tooltips_ == nullptr || control == nullptr) return {};
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  if (control == statusBar_) {
    tool.hwnd = statusBar_;
    tool.uId = kStatusTool;
  } else {
    tool.hwnd = ::GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
  }
  std::wstring text(4096, L'\0');
  tool.lpszText = text.data();
  ::SendMessageW(tooltips_, TTM_GETTEXTW, text.size(), reinterpret_cast<LPARAM>(&tool));
  text.resize(wcsnlen(text.c_str(), text.size()));
  return win::narrow(text);
}

void MainWindow::setTitle(const std::string& title) {
  setText(window_.get(), title);
}

void MainWindow::setRow(std::string_view row, const std::string& text,
                        const std::string& tooltipText) {
  const Control* edit = find(rowEditId(row));
  if (edit == nullptr) return;
  setText(edit->window, text);
  setTooltip(edit->window, tooltipText);
}

void MainWindow::showAdapters(const std::vector<std::string>& items, int selected,
                              const std::string& title) {
  adapterItems_ = items;
  adapterSelected_ = selected;
  HWND selector = control(ids::kAdapterSelector);
  setText(selector, title);
  ::InvalidateRect(selector, nullptr, TRUE);
  relayout();
}

void MainWindow::focusAdapterSelector() {
  ::SetFocus(control(ids::kAdapterSelector));
}

void MainWindow::setStatus(const std::string& text, bool credit) {
  statusLine_ = text;
  const std::wstring wide = win::widen(text);
  ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(wide.c_str()));
  // The credit is drawn by the window as a link; any other text is the
  // status bar's own.
  credit_.setShown(credit);
}

void MainWindow::setStatusTip(const std::string& tooltipText) {
  std::wstring wide = win::widen(tooltipText);
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.hwnd = statusBar_;
  tool.uId = kStatusTool;
  tool.lpszText = wide.data();
  ::SendMessageW(tooltips_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void MainWindow::setRefreshEnabled(bool enabled) {
  ::EnableWindow(control(ids::kRefresh), enabled ? TRUE : FALSE);
}

void MainWindow::setAutoRefreshLabel(const std::string& text) {
  setText(control(ids::kAutoRefresh), text);
  relayout();
}

void MainWindow::setLinkButton(bool visible, const std::string& caption,
                               const std::string& tooltipText) {
  HWND link = control(ids::kLink);
  linkVisible_ = visible;
  setText(link, visible ? caption : std::string());
  setTooltip(link, visible ? tooltipText : std::string());
  ::ShowWindow(link, visible ? SW_SHOWNA : SW_HIDE);
  relayout();
}

void MainWindow::setLanguageButton(const std::string& text, const std::string& tooltipText) {
  HWND button = control(ids::kLanguage);
  setText(button, text);
  setTooltip(button, tooltipText);
  relayout();
}

void MainWindow::setInterfaceFont(const std::string& family) {
  fonts_.family = family;
  makeFonts();
  applyFonts();
  relayout();
}

void MainWindow::relabel() {
  for (const Control& c : controls_) {
    if (!c.textKey.empty()) setText(c.window, i18n::T(c.textKey));
    if (!c.tipKey.empty()) setTooltip(c.window, i18n::T(c.tipKey));
    if (c.kind == Kind::Painted) ::InvalidateRect(c.window, nullptr, FALSE);
  }
  if (testPage_) testPage_->relabel();
}

void MainWindow::layoutCurrentPage() {
  relayout();
}

}  // namespace vexo::gui
