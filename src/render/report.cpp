#include "render/report.h"

#include "base/clock.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/dns.h"
#include "probe/tcp.h"
#include "render/words.h"

namespace vexo::render {

using probe::EchoKind;
using probe::EchoOutcome;
using probe::Status;

namespace {

// Port, and any value not listed, gets the port text after the switch.
std::string reasonText(probe::UnreachableReason reason) {
  switch (reason) {
    case probe::UnreachableReason::Network:
      return i18n::T("icmp.net_unreach");
    case probe::UnreachableReason::Host:
      return i18n::T("icmp.host_unreach");
    case probe::UnreachableReason::Protocol:
      return i18n::T("icmp.prot_unreach");
    case probe::UnreachableReason::Port:
      break;
  }
  return i18n::T("icmp.port_unreach");
}

// Addresses are written through `names` so that a redacted document shows
// the stand-ins; without stand-ins they are their usual texts.
const AddressNames& noNames() {
  // Allocated once and never destroyed, so the reference stays valid even while other statics are
  // being torn down.
  static const AddressNames& none = *new AddressNames;
  return none;
}

std::string fromText(const EchoOutcome& echo, const AddressNames& names) {
  // An echo without a sender gives an empty text.
  return echo.from ? names.text(*echo.from) : "";
}

std::string lookupNote(const probe::NameLookup& lookup, const AddressNames& names) {
  return i18n::T("probe.resolved", lookup.host, names.text(lookup.address));
}

// ---- Ping ----

std::string echoLine(const EchoOutcome& echo, const AddressNames& names) {
  // An error outranks the kind, as in the JSON outcome.
  if (echo.error) return i18n::T("common.error", words(echo.error));
  switch (echo.kind) {
    case EchoKind::Reply:
      return i18n::T("ping.reply", fromText(echo, names), ms(echo.roundTrip), echo.replyTTL);
    case EchoKind::Unreachable:
      // An unreachable answer and an expired TTL both start with the sender's line and add the
      // reason after it.
      return i18n::T("ping.reply_from", fromText(echo, names)) + reasonText(echo.reason);
    case EchoKind::TTLExpired:
      return i18n::T("ping.reply_from", fromText(echo, names)) + i18n::T("ping.ttl_expired");
    case EchoKind::Timeout:
      break;
  }
  return i18n::T("ping.timeout_line");
}

// Why the last echo that failed failed.
std::string lastFailure(const probe::PingRecord& ping) {
  // Walks back from the last echo, skipping replies; the first other outcome gives the reason.
  // With no echoes, or only replies, the text is empty.
  for (auto it = ping.echoes.rbegin(); it != ping.echoes.rend(); ++it) {
    const EchoOutcome& echo = it->outcome;
    if (echo.error) return words(echo.error);
    switch (echo.kind) {
      case EchoKind::Reply:
        continue;
      case EchoKind::Unreachable:
        return reasonText(echo.reason);
      case EchoKind::TTLExpired:
        return i18n::T("ping.ttl_expired");
      case EchoKind::Timeout:
        return i18n::T("ping.timeout");
    }
  }
  return {};
}

// Counts replies from the echoes themselves, so it works while running or after a stop, before any
// statistics exist.
std::int64_t received(const probe::PingRecord& ping) {
  std::int64_t count = 0;
  for (const probe::PingEcho& echo : ping.echoes)
    if (!echo.outcome.error && echo.outcome.kind == EchoKind::Reply) ++count;
  return count;
}

// The checks run in order: failure, stop, final statistics, progress. Example: stopped after 3
// echoes with 2 replies gives the stopped text with 2 and 3.
std::string pingSummary(const probe::PingRecord& ping) {
  if (ping.failure) return words(ping.failure);
  const std::int64_t answered = received(ping);
  const auto done = static_cast<std::int64_t>(ping.echoes.size());
  if (ping.stopped) return i18n::T("ping.stopped", answered, done);
  if (const auto& stats = ping.statistics) {
    if (stats->received > 0)
      return i18n::T("ping.ok", stats->received, stats->sent, ms(stats->average));
    // Statistics with no replies say how many were sent and why the last failing echo failed.
    return i18n::T("ping.fail", stats->sent, lastFailure(ping));
  }
  // No echoes and no statistics give an empty summary, for which summaryOr shows the status text.
  if (done == 0) return {};
  return i18n::T("ping.progress", done, ping.count, answered);
}

std::vector<std::string> pingLines(const probe::PingRecord& ping, const AddressNames& names) {
  // A failure replaces every line with its words, header included.
  if (ping.failure) return {words(ping.failure)};
  std::vector<std::string> out;
  if (ping.lookup) out.push_back(lookupNote(*ping.lookup, names));
  out.push_back(i18n::T("ping.header", names.text(ping.address), ping.count, ping.timeoutMS));
  for (const probe::PingEcho& echo : ping.echoes)
    out.push_back(echoLine(echo.outcome, names));
  if (const auto& stats = ping.statistics) {
    out.push_back(
        i18n::T("ping.stat", stats->sent, stats->received, stats->lost(), stats->lossPercent()));
    // The round-trip line appears only when at least one reply came back.
    if (stats->received > 0)
      out.push_back(
          i18n::T("ping.rtt", ms(stats->minimum), ms(stats->maximum), ms(stats->average)));
  }
  return out;
}

// ---- Route trace ----

// The hop's line: number, time and sender in aligned columns.
std::string hopLine(const probe::TraceHop& hop, const AddressNames& names) {
  const EchoOutcome& echo = hop.outcome;
  // The number is right-aligned in 3 columns; an error line leaves out the time column.
  if (echo.error) return textf("%3d  %s", hop.number, i18n::T("common.error", words(echo.error)));
  switch (echo.kind) {
    case EchoKind::Reply:
    case EchoKind::TTLExpired:
      // Example: hop 4 at 12 ms reads "  4     12 ms  " and then the sender, the time
      // right-aligned in 8 columns.
      return textf("%3d  %8s  %s", hop.number, ms(echo.roundTrip), fromText(echo, names));
    case EchoKind::Unreachable:
      // An unreachable answer has no time shown, but the blank column keeps the sender aligned
      // with the other lines.
      return textf("%3d  %8s  %s  %s", hop.number, "", fromText(echo, names),
                   reasonText(echo.reason));
    case EchoKind::Timeout:
      break;
  }
  // A timeout puts "*" in the time column.
  return textf("%3d  %8s  %s", hop.number, "*", i18n::T("ping.timeout_line"));
}

std::string traceSummary(const probe::TraceRecord& trace) {
  if (trace.failure) return words(trace.failure);
  // A trace stopped before its first hop has none.
  if (trace.end == probe::TraceEnd::Stopped) return i18n::T("trace.stopped", trace.lastHop);
  // A running trace with no hops yet gives an empty summary, so summaryOr shows the status text.
  if (trace.hops.empty()) return {};
  const probe::TraceHop& last = trace.hops.back();
  switch (trace.end) {
    case probe::TraceEnd::None:
      break;
    case probe::TraceEnd::Reached:
      return i18n::T("trace.reached", last.number, ms(last.outcome.roundTrip));
    case probe::TraceEnd::Unreachable:
      return i18n::T("trace.unreachable", last.number, reasonText(last.outcome.reason));
    case probe::TraceEnd::Silent:
      // Example: a last hop numbered 12 after 4 silent hops reports 8.
      return i18n::T("trace.silent_sum", last.number - trace.silentHops);
    case probe::TraceEnd::MostHops:
      return i18n::T("trace.max_sum", trace.maxHops);
    case probe::TraceEnd::EchoFailed:
      return words(last.outcome.error);
    case probe::TraceEnd::Stopped:
      break;
  }
  // None, a trace still running, and any value not listed give the progress text with the last
  // hop's number.
  return i18n::T("trace.progress", last.number);
}

std::vector<std::string> traceLines(const probe::TraceRecord& trace, const AddressNames& names) {
  if (trace.failure) return {words(trace.failure)};
  std::vector<std::string> out;
  if (trace.lookup) out.push_back(lookupNote(*trace.lookup, names));
  out.push_back(i18n::T("trace.header", names.text(trace.address), trace.maxHops));
  for (const probe::TraceHop& hop : trace.hops)
    out.push_back(hopLine(hop, names));
  // Only a reached, silent or exhausted trace gets a closing line; other ends add none.
  switch (trace.end) {
    case probe::TraceEnd::Reached:
      out.push_back(i18n::T("trace.done"));
      break;
    case probe::TraceEnd::Silent:
      out.push_back(i18n::T("trace.silent", trace.silentHops));
      break;
    case probe::TraceEnd::MostHops:
      out.push_back(i18n::T("trace.max", trace.maxHops, ms(trace.elapsed)));
      break;
    default:
      break;
  }
  return out;
}

// ---- DNS and TCP ----

std::string resolverName(const probe::DnsRecord& dns) {
  // An empty server means the system's resolver.
  return dns.server.empty() ? i18n::T("dns.system") : dns.server;
}

std::string dnsSummary(const probe::DnsRecord& dns, const AddressNames& names) {
  if (dns.failure) return words(probe::lookupFailure(dns.failure));
  std::string out;
  for (const netinfo::IpAddress& address : dns.addresses) {
    // Addresses are joined with ", " in the order the record holds them; none gives an empty
    // summary.
    if (!out.empty()) out += ", ";
    out += names.text(address);
  }
  return out;
}

std::vector<std::string> dnsLines(const probe::DnsRecord& dns, const AddressNames& names) {
  if (dns.failure) {
    return {
        i18n::T("dns.fail", resolverName(dns), dns.host, words(probe::lookupFailure(dns.failure)))};
  }
  std::vector<std::string> out{i18n::T("dns.ok", resolverName(dns), dns.host, ms(dns.elapsed))};
  for (const netinfo::IpAddress& address : dns.addresses)
    out.push_back("  " + names.text(address));
  return out;
}

std::string tcpAddress(const probe::TcpRecord& tcp) {
  // A host that holds ':' is an IPv6 literal and is bracketed, "[v6]:port", so the port stays
  // apart from the address.
  return tcp.host.find(':') == std::string::npos ? textf("%s:%d", tcp.host, tcp.port)
                                                 : textf("[%s]:%d", tcp.host, tcp.port);
}

std::string tcpSummary(const probe::TcpRecord& tcp) {
  if (tcp.failure) return words(probe::connectFailure(tcp.failure, tcp.timeoutMS));
  return i18n::T("tcp.ok_sum", ms(tcp.elapsed));
}

std::vector<std::string> tcpLines(const probe::TcpRecord& tcp) {
  if (tcp.failure)
    return {i18n::T("tcp.fail", tcpAddress(tcp),
                    words(probe::connectFailure(tcp.failure, tcp.timeoutMS)))};
  // The remote text is written as stored; it is text, not a typed address, so AddressNames does
  // not apply to it.
  return {i18n::T("tcp.ok", tcpAddress(tcp), tcp.remote, ms(tcp.elapsed))};
}

// Visits the record with one function per kind.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// The deduction guide lets Overloaded{...} take its lambdas without naming their types.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

std::string statusText(Status status) {
  switch (status) {
    case Status::Pending:
      return i18n::T("status.pending");
    case Status::Running:
      return i18n::T("status.running");
    case Status::Pass:
      return i18n::T("status.pass");
    case Status::Warn:
      return i18n::T("status.warn");
    case Status::Fail:
      return i18n::T("status.fail");
    case Status::Stopped:
      return i18n::T("status.stopped");
  }
  // A value not listed gives an empty text.
  return {};
}

std::string ms(std::chrono::nanoseconds duration) {
  // Below 1 ms the text is "<1 ms"; above it the time is cut, not rounded: 1.9 ms shows "1 ms".
  if (duration < std::chrono::milliseconds(1)) return "<1 ms";
  return textf("%d ms", std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

std::string target(const config::Check& item) {
  std::string text = item.Target();
  // The name is shown only when it is set and differs from the target.
  if (item.Name.empty() || item.Name == text) return text;
  return i18n::T("probe.target_named", item.Name, text);
}

std::string profileName(const config::Profile& profile) {
  if (!profile.Name.empty()) return profile.Name;
  // An unnamed profile is named by its position.
  return i18n::T("config.unnamed", profile.Position);
}

std::string sessionName(const probe::Session& session) {
  // A manual run takes the manual name whatever its own name holds.
  if (session.Manual) return i18n::T("check.manual");
  if (!session.Name.empty()) return session.Name;
  return i18n::T("config.unnamed", session.Position);
}

std::string linkCaption(const config::LinkButton& link) {
  return link.Caption.empty() ? i18n::T("link.default_caption") : link.Caption;
}

std::string summary(const probe::Result& result) {
  return summary(result, noNames());
}

std::string summary(const probe::Result& result, const AddressNames& names) {
  return std::visit(Overloaded{
                        [&](const std::monostate&) -> std::string {
                          // A test not yet begun: the runner's own states.
                          if (result.Status == Status::Running) return i18n::T("probe.running");
                          if (result.Status == Status::Stopped) return statusText(Status::Stopped);
                          return {};
                        },
                        [](const probe::PingRecord& ping) { return pingSummary(ping); },
                        [](const probe::TraceRecord& trace) { return traceSummary(trace); },
                        [&](const probe::DnsRecord& dns) { return dnsSummary(dns, names); },
                        [](const probe::TcpRecord& tcp) { return tcpSummary(tcp); },
                        [](const probe::ProblemRecord& problem) { return words(problem.problem); },
                    },
                    result.What);
}

std::string summaryOr(const probe::Result& result) {
  return summaryOr(result, noNames());
}

std::string summaryOr(const probe::Result& result, const AddressNames& names) {
  std::string text = summary(result, names);
  // Example: a pending test with no record has an empty summary and so shows the pending status
  // text.
  return text.empty() ? statusText(result.Status) : text;
}

std::vector<std::string> lines(const probe::Result& result) {
  return lines(result, noNames());
}

std::vector<std::string> lines(const probe::Result& result, const AddressNames& names) {
  return std::visit(
      Overloaded{
          [](const std::monostate&) { return std::vector<std::string>{}; },
          [&](const probe::PingRecord& ping) { return pingLines(ping, names); },
          [&](const probe::TraceRecord& trace) { return traceLines(trace, names); },
          [&](const probe::DnsRecord& dns) { return dnsLines(dns, names); },
          [](const probe::TcpRecord& tcp) { return tcpLines(tcp); },
          [](const probe::ProblemRecord& problem) {
            // A configuration problem becomes a single line that holds the message's words.
            return std::vector<std::string>{i18n::T("probe.config_err", words(problem.problem))};
          },
      },
      result.What);
}

std::string header(const probe::Session& session) {
  auto counts = session.Counts();
  std::string pieces;
  // Statuses are listed in a fixed order and those with a count of 0 are left out; with no results
  // the pieces are empty.
  for (Status s : {Status::Pass, Status::Warn, Status::Fail, Status::Stopped, Status::Running,
                   Status::Pending}) {
    auto it = counts.find(s);
    if (it == counts.end() || it->second == 0) continue;
    if (!pieces.empty()) pieces += i18n::T("probe.header_sep");
    pieces += textf("%d %s", it->second, statusText(s));
  }
  // A default finish time means the run is still going; otherwise the header shows the local clock
  // time it finished.
  std::string state =
      session.Finished == std::chrono::system_clock::time_point{}
          ? i18n::T("probe.header_running")
          : i18n::T("probe.header_done", formatClock(toLocalTime(session.Finished)));
  return i18n::T("probe.header", sessionName(session), state, pieces);
}

std::string checklistText(const probe::Session& session) {
  return checklistText(session, noNames());
}

std::string checklistText(const probe::Session& session, const AddressNames& names) {
  std::string out;
  // Checks and results are paired by position; entries past the shorter vector are left out.
  for (std::size_t i = 0; i < session.Checks.size() && i < session.Results.size(); ++i) {
    const probe::Result& r = session.Results[i];
    std::string label = statusText(r.Status) + " [" + probe::TypeLabel(session.Checks[i]) + "] " +
                        target(session.Checks[i]);
    out += probe::Mark(r.Status);
    out += ' ';
    out += i18n::T("common.field", label, summaryOr(r, names));
    out += '\n';
  }
  return out;
}

std::string detailText(const probe::Session& session) {
  return detailText(session, noNames());
}

std::string detailText(const probe::Session& session, const AddressNames& names) {
  std::string out;
  for (std::size_t i = 0; i < session.Checks.size() && i < session.Results.size(); ++i) {
    const probe::Result& r = session.Results[i];
    // A blank line separates each item's block from the one before.
    if (i > 0) out += '\n';
    out += textf("[%s] %s — %s %s", probe::TypeLabel(session.Checks[i]), target(session.Checks[i]),
                 probe::Mark(r.Status), statusText(r.Status));
    out += '\n';
    for (const std::string& line : lines(r, names)) {
      out += line;
      out += '\n';
    }
  }
  return out;
}

std::string report(const probe::Session& session) {
  return report(session, noNames());
}

std::string report(const probe::Session& session, const AddressNames& names) {
  // The header is set between "==" marks, then the checklist, a blank line, the details title
  // between "--" marks, and the details.
  return "== " + header(session) + " ==\n" + checklistText(session, names) + "\n-- " +
         i18n::T("probe.detail_title") + " --\n" + detailText(session, names);
}

}  // namespace vexo::render
