// The route trace over the real echo, through a chain of namespaces that
// each test builds for itself:
//
//   source 10.231.1.2 -- 10.231.1.1 router1 10.231.2.1
//       -- 10.231.2.2 router2 10.231.3.1 -- 10.231.3.2 destination
//
// The trace runs in a forked child inside the source namespace, which
// sends the result back through a pipe. Each test runs once over a raw
// socket and once over a datagram ICMP socket, chosen through the source
// namespace's ping_group_range.

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/cancel.h"
#include "i18n/i18n.h"
#include "probe/ping.h"
#include "probe/trace.h"
#include "support/shell_linux.h"
#include "support/shown_result.h"

namespace vexo::probe {
namespace {

using testing::CommandResult;
using testing::enterNetworkNamespace;
using testing::ipIn;
using testing::readAll;
using testing::runInChild;
using testing::shell;
using testing::UniqueFd;
using testing::writeAll;

using namespace std::chrono_literals;

const std::string kRouter1 = "10.231.1.1";
const std::string kRouter2 = "10.231.2.2";
const std::string kDestination = "10.231.3.2";
const std::string kHeader = "Tracing route to 10.231.3.2 (max 30 hops):";

// ---- Small helpers ----

// Which socket the trace gets: a datagram ICMP socket when the namespace
// lets every group have one, else (as root) a raw socket.
enum class Socket { Raw, Datagram };

// Sets ping_group_range for the calling process's namespace and checks that
// the socket kind follows it.
Error chooseSocket(Socket kind) {
  std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
  range << (kind == Socket::Datagram ? "0 2147483647" : "1 0") << '\n';
  range.close();
  if (!range) return Error::make("cannot write ping_group_range");
  UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if ((probe.get() >= 0) != (kind == Socket::Datagram))
    return Error::make("ping_group_range did not give the socket asked for");
  return {};
}

// ---- The trace across the pipe ----

// What the child saw: the returned result and every progress report.
struct Traced {
  testing::ShownResult result;
  std::vector<testing::ShownResult> progress;
};

// One field a line, each tagged with what it is; no field holds a line end.
std::string encode(const Traced& traced) {
  std::ostringstream out;
  auto put = [&](const char* tag, const testing::ShownResult& r) {
    out << tag << "status " << static_cast<int>(r.Status) << '\n'
        << tag << "summary " << r.Summary << '\n'
        << tag << "addr " << r.Addr << '\n';
    for (const std::string& line : r.Lines)
      out << tag << "line " << line << '\n';
  };
  for (const testing::ShownResult& report : traced.progress) {
    out << "progress\n";
    put("p.", report);
  }
  put("", traced.result);
  return out.str();
}

Traced decode(const std::string& text) {
  Traced traced;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line == "progress") {
      traced.progress.emplace_back();
      continue;
    }
    const bool ofProgress = line.starts_with("p.");
    if (ofProgress) line.erase(0, 2);
    testing::ShownResult& r =
        ofProgress && !traced.progress.empty() ? traced.progress.back() : traced.result;
    const auto space = line.find(' ');
    const std::string tag = line.substr(0, space);
    const std::string value = space == std::string::npos ? "" : line.substr(space + 1);
    if (tag == "status") r.Status = static_cast<Status>(std::atoi(value.c_str()));
    if (tag == "summary") r.Summary = value;
    if (tag == "addr") r.Addr = value;
    if (tag == "line") r.Lines.push_back(value);
  }
  return traced;
}

// Runs `before`, then the trace, in a forked child inside the namespace.
// The error text is empty when the child reported back.
std::string traceInNamespace(const std::string& name, Socket kind, const config::Check& item,
                             const std::function<void()>& before, Traced& traced) {
  auto output = runInChild([&]() -> WithError<std::string> {
    // The namespace comes first so that every socket of the trace is in it.
    if (Error error = enterNetworkNamespace(name)) return {{}, error};
    if (Error error = chooseSocket(kind)) return {{}, error};
    EXPECT_FALSE(i18n::Use("en"));
    if (before) before();
    Traced seen;
    CancelToken token;
    seen.result = testing::shown(Tracert(
        token, [&](const Result& r) { seen.progress.push_back(testing::shown(r)); }, item));
    return {encode(seen), {}};
  });
  if (output.error) return output.error.text();
  traced = decode(output.value);
  return "";
}

// ---- Expectations ----

// Stands for the time column of an answered hop in an expected line.
constexpr std::string_view kTime = "{time}";

// A round trip as the trace writes it: "<1 ms" or whole milliseconds.
bool isRoundTrip(const std::string& text) {
  if (text == "<1 ms") return true;
  if (!text.ends_with(" ms") || text.size() == 3) return false;
  return text.find_first_not_of("0123456789") == text.size() - 3;
}

// The round trip in an answered hop's eight-column time field.
std::string roundTripOf(const std::string& line) {
  std::string column = line.substr(5, 8);
  column.erase(0, column.find_first_not_of(' '));
  return column;
}

// Compares a line with its expected text, where kTime must be eight
// columns holding a round trip right-aligned.
::testing::AssertionResult lineMatches(const std::string& line, const std::string& expected) {
  const auto at = expected.find(kTime);
  if (at == std::string::npos) {
    if (line == expected) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << line << "\" is not \"" << expected << "\"";
  }
  const std::string before = expected.substr(0, at);
  const std::string after = expected.substr(at + kTime.size());
  const bool shaped = line.size() == before.size() + 8 + after.size() && line.starts_with(before) &&
                      line.ends_with(after);
  const std::string column = shaped ? line.substr(before.size(), 8) : "";
  const auto first = column.find_first_not_of(' ');
  if (shaped && first != std::string::npos && isRoundTrip(column.substr(first))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "\"" << line << "\" does not have the shape \""
                                       << expected << "\" with a round trip eight columns wide";
}

void expectLines(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  ASSERT_EQ(lines.size(), expected.size()) << ::testing::PrintToString(lines);
  for (std::size_t i = 0; i < lines.size(); ++i)
    EXPECT_TRUE(lineMatches(lines[i], expected[i])) << "line " << i;
}

// The summaries of the progress reports, each of which must be Running
// and carry the address and the header.
std::vector<std::string> progressSummaries(const Traced& traced) {
  std::vector<std::string> summaries;
  for (const testing::ShownResult& report : traced.progress) {
    EXPECT_EQ(report.Status, Status::Running);
    EXPECT_EQ(report.Addr, kDestination);
    EXPECT_TRUE(!report.Lines.empty() && report.Lines.front() == kHeader)
        << ::testing::PrintToString(report.Lines);
    summaries.push_back(report.Summary);
  }
  return summaries;
}

config::Check traceItem(std::int64_t timeoutMs) {
  config::Check item;
  item.Type = "tracert";
  item.Kind = config::ItemType::Tracert;
  item.Host = kDestination;
  item.TimeoutMS = timeoutMs;
  item.MaxHops = 30;
  item.StopAfter = 5;
  return item;
}

// ---- The namespaces ----

class LinuxTrace : public ::testing::TestWithParam<Socket> {
 protected:
  void SetUp() override {
    EXPECT_FALSE(i18n::Use("en"));
    const std::string problem = namespaces_.make({"src", "rt1", "rt2", "dst"});
    if (!problem.empty()) GTEST_SKIP() << problem;
    source_ = namespaces_.name("src");
    router1_ = namespaces_.name("rt1");
    router2_ = namespaces_.name("rt2");
    destination_ = namespaces_.name("dst");
    ASSERT_NO_FATAL_FAILURE(buildChain());
  }

  // Writes a value under /proc/sys/net/ipv4 as seen from the namespace.
  ::testing::AssertionResult setIpv4(const std::string& name, const std::string& key,
                                     const std::string& value) {
    const std::string command =
        "ip netns exec " + name + " sh -c 'echo " + value + " > /proc/sys/net/ipv4/" + key + "'";
    CommandResult result = shell(command);
    if (result.status == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command << ": " << result.output;
  }

  // The kernel reports a veth pair up only a moment after both ends are.
  ::testing::AssertionResult waitUntilUp(const std::string& name, const std::string& device) {
    for (int attempt = 0; attempt < 250; ++attempt) {
      CommandResult shown = shell("ip -n " + name + " -o link show " + device);
      if (shown.output.find("state UP") != std::string::npos) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(20ms);
    }
    return ::testing::AssertionFailure() << device << " in " << name << " never came up";
  }

  void buildChain() {
    struct Step {
      const std::string& name;
      std::string arguments;
    };
    const Step steps[] = {
        {source_, "link set lo up"},
        {router1_, "link set lo up"},
        {router2_, "link set lo up"},
        {destination_, "link set lo up"},
        {source_, "link add s0 type veth peer name a0 netns " + router1_},
        {router1_, "link add a1 type veth peer name b0 netns " + router2_},
        {router2_, "link add b1 type veth peer name d0 netns " + destination_},
        {source_, "address add 10.231.1.2/24 dev s0"},
        {router1_, "address add 10.231.1.1/24 dev a0"},
        {router1_, "address add 10.231.2.1/24 dev a1"},
        {router2_, "address add 10.231.2.2/24 dev b0"},
        {router2_, "address add 10.231.3.1/24 dev b1"},
        {destination_, "address add 10.231.3.2/24 dev d0"},
        {source_, "link set s0 up"},
        {router1_, "link set a0 up"},
        {router1_, "link set a1 up"},
        {router2_, "link set b0 up"},
        {router2_, "link set b1 up"},
        {destination_, "link set d0 up"},
        {source_, "route add default via 10.231.1.1"},
        {router1_, "route add 10.231.3.0/24 via 10.231.2.2"},
        {router2_, "route add default via 10.231.2.1"},
        {destination_, "route add default via 10.231.3.1"},
    };
    for (const Step& step : steps)
      ASSERT_TRUE(ipIn(step.name, step.arguments));
    ASSERT_TRUE(setIpv4(router1_, "ip_forward", "1"));
    ASSERT_TRUE(setIpv4(router2_, "ip_forward", "1"));
    for (const auto& [name, device] :
         {std::pair{&source_, "s0"}, std::pair{&router1_, "a0"}, std::pair{&router1_, "a1"},
          std::pair{&router2_, "b0"}, std::pair{&router2_, "b1"}, std::pair{&destination_, "d0"}}) {
      ASSERT_TRUE(waitUntilUp(*name, device));
    }
  }

  Traced trace(const config::Check& item, const std::function<void()>& before = {}) {
    Traced traced;
    const std::string failed = traceInNamespace(source_, GetParam(), item, before, traced);
    EXPECT_EQ(failed, "");
    return traced;
  }

  testing::TestNamespaces namespaces_{"vexo-trace"};
  std::string source_;
  std::string router1_;
  std::string router2_;
  std::string destination_;
};

TEST_P(LinuxTrace, ReachesTheDestinationBehindTwoRouters) {
  const Traced traced = trace(traceItem(1000));
  const testing::ShownResult& result = traced.result;
  EXPECT_EQ(result.Status, Status::Pass);
  EXPECT_EQ(result.Addr, kDestination);
  ASSERT_NO_FATAL_FAILURE(expectLines(result.Lines, {
                                                        kHeader,
                                                        "  1  {time}  " + kRouter1,
                                                        "  2  {time}  " + kRouter2,
                                                        "  3  {time}  " + kDestination,
                                                        "Trace complete.",
                                                    }));
  // The summary gives the round trip of the destination's own hop.
  EXPECT_EQ(result.Summary, "Reached at hop 3, " + roundTripOf(result.Lines[3]));
  EXPECT_EQ(progressSummaries(traced), (std::vector<std::string>{"", "Hop 1…", "Hop 2…"}));
}

TEST_P(LinuxTrace, SilentRouterIsATimedOutHopBetweenAnsweredOnes) {
  // Router2 may send one time-exceeded report per 1000 seconds at most; an
  // echo that expires there before the trace uses up any it still may.
  ASSERT_TRUE(setIpv4(router2_, "icmp_ratemask", std::to_string(1 << 11)));
  ASSERT_TRUE(setIpv4(router2_, "icmp_ratelimit", "1000000"));
  const auto spendReport = [] {
    (void)systemEchoNetwork().echo(CancelToken(), *netinfo::parseIpv4(kDestination), 2, 300ms);
  };
  const Traced traced = trace(traceItem(300), spendReport);
  const testing::ShownResult& result = traced.result;
  EXPECT_EQ(result.Status, Status::Pass);
  EXPECT_EQ(result.Addr, kDestination);
  ASSERT_NO_FATAL_FAILURE(
      expectLines(result.Lines, {
                                    kHeader,
                                    "  1  {time}  " + kRouter1,
                                    "  2  " + std::string(7, ' ') + "*  Request timed out.",
                                    "  3  {time}  " + kDestination,
                                    "Trace complete.",
                                }));
  EXPECT_EQ(result.Summary, "Reached at hop 3, " + roundTripOf(result.Lines[3]));
  EXPECT_EQ(progressSummaries(traced), (std::vector<std::string>{"", "Hop 1…", "Hop 2…"}));
}

// A routing loop between the two routers: every hop, however high, is
// answered by one of them, so only the hop limit ends the trace. Asked for
// 1000 hops, it stops at 255, as far as a time to live reaches.
TEST_P(LinuxTrace, HopLimitStopsAt255) {
  const std::string looped = "10.231.9.9";
  // Router2's default route leads back to router1.
  ASSERT_TRUE(ipIn(router1_, "route add 10.231.9.0/24 via 10.231.2.2"));
  // Every hop's report is sent, however fast they come.
  ASSERT_TRUE(setIpv4(router1_, "icmp_ratemask", "0"));
  ASSERT_TRUE(setIpv4(router2_, "icmp_ratemask", "0"));
  config::Check item = traceItem(1000);
  item.Host = looped;
  item.MaxHops = 1000;
  const testing::ShownResult result = trace(item).result;
  EXPECT_EQ(result.Status, Status::Fail);
  EXPECT_EQ(result.Addr, looped);
  EXPECT_EQ(result.Summary, "Not reached within 255 hops");
  ASSERT_EQ(result.Lines.size(), 257u) << ::testing::PrintToString(result.Lines);
  EXPECT_EQ(result.Lines.front(), "Tracing route to " + looped + " (max 255 hops):");
  EXPECT_TRUE(lineMatches(result.Lines[1], "  1  {time}  " + kRouter1));
  EXPECT_TRUE(lineMatches(result.Lines[2], "  2  {time}  " + kRouter2));
  EXPECT_TRUE(result.Lines[255].starts_with("255  ")) << result.Lines[255];
  EXPECT_TRUE(
      result.Lines.back().starts_with("Reached max hops 255 without reaching the "
                                      "destination ("))
      << result.Lines.back();
}

TEST_P(LinuxTrace, UnreachableReportFromTheSecondRouterEndsTheTrace) {
  // An unreachable route makes the kernel answer with host unreachable.
  ASSERT_TRUE(ipIn(router2_, "route add unreachable " + kDestination + "/32"));
  const Traced traced = trace(traceItem(1000));
  const testing::ShownResult& result = traced.result;
  EXPECT_EQ(result.Status, Status::Fail);
  EXPECT_EQ(result.Addr, kDestination);
  ASSERT_NO_FATAL_FAILURE(expectLines(
      result.Lines,
      {
          kHeader,
          "  1  {time}  " + kRouter1,
          "  2  " + std::string(8, ' ') + "  " + kRouter2 + "  Destination host unreachable",
      }));
  EXPECT_EQ(result.Summary, "Hop 2: Destination host unreachable");
  EXPECT_EQ(progressSummaries(traced), (std::vector<std::string>{"", "Hop 1…"}));
}

INSTANTIATE_TEST_SUITE_P(Sockets, LinuxTrace, ::testing::Values(Socket::Raw, Socket::Datagram),
                         [](const ::testing::TestParamInfo<Socket>& info) {
                           return info.param == Socket::Raw ? "Raw" : "Datagram";
                         });

}  // namespace
}  // namespace vexo::probe
