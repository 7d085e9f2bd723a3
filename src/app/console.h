#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// The process's own edges: its arguments, its standard streams and the
// message box. One implementation per platform.
namespace vexo::app {

// First thing in each program: libraries are loaded from the system's own
// folder only, never from the program's folder or the working folder, and
// a function of a newer Windows that the program can do without falls back
// to an older one instead of ending the process. Nothing to do elsewhere.
void guardLibraryLoading();

// The arguments after the program's own name, as UTF-8.
std::vector<std::string> processArguments(int argc, char** argv);

// Makes standard output and standard error reach the parent's console when
// they are not usable as they are. Does nothing where there is no console
// to attach to.
void attachConsole();

// Writes UTF-8 text to standard output or standard error.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// One line on standard error that is rewritten in place while the program
// works. It exists only where standard error is a terminal (a console on
// Windows).
class StatusLine {
 public:
  virtual ~StatusLine() = default;
  // Replaces the line with the text; an empty text clears it. A text wider
  // than the terminal is cut at its edge rather than wrapped.
  virtual void show(std::string_view text) = 0;
};

// The status line of standard error; none when standard error is not a
// terminal, so that scripts see nothing beyond the program's messages.
std::unique_ptr<StatusLine> openStatusLine();

// Shows the error's text in a message box (on standard error where there
// is no message box).
void showError(const Error& error);

// Shows, in one message box, the text that was written while its stream
// had no place to go (no console, file or pipe). Does nothing where every
// stream has a place.
void showKeptOutput();

}  // namespace vexo::app
