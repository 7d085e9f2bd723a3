#include "app/console_route.h"

namespace vexo::app {
namespace {

bool hasNoPlace(HandleKind kind) {
  return kind == HandleKind::Missing || kind == HandleKind::OtherDevice;
}

StreamRoute routeStream(HandleKind before, ConsoleAttach parent, HandleKind after) {
  const bool attached = parent == ConsoleAttach::Attached;
  switch (before) {
    case HandleKind::File:
    case HandleKind::Pipe:
      return StreamRoute::Handle;
    case HandleKind::Console:
      return StreamRoute::HandleConsole;
    case HandleKind::OtherDevice:
      // A device that turns out to be the parent's console once attached is
      // written through the console opened for that; NUL or anything else
      // gets the bytes.
      return attached && after == HandleKind::Console ? StreamRoute::ParentConsole
                                                      : StreamRoute::Handle;
    case HandleKind::Missing:
      break;
  }
  return attached ? StreamRoute::ParentConsole : StreamRoute::MessageBox;
}

}  // namespace

bool needsParentConsole(StandardHandles handles) {
  return hasNoPlace(handles.out) || hasNoPlace(handles.err);
}

StreamRoutes routeStreams(StandardHandles before, ConsoleAttach parent, StandardHandles after) {
  return {routeStream(before.out, parent, after.out), routeStream(before.err, parent, after.err)};
}

}  // namespace vexo::app
