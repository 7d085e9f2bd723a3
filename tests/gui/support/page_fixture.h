#pragma once

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "gui/check_page/logic.h"
#include "gui/support/fakes.h"
#include "gui/support/page_fakes.h"
#include "gui/support/window_fixture.h"
#include "i18n/i18n.h"

namespace vexo::gui::testing {

// A check page in a fake window whose last collection has one adapter with
// the gateway 192.168.7.1. Nothing runs by itself: `finishRun` runs the run
// task (the runner's own item tasks are real threads) and then every step
// it posted.
class PageFixture : public ::testing::Test, protected FakeServices {
 protected:
  void SetUp() override {
    EXPECT_FALSE(i18n::Use("en"));
    host.info = collection({adapter(7, "Ethernet", "192.168.7.10", true)});
    page.connect(host);
    page.model().setListener(&table);
  }
  void TearDown() override { EXPECT_FALSE(i18n::Use("en")); }

  // The window applies its options: the page gets their profiles.
  void applyProfiles(std::vector<config::Profile> profiles) {
    host.opts.profiles = std::move(profiles);
    page.setProfiles(host.opts.profiles);
  }
  void finishRun() {
    tasks.runAll();
    queue.runAll();
  }
  const probe::Session& session() {
    EXPECT_NE(page.lastSession(), nullptr);
    return *page.lastSession();
  }

  FakePageView view;
  FakePageHost host;
  RecordingListener table;
  CheckPageLogic page{view, pageServices()};
};

}  // namespace vexo::gui::testing
