// The runner's own cost per item: items whose tests return at once, so the
// time measured is the runner's (tasks, slots, callbacks) and nothing else.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "probe/runner.h"
#include "probe/session.h"

namespace {

using vexo::CancelToken;
using vexo::config::Check;
using vexo::probe::Progress;
using vexo::probe::Result;
using vexo::probe::Status;

// Every test passes at once with a fixed result, so the time measured excludes any network work.
class InstantProbes : public vexo::probe::Probes {
 public:
  Result Ping(const CancelToken&, const Progress&, const Check&) override { return pass(); }
  Result Tracert(const CancelToken&, const Progress&, const Check&) override { return pass(); }
  Result DNS(const CancelToken&, const Check&) override { return pass(); }
  Result TCP(const CancelToken&, const Check&) override { return pass(); }

 private:
  static Result pass() {
    vexo::probe::DnsRecord answered;
    answered.host = "ok";
    return {Status::Pass, "127.0.0.1", answered};
  }
};

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives the default, and one below 1 or not a number becomes 1, so the
  // division by items and the median index are always valid.
  int items = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
  int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  std::vector<Check> checks(static_cast<std::size_t>(items));
  for (std::size_t i = 0; i < checks.size(); ++i) {
    // Indices 0, 10, 20 and so on are traces and the rest TCP; 50 items give 5 traces and 45 TCP
    // checks.
    checks[i].Type = i % 10 == 0 ? "tracert" : "tcp";
    checks[i].Kind = vexo::config::parseItemType(checks[i].Type);
    checks[i].Host = "127.0.0.1";
  }
  InstantProbes tests;
  std::vector<double> perItem;
  for (int r = 0; r < rounds; ++r) {
    // Each round gets fresh results, a fresh mutex and a fresh token, so no round carries state
    // from the one before.
    std::vector<Result> results(checks.size());
    std::mutex mutex;
    CancelToken token;
    auto start = std::chrono::steady_clock::now();
    vexo::probe::Run(
        token, checks,
        [&](std::size_t i, const Result& result) {
          // Each result is stored at its item's index under the mutex.
          std::lock_guard lock(mutex);
          results[i] = result;
        },
        tests);
    double micros =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    // The round's microseconds divided by the items: 1000 us over 50 items is 20 us per item.
    perItem.push_back(micros / items);
  }
  std::sort(perItem.begin(), perItem.end());
  // After sorting, the middle element is the median; with 20 rounds it is the eleventh, the upper
  // of the two middle values.
  std::printf("Run: %d items x %d rounds: per item min %.1f us, median %.1f us, max %.1f us\n",
              items, rounds, perItem.front(), perItem[perItem.size() / 2], perItem.back());
  return 0;
}
