#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/session.h"

// The check page's checklist table: one row per item of the session on
// display. The model keeps no copy of the results; the page writes them into
// the session and tells the model which rows to read again. Used on the
// user-interface thread only.
namespace vexo::gui {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The text colour of a status's cells; none for the table's normal colour.
std::optional<Rgb> statusColour(probe::Status status);

// A Status cell: the status's mark, a blank and its word in the current
// language. The mark and the word always stand together, so that no status
// is told by its colour alone.
std::string statusCellText(probe::Status status);
// The Status cell of every status, in the order of the statuses; the Status
// column is made as wide as the widest of them.
std::vector<std::string> allStatusCellTexts();

enum ChecklistColumn : int { kColumnStatus = 0, kColumnItem = 1, kColumnResult = 2 };
inline constexpr int kChecklistColumns = 3;
// The message keys of the column titles, in column order.
inline constexpr std::array<std::string_view, kChecklistColumns> kChecklistTitleKeys{
    "check.col_status", "check.col_item", "check.col_result"};

// What the table view needs to hear: the rows it must read again.
class ChecklistListener {
 public:
  virtual ~ChecklistListener() = default;
  virtual void rowChanged(std::size_t row) = 0;
  // Everything changed, the number of rows too.
  virtual void rowsReset() = 0;
};

// One cell about to be drawn. The model may set its text colour; a cell
// whose colour stays empty is drawn in the table's normal colours.
struct CellStyle {
  std::size_t row = 0;
  int column = 0;
  std::optional<Rgb> textColour;
};

class ChecklistModel {
 public:
  // The session to show from now on; none shows no rows. The model holds
  // it for reading only.
  void setSession(std::shared_ptr<const probe::Session> session);
  // The table view that hears the changes; null for none. It must stay
  // alive while set.
  void setListener(ChecklistListener* listener) { listener_ = listener; }

  std::size_t rowCount() const;
  // A cell's text, in the current language; empty outside the table.
  std::string value(std::size_t row, int column) const;
  // Colours the Status and Result cells by the row's status.
  void styleCell(CellStyle& style) const;

  void publishRowChanged(std::size_t row);
  void publishRowsReset();

 private:
  std::shared_ptr<const probe::Session> session_;
  ChecklistListener* listener_ = nullptr;
};

}  // namespace vexo::gui
