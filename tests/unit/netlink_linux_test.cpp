// The route-netlink client: the error an answer ends with, and answers taken
// from the kernel alone, against datagrams another socket sends it.

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "netinfo/netlink_linux.h"
#include "support/shell_linux.h"

namespace vexo::netinfo::netlink {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One message as the kernel lays it out, numbered `sequence`.
template <class Body>
Bytes message(std::uint16_t type, std::uint16_t flags, const Body& body,
              std::uint32_t sequence = 1) {
  Request request(type, flags, body);
  const auto sealed = request.seal(sequence);
  return {sealed.begin(), sealed.end()};
}

Bytes endOfDump(int code = 0) {
  return message(NLMSG_DONE, NLM_F_MULTI, code);
}

Bytes errorAnswer(int code, std::uint32_t sequence = 1) {
  nlmsgerr body{};
  body.error = code;
  return message(NLMSG_ERROR, 0, body, sequence);
}

Bytes linkNamed(const std::string& name, std::uint16_t flags) {
  ifinfomsg body{};
  body.ifi_index = 4242;
  Request request(RTM_NEWLINK, flags, body);
  request.addAttribute(IFLA_IFNAME, name.c_str(), name.size() + 1);
  const auto sealed = request.seal(1);
  return {sealed.begin(), sealed.end()};
}

Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts)
    out.insert(out.end(), part.begin(), part.end());
  return out;
}

// ---- The end or error message of an answer ----

struct EndCase {
  const char* name;
  Bytes datagram;
  bool finished;
  std::string error;  // Empty for success.
};

TEST(NetlinkAnswerEnd, CarriesTheErrorItsCodeNames) {
  const std::string denied = std::system_category().message(EPERM);
  const std::string lastNumber = std::system_category().message(4095);
  const EndCase cases[] = {
      {"a dump's end", endOfDump(), true, ""},
      {"an acknowledgement", errorAnswer(0), true, ""},
      {"an error number", errorAnswer(-EPERM), true, denied},
      {"the last error number", errorAnswer(-4095), true, lastNumber},
      {"a code past the error numbers", errorAnswer(-4096), true,
       "netlink answer with an unknown error code -4096"},
      {"the lowest code of all", errorAnswer(INT_MIN), true,
       "netlink answer with an unknown error code -2147483648"},
      {"a dump's end with the lowest code", endOfDump(INT_MIN), true,
       "netlink answer with an unknown error code -2147483648"},
      {"an error for an earlier request", errorAnswer(INT_MIN, 7), false, ""},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool finished = false;
    int visited = 0;
    const Error error = readMessages(
        c.datagram, 1, [&](const nlmsghdr&) { ++visited; }, finished);
    EXPECT_EQ(finished, c.finished);
    EXPECT_EQ(error.text(), c.error);
    EXPECT_EQ(visited, 0);
  }
}

// ---- Datagrams from another socket ----

// The links' names, each followed by a space.
std::string namesOf(const std::vector<Link>& links) {
  std::string names;
  for (const Link& link : links)
    names += link.name + " ";
  return names;
}

struct Forgery {
  const char* name;
  std::vector<Bytes> datagrams;
};

// A process with the right to send to other netlink ports queues answers to
// the first request before it is sent: the dump still comes from the kernel.
TEST(NetlinkSender, AnswersComeFromTheKernelAlone) {
  const Forgery forgeries[] = {
      {"an error", {errorAnswer(-EACCES)}},
      {"a dump of a made-up link", {joined({linkNamed("forged0", NLM_F_MULTI), endOfDump()})}},
      {"an empty dump", {endOfDump()}},
      {"a single reply", {linkNamed("forged0", 0)}},
      {"a dump over two datagrams", {linkNamed("forged0", NLM_F_MULTI), endOfDump()}},
  };
  for (const Forgery& forgery : forgeries) {
    SCOPED_TRACE(forgery.name);
    Netlink netlink;
    ASSERT_FALSE(netlink.open()) << "netlink socket";
    ASSERT_NE(netlink.port(), 0u);

    testing::UniqueFd forger(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    ASSERT_TRUE(forger.valid()) << testing::systemError("socket").text();
    sockaddr_nl target{};
    target.nl_family = AF_NETLINK;
    target.nl_pid = netlink.port();
    for (const Bytes& datagram : forgery.datagrams) {
      if (::sendto(forger.get(), datagram.data(), datagram.size(), 0,
                   reinterpret_cast<const sockaddr*>(&target), sizeof target) < 0) {
        if (errno == EPERM) GTEST_SKIP() << "sending to another netlink port needs CAP_NET_ADMIN";
        FAIL() << testing::systemError("sendto").text();
      }
    }

    // Two dumps: the first would read what was queued, the second what the
    // first left behind.
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      const auto links = dumpLinks(netlink);
      EXPECT_FALSE(links.error) << links.error.text();
      const std::string names = namesOf(links.value);
      EXPECT_NE(names.find("lo "), std::string::npos) << names;
      EXPECT_EQ(names.find("forged0 "), std::string::npos) << names;
    }
  }
}

}  // namespace
}  // namespace vexo::netinfo::netlink
