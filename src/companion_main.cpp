#include <string>
#include <vector>

#include "app/console.h"
#include "app/entry.h"
#include "app/window_program_windows.h"

// vexo.com: the console companion of vexo.exe. A console program, so that
// the shell waits for its report and exit status.
int main(int argc, char** argv) {
  vexo::app::guardLibraryLoading();
  std::vector<std::string> args = vexo::app::processArguments(argc, argv);
  vexo::app::WindowProgramAt windowProgram(vexo::app::windowProgramPath());
  return vexo::app::runCompanion(args, windowProgram);
}
