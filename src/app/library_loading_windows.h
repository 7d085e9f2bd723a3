#pragma once

#include <windows.h>

#include <delayimp.h>

// How the program finds the system's libraries. A library that is not one
// of the system's known ones is otherwise looked for in the program's own
// folder first, so a file of the same name left beside the program (in a
// downloads folder, say) would run inside it.
namespace vexo::app {

// Called by the delay-load helper when a library or one of its functions
// cannot be found. Functions that this program can do without on an older
// Windows get a stand-in; for anything else it gives nothing, and the call
// fails as it would without the hook.
FARPROC WINAPI onDelayLoadFailure(unsigned notice, PDelayLoadInfo info);

}  // namespace vexo::app
