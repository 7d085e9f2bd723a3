/*
 * Keeps the main window's state and decides what it shows, while the view draws and the services
 * do the slow or outside work. An update starts on the user-interface thread in beginUpdate, which
 * takes the atomic busy_ flag. Its collection and lookup run on a task, and it ends in
 * finishUpdate, posted back to that thread, which releases the flag; refreshes, language switches
 * and reports are refused or deferred while the flag is held. Every status text bumps gen_, so a
 * delayed step can tell whether anything has been shown since. The selected adapter is remembered
 * by interface index so that it survives a new collection.
 */
#include "gui/main_window/logic.h"

#include <utility>

#include "app/report_files.h"
#include "app/values.h"
#include "app/version.h"
#include "base/clock.h"
#include "base/file.h"
#include "base/startup_trace.h"
#include "gui/main_window/brand.h"
#include "gui/main_window/link.h"
#include "i18n/i18n.h"
#include "render/info.h"
#include "render/json_report.h"
#include "render/redact.h"
#include "render/report.h"
#include "render/words.h"

namespace vexo::gui {
namespace {

// The ideographic space: it separates the parts of one line without
// looking like a list.
constexpr std::string_view kPartSeparator = "\u3000";

// The separator goes in only once the output holds something, so {"a", "b"} with "\n" gives "a\nb"
// and an empty vector gives an empty string.
std::string joinLines(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += separator;
    out += part;
  }
  return out;
}

}  // namespace

// The language's own font wins; an empty name from the catalog falls back to the default family.
std::string fontFamily() {
  std::string family = i18n::Font();
  return family.empty() ? std::string(kDefaultFontFamily) : family;
}

// font_ starts at the current family so that applyFont later tells the view only when a refresh
// changes it.
WindowLogic::WindowLogic(WindowView& view, const WindowServices& services, app::Options opts)
    : view_(view), services_(services), opt_(std::move(opts)), font_(fontFamily()) {}

Error WindowLogic::start() {
  show();
  return startWork();
}

// beginUpdate(true) takes the busy flag and shows every row as loading; while the flag is held,
// refresh and update return at once, and firstUpdateHeld_ records whether startWork still has to
// run that update.
void WindowLogic::show() {
  applyOptions(opt_);
  retranslate();
  firstUpdateHeld_ = beginUpdate(true);
}

Error WindowLogic::startWork() {
  // std::exchange clears the flag, so a second call cannot run the held update twice. The timer
  // callback keeps its own copy of the start time as `last`, so the first automatic update comes
  // one interval after this call.
  if (std::exchange(firstUpdateHeld_, false)) runUpdate(true);
  return services_.timers.every(
      kAutoRefreshTick, [this, last = services_.clock.now()]() mutable { autoRefreshTick(last); });
}

// Ignored while an update runs. Loading the settings may switch the catalog's language, so the
// font is checked after it and the texts are rebuilt before the forced update.
void WindowLogic::refresh() {
  if (busy_.load()) return;
  app::Options fresh = services_.settings.load(opt_.configPath);
  applyFont();
  applyOptions(std::move(fresh));
  retranslate();
  update(true);
}

// A forced update, or one with no lookup yet, always asks; otherwise it asks only once the last
// lookup is kPublicLookupInterval old. With a lookup at 0 s, an automatic update at 20 s reuses it
// and one at 31 s asks again.
void WindowLogic::update(bool forced) {
  if (!beginUpdate(forced)) return;
  runUpdate(forced || !public_.at || services_.clock.now() - *public_.at >= kPublicLookupInterval);
}

bool WindowLogic::beginUpdate(bool forced) {
  bool idle = false;
  // Only the caller that flips busy_ from false to true starts an update; the refresh button stays
  // disabled until finishUpdate or the failure path in runUpdate releases it.
  if (!busy_.compare_exchange_strong(idle, true)) return false;
  view_.setRefreshEnabled(false);
  if (forced) {
    std::string loading = i18n::T("common.loading");
    for (std::string_view row : kSharedRows)
      view_.setRow(row, loading, "");
    for (std::string_view row : kDetailRows)
      view_.setRow(row, loading, "");
    status(loading);
  }
  return true;
}

void WindowLogic::runUpdate(bool lookupDue) {
  // The task owns its copy of the options and its Info until it hands the
  // Info over; it touches the window only through the posted steps.
  Network& network = services_.network;
  UiPoster& ui = services_.ui;
  Clock& clock = services_.clock;
  // The options are copied so that a refresh during the task does not change the lookup. Without a
  // due lookup, `lookup` stays empty and finishUpdate keeps the previous public result.
  Error failed = services_.tasks.start([this, &network, &ui, &clock, opts = opt_, lookupDue] {
    netinfo::Info info = network.collectLocal();
    ui.post([this, info = std::move(info)]() mutable { showLocal(std::move(info)); });
    std::optional<PublicResult> lookup;
    if (lookupDue) {
      auto found = network.lookupPublic(opts);
      lookup = PublicResult{std::move(found.value), found.error, clock.now()};
    }
    ui.post([this, lookup = std::move(lookup)]() mutable { finishUpdate(std::move(lookup)); });
  });
  if (failed) {
    // Without its task the update never ends by itself; end it here so
    // that the next refresh can try again.
    showFailure(failed);
    view_.setRefreshEnabled(true);
    busy_.store(false);
    return;
  }
  startup::mark(startup::phase::kUpdateStarted);
}

void WindowLogic::finishUpdate(std::optional<PublicResult> lookup) {
  // A skipped lookup keeps public_, and public_ is applied to each new collection, so the row
  // repeats the last known address.
  if (lookup) public_ = std::move(*lookup);
  if (info_) {
    info_->SetPublic(public_.ip, public_.err);
    view_.setRow(kRowPublic, render::publicText(*info_),
                 render::errorDetail(info_->Errs, netinfo::kFieldPublic));
  }
  updatedAt_ = services_.clock.wallNow();
  // keepNoticeGen_ is set by switchLang to the generation of its failure text; the notice stays
  // only if no status text has come since, and the mark is used once.
  bool keepNotice = keepNoticeGen_ != 0 && gen_.load() == keepNoticeGen_;
  keepNoticeGen_ = 0;
  if (!keepNotice) status(idleText());
  view_.setStatusTip(statusTip());
  view_.setRefreshEnabled(true);
  busy_.store(false);
  startup::mark(startup::phase::kUpdateEnded);
}

// Runs on the timers' thread: it reads only the atomic interval and the
// clock, and hands the update to the user-interface thread.
void WindowLogic::autoRefreshTick(std::chrono::steady_clock::time_point& last) {
  // refreshNS_ is atomic because the interval changes on the user-interface thread while this runs
  // on the timers' thread; zero or less means automatic refresh is off.
  std::chrono::nanoseconds interval(refreshNS_.load());
  if (interval <= std::chrono::nanoseconds::zero()) return;
  auto now = services_.clock.now();
  if (now - last < interval) return;
  // `last` moves even when the posted update is refused as busy, so the next try comes a full
  // interval later; with a 10-second interval and 1-second ticks, an update is posted about every
  // ten seconds.
  last = now;
  services_.ui.post([this] { update(false); });
}

void WindowLogic::applyOptions(app::Options opts) {
  opt_ = std::move(opts);
  // The tick reads this count back as nanoseconds.
  refreshNS_.store(opt_.refresh.count());
  if (opt_.refresh <= std::chrono::nanoseconds::zero()) {
    view_.setAutoRefreshLabel(i18n::T("auto.off"));
  } else {
    // duration_cast truncates toward zero, so a 2.5-second interval is labelled 2.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(opt_.refresh).count();
    view_.setAutoRefreshLabel(i18n::T("auto.on", seconds));
  }
  view_.setStatusTip(statusTip());
  // An empty URL hides the link button.
  if (opt_.link.URL.empty()) {
    view_.setLinkButton(false, "", "");
  } else {
    view_.setLinkButton(true, render::linkCaption(opt_.link), i18n::T("link.tip", opt_.link.URL));
  }
  // page_ is null until connect(); the profiles go to the check page each time the options change.
  if (page_) page_->setProfiles(opt_.profiles);
  applyTitle();
}

void WindowLogic::applyFont() {
  std::string family = fontFamily();
  // Unchanged families are skipped, so a refresh without a language change does not touch the
  // interface font.
  if (family == font_) return;
  font_ = std::move(family);
  view_.setInterfaceFont(font_);
}

void WindowLogic::retranslate() {
  view_.relabel();
  // The text for no adapter is the catalog's too.
  view_.showAdapters(items_, selIdx_, adapterTitle());
  view_.setLanguageButton(i18n::Current().name + " \u25BE", i18n::T("lang.tip"));
  if (page_) page_->retranslate();
  // This replaces any notice with the idle text and bumps the generation, so a pending flash will
  // not revert anything.
  status(idleText());
  view_.setStatusTip(statusTip());
  view_.layoutCurrentPage();
}

void WindowLogic::applyTitle() {
  // Run on option changes and on each new collection, so placeholders in the title follow the
  // latest information; before the first collection the title is expanded without it.
  title_ = app::expandTitle(opt_.title, info_ ? &*info_ : nullptr);
  view_.setTitle(title_);
}

void WindowLogic::showLocal(netinfo::Info info) {
  info_ = std::move(info);
  applyTitle();
  view_.setRow(kRowHost, info_->Hostname, "");
  setAdapters(info_->Adapters);
  startup::mark(startup::phase::kLocalShown);
}

// The selection follows the interface index, not the position: if the chosen interface, IfIndex 7,
// moves from place 2 to place 0, selIdx_ becomes 0. Until the user picks one, or when the chosen
// one is gone, the first adapter is shown; with no adapters selIdx_ is 0 yet out of range, so the
// detail rows show the none text.
void WindowLogic::setAdapters(std::vector<netinfo::Adapter> adapters) {
  adapters_ = std::move(adapters);
  items_.clear();
  int index = 0;
  for (size_t i = 0; i < adapters_.size(); ++i) {
    const netinfo::Adapter& a = adapters_[i];
    items_.push_back(render::adapterTabTitle(a) + std::string(kPartSeparator) +
                     render::adapterIPText(a));
    if (hasSel_ && a.IfIndex == selIf_) index = static_cast<int>(i);
  }
  selIdx_ = index;
  view_.showAdapters(items_, selIdx_, adapterTitle());
  showAdapter(selIdx_);
}

void WindowLogic::showAdapter(int index) {
  // Any index outside the list, including every index of an empty one, fills the detail rows with
  // the none text.
  if (index < 0 || static_cast<size_t>(index) >= adapters_.size()) {
    std::string none = render::noneText();
    for (std::string_view row : kDetailRows)
      view_.setRow(row, none, "");
    return;
  }
  const netinfo::Adapter& a = adapters_[static_cast<size_t>(index)];
  view_.setRow(kRowLocalIP, render::adapterIPText(a), "");
  view_.setRow(kRowAdapter, render::adapterDescText(a), a.Name + "\n" + render::adapterDescText(a));
  view_.setRow(kRowMAC, render::adapterMACText(a), "");
  view_.setRow(kRowGatewayIP, render::adapterGatewayText(a), "");
  view_.setRow(kRowGatewayMAC, render::adapterGatewayMACText(a),
               render::errorDetail(a.Errs, netinfo::kFieldGatewayMAC));
  view_.setRow(kRowDNS, render::adapterDNSText(a), render::adapterDNSText(a));
}

void WindowLogic::selectAdapter(int index) {
  // Storing IfIndex and hasSel_ lets setAdapters keep this choice across updates.
  if (index < 0 || static_cast<size_t>(index) >= adapters_.size()) return;
  selIdx_ = index;
  selIf_ = adapters_[static_cast<size_t>(index)].IfIndex;
  hasSel_ = true;
  view_.showAdapters(items_, selIdx_, adapterTitle());
  showAdapter(index);
}

void WindowLogic::selectAdapterKeepFocus(int index) {
  // Out-of-range indexes and the current one do nothing, so stepping past either end, or pressing
  // Last with no adapters (index -1), leaves the selection and the focus alone.
  if (index < 0 || static_cast<size_t>(index) >= adapters_.size() || index == selIdx_) return;
  selectAdapter(index);
  view_.focusAdapterSelector();
}

void WindowLogic::stepAdapter(int step) {
  selectAdapterKeepFocus(selIdx_ + step);
}

void WindowLogic::moveAdapter(AdapterMove move) {
  switch (move) {
    case AdapterMove::First:
      selectAdapterKeepFocus(0);
      return;
    case AdapterMove::Last:
      selectAdapterKeepFocus(static_cast<int>(adapters_.size()) - 1);
      return;
    case AdapterMove::Previous:
      stepAdapter(-1);
      return;
    case AdapterMove::Next:
      stepAdapter(1);
      return;
  }
}

std::string WindowLogic::adapterTitle() const {
  // An empty list, or a selection past it, gives the catalog's text for no adapter.
  if (selIdx_ < 0 || static_cast<size_t>(selIdx_) >= items_.size()) {
    return i18n::T("adapter.none");
  }
  return items_[static_cast<size_t>(selIdx_)];
}

void WindowLogic::status(const std::string& text) {
  // Every status text bumps the generation that flash and finishUpdate compare against; the credit
  // counts only when the text is exactly kCreditText.
  gen_.fetch_add(1);
  creditShown_ = text == kCreditText;
  view_.setStatus(text, creditShown_);
}

void WindowLogic::showFailure(const Error& failure) {
  status(i18n::T("common.error", render::words(failure)));
}

void WindowLogic::flash(const std::string& text) {
  // The generation is read after this flash's own status call, so a revert happens only when
  // nothing else has been shown. Flashed at generation 5, a copy result at generation 6 within 1.5
  // s keeps its text.
  status(text);
  std::uint64_t shown = gen_.load();
  UiPoster& ui = services_.ui;
  // Should no timer start, the notice stays until the next status text.
  ignoreError(services_.timers.after(kNoticeDuration, [this, &ui, shown] {
    // The timer fires off the user-interface thread, so the check and the revert are posted there.
    ui.post([this, shown] {
      if (gen_.load() == shown) status(idleText());
    });
  }));
}

std::string WindowLogic::idleText() const {
  std::vector<std::string> parts;
  // A configuration error and warnings never both appear; the error wins. With no parts at all the
  // credit is shown, which is what clickStatusText acts on.
  if (info_ && !info_->Primary()) parts.push_back(i18n::T("status.no_route"));
  if (opt_.cfgErr) {
    parts.push_back(i18n::T("status.cfg_err", file::baseName(opt_.configPath)));
  } else if (!opt_.cfgWarnings.empty()) {
    parts.push_back(i18n::T("status.cfg_warn", file::baseName(opt_.configPath)));
  }
  if (parts.empty()) return std::string(kCreditText);
  return joinLines(parts, kPartSeparator);
}

std::string WindowLogic::statusTip() const {
  std::vector<std::string> lines;
  // The config path line gives way to the error when loading failed; warnings and a language load
  // failure follow, one per line.
  if (updatedAt_) lines.push_back(i18n::T("status.updated", formatClock(toLocalTime(*updatedAt_))));
  if (opt_.cfgErr) {
    lines.push_back(render::words(opt_.cfgErr));
  } else {
    lines.push_back(i18n::T("status.cfg_path", opt_.configPath));
  }
  for (const Message& warning : opt_.cfgWarnings)
    lines.push_back(render::words(warning));
  if (opt_.langErr) lines.push_back(i18n::T("lang.load_failed", render::words(opt_.langErr)));
  return joinLines(lines, "\n");
}

const netinfo::Info* WindowLogic::lastInfo() const {
  return info_ ? &*info_ : nullptr;
}

void WindowLogic::copy(const std::string& text) {
  // A failure stays on the status line; a success is only flashed.
  if (Error e = services_.clipboard.setText(text)) {
    status(i18n::T("copy.failed", render::words(e)));
    return;
  }
  flash(i18n::T("copy.done"));
}

std::string WindowLogic::rowCopyText(std::string_view row, const std::string& shown) const {
  // The shown text is copied as it is when nothing is hidden, nothing is collected yet, or the row
  // still reads loading. Otherwise the row is rebuilt from a redacted copy of the collection, made
  // without a session.
  if (opt_.redact.empty() || !info_ || shown == i18n::T("common.loading")) return shown;
  const netinfo::Info hidden = render::redact(*info_, nullptr, opt_.redact).info;
  if (row == kRowHost) return hidden.Hostname;
  if (row == kRowPublic) return render::publicText(hidden);
  // Adapter rows take the selected index in the redacted copy; rows not listed here copy the shown
  // text.
  if (selIdx_ < 0 || static_cast<size_t>(selIdx_) >= hidden.Adapters.size()) return shown;
  const netinfo::Adapter& a = hidden.Adapters[static_cast<size_t>(selIdx_)];
  if (row == kRowLocalIP) return render::adapterIPText(a);
  if (row == kRowAdapter) return render::adapterDescText(a);
  if (row == kRowMAC) return render::adapterMACText(a);
  if (row == kRowGatewayIP) return render::adapterGatewayText(a);
  if (row == kRowGatewayMAC) return render::adapterGatewayMACText(a);
  if (row == kRowDNS) return render::adapterDNSText(a);
  return shown;
}

void WindowLogic::copyRow(std::string_view row, const std::string& shown) {
  copy(rowCopyText(row, shown));
}

bool WindowLogic::reportsReady(const std::function<void()>& again, const char* waitKey,
                               const char* runFirstKey) {
  // The checks run in order: a missing collection or an update under way refuses with a notice; a
  // running check defers the action through `again`; with no finished session, runSelectedThen may
  // start one and defer too. When it returns no profile, the reports go ahead with the information
  // alone.
  if (!info_ || busy_.load()) {
    flash(i18n::T("copyall.busy"));
    return false;
  }
  // A window without a check page has the information alone.
  if (page_ && page_->running()) {
    page_->whenRunEnds(again);
    status(i18n::T(waitKey));
    return false;
  }
  if (page_ && !page_->lastSession()) {
    if (auto profile = page_->runSelectedThen(again)) {
      status(i18n::T(runFirstKey, *profile));
      return false;
    }
  }
  return true;
}

render::Redacted WindowLogic::reportValues(bool redacted) const {
  // Redacted reports hide every kind regardless of the configuration; the caller must have made
  // sure info_ is set, as reportsReady does.
  const config::RedactSet kinds = redacted ? config::RedactSet::all() : opt_.redact;
  return render::redact(*info_, page_ ? page_->lastSession() : nullptr, kinds);
}

// With nothing hidden, the title already built by applyTitle is reused.
std::string WindowLogic::reportTitle(const render::Redacted& shown) const {
  // A title with <hostname> or <ip> is filled from the copies too.
  return shown.kinds.empty() ? title_ : app::expandTitle(opt_.title, &shown.info);
}

std::string WindowLogic::reportText(const render::Redacted& shown) const {
  std::string text = render::infoText(shown, reportTitle(shown));
  // The information report ends with a line break, so this leaves one
  // empty line between the two reports.
  if (std::string report = render::reportText(shown); !report.empty()) text += "\n" + report;
  return text;
}

void WindowLogic::copyAll(bool redacted) {
  // The action passes itself as `again`, with the same `redacted` flag, so a deferred Copy All
  // runs again once the check ends.
  if (!reportsReady([this, redacted] { copyAll(redacted); }, "copyall.wait", "copyall.run_first"))
    return;
  copy(reportText(reportValues(redacted)));
}

void WindowLogic::save() {
  if (!reportsReady([this] { save(); }, "save.wait", "save.run_first")) return;
  // One wall-clock time serves both the proposed file name and the JSON report's creation time.
  const auto now = services_.clock.wallNow();
  SaveRequest request;
  // A name that the file hides leaves the file's name too.
  const bool hideName = opt_.redact.has(config::RedactKind::ComputerName);
  // The name is hidden only by the configuration's own redaction, since it is proposed before the
  // user picks a type.
  request.ProposedName = app::reportBaseName(hideName ? "" : info_->Hostname, now);
  // The order of the types is relied on below: index 0 text, 1 JSON, 2 redacted text, 3 redacted
  // JSON.
  request.Types = {{i18n::T("save.type.text"), "*.txt", "txt"},
                   {i18n::T("save.type.json"), "*.json", "json"},
                   {i18n::T("save.type.text_redacted"), "*.txt", "txt"},
                   {i18n::T("save.type.json_redacted"), "*.json", "json"}};
  auto asked = services_.saveDialog.ask(request);
  if (asked.error) {
    status(i18n::T("save.failed", render::words(asked.error)));
    return;
  }
  if (!asked.value) return;  // Cancelled.
  const SaveChoice choice = *asked.value;
  // Odd types are JSON and types 2 and up are redacted, so type 3 gives a redacted JSON report.
  const bool json = choice.Type % 2 == 1;
  const render::Redacted shown = reportValues(choice.Type >= 2);
  std::string bytes;
  if (json) {
    render::JsonReportInput input;
    input.info = &shown.info;
    input.title = reportTitle(shown);
    input.programVersion = app::kVersion;
    input.created = now;
    input.configError = opt_.cfgErr;
    input.configWarnings = opt_.cfgWarnings;
    if (shown.session) {
      input.session = &*shown.session;
      // The report is marked stopped when the session counts any probe with the stopped status.
      input.stopped = shown.session->Counts()[probe::Status::Stopped] > 0;
    }
    input.addresses = &shown.addresses;
    input.redacted = render::redactedWords(shown);
    bytes = render::jsonReport(input);
  } else {
    bytes = app::textFileBytes(reportText(shown));
  }
  // The file is written away from the window's thread; the status line
  // tells how it went.
  UiPoster& ui = services_.ui;
  const std::string path = choice.Path;
  // The path and the bytes are copied into the task, and the result is posted back so that the
  // status line changes on its own thread. If the task cannot start, nothing is written and the
  // failure is shown at once.
  Error failed = services_.tasks.start([this, &ui, path, bytes = std::move(bytes)] {
    Error written = app::writeReportFile(path, bytes);
    ui.post([this, path, written] {
      status(written ? i18n::T("save.failed", render::words(written)) : i18n::T("save.done", path));
    });
  });
  if (failed) status(i18n::T("save.failed", render::words(failed)));
}

void WindowLogic::openLink() {
  // Without a collection the placeholders stay as written; webURL then rejects anything but an
  // http or https URL with a host, and the rejection is only flashed.
  std::string url = expandLink(opt_.link.URL, info_ ? &*info_ : nullptr);
  if (auto web = webURL(url)) {
    openURL(*web);
    return;
  }
  flash(i18n::T("link.bad_url"));
}

void WindowLogic::openURL(const std::string& url) {
  if (Error e = services_.browser.open(url)) {
    status(i18n::T("link.open_failed", render::words(e)));
    return;
  }
  flash(i18n::T("link.opened"));
}

void WindowLogic::clickStatusText() {
  // The click does something only while the credit is on view.
  if (creditShown_) openURL(std::string(kMakerPage));
}

LanguageMenu WindowLogic::languageMenu() const {
  LanguageMenu menu;
  const std::string current = i18n::Current().tag;
  for (const i18n::Lang& language : i18n::Available()) {
    // The first language whose tag matches the one in use gives the position; if none matches,
    // current stays -1.
    if (menu.current < 0 && language.tag == current) {
      menu.current = static_cast<int>(menu.names.size());
    }
    menu.names.push_back(language.name);
  }
  return menu;
}

void WindowLogic::chooseLanguage(int index) {
  // The list is fetched again, so the index is bounds-checked against the present list; choosing
  // the language in use does nothing.
  const std::vector<i18n::Lang> languages = i18n::Available();
  if (index < 0 || static_cast<size_t>(index) >= languages.size()) return;
  const std::string& tag = languages[static_cast<size_t>(index)].tag;
  if (tag == i18n::Current().tag) return;
  switchLang(tag);
}

void WindowLogic::switchLang(const std::string& tag) {
  // A switch is refused while an update runs, since refresh would skip its reload and the new
  // language would not show.
  if (busy_.load()) {
    flash(i18n::T("copyall.busy"));
    return;
  }
  Settings& settings = services_.settings;
  // Clearing the override first lets the reload use the file's language once it is saved.
  settings.setLanguageOverride("");
  if (Error e = settings.saveLanguage(opt_.configPath, tag)) {
    // The choice still holds for this run.
    settings.setLanguageOverride(tag);
    refresh();
    status(i18n::T("lang.save_failed", render::words(e)));
    // The refresh's own update would replace the failure at once; it stays
    // until the status changes after that update.
    if (busy_.load()) keepNoticeGen_ = gen_.load();
    return;
  }
  // The flash names the language after refresh has switched the catalog.
  refresh();
  flash(i18n::T("lang.switched", i18n::Current().name));
}

}  // namespace vexo::gui
