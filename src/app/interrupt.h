#pragma once

#include <memory>
#include <mutex>

#include "base/cancel.h"

// The console's interrupts in text mode: Ctrl+C and Ctrl+Break on Windows,
// SIGINT and SIGTERM on Linux. The decisions are portable; only their
// delivery and the way the process ends differ per platform.
namespace vexo::app {

// Receives each interrupt on an ordinary thread, never inside a signal
// handler, so it may take locks and cancel tokens.
class InterruptListener {
 public:
  virtual ~InterruptListener() = default;
  // True when the process is to end at once.
  virtual bool onInterrupt() = 0;
};

// What interrupts do to one text-mode run. The first cancels the run's
// token, so the run ends as the window's Stop ends it and the reports are
// still printed. A further one ends the process at once, except while a
// report is being written: that report is finished first, so the output
// is never cut off in the middle, unless yet another interrupt comes, which
// ends the process even then (an output that nobody reads must not keep
// the process alive).
class InterruptPolicy : public InterruptListener {
 public:
  explicit InterruptPolicy(CancelToken token) : token_(std::move(token)) {}

  bool onInterrupt() override;
  bool interrupted() const;

  // Around the writing of a report. `endOutput` is true when an interrupt
  // meanwhile asked for the process to end.
  void beginOutput();
  [[nodiscard]] bool endOutput();

 private:
  CancelToken token_;
  mutable std::mutex mutex_;
  int interrupts_ = 0;
  bool writing_ = false;
  bool endAfterOutput_ = false;
};

// Hands the console's interrupts to a listener while it lives and puts the
// previous handling back when it goes. One at a time per process.
class ConsoleInterrupts {
 public:
  explicit ConsoleInterrupts(InterruptListener& listener);
  ConsoleInterrupts(const ConsoleInterrupts&) = delete;
  ConsoleInterrupts& operator=(const ConsoleInterrupts&) = delete;
  ~ConsoleInterrupts();

  // Ends the process the way an interrupted program ends: on Linux by the
  // signal that came last (SIGINT when none did), which a shell reports as
  // status 128 plus the signal's number; on Windows with the status of a
  // program ended by Ctrl+C.
  [[noreturn]] void endProcess();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vexo::app
