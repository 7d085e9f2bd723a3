#include "gui/main_window/view_windows.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "app/version.h"
#include "base/startup_trace.h"
#include "base/win_util_windows.h"
#include "gui/main_window/brand.h"
#include "gui/main_window/control_ids_windows.h"
#include "gui/main_window/layout.h"
#include "gui/main_window/view_parts_windows.h"
#include "gui/toolkit/accessible_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "gui/toolkit/fonts_windows.h"
#include "gui/toolkit/owner_drawn.h"
#include "gui/toolkit/owner_drawn_windows.h"
#include "i18n/i18n.h"

namespace vexo::gui {

using namespace view_parts;
namespace cid = control_ids;

MainWindow::MainWindow(WindowQueue& queue, const Appearance& appearance)
    : queue_(queue), appearance_(appearance), status_(win::widen(kCreditText)) {}

MainWindow::~MainWindow() {
  // Destroying the window closes the queue, which runs what is still
  // waiting while the logic is there to take it. The check page's view
  // then goes before its logic, and that before the window's logic.
  window_.reset();
}

std::unique_ptr<MainWindow> MainWindow::make(WindowQueue& queue, const Appearance* appearance) {
  return std::unique_ptr<MainWindow>(
      new MainWindow(queue, appearance != nullptr ? *appearance : systemAppearance()));
}

Error MainWindow::open(std::unique_ptr<WindowLogic> logic, CheckPageParts checkPage,
                       Startup startup) {
  logic_ = std::move(logic);
  checkPage_.parts = std::move(checkPage);
  start_.how = startup;
  // The controls are placed once, when they are made and have the texts
  // the logic gives them, rather than at every step on the way.
  ++layout_.holds;
  if (Error e = create()) return e;
  start_.opened = true;
  logic_->show();
  --layout_.holds;
  relayout();
  // Once the language's texts have given the window its size.
  placeOnScreen();
  startup::mark(startup::phase::kLayout);
  ::ShowWindow(handle(), startup.show);
  startup::mark(startup::phase::kShown);
  // Focus cues follow the system's setting and the way the user works, as
  // in a dialog; the keyboard starts on the page shown.
  ::SendMessageW(handle(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_INITIALIZE, 0), 0);
  focus_.focusPage(static_cast<std::size_t>(page_));
  ::UpdateWindow(handle());
  startup::mark(startup::phase::kFirstPaint);
  // A timer's message comes only when nothing else waits, painting
  // included: the first one finds the window drawn and the rest of the
  // start can run without holding it up.
  if (::SetTimer(handle(), kStartupTimer, USER_TIMER_MINIMUM, nullptr) == 0) finishStart();
  return {};
}

bool MainWindow::stopRun(std::chrono::nanoseconds limit) {
  return !checkPage_.parts.logic || checkPage_.parts.logic->stopAndWait(limit);
}

void MainWindow::finishStart() {
  if (start_.started) return;
  start_.started = true;
  ::KillTimer(window_.get(), kStartupTimer);
  startup::mark(startup::phase::kPainted);
  makeTooltips();
  if (Error e = logic_->startWork()) {
    // The window works without automatic refreshes; say why they are off.
    logic_->showFailure(e);
  }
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
  // Made at its size for the system's DPI, centred on the monitor under
  // the pointer: where it opens unless its texts or that monitor's DPI ask
  // for another size (placeOnScreen).
  if (UINT dpi = ::GetDpiForSystem(); dpi != 0) dpi_ = static_cast<int>(dpi);
  Rect made{CW_USEDEFAULT, CW_USEDEFAULT, scaleToDpi(kMainWindowSize.width, dpi_),
            scaleToDpi(kMainWindowSize.height, dpi_)};
  if (const std::optional<Rect> area = workAreaUnderPointer()) {
    made = centredWithin(*area, {made.width, made.height});
  }
  HWND window =
      ::CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, made.x,
                        made.y, made.width, made.height, nullptr, nullptr, instance, this);
  if (window == nullptr) return lastError("CreateWindowExW");
  queue_.waker().setWindow(window);
  const int madeFor = dpi_;
  if (UINT dpi = ::GetDpiForWindow(window); dpi != 0) dpi_ = static_cast<int>(dpi);
  fonts_.family = logic_->interfaceFont();
  makeFonts();
  {
    // The first text drawn or measured in a font loads its files: done
    // here, that cost shows in the start-up trace as the fonts' own.
    WindowDc dc(window);
    Selection font(dc.get(), fonts_.ui.get());
    textExtent(dc.get(), L"Vexo");
  }
  startup::mark(startup::phase::kFonts);

  // Creation order is the order of the keyboard focus: the window's own
  // controls, then the information page's rows with the adapter's two
  // controls between the shared rows and the adapter's own.
  addRows(window, {});
  if (controls_.failure()) return controls_.failure();
  HWND infoPage = control(ids::kInfoPage);
  addInfoRows(infoPage, kSharedRows, 0);
  addRows(infoPage, ids::kInfoPage);
  addInfoRows(infoPage, kDetailRows, kSharedRows.size());
  if (controls_.failure()) return controls_.failure();
  ::SetWindowSubclass(control(ids::kAdapterSelector), selectorProc, kSelectorSubclass,
                      reinterpret_cast<DWORD_PTR>(this));
  status_.bar = control(ids::kStatusBar);
  status_.credit.attach(status_.bar);
  std::vector<FocusKeeper::PageWindows> pages;
  for (const PageParts& parts : kPages)
    pages.push_back({control(parts.container), control(parts.tab)});
  focus_.attach(window, std::move(pages));

  // The rows' shortcuts run their actions; Ctrl+Tab moves to the other page.
  std::vector<ACCEL> keys{{FVIRTKEY | FCONTROL, VK_TAB, cid::kCommandOtherTab}};
  for (const ControlRow<MainWindow>& row : kControls) {
    if (row.shortcut.key != 0) {
      keys.push_back({static_cast<BYTE>(FVIRTKEY | row.shortcut.modifiers), row.shortcut.key,
                      static_cast<WORD>(row.number)});
    }
  }
  accelerators_.reset(::CreateAcceleratorTableW(keys.data(), static_cast<int>(keys.size())));

  startup::mark(startup::phase::kWindow);
  // Until the logic names them, the texts are the catalog's.
  relabel();
  applyFonts(Repaint::No);
  const std::wstring version = L"v" + win::widen(app::kVersion);
  ::SendMessageW(status_.bar, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(version.c_str()));
  selectTab(Page::Info, FocusMove::Stay);

  // The window's size at its DPI; it is placed on the screen once open.
  if (dpi_ != madeFor) {
    ::SetWindowPos(window, nullptr, 0, 0, scaleToDpi(kMainWindowSize.width, dpi_),
                   scaleToDpi(kMainWindowSize.height, dpi_),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  relayout();
  return {};
}

void MainWindow::makeCheckPage() {
  // Without a check page the container stays empty.
  HWND container = control(ids::kCheckPage);
  if (checkPage_.view || !checkPage_.parts.makeView || container == nullptr) return;
  auto made = checkPage_.parts.makeView(container, cid::kCheckPageContent, fonts_.ui.get());
  if (made.error) {
    logic_->showFailure(made.error);
    return;
  }
  checkPage_.view = std::move(made.value);
  checkPage_.view->show(true);
  relayout();
  startup::mark(startup::phase::kCheckPage);
}

void MainWindow::makeTooltips() {
  if (tooltips_.window != nullptr) return;
  // Without the window the controls have no tips; everything else works.
  tooltips_.window = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                                       WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                                       CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_.get(),
                                       nullptr, ::GetModuleHandleW(nullptr), nullptr);
  if (tooltips_.window == nullptr) return;
  ::SendMessageW(tooltips_.window, WM_SETFONT, reinterpret_cast<WPARAM>(fonts_.ui.get()), FALSE);
  ::SendMessageW(tooltips_.window, TTM_SETMAXTIPWIDTH, 0, scaleToDpi(kTooltipWidth, dpi_));
  TTTOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_SUBCLASS;
  tool.hwnd = status_.bar;
  tool.uId = kStatusTool;
  tool.lpszText = const_cast<wchar_t*>(L"");
  ::SendMessageW(tooltips_.window, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  for (const auto& [control, text] : tooltips_.texts)
    addTool(control, text);
  placeStatusBar();
}

HWND MainWindow::add(HWND parent, NewControl wanted) {
  // The controls' window procedures that want it find the window here.
  wanted.createParam = this;
  return controls_.add(parent, wanted);
}

void MainWindow::addRows(HWND parent, std::string_view container) {
  for (const ControlRow<MainWindow>& row : kControls) {
    if (row.parent == container) add(parent, row.made());
  }
}

void MainWindow::addInfoRows(HWND page, std::span<const std::string_view> rows,
                             std::size_t firstPlace) {
  const std::string loading = i18n::T("common.loading");
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string_view key = rows[i];
    const int place = static_cast<int>(firstPlace + i);
    add(page, {.id = rowLabelId(key),
               .kind = ControlKind::Label,
               .style = WS_CHILD | WS_VISIBLE | SS_RIGHT | SS_NOPREFIX,
               .number = cid::kRowLabelBase + place,
               .textKey = key});
    HWND edit =
        add(page, {.id = rowEditId(key),
                   .kind = ControlKind::Edit,
                   .className = L"EDIT",
                   .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_AUTOHSCROLL,
                   .extended = WS_EX_CLIENTEDGE,
                   .number = cid::kRowEditBase + place});
    if (edit != nullptr) setText(edit, loading);
    HWND copy = add(page, {.id = rowCopyId(key),
                           .kind = ControlKind::Button,
                           .className = L"BUTTON",
                           .style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON,
                           .number = cid::kRowCopyBase + place,
                           .textKey = "common.copy"});
    // Every row's button shows "Copy"; a screen reader hears which row.
    if (copy != nullptr) {
      ::SetWindowSubclass(copy, copyButtonProc, kCopyButtonSubclass,
                          reinterpret_cast<DWORD_PTR>(this));
    }
  }
}

HWND MainWindow::control(std::string_view id) const {
  return controls_.window(id);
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
  if (auto answer = focus_.handle(message, wparam, lparam, static_cast<std::size_t>(page_))) {
    return *answer;
  }
  switch (message) {
    case kUiQueueMessage:
      queue_.queue().drain();
      return 0;
    case WM_COMMAND:
      onCommand(LOWORD(wparam), HIWORD(wparam), reinterpret_cast<HWND>(lparam));
      return 0;
    case WM_SIZE: {
      // Shown for the first time, the window hears its size again: nothing
      // moves then.
      const Size client{LOWORD(lparam), HIWORD(lparam)};
      if (layout_.clientSize == client) return 0;
      layout_.clientSize = client;
      placeStatusBar();
      relayout();
      return 0;
    }
    case WM_GETMINMAXINFO: {
      // The rectangle suggested with a new DPI is taken as it is.
      if (layout_.dpiChanging) break;
      // Never larger than the screen's work area: below the layout's
      // minimum the controls shrink rather than leave the screen.
      Size smallest = minimumTrackSize();
      if (const std::optional<Rect> area = workAreaOf(window)) {
        smallest.width = std::min(smallest.width, area->width);
        smallest.height = std::min(smallest.height, area->height);
      }
      auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
      info->ptMinTrackSize.x = smallest.width;
      info->ptMinTrackSize.y = smallest.height;
      return 0;
    }
    case WM_DRAWITEM:
      if (drawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_MEASUREITEM:
      if (menus_.popup.measure(window, *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam))) return TRUE;
      break;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lparam);
      // A click on the status line while the pointer is on its link goes
      // to the logic.
      if (header->hwndFrom == status_.bar && header->code == NM_CLICK &&
          reinterpret_cast<const NMMOUSE*>(lparam)->dwItemSpec == 0 && status_.credit.hover()) {
        logic_->clickStatusText();
        return TRUE;
      }
      break;
    }
    case WM_TIMER:
      if (wparam != kStartupTimer) break;
      finishStart();
      return 0;
    case WM_DPICHANGED:
      onDpiChanged(LOWORD(wparam), *reinterpret_cast<RECT*>(lparam));
      return 0;
    case WM_GETDPISCALEDSIZE: {
      auto* size = reinterpret_cast<SIZE*>(lparam);
      const Size scaled = dpiScaledSize(static_cast<int>(wparam),
                                        {static_cast<int>(size->cx), static_cast<int>(size->cy)});
      size->cx = scaled.width;
      size->cy = scaled.height;
      return TRUE;
    }
    case WM_MENUCHAR:
      if (auto answer = menus_.popup.letter(static_cast<wchar_t>(LOWORD(wparam)),
                                            reinterpret_cast<HMENU>(lparam))) {
        return *answer;
      }
      break;
    case WM_SYSCOLORCHANGE:
    case WM_SETTINGCHANGE:
    case WM_THEMECHANGED:
      onSystemColours(message, wparam, lparam);
      break;
    case WM_DESTROY:
      // Work still queued runs now, while the controls exist; later posts
      // are refused.
      queue_.queue().close();
      if (start_.how.quitOnDestroy && start_.opened) ::PostQuitMessage(0);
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
        const Control* tab = self->controls_.find(window);
        if (tab == nullptr) return 0;
        if (const auto page = pageOfTab(tab->id)) self->selectTab(*page);
        return 0;
      }
      case WM_GETDLGCODE:
        // The arrow keys choose the page; Tab goes on to the page.
        return DLGC_WANTARROWS;
      case WM_KEYDOWN:
        self->onTabKey(window, static_cast<unsigned>(wparam));
        return 0;
      case WM_SETFOCUS:
      case WM_KILLFOCUS:
      case WM_UPDATEUISTATE:
        // The focused tab shows its focus.
        ::InvalidateRect(window, nullptr, FALSE);
        break;
      case WM_GETOBJECT:
        if (auto answer = self->tabAccessible(window, wparam, lparam)) return *answer;
        break;
      default:
        break;
    }
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::pageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  // The main window answers for the controls of its pages, and moves the
  // focus when a control asks for the next one.
  if (message == WM_COMMAND || message == WM_NOTIFY || message == WM_DRAWITEM ||
      message == WM_NEXTDLGCTL) {
    return ::SendMessageW(::GetParent(window), message, wparam, lparam);
  }
  // A multi-line edit asks its parent to close on Escape, as if it sat in
  // a dialog: a page never closes.
  if (message == WM_CLOSE) return 0;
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
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // The list opens when the button goes down, not when it comes up.
      focusControl(window);
      self->showAdapterMenu();
      return 0;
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
    case WM_GETOBJECT:
      if (auto answer = self->selectorAccessible(window, wparam, lparam)) return *answer;
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, selectorProc, kSelectorSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

LRESULT CALLBACK MainWindow::copyButtonProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                            UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<MainWindow*>(data);
  switch (message) {
    case WM_GETOBJECT:
      if (auto answer = self->copyButtonAccessible(window, wparam, lparam)) return *answer;
      break;
    case WM_NCDESTROY:
      ::RemoveWindowSubclass(window, copyButtonProc, kCopyButtonSubclass);
      break;
    default:
      break;
  }
  return ::DefSubclassProc(window, message, wparam, lparam);
}

bool MainWindow::translate(MSG& msg) {
  HWND window = window_.get();
  if (window == nullptr) return false;
  // Every key and click may have moved the focus since the last message:
  // the page keeps the control that had it last.
  focus_.remember();
  if (accelerators_ && ::TranslateAcceleratorW(window, accelerators_.get(), &msg)) return true;
  // Enter presses the push button that has the focus, on whichever page it
  // sits; the keyboard's navigation would send the window IDOK instead.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
    HWND focus = ::GetFocus();
    if (isPushButton(focus) && ::IsChild(window, focus) && ::IsWindowEnabled(focus)) {
      ::SendMessageW(focus, BM_CLICK, 0, 0);
      return true;
    }
  }
  return ::IsDialogMessageW(window, &msg) != 0;
}

// Actions --------------------------------------------------------------------

void MainWindow::onCommand(int id, int notification, HWND from) {
  // Escape and Enter come as IDCANCEL and IDOK from the keyboard's
  // navigation: they close and hide nothing.
  if (id == IDCANCEL || id == IDOK) return;
  if (id == cid::kCommandOtherTab) {
    selectTab(nextPage(page_));
    return;
  }
  // A click on a button, or a row's shortcut: a command from the
  // accelerator table, which comes as notification 1 from no control.
  const bool shortcut = notification == 1 && from == nullptr;
  if (notification != BN_CLICKED && !shortcut) return;
  if (runAction(kControls, *this, id)) return;
  const std::vector<std::string_view> rows = allRows();
  if (id >= cid::kRowCopyBase && id < cid::kRowCopyBase + static_cast<int>(rows.size())) {
    const Control* edit =
        controls_.find(rowEditId(rows[static_cast<size_t>(id - cid::kRowCopyBase)]));
    // Whatever the row shows is copied, "Loading…" included.
    if (edit != nullptr) {
      const std::string_view row = rows[static_cast<size_t>(id - cid::kRowCopyBase)];
      logic_->copyRow(row, windowText(edit->window));
    }
  }
}

void MainWindow::refreshClicked(std::string_view) {
  logic_->refresh();
}

void MainWindow::copyAllClicked(std::string_view) {
  // Shift+Copy All: a copy with every kind of value hidden, for a public
  // forum, whatever the configuration says.
  logic_->copyAll(::GetKeyState(VK_SHIFT) < 0);
}

void MainWindow::saveClicked(std::string_view) {
  logic_->save();
}

void MainWindow::languageClicked(std::string_view) {
  showLanguageMenu();
}

void MainWindow::linkClicked(std::string_view) {
  logic_->openLink();
}

void MainWindow::selectorClicked(std::string_view) {
  showAdapterMenu();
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
  const auto chosen = menus_.popup.show(window_.get(), std::move(names), menu.current,
                                        POINT{button.left, button.bottom},
                                        static_cast<int>(button.right - button.left));
  if (chosen.error) {
    logic_->showFailure(chosen.error);
  } else if (chosen.value >= 0) {
    logic_->chooseLanguage(chosen.value);
  }
}

void MainWindow::showAdapterMenu() {
  if (selector_.items.empty()) return;
  std::vector<std::wstring> items;
  for (const std::string& item : selector_.items)
    items.push_back(win::widen(item));
  HWND selector = control(ids::kAdapterSelector);
  RECT area{};
  ::GetWindowRect(selector, &area);
  ::SetForegroundWindow(window_.get());
  selector_.listOpen = true;
  announce(EVENT_OBJECT_STATECHANGE, selector);
  const auto chosen =
      menus_.popup.show(window_.get(), std::move(items), selector_.selected,
                        POINT{area.left, area.bottom}, static_cast<int>(area.right - area.left));
  selector_.listOpen = false;
  announce(EVENT_OBJECT_STATECHANGE, selector);
  if (chosen.error) {
    logic_->showFailure(chosen.error);
  } else if (chosen.value >= 0) {
    logic_->selectAdapter(chosen.value);
  }
  // The focus comes back to the selector, also when nothing was chosen.
  focusControl(selector);
}

void MainWindow::selectTab(Page page, FocusMove focus) {
  focus_.remember();
  if (page == Page::Check) makeCheckPage();
  const bool changed = page != page_;
  page_ = page;
  HWND window = window_.get();
  for (const PageParts& parts : kPages) {
    HWND tab = control(parts.tab);
    // The tab row is one stop of the keyboard: the selected tab.
    LONG_PTR style = ::GetWindowLongPtrW(tab, GWL_STYLE);
    style =
        parts.page == page_ ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    ::SetWindowLongPtrW(tab, GWL_STYLE, style);
    ::InvalidateRect(tab, nullptr, FALSE);
  }
  if (changed) {
    HWND selected = control(partsOf(page_).tab);
    announce(EVENT_OBJECT_SELECTION, selected);
    for (const PageParts& parts : kPages)
      announce(EVENT_OBJECT_STATECHANGE, control(parts.tab));
  }
  ::InvalidateRect(control(ids::kTabStrip), nullptr, FALSE);
  ::ShowWindow(control(partsOf(page_).container), SW_SHOWNA);
  for (const PageParts& parts : kPages) {
    if (parts.page != page_) ::ShowWindow(control(parts.container), SW_HIDE);
  }
  relayout();
  switch (focus) {
    case FocusMove::IntoPage:
      focus_.focusPage(static_cast<std::size_t>(page_));
      break;
    case FocusMove::ToTab:
      focusControl(control(partsOf(page_).tab));
      break;
    case FocusMove::Stay:
      break;
  }
  ::RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// The keyboard focus -----------------------------------------------------------

void MainWindow::onTabKey(HWND tab, unsigned key) {
  const Control* pressed = controls_.find(tab);
  const auto page = pressed != nullptr ? pageOfTab(pressed->id) : std::nullopt;
  if (!page) return;
  const TabKeyAction action = tabKeyAction(key);
  if (action == TabKeyAction::PassOn) return;
  const std::size_t next = pageAfterTabKey(static_cast<std::size_t>(*page), kPages.size(), action);
  selectTab(kPages[next].page, FocusMove::ToTab);
}

std::optional<LRESULT> MainWindow::tabAccessible(HWND tab, WPARAM wparam, LPARAM lparam) {
  // A screen reader may keep the answer longer than the tab lives: it asks
  // the tab for the window each time.
  return answerGetObject(tab, wparam, lparam, [tab](long child) {
    AccessibleFacts facts;
    if (child != CHILDID_SELF || !::IsWindow(tab)) return facts;
    auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(tab, GWLP_USERDATA));
    const Control* found = self != nullptr ? self->controls_.find(tab) : nullptr;
    const auto page = found != nullptr ? pageOfTab(found->id) : std::nullopt;
    if (!page) return facts;
    facts.name = win::widen(windowText(tab));
    facts.role = ROLE_SYSTEM_PAGETAB;
    long state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE;
    if (*page == self->page_) state |= STATE_SYSTEM_SELECTED;
    if (::GetFocus() == tab) state |= STATE_SYSTEM_FOCUSED;
    facts.state = state;
    // As a click: the tab's page is shown.
    facts.defaultAction = win::widen(i18n::T("tab.switch"));
    const Page chosen = *page;
    facts.doDefaultAction = [self, chosen] { self->selectTabLater(chosen, false); };
    facts.select = [self, tab, chosen](long flags) {
      // One page is always shown: a tab is chosen, never left out.
      constexpr long kTaken = SELFLAG_TAKEFOCUS | SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION;
      if ((flags & ~kTaken) != 0) return false;
      const bool focus = (flags & SELFLAG_TAKEFOCUS) != 0;
      if ((flags & (SELFLAG_TAKESELECTION | SELFLAG_ADDSELECTION)) != 0) {
        self->selectTabLater(chosen, focus);
      } else if (focus) {
        self->queue_.post([tab] {
          if (::IsWindow(tab)) focusControl(tab);
        });
      }
      return true;
    };
    return facts;
  });
}

void MainWindow::selectTabLater(Page page, bool focusTab) {
  // The screen reader waits for its call: the page switch, which paints
  // and moves the focus, comes after it.
  queue_.post([this, page, focusTab] {
    const Control* focused = controls_.find(::GetFocus());
    const bool onTabRow = focused != nullptr && pageOfTab(focused->id).has_value();
    selectTab(page, focusTab || onTabRow ? FocusMove::ToTab : FocusMove::IntoPage);
  });
}

std::optional<LRESULT> MainWindow::selectorAccessible(HWND selector, WPARAM wparam, LPARAM lparam) {
  // A list that opens below a button: a screen reader hears a combo box
  // named by the label beside it, with the adapter as its value.
  return answerGetObject(selector, wparam, lparam, [selector](long child) {
    AccessibleFacts facts;
    if (child != CHILDID_SELF || !::IsWindow(selector)) return facts;
    // The main window answers until it is destroyed.
    auto* self = reinterpret_cast<MainWindow*>(
        ::GetWindowLongPtrW(::GetAncestor(selector, GA_ROOT), GWLP_USERDATA));
    if (self == nullptr) return facts;
    facts.name = win::widen(windowText(self->control(ids::kAdapterLabel)));
    facts.role = ROLE_SYSTEM_COMBOBOX;
    facts.value = win::widen(windowText(selector));
    long state = STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_HASPOPUP;
    state |= self->selector_.listOpen ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
    if (::GetFocus() == selector) state |= STATE_SYSTEM_FOCUSED;
    if (!::IsWindowEnabled(selector)) state |= STATE_SYSTEM_UNAVAILABLE;
    facts.state = state;
    return facts;
  });
}

std::optional<LRESULT> MainWindow::copyButtonAccessible(HWND button, WPARAM wparam, LPARAM lparam) {
  return answerGetObject(button, wparam, lparam, [button](long child) {
    AccessibleFacts facts;
    if (child != CHILDID_SELF || !::IsWindow(button)) return facts;
    // The main window answers until it is destroyed.
    auto* self = reinterpret_cast<MainWindow*>(
        ::GetWindowLongPtrW(::GetAncestor(button, GA_ROOT), GWLP_USERDATA));
    if (self == nullptr) return facts;
    const std::vector<std::string_view> rows = allRows();
    const int place = ::GetDlgCtrlID(button) - cid::kRowCopyBase;
    if (place < 0 || place >= static_cast<int>(rows.size())) return facts;
    // The row as its label shows it, in the words of the language in force.
    const Control* label = self->controls_.find(rowLabelId(rows[static_cast<size_t>(place)]));
    if (label == nullptr) return facts;
    facts.name = win::widen(i18n::T("common.copy_row", windowText(label->window)));
    return facts;
  });
}

void MainWindow::onSystemColours(UINT message, WPARAM wparam, LPARAM lparam) {
  // The common controls take the new colours only when told; the
  // self-drawn parts ask for theirs at every paint.
  forwardToDescendants(window_.get(), message, wparam, lparam);
  if (tooltips_.window != nullptr) ::SendMessageW(tooltips_.window, message, wparam, lparam);
  ::RedrawWindow(window_.get(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

}  // namespace vexo::gui
