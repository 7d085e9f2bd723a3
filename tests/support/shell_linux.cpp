#include "support/shell_linux.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace vexo::testing {

CommandResult shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return result;
  char chunk[512];
  while (size_t n = std::fread(chunk, 1, sizeof chunk, pipe))
    result.output.append(chunk, n);
  int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

void writeAll(int fd, const std::string& text) {
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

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
    if (n <= 0) return true;
    out.append(chunk, static_cast<std::size_t>(n));
  }
}

TestNamespaces::TestNamespaces(const std::string& prefix) {
  static std::atomic<int> serial{0};
  stem_ = prefix + "-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
}

TestNamespaces::~TestNamespaces() {
  for (auto it = made_.rbegin(); it != made_.rend(); ++it)
    shell("ip netns del " + *it);
}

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
  CommandResult result = shell("ip -n " + name + " " + arguments);
  if (result.status == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "ip -n " << name << " " << arguments << ": " << result.output;
}

}  // namespace vexo::testing
