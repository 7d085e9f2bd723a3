#include "probe/dns_client.h"

#include <ares.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/format.h"
#include "probe/dns_wait.h"
#include "probe/resolve.h"
#include "probe/socket.h"

namespace vexo::probe {

using Clock = std::chrono::steady_clock;
using netinfo::IpAddress;

namespace {

// The channel's sockets are watched in slices this long, so that an ended
// token is noticed soon even while no reply comes.
constexpr auto kSlice = std::chrono::milliseconds(25);
// A lookup under a token without a deadline ends by the client's own
// time-outs; this is its first try's share.
constexpr auto kTryWithoutDeadline = std::chrono::seconds(2);
// The second try waits twice as long as the first (the client doubles it),
// so two tries of a third of the time left fill the time left.
constexpr int kTries = 2;
constexpr int kTryShares = 3;
// A reply of 64 KiB over TCP holds at most this many A records.
constexpr int kMaxRecords = 4096;

constexpr int kClassIN = 1;
constexpr int kTypeA = 1;
constexpr int kTypeAAAA = 28;

constexpr std::size_t kMaxNameLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

// ---- Errors ----

Error lookupError(std::string_view host, std::string_view server, std::string_view reason,
                  Error cause = {}) {
  std::string text = server.empty() ? textf("lookup %s: %s", host, reason)
                                    : textf("lookup %s on %s: %s", host, server, reason);
  return Error::make(std::move(text), ErrorKind::NameLookup, std::move(cause));
}

Error notFound(std::string_view host, std::string_view server) {
  return lookupError(host, server, "no such host",
                     Error::make("no such host", ErrorKind::NameNotFound));
}

Error timedOut(std::string_view host, std::string_view server, Error why = {}) {
  return lookupError(host, server, "i/o timeout",
                     Error::make("i/o timeout", ErrorKind::NameLookupTimeout, std::move(why)));
}

// A token's deadline counts as a time-out; a cancel keeps the token's own
// reason as the cause.
Error ended(std::string_view host, std::string_view server, const Error& reason) {
  if (reason.is(ErrorKind::DeadlinePassed)) return timedOut(host, server, reason);
  return lookupError(host, server, "operation was canceled", reason);
}

std::string replyText(int status) {
  switch (status) {
    case ARES_ESERVFAIL:
      return "server misbehaving (SERVFAIL)";
    case ARES_EREFUSED:
      return "query refused by the server (REFUSED)";
    case ARES_EFORMERR:
      return "server could not read the query (FORMERR)";
    case ARES_ENOTIMP:
      return "server does not support the query (NOTIMP)";
    case ARES_EBADRESP:
      return "malformed reply";
    case ARES_ECONNREFUSED:
      return "connection refused";
    default:
      return ares_strerror(status);
  }
}

// Letters, digits, hyphens, dots and underscores: what a server's host name
// may hold, so that a list or a typing error is not taken for a name.
bool plainHostName(std::string_view host) {
  return std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_';
  });
}

Error badServer(std::string_view server, std::string_view why) {
  return Error::make(textf("invalid DNS server \"%s\": %s", server, why));
}

std::optional<std::uint16_t> parsePort(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// ---- The client ----

Error startLibrary() {
  // A function-local static runs once even when lookups start together.
  static const int status = ares_library_init(ARES_LIB_INIT_ALL);
  if (status == ARES_SUCCESS) return {};
  return Error::make(textf("c-ares: %s", ares_strerror(status)));
}

struct ChannelDeleter {
  void operator()(ares_channel channel) const { ares_destroy(channel); }
};
using Channel = std::unique_ptr<std::remove_pointer_t<ares_channel>, ChannelDeleter>;

// What the A and AAAA queries of one lookup report.
struct Replies {
  std::vector<IpAddress> addresses;  // In the order the replies came.
  std::array<int, 2> status{ARES_SUCCESS, ARES_SUCCESS};
  int pending = 0;
};

struct QueryContext {
  Replies* replies;
  int index;  // 0 for A, 1 for AAAA.
};

void onReply(void* arg, int status, int /*timeouts*/, unsigned char* reply, int length) {
  auto* context = static_cast<QueryContext*>(arg);
  Replies& replies = *context->replies;
  if (status == ARES_SUCCESS) {
    status = readAddressReply(reply, length, context->index == 1, replies.addresses);
  }
  replies.status[static_cast<std::size_t>(context->index)] = status;
  --replies.pending;
}

// The answer once both queries have ended. Any address is an answer; a
// name the server does not know ends the lookup; otherwise a failure that
// says more than "no records" is reported.
AddressAnswer combine(std::string_view host, std::string_view server, Replies& replies) {
  if (!replies.addresses.empty()) return {std::move(replies.addresses), {}};
  bool noSuchName = false;
  int failure = ARES_SUCCESS;
  for (int status : replies.status) {
    if (status == ARES_ENOTFOUND) {
      noSuchName = true;
    } else if (status != ARES_SUCCESS && status != ARES_ENODATA && failure == ARES_SUCCESS) {
      failure = status;
    }
  }
  // No address of either family counts as no such host, as other
  // resolvers report it.
  if (noSuchName || failure == ARES_SUCCESS) return {{}, notFound(host, server)};
  if (failure == ARES_ETIMEOUT) return {{}, timedOut(host, server)};
  return {{}, lookupError(host, server, replyText(failure))};
}

std::chrono::milliseconds toDuration(const timeval& time) {
  return std::chrono::seconds(time.tv_sec) +
         std::chrono::ceil<std::chrono::milliseconds>(std::chrono::microseconds(time.tv_usec));
}

timeval toTimeval(std::chrono::milliseconds duration) {
  timeval time{};
  time.tv_sec = static_cast<decltype(time.tv_sec)>(duration.count() / 1000);
  time.tv_usec = static_cast<decltype(time.tv_usec)>(duration.count() % 1000 * 1000);
  return time;
}

// Runs the channel until both queries have ended or the token ends.
void drive(ares_channel channel, const CancelToken& token, const Replies& replies) {
  const std::optional<Clock::time_point> deadline = token.deadline();
  while (replies.pending > 0 && !token.done()) {
    std::chrono::milliseconds limit = kSlice;
    if (deadline) {
      auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      limit = std::clamp(left, std::chrono::milliseconds(0), limit);
    }
    timeval most = toTimeval(limit);
    timeval next{};
    if (const timeval* due = ares_timeout(channel, &most, &next)) limit = toDuration(*due);

    std::array<ares_socket_t, ARES_GETSOCK_MAXNUM> sockets{};
    const int bits = ares_getsock(channel, sockets.data(), ARES_GETSOCK_MAXNUM);
    std::vector<detail::DnsSocket> waits;
    for (int i = 0; i < ARES_GETSOCK_MAXNUM; ++i) {
      const bool read = ARES_GETSOCK_READABLE(bits, i) != 0;
      const bool write = ARES_GETSOCK_WRITABLE(bits, i) != 0;
      if (!read && !write) break;
      waits.push_back({static_cast<std::intptr_t>(sockets[static_cast<std::size_t>(i)]), read,
                       write, false, false});
    }
    if (waits.empty()) {
      token.waitFor(limit);
    } else {
      detail::waitDnsSockets(waits, limit);
    }

    bool processed = false;
    for (const detail::DnsSocket& wait : waits) {
      if (!wait.readable && !wait.writable) continue;
      const auto socket = static_cast<ares_socket_t>(wait.socket);
      ares_process_fd(channel, wait.readable ? socket : ARES_SOCKET_BAD,
                      wait.writable ? socket : ARES_SOCKET_BAD);
      processed = true;
    }
    // Lets the channel act on its time-outs when no socket was ready.
    if (!processed) ares_process_fd(channel, ARES_SOCKET_BAD, ARES_SOCKET_BAD);
  }
}

// The address of the server; a name is looked up by the system's resolver
// within the same token.
WithError<IpAddress> serverAddress(const CancelToken& token, std::string_view host,
                                   const ServerAddress& server, std::string_view where,
                                   std::shared_ptr<const HostLookup> serverNames) {
  if (auto v4 = netinfo::parseIpv4(server.host)) return {IpAddress::v4(*v4), {}};
  if (auto v6 = netinfo::parseIpv6(server.host)) return {IpAddress::v6(*v6), {}};
  auto resolved = resolveIPv4(token, server.host,
                              token.deadline().value_or(Clock::now() + 2 * kTryWithoutDeadline),
                              std::move(serverNames));
  if (!resolved.error) return {IpAddress::v4(resolved.value.front()), {}};
  if (token.done()) return {{}, ended(host, where, token.reason())};
  if (resolved.error.is(ErrorKind::NameLookupTimeout)) return {{}, timedOut(host, where)};
  // Only the text is kept: the server's name not being found must not read
  // as the looked-up name not being found.
  return {{}, lookupError(host, where, textf("cannot find the server: %s", resolved.error.text()))};
}

AddressAnswer askServer(const CancelToken& token, std::string_view host,
                        const ServerAddress& server,
                        std::shared_ptr<const HostLookup> serverNames) {
  const std::string where = server.text();
  if (token.done()) return {{}, ended(host, where, token.reason())};
  auto address = serverAddress(token, host, server, where, std::move(serverNames));
  if (address.error) return {{}, address.error};
  if (Error e = startSockets()) return {{}, lookupError(host, where, e.text())};
  if (Error e = startLibrary()) return {{}, lookupError(host, where, e.text())};

  std::chrono::milliseconds firstTry = kTryWithoutDeadline;
  if (auto deadline = token.deadline()) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    firstTry = std::clamp(left / kTryShares, std::chrono::milliseconds(1),
                          std::chrono::milliseconds(INT_MAX));
  }
  ares_options options{};
  // No search domains, no hosts file and no resolver settings of the
  // system decide anything: only the one server is asked, for the name as
  // it stands. Replies with an error code are taken as the answer instead
  // of being retried, so that the code can be reported.
  options.flags = ARES_FLAG_NOSEARCH | ARES_FLAG_NOCHECKRESP;
  options.timeout = static_cast<int>(firstTry.count());
  options.tries = kTries;
  options.ndots = 1;
  options.domains = nullptr;
  options.ndomains = 0;
  char lookups[] = "b";
  options.lookups = lookups;
  const int mask = ARES_OPT_FLAGS | ARES_OPT_TIMEOUTMS | ARES_OPT_TRIES | ARES_OPT_NDOTS |
                   ARES_OPT_DOMAINS | ARES_OPT_LOOKUPS;

  // The replies outlive the channel: destroying it may still call back.
  Replies replies;
  std::array<QueryContext, 2> contexts{{{&replies, 0}, {&replies, 1}}};
  ares_channel raw = nullptr;
  int status = ares_init_options(&raw, &options, mask);
  Channel channel(raw);
  if (status != ARES_SUCCESS) {
    return {{}, lookupError(host, where, textf("c-ares: %s", ares_strerror(status)))};
  }

  ares_addr_port_node node{};
  node.next = nullptr;
  const IpAddress& ip = address.value;
  if (ip.isV6) {
    node.family = AF_INET6;
    std::memcpy(&node.addr.addr6, ip.bytes.data(), 16);
  } else {
    node.family = AF_INET;
    std::memcpy(&node.addr.addr4, ip.bytes.data(), 4);
  }
  node.udp_port = server.port;
  node.tcp_port = server.port;
  status = ares_set_servers_ports(channel.get(), &node);
  if (status != ARES_SUCCESS) {
    return {{}, lookupError(host, where, textf("c-ares: %s", ares_strerror(status)))};
  }

  const std::string name(host);
  replies.pending = 2;
  ares_query(channel.get(), name.c_str(), kClassIN, kTypeA, onReply, &contexts[0]);
  ares_query(channel.get(), name.c_str(), kClassIN, kTypeAAAA, onReply, &contexts[1]);
  drive(channel.get(), token, replies);
  if (replies.pending == 0) return combine(host, where, replies);

  const Error reason = token.reason();
  ares_cancel(channel.get());
  // At the deadline, the addresses of one family count even when the
  // other query got no reply: some servers never answer AAAA queries.
  if (!reason.is(ErrorKind::Canceled) && !replies.addresses.empty()) {
    return {std::move(replies.addresses), {}};
  }
  return {{}, ended(host, where, reason)};
}

class ServerResolver : public AddressResolver {
 public:
  ServerResolver(WithError<ServerAddress> server, std::shared_ptr<const HostLookup> serverNames)
      : server_(std::move(server)), serverNames_(std::move(serverNames)) {}

  AddressAnswer lookup(const CancelToken& token, std::string_view host) const override {
    if (server_.error) return {{}, lookupError(host, {}, server_.error.text())};
    // An address needs no lookup.
    if (auto v4 = netinfo::parseIpv4(host)) return {{IpAddress::v4(*v4)}, {}};
    if (auto v6 = netinfo::parseIpv6(host)) return {{IpAddress::v6(*v6)}, {}};
    if (Error e = checkHostName(host)) return {{}, e};
    return askServer(token, host, server_.value, serverNames_);
  }

 private:
  WithError<ServerAddress> server_;
  std::shared_ptr<const HostLookup> serverNames_;
};

}  // namespace

std::string ServerAddress::text() const {
  if (host.find(':') != std::string::npos) return textf("[%s]:%d", host, port);
  return textf("%s:%d", host, port);
}

WithError<ServerAddress> parseServer(std::string_view server) {
  ServerAddress parsed;
  std::string_view host = server;
  // The client can take a list, but an item asks exactly one server.
  if (server.find(',') != std::string_view::npos) {
    return {{}, badServer(server, "only one server may be given")};
  }
  if (server.starts_with('[')) {
    const std::size_t close = server.find(']');
    if (close == std::string_view::npos) return {{}, badServer(server, "missing \"]\"")};
    host = server.substr(1, close - 1);
    std::string_view rest = server.substr(close + 1);
    if (!rest.starts_with(':')) return {{}, badServer(server, "a port must follow \"]\"")};
    auto port = parsePort(rest.substr(1));
    if (!port) return {{}, badServer(server, "the port must be a number from 1 to 65535")};
    if (!netinfo::parseIpv6(host)) {
      return {{}, badServer(server, "brackets must hold an IPv6 address")};
    }
    parsed.port = *port;
  } else if (std::count(server.begin(), server.end(), ':') == 1) {
    const std::size_t colon = server.find(':');
    host = server.substr(0, colon);
    auto port = parsePort(server.substr(colon + 1));
    if (!port) return {{}, badServer(server, "the port must be a number from 1 to 65535")};
    parsed.port = *port;
  } else if (server.find(':') != std::string_view::npos) {
    if (!netinfo::parseIpv6(server)) return {{}, badServer(server, "not an IPv6 address")};
  }
  if (host.empty()) return {{}, badServer(server, "no host")};
  if (host.find(':') == std::string_view::npos && !netinfo::parseIpv4(host)) {
    if (!plainHostName(host) || checkHostName(host)) {
      return {{}, badServer(server, "not an IP address or a host name")};
    }
  }
  parsed.host = std::string(host);
  return {std::move(parsed), {}};
}

Error checkHostName(std::string_view host) {
  if (host.empty()) return lookupError(host, {}, "the host name is empty");
  for (char c : host) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) {
      return lookupError(host, {}, "the host name holds a space or a control character");
    }
  }
  std::string_view name = host;
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.size() > kMaxNameLength) {
    return lookupError(
        host, {},
        textf("the host name is longer than %d characters", static_cast<int>(kMaxNameLength)));
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    const std::size_t length = (dot == std::string_view::npos ? name.size() : dot) - start;
    if (length == 0) return lookupError(host, {}, "the host name has an empty label");
    if (length > kMaxLabelLength) {
      return lookupError(host, {},
                         textf("a label of the host name is longer than %d characters",
                               static_cast<int>(kMaxLabelLength)));
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return {};
}

std::unique_ptr<AddressResolver> serverResolver(std::string_view server,
                                                std::shared_ptr<const HostLookup> serverNames) {
  return std::make_unique<ServerResolver>(parseServer(server), std::move(serverNames));
}

Error nameNotFound(std::string_view host, std::string_view server) {
  return notFound(host, server);
}

Error nameLookupError(std::string_view host, std::string_view reason) {
  return lookupError(host, {}, reason);
}

namespace {

int readA(const unsigned char* reply, int length, std::vector<IpAddress>& out) {
  std::vector<ares_addrttl> records(kMaxRecords);
  int count = kMaxRecords;
  int status = ares_parse_a_reply(reply, length, nullptr, records.data(), &count);
  if (status != ARES_SUCCESS) return status;
  for (int i = 0; i < count; ++i) {
    netinfo::Ipv4 address;
    std::memcpy(address.bytes.data(), &records[static_cast<std::size_t>(i)].ipaddr, 4);
    out.push_back(IpAddress::v4(address));
  }
  return count > 0 ? ARES_SUCCESS : ARES_ENODATA;
}

int readAAAA(const unsigned char* reply, int length, std::vector<IpAddress>& out) {
  std::vector<ares_addr6ttl> records(kMaxRecords);
  int count = kMaxRecords;
  int status = ares_parse_aaaa_reply(reply, length, nullptr, records.data(), &count);
  if (status != ARES_SUCCESS) return status;
  for (int i = 0; i < count; ++i) {
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), &records[static_cast<std::size_t>(i)].ip6addr, 16);
    out.push_back(IpAddress::v6(bytes));
  }
  return count > 0 ? ARES_SUCCESS : ARES_ENODATA;
}

}  // namespace

int readAddressReply(const unsigned char* reply, int length, bool ipv6,
                     std::vector<IpAddress>& out) {
  return ipv6 ? readAAAA(reply, length, out) : readA(reply, length, out);
}

Error initDnsClient() {
  return startLibrary();
}

}  // namespace vexo::probe
