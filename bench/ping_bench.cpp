// Times a 4-echo ping of 127.0.0.1 against the 1.5 s its pace implies, and
// a trace's own overhead over the time its echoes took.
#include <chrono>
#include <cstdio>
#include <string_view>

#include "i18n/i18n.h"
#include "probe/ping.h"
#include "probe/trace.h"
#include "render/report.h"

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to milliseconds as a double, keeping fractions for the
// three-decimal per-run figures.
double millis(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The system's network, with the time its echoes take added up.
class TimedEchoes : public vexo::probe::EchoNetwork {
 public:
  // Forwards every call to the wrapped network unchanged; only echo adds timing around its call.
  explicit TimedEchoes(const vexo::probe::EchoNetwork& inner) : inner_(inner) {}

  vexo::probe::Resolved resolve(const vexo::CancelToken& token, std::string_view host,
                                std::chrono::milliseconds limit) const override {
    return inner_.resolve(token, host, limit);
  }
  vexo::probe::EchoOutcome echo(const vexo::CancelToken& token, vexo::netinfo::Ipv4 address,
                                int ttl, std::chrono::nanoseconds limit) const override {
    // The timer covers only the inner echo, so the trace's own work between echoes stays outside
    // echoTime_.
    auto echoStart = Clock::now();
    auto outcome = inner_.echo(token, address, ttl, limit);
    // echoTime_ is mutable because echo is const, and it is never reset, so it sums the echoes of
    // all twenty rounds.
    echoTime_ += Clock::now() - echoStart;
    return outcome;
  }
  Clock::time_point now() const override { return inner_.now(); }
  bool wait(const vexo::CancelToken& token, std::chrono::nanoseconds pause) const override {
    return inner_.wait(token, pause);
  }
  Clock::duration echoTime() const { return echoTime_; }

 private:
  const vexo::probe::EchoNetwork& inner_;
  mutable Clock::duration echoTime_{};
};

vexo::config::Check item(const char* type, int count) {
  vexo::config::Check c;
  c.Type = type;
  c.Kind = vexo::config::parseItemType(c.Type);
  c.Host = "127.0.0.1";
  c.Count = count;
  c.TimeoutMS = 1000;
  c.MaxHops = 30;
  c.StopAfter = 5;
  return c;
}

}  // namespace

int main() {
  // English is chosen so the summary text reads the same on every machine; a failure to switch is
  // ignored.
  vexo::ignoreError(vexo::i18n::Use("en"));
  vexo::CancelToken token;
  auto ignore = [](const vexo::probe::Result&) {};

  auto start = Clock::now();
  vexo::probe::Result ping = vexo::probe::Ping(token, ignore, item("ping", 4));
  double pingMs = millis(Clock::now() - start);
  // Overhead is the measured time less the 1500 ms pace, so a 1512.3 ms ping prints 12.3 ms.
  std::printf("Ping 127.0.0.1 x4: %.1f ms (pace alone: 1500 ms, overhead %.1f ms): %s\n", pingMs,
              pingMs - 1500.0, vexo::render::summary(ping).c_str());

  // The same trace with every echo timed, to separate the echoes' own time
  // from the trace's.
  TimedEchoes timed(vexo::probe::systemEchoNetwork());
  const int rounds = 20;
  Clock::duration total{};
  for (int i = 0; i < rounds; ++i) {
    auto traceStart = Clock::now();
    vexo::probe::Tracert(token, ignore, item("tracert", 1), timed);
    total += Clock::now() - traceStart;
  }
  // Both totals span all rounds, so each is divided by rounds: 40 ms in total with 30 ms of echoes
  // over 20 rounds prints 2.000, 1.500 and 0.500 ms.
  const Clock::duration echoTime = timed.echoTime();
  std::printf("Tracert 127.0.0.1, %d runs: %.3f ms each, echoes %.3f ms, overhead %.3f ms\n",
              rounds, millis(total) / rounds, millis(echoTime) / rounds,
              millis(total - echoTime) / rounds);
  // The exit status follows the ping alone; the traces' results are discarded.
  return ping.Status == vexo::probe::Status::Pass ? 0 : 1;
}
