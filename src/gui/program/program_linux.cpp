#include "gui/program/program.h"

namespace vexo::gui {

// Without a Windows desktop there is nothing to guard.
bool GuiOpener::acquireSingleInstance() {
  return true;
}

Error runGUI(const app::Options&) {
  return Error::make("vexo: the window needs Windows; use --cli for the text report");
}

}  // namespace vexo::gui
