/*
 * Turns the shared session's items and results into the checklist table's cell texts and colours,
 * reading the session on each call rather than copying it. The page changes results in the session
 * and then calls the publish methods, which pass the row notices on to the listener when one is
 * set. Status colours come from a table indexed by the status's numeric value.
 */
#include "gui/check_page/checklist_model.h"

#include <utility>

#include "render/report.h"

namespace vexo::gui {
namespace {

// Each status's colour, in the order of the statuses; Pending keeps the
// normal colour.
struct StatusColour {
  probe::Status status;
  std::optional<Rgb> colour;
};
constexpr std::array<StatusColour, 6> kStatusColours{{
    {probe::Status::Pending, std::nullopt},
    {probe::Status::Running, Rgb{0, 90, 180}},
    {probe::Status::Pass, Rgb{16, 124, 16}},
    {probe::Status::Warn, Rgb{192, 106, 0}},
    {probe::Status::Fail, Rgb{196, 30, 30}},
    {probe::Status::Stopped, Rgb{112, 112, 112}},
}};
// Checked at compile time: entry i must hold the status whose value is i, and Stopped must be the
// last status, so that `statusColour` can index the table directly.
constexpr bool coloursInOrder() {
  for (std::size_t i = 0; i < kStatusColours.size(); ++i) {
    if (static_cast<std::size_t>(kStatusColours[i].status) != i) return false;
  }
  return static_cast<std::size_t>(probe::Status::Stopped) + 1 == kStatusColours.size();
}
static_assert(coloursInOrder(), "one colour per status, in the order of the statuses");

}  // namespace

std::optional<Rgb> statusColour(probe::Status status) {
  auto index = static_cast<std::size_t>(status);
  // An index past the table gives the normal colour rather than reading outside it.
  return index < kStatusColours.size() ? kStatusColours[index].colour : std::nullopt;
}

std::string statusCellText(probe::Status status) {
  // Appended piece by piece: the chained form trips a false -Wrestrict
  // warning of GCC 12.
  std::string text(probe::Mark(status));
  text += ' ';
  text += render::statusText(status);
  return text;
}

std::vector<std::string> allStatusCellTexts() {
  std::vector<std::string> texts;
  for (const StatusColour& entry : kStatusColours)
    texts.push_back(statusCellText(entry.status));
  return texts;
}

void ChecklistModel::setSession(std::shared_ptr<const probe::Session> session) {
  session_ = std::move(session);
}

std::size_t ChecklistModel::rowCount() const {
  return session_ ? session_->Checks.size() : 0;
}

std::string ChecklistModel::value(std::size_t row, int column) const {
  // Rows are checked against both vectors, so a row beyond either gives an empty cell; any column
  // other than Status and Item shows the result summary.
  if (!session_ || row >= session_->Checks.size() || row >= session_->Results.size()) return {};
  const config::Check& item = session_->Checks[row];
  const probe::Result& result = session_->Results[row];
  switch (column) {
    case kColumnStatus:
      return statusCellText(result.Status);
    case kColumnItem: {
      std::string text = "[";
      text += probe::TypeLabel(item);
      text += "] ";
      text += render::target(item);
      return text;
    }
    default:
      return render::summary(result);
  }
}

void ChecklistModel::styleCell(CellStyle& style) const {
  if (!session_ || style.row >= session_->Results.size()) return;
  if (style.column != kColumnStatus && style.column != kColumnResult) return;
  // Only the Status and Result cells are coloured; a Pending row keeps the normal colour because
  // its entry has none.
  if (auto colour = statusColour(session_->Results[style.row].Status)) style.textColour = colour;
}

void ChecklistModel::publishRowChanged(std::size_t row) {
  if (listener_) listener_->rowChanged(row);
}

void ChecklistModel::publishRowsReset() {
  if (listener_) listener_->rowsReset();
}

}  // namespace vexo::gui
