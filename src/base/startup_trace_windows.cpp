#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/startup_trace.h"

namespace vexo::startup {
namespace {

std::uint64_t ticks(const FILETIME& time) {
  return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

}  // namespace

std::chrono::nanoseconds sinceProcessStart() {
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return {};
  FILETIME now{};
  ::GetSystemTimePreciseAsFileTime(&now);
  // Both count 100-nanosecond steps of the same clock.
  return std::chrono::nanoseconds((ticks(now) - ticks(created)) * 100);
}

std::unique_ptr<TraceSink> sinkFromEnvironment() {
  // The name is ASCII; the trace needs nothing more of the text helpers.
  const std::string_view ascii = kTraceVariable;
  const std::wstring name(ascii.begin(), ascii.end());
  const DWORD length = ::GetEnvironmentVariableW(name.c_str(), nullptr, 0);
  if (length <= 1) return nullptr;
  std::wstring target(length, L'\0');
  target.resize(::GetEnvironmentVariableW(name.c_str(), target.data(), length));
  if (target == L"-") return fileSink(stderr, false);
  std::FILE* file = ::_wfopen(target.c_str(), L"ab");
  if (file == nullptr) return nullptr;
  return fileSink(file, true);
}

}  // namespace vexo::startup
