#include "probe/session.h"

#include "i18n/i18n.h"

namespace vexo::probe {

std::map<probe::Status, int> Session::Counts() const {
  std::map<probe::Status, int> counts;
  for (const Result& r : Results)
    ++counts[r.Status];
  return counts;
}

Session NewSession(std::string name, std::vector<config::Check> items) {
  Session s;
  s.Name = std::move(name);
  s.Results.resize(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string& err = items[i].Err;
    if (err.empty()) continue;
    s.Results[i] = Result{Status::Fail, err, {i18n::T("probe.config_err", err)}, {}};
  }
  s.Checks = std::move(items);
  return s;
}

std::string summaryOr(const Result& result) {
  return result.Summary.empty() ? Text(result.Status) : result.Summary;
}

}  // namespace vexo::probe
