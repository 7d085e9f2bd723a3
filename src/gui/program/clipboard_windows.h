#pragma once

#include <windows.h>

#include "gui/toolkit/services.h"

// The Windows clipboard and the default browser, as the window logic uses
// them.
namespace vexo::gui {

// Puts Unicode text on the clipboard on behalf of a window of the program.
class WindowsClipboard final : public Clipboard {
 public:
  // The owner is set once the main window exists; before that the
  // clipboard is opened without one.
  void setOwner(HWND owner) { owner_ = owner; }
  Error setText(const std::string& text) override;

 private:
  HWND owner_ = nullptr;
};

// Opens a URL with the program the system has for it.
class ShellBrowser final : public Browser {
 public:
  Error open(const std::string& url) override;
};

}  // namespace vexo::gui
