#pragma once

#include <string>

#include "gui/program/single_instance.h"

namespace vexo::gui {

// The guard on Windows: a named mutex, and the top-level windows of the
// desktop.
class WindowsInstanceSystem final : public InstanceSystem {
 public:
  GuardOutcome createGuard(std::string_view name) override;
  std::uint32_t currentProcessId() override;
  std::string currentImage() override;
  std::vector<WindowId> topWindows() override;
  std::uint32_t windowProcess(WindowId window) override;
  std::string windowClass(WindowId window) override;
  std::string processImage(std::uint32_t processId) override;
  bool isMinimised(WindowId window) override;
  void showWindow(WindowId window, bool restore) override;
  void bringToFront(WindowId window) override;
  void sleepMilliseconds(int milliseconds) override;
};

}  // namespace vexo::gui
