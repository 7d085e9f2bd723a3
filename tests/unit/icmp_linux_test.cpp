// The Linux echo against real answers: the loopback addresses, and a small
// network of namespaces with a router, a destination and a scripted
// responder. Echoes inside a namespace run in a forked child, which reports
// back through a pipe; where several threads echo at once, each thread
// enters the namespace itself instead, which moves only that thread (the
// thread sanitizer refuses new threads in a child forked from a process
// that already runs threads). Each of these runs once over a raw socket
// and once over a datagram ICMP socket, chosen through the namespace's
// ping_group_range.

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "probe/icmp.h"
#include "probe/icmp_detail.h"
#include "support/icmp_support.h"
#include "support/shell_linux.h"

namespace vexo::probe {
namespace {

using testing::Bytes;
using testing::CommandResult;
using testing::enterNetworkNamespace;
using testing::icmpMessage;
using testing::kindName;
using testing::put16;
using testing::readAll;
using testing::reasonOf;
using testing::runInChild;
using testing::shell;
using testing::systemError;
using testing::UniqueFd;
using testing::writeAll;

using namespace std::chrono_literals;
using netinfo::Ipv4;

// ---- Small helpers ----

Ipv4 ip(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
  return Ipv4{{a, b, c, d}};
}

// ---- Outcomes across the pipe ----

// One echo's outcome as text, with how long the call took; tab-separated,
// one echo a line. The reason is that of an unreachable destination.
struct Seen {
  std::string kind;
  std::string from;
  std::string reason;
  std::string error;
  int replyTTL = 0;
  long elapsedMs = 0;
};

std::string encode(const EchoOutcome& outcome, std::chrono::steady_clock::duration took) {
  std::ostringstream out;
  out << (outcome.error ? "Error" : kindName(outcome.kind)) << '\t'
      << (outcome.from ? outcome.from->text() : "none") << '\t' << reasonOf(outcome) << '\t'
      << outcome.error.text() << '\t' << outcome.replyTTL << '\t'
      << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << '\n';
  return out.str();
}

std::vector<Seen> decode(const std::string& text) {
  std::vector<Seen> seen;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    std::string field;
    while (std::getline(parts, field, '\t'))
      fields.push_back(field);
    fields.resize(6);
    seen.push_back({fields[0], fields[1], fields[2], fields[3], std::atoi(fields[4].c_str()),
                    std::atol(fields[5].c_str())});
  }
  return seen;
}

std::string timedEcho(Ipv4 address, int ttl, std::chrono::nanoseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  EchoOutcome outcome = icmpEchoImpl(address, ttl, limit);
  return encode(outcome, std::chrono::steady_clock::now() - start);
}

// ---- Children ----

// Which socket an echo gets in a namespace: a datagram ICMP socket when the
// namespace lets every group have one, else (as root) a raw socket.
enum class Socket { Raw, Datagram };

std::string socketName(Socket kind) {
  return kind == Socket::Raw ? "Raw" : "Datagram";
}

// Sets the namespace's ping_group_range for the calling process's
// namespace and checks that the socket kind follows it.
Error chooseSocket(Socket kind) {
  std::ofstream range("/proc/sys/net/ipv4/ping_group_range");
  range << (kind == Socket::Datagram ? "0 2147483647" : "1 0") << '\n';
  range.close();
  if (!range) return Error::make("cannot write ping_group_range");
  UniqueFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP));
  if ((probe.get() >= 0) != (kind == Socket::Datagram))
    return Error::make("ping_group_range did not give a " + socketName(kind) + " socket");
  return {};
}

// Runs `work` in a forked child inside the namespace after `setup`; the
// result is what the work returned. A setup error fails the child.
WithError<std::string> runInNamespace(const std::string& name, const std::function<Error()>& setup,
                                      const std::function<std::string()>& work) {
  return runInChild([&]() -> WithError<std::string> {
    Error error = enterNetworkNamespace(name);
    if (!error) error = setup();
    if (error) return {{}, error};
    return {work(), {}};
  });
}

// ---- The responder ----

// Answers echo requests in its namespace with scripted reports, the way a
// host or router could, so that every unreachable reason and answers that
// belong to no echo can be sent on purpose. Its namespace ignores echoes
// itself.
//
//   10.77.3.10 to .14  destination unreachable, codes 0, 1, 2, 3 and 13
//   10.77.3.15         time exceeded while reassembling
//   10.77.3.16         protocol unreachable when the request arrives with an
//                      even time to live, else port unreachable
//   10.77.3.20         foreign answers first, then port unreachable
namespace responder {

// The start of a packet as a report quotes it: the IP header and 8 bytes.
Bytes quote(const Bytes& packet, std::size_t headerSize) {
  return Bytes(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(headerSize + 8));
}

void sendTo(int socket, const Bytes& bytes, const std::uint8_t* address) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr, address, 4);
  ::sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
}

// Answers one request; `asTarget` sends from the requested address.
void answer(const Bytes& packet, int socket, int asTarget) {
  const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0f) * 4;
  if (packet.size() < headerSize + 8 || packet[9] != 1 || packet[headerSize] != 8) return;
  const std::uint8_t* source = &packet[12];
  const std::uint8_t last = packet[19];
  const std::uint16_t id =
      static_cast<std::uint16_t>(packet[headerSize + 4] << 8 | packet[headerSize + 5]);
  const std::uint16_t seq =
      static_cast<std::uint16_t>(packet[headerSize + 6] << 8 | packet[headerSize + 7]);
  const Bytes payload(packet.begin() + static_cast<std::ptrdiff_t>(headerSize + 8), packet.end());
  const Bytes quoted = quote(packet, headerSize);
  const std::uint8_t codes[] = {0, 1, 2, 3, 13};
  if (last >= 10 && last <= 14) {
    sendTo(socket, icmpMessage(3, codes[last - 10], 0, 0, quoted), source);
  } else if (last == 15) {
    sendTo(socket, icmpMessage(11, 1, 0, 0, quoted), source);
  } else if (last == 16) {
    // The request's time to live as it arrived picks the reason.
    sendTo(socket, icmpMessage(3, packet[8] % 2 == 0 ? 2 : 3, 0, 0, quoted), source);
  } else if (last == 20) {
    // Echo replies with another sequence or identifier, and one from
    // another address.
    sendTo(asTarget, icmpMessage(0, 0, id, static_cast<std::uint16_t>(seq + 1), payload), source);
    sendTo(asTarget, icmpMessage(0, 0, static_cast<std::uint16_t>(id + 1), seq, payload), source);
    sendTo(socket, icmpMessage(0, 0, id, seq, payload), source);
    // A report about a request to another destination.
    Bytes elsewhere = quoted;
    elsewhere[19] = 21;
    sendTo(socket, icmpMessage(11, 0, 0, 0, elsewhere), source);
    // A report about a request with another sequence.
    Bytes later = quoted;
    put16(later, headerSize + 6, static_cast<std::uint16_t>(seq + 1));
    sendTo(socket, icmpMessage(3, 1, 0, 0, later), source);
    // Then the one answer that is ours.
    sendTo(socket, icmpMessage(3, 3, 0, 0, quoted), source);
  }
}

// Serves until `stop` reports its end closed.
[[noreturn]] void serve(int ready, int stop) {
  UniqueFd socket(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  UniqueFd asTarget(::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  sockaddr_in target{};
  target.sin_family = AF_INET;
  const std::uint8_t address[4] = {10, 77, 3, 20};
  std::memcpy(&target.sin_addr, address, 4);
  if (socket.get() < 0 || asTarget.get() < 0 ||
      ::bind(asTarget.get(), reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
    writeAll(ready, systemError("responder socket").text());
    ::_exit(1);
  }
  writeAll(ready, "ready");
  ::close(ready);
  Bytes buffer(65536);
  for (;;) {
    pollfd waiting[2] = {{socket.get(), POLLIN, 0}, {stop, POLLIN, 0}};
    if (::poll(waiting, 2, -1) < 0) continue;
    if (waiting[1].revents) ::_exit(0);
    ssize_t n = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
    if (n > 0) answer(Bytes(buffer.begin(), buffer.begin() + n), socket.get(), asTarget.get());
  }
}

}  // namespace responder

// ---- The network ----

//   source 10.77.1.2 -- 10.77.1.1 router 10.77.2.1 -- 10.77.2.2 destination
//                                        10.77.3.1 -- 10.77.3.2 responder
//
// The router has no default route (10.77.50.0/24 is unknown to it), an
// unreachable route for 10.77.9.0/24 and a black hole for 10.77.8.0/24.
// The source has an unreachable route of its own for 10.77.60.0/24, and
// sends to 10.77.50.1, .50.2, .9.1 and .9.2 from addresses of their own.
class Network {
 public:
  // Empty when it is complete; else why not.
  std::string build() {
    const std::string problem = namespaces_.make({"src", "rtr", "dst", "rsp"});
    if (!problem.empty()) return problem;
    const std::string commands[] = {
        "-n " + ns("src") + " link set lo up",
        "-n " + ns("rtr") + " link set lo up",
        "-n " + ns("dst") + " link set lo up",
        "-n " + ns("rsp") + " link set lo up",
        "-n " + ns("src") + " link add s0 type veth peer name r0 netns " + ns("rtr"),
        "-n " + ns("rtr") + " link add r1 type veth peer name d0 netns " + ns("dst"),
        "-n " + ns("rtr") + " link add r2 type veth peer name e0 netns " + ns("rsp"),
        "-n " + ns("src") + " address add 10.77.1.2/24 dev s0",
        "-n " + ns("rtr") + " address add 10.77.1.1/24 dev r0",
        "-n " + ns("rtr") + " address add 10.77.2.1/24 dev r1",
        "-n " + ns("rtr") + " address add 10.77.3.1/24 dev r2",
        "-n " + ns("dst") + " address add 10.77.2.2/24 dev d0",
        "-n " + ns("rsp") + " address add 10.77.3.2/24 dev e0",
        "-n " + ns("src") + " link set s0 up",
        "-n " + ns("rtr") + " link set r0 up",
        "-n " + ns("rtr") + " link set r1 up",
        "-n " + ns("rtr") + " link set r2 up",
        "-n " + ns("dst") + " link set d0 up",
        "-n " + ns("rsp") + " link set e0 up",
        "-n " + ns("src") + " route add default via 10.77.1.1",
        "-n " + ns("src") + " route add unreachable 10.77.60.0/24",
        "-n " + ns("src") + " address add 10.77.1.51/24 dev s0",
        "-n " + ns("src") + " address add 10.77.1.52/24 dev s0",
        "-n " + ns("src") + " address add 10.77.1.91/24 dev s0",
        "-n " + ns("src") + " address add 10.77.1.92/24 dev s0",
        "-n " + ns("src") + " route add 10.77.50.1/32 via 10.77.1.1 src 10.77.1.51",
        "-n " + ns("src") + " route add 10.77.50.2/32 via 10.77.1.1 src 10.77.1.52",
        "-n " + ns("src") + " route add 10.77.9.1/32 via 10.77.1.1 src 10.77.1.91",
        "-n " + ns("src") + " route add 10.77.9.2/32 via 10.77.1.1 src 10.77.1.92",
        "-n " + ns("dst") + " route add default via 10.77.2.1",
        "-n " + ns("rsp") + " route add default via 10.77.3.1",
        "-n " + ns("rtr") + " route add unreachable 10.77.9.0/24",
        "-n " + ns("rtr") + " route add blackhole 10.77.8.0/24",
    };
    for (const std::string& command : commands) {
      CommandResult done = shell("ip " + command);
      if (done.status != 0) return "ip " + command + ": " + done.output;
    }
    for (int last : {10, 11, 12, 13, 14, 15, 16, 20}) {
      const std::string command =
          "ip -n " + ns("rsp") + " address add 10.77.3." + std::to_string(last) + "/32 dev lo";
      CommandResult done = shell(command);
      if (done.status != 0) return command + ": " + done.output;
    }
    // The router forwards and reports without its usual pace limit; the
    // responder's namespace leaves echoes to the responder.
    const std::pair<std::string, std::string> settings[] = {
        {ns("rtr"), "net/ipv4/ip_forward=1"},
        {ns("rtr"), "net/ipv4/icmp_ratelimit=0"},
        {ns("rsp"), "net/ipv4/icmp_echo_ignore_all=1"},
    };
    for (const auto& [name, setting] : settings) {
      const auto equals = setting.find('=');
      const std::string command = "ip netns exec " + name + " sh -c 'echo " +
                                  setting.substr(equals + 1) + " > /proc/sys/" +
                                  setting.substr(0, equals) + "'";
      CommandResult done = shell(command);
      if (done.status != 0) return command + ": " + done.output;
    }
    if (std::string failed = startResponder(); !failed.empty()) return failed;
    // Both ends of every pair report up only a moment after being set up.
    for (const auto& [name, device] :
         {std::pair{ns("src"), "s0"}, std::pair{ns("rtr"), "r0"}, std::pair{ns("rtr"), "r1"},
          std::pair{ns("rtr"), "r2"}, std::pair{ns("dst"), "d0"}, std::pair{ns("rsp"), "e0"}}) {
      if (!waitUntilUp(name, device)) return std::string(device) + " in " + name + " never came up";
    }
    return "";
  }

  ~Network() {
    stopResponder_.reset();
    if (responder_ > 0) {
      int status = 0;
      while (::waitpid(responder_, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }

  std::string ns(const std::string& role) const { return namespaces_.name(role); }

 private:
  std::string startResponder() {
    int ready[2];
    int stop[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return systemError("pipe").text();
    UniqueFd readyReader(ready[0]);
    UniqueFd readyWriter(ready[1]);
    if (::pipe2(stop, O_CLOEXEC) != 0) return systemError("pipe").text();
    UniqueFd stopReader(stop[0]);
    stopResponder_.reset(stop[1]);
    std::cout.flush();
    responder_ = ::fork();
    if (responder_ < 0) return systemError("fork").text();
    if (responder_ == 0) {
      readyReader.reset();
      stopResponder_.reset();
      if (Error error = enterNetworkNamespace(ns("rsp"))) {
        writeAll(readyWriter.get(), error.text());
        ::_exit(1);
      }
      responder::serve(readyWriter.get(), stopReader.get());
    }
    readyWriter.reset();
    std::string said;
    readAll(readyReader.get(), said);
    return said == "ready" ? "" : "responder: " + said;
  }

  static bool waitUntilUp(const std::string& name, const std::string& device) {
    for (int attempt = 0; attempt < 250; ++attempt) {
      CommandResult shown = shell("ip -n " + name + " -o link show " + device);
      if (shown.output.find("state UP") != std::string::npos) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  testing::TestNamespaces namespaces_{"vexo-icmp"};
  pid_t responder_ = -1;
  UniqueFd stopResponder_;
};

// ---- Expectations ----

struct Expected {
  const char* name;
  Ipv4 address;
  int ttl;
  std::string kind;
  std::string from;
  std::string reason;  // For Unreachable.
  int replyTTL = 0;    // 0 when not checked.
  std::chrono::milliseconds limit = 5s;
};

// Runs the echoes one after another in a child in the namespace and checks
// each outcome.
void expectEchoes(const std::string& name, Socket kind, const std::vector<Expected>& echoes) {
  auto run = runInNamespace(
      name, [&] { return chooseSocket(kind); },
      [&] {
        std::string out;
        for (const Expected& e : echoes)
          out += timedEcho(e.address, e.ttl, e.limit);
        return out;
      });
  ASSERT_FALSE(run.error) << run.error.text();
  const std::vector<Seen> seen = decode(run.value);
  ASSERT_EQ(seen.size(), echoes.size()) << run.value;
  for (std::size_t i = 0; i < echoes.size(); ++i) {
    const Expected& e = echoes[i];
    SCOPED_TRACE(::testing::Message()
                 << e.name << " (" << e.address.text() << ", TTL " << e.ttl << ")");
    EXPECT_EQ(seen[i].error, "");
    EXPECT_EQ(seen[i].kind, e.kind);
    EXPECT_EQ(seen[i].from, e.from);
    EXPECT_EQ(seen[i].reason, e.reason);
    if (e.replyTTL != 0) {
      EXPECT_EQ(seen[i].replyTTL, e.replyTTL);
    }
  }
}

// ---- Loopback ----

// One thread's echoes: the address, the time to live, how many rounds and
// the outcome expected of each, as `describe` writes it.
struct Job {
  Ipv4 address;
  int ttl;
  int rounds;
  std::string expected;
};

std::string describe(const EchoOutcome& outcome) {
  return (outcome.error ? "Error" : kindName(outcome.kind)) + " " +
         (outcome.from ? outcome.from->text() : "none") + " " + reasonOf(outcome) +
         outcome.error.text();
}

// Runs every job on a thread of its own, all at once, inside the namespace
// when one is named. Returns the wrong outcomes, a few of them in full.
std::string runConcurrently(const std::vector<Job>& jobs, const std::string& name = "") {
  std::mutex guard;
  std::string out;
  int wrong = 0;
  auto report = [&](const std::string& line) {
    std::lock_guard lock(guard);
    // A few wrong answers tell enough.
    if (++wrong <= 5) out += line + "\n";
  };
  std::vector<std::thread> workers;
  for (const Job& job : jobs) {
    workers.emplace_back([&, job] {
      if (!name.empty()) {
        if (Error error = enterNetworkNamespace(name)) return report(error.text());
      }
      for (int round = 0; round < job.rounds; ++round) {
        const std::string seen = describe(icmpEchoImpl(job.address, job.ttl, 5s));
        if (seen != job.expected)
          report(job.address.text() + " TTL " + std::to_string(job.ttl) + ": " + seen);
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
  return wrong > 5 ? out + std::to_string(wrong - 5) + " more\n" : out;
}

// Threads that echo the loopback addresses; each answer must come from the
// address that its own echo went to.
std::vector<Job> loopbackJobs() {
  std::vector<Job> jobs;
  for (int t = 0; t < 6; ++t) {
    const std::string address = "127.0.0." + std::to_string(t % 3 + 1);
    jobs.push_back({*netinfo::parseIpv4(address), 128, 40, "Reply " + address + " "});
  }
  return jobs;
}

TEST(IcmpLinuxLoopback, ConcurrentEchoesEachGetTheirOwnAnswer) {
  EXPECT_EQ(runConcurrently(loopbackJobs()), "");
}

// ---- The namespaces ----

class IcmpLinuxNetwork : public ::testing::TestWithParam<Socket> {
 protected:
  static void SetUpTestSuite() {
    network_ = new Network;
    problem_ = new std::string(network_->build());
  }
  static void TearDownTestSuite() {
    delete network_;
    network_ = nullptr;
    delete problem_;
    problem_ = nullptr;
  }
  void SetUp() override {
    if (!problem_->empty()) GTEST_SKIP() << *problem_;
  }

  static std::string source() { return network_->ns("src"); }

  // Makes the source namespace give echoes the socket kind from now on.
  static ::testing::AssertionResult useSocket(Socket kind) {
    auto run = runInNamespace(
        source(), [kind] { return chooseSocket(kind); }, [] { return std::string(); });
    if (!run.error) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << run.error.text();
  }

  static Network* network_;
  static std::string* problem_;
};

Network* IcmpLinuxNetwork::network_ = nullptr;
std::string* IcmpLinuxNetwork::problem_ = nullptr;

const Ipv4 kDestination = ip(10, 77, 2, 2);

TEST_P(IcmpLinuxNetwork, TimeToLiveDecidesWhoAnswers) {
  std::vector<Expected> echoes = {
      {"destination two hops away", kDestination, 128, "Reply", "10.77.2.2", "", 63},
      {"just enough", kDestination, 2, "Reply", "10.77.2.2", "", 63},
      {"expires at the router", kDestination, 1, "TTLExpired", "10.77.1.1", "", 64},
      {"the low 8 bits count", kDestination, 256 + 1, "TTLExpired", "10.77.1.1", "", 64},
      {"destination again", kDestination, 64, "Reply", "10.77.2.2", "", 63},
  };
  // The kernel passes a reassembly time-out on to raw sockets only; it
  // concerns fragmented packets, which an echo of ours never is.
  if (GetParam() == Socket::Raw) {
    echoes.push_back(
        {"reassembly ran out", ip(10, 77, 3, 15), 128, "TTLExpired", "10.77.3.2", "", 63});
  }
  expectEchoes(source(), GetParam(), echoes);
}

TEST_P(IcmpLinuxNetwork, UnreachableReportsGiveTheirReason) {
  const std::string net = "Network";
  const std::string host = "Host";
  // The router reports a destination it has no way to at most once a
  // second to each sender (any ICMP error it sends there restarts that
  // second), so each such echo leaves from a source address of its own.
  const std::uint8_t own = GetParam() == Socket::Raw ? 1 : 2;
  expectEchoes(
      source(), GetParam(),
      {
          {"router without a route", ip(10, 77, 50, own), 128, "Unreachable", "10.77.1.1", net, 64},
          {"router's unreachable route", ip(10, 77, 9, own), 128, "Unreachable", "10.77.1.1", host,
           64},
          {"code 0", ip(10, 77, 3, 10), 128, "Unreachable", "10.77.3.2", net, 63},
          {"code 1", ip(10, 77, 3, 11), 128, "Unreachable", "10.77.3.2", host, 63},
          {"code 2", ip(10, 77, 3, 12), 128, "Unreachable", "10.77.3.2", "Protocol", 63},
          {"code 3", ip(10, 77, 3, 13), 128, "Unreachable", "10.77.3.2", "Port", 63},
          {"code 13", ip(10, 77, 3, 14), 128, "Unreachable", "10.77.3.2", host, 63},
          // No route on this host: nothing is sent and no one answers.
          {"own unreachable route", ip(10, 77, 60, 5), 128, "Unreachable", "none", host},
      });
}

TEST_P(IcmpLinuxNetwork, NoRouteOnThisHostIsUnreachableWithoutSender) {
  // The router itself has no default route and one unreachable route.
  expectEchoes(network_->ns("rtr"), GetParam(),
               {
                   {"no route", ip(10, 77, 50, 5), 128, "Unreachable", "none", "Network"},
                   {"unreachable route", ip(10, 77, 9, 5), 128, "Unreachable", "none", "Host"},
               });
}

TEST_P(IcmpLinuxNetwork, AnswersToOtherEchoesAreSkipped) {
  // The responder sends five answers that belong to no echo of ours before
  // the one that does.
  expectEchoes(
      source(), GetParam(),
      {
          {"after foreign answers", ip(10, 77, 3, 20), 128, "Unreachable", "10.77.3.2", "Port", 63},
          {"and again", ip(10, 77, 3, 20), 128, "Unreachable", "10.77.3.2", "Port", 63},
      });
}

TEST_P(IcmpLinuxNetwork, SilenceTimesOutAtTheLimit) {
  const auto limit = 300ms;
  auto run = runInNamespace(
      source(), [&] { return chooseSocket(GetParam()); },
      [&] { return timedEcho(ip(10, 77, 8, 5), 128, limit); });
  ASSERT_FALSE(run.error) << run.error.text();
  const std::vector<Seen> seen = decode(run.value);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].error, "");
  EXPECT_EQ(seen[0].kind, "Timeout");
  EXPECT_EQ(seen[0].from, "none");
  EXPECT_EQ(seen[0].replyTTL, 0);
  // A time-out is only told once the whole limit has passed.
  EXPECT_GE(seen[0].elapsedMs, limit.count());
}

TEST_P(IcmpLinuxNetwork, ConcurrentEchoesOfLoopbackKeepTheirAnswers) {
  ASSERT_TRUE(useSocket(GetParam()));
  EXPECT_EQ(runConcurrently(loopbackJobs(), source()), "");
}

TEST_P(IcmpLinuxNetwork, ConcurrentEchoesThroughTheRouterKeepTheirAnswers) {
  // Replies, time-exceeded and unreachable reports arrive mixed; each echo
  // must take only its own. Echoes to the same address that get different
  // answers show an echo taking another's. The router's kernel sends a
  // burst of at most 50 ICMP errors before it slows down, so its
  // time-exceeded job stays well below that.
  ASSERT_TRUE(useSocket(GetParam()));
  const std::string port = "Unreachable 10.77.3.2 Port";
  const std::string protocol = "Unreachable 10.77.3.2 Protocol";
  const std::vector<Job> jobs = {
      {kDestination, 128, 40, "Reply 10.77.2.2 "}, {kDestination, 1, 10, "TTLExpired 10.77.1.1 "},
      {ip(10, 77, 3, 16), 128, 40, port},          {ip(10, 77, 3, 16), 128, 40, port},
      {ip(10, 77, 3, 16), 129, 40, protocol},      {ip(10, 77, 3, 16), 129, 40, protocol},
      {ip(10, 77, 3, 20), 128, 40, port},
  };
  EXPECT_EQ(runConcurrently(jobs, source()), "");
}

INSTANTIATE_TEST_SUITE_P(Sockets, IcmpLinuxNetwork,
                         ::testing::Values(Socket::Raw, Socket::Datagram),
                         [](const auto& info) { return socketName(info.param); });

// ---- Without privileges ----

// Drops root for good: no capabilities and the group of nobody.
Error becomeNobody() {
  if (::setgroups(0, nullptr) != 0) return systemError("setgroups");
  if (::setgid(65534) != 0) return systemError("setgid");
  if (::setuid(65534) != 0) return systemError("setuid");
  return {};
}

class IcmpLinuxUnprivileged : public IcmpLinuxNetwork {};

TEST_F(IcmpLinuxUnprivileged, DatagramSocketNeedsNoPrivilege) {
  auto run = runInNamespace(
      source(),
      [] {
        Error error = chooseSocket(Socket::Datagram);
        return error ? error : becomeNobody();
      },
      [] {
        return timedEcho(kDestination, 128, 5s) + timedEcho(kDestination, 1, 5s) +
               timedEcho(ip(10, 77, 3, 12), 128, 5s);
      });
  ASSERT_FALSE(run.error) << run.error.text();
  const std::vector<Seen> seen = decode(run.value);
  ASSERT_EQ(seen.size(), 3u) << run.value;
  EXPECT_EQ(seen[0].kind + " " + seen[0].from + " " + seen[0].error, "Reply 10.77.2.2 ");
  EXPECT_EQ(seen[1].kind + " " + seen[1].from + " " + seen[1].error, "TTLExpired 10.77.1.1 ");
  EXPECT_EQ(seen[2].kind + " " + seen[2].from + " " + seen[2].reason,
            "Unreachable 10.77.3.2 Protocol");
}

TEST_F(IcmpLinuxUnprivileged, NoSocketAtAllIsAnError) {
  auto run = runInNamespace(
      source(),
      [] {
        Error error = chooseSocket(Socket::Raw);
        return error ? error : becomeNobody();
      },
      [] { return timedEcho(kDestination, 128, 5s); });
  ASSERT_FALSE(run.error) << run.error.text();
  const std::vector<Seen> seen = decode(run.value);
  ASSERT_EQ(seen.size(), 1u) << run.value;
  EXPECT_EQ(seen[0].kind, "Error");
  EXPECT_EQ(seen[0].error, "ICMP socket: Operation not permitted");
}

}  // namespace
}  // namespace vexo::probe
