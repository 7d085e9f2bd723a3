/*
 * Tests how the standard output and error streams are routed, with a table of ways the program can
 * be started. Each case gives the kinds of both handles at start, whether needsParentConsole
 * should ask for the parent's console, the result of that attach, the handle kinds after it, and
 * the sink expected for each stream. needsParentConsole sees only the first handle kinds, while
 * chooseStreamSinks also gets the attach result and the handle kinds after it.
 */
#include "app/console_route.h"

#include <gtest/gtest.h>

namespace vexo::app {
namespace {

using enum HandleKind;
using enum StreamSink;

TEST(ConsoleRoute, EachStreamFindsItsOwnPlace) {
  struct Case {
    const char* name;
    StandardHandles before;
    // Expected answer of needsParentConsole for the handles at start; it is false in every case
    // where neither handle is Missing nor OtherDevice.
    bool asksParent;
    ConsoleAttach parent;
    // The handle kinds once the attach was tried: an inherited OtherDevice handle can turn into
    // Console after attaching, as the two "inherited" cases show.
    StandardHandles after;
    StreamSinks routes;
  };
  // A stream with no handle goes to the parent console when attaching worked, and to a message box
  // when no console is available; a file, a pipe or NUL keeps its own handle.
  const Case cases[] = {
      {"started from a shortcut: no console and no handles",
       {Missing, Missing},
       true,
       ConsoleAttach::Unavailable,
       {Missing, Missing},
       {MessageBox, MessageBox}},
      {"typed in a console",
       {Missing, Missing},
       true,
       ConsoleAttach::Attached,
       {Missing, Missing},
       {ParentConsole, ParentConsole}},
      {"> out.txt in a console",
       {File, Missing},
       true,
       ConsoleAttach::Attached,
       {File, Missing},
       {Handle, ParentConsole}},
      {"2> err.txt in a console",
       {Missing, File},
       true,
       ConsoleAttach::Attached,
       {Missing, File},
       {ParentConsole, Handle}},
      {"> out.txt with the console handle inherited for errors",
       {File, OtherDevice},
       true,
       ConsoleAttach::Attached,
       {File, Console},
       {Handle, ParentConsole}},
      {"2> err.txt with the console handle inherited for output",
       {OtherDevice, File},
       true,
       ConsoleAttach::Attached,
       {Console, File},
       {ParentConsole, Handle}},
      {"> out.txt without any console",
       {File, Missing},
       true,
       ConsoleAttach::Unavailable,
       {File, Missing},
       {Handle, MessageBox}},
      {"both to pipes",
       {Pipe, Pipe},
       false,
       ConsoleAttach::NotAsked,
       {Pipe, Pipe},
       {Handle, Handle}},
      {"a file and a pipe",
       {File, Pipe},
       false,
       ConsoleAttach::NotAsked,
       {File, Pipe},
       {Handle, Handle}},
      {"a console of its own",
       {Console, Console},
       false,
       ConsoleAttach::NotAsked,
       {Console, Console},
       {HandleConsole, HandleConsole}},
      {"> NUL in a console",
       {OtherDevice, Missing},
       true,
       ConsoleAttach::Attached,
       {OtherDevice, Missing},
       {Handle, ParentConsole}},
      {"> NUL without any console",
       {OtherDevice, Missing},
       true,
       ConsoleAttach::Unavailable,
       {OtherDevice, Missing},
       {Handle, MessageBox}},
      {"an inherited console handle whose console is gone",
       {OtherDevice, OtherDevice},
       true,
       ConsoleAttach::Unavailable,
       {OtherDevice, OtherDevice},
       {Handle, Handle}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each table row checks needsParentConsole on the starting handles and chooseStreamSinks on
    // the later state, separately.
    EXPECT_EQ(needsParentConsole(c.before), c.asksParent);
    StreamSinks routes = chooseStreamSinks(c.before, c.parent, c.after);
    EXPECT_EQ(routes.out, c.routes.out);
    EXPECT_EQ(routes.err, c.routes.err);
  }
}

}  // namespace
}  // namespace vexo::app
