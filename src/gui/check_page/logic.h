#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/cancel.h"
#include "base/error.h"
#include "config/profile.h"
#include "gui/check_page/access.h"
#include "gui/check_page/checklist_model.h"
#include "gui/check_page/services.h"
#include "gui/check_page/view.h"
#include "gui/main_window/page_host.h"
#include "probe/runner.h"
#include "probe/session.h"

// The check page's decisions: which items a button makes, when a run may
// start, how its results reach the table and the result box, which buttons
// work, and what the window's Copy All waits for.
namespace vexo::gui {

// Every operation runs on the user-interface thread. Results come from the
// runner's tasks only as posted steps, so nothing here needs a lock.
class CheckPageLogic final : public CheckPageAccess {
 public:
  // A page whose view is made later, when the page is first shown (showOn).
  explicit CheckPageLogic(const CheckPageServices& services);
  // A page whose view is there from the start.
  CheckPageLogic(CheckPageView& view, const CheckPageServices& services);
  CheckPageLogic(const CheckPageLogic&) = delete;
  CheckPageLogic& operator=(const CheckPageLogic&) = delete;

  // The window that holds the page; it must be connected before the window
  // starts and must outlive the page.
  void connect(PageHost& host) { host_ = &host; }
  // From now on the page shows on `view`, which takes the profiles, the
  // texts and the run in force. The view must outlive the page.
  void showOn(CheckPageView& view);
  // Called when a run starts before the page has a view, so that the run
  // shows on one; without it the run goes on unseen until the page is shown.
  void makeViewWith(std::function<void()> make) { makeView_ = std::move(make); }

  ChecklistModel& model() { return model_; }

  // The Run button: the profile selected in the box.
  void runSelected();
  // A quick-test button: one item of `type` for the typed host.
  void runManual(std::string_view type);
  // Enter in the host box always pings.
  void enterInHostBox() { runManual("ping"); }
  void stop();
  void copyResult();

  // Starts a run of the items under the profile's name (none for items
  // made by hand) unless one is going; true when it started.
  bool start(const config::Profile* profile, const std::vector<config::Check>& items);

  bool running() const override { return cancel_.has_value(); }
  void whenRunEnds(std::function<void()> action) override;
  const probe::Session* lastSession() const override { return session_.get(); }
  std::optional<std::string> runSelectedThen(std::function<void()> then) override;
  bool stopAndWait(std::chrono::nanoseconds limit) override;
  void setProfiles(const std::vector<config::Profile>& profiles) override;
  void retranslate() override;

  // The report of the session on display; empty before the first run.
  std::string text() const;
  // The entries of the profile box.
  const std::vector<std::string>& profileEntries() const { return entries_; }

 private:
  void setRunning(bool isRunning);
  void showResult();
  // Shows the report once the results that are waiting now have all been
  // written, rather than after each of them.
  void showResultSoon();
  // The profile selected in the box; null when the selection names none.
  const config::Profile* selectedProfile() const;
  // The box's selected entry, also before the page has a view.
  int selectedEntry() const;
  // A result of the run of `session` reached the user-interface thread.
  void update(const std::shared_ptr<probe::Session>& session, std::size_t index,
              probe::Result result);
  // The run of `session` returned, or never started when `failure` says why.
  void end(const std::shared_ptr<probe::Session>& session, const CancelToken& token,
           const Error& failure);

  // Set by the run's task once it has returned from the runner; the task
  // holds it, so it may outlive the page.
  struct TaskEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    void mark() {
      {
        std::lock_guard lock(mutex);
        ended = true;
      }
      changed.notify_all();
    }
  };

  // Null until the page is first shown or a run needs it.
  CheckPageView* view_ = nullptr;
  std::function<void()> makeView_;
  CheckPageServices services_;
  PageHost* host_ = nullptr;
  ChecklistModel model_;
  std::vector<std::string> entries_;
  // The entry selected when the entries were last set, for a page that has
  // no view yet.
  int selected_ = 0;
  // What tells the profiles of the box apart: the position in the file of
  // one without a name (zero for one with a name), and the name.
  using ProfileKey = std::pair<std::int64_t, std::string>;
  std::vector<ProfileKey> keys_;
  // The running session, or the last one run.
  std::shared_ptr<probe::Session> session_;
  // The running session's token; set exactly while a run goes on.
  std::optional<CancelToken> cancel_;
  // The end of the running session's task.
  std::shared_ptr<TaskEnd> taskEnd_;
  // Called once each when the current run ends, in order.
  std::vector<std::function<void()>> onDone_;
  // A report is posted to the user-interface thread and not shown yet.
  bool reportPosted_ = false;
};

}  // namespace vexo::gui
