/*
 * Runs each item of a list that has no configuration problem on a thread of its own. Items wait
 * for a slot in one of two pools. Each item goes through runItem: take a slot, report Running, run
 * the matching probe, and report the final result, which becomes Stopped if cancellation left it
 * unfinished. Run joins every thread before it returns, which keeps the captured references valid.
 */
#include "probe/runner.h"

#include <system_error>
#include <thread>

#include "probe/dns.h"
#include "probe/ping.h"
#include "probe/resolve.h"
#include "probe/tcp.h"
#include "probe/trace.h"

namespace vexo::probe {
namespace {

// No address and an empty record.
Result stoppedResult() {
  return {Status::Stopped, {}, {}};
}

void runItem(const CancelToken& token, const config::Check& item, std::size_t index,
             const RunCallback& callback, Probes& probes, SlotPool& pool) {
  // A false return means the token ended while this item waited for a slot.
  if (!pool.acquire(token)) {
    callback(index, stoppedResult());
    return;
  }
  // Gives the slot back on every return below.
  SlotHold hold(pool);
  // A slot can be granted even though the token has already ended, because acquire's wait also
  // wakes on the token. Checking again here keeps such an item from running.
  if (token.done()) {
    callback(index, stoppedResult());
    return;
  }
  callback(index, Result{Status::Running, {}, {}});

  // Captures callback and index by reference, so the probe must not keep it beyond this call.
  Progress progress = [&](const Result& r) { callback(index, r); };
  Result result;
  switch (item.Kind) {
    case config::ItemType::Ping:
      result = probes.Ping(token, progress, item);
      break;
    case config::ItemType::Tracert:
      result = probes.Tracert(token, progress, item);
      break;
    case config::ItemType::Dns:
      result = probes.DNS(token, item);
      break;
    case config::ItemType::Tcp:
      result = probes.TCP(token, item);
      break;
    // Leaves the default result, whose status is Pending.
    case config::ItemType::Unknown:
      break;
  }
  // An unfinished result under an ended token is reported as Stopped. Results that are already
  // done keep their status.
  if (token.done() && !Done(result.Status)) result.Status = Status::Stopped;
  callback(index, result);
}

// Every address of a name through the system resolver, within the token's
// deadline (the dns test always gives it one).
class SystemAddressResolver : public AddressResolver {
 public:
  AddressAnswer lookup(const CancelToken& token, std::string_view host) const override {
    // With no deadline on the token, one hour from now bounds the lookup.
    auto deadline =
        token.deadline().value_or(std::chrono::steady_clock::now() + std::chrono::hours(1));
    auto all = resolveAll(token, host, deadline, systemHostLookup());
    // Both the addresses and the error are passed on, whichever of them is set.
    return {std::move(all.value), all.error};
  }
};

class SystemProbes : public Probes {
 public:
  Result Ping(const CancelToken& token, const Progress& progress,
              const config::Check& item) override {
    return probe::Ping(token, progress, item);
  }
  Result Tracert(const CancelToken& token, const Progress& progress,
                 const config::Check& item) override {
    return probe::Tracert(token, progress, item);
  }
  Result DNS(const CancelToken& token, const config::Check& item) override {
    return probe::DNS(token, item, systemResolver_);
  }
  Result TCP(const CancelToken& token, const config::Check& item) override {
    return probe::TCP(token, item);
  }

 private:
  SystemAddressResolver systemResolver_;
};

}  // namespace

Probes& systemProbes() {
  // Never destroyed: the tasks of a run that the program's end did not wait
  // for may still call it while the process exits.
  static SystemProbes& probes = *new SystemProbes;
  return probes;
}

void Run(const CancelToken& token, const std::vector<config::Check>& items,
         const RunCallback& callback, Probes& probes) {
  // Fresh pools for this call alone: four general slots and one trace slot.
  RunSlots slots;
  Run(token, items, callback, probes, slots);
}

void Run(const CancelToken& token, const std::vector<config::Check>& items,
         const RunCallback& callback, Probes& probes, RunSlots& slots) {
  SlotPool& general = slots.general;
  SlotPool& trace = slots.trace;
  std::vector<std::thread> tasks;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const config::Check& item = items[i];
    // Items with a configuration problem get no callback at all.
    if (!item.Problem.empty()) continue;
    const config::Kind* kind = config::kindOf(item.Kind);
    // Kinds marked runsAlone share the single trace slot; every other kind uses the general pool.
    SlotPool& pool = kind && kind->runsAlone ? trace : general;
    auto task = [&token, &item, i, &callback, &probes, &pool] {
      runItem(token, item, i, callback, probes, pool);
    };
    try {
      // Every thread starts at once and then waits for its slot inside runItem.
      tasks.emplace_back(task);
    } catch (const std::system_error&) {
      // Out of threads: wait for the running tasks, then run this one here.
      for (std::thread& t : tasks)
        t.join();
      // The joined threads are dropped so the final loop does not join them a second time.
      tasks.clear();
      // The item runs on the calling thread, still within its pool's limit.
      task();
    }
  }
  for (std::thread& t : tasks)
    t.join();
}

}  // namespace vexo::probe
