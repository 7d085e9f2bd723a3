#include <cstdlib>

#include "app/console.h"
#include "gui/window.h"

namespace vexo::gui {

Error runGUI(const app::options&) {
  // The window is not part of this build yet. Saying so on standard error,
  // rather than in a message box, keeps scripted runs from waiting on a
  // dialog nobody sees.
  app::attachConsole();
  app::writeErr("vexo: the window is not available in this build yet; use --cli\n");
  std::exit(1);
}

}  // namespace vexo::gui
