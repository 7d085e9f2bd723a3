#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.h"
#include "config/profile.h"
#include "netinfo/address.h"
#include "probe/icmp.h"

// The outcome of network test items as values, shared by the tests, the
// runner and the reports; the reports' words are made from them elsewhere.
namespace vexo::probe {

// The state of one item. The order matters: a value above Running is done.
enum class Status : int { Pending = 0, Running = 1, Pass = 2, Warn = 3, Fail = 4, Stopped = 5 };

// A fixed mark that needs no translation.
std::string_view Mark(Status status);
inline bool Done(Status status) {
  return static_cast<int>(status) > 1;
}

// A host given by name and the address it was turned into.
struct NameLookup {
  std::string host;
  netinfo::Ipv4 address;
  bool operator==(const NameLookup&) const = default;
};

// One echo request of a ping and what came of it.
struct PingEcho {
  std::int64_t sequence = 0;  // From 1.
  EchoOutcome outcome;
  bool operator==(const PingEcho&) const;
};

struct PingStatistics {
  std::int64_t sent = 0;
  std::int64_t received = 0;
  // Of the echoes answered; zero when none was.
  std::chrono::milliseconds minimum{0};
  std::chrono::milliseconds maximum{0};
  std::chrono::nanoseconds average{0};
  std::int64_t lost() const { return sent - received; }
  std::int64_t lossPercent() const { return sent > 0 ? lost() * 100 / sent : 0; }
  bool operator==(const PingStatistics&) const = default;
};

struct PingRecord {
  std::optional<NameLookup> lookup;  // When the host was a name.
  Error failure;                     // The host gave no address to ping.
  netinfo::Ipv4 address;
  std::int64_t count = 0;
  std::int64_t timeoutMS = 0;
  std::vector<PingEcho> echoes;
  std::optional<PingStatistics> statistics;  // Once every echo is done.
  bool stopped = false;
  bool operator==(const PingRecord&) const;
};

// One hop of a route trace: the echo with that time to live. A time-out is
// a silent hop, also the one on its way when the trace was stopped.
struct TraceHop {
  std::int64_t number = 0;
  EchoOutcome outcome;
  bool operator==(const TraceHop&) const;
};

// Why a route trace ended; None while it goes on.
enum class TraceEnd { None, Reached, Unreachable, Silent, MostHops, EchoFailed, Stopped };

struct TraceRecord {
  std::optional<NameLookup> lookup;
  Error failure;  // The host gave no address to trace.
  netinfo::Ipv4 address;
  std::int64_t maxHops = 0;
  std::vector<TraceHop> hops;
  TraceEnd end = TraceEnd::None;
  std::int64_t silentHops = 0;          // Silent: the silent hops in a row at the end.
  std::chrono::nanoseconds elapsed{0};  // MostHops: how long the trace took.
  std::int64_t lastHop = 0;             // Stopped: the last hop with a line.
  bool operator==(const TraceRecord&) const;
};

struct DnsRecord {
  std::string server;  // Empty: the system's resolver.
  std::string host;
  std::chrono::nanoseconds elapsed{0};
  std::vector<netinfo::IpAddress> addresses;  // IPv4 first.
  Error failure;
  bool operator==(const DnsRecord&) const;
};

struct TcpRecord {
  std::string host;
  std::int64_t port = 0;
  std::int64_t timeoutMS = 0;
  std::string remote;  // The address and port connected to.
  std::chrono::nanoseconds elapsed{0};
  Error failure;
  bool operator==(const TcpRecord&) const;
};

// An item that cannot run: its configuration's problem.
struct ProblemRecord {
  Message problem;
  bool operator==(const ProblemRecord&) const = default;
};

// What happened, by kind of test; none before the test has begun.
using Record =
    std::variant<std::monostate, PingRecord, TraceRecord, DnsRecord, TcpRecord, ProblemRecord>;

struct Result {
  probe::Status Status = probe::Status::Pending;
  std::string Addr;  // The address the test worked with.
  Record What;
  bool operator==(const Result&) const = default;
};

// A progress report of a running test: always status Running.
using Progress = std::function<void(const Result&)>;

// "Ping", "Tracert", "DNS", "TCP"; an unknown type as it was written.
std::string TypeLabel(const config::Check& item);
// The item's time-out; one too long for the clock saturates.
std::chrono::nanoseconds timeoutOf(const config::Check& item);

// Whether two errors say the same: the same message, or the same text and
// kind.
bool sameError(const Error& a, const Error& b);

}  // namespace vexo::probe
