#include <windows.h>

#include <shellapi.h>
#include <mutex>

#include "app/console.h"
#include "base/win_util_windows.h"

namespace vexo::app {
namespace {

// Set once the parent's console is attached; it then serves both streams.
HANDLE attachedConsole = INVALID_HANDLE_VALUE;
std::mutex writeMutex;

HANDLE streamHandle(DWORD which) {
  if (attachedConsole != INVALID_HANDLE_VALUE) return attachedConsole;
  return ::GetStdHandle(which);
}

void writeTo(DWORD which, std::string_view text) {
  std::lock_guard lock(writeMutex);
  HANDLE handle = streamHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || text.empty()) return;
  DWORD mode = 0;
  if (::GetConsoleMode(handle, &mode)) {
    // A console shows Unicode only when given UTF-16.
    std::wstring wide = win::widen(text);
    DWORD written = 0;
    ::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  // Files and pipes get the UTF-8 bytes as they are.
  while (!text.empty()) {
    DWORD written = 0;
    DWORD chunk = text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

// A console line, rewritten through the console's own functions: the row
// is blanked and the cursor put at its start; wrapping at the end of the
// row is off while the text is written, so that a text wider than the
// console is cut at its edge.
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
    const bool haveMode = ::GetConsoleMode(console_, &mode) != FALSE;
    if (haveMode) ::SetConsoleMode(console_, mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
    std::wstring wide = win::widen(text);
    ::WriteConsoleW(console_, wide.data(), static_cast<DWORD>(wide.size()), &done, nullptr);
    if (haveMode) ::SetConsoleMode(console_, mode);
  }

 private:
  HANDLE console_;
};

}  // namespace

std::vector<std::string> processArguments(int, char**) {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* list = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!list) return args;
  for (int i = 1; i < count; ++i)
    args.push_back(win::narrow(list[i]));
  ::LocalFree(list);
  return args;
}

void attachConsole() {
  // A console, a file or a pipe is already usable as it is.
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetFileType(out) != FILE_TYPE_UNKNOWN)
    return;
  if (!::AttachConsole(static_cast<DWORD>(-1))) return;  // ATTACH_PARENT_PROCESS
  HANDLE console =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  if (console == INVALID_HANDLE_VALUE) return;
  std::lock_guard lock(writeMutex);
  attachedConsole = console;  // Kept for the rest of the run.
}

void writeOut(std::string_view text) {
  writeTo(STD_OUTPUT_HANDLE, text);
}

void writeErr(std::string_view text) {
  writeTo(STD_ERROR_HANDLE, text);
}

std::unique_ptr<StatusLine> openStatusLine() {
  HANDLE handle = INVALID_HANDLE_VALUE;
  {
    std::lock_guard lock(writeMutex);
    handle = streamHandle(STD_ERROR_HANDLE);
  }
  DWORD mode = 0;
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
    return nullptr;
  return std::make_unique<ConsoleLine>(handle);
}

void showError(const Error& error) {
  std::wstring text = win::widen(error.text());
  ::MessageBoxW(nullptr, text.c_str(), L"Vexo", MB_OK | MB_ICONERROR);
}

}  // namespace vexo::app
