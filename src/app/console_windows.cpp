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

void showError(const Error& error) {
  std::wstring text = win::widen(error.text());
  ::MessageBoxW(nullptr, text.c_str(), L"Vexo", MB_OK | MB_ICONERROR);
}

}  // namespace vexo::app
