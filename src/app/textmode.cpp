#include "app/console.h"
#include "app/entry.h"

namespace vexo::app {

int runCLI(const std::string&, const options&) {
  writeErr("vexo: text mode is not available in this build yet\n");
  return 1;
}

}  // namespace vexo::app
