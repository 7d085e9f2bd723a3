#pragma once

#include <cstddef>
#include <functional>

#include "base/cancel.h"
#include "config/profile.h"
#include "probe/result.h"
#include "probe/slot_pool.h"

// The runner: every runnable item of a list on a task of its own, within
// the pools' limits, each state change reported as it happens.
namespace vexo::probe {

// The four kinds of test item, behind an interface so that the runner can
// be driven by scripted outcomes.
class Probes {
 public:
  virtual ~Probes() = default;
  virtual Result Ping(const CancelToken& token, const Progress& progress,
                      const config::Check& item) = 0;
  virtual Result Tracert(const CancelToken& token, const Progress& progress,
                         const config::Check& item) = 0;
  virtual Result DNS(const CancelToken& token, const config::Check& item) = 0;
  virtual Result TCP(const CancelToken& token, const config::Check& item) = 0;
};

// The four kinds against the real network.
Probes& systemProbes();

// Receives every state change of item `index`.
using RunCallback = std::function<void(std::size_t index, const Result& result)>;

// Runs the items that can run, at most four ping, dns and tcp items and one
// tracert item at a time, each on a task of its own. Every item reports
// Running (or Stopped when cancelled before it started), any progress, and
// one final result, on its own task. Returns after every last callback.
void Run(const CancelToken& token, const std::vector<config::Check>& items,
         const RunCallback& callback, Probes& probes = systemProbes());

// The slots a run shares out: four for ping, dns and tcp items, one for
// tracert items.
struct RunSlots {
  SlotPool general{4};
  SlotPool trace{1};
};

// As above, with the caller's slots, so that a caller can see items that
// wait for one.
void Run(const CancelToken& token, const std::vector<config::Check>& items,
         const RunCallback& callback, Probes& probes, RunSlots& slots);

}  // namespace vexo::probe
