#pragma once

#include <string>
#include <string_view>

#include "app/options.h"
#include "base/error.h"
#include "gui/toolkit/services.h"
#include "netinfo/info.h"

// What the main window's logic needs from the world: the toolkit's
// services, and the network and the configuration file, each a small
// interface so that the program passes the real ones and tests pass fakes.
namespace vexo::gui {

// The two slow questions an update asks. Called from a background task.
class Network {
 public:
  virtual ~Network() = default;
  virtual netinfo::Info collectLocal() = 0;
  virtual WithError<std::string> lookupPublic(const app::Options& opts) = 0;
};

// The configuration file and the interface language. Called on the
// user-interface thread only.
class Settings {
 public:
  virtual ~Settings() = default;
  // Re-reads the file (creating it when missing) and switches the
  // catalog to its language; never fails, problems are in the record.
  virtual app::Options load(const std::string& path) = 0;
  // Rewrites the file's `language` line.
  virtual Error saveLanguage(const std::string& path, std::string_view tag) = 0;
  // The language to use instead of the file's while not empty.
  virtual void setLanguageOverride(std::string tag) = 0;
};

// The main window's collaborators, made once by the program. All of them
// must outlive the window logic. Timers, tasks and posted work refer to the
// logic, so the timers must be stopped before it goes, and the poster must
// run nothing once the window is gone; the program keeps all of them for
// its whole run.
struct WindowServices {
  Clock& clock;
  Timers& timers;
  Tasks& tasks;
  UiPoster& ui;
  Clipboard& clipboard;
  Browser& browser;
  SaveDialog& saveDialog;
  Network& network;
  Settings& settings;
};

}  // namespace vexo::gui
