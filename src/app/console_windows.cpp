#include <windows.h>

#include <mutex>

#include "app/command_line.h"
#include "app/console.h"
#include "app/console_probe_windows.h"
#include "app/console_route.h"
#include "app/shared_mode.h"
#include "base/win_util_windows.h"
#include "render/words.h"

namespace vexo::app {
namespace {

std::mutex writeMutex;

// Set once by attachConsole, under the mutex; until then each stream goes
// to its standard handle as it is.
struct Routing {
  bool decided = false;
  StreamSinks routes;
  HANDLE parentConsole = INVALID_HANDLE_VALUE;  // Kept for the rest of the run.
  std::string boxText;                          // Text that had no other place.
  bool boxHasErrors = false;
};
Routing routing;

void writeConsole(HANDLE handle, std::string_view text) {
  // A console shows Unicode only when given UTF-16.
  std::wstring wide = win::widen(text);
  DWORD written = 0;
  ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void writeBytes(HANDLE handle, std::string_view text) {
  // Files and pipes get the UTF-8 bytes as they are.
  while (!text.empty()) {
    DWORD written = 0;
    DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

void writeTo(DWORD which, std::string_view text) {
  std::lock_guard lock(writeMutex);
  if (text.empty()) return;
  HANDLE handle = ::GetStdHandle(which);
  StreamSink route;
  if (routing.decided) {
    route = which == STD_ERROR_HANDLE ? routing.routes.err : routing.routes.out;
  } else {
    HandleKind kind = kindOfHandle(handle);
    if (kind == HandleKind::Missing) return;
    route = kind == HandleKind::Console ? StreamSink::HandleConsole : StreamSink::Handle;
  }
  switch (route) {
    case StreamSink::Handle:
      writeBytes(handle, text);
      return;
    case StreamSink::HandleConsole:
      writeConsole(handle, text);
      return;
    case StreamSink::ParentConsole:
      writeConsole(routing.parentConsole, text);
      return;
    case StreamSink::MessageBox:
      routing.boxText.append(text);
      if (which == STD_ERROR_HANDLE) routing.boxHasErrors = true;
      return;
  }
}

StandardHandles probeStandardHandles() {
  return {kindOfHandle(::GetStdHandle(STD_OUTPUT_HANDLE)),
          kindOfHandle(::GetStdHandle(STD_ERROR_HANDLE))};
}

// A console line, rewritten through the console's own functions: the row
// is blanked and the cursor put at its start; wrapping at the end of the
// row is off while the text is written, so that a text wider than the
// console is cut at its edge. The mode is the console's, shared with the
// shell: an interrupt that ends the process meanwhile puts it back first.
class ConsoleLine : public StatusLine {
 public:
  explicit ConsoleLine(HANDLE console) : console_(console) {}

  void show(std::string_view text) override {
    std::lock_guard lock(writeMutex);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(console_, &info)) return;
    const COORD start{0, info.dwCursorPosition.Y};
    const DWORD width = static_cast<DWORD>(info.dwSize.X);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console_, L' ', width, start, &done);
    ::FillConsoleOutputAttribute(console_, info.wAttributes, width, start, &done);
    ::SetConsoleCursorPosition(console_, start);
    if (text.empty()) return;
    DWORD mode = 0;
    SharedModeChange& wrapping = consoleOutputModeChange();
    const auto setMode = [console = console_](std::uint32_t m) { ::SetConsoleMode(console, m); };
    const bool changed =
        ::GetConsoleMode(console_, &mode) &&
        wrapping.change(setMode, mode, mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
    std::wstring wide = win::widen(text);
    ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    if (changed) wrapping.restore();
  }

 private:
  HANDLE console_;
};

}  // namespace

HandleKind kindOfHandle(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return HandleKind::Missing;
  switch (::GetFileType(handle)) {
    case FILE_TYPE_DISK:
      return HandleKind::File;
    case FILE_TYPE_PIPE:
      return HandleKind::Pipe;
    case FILE_TYPE_CHAR: {
      // A console handle takes console calls only in a process attached to
      // that console.
      DWORD mode = 0;
      return ::GetConsoleMode(handle, &mode) ? HandleKind::Console : HandleKind::OtherDevice;
    }
    default:
      return HandleKind::Missing;
  }
}

std::vector<std::string> processArguments(int, char**) {
  return splitArguments(win::narrow(::GetCommandLineW()));
}

void attachConsole() {
  std::lock_guard lock(writeMutex);
  if (routing.decided) return;
  routing.decided = true;
  const StandardHandles before = probeStandardHandles();
  StandardHandles after = before;
  ConsoleAttach parent = ConsoleAttach::NotAsked;
  if (needsParentConsole(before)) {
    parent = ConsoleAttach::Unavailable;
    // A process that has a console already is refused with access denied;
    // its own console then serves.
    if (::AttachConsole(ATTACH_PARENT_PROCESS) || ::GetLastError() == ERROR_ACCESS_DENIED) {
      HANDLE console =
          ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
      if (console != INVALID_HANDLE_VALUE) {
        routing.parentConsole = console;
        parent = ConsoleAttach::Attached;
        after = probeStandardHandles();
      }
    }
  }
  routing.routes = chooseStreamSinks(before, parent, after);
}

void writeOut(std::string_view text) {
  writeTo(STD_OUTPUT_HANDLE, text);
}

void writeErr(std::string_view text) {
  writeTo(STD_ERROR_HANDLE, text);
}

std::unique_ptr<StatusLine> openStatusLine() {
  // Only a standard error that reaches a console gets the line.
  HANDLE handle = INVALID_HANDLE_VALUE;
  {
    std::lock_guard lock(writeMutex);
    StreamSink route = StreamSink::HandleConsole;
    if (routing.decided) route = routing.routes.err;
    if (route == StreamSink::HandleConsole) handle = ::GetStdHandle(STD_ERROR_HANDLE);
    if (route == StreamSink::ParentConsole) handle = routing.parentConsole;
  }
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
    return nullptr;
  return std::make_unique<ConsoleLine>(handle);
}

void showError(const Error& error) {
  std::wstring text = win::widen(render::words(error));
  ::MessageBoxW(nullptr, text.c_str(), L"Vexo", MB_OK | MB_ICONERROR);
}

void showKeptOutput() {
  std::string text;
  bool hasErrors = false;
  {
    std::lock_guard lock(writeMutex);
    text.swap(routing.boxText);
    hasErrors = routing.boxHasErrors;
    routing.boxHasErrors = false;
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  if (text.empty()) return;
  std::wstring wide = win::widen(text);
  ::MessageBoxW(nullptr, wide.c_str(), L"Vexo",
                MB_OK | (hasErrors ? MB_ICONERROR : MB_ICONINFORMATION));
}

}  // namespace vexo::app
