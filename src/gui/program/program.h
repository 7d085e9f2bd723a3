#pragma once

#include "app/entry.h"
#include "app/options.h"
#include "base/error.h"

namespace vexo::gui {

// Opens the main window with the options and returns when it closes; an
// error when the window could not be made.
Error runGUI(const app::Options& opts);

// How the program opens its window: one window per session, then the window.
class GuiOpener final : public app::WindowOpener {
 public:
  bool acquireSingleInstance() override;
  Error open(const app::Options& opts) override { return runGUI(opts); }
};

}  // namespace vexo::gui
