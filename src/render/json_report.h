#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/error.h"
#include "netinfo/info.h"
#include "probe/session.h"
#include "render/redact.h"

// The machine-readable report: the information and, when one ran, the
// test run, as one JSON document (docs/report.schema.json). Names in it are
// a format and stay English; readable texts are in the language of the
// moment.
namespace vexo::render {

// The version of the document's format. Within one major version fields
// are only added, never renamed, retyped or removed.
inline constexpr const char* kReportSchemaVersion = "1.0";

struct JsonReportInput {
  const netinfo::Info* info = nullptr;  // Required.
  std::string title;                    // The heading of the information report.
  std::string programVersion;
  std::chrono::system_clock::time_point created{};
  // Why the configuration file could not be used, and what in it was
  // ignored; both may be empty.
  Error configError;
  std::vector<Message> configWarnings;
  // The run, when a profile ran; `stopped` when the user stopped it.
  const probe::Session* session = nullptr;
  bool stopped = false;
  // The kinds of value replaced by stand-ins: "mac", "public_ip",
  // "computer_name"; and the stand-ins of the typed addresses in the
  // session's records (none: every address as it is).
  std::vector<std::string> redacted;
  const AddressNames* addresses = nullptr;
};

// The document, indented, ending with a line end. Always valid JSON: texts
// that are not valid UTF-8 have their bad bytes replaced.
std::string jsonReport(const JsonReportInput& input);

// "2026-11-18T09:05:03+08:00": the moment in the computer's time zone with
// its offset from UTC.
std::string isoTime(std::chrono::system_clock::time_point when);

}  // namespace vexo::render
