#include "gui/check_page/logic.h"

#include <array>
#include <utility>

#include "app/values.h"
#include "base/text.h"
#include "gui/check_page/manual_item.h"
#include "i18n/i18n.h"
#include "render/redact.h"
#include "render/report.h"
#include "render/words.h"

namespace vexo::gui {

CheckPageLogic::CheckPageLogic(const CheckPageServices& services) : services_(services) {}

CheckPageLogic::CheckPageLogic(CheckPageView& view, const CheckPageServices& services)
    : view_(&view), services_(services) {}

void CheckPageLogic::showOn(CheckPageView& view) {
  view_ = &view;
  // The profiles, the texts and the run in force reached no view until
  // now: the box takes its entries again.
  entries_.clear();
  setProfiles(host_->options().profiles);
  retranslate();
}

int CheckPageLogic::selectedEntry() const {
  return view_ ? view_->selectedProfile() : selected_;
}

void CheckPageLogic::setProfiles(const std::vector<config::Profile>& profiles) {
  std::vector<std::string> entries;
  std::vector<ProfileKey> keys;
  for (const config::Profile& profile : profiles) {
    entries.push_back(render::profileName(profile));
    // A profile without a name goes by one of the language's, which a
    // switch changes; its place in the file does not change.
    keys.push_back({profile.Name.empty() ? profile.Position : 0, profile.Name});
  }
  if (entries.empty()) entries.push_back(i18n::T("check.no_profiles"));
  if (entries != entries_) {
    // Keep the user's choice where the same profile remains.
    int selected = selectedEntry();
    std::optional<ProfileKey> remembered;
    if (selected >= 0 && static_cast<std::size_t>(selected) < keys_.size())
      remembered = keys_[static_cast<std::size_t>(selected)];
    entries_ = std::move(entries);
    keys_ = std::move(keys);
    int select = 0;
    for (std::size_t i = 0; remembered && i < keys_.size(); ++i) {
      if (keys_[i] == *remembered) {
        select = static_cast<int>(i);
        break;
      }
    }
    selected_ = select;
    if (view_) view_->setProfileEntries(entries_, select);
  } else {
    keys_ = std::move(keys);
  }
  if (view_) view_->setProfileBoxEnabled(!profiles.empty());
  setRunning(running());
}

const config::Profile* CheckPageLogic::selectedProfile() const {
  int selected = selectedEntry();
  const auto& profiles = host_->options().profiles;
  if (selected < 0 || static_cast<std::size_t>(selected) >= profiles.size()) return nullptr;
  return &profiles[static_cast<std::size_t>(selected)];
}

void CheckPageLogic::runSelected() {
  const config::Profile* profile = selectedProfile();
  if (!profile) {
    host_->flash(i18n::T("check.need_profiles"));
    return;
  }
  start(profile, profile->Checks);
}

void CheckPageLogic::runManual(std::string_view type) {
  if (!view_) return;
  ManualItem manual = manualItem(type, view_->hostText(), host_->options().checkDef);
  switch (manual.refusal) {
    case ManualRefusal::NeedHost:
      host_->flash(i18n::T("check.need_host"));
      view_->focusHost();
      return;
    case ManualRefusal::TcpFormat:
      host_->flash(i18n::T("check.tcp_format"));
      view_->focusHost();
      return;
    case ManualRefusal::None:
      break;
  }
  start(nullptr, {std::move(manual.item)});
}

bool CheckPageLogic::start(const config::Profile* profile,
                           const std::vector<config::Check>& items) {
  if (running()) {
    host_->flash(i18n::T("check.busy"));
    return false;
  }
  if (!view_ && makeView_) makeView_();
  // Before the window's first collection the placeholders need one of
  // their own; it is made here, and the window waits for it.
  std::optional<netinfo::Info> collected;
  const netinfo::Info* info = host_->lastInfo();
  if (!info) info = &collected.emplace(services_.network.collectLocal());
  std::vector<config::Check> expanded = config::ExpandChecks(items, app::checkVars(*info));
  auto session = std::make_shared<probe::Session>(
      profile ? probe::NewSession(*profile, std::move(expanded))
              : probe::NewSession(std::string(), std::move(expanded)));
  session->Manual = profile == nullptr;
  session->Started = services_.clock.wallNow();

  session_ = session;
  model_.setSession(session);
  model_.publishRowsReset();
  showResult();
  setRunning(true);
  host_->status(i18n::T("check.running", render::sessionName(*session)));

  CancelToken token;
  cancel_ = token;
  auto taskEnd = std::make_shared<TaskEnd>();
  taskEnd_ = taskEnd;
  // The task shares the session with the page: it reads only the items,
  // which nobody changes, while the page writes the results.
  UiPoster& ui = services_.ui;
  probe::Probes& probes = services_.probes;
  Error failed = services_.tasks.start([this, &ui, &probes, session, token, taskEnd] {
    probe::Run(
        token, session->Checks,
        [this, &ui, &session](std::size_t index, const probe::Result& result) {
          ui.post([this, session, index, result = probe::Result(result)]() mutable {
            update(session, index, std::move(result));
          });
        },
        probes);
    // Posted after every result, so the end step sees them all.
    ui.post([this, session, token] { end(session, token, {}); });
    taskEnd->mark();
  });
  // Without its task the run never ends by itself; end it here, so that
  // the page is idle again and the waiting callbacks are called.
  if (failed) {
    taskEnd->mark();
    end(session, token, failed);
  }
  return true;
}

void CheckPageLogic::update(const std::shared_ptr<probe::Session>& session, std::size_t index,
                            probe::Result result) {
  // A result of an older session has nowhere to go.
  if (session != session_ || index >= session->Results.size()) return;
  session->Results[index] = std::move(result);
  model_.publishRowChanged(index);
  showResultSoon();
}

void CheckPageLogic::showResultSoon() {
  // Results come in bursts, and the report box is slow to change: a burst
  // that is already waiting is written first, and the report is shown once
  // after it. The table's rows stay live.
  if (reportPosted_) return;
  reportPosted_ = true;
  // A report shown meanwhile, by the end step for one, makes this one moot.
  services_.ui.post([this] {
    if (reportPosted_) showResult();
  });
}

void CheckPageLogic::end(const std::shared_ptr<probe::Session>& session, const CancelToken& token,
                         const Error& failure) {
  session->Finished = services_.clock.wallNow();
  token.cancel();
  cancel_.reset();
  setRunning(false);
  showResult();
  if (failure) {
    host_->status(i18n::T("common.error", render::words(failure)));
  } else {
    host_->flash(render::header(*session));
  }
  // A callback that registers again or starts a run works on a fresh list.
  auto callbacks = std::exchange(onDone_, {});
  for (auto& callback : callbacks)
    callback();
}

void CheckPageLogic::stop() {
  if (!cancel_) return;
  cancel_->cancel();
  if (view_) view_->setStopEnabled(false);
  host_->status(i18n::T("check.stopping"));
}

bool CheckPageLogic::stopAndWait(std::chrono::nanoseconds limit) {
  if (!cancel_ || !taskEnd_) return true;
  cancel_->cancel();
  std::unique_lock lock(taskEnd_->mutex);
  return taskEnd_->changed.wait_for(lock, limit, [&] { return taskEnd_->ended; });
}

void CheckPageLogic::setRunning(bool isRunning) {
  if (!view_) return;
  view_->setQuickTestsEnabled(!isRunning);
  view_->setRunEnabled(!isRunning && !host_->options().profiles.empty());
  view_->setStopEnabled(isRunning);
}

void CheckPageLogic::showResult() {
  reportPosted_ = false;
  if (!session_ || !view_) return;
  view_->showReport(withCrLf(render::report(*session_)));
}

void CheckPageLogic::copyResult() {
  if (!session_) {
    host_->flash(i18n::T("check.none"));
    return;
  }
  // What leaves the program hides what the configuration asks; without a
  // collection yet there is no name or public address to hide.
  const netinfo::Info* info = host_->lastInfo();
  host_->copy(render::standaloneReportText(
      render::redact(info ? *info : netinfo::Info{}, session_.get(), host_->options().redact)));
}

void CheckPageLogic::retranslate() {
  // A page without a view takes the texts when it is shown.
  if (!view_) return;
  view_->setHostCue(i18n::T("check.cue"));
  std::array<std::string, kChecklistColumns> titles;
  for (int column = 0; column < kChecklistColumns; ++column)
    titles[static_cast<std::size_t>(column)] =
        i18n::T(kChecklistTitleKeys[static_cast<std::size_t>(column)]);
  view_->setColumnTitles(titles);
  if (!session_) return;
  model_.publishRowsReset();
  showResult();
}

void CheckPageLogic::whenRunEnds(std::function<void()> action) {
  onDone_.push_back(std::move(action));
}

std::optional<std::string> CheckPageLogic::runSelectedThen(std::function<void()> then) {
  const config::Profile* profile = selectedProfile();
  if (!profile) return std::nullopt;
  onDone_.push_back(std::move(then));
  start(profile, profile->Checks);
  return render::profileName(*profile);
}

std::string CheckPageLogic::text() const {
  return session_ ? render::report(*session_) : std::string();
}

}  // namespace vexo::gui
