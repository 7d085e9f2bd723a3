#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gui/check_page/checklist_model.h"
#include "gui/check_page/view.h"
#include "gui/main_window/page_host.h"
#include "gui/toolkit/services.h"
#include "netinfo/address.h"
#include "probe/result.h"
#include "probe/runner.h"

// Stand-ins for the check page's view, its window and the four tests.
namespace vexo::gui::testing {

class FakePageView : public CheckPageView {
 public:
  std::string hostText() const override { return host; }
  void focusHost() override { ++hostFocus; }
  void setHostCue(const std::string& text) override { cue = text; }
  void setProfileEntries(const std::vector<std::string>& list, int select) override {
    entries = list;
    selected = select;
    ++entryResets;
  }
  int selectedProfile() const override { return selected; }
  void setProfileBoxEnabled(bool enabled) override { profileBoxEnabled = enabled; }
  void setQuickTestsEnabled(bool enabled) override { quickTestsEnabled = enabled; }
  void setRunEnabled(bool enabled) override { runEnabled = enabled; }
  void setStopEnabled(bool enabled) override { stopEnabled = enabled; }
  void setColumnTitles(const std::array<std::string, kChecklistColumns>& list) override {
    titles = list;
  }
  void showReport(const std::string& text) override {
    report = text;
    ++reports;
  }

  std::string host;
  int hostFocus = 0;
  std::string cue;
  std::vector<std::string> entries;
  int selected = -1;
  int entryResets = 0;
  // As the page builds them: Run enabled, Stop disabled.
  bool profileBoxEnabled = true;
  bool quickTestsEnabled = true;
  bool runEnabled = true;
  bool stopEnabled = false;
  std::array<std::string, kChecklistColumns> titles;
  std::string report;
  int reports = 0;
};

// The window around the page: its options, its last collection and its
// status line, which remembers every text and whether it was flashed.
class FakePageHost : public PageHost {
 public:
  const app::Options& options() const override { return opts; }
  const netinfo::Info* lastInfo() const override { return info ? &*info : nullptr; }
  void flash(const std::string& text) override {
    statusLine.push_back(text);
    flashes.push_back(text);
  }
  void status(const std::string& text) override { statusLine.push_back(text); }
  void copy(const std::string& text) override { copied.push_back(text); }

  const std::string& lastStatus() const {
    static const std::string none;
    return statusLine.empty() ? none : statusLine.back();
  }

  app::Options opts;
  std::optional<netinfo::Info> info;
  std::vector<std::string> statusLine;
  std::vector<std::string> flashes;
  std::vector<std::string> copied;
};

// What the table view heard, in order: "reset" or "row N".
class RecordingListener : public ChecklistListener {
 public:
  void rowChanged(std::size_t row) override { events.push_back("row " + std::to_string(row)); }
  void rowsReset() override { events.push_back("reset"); }
  std::vector<std::string> events;
};

// Records as the four tests make them, for the fakes and the tests that
// read their words. Every record answers from 192.0.2.10, named after the
// item's host when that is not an address.
inline netinfo::Ipv4 answerAddress() {
  return {{192, 0, 2, 10}};
}

inline std::optional<probe::NameLookup> lookupOf(const config::Check& item) {
  if (netinfo::parseIpv4(item.Host)) return std::nullopt;
  return probe::NameLookup{item.Host, answerAddress()};
}

inline probe::EchoOutcome echoReply(std::chrono::milliseconds roundTrip, int ttl = 64) {
  probe::EchoOutcome echo;
  echo.kind = probe::EchoKind::Reply;
  echo.from = answerAddress();
  echo.roundTrip = roundTrip;
  echo.replyTTL = ttl;
  return echo;
}

inline probe::EchoOutcome echoSilence() {
  return {};
}

// A ping of four echoes of which `echoes` are done; with statistics once
// all four are and `stopped` is false.
inline probe::PingRecord pingRecord(const config::Check& item,
                                    const std::vector<probe::EchoOutcome>& echoes,
                                    bool stopped = false) {
  probe::PingRecord ping;
  ping.lookup = lookupOf(item);
  ping.address = answerAddress();
  ping.count = 4;
  ping.timeoutMS = 1000;
  std::int64_t sequence = 0;
  for (const probe::EchoOutcome& echo : echoes)
    ping.echoes.push_back({++sequence, echo});
  ping.stopped = stopped;
  if (!stopped && sequence == ping.count) {
    probe::PingStatistics stats;
    std::chrono::nanoseconds total{0};
    for (const probe::EchoOutcome& echo : echoes) {
      ++stats.sent;
      if (echo.kind != probe::EchoKind::Reply) continue;
      if (stats.received == 0 || echo.roundTrip < stats.minimum) stats.minimum = echo.roundTrip;
      if (echo.roundTrip > stats.maximum) stats.maximum = echo.roundTrip;
      total += echo.roundTrip;
      ++stats.received;
    }
    if (stats.received > 0) stats.average = total / stats.received;
    ping.statistics = stats;
  }
  return ping;
}

// A trace whose hops after the first are `hops`: the gateway answers at
// hop 1.
inline probe::TraceRecord traceRecord(const config::Check& item, probe::TraceEnd end,
                                      std::int64_t hops) {
  probe::TraceRecord trace;
  trace.lookup = lookupOf(item);
  trace.address = answerAddress();
  trace.maxHops = 30;
  for (std::int64_t number = 1; number <= hops; ++number) {
    probe::EchoOutcome echo = echoReply(std::chrono::milliseconds(number * 2));
    if (number < hops || end != probe::TraceEnd::Reached) {
      echo.kind = probe::EchoKind::TTLExpired;
      echo.from = netinfo::Ipv4{{192, 168, 7, static_cast<std::uint8_t>(number)}};
    }
    trace.hops.push_back({number, echo});
  }
  trace.end = end;
  if (end == probe::TraceEnd::Stopped) trace.lastHop = hops;
  return trace;
}

inline probe::DnsRecord dnsRecord(const config::Check& item) {
  probe::DnsRecord dns;
  dns.host = item.Host;
  dns.elapsed = std::chrono::milliseconds(12);
  dns.addresses = {netinfo::IpAddress::v4(answerAddress())};
  return dns;
}

inline probe::TcpRecord tcpRecord(const config::Check& item) {
  probe::TcpRecord tcp;
  tcp.host = item.Host;
  tcp.port = item.Port;
  tcp.timeoutMS = 1000;
  tcp.remote = answerAddress().text() + ":" + std::to_string(item.Port);
  tcp.elapsed = std::chrono::milliseconds(3);
  return tcp;
}

// The four tests, scripted by host. A test of an unscripted host reports
// one progress step (ping and tracert) and passes; a held host waits until
// the run is cancelled and then stops as ping and tracert do. Called from
// the runner's tasks.
class ScriptedProbes : public probe::Probes {
 public:
  probe::Result Ping(const CancelToken& token, const probe::Progress& progress,
                     const config::Check& item) override {
    return play(token, &progress, item);
  }
  probe::Result Tracert(const CancelToken& token, const probe::Progress& progress,
                        const config::Check& item) override {
    return play(token, &progress, item);
  }
  probe::Result DNS(const CancelToken& token, const config::Check& item) override {
    return play(token, nullptr, item);
  }
  probe::Result TCP(const CancelToken& token, const config::Check& item) override {
    return play(token, nullptr, item);
  }

  void script(const std::string& host, probe::Result result) {
    std::lock_guard lock(mutex_);
    results_[host] = std::move(result);
  }
  void hold(const std::string& host) {
    std::lock_guard lock(mutex_);
    held_.insert(host);
  }
  // The hosts tested so far, in the order their tests began.
  std::vector<std::string> calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // False when fewer than `count` tests began within the time.
  bool waitForCalls(std::size_t count) {
    std::unique_lock lock(mutex_);
    return called_.wait_for(lock, std::chrono::seconds(60), [&] { return calls_.size() >= count; });
  }

  // A ping with four answers, a trace that reaches its host at hop 3, an
  // answered lookup, a connection made.
  static probe::Result passed(const config::Check& item) {
    using std::chrono::milliseconds;
    if (item.Type == "tracert")
      return {probe::Status::Pass, answerAddress().text(),
              traceRecord(item, probe::TraceEnd::Reached, 3)};
    if (item.Type == "dns") return {probe::Status::Pass, answerAddress().text(), dnsRecord(item)};
    if (item.Type == "tcp") return {probe::Status::Pass, answerAddress().text(), tcpRecord(item)};
    return {probe::Status::Pass, answerAddress().text(),
            pingRecord(item, {echoReply(milliseconds(3)), echoReply(milliseconds(4)),
                              echoReply(milliseconds(2)), echoReply(milliseconds(3))})};
  }
  // Three answers of four: a warning.
  static probe::Result warned(const config::Check& item) {
    using std::chrono::milliseconds;
    return {probe::Status::Warn, answerAddress().text(),
            pingRecord(item, {echoReply(milliseconds(3)), echoSilence(), echoReply(milliseconds(5)),
                              echoReply(milliseconds(4))})};
  }
  // No answer to any of the four echoes.
  static probe::Result failed(const config::Check& item) {
    return {probe::Status::Fail, answerAddress().text(),
            pingRecord(item, {echoSilence(), echoSilence(), echoSilence(), echoSilence()})};
  }
  // The step a ping or a trace reports on its way: one echo, one hop.
  static probe::Result progressed(const config::Check& item) {
    if (item.Type == "tracert")
      return {probe::Status::Running, answerAddress().text(),
              traceRecord(item, probe::TraceEnd::None, 1)};
    return {probe::Status::Running, answerAddress().text(),
            pingRecord(item, {echoReply(std::chrono::milliseconds(3))})};
  }
  // Stopped after two echoes, or after hop 2.
  static probe::Result stoppedByTest(const config::Check& item) {
    using std::chrono::milliseconds;
    if (item.Type == "tracert")
      return {probe::Status::Stopped, answerAddress().text(),
              traceRecord(item, probe::TraceEnd::Stopped, 2)};
    return {probe::Status::Stopped, answerAddress().text(),
            pingRecord(item, {echoReply(milliseconds(3)), echoReply(milliseconds(4))}, true)};
  }

 private:
  probe::Result play(const CancelToken& token, const probe::Progress* progress,
                     const config::Check& item) {
    bool held = false;
    std::optional<probe::Result> scripted;
    {
      std::lock_guard lock(mutex_);
      calls_.push_back(item.Host);
      called_.notify_all();
      held = held_.count(item.Host) > 0;
      if (auto found = results_.find(item.Host); found != results_.end()) scripted = found->second;
    }
    if (progress) (*progress)(progressed(item));
    if (held) {
      token.wait();
      return stoppedByTest(item);
    }
    return scripted ? *scripted : passed(item);
  }

  std::mutex mutex_;
  std::condition_variable called_;
  std::map<std::string, probe::Result> results_;
  std::set<std::string> held_;
  std::vector<std::string> calls_;
};

// Background tasks on threads of their own, joined when the test ends.
class JoinedTasks : public Tasks {
 public:
  ~JoinedTasks() override { join(); }
  Error start(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    threads_.emplace_back(std::move(work));
    return {};
  }
  void join() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(mutex_);
      threads.swap(threads_);
    }
    for (auto& thread : threads)
      thread.join();
  }

 private:
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

inline config::Check item(std::string type, std::string host, std::int64_t index = 1,
                          std::string name = "") {
  config::Check c;
  c.Type = std::move(type);
  c.Host = std::move(host);
  c.Name = std::move(name);
  if (auto colon = c.Host.rfind(':'); c.Type == "tcp" && colon != std::string::npos) {
    c.Port = std::stoll(c.Host.substr(colon + 1));
    c.Host.resize(colon);
  }
  return c.Normalize({}, index);
}

inline config::Profile profile(std::string name, std::vector<std::string> pingHosts) {
  config::Profile p;
  p.Name = std::move(name);
  std::int64_t index = 0;
  for (std::string& host : pingHosts)
    p.Checks.push_back(item("ping", std::move(host), ++index));
  return p;
}

}  // namespace vexo::gui::testing
