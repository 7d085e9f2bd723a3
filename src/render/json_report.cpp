#include "render/json_report.h"

#include <cstdint>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/dns.h"
#include "probe/tcp.h"
#include "render/info.h"
#include "render/report.h"
#include "render/words.h"

namespace vexo::render {

namespace {

// Fields keep the order they are written in, so that a reader sees the
// version first and the run last.
using Json = nlohmann::ordered_json;

// ---- Small values ----

Json textOrNull(const std::string& text) {
  // An empty text is written as null, not "", so a script tests for a missing value by null alone.
  return text.empty() ? Json(nullptr) : Json(text);
}

Json textList(const std::vector<std::string>& texts) {
  // Starting from an explicit array makes an empty vector come out as [] rather than null.
  Json list = Json::array();
  for (const std::string& text : texts)
    list.push_back(text);
  return list;
}

// Milliseconds with the microseconds kept, so that "<1 ms" in the text
// still has its measure here. Cut, not rounded, as the text cuts to whole
// milliseconds: the whole part is always the text's number.
Json millis(std::chrono::nanoseconds duration) {
  // Example: 1,999,999 ns casts to 1999 µs and gives 1.999, whose whole part 1 agrees with the
  // text's "1 ms"; 400,000 ns gives 0.4 where the text says "<1 ms".
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(duration).count();
  return static_cast<double>(micros) / 1000.0;
}

// Generic leaves the switch and reaches the "generic" return after it, as does any value the cases
// do not list.
std::string_view kindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Generic:
      break;
    case ErrorKind::NotExist:
      return "not_exist";
    case ErrorKind::TooLarge:
      return "too_large";
    case ErrorKind::Timeout:
      return "timeout";
    case ErrorKind::NameNotFound:
      return "name_not_found";
    case ErrorKind::NameLookupTimeout:
      return "name_lookup_timeout";
    case ErrorKind::Network:
      return "network";
    case ErrorKind::DeadlinePassed:
      return "deadline_passed";
    case ErrorKind::Canceled:
      return "canceled";
    case ErrorKind::NameLookup:
      return "name_lookup";
    case ErrorKind::NoIPv4Address:
      return "no_ipv4_address";
    case ErrorKind::ConnectionRefused:
      return "connection_refused";
  }
  return "generic";
}

// The code says what went wrong for a script: the program's message key
// when the program words the error, else the kind of failure. The text is
// what the user reads.
Json errorValue(const Error& error) {
  // A false Error means no failure, so an error field holds either null or an object with code,
  // kind and text.
  if (!error) return nullptr;
  Json out = Json::object();
  // Example: an error worded by a program message uses that message's key as its code; a timeout
  // without a message gets "timeout" as both code and kind.
  out["code"] = error.message() ? error.message()->key : std::string(kindName(error.kind()));
  out["kind"] = kindName(error.kind());
  out["text"] = words(error);
  return out;
}

Json messageValue(const Message& message) {
  Json out = Json::object();
  out["code"] = message.key;
  // A bare message carries no failure kind, so its kind is the generic one.
  out["kind"] = kindName(ErrorKind::Generic);
  out["text"] = words(message);
  return out;
}

// Each entry becomes a member named by its field, its value built by errorValue.
Json errorMap(const netinfo::ErrorMap& errs) {
  Json out = Json::object();
  for (const auto& [field, error] : errs)
    out[field] = errorValue(error);
  return out;
}

// ---- Information ----

Json adapterValue(const netinfo::Adapter& adapter) {
  Json out = Json::object();
  out["name"] = adapter.Name;
  out["internet"] = adapter.Primary;
  // The model goes through adapterDescText rather than the raw description field.
  out["model"] = adapterDescText(adapter);
  out["mac"] = textOrNull(adapter.MAC);
  out["ipv4"] = textList(adapter.IPs);
  out["gateway"] = textOrNull(adapter.GatewayIP);
  out["gateway_mac"] = textOrNull(adapter.GatewayMAC);
  out["dns"] = textList(adapter.DNS);
  out["errors"] = errorMap(adapter.Errs);
  return out;
}

// ---- Records ----

std::string_view statusName(probe::Status status) {
  // Stopped, and any value not listed, reaches the "stopped" return after the switch.
  switch (status) {
    case probe::Status::Pending:
      return "pending";
    case probe::Status::Running:
      return "running";
    case probe::Status::Pass:
      return "pass";
    case probe::Status::Warn:
      return "warn";
    case probe::Status::Fail:
      return "fail";
    case probe::Status::Stopped:
      break;
  }
  return "stopped";
}

// Port, and any value not listed, reaches the "port" return.
std::string_view reasonName(probe::UnreachableReason reason) {
  switch (reason) {
    case probe::UnreachableReason::Network:
      return "network";
    case probe::UnreachableReason::Host:
      return "host";
    case probe::UnreachableReason::Protocol:
      return "protocol";
    case probe::UnreachableReason::Port:
      break;
  }
  return "port";
}

std::string_view echoName(const probe::EchoOutcome& echo) {
  // An error outranks the kind: an echo that carries an error is "error" whatever its kind holds.
  if (echo.error) return "error";
  switch (echo.kind) {
    case probe::EchoKind::Reply:
      return "reply";
    case probe::EchoKind::TTLExpired:
      return "ttl_expired";
    case probe::EchoKind::Unreachable:
      return "unreachable";
    case probe::EchoKind::Timeout:
      break;
  }
  return "timeout";
}

// The outcome's fields, added to an echo's or a hop's object.
void addOutcome(Json& out, const probe::EchoOutcome& echo, const AddressNames& names) {
  // Only an echo that got a packet back has a round trip; an error or a timeout writes null there,
  // and the TTL and the reason are written only for a reply and an unreachable answer
  // respectively.
  const bool answered = !echo.error && echo.kind != probe::EchoKind::Timeout;
  out["outcome"] = echoName(echo);
  out["from"] = echo.from ? Json(names.text(*echo.from)) : Json(nullptr);
  out["round_trip_ms"] = answered ? Json(echo.roundTrip.count()) : Json(nullptr);
  out["reply_ttl"] =
      !echo.error && echo.kind == probe::EchoKind::Reply ? Json(echo.replyTTL) : Json(nullptr);
  out["unreachable_reason"] = !echo.error && echo.kind == probe::EchoKind::Unreachable
                                  ? Json(reasonName(echo.reason))
                                  : Json(nullptr);
  out["error"] = errorValue(echo.error);
}

Json lookupValue(const std::optional<probe::NameLookup>& lookup, const AddressNames& names) {
  // With no name lookup in the record the field is null.
  if (!lookup) return nullptr;
  Json out = Json::object();
  out["host"] = lookup->host;
  out["address"] = names.text(lookup->address);
  return out;
}

Json addressOrNull(const netinfo::Ipv4& address, const AddressNames& names) {
  // An unspecified address writes null rather than its text.
  return address.isUnspecified() ? Json(nullptr) : Json(names.text(address));
}

Json pingValue(const probe::PingRecord& ping, const AddressNames& names) {
  Json out = Json::object();
  out["type"] = "ping";
  out["lookup"] = lookupValue(ping.lookup, names);
  out["address"] = addressOrNull(ping.address, names);
  out["count"] = ping.count;
  out["timeout_ms"] = ping.timeoutMS;
  Json echoes = Json::array();
  for (const probe::PingEcho& echo : ping.echoes) {
    Json e = Json::object();
    e["sequence"] = echo.sequence;
    addOutcome(e, echo.outcome, names);
    echoes.push_back(std::move(e));
  }
  out["echoes"] = std::move(echoes);
  // No statistics yet gives a null statistics field, not an object of zeros.
  if (const auto& stats = ping.statistics) {
    Json s = Json::object();
    s["sent"] = stats->sent;
    s["received"] = stats->received;
    s["lost"] = stats->lost();
    s["loss_percent"] = stats->lossPercent();
    // With no replies the minimum, maximum and average have no measure and are null, while sent,
    // received, lost and loss stay numbers.
    const bool any = stats->received > 0;
    s["minimum_ms"] = any ? Json(stats->minimum.count()) : Json(nullptr);
    s["maximum_ms"] = any ? Json(stats->maximum.count()) : Json(nullptr);
    s["average_ms"] = any ? millis(stats->average) : Json(nullptr);
    out["statistics"] = std::move(s);
  } else {
    out["statistics"] = nullptr;
  }
  out["stopped"] = ping.stopped;
  out["error"] = errorValue(ping.failure);
  return out;
}

std::string_view endName(probe::TraceEnd end) {
  switch (end) {
    case probe::TraceEnd::None:
      break;
    case probe::TraceEnd::Reached:
      return "reached";
    case probe::TraceEnd::Unreachable:
      return "unreachable";
    case probe::TraceEnd::Silent:
      return "silent";
    case probe::TraceEnd::MostHops:
      return "most_hops";
    case probe::TraceEnd::EchoFailed:
      return "echo_failed";
    case probe::TraceEnd::Stopped:
      return "stopped";
  }
  return "none";
}

Json traceValue(const probe::TraceRecord& trace, const AddressNames& names) {
  Json out = Json::object();
  // Type names here are format names: a route trace is "tracert".
  out["type"] = "tracert";
  out["lookup"] = lookupValue(trace.lookup, names);
  out["address"] = addressOrNull(trace.address, names);
  out["max_hops"] = trace.maxHops;
  Json hops = Json::array();
  for (const probe::TraceHop& hop : trace.hops) {
    Json h = Json::object();
    h["number"] = hop.number;
    addOutcome(h, hop.outcome, names);
    hops.push_back(std::move(h));
  }
  out["hops"] = std::move(hops);
  out["end"] = endName(trace.end);
  out["silent_hops"] = trace.silentHops;
  // The elapsed time is written only when the trace ran out of hops, and the last hop only when it
  // was stopped; every other end writes null for both.
  out["elapsed_ms"] =
      trace.end == probe::TraceEnd::MostHops ? millis(trace.elapsed) : Json(nullptr);
  out["last_hop"] = trace.end == probe::TraceEnd::Stopped ? Json(trace.lastHop) : Json(nullptr);
  out["error"] = errorValue(trace.failure);
  return out;
}

Json dnsValue(const probe::DnsRecord& dns, const AddressNames& names) {
  Json out = Json::object();
  out["type"] = "dns";
  out["server"] = textOrNull(dns.server);
  out["host"] = dns.host;
  // A failed lookup has no elapsed time.
  out["elapsed_ms"] = dns.failure ? Json(nullptr) : millis(dns.elapsed);
  Json addresses = Json::array();
  for (const netinfo::IpAddress& address : dns.addresses) {
    Json a = Json::object();
    const auto v4 = address.asIpv4();
    a["family"] = v4 ? "ipv4" : "ipv6";
    a["address"] = names.text(address);
    addresses.push_back(std::move(a));
  }
  out["addresses"] = std::move(addresses);
  // The stored failure is worded through probe::lookupFailure, as the text summary does, so both
  // reports give the same words.
  out["error"] = dns.failure ? errorValue(probe::lookupFailure(dns.failure)) : Json(nullptr);
  return out;
}

Json tcpValue(const probe::TcpRecord& tcp) {
  Json out = Json::object();
  out["type"] = "tcp";
  out["host"] = tcp.host;
  out["port"] = tcp.port;
  out["timeout_ms"] = tcp.timeoutMS;
  out["remote"] = textOrNull(tcp.remote);
  out["elapsed_ms"] = tcp.failure ? Json(nullptr) : millis(tcp.elapsed);
  // probe::connectFailure takes the timeout as well, as in the text report.
  out["error"] =
      tcp.failure ? errorValue(probe::connectFailure(tcp.failure, tcp.timeoutMS)) : Json(nullptr);
  return out;
}

Json problemValue(const probe::ProblemRecord& problem) {
  Json out = Json::object();
  out["type"] = "problem";
  out["error"] = messageValue(problem.problem);
  return out;
}

Json recordValue(const probe::Record& record, const AddressNames& names) {
  if (auto* ping = std::get_if<probe::PingRecord>(&record)) return pingValue(*ping, names);
  if (auto* trace = std::get_if<probe::TraceRecord>(&record)) return traceValue(*trace, names);
  if (auto* dns = std::get_if<probe::DnsRecord>(&record)) return dnsValue(*dns, names);
  if (auto* tcp = std::get_if<probe::TcpRecord>(&record)) return tcpValue(*tcp);
  if (auto* problem = std::get_if<probe::ProblemRecord>(&record)) return problemValue(*problem);
  // A result with no record yet, the monostate alternative, gives null.
  return nullptr;
}

// The one time the item's summary shows: a ping's average, a trace's time
// to the destination (or its whole time when it ran out of hops), a
// lookup's or a connection's time. None when it ended without one.
Json itemTime(const probe::Record& record) {
  if (auto* ping = std::get_if<probe::PingRecord>(&record)) {
    // A failed, stopped or unfinished ping, or one with no replies, has no average to show.
    if (ping->failure || ping->stopped || !ping->statistics || ping->statistics->received == 0)
      return nullptr;
    return millis(ping->statistics->average);
  }
  if (auto* trace = std::get_if<probe::TraceRecord>(&record)) {
    if (trace->failure) return nullptr;
    // The time to the destination is the last hop's round trip; a trace marked reached but holding
    // no hops falls through to null.
    if (trace->end == probe::TraceEnd::Reached && !trace->hops.empty())
      return millis(trace->hops.back().outcome.roundTrip);
    if (trace->end == probe::TraceEnd::MostHops) return millis(trace->elapsed);
    return nullptr;
  }
  if (auto* dns = std::get_if<probe::DnsRecord>(&record))
    return dns->failure ? Json(nullptr) : millis(dns->elapsed);
  if (auto* tcp = std::get_if<probe::TcpRecord>(&record))
    return tcp->failure ? Json(nullptr) : millis(tcp->elapsed);
  return nullptr;
}

Json itemValue(const config::Check& item, const probe::Result& result, std::size_t index,
               const AddressNames& names) {
  Json out = Json::object();
  // The index is counted from 1: the first item is 1.
  out["index"] = index + 1;
  const config::Kind* kind = config::kindOf(item.Kind);
  // The registered kind's name is preferred; an unknown kind writes the item's own type text.
  out["type"] = kind ? std::string(kind->name) : item.Type;
  out["name"] = textOrNull(item.Name);
  out["target"] = item.Target();
  out["host"] = item.Host;
  // A port of 0 or less means none and writes null.
  out["port"] = item.Port > 0 ? Json(item.Port) : Json(nullptr);
  out["server"] = textOrNull(item.Server);
  out["status"] = statusName(result.Status);
  out["status_text"] = statusText(result.Status);
  // summaryOr falls back to the status text when the record gives no summary.
  out["summary"] = summaryOr(result, names);
  out["address"] = textOrNull(result.Addr);
  out["time_ms"] = itemTime(result.What);
  out["record"] = recordValue(result.What, names);
  return out;
}

Json runValue(const probe::Session& session, bool stopped, const AddressNames& names) {
  Json out = Json::object();
  out["profile"] = sessionName(session);
  out["manual"] = session.Manual;
  // A default time point, the clock's epoch, means unset. An unfinished run is "running" whatever
  // `stopped` says; `stopped` decides only once it has finished.
  const bool finished = session.Finished != std::chrono::system_clock::time_point{};
  out["state"] = !finished ? "running" : stopped ? "stopped" : "finished";
  out["started"] = session.Started != std::chrono::system_clock::time_point{}
                       ? Json(isoTime(session.Started))
                       : Json(nullptr);
  out["finished"] = finished ? Json(isoTime(session.Finished)) : Json(nullptr);
  const auto counts = session.Counts();
  Json c = Json::object();
  // All six statuses appear, in this fixed order, with 0 for any that Counts() leaves out, so a
  // script finds every key.
  for (probe::Status status :
       {probe::Status::Pass, probe::Status::Warn, probe::Status::Fail, probe::Status::Stopped,
        probe::Status::Running, probe::Status::Pending}) {
    auto it = counts.find(status);
    c[std::string(statusName(status))] = it == counts.end() ? 0 : it->second;
  }
  out["counts"] = std::move(c);
  Json items = Json::array();
  // Checks and results are paired by position; entries past the shorter vector are left out.
  for (std::size_t i = 0; i < session.Checks.size() && i < session.Results.size(); ++i)
    items.push_back(itemValue(session.Checks[i], session.Results[i], i, names));
  out["items"] = std::move(items);
  return out;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
  // January and February count as months 11 and 12 of the year before, putting the leap day at the
  // end of the counted year.
  y -= m <= 2;
  // Subtracting 399 before dividing makes the division round down for negative years, so each era
  // is a whole 400-year cycle.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Example, 1970-03-01: y 1970, era 4, yoe 370, doy 0, doe 135139, and 4 × 146097 + 135139 −
  // 719468 gives 59, which is 31 + 28 days.
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

std::string isoTime(std::chrono::system_clock::time_point when) {
  const LocalTime local = toLocalTime(when);
  // The offset is what the local clock reads minus UTC: the broken-down
  // local time counted as if it were UTC, less the moment itself.
  const std::int64_t localSeconds = daysFromCivil(local.year, local.month, local.day) * 86400 +
                                    local.hour * 3600 + local.minute * 60 + local.second;
  const std::int64_t utcSeconds =
      std::chrono::floor<std::chrono::seconds>(when.time_since_epoch()).count();
  // Example: local 09:05:03 against 01:05:03 UTC on the same day differs by 28800 s, 480 minutes,
  // written "+08:00"; −330 minutes gives '-' and then 05:30.
  std::int64_t offsetMinutes = (localSeconds - utcSeconds) / 60;
  const char sign = offsetMinutes < 0 ? '-' : '+';
  offsetMinutes = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  return textf("%04d-%02d-%02dT%02d:%02d:%02d%s%02d:%02d", local.year, local.month, local.day,
               local.hour, local.minute, local.second, std::string(1, sign), offsetMinutes / 60,
               offsetMinutes % 60);
}

std::string jsonReport(const JsonReportInput& input) {
  // With no information given, an empty default Info is written, so the fields keep their default
  // values instead of the call failing on null.
  static const netinfo::Info kNoInfo;
  const netinfo::Info& info = input.info ? *input.info : kNoInfo;
  Json doc = Json::object();
  doc["schema"] = kReportSchemaVersion;
  doc["program"] = "Vexo";
  doc["program_version"] = input.programVersion;
  doc["created"] = isoTime(input.created);
  doc["language"] = i18n::Current().tag;
  doc["redacted"] = textList(input.redacted);
  doc["configuration_error"] = errorValue(input.configError);
  Json warnings = Json::array();
  for (const Message& warning : input.configWarnings)
    warnings.push_back(messageValue(warning));
  doc["configuration_warnings"] = std::move(warnings);

  Json information = Json::object();
  information["title"] = input.title;
  information["collected"] = isoTime(info.CollectedAt);
  information["computer_name"] = info.Hostname;
  information["public_ip"] = textOrNull(info.PublicIP);
  // The public lookup's error is also written on its own, next to the full error map that holds it
  // too.
  auto publicError = info.Errs.find(netinfo::kFieldPublic);
  information["public_ip_error"] =
      publicError == info.Errs.end() ? Json(nullptr) : errorValue(publicError->second);
  information["errors"] = errorMap(info.Errs);
  Json adapters = Json::array();
  for (const netinfo::Adapter& adapter : info.Adapters)
    adapters.push_back(adapterValue(adapter));
  information["adapters"] = std::move(adapters);
  doc["information"] = std::move(information);

  // An empty AddressNames writes every address as it is.
  static const AddressNames kAsTheyAre;
  const AddressNames& names = input.addresses ? *input.addresses : kAsTheyAre;
  doc["run"] = input.session ? runValue(*input.session, input.stopped, names) : Json(nullptr);
  // Indent of 2 spaces and ensure_ascii false, so non-ASCII text stays UTF-8; the replace handler
  // swaps invalid bytes instead of throwing from dump.
  std::string text = doc.dump(2, ' ', false, Json::error_handler_t::replace);
  text += '\n';
  return text;
}

}  // namespace vexo::render
