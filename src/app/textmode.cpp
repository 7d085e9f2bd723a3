#include "app/textmode.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "app/console.h"
#include "app/interrupt.h"
#include "app/progress.h"
#include "app/report_files.h"
#include "app/values.h"
#include "app/version.h"
#include "base/duration.h"
#include "config/config.h"
#include "config/expand.h"
#include "i18n/i18n.h"
#include "netinfo/local.h"
#include "netinfo/publicip.h"
#include "probe/runner.h"
#include "probe/session.h"
#include "render/info.h"
#include "render/json_report.h"
#include "render/redact.h"
#include "render/report.h"
#include "render/words.h"

namespace vexo::app {

namespace {

// One text-mode pass: its cancellation token, what interrupts do to it,
// its progress line and, while testing, the session the runner fills in.
class TextPass final : public InterruptListener {
 public:
  TextPass() : policy_(token_), line_(openStatusLine()), progress_(line_.get()) {}

  const CancelToken& token() const { return token_; }
  void showPhase(const std::string& text) { progress_.show(text); }

  bool onInterrupt() override {
    if (policy_.onInterrupt()) return true;
    // The line says at once that the run is stopping; the items follow as
    // they end.
    std::lock_guard lock(sessionMutex_);
    if (session_) progress_.show(runProgress(session_->Results, true));
    return false;
  }

  // Runs the session's items under the pass's token, storing each result
  // that the runner reports.
  void run(probe::Session& session) {
    {
      std::lock_guard lock(sessionMutex_);
      session_ = &session;
      progress_.show(runProgress(session.Results, token_.done()));
    }
    probe::Run(token_, session.Checks, [&](std::size_t index, const probe::Result& result) {
      std::lock_guard lock(sessionMutex_);
      session.Results[index] = result;
      progress_.show(runProgress(session.Results, token_.done()));
    });
    std::lock_guard lock(sessionMutex_);
    session_ = nullptr;
  }

  // Writes a report to standard output after clearing the progress line.
  // An interrupt that asks for the end meanwhile waits until the report
  // is complete.
  void writeReport(std::string_view text, ConsoleInterrupts& interrupts) {
    progress_.clear();
    policy_.beginOutput();
    writeOut(text);
    if (policy_.endOutput()) interrupts.endProcess();
  }

 private:
  CancelToken token_;
  InterruptPolicy policy_;
  std::unique_ptr<StatusLine> line_;
  ProgressLine progress_;
  std::mutex sessionMutex_;
  probe::Session* session_ = nullptr;
};

}  // namespace

namespace {

// Writes the text report and the JSON document into the configured folder;
// a failure is told on standard error and changes nothing else.
void saveReports(const Options& opts, const netinfo::Info& info,
                 std::chrono::system_clock::time_point when, std::string_view text,
                 std::string_view json) {
  if (opts.saveReports.empty()) return;
  // A redacted report's name leaves the computer's name out too.
  const bool hideName = opts.redact.has(config::RedactKind::ComputerName);
  const std::string base = reportBaseName(hideName ? "" : info.Hostname, when);
  if (Error e = saveReportPair(opts.saveReports, base, text, json))
    writeErr(i18n::T("cli.save_failed", opts.saveReports, render::words(e)) + "\n");
}

}  // namespace

int runCLI(const std::string& profileName, const Options& opts) {
  if (opts.cfgErr) writeErr(i18n::T("cli.cfg_warn", render::words(opts.cfgErr)) + "\n");
  for (const Message& warning : opts.cfgWarnings)
    writeErr(i18n::T("cli.warn", render::words(warning)) + "\n");
  const bool jsonOutput = opts.cliOutput == config::kCliOutputJson;

  std::optional<config::Profile> profile;
  if (!profileName.empty()) {
    config::Config lookup;
    lookup.Profiles = opts.profiles;
    profile = lookup.FindProfile(profileName, render::profileName);
    if (!profile) {
      std::string names;
      for (const config::Profile& p : opts.profiles) {
        if (!names.empty()) names += i18n::T("common.list_sep");
        names += render::profileName(p);
      }
      writeErr(i18n::T("cli.no_profile", profileName, names) + "\n");
      return 2;
    }
  }

  TextPass pass;
  ConsoleInterrupts interrupts(pass);

  pass.showPhase(i18n::T("cli.progress.collecting"));
  netinfo::Info info = netinfo::collectLocal();
  pass.showPhase(i18n::T("cli.progress.public"));
  auto address = fetchPublic(opts, pass.token());
  Error publicError = address.error;
  // A lookup cut short by an interrupt says so rather than blaming the
  // network.
  if (publicError.is(ErrorKind::Canceled))
    publicError = netinfo::userErr(say("status.stopped"), publicError);
  info.SetPublic(address.value, publicError);
  // What leaves the program hides what the configuration asks; the tests
  // run on the real values. The information alone numbers every stand-in,
  // so the report of the run, redacted later, uses the same ones.
  const render::Redacted shownInfo = render::redact(info, nullptr, opts.redact);
  const std::string title = expandTitle(opts.title, &shownInfo.info);
  std::string text = render::infoText(shownInfo, title);
  if (!jsonOutput) pass.writeReport(text, interrupts);
  bool infoFailed = !info.Errs.empty();

  std::optional<probe::Session> session;
  if (profile) {
    session = probe::NewSession(*profile, config::ExpandChecks(profile->Checks, checkVars(info)));
    session->Started = std::chrono::system_clock::now();
    pass.run(*session);
    session->Finished = std::chrono::system_clock::now();
  }
  const render::Redacted shown = render::redact(info, session ? &*session : nullptr, opts.redact);
  if (shown.session) {
    std::string report(1, '\n');
    report += render::reportText(shown);
    if (!jsonOutput) pass.writeReport(report, interrupts);
    text += report;
  }

  const bool wantJson = jsonOutput || !opts.saveReports.empty();
  const auto created = std::chrono::system_clock::now();
  std::string json;
  if (wantJson) {
    render::JsonReportInput input;
    input.info = &shown.info;
    input.title = title;
    input.programVersion = kVersion;
    input.created = created;
    input.configError = opts.cfgErr;
    input.configWarnings = opts.cfgWarnings;
    input.session = shown.session ? &*shown.session : nullptr;
    input.addresses = &shown.addresses;
    input.redacted = render::redactedWords(shown);
    input.stopped = pass.token().done();
    json = render::jsonReport(input);
  }
  if (jsonOutput) pass.writeReport(json, interrupts);
  saveReports(opts, info, created, text, json);

  if (session) {
    auto counts = session->Counts();
    if (counts[probe::Status::Fail] > 0 || counts[probe::Status::Stopped] > 0) return 1;
  }
  return infoFailed ? 1 : 0;
}

}  // namespace vexo::app
