#pragma once

#include <functional>

#include "base/error.h"

namespace vexo {

// Runs work on a thread of its own that no caller waits for; the work must
// own everything it touches. Returns an error when no thread can be made.
//
// Such threads are joined once their work has ended, by a later call or
// as the program ends, never detached: the Windows threads library can give one thread record
// to two threads when a detached thread ends while it is being detached,
// and a thread then never starts.
Error runInBackground(std::function<void()> work);

}  // namespace vexo
