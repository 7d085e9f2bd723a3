#include "base/startup_trace.h"

#include <cstdio>

namespace vexo::startup {
namespace {

struct CloseFile {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

class FileSink final : public TraceSink {
 public:
  FileSink(std::FILE* file, bool owned) : file_(file), owned_(owned ? file : nullptr) {}
  void write(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fflush(file_);
  }

 private:
  std::FILE* file_;
  std::unique_ptr<std::FILE, CloseFile> owned_;
};

}  // namespace

std::unique_ptr<TraceSink> fileSink(std::FILE* file, bool owned) {
  return std::make_unique<FileSink>(file, owned);
}

std::string traceLine(std::string_view phase, std::chrono::nanoseconds sinceStart) {
  const double millis = std::chrono::duration<double, std::milli>(sinceStart).count();
  char time[32];
  std::snprintf(time, sizeof time, "%8.1f ms  ", millis);
  std::string line(time);
  line += phase;
  line += '\n';
  return line;
}

Trace::Trace(std::function<std::chrono::nanoseconds()> sinceStart, std::unique_ptr<TraceSink> sink)
    : sinceStart_(std::move(sinceStart)), sink_(std::move(sink)) {}

void Trace::mark(std::string_view phase) {
  std::lock_guard lock(mutex_);
  if (!marked_.emplace(phase).second) return;
  // Taken under the lock, so that the lines are in the order of their
  // times whichever threads mark.
  sink_->write(traceLine(phase, sinceStart_()));
}

void mark(std::string_view phase) {
  // Set up once, by whichever thread marks first; never torn down, so that
  // a mark from a thread still running at exit finds it.
  static Trace* const trace = [] {
    std::unique_ptr<TraceSink> sink = sinkFromEnvironment();
    return sink ? new Trace(sinceProcessStart, std::move(sink)) : nullptr;
  }();
  if (trace != nullptr) trace->mark(phase);
}

}  // namespace vexo::startup
