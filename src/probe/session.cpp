/*
 * Builds sessions with one result per item. Items that have a configuration problem are marked
 * failed before any run starts. Counts tallies the results by status.
 */
#include "probe/session.h"

namespace vexo::probe {

// Only statuses that occur get an entry.
std::map<probe::Status, int> Session::Counts() const {
  std::map<probe::Status, int> counts;
  for (const Result& r : Results)
    ++counts[r.Status];
  return counts;
}

Session NewSession(std::string name, std::vector<config::Check> items) {
  Session s;
  s.Name = std::move(name);
  // One result per item, each starting as Pending.
  s.Results.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Message& problem = items[i].Problem;
    if (problem.empty()) continue;
    // Fail with the problem attached, since the runner never starts these items.
    s.Results[i] = Result{Status::Fail, {}, ProblemRecord{problem}};
  }
  // Moved only after the loop, because the loop reads the items.
  s.Checks = std::move(items);
  return s;
}

Session NewSession(const config::Profile& profile, std::vector<config::Check> items) {
  Session s = NewSession(profile.Name, std::move(items));
  // Name and position both come from the profile.
  s.Position = profile.Position;
  return s;
}

}  // namespace vexo::probe
