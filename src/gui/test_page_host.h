#pragma once

#include <string>

#include "app/options.h"
#include "netinfo/info.h"

// What the test page needs of the main window that holds it. Used on the
// user-interface thread only.
namespace vexo::gui {

class WindowLogic;

class TestPageHost {
 public:
  virtual ~TestPageHost() = default;
  // The options in force: the profiles and the defaults of test items.
  virtual const app::options& options() const = 0;
  // The last collection the window shows; null before the first.
  virtual const netinfo::Info* lastInfo() const = 0;
  // A notice that gives way to the idle text after a moment.
  virtual void flash(const std::string& text) = 0;
  // A message that stays until the next one.
  virtual void status(const std::string& text) = 0;
  // Puts the text on the clipboard and tells the outcome itself.
  virtual void copy(const std::string& text) = 0;
};

// The main window's logic as the test page's host.
class WindowPageHost final : public TestPageHost {
 public:
  explicit WindowPageHost(WindowLogic& window) : window_(window) {}
  const app::options& options() const override;
  const netinfo::Info* lastInfo() const override;
  void flash(const std::string& text) override;
  void status(const std::string& text) override;
  void copy(const std::string& text) override;

 private:
  WindowLogic& window_;
};

}  // namespace vexo::gui
