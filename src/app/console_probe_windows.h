#pragma once

#include <windows.h>

#include "app/console_route.h"

namespace vexo::app {

// What a standard handle is: a file, a pipe, a console this process may
// write to, another device, or nothing usable.
HandleKind kindOfHandle(HANDLE handle);

}  // namespace vexo::app
