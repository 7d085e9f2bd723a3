#include "app/console_route.h"

namespace vexo::app {
namespace {

bool hasNoPlace(HandleKind kind) {
  return kind == HandleKind::Missing || kind == HandleKind::OtherDevice;
}

StreamSink routeStream(HandleKind before, ConsoleAttach parent, HandleKind after) {
  const bool attached = parent == ConsoleAttach::Attached;
  switch (before) {
    case HandleKind::File:
    case HandleKind::Pipe:
      return StreamSink::Handle;
    case HandleKind::Console:
      return StreamSink::HandleConsole;
    case HandleKind::OtherDevice:
      // A device that turns out to be the parent's console once attached is
      // written through the console opened for that; NUL or anything else
      // gets the bytes.
      return attached && after == HandleKind::Console ? StreamSink::ParentConsole
                                                      : StreamSink::Handle;
    case HandleKind::Missing:
      break;
  }
  return attached ? StreamSink::ParentConsole : StreamSink::MessageBox;
}

}  // namespace

bool needsParentConsole(StandardHandles handles) {
  return hasNoPlace(handles.out) || hasNoPlace(handles.err);
}

StreamSinks chooseStreamSinks(StandardHandles before, ConsoleAttach parent, StandardHandles after) {
  return {routeStream(before.out, parent, after.out), routeStream(before.err, parent, after.err)};
}

}  // namespace vexo::app
