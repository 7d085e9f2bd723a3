/*
 * Builds the text report of a session: a header with counts per status and the run state, one
 * checklist line per check, and a detail block per check with its lines; Text joins the three
 * under banner lines.
 */
#include "base/clock.h"
#include "base/format.h"
#include "i18n/i18n.h"
#include "probe/session.h"

namespace vexo::probe {

// Statuses appear in this fixed order and those with no checks are left out. A default Finished
// time means the session has not ended, so the header says it is still running.
std::string Session::Header() const {
  auto counts = Counts();
  std::string pieces;
  for (probe::Status s : {Status::Pass, Status::Warn, Status::Fail, Status::Stopped,
                          Status::Running, Status::Pending}) {
    auto it = counts.find(s);
    if (it == counts.end() || it->second == 0) continue;
    if (!pieces.empty()) pieces += i18n::T("probe.header_sep");
    pieces += textf("%d %s", it->second, probe::Text(s));
  }
  std::string state = Finished == std::chrono::system_clock::time_point{}
                          ? i18n::T("probe.header_running")
                          : i18n::T("probe.header_done", formatClock(toLocalTime(Finished)));
  return i18n::T("probe.header", Name, state, pieces);
}

std::string Session::ChecklistText() const {
  std::string out;
  // Stops at the shorter of Checks and Results, so a check without a result is left out.
  for (std::size_t i = 0; i < Checks.size() && i < Results.size(); ++i) {
    const Result& r = Results[i];
    std::string label =
        probe::Text(r.Status) + " [" + TypeLabel(Checks[i]) + "] " + Target(Checks[i]);
    out += Mark(r.Status);
    out += ' ';
    out += i18n::T("common.field", label, summaryOr(r));
    out += '\n';
  }
  return out;
}

std::string Session::DetailText() const {
  std::string out;
  for (std::size_t i = 0; i < Checks.size() && i < Results.size(); ++i) {
    const Result& r = Results[i];
    // A blank line separates the blocks of two checks.
    if (i > 0) out += '\n';
    out += textf("[%s] %s — %s %s", TypeLabel(Checks[i]), Target(Checks[i]), Mark(r.Status),
                 probe::Text(r.Status));
    out += '\n';
    for (const std::string& line : r.Lines) {
      out += line;
      out += '\n';
    }
  }
  return out;
}

std::string Session::Text() const {
  return "== " + Header() + " ==\n" + ChecklistText() + "\n-- " + i18n::T("probe.detail_title") +
         " --\n" + DetailText();
}

}  // namespace vexo::probe
