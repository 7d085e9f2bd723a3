#pragma once

#include "gui/toolkit/services.h"
#include "netinfo/info.h"
#include "probe/runner.h"

// What the check page's logic needs from the world: the toolkit's services,
// a collection of this computer's adapters and the tests it runs.
namespace vexo::gui {

// Collects this computer's adapters for the items' placeholders when the
// window has no collection yet. Called on the user-interface thread.
class LocalNetwork {
 public:
  virtual ~LocalNetwork() = default;
  virtual netinfo::Info collectLocal() = 0;
};

// The page's collaborators, made once by the program; all must outlive the
// page. The run task and the work it posts refer to the page, so the poster
// must run nothing once the page is gone.
struct CheckPageServices {
  Clock& clock;
  Tasks& tasks;
  UiPoster& ui;
  LocalNetwork& network;
  probe::Probes& probes;
};

}  // namespace vexo::gui
