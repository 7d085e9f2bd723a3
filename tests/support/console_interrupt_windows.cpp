/*
 * While a ConsoleInterruptSender lives, a console control handler that claims Ctrl+C and
 * Ctrl+Break is in place. send raises the interrupt as a Ctrl+C console event for process group 0.
 * CapturedStdout creates a temporary file that is deleted when it is closed and makes it the
 * process's standard output handle. finish puts the saved handle back, reads the file from its
 * start and closes it.
 */
#include <windows.h>

#include <string>

#include "base/format.h"
#include "support/console_interrupt.h"

namespace vexo::testing {
namespace {

// Returning TRUE marks the event as handled, so no handler asked after this one and no default
// handling follows; every other event is passed on.
BOOL WINAPI swallow(DWORD event) {
  return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

}  // namespace

struct ConsoleInterruptSender::State {
  bool installed = false;
};

ConsoleInterruptSender::ConsoleInterruptSender() : state_(std::make_unique<State>()) {
  // Installed first, so it is asked last: only an event that no handler
  // under test takes reaches it.
  state_->installed = ::SetConsoleCtrlHandler(swallow, TRUE) != FALSE;
}

ConsoleInterruptSender::~ConsoleInterruptSender() {
  if (state_->installed) ::SetConsoleCtrlHandler(swallow, FALSE);
}

Error ConsoleInterruptSender::unavailable() const {
  // The buffer has room for one ID. A result of 0 means the call failed, which is the case without
  // a console; a count above one still means there is a console.
  DWORD ids[1];
  if (::GetConsoleProcessList(ids, 1) == 0)
    return Error::make("the process has no console, so no console event can reach it");
  return {};
}

Error ConsoleInterruptSender::send() {
  // Group 0: every process on this console, which is this one alone when
  // the test runs as a program of its own.
  if (!::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
    return Error::make(textf("GenerateConsoleCtrlEvent: error %d", ::GetLastError()));
  return {};
}

bool endedByInterrupt(int exitStatus) {
  // Compared as DWORD because the exit code arrives as a signed int, so a status with its top bit
  // set still compares equal.
  return static_cast<DWORD>(exitStatus) == static_cast<DWORD>(STATUS_CONTROL_C_EXIT);
}

struct CapturedStdout::State {
  HANDLE saved = INVALID_HANDLE_VALUE;
  HANDLE file = INVALID_HANDLE_VALUE;
};

CapturedStdout::CapturedStdout() : state_(std::make_unique<State>()) {
  wchar_t folder[MAX_PATH + 1];
  wchar_t path[MAX_PATH + 1];
  // GetTempFileNameW with unique number 0 creates an empty file under a new name, and
  // CREATE_ALWAYS then opens that same file.
  if (!::GetTempPathW(MAX_PATH + 1, folder) || !::GetTempFileNameW(folder, L"vxo", 0, path)) return;
  state_->file =
      ::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  // Without a file, the standard handle is never replaced, and finish returns an empty string.
  if (state_->file == INVALID_HANDLE_VALUE) return;
  state_->saved = ::GetStdHandle(STD_OUTPUT_HANDLE);
  ::SetStdHandle(STD_OUTPUT_HANDLE, state_->file);
}

CapturedStdout::~CapturedStdout() {
  finish();
}

std::string CapturedStdout::finish() {
  std::string text;
  if (state_->file == INVALID_HANDLE_VALUE) return text;
  ::SetStdHandle(STD_OUTPUT_HANDLE, state_->saved);
  ::SetFilePointer(state_->file, 0, nullptr, FILE_BEGIN);
  char chunk[4096];
  DWORD read = 0;
  // Stops at end of file, where ReadFile succeeds with zero bytes, or on a failed read.
  while (::ReadFile(state_->file, chunk, sizeof chunk, &read, nullptr) && read > 0)
    text.append(chunk, read);
  ::CloseHandle(state_->file);
  state_->file = INVALID_HANDLE_VALUE;
  return text;
}

}  // namespace vexo::testing
