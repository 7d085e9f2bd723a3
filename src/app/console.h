#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// The process's own edges: its arguments, its standard streams and the
// message box. One implementation per platform.
namespace vexo::app {

// The arguments after the program's own name, as UTF-8.
std::vector<std::string> processArguments(int argc, char** argv);

// Makes standard output and standard error reach the parent's console when
// they are not usable as they are. Does nothing where there is no console
// to attach to.
void attachConsole();

// Writes UTF-8 text to standard output or standard error.
void writeOut(std::string_view text);
void writeErr(std::string_view text);

// Shows the error's text in a message box (on standard error where there
// is no message box).
void showError(const Error& error);

// Shows, in one message box, the text that was written while its stream
// had no place to go (no console, file or pipe). Does nothing where every
// stream has a place.
void showKeptOutput();

}  // namespace vexo::app
