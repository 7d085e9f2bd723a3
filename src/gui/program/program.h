#pragma once

#include "app/entry.h"
#include "app/options.h"
#include "base/error.h"

namespace vexo::gui {

// Opens the main window with the options and returns when it closes; an
// error when the window could not be made.
Error runGUI(const app::options& opts);

// The window road of the program: one window per session, then the window.
class GuiRoad final : public app::WindowRoad {
 public:
  bool acquireSingleInstance() override;
  Error open(const app::options& opts) override { return runGUI(opts); }
};

}  // namespace vexo::gui
