#include "gui/program/program.h"

namespace vexo::gui {

// Without a Windows desktop there is nothing to guard.
bool GuiRoad::acquireSingleInstance() {
  return true;
}

Error runGUI(const app::options&) {
  return Error::make("vexo: the window needs Windows; use --cli for the text report");
}

}  // namespace vexo::gui
