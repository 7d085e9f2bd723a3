/*
 * Holds the small helpers around test results: a status mark, a type label, a time-out, and the
 * equality of records. Records are compared member by member. Their Error members go through
 * sameError, so two errors that say the same thing count as equal.
 */
#include "probe/result.h"

#include "base/duration.h"

namespace vexo::probe {

// The final "?" covers a value outside the enumeration, for example one made by a cast.
std::string_view Mark(Status status) {
  switch (status) {
    case Status::Pending:
      return "○";
    case Status::Running:
      return "…";
    case Status::Pass:
      return "✔";
    case Status::Warn:
      return "!";
    case Status::Fail:
      return "✘";
    case Status::Stopped:
      return "■";
  }
  return "?";
}

// kindOf gives null for a kind it does not know. The label then falls back to the type text as
// written.
std::string TypeLabel(const config::Check& item) {
  const config::Kind* kind = config::kindOf(item.Kind);
  return kind ? std::string(kind->label) : item.Type;
}

std::chrono::nanoseconds timeoutOf(const config::Check& item) {
  return fromMilliseconds(item.TimeoutMS);
}

// Two empty errors are equal; an empty one never equals a set one.
bool sameError(const Error& a, const Error& b) {
  if (!a || !b) return !a && !b;
  // Messages take precedence. If only one side has a message, the errors differ even when their
  // texts match. Text and kind are compared only when neither side has a message.
  if (a.message() || b.message()) return a.message() && b.message() && *a.message() == *b.message();
  return a.text() == b.text() && a.kind() == b.kind();
}

namespace {
// Compares every part of an echo outcome, with its error through sameError.
bool sameOutcome(const EchoOutcome& a, const EchoOutcome& b) {
  return a.kind == b.kind && a.from == b.from && a.roundTrip == b.roundTrip &&
         a.replyTTL == b.replyTTL && a.reason == b.reason && sameError(a.error, b.error);
}
}  // namespace

bool PingEcho::operator==(const PingEcho& other) const {
  return sequence == other.sequence && sameOutcome(outcome, other.outcome);
}

bool TraceHop::operator==(const TraceHop& other) const {
  return number == other.number && sameOutcome(outcome, other.outcome);
}

// Memberwise, except that the failure is compared through sameError.
bool PingRecord::operator==(const PingRecord& other) const {
  return lookup == other.lookup && sameError(failure, other.failure) && address == other.address &&
         count == other.count && timeoutMS == other.timeoutMS && echoes == other.echoes &&
         statistics == other.statistics && stopped == other.stopped;
}

bool TraceRecord::operator==(const TraceRecord& other) const {
  return lookup == other.lookup && sameError(failure, other.failure) && address == other.address &&
         maxHops == other.maxHops && hops == other.hops && end == other.end &&
         silentHops == other.silentHops && elapsed == other.elapsed && lastHop == other.lastHop;
}

bool DnsRecord::operator==(const DnsRecord& other) const {
  return server == other.server && host == other.host && elapsed == other.elapsed &&
         addresses == other.addresses && sameError(failure, other.failure);
}

bool TcpRecord::operator==(const TcpRecord& other) const {
  return host == other.host && port == other.port && timeoutMS == other.timeoutMS &&
         remote == other.remote && elapsed == other.elapsed && sameError(failure, other.failure);
}

}  // namespace vexo::probe
