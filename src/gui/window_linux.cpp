/*
 * On Linux, opening the window always fails, pointing the user to --cli.
 */
#include "gui/window.h"

namespace vexo::gui {

Error runGUI(const app::options&) {
  return Error::make("vexo: the window needs Windows; use --cli for the text report");
}

}  // namespace vexo::gui
