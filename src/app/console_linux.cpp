#include <unistd.h>

#include <cerrno>

#include "app/console.h"

namespace vexo::app {
namespace {

void writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // A closed stream loses the output, as a console would.
    }
    text.remove_prefix(static_cast<size_t>(n));
  }
}

}  // namespace

std::vector<std::string> processArguments(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i)
    args.emplace_back(argv[i]);
  return args;
}

void attachConsole() {}

void writeOut(std::string_view text) {
  writeAll(STDOUT_FILENO, text);
}

void writeErr(std::string_view text) {
  writeAll(STDERR_FILENO, text);
}

void showError(const Error& error) {
  writeErr(error.text() + "\n");
}

// Standard streams always have a place here; a closed one loses its text.
void showKeptOutput() {}

}  // namespace vexo::app
