/*
 * Keeps the progress line from rewriting text it already shows, and builds that text by counting
 * the run's ended and running items.
 */
#include "app/progress.h"

#include <cstdint>

#include "i18n/i18n.h"

namespace vexo::app {

void ProgressLine::show(const std::string& text) {
  if (!line_) return;
  std::lock_guard lock(mutex_);
  if (text == shown_) return;
  shown_ = text;
  line_->show(text);
}

void ProgressLine::clear() {
  show({});
}

std::string runProgress(const std::vector<probe::Result>& results, bool stopping) {
  std::int64_t done = 0;
  std::int64_t running = 0;
  for (const probe::Result& result : results) {
    // Items that have neither ended nor are running count only in the total: five results with two
    // ended and one running give 2, 5 and 1.
    if (probe::Done(result.Status)) {
      ++done;
    } else if (result.Status == probe::Status::Running) {
      ++running;
    }
  }
  const auto total = static_cast<std::int64_t>(results.size());
  return i18n::T(stopping ? "cli.progress.stopping" : "cli.progress.testing", done, total, running);
}

}  // namespace vexo::app
