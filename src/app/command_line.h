#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Windows hands a program one command line, which the program splits into
// arguments by the rules of CommandLineToArgvW and the C runtime. These
// build a line that splits back into exactly the arguments given.
namespace vexo::app {

// One argument, quoted where it needs to be: an empty one, or one with
// white space or a double quote. Inside quotes, backslashes are doubled only
// where they precede a double quote or the closing quote, and a double quote
// is written as \".
std::string quoteArgument(std::string_view arg);

// The program's path (in double quotes: the first word follows simpler
// rules, and a path holds no double quote) and the quoted arguments, one
// space apart.
std::string commandLine(std::string_view program, std::span<const std::string> args);

// The arguments of a command line as CommandLineToArgvW splits them, the
// program's name left out. Splitting here spares loading the shell library,
// which brings the window libraries with it, at every start.
std::vector<std::string> splitArguments(std::string_view line);

}  // namespace vexo::app
