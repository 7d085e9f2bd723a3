/*
 * Builds the main window's view and logic. When check-page services are given, it also builds the
 * check page's logic, connects it to the window's logic in both directions, and supplies a factory
 * that makes, styles and connects the page's view on demand. Ownership of both logics passes to
 * the window in `open`.
 */
#include "gui/program/window_windows.h"

#include <utility>

#include "gui/check_page/logic.h"
#include "gui/check_page/view_windows.h"
#include "gui/main_window/logic.h"

namespace vexo::gui {

WithError<std::unique_ptr<MainWindow>> openMainWindow(
    const WindowServices& services, WindowQueue& queue, std::optional<CheckPageServices> checkPage,
    app::Options opts, MainWindow::Startup startup, const Appearance* appearance) {
  std::unique_ptr<MainWindow> window = MainWindow::make(queue, appearance);
  auto logic = std::make_unique<WindowLogic>(*window, services, std::move(opts));
  CheckPageParts page;
  if (checkPage) {
    auto pageLogic = std::make_unique<CheckPageLogic>(*checkPage);
    // These references stay valid after the unique pointers move into `page.logic` and
    // `window->open`, because moving a unique pointer does not move the object.
    CheckPageLogic& pageRef = *pageLogic;
    MainWindow& view = *window;
    pageRef.connect(*logic);
    logic->connect(pageRef);
    // A run asked for before the page was shown (Copy All) shows on the
    // page's view, made for it behind the first tab.
    pageRef.makeViewWith([&view] { view.makeCheckPage(); });
    const Appearance& look = appearance != nullptr ? *appearance : systemAppearance();
    // Called with the container, control id and font. On success it applies the appearance,
    // connects the view to the page logic and shows the logic's state on it. On failure it returns
    // the error without a view.
    page.makeView = [&pageRef, &look](HWND container, int controlId,
                                      HFONT font) -> WithError<std::unique_ptr<PageWindow>> {
      auto made = CheckPageWindow::create(container, controlId, font);
      if (made.error) return {nullptr, made.error};
      made.value->setAppearance(look);
      made.value->connect(pageRef);
      pageRef.showOn(*made.value);
      return {std::move(made.value), {}};
    };
    page.logic = std::move(pageLogic);
  }
  // On failure the window built here is destroyed and only the error returns.
  if (Error e = window->open(std::move(logic), std::move(page), startup)) return {nullptr, e};
  return {std::move(window), {}};
}

}  // namespace vexo::gui
