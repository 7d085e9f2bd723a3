/*
 * Tests of ChecklistModel, which turns a probe session's checks and results into table rows with
 * status, item and result text, gives each cell a text colour, and tells a listener when rows
 * change. Each test builds a session with NewSession and hands it to the model through setSession.
 * It then reads cells with value and styleCell. Results are written straight into the shared
 * session and read back with no further call, so the model reads the session each time it is
 * asked. SetUp and TearDown both switch back to English.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "gui/check_page/checklist_model.h"
#include "gui/support/page_fakes.h"
#include "i18n/i18n.h"
#include "probe/session.h"

namespace vexo::gui::testing {
namespace {

class ChecklistModelTest : public ::testing::Test {
 protected:
  // Use gives a falsy value when the switch works. Resetting before and after each test keeps a
  // switch to another language from leaking into the next test.
  void SetUp() override { EXPECT_FALSE(i18n::Use("en")); }
  void TearDown() override { EXPECT_FALSE(i18n::Use("en")); }

  // Starts with no colour and lets styleCell fill one in, so nullopt means the cell keeps the
  // table's normal colour.
  std::optional<Rgb> colour(std::size_t row, int column) {
    CellStyle style{row, column, std::nullopt};
    model.styleCell(style);
    return style.textColour;
  }

  ChecklistModel model;
};

TEST_F(ChecklistModelTest, BeforeTheFirstRunTheTableIsEmptyAndUncoloured) {
  EXPECT_EQ(model.rowCount(), 0u);
  EXPECT_EQ(model.value(0, kColumnStatus), "");
  EXPECT_EQ(colour(0, kColumnStatus), std::nullopt);
}

TEST_F(ChecklistModelTest, AFreshSessionIsPendingInTheNormalColourExceptItsBrokenItems) {
  config::Check broken = item("tcp", "nas", 2);
  // A tcp item given no port carries a Problem, and that makes its row start as Fail instead of
  // Pending.
  ASSERT_FALSE(broken.Problem.empty());
  auto session = std::make_shared<probe::Session>(
      probe::NewSession("Office", {item("ping", "192.168.1.1", 1, "Gateway"), broken}));
  model.setSession(session);

  EXPECT_EQ(model.rowCount(), 2u);
  EXPECT_EQ(model.value(0, kColumnStatus), "○ Pending");
  EXPECT_EQ(model.value(0, kColumnItem), "[Ping] Gateway (192.168.1.1)");
  EXPECT_EQ(model.value(0, kColumnResult), "");
  for (int column : {kColumnStatus, kColumnItem, kColumnResult})
    EXPECT_EQ(colour(0, column), std::nullopt) << column;

  EXPECT_EQ(model.value(1, kColumnStatus), "✘ Fail");
  EXPECT_EQ(model.value(1, kColumnItem), "[TCP] nas");
  EXPECT_EQ(model.value(1, kColumnResult), "Item 2: tcp is missing port");
  // The fail colour marks the status and result cells, while the item cell stays in the normal
  // colour.
  EXPECT_EQ(colour(1, kColumnStatus), (Rgb{196, 30, 30}));
  EXPECT_EQ(colour(1, kColumnResult), (Rgb{196, 30, 30}));
  EXPECT_EQ(colour(1, kColumnItem), std::nullopt);

  // Outside the table nothing is read.
  EXPECT_EQ(model.value(2, kColumnStatus), "");
  EXPECT_EQ(colour(2, kColumnStatus), std::nullopt);
}

TEST_F(ChecklistModelTest, EachStatusHasItsMarkTextAndColourButTheItemColumnNever) {
  struct Case {
    probe::Status status;
    std::string cell;
    std::optional<Rgb> colour;
  };
  const Case cases[] = {
      {probe::Status::Pending, "○ Pending", std::nullopt},
      {probe::Status::Running, "… Testing", Rgb{0, 90, 180}},
      {probe::Status::Pass, "✔ Pass", Rgb{16, 124, 16}},
      {probe::Status::Warn, "! Warning", Rgb{192, 106, 0}},
      {probe::Status::Fail, "✘ Fail", Rgb{196, 30, 30}},
      {probe::Status::Stopped, "■ Stopped", Rgb{112, 112, 112}},
  };
  auto session = std::make_shared<probe::Session>(
      probe::NewSession("Office", {item("ping", "nas"), item("dns", "example.test", 2)}));
  model.setSession(session);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    // Writes the result as status, summary and record. No setSession call follows because the
    // model reads the same shared session.
    session->Results[1] = {c.status, "192.0.2.10", dnsRecord(session->Checks[1])};
    EXPECT_EQ(model.value(1, kColumnStatus), c.cell);
    EXPECT_EQ(model.value(1, kColumnResult), "192.0.2.10");
    EXPECT_EQ(colour(1, kColumnStatus), c.colour);
    EXPECT_EQ(colour(1, kColumnResult), c.colour);
    EXPECT_EQ(colour(1, kColumnItem), std::nullopt);
    // The other row keeps its own state.
    EXPECT_EQ(colour(0, kColumnStatus), std::nullopt);
  }
}

TEST_F(ChecklistModelTest, StatusTextsAndSummariesFollowTheLanguage) {
  auto session =
      std::make_shared<probe::Session>(probe::NewSession("Office", {item("ping", "nas")}));
  // A Stopped result with an empty summary makes the result column fall back to the status word,
  // which also follows the language.
  session->Results[0] = {probe::Status::Stopped, "", {}};
  model.setSession(session);
  EXPECT_EQ(model.value(0, kColumnResult), "Stopped");
  ASSERT_FALSE(i18n::Use("id"));
  EXPECT_EQ(model.value(0, kColumnStatus), "■ Dihentikan");
  EXPECT_EQ(model.value(0, kColumnResult), "Dihentikan");
}

TEST_F(ChecklistModelTest, AnnouncesChangesToItsListener) {
  RecordingListener table;
  model.publishRowsReset();  // Nobody listens yet: nothing happens.
  model.setListener(&table);
  model.publishRowsReset();
  model.publishRowChanged(3);
  // After the listener is cleared with nullptr, row 4's change is announced to no one, so only two
  // events are recorded.
  model.setListener(nullptr);
  model.publishRowChanged(4);
  EXPECT_EQ(table.events, (std::vector<std::string>{"reset", "row 3"}));
}

}  // namespace
}  // namespace vexo::gui::testing
