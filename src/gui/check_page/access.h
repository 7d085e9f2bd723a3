#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/profile.h"
#include "probe/session.h"

namespace vexo::gui {

// What the main window asks of the check page: the state of its runs for
// Copy All, the hand-over of profiles and texts, and the end of a run when
// the window closes. The only part of the check page that the main window
// sees; the page's logic is it. Used on the user-interface thread only.
class CheckPageAccess {
 public:
  virtual ~CheckPageAccess() = default;
  virtual bool running() const = 0;
  // Calls the action on the user-interface thread when the current run ends.
  virtual void whenRunEnds(std::function<void()> action) = 0;
  // The last run's session; null before the first run.
  virtual const probe::Session* lastSession() const = 0;
  // Starts the selected profile and calls `then` when that run ends. Gives
  // the profile's name, or none when no profile is selected.
  virtual std::optional<std::string> runSelectedThen(std::function<void()> then) = 0;
  // The window closes: the run is stopped, and its task waited for until it
  // has returned or the time is up; true when it returned (or none ran).
  // Whatever the run's tests still use must outlive the wait.
  virtual bool stopAndWait(std::chrono::nanoseconds limit) = 0;
  virtual void setProfiles(const std::vector<config::Profile>& profiles) = 0;
  virtual void retranslate() = 0;
};

}  // namespace vexo::gui
