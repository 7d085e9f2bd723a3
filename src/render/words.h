#pragma once

#include <string>

#include "base/error.h"

// Where the program's messages become words: in the language of the
// moment, through the catalog.
namespace vexo::render {

// The message in the current language.
std::string words(const Message& message);

// An error as the user reads it: a coded error's message, a join's errors
// one per line, any other error's own text.
std::string words(const Error& error);

}  // namespace vexo::render
