/*
 * Turns the command line into a list of strings and runs the app with a GUI window opener; its
 * result becomes the exit code.
 */
#include <string>
#include <vector>

#include "app/console.h"
#include "app/entry.h"
#include "gui/program/program.h"

int main(int argc, char** argv) {
  vexo::app::guardLibraryLoading();
  std::vector<std::string> args = vexo::app::processArguments(argc, argv);
  vexo::gui::GuiOpener window;
  return vexo::app::run(args, window);
}
