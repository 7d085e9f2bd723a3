/*
 * Blocks SIGINT and SIGTERM in the creating thread while a ConsoleInterruptSender lives, and the
 * destructor puts back the mask that was there before. send raises SIGINT at the whole process
 * with kill, so the signal goes to a thread that does not block it. CapturedStdout points file
 * descriptor 1 at an anonymous temporary file; finish restores the saved descriptor and reads the
 * file back into a string.
 */
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "support/console_interrupt.h"

namespace vexo::testing {

struct ConsoleInterruptSender::State {
  sigset_t previous{};
};

ConsoleInterruptSender::ConsoleInterruptSender() : state_(std::make_unique<State>()) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &signals, &state_->previous);
}

ConsoleInterruptSender::~ConsoleInterruptSender() {
  ::pthread_sigmask(SIG_SETMASK, &state_->previous, nullptr);
}

Error ConsoleInterruptSender::unavailable() const {
  return {};
}

Error ConsoleInterruptSender::send() {
  if (::kill(::getpid(), SIGINT) != 0)
    return Error::make(std::string("kill: ") + std::strerror(errno));
  return {};
}

bool endedByInterrupt(int exitStatus) {
  return WIFSIGNALED(exitStatus) && WTERMSIG(exitStatus) == SIGINT;
}

struct CapturedStdout::State {
  int saved = -1;
  std::FILE* file = nullptr;
};

CapturedStdout::CapturedStdout() : state_(std::make_unique<State>()) {
  // Flushed first so that text already buffered goes to the real output and not into the file.
  std::fflush(stdout);
  state_->file = std::tmpfile();
  // Without a file, saved stays -1, so finish restores nothing and returns an empty string.
  if (!state_->file) return;
  state_->saved = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(state_->file), STDOUT_FILENO);
}

CapturedStdout::~CapturedStdout() {
  finish();
}

std::string CapturedStdout::finish() {
  std::string text;
  // A second call, such as the destructor's after an explicit finish, finds saved at -1 and
  // returns empty.
  if (state_->saved < 0) return text;
  ::dup2(state_->saved, STDOUT_FILENO);
  ::close(state_->saved);
  state_->saved = -1;
  std::rewind(state_->file);
  char chunk[4096];
  while (std::size_t n = std::fread(chunk, 1, sizeof chunk, state_->file))
    text.append(chunk, n);
  std::fclose(state_->file);
  state_->file = nullptr;
  return text;
}

}  // namespace vexo::testing
