#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

// The system's Save dialog (IFileSaveDialog), owned by a window of the
// program.
namespace vexo::gui {

// One entry of the dialog's type list: "Text (*.txt)" and "*.txt".
struct SaveFileType {
  std::string Caption;
  std::string Pattern;
  std::string Extension;  // Without the dot; added when the name has none.
};

struct SaveRequest {
  std::string Title;         // Empty: the system's title.
  std::string ProposedName;  // Without an extension.
  std::vector<SaveFileType> Types;
  std::size_t ProposedType = 0;
};

struct SaveChoice {
  std::string Path;  // A full file-system path.
  std::size_t Type = 0;  // Index into the request's types.
};

// Shows the dialog, modal to `owner`, starting in the user's Documents
// folder, and returns the chosen path and type; nothing when the user
// cancels. The dialog asks before replacing an existing file. It must be
// called on a thread in a single-threaded COM apartment (the window's).
WithError<std::optional<SaveChoice>> askSavePath(HWND owner, const SaveRequest& request);

}  // namespace vexo::gui
