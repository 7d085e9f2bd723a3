#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "base/startup_trace.h"

namespace vexo::startup {
std::chrono::nanoseconds sinceProcessStart() {
  // The start time is the 22nd field of the process's status line, in clock
  // ticks since the system booted; the name before it may hold spaces and
  // parentheses, so the fields are counted after the last ')'.
  std::ifstream stat("/proc/self/stat");
  std::string line;
  if (!std::getline(stat, line)) return {};
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return {};
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
  }
  if (!fields) return {};
  const long perSecond = ::sysconf(_SC_CLK_TCK);
  timespec now{};
  if (perSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return {};
  const auto started = std::chrono::nanoseconds(static_cast<std::int64_t>(
      std::strtoull(field.c_str(), nullptr, 10) * (1'000'000'000 / perSecond)));
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) - started;
}

std::unique_ptr<TraceSink> sinkFromEnvironment() {
  const char* target = std::getenv(kTraceVariable);
  if (target == nullptr || *target == '\0') return nullptr;
  if (std::string_view(target) == "-") return fileSink(stderr, false);
  std::FILE* file = std::fopen(target, "ab");
  if (file == nullptr) return nullptr;
  return fileSink(file, true);
}

}  // namespace vexo::startup
