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
  // The profile's own name, empty when its file gives none: then it goes
  // by its place in the file, and by the language's word for that.
  std::string Name;
  std::int64_t Position = 0;
  bool Manual = false;  // Items made by hand rather than a profile.
  std::vector<config::Check> Checks;
  std::vector<Result> Results;  // Entry i belongs to item i.
  std::chrono::system_clock::time_point Started{};
  std::chrono::system_clock::time_point Finished{};  // Zero while the run goes on.

  // How many results have each status; absent statuses read as 0.
  std::map<probe::Status, int> Counts() const;
};

// A session whose items with a problem are failed up front.
Session NewSession(std::string name, std::vector<config::Check> items);
// The same for a profile's items, named as the profile is.
Session NewSession(const config::Profile& profile, std::vector<config::Check> items);

}  // namespace vexo::probe
