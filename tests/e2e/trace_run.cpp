// Runs one route trace through the system's echoes and prints what it gave
// and how long it took, for the end-to-end test and the benchmark on a
// scripted path (tests/e2e/hop_network.py):
//
//   vexo_trace_run HOST TIMEOUT_MS MAX_HOPS STOP_AFTER [--hop-by-hop]
//                  [--cancel-after-ms MS] [--repeat N] [--ping COUNT]
//
// Output: the result's lines, then "summary: ...", "status: ..." (the
// status as a number of probe::Status), "address: ..." and "took_ms: N",
// the time Tracert took. --hop-by-hop sends every echo on its own and
// waits for it, as the trace did before it kept several hops in flight;
// --cancel-after-ms cancels the trace's token that long after it starts;
// --repeat runs the same trace N times one after another in this process
// and prints each (a trace must leave nothing behind that holds up the
// next one); --ping runs a ping of COUNT echoes in place of the trace, with
// the same output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/cancel.h"
#include "i18n/i18n.h"
#include "probe/ping.h"
#include "probe/trace.h"
#include "render/report.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vexo;

// The system's echoes without their batch: each echo is sent and waited
// for before the next, through the default batch of EchoNetwork.
class OneAtATime : public probe::EchoNetwork {
 public:
  probe::Resolved resolve(const CancelToken& token, std::string_view host,
                          std::chrono::milliseconds limit) const override {
    return system().resolve(token, host, limit);
  }
  probe::EchoOutcome echo(const CancelToken& token, netinfo::Ipv4 address, int ttl,
                          std::chrono::nanoseconds limit) const override {
    return system().echo(token, address, ttl, limit);
  }
  Clock::time_point now() const override { return system().now(); }
  bool wait(const CancelToken& token, std::chrono::nanoseconds pause) const override {
    return system().wait(token, pause);
  }

 private:
  static const probe::EchoNetwork& system() { return probe::systemEchoNetwork(); }
};

int usage() {
  std::fprintf(stderr,
               "usage: vexo_trace_run HOST TIMEOUT_MS MAX_HOPS STOP_AFTER [--hop-by-hop]"
               " [--cancel-after-ms MS] [--repeat N] [--ping COUNT]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) return usage();
  config::Check item;
  item.Type = "tracert";
  item.Kind = config::ItemType::Tracert;
  item.Host = argv[1];
  item.TimeoutMS = std::atoll(argv[2]);
  item.MaxHops = std::atoll(argv[3]);
  item.StopAfter = std::atoll(argv[4]);
  bool hopByHop = false;
  long long cancelAfterMs = -1;
  long long repeat = 1;
  long long pingCount = 0;
  for (int i = 5; i < argc; ++i) {
    if (std::strcmp(argv[i], "--hop-by-hop") == 0) {
      hopByHop = true;
    } else if (std::strcmp(argv[i], "--cancel-after-ms") == 0 && i + 1 < argc) {
      cancelAfterMs = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      repeat = std::atoll(argv[++i]);
    } else if (std::strcmp(argv[i], "--ping") == 0 && i + 1 < argc) {
      pingCount = std::atoll(argv[++i]);
    } else {
      return usage();
    }
  }
  ignoreError(i18n::Use("en"));
  if (pingCount > 0) {
    item.Type = "ping";
    item.Kind = config::ItemType::Ping;
    item.Count = pingCount;
  }

  const OneAtATime oneAtATime;
  const probe::EchoNetwork& network =
      hopByHop ? static_cast<const probe::EchoNetwork&>(oneAtATime) : probe::systemEchoNetwork();
  for (long long round = 0; round < repeat; ++round) {
    CancelToken token;
    std::thread canceller;
    const auto start = Clock::now();
    if (cancelAfterMs >= 0) {
      canceller = std::thread([&] {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(cancelAfterMs));
        token.cancel();
      });
    }
    const auto ignore = [](const probe::Result&) {};
    const probe::Result result = pingCount > 0 ? probe::Ping(token, ignore, item, network)
                                               : probe::Tracert(token, ignore, item, network);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    if (canceller.joinable()) canceller.join();

    for (const std::string& line : render::lines(result))
      std::printf("%s\n", line.c_str());
    std::printf("summary: %s\nstatus: %d\naddress: %s\ntook_ms: %lld\n",
                render::summary(result).c_str(), static_cast<int>(result.Status),
                result.Addr.c_str(), static_cast<long long>(took.count()));
    std::fflush(stdout);
  }
  return 0;
}
