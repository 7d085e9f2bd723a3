// Drives the program's main window from another process, as a user's
// tools would: finds it by its window class, reads texts, presses buttons
// and keys, reads the clipboard, and measures how quickly the window
// answers. The end-to-end test and the benchmarks run it under the same
// Wine server as the program.
//
//   window_driver wait-window TIMEOUT_MS
//   window_driver wait CONTROL (=|!=|~) TEXT TIMEOUT_MS
//   window_driver wait-visible CONTROL TIMEOUT_MS
//   window_driver wait-list (open|closed) TIMEOUT_MS
//   window_driver settle
//   window_driver text CONTROL
//   window_driver rows
//   window_driver click CONTROL
//   window_driver key F5
//   window_driver press KEY...  (real key presses to the window in front:
//                                tab, shift+tab, ctrl+tab, escape, return,
//                                space, left, right, up, down, home, end,
//                                f4, f5, alt+down, a letter a-z, or
//                                type:TEXT)
//   window_driver walk KEY COUNT (presses the key COUNT times and prints
//                                where the focus has moved after each press)
//   window_driver center CONTROL (its middle in the main window's client
//                                coordinates)
//   window_driver place CONTROL  (its left, top, width and height in the
//                                main window's client coordinates)
//   window_driver focus         (the control with the keyboard focus)
//   window_driver wait-focus CONTROL TIMEOUT_MS
//   window_driver accessible CONTROL [CHILD] (name, role, state, value and
//                                default action a screen reader gets from
//                                another process, separated by tabs)
//   window_driver accessible-do CONTROL (carries out its default action)
//   window_driver accessible-select CONTROL FLAGS (selects it, SELFLAG_*)
//   window_driver modules       (the files of the libraries the window's
//                                process has loaded, one a line)
//   window_driver activate-other (another program's window is active for a
//                                moment, then the main window again)
//   window_driver menu INDEX (a negative one closes the list)
//   window_driver clipboard
//   window_driver close
//   window_driver settext ID TEXT
//   window_driver select ID INDEX
//   window_driver minimize
//   window_driver state
//   window_driver placement
//   window_driver ping DURATION_MS INTERVAL_MS [CLASS]
//   window_driver hold PATH MILLISECONDS
//   window_driver launch CLASS TIMEOUT_MS PROGRAM [ARGUMENTS...]
//   window_driver launch-stay CLASS TIMEOUT_MS STAY_MS PROGRAM [ARGUMENTS...]
//   window_driver launch-ping CLASS DURATION_MS INTERVAL_MS PROGRAM [ARGUMENTS...]
//
// CONTROL is "title", "status" or a control identifier. Texts are UTF-8.
// Exit status: 0 done, 1 failed or timed out, 2 bad arguments.

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>
#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gui/main_window/control_ids_windows.h"
#include "gui/main_window/view_windows.h"

namespace {

namespace cid = vexo::gui::control_ids;
using Clock = std::chrono::steady_clock;

std::string narrow(const std::wstring& wide) {
  if (wide.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

void print(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

HWND mainWindow() {
  HWND window = ::FindWindowW(vexo::gui::MainWindow::kClassName, nullptr);
  return window != nullptr && ::IsWindowVisible(window) ? window : nullptr;
}

struct Search {
  int id;
  HWND found;
};

BOOL CALLBACK matchId(HWND child, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (::GetDlgCtrlID(child) != search->id) return TRUE;
  search->found = child;
  return FALSE;
}

// A control of the main window by its identifier, wherever it is nested.
HWND controlById(HWND main, int id) {
  Search search{id, nullptr};
  ::EnumChildWindows(main, matchId, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The window's text; the status bar's first part for the status bar.
std::string textOf(HWND window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &length)) {
    return "<no answer>";
  }
  std::wstring text(length + 1, L'\0');
  DWORD_PTR copied = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, &copied);
  text.resize(std::min<size_t>(copied, length));
  return narrow(text);
}

HWND resolve(const std::string& name) {
  HWND main = mainWindow();
  if (main == nullptr) return nullptr;
  if (name == "title") return main;
  if (name == "status") return controlById(main, cid::kStatusBar);
  return controlById(main, std::atoi(name.c_str()));
}

bool matches(const std::string& text, const std::string& op, const std::string& expected) {
  if (op == "=") return text == expected;
  if (op == "!=") return text != expected;
  return text.find(expected) != std::string::npos;
}

double millisSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The control of the main window's thread that has the keyboard focus: its
// identifier, "window" for the main window itself, "none" or "other".
std::string focusName() {
  HWND main = mainWindow();
  if (main == nullptr) return "none";
  GUITHREADINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetGUIThreadInfo(::GetWindowThreadProcessId(main, nullptr), &info)) return "none";
  if (info.hwndFocus == nullptr) return "none";
  if (info.hwndFocus == main) return "window";
  if (!::IsChild(main, info.hwndFocus)) return "other";
  return std::to_string(::GetDlgCtrlID(info.hwndFocus));
}

int waitFocus(const std::string& expected, int timeout) {
  const auto start = Clock::now();
  std::string last;
  while (millisSince(start) < timeout) {
    last = focusName();
    if (last == expected) return 0;
    ::Sleep(20);
  }
  std::fprintf(stderr, "focus: wanted %s, is on %s\n", expected.c_str(), last.c_str());
  return 1;
}

// A control's description as a screen reader in this process gets it,
// handed to `use` for its client area or one of its parts.
template <typename Use>
int accessible(const std::string& name, Use use, long which = CHILDID_SELF) {
  HWND control = resolve(name);
  if (control == nullptr) return 1;
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  IAccessible* object = nullptr;
  // The identity from the declaration: the import library's
  // IID_IAccessible is the DLL's import entry.
  const HRESULT found = ::AccessibleObjectFromWindow(control, OBJID_CLIENT, __uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&object));
  if (FAILED(found) || object == nullptr) {
    std::fprintf(stderr, "AccessibleObjectFromWindow: 0x%08lx\n",
                 static_cast<unsigned long>(found));
    ::CoUninitialize();
    return 1;
  }
  VARIANT child;
  ::VariantInit(&child);
  V_VT(&child) = VT_I4;
  V_I4(&child) = which;
  const int status = use(*object, child);
  object->Release();
  ::CoUninitialize();
  return status;
}

// Name, role, state, value and default action, separated by tabs.
std::string describeAccessible(IAccessible& object, VARIANT child) {
  auto text = [&](HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, BSTR*)) {
    BSTR answer = nullptr;
    if (FAILED((object.*ask)(child, &answer)) || answer == nullptr) return std::string();
    std::string out = narrow(std::wstring(answer, ::SysStringLen(answer)));
    ::SysFreeString(answer);
    return out;
  };
  auto number = [&](HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, VARIANT*)) {
    VARIANT answer;
    ::VariantInit(&answer);
    if (FAILED((object.*ask)(child, &answer)) || V_VT(&answer) != VT_I4) return -1L;
    return static_cast<long>(V_I4(&answer));
  };
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "\t%ld\t0x%lx\t", number(&IAccessible::get_accRole),
                static_cast<unsigned long>(std::max(0L, number(&IAccessible::get_accState))));
  return text(&IAccessible::get_accName) + numbers + text(&IAccessible::get_accValue) + "\t" +
         text(&IAccessible::get_accDefaultAction) + "\n";
}

// Brings the main window to the front, as the user's click on it would,
// and waits until it is.
bool toFront(HWND main) {
  const auto start = Clock::now();
  while (millisSince(start) < 3000) {
    if (::GetForegroundWindow() == main) return true;
    ::SetForegroundWindow(main);
    ::Sleep(20);
  }
  return false;
}

INPUT keyInput(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Presses one key with its modifiers, or types a text, through the
// system's keyboard input: the window reads it in its own message loop.
int press(const std::string& wanted) {
  HWND main = mainWindow();
  if (main == nullptr || !toFront(main)) {
    std::fprintf(stderr, "the main window is not in front\n");
    return 1;
  }
  std::vector<INPUT> inputs;
  if (wanted.rfind("type:", 0) == 0) {
    const std::wstring text = [&] {
      const std::string utf8 = wanted.substr(5);
      std::wstring wide(utf8.size(), L'\0');
      wide.resize(static_cast<size_t>(
          ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                                static_cast<int>(wide.size()))));
      return wide;
    }();
    for (wchar_t c : text) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = c;
      input.ki.dwFlags = KEYEVENTF_UNICODE;
      inputs.push_back(input);
      input.ki.dwFlags |= KEYEVENTF_KEYUP;
      inputs.push_back(input);
    }
  } else {
    static const std::vector<std::pair<std::string, WORD>> names{
        {"tab", VK_TAB},   {"escape", VK_ESCAPE}, {"return", VK_RETURN}, {"space", VK_SPACE},
        {"left", VK_LEFT}, {"right", VK_RIGHT},   {"up", VK_UP},         {"down", VK_DOWN},
        {"home", VK_HOME}, {"end", VK_END},       {"f4", VK_F4},         {"f5", VK_F5}};
    std::vector<WORD> held;
    std::string rest = wanted;
    for (const auto& [modifier, code] : std::vector<std::pair<std::string, WORD>>{
             {"shift+", VK_SHIFT}, {"ctrl+", VK_CONTROL}, {"alt+", VK_MENU}}) {
      if (rest.rfind(modifier, 0) == 0) {
        held.push_back(code);
        rest = rest.substr(modifier.size());
      }
    }
    WORD key = 0;
    for (const auto& [name, code] : names) {
      if (name == rest) key = code;
    }
    if (rest.size() == 1 && rest[0] >= 'a' && rest[0] <= 'z') {
      key = static_cast<WORD>('A' + (rest[0] - 'a'));
    }
    if (key == 0) {
      std::fprintf(stderr, "no key named %s\n", wanted.c_str());
      return 2;
    }
    for (WORD h : held)
      inputs.push_back(keyInput(h, false));
    inputs.push_back(keyInput(key, false));
    inputs.push_back(keyInput(key, true));
    for (auto h = held.rbegin(); h != held.rend(); ++h)
      inputs.push_back(keyInput(*h, true));
  }
  if (::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) !=
      inputs.size()) {
    std::fprintf(stderr, "SendInput failed: %lu\n", ::GetLastError());
    return 1;
  }
  // Returns once the window's thread has read the keys.
  DWORD_PTR result = 0;
  ::SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
  return 0;
}

// Another program's window is active for a moment; then the main window
// is brought to the front again.
int activateOther() {
  HWND main = mainWindow();
  if (main == nullptr) return 1;
  HWND other = ::CreateWindowExW(0, L"STATIC", L"another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 40, 40, 300, 120, nullptr, nullptr, nullptr, nullptr);
  if (other == nullptr) return 1;
  bool away = false;
  const auto start = Clock::now();
  while (!away && millisSince(start) < 3000) {
    ::SetForegroundWindow(other);
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      ::DispatchMessageW(&msg);
    away = ::GetForegroundWindow() == other;
    if (!away) ::Sleep(20);
  }
  ::DestroyWindow(other);
  if (!away) {
    std::fprintf(stderr, "the other window never came to the front\n");
    return 1;
  }
  return toFront(main) ? 0 : 1;
}

void postKey(HWND window, UINT key) {
  ::PostMessageW(window, WM_KEYDOWN, key, 1);
  ::PostMessageW(window, WM_KEYUP, key, 0xC0000001);
}

std::string clipboardText() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (::OpenClipboard(nullptr)) {
      std::string text;
      if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
        if (auto* chars = static_cast<const wchar_t*>(::GlobalLock(data))) {
          text = narrow(chars);
          ::GlobalUnlock(data);
        }
      }
      ::CloseClipboard();
      return text;
    }
    ::Sleep(20);
  }
  return {};
}

struct ProcessWindow {
  DWORD process;
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK matchProcess(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<ProcessWindow*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(window, &owner);
  wchar_t name[64] = {};
  ::GetClassNameW(window, name, 64);
  if (owner != search->process || !::IsWindowVisible(window) ||
      std::wstring(name) != search->className) {
    return TRUE;
  }
  search->found = window;
  return FALSE;
}

int waitWindow(int timeout) {
  const auto start = Clock::now();
  while (millisSince(start) < timeout) {
    if (mainWindow() != nullptr) return 0;
    ::Sleep(20);
  }
  std::fprintf(stderr, "no main window after %d ms\n", timeout);
  return 1;
}

int waitText(const std::string& name, const std::string& op, const std::string& expected,
             int timeout) {
  const auto start = Clock::now();
  std::string last = "<no control>";
  while (millisSince(start) < timeout) {
    if (HWND control = resolve(name)) {
      last = textOf(control);
      if (matches(last, op, expected)) return 0;
    }
    ::Sleep(25);
  }
  std::fprintf(stderr, "%s: wanted %s \"%s\", has \"%s\"\n", name.c_str(), op.c_str(),
               expected.c_str(), last.c_str());
  return 1;
}

int rows() {
  HWND main = mainWindow();
  if (main == nullptr) return 1;
  for (int i = 0; i < 8; ++i) {
    print(textOf(controlById(main, cid::kRowLabelBase + i)) + "\t" +
          textOf(controlById(main, cid::kRowEditBase + i)) + "\n");
  }
  return 0;
}

// The open popup list, if one is shown.
HWND openList() {
  HWND list = ::FindWindowW(L"#32768", nullptr);
  return list != nullptr && ::IsWindowVisible(list) ? list : nullptr;
}

// Waits until a popup list is shown (`open`) or none is.
int waitList(bool open, int timeout) {
  const auto start = Clock::now();
  while (millisSince(start) < timeout) {
    if ((openList() != nullptr) == open) return 0;
    ::Sleep(20);
  }
  std::fprintf(stderr, "popup list still %s after %d ms\n", open ? "closed" : "open", timeout);
  return 1;
}

// Waits until the control is shown.
int waitVisible(const std::string& name, int timeout) {
  const auto start = Clock::now();
  while (millisSince(start) < timeout) {
    HWND control = resolve(name);
    if (control != nullptr && ::IsWindowVisible(control)) return 0;
    ::Sleep(20);
  }
  std::fprintf(stderr, "%s: not shown after %d ms\n", name.c_str(), timeout);
  return 1;
}

// Returns once the window's thread has handled what was sent to it before
// and has painted what it had left to paint, so a picture taken afterwards
// shows the window as it now is.
int settle() {
  HWND main = mainWindow();
  if (main == nullptr) return 1;
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result)) return 1;
  ::RedrawWindow(main, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  return ::SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) ? 0 : 1;
}

int menu(int index) {
  // The list opens in the program's own modal loop, which reads the keys
  // that reach its thread.
  const auto start = Clock::now();
  HWND list = nullptr;
  while (list == nullptr && millisSince(start) < 5000) {
    list = openList();
    if (list == nullptr) ::Sleep(20);
  }
  if (list == nullptr) {
    std::fprintf(stderr, "no popup list\n");
    return 1;
  }
  // A negative index closes the list without a choice.
  if (index < 0) {
    postKey(list, VK_ESCAPE);
    return 0;
  }
  for (int i = 0; i <= index; ++i)
    postKey(list, VK_DOWN);
  postKey(list, VK_RETURN);
  return 0;
}

// Round trips of an empty message through the window's thread: the worst
// and the median, in milliseconds.
int pingWindow(HWND main, int duration, int interval) {
  std::vector<double> times;
  std::string slow;
  const auto start = Clock::now();
  while (millisSince(start) < duration) {
    const auto sent = Clock::now();
    DWORD_PTR result = 0;
    const double taken = ::SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result)
                             ? millisSince(sent)
                             : 5000;
    times.push_back(taken);
    // Where the slow answers fell shows what the window was doing then.
    if (taken > 50) {
      char entry[64];
      std::snprintf(entry, sizeof entry, " %.0f ms at %.0f ms;", taken,
                    std::chrono::duration<double, std::milli>(sent - start).count());
      slow += entry;
    }
    std::this_thread::sleep_until(sent + std::chrono::milliseconds(interval));
  }
  std::sort(times.begin(), times.end());
  char line[128];
  std::snprintf(line, sizeof line, "samples %zu worst %.2f ms median %.2f ms\n", times.size(),
                times.back(), times[times.size() / 2]);
  print(line);
  if (!slow.empty()) print("over 50 ms:" + slow + "\n");
  return 0;
}

int ping(int duration, int interval, const wchar_t* className) {
  HWND main = className != nullptr ? ::FindWindowW(className, nullptr) : mainWindow();
  if (main == nullptr) return 1;
  return pingWindow(main, duration, interval);
}

// Starts a program and measures, from the moment before it is started,
// when its window is visible and when its thread first waits for input
// (its first paint is done then); then, `stay` milliseconds later, closes
// it.
int launch(const std::wstring& className, int timeout, int stay, const std::wstring& commandLine) {
  std::wstring command = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const auto start = Clock::now();
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    std::fprintf(stderr, "CreateProcessW failed: %lu\n", ::GetLastError());
    return 1;
  }
  // Both are watched together: the window may show before its first paint
  // is done.
  double idle = -1;
  double visible = -1;
  ProcessWindow search{process.dwProcessId, className.c_str(), nullptr};
  while ((idle < 0 || visible < 0) && millisSince(start) < timeout) {
    if (idle < 0 && ::WaitForInputIdle(process.hProcess, 0) == 0) idle = millisSince(start);
    if (visible < 0) {
      ::EnumWindows(matchProcess, reinterpret_cast<LPARAM>(&search));
      if (search.found != nullptr) visible = millisSince(start);
    }
    ::Sleep(1);
  }
  // The program goes on with its start meanwhile (its trace records it).
  if (stay > 0) ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(stay));
  if (search.found != nullptr) ::PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  char line[128];
  std::snprintf(line, sizeof line, "idle %.1f ms visible %.1f ms\n", idle, visible);
  print(line);
  return idle < 0 || visible < 0 ? 1 : 0;
}

// Starts a program and, from the moment its window is drawn (visible, and
// its thread waits for input for the first time), measures round trips
// through the window's thread as ping does: how the window answers while it
// finishes its start. Then closes it.
int launchPing(const std::wstring& className, int duration, int interval,
               const std::wstring& commandLine) {
  std::wstring command = commandLine;
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
    std::fprintf(stderr, "CreateProcessW failed: %lu\n", ::GetLastError());
    return 1;
  }
  const auto start = Clock::now();
  ProcessWindow search{process.dwProcessId, className.c_str(), nullptr};
  while (search.found == nullptr && millisSince(start) < 30000) {
    ::EnumWindows(matchProcess, reinterpret_cast<LPARAM>(&search));
    if (search.found == nullptr) ::Sleep(1);
  }
  ::WaitForInputIdle(process.hProcess, 30000);
  const int status = search.found != nullptr ? pingWindow(search.found, duration, interval) : 1;
  if (search.found != nullptr) ::PostMessageW(search.found, WM_CLOSE, 0, 0);
  if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0) {
    ::TerminateProcess(process.hProcess, 1);
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.push_back(narrow(argv[i]));
  auto need = [&](size_t count) { return args.size() >= count; };
  if (!need(1)) return 2;
  const std::string& command = args[0];
  if (command == "wait-window" && need(2)) return waitWindow(std::atoi(args[1].c_str()));
  if (command == "wait" && need(5)) {
    return waitText(args[1], args[2], args[3], std::atoi(args[4].c_str()));
  }
  if (command == "text" && need(2)) {
    HWND control = resolve(args[1]);
    if (control == nullptr) return 1;
    print(textOf(control) + "\n");
    return 0;
  }
  if (command == "wait-visible" && need(3)) {
    return waitVisible(args[1], std::atoi(args[2].c_str()));
  }
  if (command == "wait-list" && need(3)) {
    return waitList(args[1] == "open", std::atoi(args[2].c_str()));
  }
  if (command == "settle") return settle();
  if (command == "rows") return rows();
  if (command == "click" && need(2)) {
    HWND control = resolve(args[1]);
    if (control == nullptr) return 1;
    // Posted, so that a list the button opens does not hold the driver.
    ::PostMessageW(control, BM_CLICK, 0, 0);
    return 0;
  }
  if (command == "key" && need(2) && args[1] == "F5") {
    HWND main = mainWindow();
    if (main == nullptr) return 1;
    postKey(main, VK_F5);
    return 0;
  }
  if (command == "menu" && need(2)) return menu(std::atoi(args[1].c_str()));
  if (command == "press" && need(2)) {
    for (size_t i = 1; i < args.size(); ++i) {
      if (int failed = press(args[i])) return failed;
    }
    return 0;
  }
  if (command == "walk" && need(3)) {
    std::string walked;
    for (int i = 0; i < std::atoi(args[2].c_str()); ++i) {
      // Every press moves the focus; the window reads the key a moment
      // after it is sent, so the new place is waited for.
      const std::string before = focusName();
      if (int failed = press(args[1])) return failed;
      std::string now = focusName();
      const auto start = Clock::now();
      while (now == before && millisSince(start) < 2000) {
        ::Sleep(10);
        now = focusName();
      }
      if (!walked.empty()) walked += ' ';
      walked += now;
    }
    print(walked + "\n");
    return 0;
  }
  if (command == "center" && need(2)) {
    HWND control = resolve(args[1]);
    HWND main = mainWindow();
    if (control == nullptr || main == nullptr) return 1;
    RECT area{};
    ::GetWindowRect(control, &area);
    POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ::ScreenToClient(main, &middle);
    print(std::to_string(middle.x) + " " + std::to_string(middle.y) + "\n");
    return 0;
  }
  if (command == "place" && need(2)) {
    HWND control = resolve(args[1]);
    HWND main = mainWindow();
    if (control == nullptr || main == nullptr) return 1;
    RECT area{};
    ::GetWindowRect(control, &area);
    POINT corner{area.left, area.top};
    ::ScreenToClient(main, &corner);
    print(std::to_string(corner.x) + " " + std::to_string(corner.y) + " " +
          std::to_string(area.right - area.left) + " " + std::to_string(area.bottom - area.top) +
          "\n");
    return 0;
  }
  if (command == "focus") {
    print(focusName() + "\n");
    return 0;
  }
  if (command == "wait-focus" && need(3)) return waitFocus(args[1], std::atoi(args[2].c_str()));
  if (command == "activate-other") return activateOther();
  if ((command == "accessible" || command == "accessible-do") && need(2)) {
    return accessible(
        args[1],
        [&](IAccessible& object, VARIANT child) {
          if (command == "accessible-do")
            return SUCCEEDED(object.accDoDefaultAction(child)) ? 0 : 1;
          print(describeAccessible(object, child));
          return 0;
        },
        need(3) ? std::atoi(args[2].c_str()) : CHILDID_SELF);
  }
  if (command == "accessible-select" && need(3)) {
    const long flags = std::atol(args[2].c_str());
    return accessible(args[1], [&](IAccessible& object, VARIANT child) {
      const HRESULT done = object.accSelect(flags, child);
      if (FAILED(done))
        std::fprintf(stderr, "accSelect: 0x%08lx\n", static_cast<unsigned long>(done));
      return SUCCEEDED(done) ? 0 : 1;
    });
  }
  if (command == "modules") {
    HWND main = mainWindow();
    DWORD processId = 0;
    if (main == nullptr || ::GetWindowThreadProcessId(main, &processId) == 0) return 1;
    HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (process == nullptr) return 1;
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    const BOOL listed = ::EnumProcessModules(
        process, modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed);
    modules.resize(listed ? std::min<size_t>(needed / sizeof(HMODULE), modules.size()) : 0);
    for (HMODULE module : modules) {
      wchar_t path[MAX_PATH * 2];
      const DWORD length = ::GetModuleFileNameExW(process, module, path, MAX_PATH * 2);
      if (length > 0) print(narrow(std::wstring(path, length)) + "\n");
    }
    ::CloseHandle(process);
    return listed ? 0 : 1;
  }
  if (command == "clipboard") {
    print(clipboardText());
    return 0;
  }
  if (command == "settext" && need(3)) {
    HWND control = resolve(args[1]);
    if (control == nullptr) return 1;
    ::SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(argv[3]));
    return 0;
  }
  if (command == "select" && need(3)) {
    // Chooses a combo box entry as the user would: the parent hears of it.
    HWND control = resolve(args[1]);
    if (control == nullptr) return 1;
    const int index = std::atoi(args[2].c_str());
    if (::SendMessageW(control, CB_SETCURSEL, index, 0) != index) return 1;
    ::SendMessageW(::GetParent(control), WM_COMMAND,
                   MAKEWPARAM(::GetDlgCtrlID(control), CBN_SELCHANGE),
                   reinterpret_cast<LPARAM>(control));
    return 0;
  }
  if (command == "minimize") {
    HWND main = mainWindow();
    if (main == nullptr) return 1;
    ::ShowWindow(main, SW_MINIMIZE);
    return 0;
  }
  if (command == "state") {
    // How many main windows there are, and whether the first is minimised
    // and in front.
    int windows = 0;
    HWND first = nullptr;
    for (HWND w = nullptr; (w = ::FindWindowExW(nullptr, w, vexo::gui::MainWindow::kClassName,
                                                nullptr)) != nullptr;) {
      if (!::IsWindowVisible(w)) continue;
      if (first == nullptr) first = w;
      ++windows;
    }
    char line[96];
    std::snprintf(line, sizeof line, "windows=%d iconic=%d front=%d\n", windows,
                  first != nullptr && ::IsIconic(first) ? 1 : 0,
                  first != nullptr && ::GetForegroundWindow() == first ? 1 : 0);
    print(line);
    return 0;
  }
  if (command == "placement") {
    // The work area of the window's monitor, then the window, its status
    // bar and its Refresh button on the screen, each as "x y width height",
    // and the window's DPI.
    HWND main = mainWindow();
    if (main == nullptr) return 1;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    if (!::GetMonitorInfoW(::MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &monitor)) return 1;
    HWND statusBar = ::FindWindowExW(main, nullptr, STATUSCLASSNAMEW, nullptr);
    HWND refresh = controlById(main, cid::kRefresh);
    if (statusBar == nullptr || refresh == nullptr) return 1;
    const auto line = [](const char* name, const RECT& r) {
      char text[96];
      std::snprintf(text, sizeof text, "%s %ld %ld %ld %ld\n", name, r.left, r.top,
                    r.right - r.left, r.bottom - r.top);
      print(text);
    };
    line("work", monitor.rcWork);
    for (const auto& [name, window] : {std::pair{"window", main}, std::pair{"status", statusBar},
                                       std::pair{"refresh", refresh}}) {
      RECT r{};
      ::GetWindowRect(window, &r);
      line(name, r);
    }
    char dpi[32];
    std::snprintf(dpi, sizeof dpi, "dpi %u\n", ::GetDpiForWindow(main));
    print(dpi);
    return 0;
  }
  if (command == "close") {
    HWND main = mainWindow();
    if (main == nullptr) return 1;
    ::PostMessageW(main, WM_CLOSE, 0, 0);
    return 0;
  }
  if (command == "ping" && need(3)) {
    return ping(std::atoi(args[1].c_str()), std::atoi(args[2].c_str()),
                need(4) ? argv[4] : nullptr);
  }
  if (command == "hold" && need(3)) {
    // Another program that has the file open and lets nobody replace it.
    HANDLE file = ::CreateFileW(argv[2], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    print("held\n");
    ::Sleep(static_cast<DWORD>(std::atoi(args[2].c_str())));
    ::CloseHandle(file);
    return 0;
  }
  // The program's command line from argument `first` on, each quoted.
  auto commandFrom = [&](int first) {
    std::wstring line;
    for (int i = first; i < argc; ++i) {
      if (!line.empty()) line += L' ';
      line += L'"';
      line += argv[i];
      line += L'"';
    }
    return line;
  };
  if (command == "launch" && need(4)) {
    return launch(argv[2], std::atoi(args[2].c_str()), 0, commandFrom(4));
  }
  if (command == "launch-stay" && need(5)) {
    return launch(argv[2], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()), commandFrom(5));
  }
  if (command == "launch-ping" && need(5)) {
    return launchPing(argv[2], std::atoi(args[2].c_str()), std::atoi(args[3].c_str()),
                      commandFrom(5));
  }
  return 2;
}
