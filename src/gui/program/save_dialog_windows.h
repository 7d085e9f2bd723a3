#pragma once

#include <windows.h>

#include <optional>

#include "gui/program/clipboard_windows.h"
#include "gui/toolkit/services.h"

// The system's Save dialog (IFileSaveDialog), owned by the program's window.
namespace vexo::gui {

class WindowsSaveDialog final : public SaveDialog {
 public:
  // The owner is set once the main window exists; the dialog is modal to it.
  void setOwner(HWND owner) { owner_ = owner; }
  // Starts in the user's Documents folder and asks before replacing an
  // existing file. Runs on the window's thread, which is in a
  // single-threaded COM apartment.
  WithError<std::optional<SaveChoice>> ask(const SaveRequest& request) override;

 private:
  HWND owner_ = nullptr;
  // Entered at the first Save, as the browser enters it at the first URL.
  std::optional<ComApartment> apartment_;
};

}  // namespace vexo::gui
