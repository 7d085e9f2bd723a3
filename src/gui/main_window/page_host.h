#pragma once

#include <string>

#include "app/options.h"
#include "netinfo/info.h"

namespace vexo::gui {

// What a page asks of the main window that holds it: the options in force,
// the last collection and the status line. The only part of the main window
// that a page sees; the window's logic is it. Used on the user-interface
// thread only.
class PageHost {
 public:
  virtual ~PageHost() = default;
  // The options in force: the profiles and the defaults of test items.
  virtual const app::Options& options() const = 0;
  // The last collection the window shows; null before the first.
  virtual const netinfo::Info* lastInfo() const = 0;
  // A notice that gives way to the idle text after a moment.
  virtual void flash(const std::string& text) = 0;
  // A message that stays until the next one.
  virtual void status(const std::string& text) = 0;
  // Puts the text on the clipboard and tells the outcome itself.
  virtual void copy(const std::string& text) = 0;
};

}  // namespace vexo::gui
