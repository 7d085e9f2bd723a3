#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>
#include <thread>

#include "app/interrupt.h"

namespace vexo::app {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
constexpr std::size_t kSignalCount = std::size(kSignals);
constexpr unsigned char kWake = 0;

// The pipe from the signal handler to the watcher thread. It stays open for
// the rest of the process: closing it could race a handler that is still
// writing to it on another thread.
int wakePipe[2] = {-1, -1};

bool openWakePipe() {
  // Non-blocking at both ends: the handler must never wait, and the watcher
  // drains the pipe without blocking.
  static const bool opened = ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) == 0;
  return opened;
}

void onSignal(int number) {
  const int saved = errno;
  const auto byte = static_cast<unsigned char>(number);
  // When the pipe is full, it holds wake-ups enough.
  [[maybe_unused]] ssize_t written = ::write(wakePipe[1], &byte, 1);
  errno = saved;
}

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : kSignals)
    sigaddset(&set, number);
  return set;
}

[[noreturn]] void endBySignal(int number) {
  // The default action ends the process, so the parent learns that it was
  // interrupted exactly as if no handler had been installed.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(number, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(number);
  ::_exit(128 + number);
}

}  // namespace

struct ConsoleInterrupts::State {
  explicit State(InterruptListener& l) : listener(l) {}

  void watch() {
    sigset_t signals = interruptSignals();
    ::pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
    while (!stopping.load()) {
      pollfd waiting{wakePipe[0], POLLIN, 0};
      if (::poll(&waiting, 1, -1) < 0 && errno != EINTR) return;
      unsigned char byte = 0;
      while (!stopping.load() && ::read(wakePipe[0], &byte, 1) == 1) {
        if (byte == kWake) continue;
        lastSignal.store(byte);
        if (listener.onInterrupt()) endBySignal(byte);
      }
    }
  }

  InterruptListener& listener;
  struct sigaction previous[kSignalCount] {};
  bool handled[kSignalCount] = {};
  sigset_t previousMask{};
  std::atomic<bool> stopping{false};
  std::atomic<int> lastSignal{SIGINT};
  std::thread watcher;
};

ConsoleInterrupts::ConsoleInterrupts(InterruptListener& listener)
    : state_(std::make_unique<State>(listener)) {
  // Without the pipe the signals keep their default handling.
  if (!openWakePipe()) return;
  unsigned char stale = 0;
  while (::read(wakePipe[0], &stale, 1) == 1) {
  }
  // Threads started from here on inherit the block, so a signal never cuts
  // their waits short; the watcher alone takes the signals.
  sigset_t signals = interruptSignals();
  ::pthread_sigmask(SIG_BLOCK, &signals, &state_->previousMask);
  State* state = state_.get();
  state_->watcher = std::thread([state] { state->watch(); });
  for (std::size_t i = 0; i < kSignalCount; ++i) {
    ::sigaction(kSignals[i], nullptr, &state_->previous[i]);
    // A signal that the process was started to ignore stays ignored, as
    // shells expect of their background jobs.
    if (state_->previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    state_->handled[i] = ::sigaction(kSignals[i], &action, nullptr) == 0;
  }
}

ConsoleInterrupts::~ConsoleInterrupts() {
  if (!state_->watcher.joinable()) return;
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (state_->handled[i]) ::sigaction(kSignals[i], &state_->previous[i], nullptr);
  state_->stopping.store(true);
  const unsigned char wake = kWake;
  [[maybe_unused]] ssize_t written = ::write(wakePipe[1], &wake, 1);
  state_->watcher.join();
  ::pthread_sigmask(SIG_SETMASK, &state_->previousMask, nullptr);
}

void ConsoleInterrupts::endProcess() {
  endBySignal(state_->lastSignal.load());
}

}  // namespace vexo::app
