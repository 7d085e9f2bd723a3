#pragma once

// Where the text of each standard stream goes. A window program may start
// with a file or a pipe for either stream, with a console handle inherited
// from a parent it has not attached to, or with nothing at all; each stream
// is decided on its own, so that `> out.txt` and `2> err.txt` each work with
// the other stream on the console.
namespace vexo::app {

// What a standard handle is.
enum class HandleKind {
  Missing,      // No handle, an invalid one, or one of no known type.
  File,         // A disk file.
  Pipe,         // A pipe, or a socket.
  Console,      // A console that takes this process's console writes.
  OtherDevice,  // Another character device: NUL, or a console handle
                // inherited from a parent this process has not attached to.
};

// Where a stream's text is written.
enum class StreamSink {
  Handle,         // The UTF-8 bytes to the handle as they are.
  HandleConsole,  // Console text to the handle itself.
  ParentConsole,  // Console text to the parent's console, once attached.
  MessageBox,     // Kept, and shown in a message box when the program ends.
};

struct StandardHandles {
  HandleKind out = HandleKind::Missing;
  HandleKind err = HandleKind::Missing;
};

struct StreamSinks {
  StreamSink out = StreamSink::MessageBox;
  StreamSink err = StreamSink::MessageBox;
  bool operator==(const StreamSinks&) const = default;
};

// Whether the parent's console must be asked for: a stream has no place of
// its own, or may be a console that works only once attached.
bool needsParentConsole(StandardHandles handles);

enum class ConsoleAttach { NotAsked, Attached, Unavailable };

// The routes, from the handles as first found, the outcome of asking for
// the parent's console and the handles as found after attaching to it.
StreamSinks chooseStreamSinks(StandardHandles before, ConsoleAttach parent, StandardHandles after);

}  // namespace vexo::app
