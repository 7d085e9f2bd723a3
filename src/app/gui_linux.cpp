/*
 * Reports on this platform that the window cannot open and points to text mode.
 */
#include "app/entry.h"

namespace vexo::app {

Error runGUI(const options&) {
  return Error::make("vexo: the window needs Windows; use --cli for the text report");
}

}  // namespace vexo::app
