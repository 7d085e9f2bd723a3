#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/profile.h"
#include "probe/session.h"

namespace vexo::gui {

// What the main window needs from the check page: the state of its runs for
// Copy All, and the hand-over of profiles and texts. Used on the
// user-interface thread only.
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
  virtual void setProfiles(const std::vector<config::Profile>& profiles) = 0;
  virtual void retranslate() = 0;
};

// A window without a check page: never runs, has no session, no profile.
class NoCheckPage final : public CheckPageAccess {
 public:
  bool running() const override { return false; }
  void whenRunEnds(std::function<void()>) override {}
  const probe::Session* lastSession() const override { return nullptr; }
  std::optional<std::string> runSelectedThen(std::function<void()>) override {
    return std::nullopt;
  }
  void setProfiles(const std::vector<config::Profile>&) override {}
  void retranslate() override {}
};

// The check page as the main window's logic sees it: the page's logic once
// the page is made, until then a page that has run nothing and has no
// profile. A window may make its page only when it is first needed: a run
// asked for before then makes it at once.
class CheckPageSlot final : public CheckPageAccess {
 public:
  // Null detaches. The page must stay alive while attached.
  void attach(CheckPageAccess* page) { page_ = page; }
  // Called when a run is asked of a slot without a page; it should attach
  // one (or the run is refused as by a window without a check page).
  void makePageWith(std::function<void()> make) { make_ = std::move(make); }
  bool running() const override { return page().running(); }
  void whenRunEnds(std::function<void()> action) override { page().whenRunEnds(std::move(action)); }
  const probe::Session* lastSession() const override { return page().lastSession(); }
  std::optional<std::string> runSelectedThen(std::function<void()> then) override {
    if (page_ == nullptr && make_) make_();
    return page().runSelectedThen(std::move(then));
  }
  // Without a page these are dropped: a page takes the profiles and the
  // texts in force when it is made.
  void setProfiles(const std::vector<config::Profile>& profiles) override {
    page().setProfiles(profiles);
  }
  void retranslate() override { page().retranslate(); }

 private:
  CheckPageAccess& page() const { return page_ != nullptr ? *page_ : none_; }
  CheckPageAccess* page_ = nullptr;
  std::function<void()> make_;
  mutable NoCheckPage none_;
};

}  // namespace vexo::gui
