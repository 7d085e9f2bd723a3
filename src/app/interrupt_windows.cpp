#include <windows.h>

#include <mutex>

#include "app/interrupt.h"
#include "app/shared_mode.h"

namespace vexo::app {
namespace {

// The listener of the handler that is installed; the lock also lets the
// owner wait until a handler call in progress has returned.
std::mutex handlerMutex;
InterruptListener* currentListener = nullptr;

[[noreturn]] void endAsInterrupted() {
  // The console's modes outlive the process: a status line being written
  // has its wrapping put back, or the shell would cut its long lines.
  consoleOutputModeChange().processEnding();
  // Nothing is buffered inside the process, so it ends without the usual
  // exit steps, which could wait for a lock that another thread holds.
  ::TerminateProcess(::GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  ::ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Runs on a thread that the system starts for each event. Closing the
// console, logging off and shutting down keep their default handling.
BOOL WINAPI onConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  std::lock_guard lock(handlerMutex);
  if (!currentListener) return FALSE;
  if (currentListener->onInterrupt()) endAsInterrupted();
  return TRUE;
}

}  // namespace

struct ConsoleInterrupts::State {
  bool installed = false;
};

ConsoleInterrupts::ConsoleInterrupts(InterruptListener& listener)
    : state_(std::make_unique<State>()) {
  {
    std::lock_guard lock(handlerMutex);
    currentListener = &listener;
  }
  // The handler serves whatever console the process has, also one it
  // attached to from its parent.
  state_->installed = ::SetConsoleCtrlHandler(onConsoleEvent, TRUE) != FALSE;
}

ConsoleInterrupts::~ConsoleInterrupts() {
  if (state_->installed) ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  std::lock_guard lock(handlerMutex);
  currentListener = nullptr;
}

void ConsoleInterrupts::endProcess() {
  endAsInterrupted();
}

}  // namespace vexo::app
