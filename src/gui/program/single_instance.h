#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One window per logon session. A second start of the window program finds
// the running one's main window, brings it to the front and ends; text mode
// and the version line are not guarded.
namespace vexo::gui {

// The class the main window registers, by which a running one is known.
inline constexpr std::string_view kMainWindowClass = "VexoMainWindow";
// The guard's name; "Local\" puts it in the current logon session.
inline constexpr std::string_view kInstanceGuardName = "Local\\velmar.vexo.gui";

// What the guard asks of the system. Windows are named by opaque numbers.
class InstanceSystem {
 public:
  using WindowId = std::uintptr_t;
  enum class GuardOutcome {
    Created,  // The guard is ours and stays held until the process ends.
    Existed,  // Another process holds it.
    Failed,   // It could not be made for another reason.
  };

  virtual ~InstanceSystem() = default;
  virtual GuardOutcome createGuard(std::string_view name) = 0;
  virtual std::uint32_t currentProcessId() = 0;
  // The full path of this process's executable file.
  virtual std::string currentImage() = 0;
  // The top-level windows in the system's order.
  virtual std::vector<WindowId> topWindows() = 0;
  // The process that owns a window; 0 when it cannot be told.
  virtual std::uint32_t windowProcess(WindowId window) = 0;
  virtual std::string windowClass(WindowId window) = 0;
  // The full path of a process's executable file; empty when it cannot be
  // read.
  virtual std::string processImage(std::uint32_t processId) = 0;
  virtual bool isMinimised(WindowId window) = 0;
  // Shows the window: restored from its minimised state, or as it is.
  virtual void showWindow(WindowId window, bool restore) = 0;
  virtual void bringToFront(WindowId window) = 0;
  virtual void sleepMilliseconds(int milliseconds) = 0;
};

// What the system answered when asked to make the guard.
struct GuardAnswer {
  bool madeHandle = false;    // A handle to the guard came back.
  bool nameExists = false;    // The system said another process made it first.
  bool accessDenied = false;  // It exists, but this process may not open it:
                              // the first instance runs elevated.
};

// The answer as the guard reads it: a guard this process may not open is
// another instance's all the same.
InstanceSystem::GuardOutcome guardOutcome(const GuardAnswer& answer);

// How many times, and how far apart, a running instance's window is looked
// for: it may not exist yet when its process has only just started.
inline constexpr int kActivateAttempts = 30;
inline constexpr int kActivateIntervalMs = 100;

// The last component of a path (either separator), case-folded, so that
// executables are compared by file name alone.
std::string imageFileKey(std::string_view path);

// The running instance's main window: another process's top-level window of
// the main window class whose executable has this process's file name.
std::optional<InstanceSystem::WindowId> findExistingWindow(InstanceSystem& system);

// Restores the running instance's window if it is minimised and brings it to
// the front, looking for it for about three seconds.
void activateExisting(InstanceSystem& system);

// True when this process may open its window; false when another instance
// holds the guard (its window then activated, if it could be found).
bool acquireSingleInstance(InstanceSystem& system);

}  // namespace vexo::gui
