/*
 * Implements the single-instance checks on Windows. The guard is a named mutex. The first instance
 * keeps it in `heldGuard` until the process ends, and any other outcome closes its handle at once.
 * Windows are listed with `EnumWindows`, and each window's process and class, and a process's
 * image path, are read from the system. `GuiOpener::acquireSingleInstance` passes a short-lived
 * `WindowsInstanceSystem` to the shared `gui::acquireSingleInstance`, which drives these calls.
 * The `static_assert` checks at compile time that the main window registers the class name that
 * the search looks for.
 */
#include "gui/program/single_instance_windows.h"

#include <windows.h>

#include "base/file.h"
#include "base/win_util_windows.h"
#include "gui/main_window/view_windows.h"
#include "gui/program/program.h"

namespace vexo::gui {
namespace {

// The guard looks for the class that the main window registers.
constexpr bool sameClassName(const wchar_t* registered, std::string_view looked) {
  // Widens and compares each narrow character in turn, then requires the wide string to end at the
  // same point. For example, `L"Ab"` matches `"Ab"`, but `L"Abc"` fails because its third
  // character is not the terminator.
  for (char c : looked) {
    if (*registered++ != static_cast<wchar_t>(c)) return false;
  }
  return *registered == L'\0';
}
static_assert(sameClassName(MainWindow::kClassName, kMainWindowClass));

HWND asWindow(InstanceSystem::WindowId window) {
  return reinterpret_cast<HWND>(window);
}

// The guard of the first instance. It is never closed: the system releases
// it when the process ends, however it ends.
HANDLE heldGuard = nullptr;

}  // namespace

InstanceSystem::GuardOutcome WindowsInstanceSystem::createGuard(std::string_view name) {
  HANDLE guard = ::CreateMutexW(nullptr, FALSE, win::widen(name).c_str());
  // Read immediately after the call. Opening a mutex that already exists still returns a handle,
  // so the code only tells it apart from creating one.
  const DWORD code = ::GetLastError();
  const GuardOutcome outcome = guardOutcome({.madeHandle = guard != nullptr,
                                             .nameExists = code == ERROR_ALREADY_EXISTS,
                                             .accessDenied = code == ERROR_ACCESS_DENIED});
  // Only a created guard is kept. A handle to another instance's mutex is closed so that this
  // process does not keep that mutex alive.
  if (outcome == GuardOutcome::Created) {
    heldGuard = guard;
  } else if (guard != nullptr) {
    ::CloseHandle(guard);
  }
  return outcome;
}

std::uint32_t WindowsInstanceSystem::currentProcessId() {
  return ::GetCurrentProcessId();
}

std::string WindowsInstanceSystem::currentImage() {
  return file::executablePath();
}

std::vector<InstanceSystem::WindowId> WindowsInstanceSystem::topWindows() {
  std::vector<WindowId> windows;
  ::EnumWindows(
      [](HWND window, LPARAM context) -> BOOL {
        // The context carries the address of the local vector. Returning TRUE continues the
        // enumeration through every top-level window.
        reinterpret_cast<std::vector<WindowId>*>(context)->push_back(
            reinterpret_cast<WindowId>(window));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::uint32_t WindowsInstanceSystem::windowProcess(WindowId window) {
  DWORD process = 0;
  // A zero return means the window could not be queried, and 0 is passed on as "no process".
  if (::GetWindowThreadProcessId(asWindow(window), &process) == 0) return 0;
  return process;
}

std::string WindowsInstanceSystem::windowClass(WindowId window) {
  wchar_t name[64];
  // The name is cut to 63 characters plus the terminator. The returned length excludes the
  // terminator.
  const int length = ::GetClassNameW(asWindow(window), name, 64);
  if (length <= 0) return {};
  return win::narrow(std::wstring_view(name, static_cast<std::size_t>(length)));
}

std::string WindowsInstanceSystem::processImage(std::uint32_t processId) {
  win::Handle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
  if (!process.valid()) return {};
  // 32768 wide characters is the longest extended-length path. `length` goes in as the buffer size
  // and comes back as the characters written, without the terminator.
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process.get(), 0, path.data(), &length)) return {};
  path.resize(length);
  return win::narrow(path);
}

bool WindowsInstanceSystem::isMinimised(WindowId window) {
  return ::IsIconic(asWindow(window)) != FALSE;
}

// SW_RESTORE also brings a minimised window back to its size; SW_SHOW only makes it visible.
void WindowsInstanceSystem::showWindow(WindowId window, bool restore) {
  ::ShowWindow(asWindow(window), restore ? SW_RESTORE : SW_SHOW);
}

void WindowsInstanceSystem::bringToFront(WindowId window) {
  ::SetForegroundWindow(asWindow(window));
}

void WindowsInstanceSystem::sleepMilliseconds(int milliseconds) {
  ::Sleep(static_cast<DWORD>(milliseconds));
}

bool GuiOpener::acquireSingleInstance() {
  WindowsInstanceSystem system;
  return gui::acquireSingleInstance(system);
}

}  // namespace vexo::gui
