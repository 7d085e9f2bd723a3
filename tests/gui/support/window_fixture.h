/*
 * Builds fake network collections and a fixture that runs the main window's logic over fakes, so a
 * test can drive its updates step by step. `adapter` derives every address from the interface
 * index, and `collection` stamps the current time. `open` hands the options to the settings fake,
 * creates the logic, connects the fake check page and starts it. Background tasks and the
 * user-interface queue advance only when `finishUpdate` drains them.
 */
#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "gui/main_window/logic.h"
#include "gui/support/fakes.h"
#include "i18n/i18n.h"

namespace vexo::gui::testing {

inline netinfo::Adapter adapter(std::uint32_t ifIndex, std::string name, std::string ip,
                                bool primary = false) {
  netinfo::Adapter a;
  a.IfIndex = ifIndex;
  a.Name = std::move(name);
  a.Desc = a.Name + " Controller";
  a.MAC = "00-11-22-33-44-" + std::to_string(10 + ifIndex);
  a.IPs = {std::move(ip)};
  a.GatewayIP = "192.168." + std::to_string(ifIndex) + ".1";
  a.DNS = {"192.168." + std::to_string(ifIndex) + ".53", "9.9.9.9"};
  a.Primary = primary;
  return a;
}

inline netinfo::Info collection(std::vector<netinfo::Adapter> adapters, std::string host = "pc-1") {
  netinfo::Info info;
  info.Hostname = std::move(host);
  info.Adapters = std::move(adapters);
  info.CollectedAt = std::chrono::system_clock::now();
  return info;
}

// A window over fakes. Nothing runs by itself: `finishUpdate` lets the
// update's task and then the user-interface queue run.
class WindowFixture : public ::testing::Test, protected FakeServices {
 protected:
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  void TearDown() override { EXPECT_FALSE(i18n::Use("en")); }

  static app::Options baseOptions() {
    app::Options o;
    o.configPath = "/home/user/vexo/vexo.yaml";
    o.title = "Vexo <ip>";
    o.services = {"https://one.example/", "https://two.example/"};
    o.timeout = std::chrono::seconds(3);
    return o;
  }

  // Opens the window; its first update is left under way.
  void open(app::Options opts = baseOptions()) {
    // The settings fake gets a copy first, because the options are moved into the logic on the
    // next line.
    settings.next = opts;
    logic.emplace(view, windowServices(), std::move(opts));
    logic->connect(page);
    // A failing ASSERT here returns only from `open`; the test body still runs afterwards, with
    // the fatal failure recorded.
    ASSERT_FALSE(logic->start());
  }
  // The queue is drained after the tasks, so steps the tasks posted are handled within the same
  // call.
  void finishUpdate() {
    tasks.runAll();
    queue.runAll();
  }
  void openAndFill(app::Options opts = baseOptions()) {
    open(std::move(opts));
    finishUpdate();
  }

  FakeView view;
  FakeCheckPage page;
  std::optional<WindowLogic> logic;
};

}  // namespace vexo::gui::testing
