#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/redact.h"
#include "netinfo/address.h"
#include "netinfo/info.h"
#include "probe/session.h"

// Copies of the information and a run with the values hidden that should
// not be posted in public: MAC addresses, this computer's public addresses
// and its name. Every document that leaves the program is written from
// such copies; the window's screen shows the originals.
//
// Each distinct value gets one stand-in for the whole document: "MAC-1",
// "MAC-2"… for MAC addresses (an adapter's and a gateway's alike),
// "public-1"… for the address the public lookup found and for any globally
// routable address of an adapter, "computer-1" for the computer's name.
// Stand-ins are numbered in the order the values first occur in the
// document. Private, shared (100.64/10), loopback and link-local addresses
// stay, as do the addresses of other hosts: they are what a technician
// needs. A name or an address is replaced only where it is a whole value
// (a field, a test's host, a message's argument), never inside free text.
namespace vexo::render {

// Stand-ins for addresses that the records hold as typed values, which
// cannot hold a word. The copies keep those values; whoever writes a
// redacted document writes every typed address through `text`.
class AddressNames {
 public:
  // The address's stand-in, or its usual text.
  std::string text(const netinfo::Ipv4& address) const;
  // The same for an address of either family; IPv4-mapped IPv6 counts as
  // its IPv4 address.
  std::string text(const netinfo::IpAddress& address) const;
  // The stand-in, or null when the address is shown as it is.
  const std::string* find(const netinfo::Ipv4& address) const;
  bool empty() const { return names_.empty(); }

  void add(const netinfo::Ipv4& address, std::string standIn);

 private:
  std::map<std::array<std::uint8_t, 4>, std::string> names_;
};

// The redacted copies of one document.
struct Redacted {
  netinfo::Info info;
  std::optional<probe::Session> session;
  // The kinds hidden: those asked for, whether or not the document held a
  // value of each.
  config::RedactSet kinds;
  // The stand-ins of the typed addresses in `session`'s records.
  AddressNames addresses;
};

// Copies of the information and of the run (none: the document has no
// run) with the kinds hidden. An empty set changes nothing.
Redacted redact(const netinfo::Info& info, const probe::Session* session, config::RedactSet kinds);

// The hidden kinds as the documents name them: "mac", "public_ip",
// "computer_name", in that order.
std::vector<std::string> redactedWords(const Redacted& redacted);

// The line that says what a text report hides, without a line end; empty
// when it hides nothing.
std::string redactionNote(config::RedactSet kinds);

// The information report of the copies, the note on its second line.
std::string infoText(const Redacted& redacted, std::string_view title);
// The run's report of the copies, to follow `infoText`; empty without a
// run.
std::string reportText(const Redacted& redacted);
// The run's report of the copies standing alone: the note on its second
// line. Empty without a run.
std::string standaloneReportText(const Redacted& redacted);

}  // namespace vexo::render
