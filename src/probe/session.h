#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "config/profile.h"
#include "probe/result.h"

namespace vexo::probe {

// One run of a list of items, kept by the caller.
struct Session {
  std::string Name;
  std::vector<config::Check> Checks;
  std::vector<Result> Results;  // Entry i belongs to item i.
  std::chrono::system_clock::time_point Started{};
  std::chrono::system_clock::time_point Finished{};  // Zero while the run goes on.

  // How many results have each status; absent statuses read as 0.
  std::map<probe::Status, int> Counts() const;

  // The report: one header line, a checklist and the details.
  std::string Header() const;
  std::string ChecklistText() const;
  std::string DetailText() const;
  std::string Text() const;
};

// A session whose items with a problem text are failed up front.
Session NewSession(std::string name, std::vector<config::Check> items);

// The result's summary, or its status text when the summary is empty.
std::string summaryOr(const Result& result);

// The four tests, behind an interface so that the runner can be driven by
// scripted tests.
class Tests {
 public:
  virtual ~Tests() = default;
  virtual Result Ping(const CancelToken& token, const Progress& progress,
                      const config::Check& item) = 0;
  virtual Result Tracert(const CancelToken& token, const Progress& progress,
                         const config::Check& item) = 0;
  virtual Result DNS(const CancelToken& token, const config::Check& item) = 0;
  virtual Result TCP(const CancelToken& token, const config::Check& item) = 0;
};

// The tests against the real network.
Tests& systemTests();

// Receives every state change of item `index`.
using RunCallback = std::function<void(std::size_t index, const Result& result)>;

// Runs the items that can run, at most four ping, dns and tcp items and one
// tracert item at a time, each on a task of its own. Every item reports
// Running (or Stopped when cancelled before it started), any progress, and
// one final result, on its own task. Returns after every last callback.
void Run(const CancelToken& token, const std::vector<config::Check>& items,
         const RunCallback& callback, Tests& tests = systemTests());

}  // namespace vexo::probe
