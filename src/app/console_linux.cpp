#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "app/console.h"
#include "render/words.h"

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

// A terminal line driven by the common control sequences: erase the line,
// and automatic wrapping off while the text is written, so that a text
// wider than the terminal is cut at its edge instead of wrapping onto a
// row that a carriage return no longer reaches.
class TerminalLine : public StatusLine {
 public:
  void show(std::string_view text) override {
    std::string bytes = "\r\x1b[K";
    if (!text.empty()) {
      bytes += "\x1b[?7l";
      bytes += text;
      bytes += "\x1b[?7h";
    }
    writeAll(STDERR_FILENO, bytes);
  }
};

}  // namespace

void guardLibraryLoading() {}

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

std::unique_ptr<StatusLine> openStatusLine() {
  if (!::isatty(STDERR_FILENO)) return nullptr;
  // A terminal that calls itself dumb understands no control sequences.
  const char* term = std::getenv("TERM");
  if (term && std::string_view(term) == "dumb") return nullptr;
  return std::make_unique<TerminalLine>();
}

void showError(const Error& error) {
  writeErr(render::words(error) + "\n");
}

// Standard streams always have a place here; a closed one loses its text.
void showKeptOutput() {}

}  // namespace vexo::app
