/*
 * Keeps a page's child controls in a vector, made through add and found by layout id or window
 * handle with linear searches. Sizes are cached in measured_ by id. setText drops a control's
 * entry when its text really changes, and measure refills it from a measured twin of the same kind
 * and text, or from the caller's function. relabel goes through setText, so texts that stay the
 * same keep their sizes. place moves only controls whose rectangle differs, and reports whether
 * any moved.
 */
#include "gui/toolkit/control_set_windows.h"

#include "base/win_util_windows.h"
#include "gui/toolkit/controls_windows.h"
#include "i18n/i18n.h"

namespace vexo::gui {

HWND ControlSet::add(HWND parent, const NewControl& wanted) {
  // Made at zero size, since place gives the real rectangle later. The number goes in the HMENU
  // slot, which is a child window's identifier, so the control's notifications carry it.
  HWND control =
      ::CreateWindowExW(wanted.extended, wanted.className, L"", wanted.style, 0, 0, 0, 0, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(wanted.number)),
                        ::GetModuleHandleW(nullptr), wanted.createParam);
  if (control == nullptr) {
    // Only the first failure is kept; later ones still return null but leave failed_ alone.
    if (!failed_) {
      failed_ = lastError(("CreateWindowExW(" + std::string(wanted.id) + ")").c_str());
    }
    return nullptr;
  }
  // The text starts unset, so the first setText always goes through, even for an empty text.
  controls_.push_back({.id = std::string(wanted.id),
                       .window = control,
                       .kind = wanted.kind,
                       .textKey = std::string(wanted.textKey),
                       .tipKey = std::string(wanted.tipKey),
                       .text = std::nullopt});
  // Set after the push so that setText finds the control and records the caption as its text.
  if (!wanted.caption.empty()) setText(control, std::string(wanted.caption));
  return control;
}

const Control* ControlSet::find(std::string_view id) const {
  for (const Control& c : controls_) {
    if (c.id == id) return &c;
  }
  return nullptr;
}

const Control* ControlSet::find(HWND window) const {
  for (const Control& c : controls_) {
    if (c.window == window) return &c;
  }
  return nullptr;
}

HWND ControlSet::window(std::string_view id) const {
  const Control* c = find(id);
  return c ? c->window : nullptr;
}

void ControlSet::forgetWindows() {
  for (Control& c : controls_)
    c.window = nullptr;
}

Size ControlSet::measure(std::string_view id,
                         const std::function<Size(const Control&)>& measureNow) const {
  const Control* c = find(id);
  // An unknown control, or one whose window was forgotten, measures as an empty Size, and nothing
  // is cached for it.
  if (c == nullptr || c->window == nullptr) return {};
  // Every layout pass asks again; the sizes change only with the texts, the
  // font and the DPI.
  if (const auto known = measured_.find(id); known != measured_.end()) return known->second;
  // A twin's size is cached under this id as well, so later passes take the direct cache hit.
  const std::optional<Size> twin = measuredTwin(*c);
  const Size size = twin ? *twin : measureNow(*c);
  measured_.emplace(std::string(id), size);
  return size;
}

Control* ControlSet::findMutable(HWND window) {
  for (Control& c : controls_) {
    if (c.window == window) return &c;
  }
  return nullptr;
}

std::optional<Size> ControlSet::measuredTwin(const Control& control) const {
  // Labels and push buttons are measured by their text in the page's one
  // font: the copy button of every row takes the size of the first.
  if (!control.text ||
      (control.kind != ControlKind::Label && control.kind != ControlKind::Button)) {
    // A control that was never given a text has no twin.
    return std::nullopt;
  }
  for (const Control& other : controls_) {
    // The first measured control of the same kind and text wins: three copy buttons that read the
    // same take the size of whichever was measured first.
    if (&other == &control || other.kind != control.kind || other.text != control.text) continue;
    if (const auto known = measured_.find(other.id); known != measured_.end()) return known->second;
  }
  return std::nullopt;
}

void ControlSet::dropMeasure(std::string_view id) {
  if (const auto known = measured_.find(id); known != measured_.end()) measured_.erase(known);
}

void ControlSet::setText(HWND window, const std::string& text) {
  Control* c = findMutable(window);
  // A window outside the set has no remembered text, so its text is always set.
  if (c != nullptr && c->text == text) return;
  const std::wstring wide = win::widen(text);
  ::SetWindowTextW(window, wide.c_str());
  // Windows outside the set get their text but are not tracked.
  if (c == nullptr) return;
  c->text = text;
  // Dropped only on a real change; erasing a missing key does nothing.
  measured_.erase(c->id);
}

void ControlSet::relabel() {
  for (const Control& c : controls_) {
    // Controls made with a caption and no key keep their caption.
    if (!c.textKey.empty()) setText(c.window, i18n::T(c.textKey));
  }
}

bool ControlSet::place(const Placement& placed,
                       const std::function<ControlPlace(const Control&, const Rect&)>& where) {
  bool moved = false;
  for (const Control& c : controls_) {
    const auto found = placed.find(c.id);
    if (found == placed.end() || c.window == nullptr) continue;
    const ControlPlace to = where(c, found->second);
    const Rect& r = to.rect;
    RECT now{};
    ::GetWindowRect(c.window, &now);
    ::MapWindowPoints(nullptr, ::GetParent(c.window), reinterpret_cast<POINT*>(&now), 2);
    // A drop-down given a layout height of 200 whose window is 24 high would otherwise count as
    // misplaced on every pass; with heightCounts false the heights are not compared.
    const bool sameHeight = !to.heightCounts || now.bottom - now.top == r.height;
    if (now.left == r.x && now.top == r.y && now.right - now.left == r.width && sameHeight) {
      continue;
    }
    ::SetWindowPos(c.window, nullptr, r.x, r.y, r.width, r.height,
                   SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
    moved = true;
  }
  return moved;
}

}  // namespace vexo::gui
