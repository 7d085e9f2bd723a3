#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "config/config.h"
#include "probe/result.h"
#include "probe/session.h"
#include "render/redact.h"

// The words of the network tests: each result's summary and detail lines,
// and the report of a run, in the language of the moment.
namespace vexo::render {

// The status as a word.
std::string statusText(probe::Status status);
// A measured time: "<1 ms" below one millisecond, else whole milliseconds.
std::string ms(std::chrono::nanoseconds duration);

// The item as a user reads it: "name (target)", or the target alone.
std::string target(const config::Check& item);
// The profile's name, or the one it goes by when the file gives none.
std::string profileName(const config::Profile& profile);
// The run's name: its profile's as `profileName` gives it, or the one of a
// test made by hand.
std::string sessionName(const probe::Session& session);
// The link button's caption, the default one when the file gives none.
std::string linkCaption(const config::LinkButton& link);

// A result in one line; may be empty.
std::string summary(const probe::Result& result);
// The summary, or the status's word when the summary is empty.
std::string summaryOr(const probe::Result& result);
// A result's detail lines, none holding a line end.
std::vector<std::string> lines(const probe::Result& result);

// The report of a run: one header line, a checklist and the details.
std::string header(const probe::Session& session);
std::string checklistText(const probe::Session& session);
std::string detailText(const probe::Session& session);
std::string report(const probe::Session& session);

// The same, writing the typed addresses of the records through `names`:
// for a redacted run (render/redact.h).
std::string summary(const probe::Result& result, const AddressNames& names);
std::string summaryOr(const probe::Result& result, const AddressNames& names);
std::vector<std::string> lines(const probe::Result& result, const AddressNames& names);
std::string checklistText(const probe::Session& session, const AddressNames& names);
std::string detailText(const probe::Session& session, const AddressNames& names);
std::string report(const probe::Session& session, const AddressNames& names);

}  // namespace vexo::render
