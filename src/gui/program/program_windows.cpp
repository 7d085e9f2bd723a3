#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <memory>

#include "base/startup_trace.h"
#include "gui/main_window/view_windows.h"
#include "gui/program/clipboard_windows.h"
#include "gui/program/program.h"
#include "gui/program/save_dialog_windows.h"
#include "gui/program/system_services.h"
#include "gui/program/window_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "probe/runner.h"

namespace vexo::gui {
namespace {

// What the window's background work may still touch when the window has
// closed: an update waiting on a lookup service ends with the process, not
// with the window. These live until the process ends; each part of the
// window takes its own bundle of them.
struct ProcessServices {
  SystemClock clock;
  BackgroundTasks tasks;
  WindowQueue ui;
  WindowsClipboard clipboard;
  ShellBrowser browser;
  WindowsSaveDialog saveDialog;
  SystemNetwork network;
  SystemSettings settings;

  // The timers are the window's own: they stop before it goes.
  WindowServices window(Timers& timers) {
    return {.clock = clock,
            .timers = timers,
            .tasks = tasks,
            .ui = ui,
            .clipboard = clipboard,
            .browser = browser,
            .saveDialog = saveDialog,
            .network = network,
            .settings = settings};
  }
  CheckPageServices checkPage() {
    return {.clock = clock,
            .tasks = tasks,
            .ui = ui,
            .network = network,
            .probes = probe::systemProbes()};
  }
};

// How long a closed window waits for its run to end.
constexpr std::chrono::seconds kRunEndWait{2};

}  // namespace

Error runGUI(const app::Options& opts) {
  INITCOMMONCONTROLSEX controls{};
  controls.dwSize = sizeof(controls);
  controls.dwICC = ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_WIN95_CLASSES;
  if (!::InitCommonControlsEx(&controls)) {
    return lastError("InitCommonControlsEx");
  }
  startup::mark(startup::phase::kCommonControls);

  static ProcessServices& services = *new ProcessServices;
  auto timers = std::make_unique<ThreadTimers>();
  auto opened =
      openMainWindow(services.window(*timers), services.ui, services.checkPage(), opts, {});
  if (opened.error) return opened.error;
  std::unique_ptr<MainWindow> window = std::move(opened.value);
  services.clipboard.setOwner(window->handle());
  services.saveDialog.setOwner(window->handle());
  services.browser.setOwner(window->handle());

  MSG msg{};
  while (::GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (window->translate(msg)) continue;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  // Closing the window stops its run. The run's threads get a moment to
  // end before the process does; one still in a system call after that is
  // ended with the process, and what it uses is never destroyed.
  window->stopRun(kRunEndWait);
  services.clipboard.setOwner(nullptr);
  services.saveDialog.setOwner(nullptr);
  services.browser.setOwner(nullptr);
  // The timers call into the window's logic: they stop first.
  timers.reset();
  window.reset();
  return {};
}

}  // namespace vexo::gui
