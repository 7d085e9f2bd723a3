#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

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

}  // namespace vexo::probe
