#pragma once

#include <array>
#include <string>
#include <vector>

#include "gui/check_page/checklist_model.h"

// What the check page's logic asks of the page on screen. The view shows what
// it is told and forwards the user's actions; it decides nothing. The
// checklist table reads the page's model itself. Every call comes on the
// user-interface thread.
namespace vexo::gui {

class CheckPageView {
 public:
  virtual ~CheckPageView() = default;

  // The host box's text as typed.
  virtual std::string hostText() const = 0;
  virtual void focusHost() = 0;
  virtual void setHostCue(const std::string& cue) = 0;

  // Replaces the profile box's entries and selects entry `selected`.
  virtual void setProfileEntries(const std::vector<std::string>& entries, int selected) = 0;
  // The profile box's selected entry; -1 when none is.
  virtual int selectedProfile() const = 0;
  virtual void setProfileBoxEnabled(bool enabled) = 0;

  // The four quick-test buttons together.
  virtual void setQuickTestsEnabled(bool enabled) = 0;
  virtual void setRunEnabled(bool enabled) = 0;
  virtual void setStopEnabled(bool enabled) = 0;

  // The checklist table's column titles in column order; a column the
  // table does not have is skipped.
  virtual void setColumnTitles(const std::array<std::string, kChecklistColumns>& titles) = 0;

  // The result box's whole text, its lines ended by "\r\n" as the edit
  // control wants them. The box then shows the end of the text.
  virtual void showReport(const std::string& text) = 0;
};

}  // namespace vexo::gui
