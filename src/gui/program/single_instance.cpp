/*
 * Keeps one window per session. acquireSingleInstance makes the named guard and, when another
 * process holds it, looks for that process's main window and brings it forward. findExistingWindow
 * skips its own process and windows of other classes, and it compares executables by file name
 * alone through imageFileKey. Every system call goes through InstanceSystem.
 */
#include "gui/program/single_instance.h"

#include "base/text.h"

namespace vexo::gui {

std::string imageFileKey(std::string_view path) {
  // Either separator ends the folder part, so "C:\a/b\Vexo.EXE" leaves the folded form of
  // "Vexo.EXE".
  const std::size_t slash = path.find_last_of("\\/");
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  return foldCase(path);
}

std::optional<InstanceSystem::WindowId> findExistingWindow(InstanceSystem& system) {
  const std::uint32_t ownProcess = system.currentProcessId();
  const std::string ownImage = imageFileKey(system.currentImage());
  for (InstanceSystem::WindowId window : system.topWindows()) {
    const std::uint32_t process = system.windowProcess(window);
    // A process of 0 could not be told, so that window is skipped rather than matched.
    if (process == 0 || process == ownProcess) continue;
    if (system.windowClass(window) != kMainWindowClass) continue;
    // Reading another process's image is the costly step; it comes last. A
    // process that cannot be read is not taken for ours.
    const std::string image = system.processImage(process);
    if (!image.empty() && imageFileKey(image) == ownImage) return window;
  }
  return std::nullopt;
}

void activateExisting(InstanceSystem& system) {
  for (int attempt = 1; attempt <= kActivateAttempts; ++attempt) {
    if (std::optional<InstanceSystem::WindowId> window = findExistingWindow(system)) {
      // Restored only when minimised; otherwise the window is shown as it is.
      system.showWindow(*window, system.isMinimised(*window));
      system.bringToFront(*window);
      return;
    }
    // There is no sleep after the last attempt, so 30 tries wait about 2.9 seconds in all.
    if (attempt < kActivateAttempts) system.sleepMilliseconds(kActivateIntervalMs);
  }
}

InstanceSystem::GuardOutcome guardOutcome(const GuardAnswer& answer) {
  using Outcome = InstanceSystem::GuardOutcome;
  // Either flag outweighs madeHandle, so a handle to a guard that already existed still counts as
  // Existed.
  if (answer.nameExists || answer.accessDenied) return Outcome::Existed;
  return answer.madeHandle ? Outcome::Created : Outcome::Failed;
}

bool acquireSingleInstance(InstanceSystem& system) {
  switch (system.createGuard(kInstanceGuardName)) {
    case InstanceSystem::GuardOutcome::Existed:
      activateExisting(system);
      return false;
    case InstanceSystem::GuardOutcome::Failed:
      // Better a second window than none.
      return true;
    case InstanceSystem::GuardOutcome::Created:
      return true;
  }
  return true;
}

}  // namespace vexo::gui
