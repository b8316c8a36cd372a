// The virtual card grid in a 600 px touch list: rows made near the view only,
// spacer rows that keep the whole extent, the card cache, filters, leaving the
// tree and the metric sample.
#include "kit/virtual_collection_grid.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QPointer>
#include <cmath>

#include "net/connection_services.h"
#include "runtime/scene_tree.h"
#include "kit/touch_scroll.h"

namespace zbk::ui {
namespace {

using rt::Control;

constexpr double FRAME = 1.0 / 60.0;

class Samples : public MetricRecorder {
 public:
  void record(const QString& kind, const QJsonObject& values) override { taken.push_back({kind, values}); }
  std::vector<std::pair<QString, QJsonObject>> taken;
};

// 1000 records in 4 columns of 200 px cards without gaps: 250 rows, 50000 px.
class Grid : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualCollectionGrid::set_metrics(&samples);
    tree.set_viewport_size(QSizeF(400, 600));
    list = tree.root()->add_child(std::make_unique<TouchScroll>());
    list->set_position(QPointF(0, 0));
    list->set_size(QSizeF(400, 600));
    grid = list->add_child(std::make_unique<VirtualCollectionGrid>());
    grid->set_columns(4);
    grid->card_height = 200;
    grid->add_theme_constant_override("v_separation", 0);
    grid->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
    QVariantList records;
    for (int i = 0; i < 1000; ++i) records << i;
    grid->configure(records, [this](const QVariant& record) {
      auto card = std::make_unique<Control>();
      card->set_meta("record", record);
      card->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
      ++made;
      return card;
    });
    frame();
  }
  void TearDown() override { VirtualCollectionGrid::set_metrics(nullptr); }

  void frame(int n = 1) {
    for (int i = 0; i < n; ++i) tree.step(FRAME);
  }
  // Scrolls by code and lets the grid's 0.05 s check see it.
  void scroll_to(double y) {
    list->set_scroll_vertical(y);
    frame(4);
  }
  // The cards in the grid now, by record, in order.
  std::vector<int> shown() const {
    std::vector<int> out;
    for (rt::Node* n : grid->children()) {
      if (n->has_meta("record")) out.push_back(n->get_meta("record").toInt());
    }
    return out;
  }
  Control* card_of(int record) const {
    for (rt::Node* n : grid->children()) {
      if (n->get_meta("record", -1).toInt() == record) return qobject_cast<Control*>(n);
    }
    return nullptr;
  }
  static std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i < to; ++i) v.push_back(i);
    return v;
  }

  rt::SceneTree tree;
  TouchScroll* list = nullptr;
  VirtualCollectionGrid* grid = nullptr;
  Samples samples;
  int made = 0;
};

TEST_F(Grid, ShowsEightRowsAndKeepsTheWholeExtent) {
  EXPECT_EQ(grid->first_row(), 0);
  EXPECT_EQ(grid->last_row(), 8);  // 3 in view and 5 below
  EXPECT_EQ(shown(), range(0, 32));
  EXPECT_EQ(made, 32);
  EXPECT_DOUBLE_EQ(grid->combined_minimum_size().height(), 50000);
  EXPECT_DOUBLE_EQ(list->max_scroll().height(), 49400);

  // Row 20 at the top: rows 18 to 25, below a spacer row of 18 rows.
  scroll_to(4000);
  EXPECT_EQ(grid->first_row(), 18);
  EXPECT_EQ(grid->last_row(), 26);
  EXPECT_EQ(shown(), range(72, 104));
  EXPECT_DOUBLE_EQ(grid->combined_minimum_size().height(), 50000);
  int spacers = 0;
  for (rt::Node* n : grid->children()) {
    if (!n->has_meta(VirtualCollectionGrid::SPACER_MARK)) continue;
    ++spacers;
    auto* s = qobject_cast<Control*>(n);
    EXPECT_EQ(s->mouse_filter(), Control::MouseFilter::IGNORE);
    EXPECT_EQ(s->custom_minimum_size().width(), 1);
  }
  EXPECT_EQ(spacers, 8);  // a row above and a row below, one per column
  EXPECT_DOUBLE_EQ(qobject_cast<Control*>(grid->child(0))->custom_minimum_size().height(), 3600);
  // The list is where it was told to be; its first card lies where row 18 belongs.
  tree.update_layout();
  EXPECT_DOUBLE_EQ(card_of(72)->global_rect().top(), 18 * 200 - 4000);
}

TEST_F(Grid, CardsScrolledAwayAreKeptOutOfTheTreeAndReused) {
  const QPointer<Control> first = card_of(0);
  ASSERT_TRUE(first);
  scroll_to(4000);
  ASSERT_TRUE(first);  // not freed
  EXPECT_FALSE(first->is_inside_tree());
  EXPECT_EQ(made, 64);
  scroll_to(0);
  EXPECT_EQ(made, 64);
  EXPECT_EQ(card_of(0), first.data());
  EXPECT_TRUE(first->is_inside_tree());

  // A card freed elsewhere is made again.
  card_of(5)->free();
  scroll_to(4000);
  scroll_to(0);
  EXPECT_EQ(made, 65);
  EXPECT_NE(card_of(5), nullptr);
}

TEST_F(Grid, TheCacheNeverHoldsMoreThanItsLimitAndDropsTheOldestFirst) {
  const QPointer<Control> first = card_of(0);
  QPointer<Control> recent;
  for (double y = 1600; y <= 49400; y += 1600) {
    scroll_to(y);
    EXPECT_LE(grid->cached_count(), VirtualCollectionGrid::KEEP);
    if (y == 1600 * 28) recent = card_of(shown().front());
  }
  EXPECT_EQ(grid->cached_count(), VirtualCollectionGrid::KEEP);
  EXPECT_FALSE(first);  // cached first, dropped first
  EXPECT_TRUE(recent);  // cached late, still kept
  const int before = made;
  scroll_to(0);
  EXPECT_EQ(made, before + 32);
}

TEST_F(Grid, AFilterGoesBackToTheTopAndKeepsOnlyItsRecords) {
  scroll_to(4000);
  const int before = made;
  grid->filter_records([](const QVariant& r) { return r.toInt() % 2 == 0; });
  frame();
  EXPECT_EQ(list->scroll_vertical(), 0);
  EXPECT_EQ(grid->filtered().size(), 500u);
  std::vector<int> evens;
  for (int i = 0; i < 64; i += 2) evens.push_back(i);
  EXPECT_EQ(shown(), evens);
  EXPECT_EQ(made, before + 16);  // 0 to 31 were cached from the start
  EXPECT_DOUBLE_EQ(grid->combined_minimum_size().height(), 125 * 200);

  // Filtered down to less than a row: one short row, no fillers needed below.
  grid->filter_records([](const QVariant& r) { return r.toInt() < 3; });
  frame();
  EXPECT_EQ(shown(), range(0, 3));
  EXPECT_EQ(grid->child_count(), 3);
}

TEST_F(Grid, TheLastRowMayBeShort) {
  grid->filter_records([](const QVariant& r) { return r.toInt() != 30; });  // 999 records
  frame();
  EXPECT_EQ(grid->child_count(), 32 + 4);  // rows 0 to 7 and a spacer row below
  grid->set_columns(5);                    // 199 full rows of 5 and one of 4
  grid->invalidate_geometry();
  scroll_to(199 * 200 - 600);
  EXPECT_EQ(grid->first_row(), 194);
  EXPECT_EQ(grid->last_row(), 200);
  EXPECT_EQ(shown().size(), 5u * 5 + 4);
  EXPECT_EQ(shown().back(), 999);
  EXPECT_EQ(grid->child_count(), 5 + 29);  // a spacer row above, none below
  EXPECT_DOUBLE_EQ(grid->combined_minimum_size().height(), 200 * 200);
}

TEST_F(Grid, AHiddenGridChecksNothingAndLeavingTheTreeFreesItsCache) {
  list->hide();
  scroll_to(4000);
  EXPECT_EQ(grid->first_row(), 0);
  list->show();
  frame(4);
  EXPECT_EQ(grid->first_row(), 18);

  const QPointer<Control> away = card_of(72);
  scroll_to(0);
  const QPointer<Control> on_screen = card_of(0);
  ASSERT_TRUE(away);
  std::unique_ptr<rt::Node> loose = list->remove_child(grid);
  EXPECT_FALSE(away);
  EXPECT_TRUE(on_screen);
  EXPECT_EQ(grid->cached_count(), 32);  // the shown cards stay
  list->add_child(std::move(loose));
  frame(4);
  EXPECT_EQ(card_of(0), on_screen.data());
}

TEST_F(Grid, EachUpdateRecordsItsSample) {
  ASSERT_FALSE(samples.taken.empty());
  const auto& [kind, values] = samples.taken.front();
  EXPECT_EQ(kind, "catalog_rows_created");
  EXPECT_EQ(values.value("cards").toInt(), 32);
  EXPECT_EQ(values.value("known_items").toInt(), 1000);
  ASSERT_TRUE(values.value("local_ms").isDouble());
  EXPECT_GE(values.value("local_ms").toDouble(), 0);
  const size_t count = samples.taken.size();
  frame(10);  // the same rows: nothing is made, nothing recorded
  EXPECT_EQ(samples.taken.size(), count);
}

TEST_F(Grid, ConfigureDropsTheCardsOfThePreviousRecords) {
  const QPointer<Control> old_card = card_of(0);
  QVariantList others;
  for (int i = 0; i < 10; ++i) others << 500 + i;
  grid->configure(others, [this](const QVariant& record) {
    auto card = std::make_unique<Control>();
    card->set_meta("record", record);
    ++made;
    return card;
  });
  frame();
  EXPECT_FALSE(old_card);
  EXPECT_EQ(shown(), range(500, 510));
}

}  // namespace
}  // namespace zbk::ui
