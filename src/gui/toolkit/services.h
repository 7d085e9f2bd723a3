#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// What a window's logic needs from the world around it, whatever the
// window is about: time, timers, threads, the user-interface thread, the
// clipboard, the browser and the Save dialog. Each is a small interface so that the program
// passes the real ones and tests pass fakes. What a page needs of the
// application (the network, the configuration file) it declares itself.
namespace vexo::gui {

// Both clocks may be read from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  // For intervals: never jumps with the wall clock.
  virtual std::chrono::steady_clock::time_point now() = 0;
  // For times shown to the user.
  virtual std::chrono::system_clock::time_point wallNow() = 0;
};

// Calls functions later, on a thread of the timers' own; those functions
// hand their work to the user-interface thread themselves.
class Timers {
 public:
  virtual ~Timers() = default;
  // Calls `fire` once after the delay.
  virtual Error after(std::chrono::nanoseconds delay, std::function<void()> fire) = 0;
  // Calls `tick` once per period for as long as the timers live.
  virtual Error every(std::chrono::nanoseconds period, std::function<void()> tick) = 0;
};

// Starts work that waits on the network, away from the user-interface
// thread. Nobody waits for it: the work must own what it touches.
class Tasks {
 public:
  virtual ~Tasks() = default;
  virtual Error start(std::function<void()> work) = 0;
};

// Hands a function to the user-interface thread from any thread; the
// functions run there one by one in the order they were posted.
class UiPoster {
 public:
  virtual ~UiPoster() = default;
  virtual void post(std::function<void()> work) = 0;
};

class Clipboard {
 public:
  virtual ~Clipboard() = default;
  // Puts the text on the clipboard; the error names the step that failed.
  virtual Error setText(const std::string& text) = 0;
};

// One entry of a Save dialog's type list: "Text (*.txt)", "*.txt", "txt".
struct SaveFileType {
  std::string Caption;
  std::string Pattern;
  std::string Extension;  // Without the dot; added to a name typed without one.
};

struct SaveRequest {
  std::string ProposedName;  // Without an extension.
  std::vector<SaveFileType> Types;
  std::size_t ProposedType = 0;
};

struct SaveChoice {
  std::string Path;
  std::size_t Type = 0;  // Index into the request's types.
};

// The system's Save dialog, modal to the program's window.
class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // The path and type the user chose; nothing when they cancelled.
  virtual WithError<std::optional<SaveChoice>> ask(const SaveRequest& request) = 0;
};

class Browser {
 public:
  virtual ~Browser() = default;
  // Opens the URL with the system's default handler.
  virtual Error open(const std::string& url) = 0;
};

}  // namespace vexo::gui
