#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.h"

// The outcome of network test items, shared by the tests, the runner and
// the reports.
namespace vexo::probe {

// The state of one item. The order matters: a value above Running is done.
enum class Status : int { Pending = 0, Running = 1, Pass = 2, Warn = 3, Fail = 4, Stopped = 5 };

// The status's text in the current language.
std::string Text(Status status);
// A fixed mark that needs no translation.
std::string_view Mark(Status status);
inline bool Done(Status status) {
  return static_cast<int>(status) > 1;
}

struct Result {
  probe::Status Status = probe::Status::Pending;
  std::string Summary;             // One line; may be empty.
  std::vector<std::string> Lines;  // Detail lines, none holding a line end.
  std::string Addr;                // The address the test worked with.
  bool operator==(const Result&) const = default;
};

// A progress report of a running test: always status Running.
using Progress = std::function<void(const Result&)>;

// "Ping", "Tracert", "DNS", "TCP"; an unknown type as it was written.
std::string TypeLabel(const config::Check& item);
// The item as a user reads it: "name (target)", or the target alone.
std::string Target(const config::Check& item);
// The item's time-out; one too long for the clock saturates.
std::chrono::nanoseconds timeoutOf(const config::Check& item);
// A measured time: "<1 ms" below one millisecond, else whole milliseconds.
std::string ms(std::chrono::nanoseconds duration);
// The same result with lines of its own.
Result cloneResult(const Result& result);

}  // namespace vexo::probe
