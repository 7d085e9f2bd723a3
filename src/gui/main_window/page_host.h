#pragma once

#include <string>

#include "gui/check_page/host.h"

namespace vexo::gui {

class WindowLogic;

// The main window's logic as the check page's host.
class WindowPageHost final : public CheckPageHost {
 public:
  explicit WindowPageHost(WindowLogic& window) : window_(window) {}
  const app::Options& options() const override;
  const netinfo::Info* lastInfo() const override;
  void flash(const std::string& text) override;
  void status(const std::string& text) override;
  void copy(const std::string& text) override;

 private:
  WindowLogic& window_;
};

}  // namespace vexo::gui
