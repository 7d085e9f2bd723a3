#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/http_server.h"

// A small DNS server on the loopback interface for tests: it answers A and
// AAAA queries over UDP as each name's script says and records what it was
// asked. Nothing in it ever leaves the computer.
namespace vexo::testing {

// The UDP socket calls that differ between systems; binding, waiting and
// closing come from the HTTP server's socket layer.
namespace detail {

// A sender on the loopback interface: IPv4 address and port, host order.
struct UdpPeer {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

// One datagram: its size, or negative on error.
long receiveDatagram(std::intptr_t socket, char* buffer, size_t size, UdpPeer& from);
bool sendDatagram(std::intptr_t socket, std::string_view bytes, const UdpPeer& to);

}  // namespace detail

inline constexpr std::uint16_t kDnsTypeA = 1;
inline constexpr std::uint16_t kDnsTypeAAAA = 28;

// How a query is answered.
enum class DnsReply {
  Answer,         // The script's records of the type asked for; none is a valid empty answer.
  NameError,      // NXDOMAIN: the name does not exist.
  ServerFailure,  // SERVFAIL.
  Refused,        // REFUSED.
  Silence,        // Nothing at all.
  Malformed,      // The right header and question, then an answer record cut short.
  Garbage,        // Bytes that are no DNS message at all.
};

struct DnsScript {
  DnsReply reply = DnsReply::Answer;
  // How AAAA queries are answered, when not as `reply` says.
  std::optional<DnsReply> aaaaReply{};
  std::vector<std::string> a{};     // IPv4 addresses, in the order sent.
  std::vector<std::string> aaaa{};  // IPv6 addresses, in the order sent.
  // Holds the reply to an A query back until the AAAA query of the name
  // has been answered, so that the IPv6 answer comes first.
  bool aaaaFirst = false;
};

struct DnsQuery {
  std::string name;  // As asked, without the final dot.
  std::uint16_t type = 0;
  bool operator==(const DnsQuery&) const = default;
};

class DnsServer {
 public:
  // Listens on 127.0.0.1 on a UDP port the system picks.
  DnsServer();
  DnsServer(const DnsServer&) = delete;
  DnsServer& operator=(const DnsServer&) = delete;
  ~DnsServer();

  // Names are matched without regard to letter case; a name without a
  // script gets NXDOMAIN.
  void serve(const std::string& name, DnsScript script);

  bool ok() const { return socket_ != detail::kNoSocket; }
  std::uint16_t port() const { return port_; }
  // "127.0.0.1:port".
  std::string hostPort() const;

  std::vector<DnsQuery> queries() const;
  // Waits until this many queries have come; false when they did not in
  // the time.
  bool waitForQueries(size_t count, std::chrono::milliseconds limit) const;

 private:
  struct Held {
    detail::UdpPeer peer;
    std::string reply;
  };

  void loop();
  void handle(std::string_view query, const detail::UdpPeer& from);

  std::intptr_t socket_ = detail::kNoSocket;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, DnsScript> scripts_;
  std::vector<DnsQuery> queries_;
  // Touched by the server thread only.
  std::map<std::string, Held> heldA_;
  std::map<std::string, bool> aaaaAnswered_;
  std::thread thread_;
};

}  // namespace vexo::testing
