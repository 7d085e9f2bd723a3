#pragma once

#include <memory>
#include <optional>

#include "app/options.h"
#include "base/error.h"
#include "gui/check_page/services.h"
#include "gui/main_window/services.h"
#include "gui/main_window/view_windows.h"
#include "gui/toolkit/appearance_windows.h"

namespace vexo::gui {

// The window as the program puts it together: the main window's logic and
// the check page's, made up front and connected each to the other, and the
// main window's view over them, which makes the check page's own view when
// the page is first shown or a run needs it. `queue` is the services' `ui`;
// without `checkPage` the window has no check page. Everything given must
// outlive the window; the timers must stop before it goes.
WithError<std::unique_ptr<MainWindow>> openMainWindow(
    const WindowServices& services, WindowQueue& queue, std::optional<CheckPageServices> checkPage,
    app::Options opts, MainWindow::Startup startup, const Appearance* appearance = nullptr);

}  // namespace vexo::gui
