#pragma once

#include <windows.h>

#include <optional>

#include "gui/toolkit/services.h"

// The Windows clipboard and the default browser, as the window logic uses
// them.
namespace vexo::gui {

// Puts Unicode text on the clipboard on behalf of a window of the program.
class WindowsClipboard final : public Clipboard {
 public:
  // The owner is set once the main window exists; before that a copy
  // fails. Text goes onto the clipboard with Windows' line breaks.
  void setOwner(HWND owner) { owner_ = owner; }
  Error setText(const std::string& text) override;

 private:
  HWND owner_ = nullptr;
};

// The calling thread's COM apartment, single-threaded and without the old
// OLE 1 messages, for as long as this lives.
class ComApartment {
 public:
  ComApartment();
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  ~ComApartment();

 private:
  bool entered_;
};

// Opens a URL with the program the system has for it. Browsers registered
// through shell extensions need a single-threaded COM apartment: the thread
// that opens the first URL enters one then, rather than every start paying
// for COM, and stays in it while the browser lives. Every URL is opened,
// and the browser ends, on that thread (the window's).
class ShellBrowser final : public Browser {
 public:
  // A dialog the shell shows (to choose a program, or about a failure)
  // belongs to this window.
  void setOwner(HWND owner) { owner_ = owner; }
  Error open(const std::string& url) override;

 private:
  HWND owner_ = nullptr;
  std::optional<ComApartment> apartment_;
};

}  // namespace vexo::gui
