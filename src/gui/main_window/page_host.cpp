/*
 * Implements the page host by forwarding each request to the window it holds, turning the window's
 * optional collection into a pointer that is null before the first.
 */
#include "gui/main_window/page_host.h"

#include "gui/main_window/logic.h"

namespace vexo::gui {

const app::Options& WindowPageHost::options() const {
  return window_.opts();
}

const netinfo::Info* WindowPageHost::lastInfo() const {
  const auto& info = window_.info();
  return info ? &*info : nullptr;
}

void WindowPageHost::flash(const std::string& text) {
  window_.flash(text);
}

void WindowPageHost::status(const std::string& text) {
  window_.status(text);
}

void WindowPageHost::copy(const std::string& text) {
  window_.copy(text);
}

}  // namespace vexo::gui
