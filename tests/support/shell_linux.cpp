/*
 * Linux helpers for tests that build network namespaces. shell runs a command with its standard
 * error merged into its output. runInChild forks, so that a body calling enterNetworkNamespace
 * moves only the child; the child's text comes back through a pipe that the parent reads under a
 * deadline. TestNamespaces deletes the namespaces it made, newest first.
 */
#include "support/shell_linux.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace vexo::testing {

CommandResult shell(const std::string& command) {
  CommandResult result;
  // If popen fails, the status stays -1 and the output stays empty.
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char chunk[512];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
    result.output.append(chunk, n);
  int status = ::pclose(pipe);
  // A command ended by a signal gives -1; an exit with status 2 gives 2.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Other errors stop the write quietly; the reader then sees short output.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

// The deadline is fixed once, and each poll waits only for what is left. With a 60 s limit and
// 59.5 s gone, poll waits 500 ms. Less than 1 ms left, after rounding down, counts as timed out.
bool readAll(int fd, std::string& out, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    int ready = ::poll(&waiting, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    // A read of zero bytes means every write end is closed, which counts as finished.
    if (n <= 0) return true;
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

// This must run right after the failing call, before anything else can change errno.
Error systemError(const std::string& what) {
  return Error::make(what + ": " + std::strerror(errno));
}

Error enterNetworkNamespace(const std::string& name) {
  // The file is the one that `ip netns add` creates. UniqueFd closes it on every return path.
  UniqueFd fd(::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return systemError("open namespace " + name);
  if (::setns(fd.get(), CLONE_NEWNET) != 0) return systemError("setns " + name);
  return {};
}

WithError<std::string> runInChild(const std::function<WithError<std::string>()>& body) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return {{}, systemError("pipe")};
  UniqueFd reader(ends[0]);
  UniqueFd writer(ends[1]);
  // The child would write out what is still buffered a second time.
  std::cout.flush();
  pid_t child = ::fork();
  if (child < 0) return {{}, systemError("fork")};
  if (child == 0) {
    reader.reset();
    WithError<std::string> done = body();
    writeAll(writer.get(), done.error ? "child setup failed: " + done.error.text() : done.value);
    ::_exit(done.error ? 1 : 0);
  }
  // The parent drops its write end. Otherwise the pipe never reaches end of file, and readAll
  // waits out its whole limit.
  writer.reset();
  std::string output;
  bool finished = readAll(reader.get(), output);
  // A child still running at the deadline is killed; waitpid then reaps the child in either case.
  if (!finished) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!finished) return {{}, Error::make("the child did not finish; output so far: " + output)};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return {{}, Error::make("the child failed: " + output)};
  return {output, {}};
}

TestNamespaces::TestNamespaces(const std::string& prefix) {
  static std::atomic<int> serial{0};
  // The process id keeps processes apart, and the shared counter keeps instances apart. For
  // example, prefix "vx", pid 4242 and the second instance give "vx-4242-2".
  stem_ = prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

TestNamespaces::~TestNamespaces() {
  // Results of the deletes are ignored.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it)
    shell("ip netns del " + *it);
}

// Creation stops at the first failure. Namespaces made before it are already in made_, so the
// destructor still removes them.
std::string TestNamespaces::make(const std::vector<std::string>& roles) {
  for (const std::string& role : roles) {
    CommandResult added = shell("ip netns add " + name(role));
    if (added.status != 0)
      return "cannot create a network namespace with `ip netns add` (needs root): " + added.output;
    made_.push_back(name(role));
  }
  return {};
}

::testing::AssertionResult ipIn(const std::string& name, const std::string& arguments) {
  // A zero exit is success; any other status is a failure that carries the command and its
  // combined output.
  CommandResult result = shell("ip -n " + name + " " + arguments);
  if (result.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "ip -n " << name << " " << arguments << ": " << result.output;
}

}  // namespace vexo::testing
