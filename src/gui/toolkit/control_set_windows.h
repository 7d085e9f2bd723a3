#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "gui/toolkit/layout.h"

// The child controls of one page, each known by its layout id: made,
// found, measured (sizes kept until a text, the font or the DPI changes),
// placed where the layout says and relabelled from the current language.
// The main window and the check page each keep one.
namespace vexo::gui {

// How a control is measured and treated by its page.
enum class ControlKind {
  Label,     // Measured by its text.
  Edit,      // A one-line box in a sunken frame.
  Button,    // Measured by its text and the system's ideal size.
  Selector,  // Self-drawn; its page measures it.
  Painted,   // Painted by its page; takes no font.
  Page,      // A container of other controls; takes no font.
  Other,     // Sized by the layout alone, unless its page measures it.
};

// One control to make, with its fields named where it is made.
struct NewControl {
  std::string_view id;
  ControlKind kind = ControlKind::Other;
  const wchar_t* className = L"STATIC";
  DWORD style = 0;
  DWORD extended = 0;
  // The number the control's notifications carry.
  int number = 0;
  // Message keys of the text and the tooltip that follow the language.
  std::string_view textKey = {};
  std::string_view tipKey = {};
  // A text that is the same in every language, for a control without a
  // text key.
  std::string_view caption = {};
  // Handed to the control's window procedure at WM_NCCREATE.
  void* createParam = nullptr;
};

// A key that does what a control does from anywhere in its window: a
// virtual key with FCONTROL, FSHIFT or FALT; none while the key is 0.
struct Shortcut {
  BYTE modifiers = 0;
  WORD key = 0;
};

// One control of a page's table, in one row: who it is (its layout id and
// the number its notifications carry), how it is made, what it says and
// what a click on it does. The page makes its controls from its table, its
// layout places them by id, relabel() gives them their texts and tips from
// the keys, and a click runs the row's action.
template <class Page>
struct ControlRow {
  // Given the id of the control that was used.
  using Action = void (Page::*)(std::string_view id);

  std::string_view id;
  int number = 0;
  ControlKind kind = ControlKind::Other;
  const wchar_t* className = L"STATIC";
  DWORD style = 0;
  DWORD extended = 0;
  std::string_view textKey = {};
  std::string_view tipKey = {};
  std::string_view caption = {};
  Action action = nullptr;
  Shortcut shortcut = {};
  // The id of the container the control is made in; empty for the page's
  // own window.
  std::string_view parent = {};

  NewControl made() const {
    return {.id = id,
            .kind = kind,
            .className = className,
            .style = style,
            .extended = extended,
            .number = number,
            .textKey = textKey,
            .tipKey = tipKey,
            .caption = caption,
            .createParam = nullptr};
  }
};

// Runs the action of the row numbered `number` on `page`; false when no row
// has that number or the row has no action.
template <class Page, std::size_t N>
bool runAction(const ControlRow<Page> (&table)[N], Page& page, int number) {
  for (const ControlRow<Page>& row : table) {
    if (row.number != number) continue;
    if (row.action == nullptr) return false;
    (page.*row.action)(row.id);
    return true;
  }
  return false;
}

struct Control {
  std::string id;
  HWND window = nullptr;
  ControlKind kind = ControlKind::Other;
  std::string textKey;
  std::string tipKey;
  // The text last set through the set; none before.
  std::optional<std::string> text;
};

// Where a placed control goes, in its parent's coordinates. A control whose
// height the layout does not give (a drop-down box with its open list) is
// compared by position and width only.
struct ControlPlace {
  Rect rect;
  bool heightCounts = true;
};

class ControlSet {
 public:
  // Makes the control as a child of `parent`. One that cannot be made is
  // not kept, and the first such failure is what failure() tells.
  HWND add(HWND parent, const NewControl& wanted);
  const Error& failure() const { return failed_; }

  const Control* find(std::string_view id) const;
  const Control* find(HWND window) const;
  // Null when there is no such control.
  HWND window(std::string_view id) const;
  const std::vector<Control>& all() const { return controls_; }
  // The parent went and took its children with it.
  void forgetWindows();

  // The natural size in 96-DPI units, from `measureNow` the first time;
  // a label or push button with the text of one measured already takes
  // that one's size.
  Size measure(std::string_view id, const std::function<Size(const Control&)>& measureNow) const;
  void dropMeasures() { measured_.clear(); }
  // For a control whose size depends on more than its text and font.
  void dropMeasure(std::string_view id);
  // Sets the text of a control (or of any window) and drops its size. A
  // control that has the text already is left alone and keeps its size:
  // each text is set and measured once. (Only the program sets the texts
  // of the controls it sets here.)
  void setText(HWND window, const std::string& text);
  // Every control with a text key takes its text from the current language.
  void relabel();

  // Moves every control that `placed` names to the place `where` gives for
  // its rectangle; controls already there are left alone, so that they do
  // not flicker. The old pixels are not moved along: the controls paint
  // themselves anew. True when any control moved.
  bool place(const Placement& placed,
             const std::function<ControlPlace(const Control&, const Rect&)>& where);

 private:
  Control* findMutable(HWND window);
  // The size of another control of the same kind and text, when that one
  // has been measured and its size follows from the text alone.
  std::optional<Size> measuredTwin(const Control& control) const;

  std::vector<Control> controls_;
  mutable std::map<std::string, Size, std::less<>> measured_;
  Error failed_;
};

}  // namespace vexo::gui
