#include "render/redact.h"

#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "i18n/i18n.h"
#include "render/info.h"
#include "render/report.h"

namespace vexo::render {

std::string AddressNames::text(const netinfo::Ipv4& address) const {
  if (const std::string* name = find(address)) return *name;
  return address.text();
}

std::string AddressNames::text(const netinfo::IpAddress& address) const {
  if (auto v4 = address.asIpv4()) return text(*v4);
  return netinfo::addressText(address);
}

const std::string* AddressNames::find(const netinfo::Ipv4& address) const {
  auto it = names_.find(address.bytes);
  return it == names_.end() ? nullptr : &it->second;
}

void AddressNames::add(const netinfo::Ipv4& address, std::string standIn) {
  names_[address.bytes] = std::move(standIn);
}

namespace {

using config::RedactKind;

// Whether an address of this computer can be reached from the Internet,
// and so tells who the computer is. Private, shared (carrier-grade NAT),
// loopback, link-local and unspecified addresses do not; neither do
// multicast and reserved ones. Every other address counts, the ranges set
// aside for documentation included: in doubt an address is hidden.
bool isGlobal(const netinfo::Ipv4& address) {
  const auto& b = address.bytes;
  if (b[0] == 0 || b[0] == 10 || b[0] == 127 || b[0] >= 224) return false;
  if (b[0] == 100 && (b[1] & 0xC0) == 64) return false;
  if (b[0] == 169 && b[1] == 254) return false;
  if (b[0] == 172 && (b[1] & 0xF0) == 16) return false;
  if (b[0] == 192 && b[1] == 168) return false;
  return true;
}

// Host names compare without regard to letter case.
std::string nameKey(std::string_view name) {
  return foldCase(trimSpace(name));
}

// Finds the values to hide in the information and gives their stand-ins.
// The information comes first in every document and holds every value
// that is hidden, so numbering the values while walking it in the order
// of the report numbers them by first occurrence.
class Redactor {
 public:
  explicit Redactor(config::RedactSet kinds) : kinds_(kinds) {}

  void redact(netinfo::Info& info) {
    if (kinds_.has(RedactKind::ComputerName) && !trimSpace(info.Hostname).empty()) {
      hostKey_ = nameKey(info.Hostname);
      info.Hostname = "computer-1";
    }
    if (kinds_.has(RedactKind::PublicIp)) {
      if (!info.PublicIP.empty()) notePublic(info.PublicIP);
      for (const netinfo::Adapter& a : info.Adapters) {
        for (const std::string& ip : a.IPs) {
          if (auto address = netinfo::parseIpv4(ip); address && isGlobal(*address)) notePublic(ip);
        }
      }
    }
    if (kinds_.has(RedactKind::Mac)) {
      for (netinfo::Adapter& a : info.Adapters) {
        a.MAC = mac(a.MAC);
        a.GatewayMAC = mac(a.GatewayMAC);
      }
    }
    info.PublicIP = value(info.PublicIP);
    for (netinfo::Adapter& a : info.Adapters) {
      a.Name = value(a.Name);
      a.Desc = value(a.Desc);
      for (std::string& ip : a.IPs)
        ip = value(ip);
      a.GatewayIP = value(a.GatewayIP);
      for (std::string& server : a.DNS)
        server = value(server);
      errors(a.Errs);
    }
    errors(info.Errs);
  }

  void redact(probe::Session& session) {
    session.Name = value(session.Name);
    for (config::Check& c : session.Checks) {
      for (std::string* field : {&c.Name, &c.Host, &c.Server})
        *field = value(*field);
      c.Problem = message(c.Problem);
    }
    for (probe::Result& r : session.Results) {
      r.Addr = value(r.Addr);
      std::visit([this](auto& record) { redactRecord(record); }, r.What);
    }
  }

  AddressNames takeNames() { return std::move(names_); }

 private:
  void notePublic(const std::string& text) {
    auto address = netinfo::parseIpv4(text);
    const std::string key = address ? address->text() : text;
    if (publics_.contains(key)) return;
    std::string standIn = textf("public-%d", publics_.size() + 1);
    if (address) names_.add(*address, standIn);
    publics_.emplace(key, std::move(standIn));
  }

  std::string mac(const std::string& text) {
    if (trimSpace(text).empty()) return text;
    const std::string key = foldCase(trimSpace(text));
    auto it = macs_.find(key);
    if (it == macs_.end()) it = macs_.emplace(key, textf("MAC-%d", macs_.size() + 1)).first;
    return it->second;
  }

  // A whole value: the computer's name or a public address of this
  // computer becomes its stand-in; anything else stays.
  std::string value(const std::string& text) const {
    if (text.empty()) return text;
    if (!hostKey_.empty() && nameKey(text) == hostKey_) return "computer-1";
    if (!publics_.empty()) {
      auto address = netinfo::parseIpv4(trimSpace(text));
      auto it = publics_.find(address ? address->text() : text);
      if (it != publics_.end()) return it->second;
    }
    return text;
  }

  // An address with its port, "a.b.c.d:port" or "[v6]:port".
  std::string remote(const std::string& text) const {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || text.starts_with('[')) return value(text);
    return value(text.substr(0, colon)) + text.substr(colon);
  }

  Message message(const Message& m) const {
    Message out{m.key, {}};
    out.args.reserve(m.args.size());
    for (const Message::Arg& arg : m.args) {
      if (auto* text = std::get_if<std::string>(&arg.value)) {
        out.args.emplace_back(value(*text));
      } else if (auto* inner = std::get_if<Message>(&arg.value)) {
        out.args.emplace_back(message(*inner));
      } else if (auto* error = std::get_if<Error>(&arg.value)) {
        out.args.emplace_back(this->error(*error));
      } else {
        out.args.push_back(arg);
      }
    }
    return out;
  }

  // An error with the values among its message's arguments replaced, down
  // its chain of causes. The text of a system's or library's error is free
  // text and stays, unless it is a hidden value as a whole.
  Error error(const Error& e) const {
    if (!e) return e;
    if (!e.joined().empty()) {
      std::vector<Error> parts;
      for (const Error& part : e.joined())
        parts.push_back(error(part));
      return Error::join(parts);
    }
    if (const Message* m = e.message())
      return Error::coded(message(*m), e.kind(), error(e.unwrap()));
    return Error::make(value(e.text()), e.kind(), error(e.unwrap()));
  }

  void errors(netinfo::ErrorMap& errs) const {
    for (auto& entry : errs)
      entry.second = error(entry.second);
  }

  void lookup(std::optional<probe::NameLookup>& found) const {
    if (found) found->host = value(found->host);
  }

  void echo(probe::EchoOutcome& outcome) const { outcome.error = error(outcome.error); }

  void redactRecord(std::monostate&) const {}
  void redactRecord(probe::PingRecord& ping) const {
    lookup(ping.lookup);
    ping.failure = error(ping.failure);
    for (probe::PingEcho& e : ping.echoes)
      echo(e.outcome);
  }
  void redactRecord(probe::TraceRecord& trace) const {
    lookup(trace.lookup);
    trace.failure = error(trace.failure);
    for (probe::TraceHop& hop : trace.hops)
      echo(hop.outcome);
  }
  void redactRecord(probe::DnsRecord& dns) const {
    dns.server = value(dns.server);
    dns.host = value(dns.host);
    dns.failure = error(dns.failure);
  }
  void redactRecord(probe::TcpRecord& tcp) const {
    tcp.host = value(tcp.host);
    tcp.remote = remote(tcp.remote);
    tcp.failure = error(tcp.failure);
  }
  void redactRecord(probe::ProblemRecord& problem) const {
    problem.problem = message(problem.problem);
  }

  config::RedactSet kinds_;
  std::string hostKey_;  // Empty: the name is not hidden.
  std::map<std::string, std::string> macs_;
  std::map<std::string, std::string> publics_;  // By the address's text.
  AddressNames names_;
};

}  // namespace

Redacted redact(const netinfo::Info& info, const probe::Session* session, config::RedactSet kinds) {
  Redacted out{info, {}, kinds, {}};
  if (session) out.session = *session;
  if (kinds.empty()) return out;
  Redactor redactor(kinds);
  redactor.redact(out.info);
  if (out.session) redactor.redact(*out.session);
  out.addresses = redactor.takeNames();
  return out;
}

std::vector<std::string> redactedWords(const Redacted& redacted) {
  return config::redactWords(redacted.kinds);
}

std::string redactionNote(config::RedactSet kinds) {
  std::string list;
  for (RedactKind kind : config::kRedactKinds) {
    if (!kinds.has(kind)) continue;
    if (!list.empty()) list += i18n::T("common.list_sep");
    switch (kind) {
      case RedactKind::Mac:
        list += i18n::T("redact.mac");
        break;
      case RedactKind::PublicIp:
        list += i18n::T("redact.public_ip");
        break;
      case RedactKind::ComputerName:
        list += i18n::T("redact.computer_name");
        break;
    }
  }
  return list.empty() ? std::string() : i18n::T("redact.note", list);
}

namespace {

// The text with the note as its second line, under the heading.
std::string withNote(std::string text, config::RedactSet kinds) {
  std::string note = redactionNote(kinds);
  if (note.empty() || text.empty()) return text;
  note += '\n';
  const size_t afterHeading = text.find('\n');
  text.insert(afterHeading == std::string::npos ? text.size() : afterHeading + 1, note);
  return text;
}

}  // namespace

std::string infoText(const Redacted& redacted, std::string_view title) {
  return withNote(infoText(redacted.info, title), redacted.kinds);
}

std::string reportText(const Redacted& redacted) {
  if (!redacted.session) return {};
  return report(*redacted.session, redacted.addresses);
}

std::string standaloneReportText(const Redacted& redacted) {
  return withNote(reportText(redacted), redacted.kinds);
}

}  // namespace vexo::render
