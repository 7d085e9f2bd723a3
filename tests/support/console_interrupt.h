#pragma once

#include <memory>
#include <string>

#include "base/error.h"

// What a test needs to press Ctrl+C at the program it runs in-process, and
// to read what the program printed.
namespace vexo::testing {

// Sends this process the interrupt that Ctrl+C sends: SIGINT on Linux, a
// generated Ctrl+C event on Windows. While it lives it keeps the interrupt
// away from everything but the handler under test: on Linux the signals
// are blocked in the thread that made it and in the threads that thread
// starts afterwards; on Windows a handler of its own swallows an event that
// comes while no other handler takes it.
class ConsoleInterruptSender {
 public:
  ConsoleInterruptSender();
  ConsoleInterruptSender(const ConsoleInterruptSender&) = delete;
  ConsoleInterruptSender& operator=(const ConsoleInterruptSender&) = delete;
  ~ConsoleInterruptSender();

  // Why this process cannot be sent the interrupt; empty when it can. On
  // Windows only a process with a console receives console events (Wine
  // gives a program one when its standard input is a terminal).
  Error unavailable() const;
  // Why the interrupt could not be sent; empty when it was.
  Error send();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Whether a death test's child ended the way a process ends on a second
// Ctrl+C: by SIGINT on Linux, with the Ctrl+C exit status on Windows.
bool endedByInterrupt(int exitStatus);

// Standard output goes to a file while it lives.
class CapturedStdout {
 public:
  CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;
  ~CapturedStdout();

  // Puts standard output back and returns what was written meanwhile.
  std::string finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vexo::testing
