// The gift picker and its tiles: the dialog's texts and parts, prices the
// balance does not cover (red, veiled, still pickable), the warm-up before the
// caller hears of a pick, closing without a pick, and what a tile draws.
#include "kit/gift_box.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <optional>

#include "core/gift_catalog.h"
#include "runtime/canvas_command.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "screen_fixture.h"
#include "support/fake_remote_art.h"
#include "kit/asset_warmup.h"
#include "kit/dialogs.h"
#include "kit/gift_tile.h"
#include "kit/touch_scroll.h"
#include "kit/virtual_collection_grid.h"

namespace zbk::ui {
namespace {

using testing::FakeRemoteArt;
using testing::Look;
using testing::ScreenStage;
namespace cmd = rt::cmd;

// Frames that each Picker runs after opening, before a test reads its layout or presses a tile.
constexpr int OPENED = 20;

// Walks the tree depth first, a parent before its children and siblings in child order. The
// comparison of tiles with the catalogue's order depends on this.
template <class T>
void collect(rt::Node* n, std::vector<T*>& out) {
  if (auto* t = qobject_cast<T*>(n)) out.push_back(t);
  for (rt::Node* c : n->children()) collect(c, out);
}
template <class T>
std::vector<T*> all_of(rt::Node* n) {
  std::vector<T*> out;
  collect(n, out);
  return out;
}

std::vector<cmd::Text> texts(const rt::Canvas& canvas) {
  std::vector<cmd::Text> out;
  for (const rt::CanvasCommand& c : canvas.commands())
    if (const auto* t = std::get_if<cmd::Text>(&c.params)) out.push_back(*t);
  return out;
}

// Finds the first drawn text that equals s exactly, so "50" does not match a longer text that
// contains it.
std::optional<cmd::Text> text(const rt::Canvas& canvas, const QString& s) {
  for (const cmd::Text& t : texts(canvas))
    if (t.text == s) return t;
  return std::nullopt;
}

// An open gift picker on its own stage, with a record of what its caller was told. The callback
// captures this object, so it must stay where it was built.
struct Picker {
  explicit Picker(int64_t balance, QSizeF viewport = QSizeF(720, 1280), QString name = QStringLiteral("Marta"))
      : stage(viewport) {
    // The callback notes the state at the moment of the pick: whether the dialog is already hidden
    // and how many assets were requested by then. Checking after the frame could not tell which
    // came first.
    dim = GiftBox::open(stage.holder(), name, balance, [this](const QString& id) {
      picks << id;
      closed_before_pick = !dim->is_visible();
      prepared_before_pick = art.prepared.size();
    });
    stage.frames(OPENED);
  }
  // Gives an empty list once the dialog is freed. The two label getters below have no such guard
  // and need an open dialog.
  std::vector<GiftTile*> tiles() { return dim ? all_of<GiftTile>(dim) : std::vector<GiftTile*>{}; }
  rt::Label* title() { return qobject_cast<rt::Label*>(Dialogs::body_of(dim)->child(0)); }
  rt::Label* balance_line() { return qobject_cast<rt::Label*>(dim->find_child("gift_balance")); }

  Look look;
  // Members are built in this order and destroyed in reverse, so the look and the fake art service
  // exist before the stage and outlive the nodes on it.
  FakeRemoteArt art;
  ScreenStage stage;
  // Becomes null by itself when the dialog is deleted, which is how the tests see that it is gone.
  QPointer<rt::Control> dim;
  QStringList picks;
  bool closed_before_pick = false;
  // -1 means no pick was heard, as distinct from a pick with nothing prepared, which gives 0.
  qsizetype prepared_before_pick = -1;
};

TEST(GiftBox, TitleAndBalanceLineAreFilledAsPlainText) {
  struct Case {
    const char* name;
    int64_t balance;
    const char* title;
    const char* line;
  };
  const Case cases[] = {
      {"Marta", 40, "Presente para Marta", "Anima durante até 2 minutos.  Saldo: 40 moedas virtuais"},
      {"ti", 0, "Presente para ti", "Anima durante até 2 minutos.  Saldo: 0 moedas virtuais"},
      // Markup and placeholders in a name stay as typed.
      {"<b>Rui</b> %d", 1234567, "Presente para <b>Rui</b> %d",
       "Anima durante até 2 minutos.  Saldo: 1234567 moedas virtuais"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picker p(c.balance, QSizeF(720, 1280), QString::fromUtf8(c.name));
    ASSERT_NE(p.title(), nullptr);
    EXPECT_EQ(p.title()->text(), QString::fromUtf8(c.title));
    ASSERT_NE(p.balance_line(), nullptr);
    // The balance is written without digit grouping, so 1234567 appears just like that.
    EXPECT_EQ(p.balance_line()->text(), QString::fromUtf8(c.line));
    EXPECT_EQ(p.balance_line()->theme_font_size("font_size"), 20);
    EXPECT_TRUE(p.balance_line()->autowrap());
  }
}

TEST(GiftBox, ListIsAFourColumnVirtualGridOfTheAvailableGiftsInAScrollArea) {
  struct Case {
    double height;
    double list_height;
  };
  // These heights fit 0.45 of the viewport, capped at 600: 1280 gives 576 and 800 gives 360, while
  // 1600 would give 720 and is held at 600.
  for (const Case c : {Case{1280, 576}, Case{1600, 600}, Case{800, 360}}) {
    SCOPED_TRACE(c.height);
    Picker p(500, QSizeF(720, c.height));
    auto* scroll = qobject_cast<TouchScroll*>(p.dim->find_child("gift_scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_DOUBLE_EQ(scroll->custom_minimum_size().height(), c.list_height);
    EXPECT_EQ(scroll->horizontal_mode(), rt::ScrollContainer::ScrollMode::DISABLED);
    auto* grid = qobject_cast<VirtualCollectionGrid*>(p.dim->find_child("gift_grid"));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->columns(), 4);
    EXPECT_DOUBLE_EQ(grid->card_height, 150);
    EXPECT_EQ(grid->theme_constant("h_separation"), 10);
    EXPECT_EQ(grid->theme_constant("v_separation"), 10);
    // The panel is at least the social pop-ups' height.
    EXPECT_GE(Dialogs::panel_of(p.dim)->size().height(), Dialogs::social_height(p.stage.holder()) - 0.5);
  }
  Picker p(500);
  QStringList ids;
  for (GiftTile* t : p.tiles()) ids << t->gift_id;
  QStringList expected;
  for (const GiftCatalog::Gift& g : GiftCatalog::available()) expected << g.id;
  // At this size the virtual grid holds a tile for every available gift, in catalogue order, so an
  // index into tiles() is also an index into the catalogue.
  EXPECT_EQ(ids, expected);
  ASSERT_FALSE(p.tiles().empty());
  GiftTile* first = p.tiles().front();
  EXPECT_EQ(first->gift_name, GiftCatalog::available().front().name);
  EXPECT_EQ(first->cost, 50);
  // Four tiles share a row across the list's width.
  EXPECT_NEAR(p.tiles()[1]->global_rect().left() - first->global_rect().right(), 10, 1.0);
  EXPECT_DOUBLE_EQ(first->size().height(), 150);
}

TEST(GiftBox, UnaffordableTilesShowRedPricesUnderTheVeilAndStillPick) {
  // Both sides of the limit at a price of 50: 40 is too little, and a balance equal to the price
  // is enough.
  Picker poor(40);
  Picker rich(50);
  ASSERT_EQ(poor.tiles().size(), GiftCatalog::available().size());
  const QImage poor_frame = poor.stage.tree.render_image(nullptr, Qt::black);
  const QImage rich_frame = rich.stage.tree.render_image(nullptr, Qt::black);
  for (size_t i = 0; i < poor.tiles().size(); ++i) {
    GiftTile* t = poor.tiles()[i];
    SCOPED_TRACE(t->gift_id.toStdString());
    EXPECT_FALSE(t->affordable);
    EXPECT_TRUE(rich.tiles()[i]->affordable);
    const std::optional<cmd::Text> price = text(t->recorded(), "50");
    ASSERT_TRUE(price.has_value());
    EXPECT_EQ(price->color, UIKit::RED);
    EXPECT_EQ(text(rich.tiles()[i]->recorded(), "50")->color, UIKit::GOLD);
    // The veil: the card's face is darker than the same card affordable.
    const QPoint probe = (t->global_rect().topLeft() + QPointF(12, 0.55 * t->size().height())).toPoint();
    const QColor veiled = poor_frame.pixelColor(probe), plain = rich_frame.pixelColor(probe);
    // 0.65 is what a black veil of 35 % opacity leaves: a red of 100 becomes 65. The margin of 4
    // takes up rounding in the blend.
    EXPECT_NEAR(veiled.red(), plain.red() * 0.65, 4);
    EXPECT_NEAR(veiled.blue(), plain.blue() * 0.65, 4);
  }
  // A tap on an unaffordable tile closes the picker, then hands over its id.
  GiftTile* second = poor.tiles()[1];
  // Copied before the press, because the tile is deleted along with the dialog.
  const QString id = second->gift_id;
  poor.stage.press(second);
  // The first frame after the press delivers the pick, with the dialog hidden but not yet deleted;
  // the second one removes it.
  poor.stage.frames(1);
  EXPECT_EQ(poor.picks, QStringList{id});
  EXPECT_TRUE(poor.closed_before_pick);
  poor.stage.frames(1);
  EXPECT_TRUE(poor.dim.isNull()) << "the dialog is gone";
}

TEST(GiftBox, APickWarmsTheCatalogueGiftBeforeTheCallerHearsOfIt) {
  Picker p(500);
  const QString id = p.tiles()[2]->gift_id;
  p.art.add_item("GIFT", id);
  // value() returns a copy, so the edited item has to be inserted again under the same key before
  // the service sees the change.
  QJsonObject item = p.art.items.value(FakeRemoteArt::key("GIFT", id));
  item["assets"] = QJsonObject{{"main", QJsonObject{{"id", "m1"}}}, {"animation", QJsonObject{{"id", "s1"}}}};
  item["params"] = QJsonObject{{"animation_columns", 6}, {"animation_rows", 2}};
  p.art.items.insert(FakeRemoteArt::key("GIFT", id), item);
  // Drops whatever was requested up to here, so that the count taken at the pick covers the
  // warm-up alone.
  p.art.prepared.clear();
  p.stage.press(p.tiles()[2]);
  p.stage.frames(1);
  ASSERT_EQ(p.picks, QStringList{id});
  // Both requests were made before the callback ran: the main picture first, then the animation
  // sheet. This must hold before the entries are indexed below.
  ASSERT_EQ(p.prepared_before_pick, 2);
  EXPECT_EQ(p.art.prepared[0].asset_id, "m1");
  EXPECT_EQ(p.art.prepared[0].edge, 128);
  EXPECT_TRUE(p.art.prepared[0].priority);
  EXPECT_EQ(p.art.prepared[1].asset_id, "s1");
  // The sheet's larger count is its 6 columns, and 6 x 128 = 768.
  EXPECT_EQ(p.art.prepared[1].edge, 768);
  EXPECT_TRUE(p.art.prepared[1].priority);
}

TEST(GiftBox, ClosingByTheDimOrFecharPicksNothing) {
  for (const bool by_dim : {true, false}) {
    SCOPED_TRACE(by_dim ? "dim" : "Fechar");
    Picker p(500);
    if (by_dim)
      p.stage.press(QPointF(6, 6));
    else
      p.stage.press(qobject_cast<rt::Control*>(p.dim->find_child("gift_close")));
    p.stage.frames(2);
    EXPECT_TRUE(p.picks.isEmpty());
    EXPECT_TRUE(p.dim.isNull()) << "the dialog is gone";
  }
}

TEST(GiftSheetEdge, FollowsTheLargerOfColumnsAndRowsClampedAndCapped) {
  struct Case {
    QJsonObject params;
    int edge;
  };
  // The edge is 128 px per cell along the longer side, from 128 to 1024. No params give 512, as
  // for 4 cells; 0 and -3 are raised to one cell. The text "9" is read as a number: 9 x 128 =
  // 1152, capped at 1024.
  const Case cases[] = {
      {{}, 512},
      {{{"animation_columns", 6}, {"animation_rows", 2}}, 768},
      {{{"animation_columns", 1}, {"animation_rows", 1}}, 128},
      {{{"animation_columns", 0}, {"animation_rows", -3}}, 128},
      {{{"animation_columns", 16}}, 1024},
      {{{"animation_rows", 40}}, 1024},
      {{{"animation_columns", "9"}}, 1024},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AssetWarmup::gift_sheet_edge(QJsonObject{{"id", "g"}, {"params", c.params}}), c.edge)
        << QJsonDocument(c.params).toJson(QJsonDocument::Compact).toStdString();
  }
}

// One tile alone, 200 x 150, at (100, 100).
struct TileStage {
  explicit TileStage(bool affordable, QString id = QStringLiteral("heart")) {
    auto t = std::make_unique<GiftTile>(id, QStringLiteral("Coração"), 50, affordable);
    t->set_position(QPointF(100, 100));
    t->set_size(QSizeF(200, 150));
    // The stage takes ownership of the tile; the pointer kept here is valid for as long as the
    // stage holds it.
    tile = stage.put(std::move(t));
  }
  Look look;
  FakeRemoteArt art;
  ScreenStage stage{QSizeF(400, 400)};
  GiftTile* tile = nullptr;
};

TEST(GiftTile, DrawsNameAndPriceWhereTheyBelong) {
  for (const bool affordable : {true, false}) {
    SCOPED_TRACE(affordable);
    TileStage s(affordable);
    EXPECT_EQ(s.tile->custom_minimum_size(), QSizeF(128, 150));
    const rt::Canvas& rec = s.tile->recorded();
    const std::optional<cmd::Text> name = text(rec, QStringLiteral("Coração"));
    ASSERT_TRUE(name.has_value());
    EXPECT_NEAR(name->at.y(), 0.74 * 150, 0.5);
    const double name_w = rt::Canvas::string_size(UIKit::bold_font(), QStringLiteral("Coração"), 20).width();
    // The recorded x is the text's left edge, so half the measured width is added to reach its
    // middle, which should be half of the 200 px tile.
    EXPECT_NEAR(name->at.x() + name_w / 2, 100, 1.0) << "centred across the tile";
    EXPECT_EQ(name->color, UIKit::TEXT);
    const std::optional<cmd::Text> price = text(rec, "50");
    ASSERT_TRUE(price.has_value());
    const double tw = rt::Canvas::string_size(UIKit::bold_font(), "50", 22).width();
    // The price and the 32 px kept free on its left are centred as one group. A text 24 px wide
    // makes a group of 56 that starts at 72, so the text starts at 104.
    EXPECT_NEAR(price->at.x(), 100 - (tw + 32) / 2 + 32, 0.5);
    EXPECT_NEAR(price->at.y(), 0.89 * 150, 0.5);
    EXPECT_EQ(price->color, affordable ? UIKit::GOLD : UIKit::RED);
  }
}

TEST(GiftTile, ArtIsTheCatalogueThumbnailElseTheGiftDrawnStill) {
  TileStage s(true);
  // The art's disc: 0.28 x the smaller side, centred at (w/2, 0.36 h).
  const double r = 0.28 * 150;
  // With r = 42 and the centre at (100, 54), this is a square of 84 px whose corner is at (58,
  // 12).
  const QRectF square(100 - r, 54 - r, 2 * r, 2 * r);
  auto pictures_in_square = [&] {
    int n = 0;
    for (const rt::CanvasCommand& c : s.tile->recorded().commands())
      if (const auto* im = std::get_if<cmd::Image>(&c.params)) n += im->rect == square;
    return n;
  };
  EXPECT_EQ(pictures_in_square(), 0) << "the built-in heart is shapes only";
  // A catalogue gift with art but no thumbnail: drawn by the service, not animated.
  s.art.add_item("GIFT", "heart");
  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  s.art.art.insert("heart", red);
  // Changing the fake's maps tells the tile nothing, so the test has to ask for the redraw before
  // it steps a frame.
  s.tile->queue_redraw();
  s.stage.frames(1);
  EXPECT_GT(s.art.draw_calls, 0);
  EXPECT_FALSE(s.art.last_animated);
  // Its thumbnail once there, and the service's drawing no longer asked.
  s.art.draw_calls = 0;
  s.art.thumbs.insert("heart", red);
  s.tile->queue_redraw();
  s.stage.frames(1);
  EXPECT_EQ(s.art.draw_calls, 0);
  EXPECT_EQ(pictures_in_square(), 1);
}

TEST(GiftTile, AsksForTheCatalogueMainPictureOnEnteringAndRedrawsOnReadyAssets) {
  Look look;
  FakeRemoteArt art;
  QJsonObject item = art.add_item("GIFT", "rose");
  item["assets"] = QJsonObject{{"main", QJsonObject{{"id", "m9"}}}};
  art.items.insert(FakeRemoteArt::key("GIFT", "rose"), item);
  ScreenStage stage(QSizeF(400, 400));
  stage.put(std::make_unique<GiftTile>("heart", "Coração", 50));
  // The heart is put in first, while only the rose has a catalogue item, so the single request
  // counted below can come only from the rose.
  EXPECT_TRUE(art.prepared.isEmpty()) << "no catalogue item, nothing asked";
  GiftTile* tile = stage.put(std::make_unique<GiftTile>("rose", "Rosa", 50));
  ASSERT_EQ(art.prepared.size(), 1);
  EXPECT_EQ(art.prepared[0].asset_id, "m9");
  EXPECT_EQ(art.prepared[0].edge, 128);
  stage.frames(2);
  const int before = tile->recorded().op_count();
  // The tile has already drawn itself once without the thumbnail, so an image found later must
  // come from a new drawing.
  ASSERT_GT(before, 0);
  QImage red(8, 8, QImage::Format_ARGB32);
  red.fill(Qt::red);
  art.thumbs.insert("rose", red);
  // No redraw is requested by hand here: the service's signal alone must make the tile record
  // itself again on the next frame.
  emit art.asset_ready("m9");
  stage.frames(1);
  bool has_image = false;
  for (const rt::CanvasCommand& c : tile->recorded().commands())
    has_image |= std::holds_alternative<cmd::Image>(c.params);
  EXPECT_TRUE(has_image) << "redrawn with the thumbnail";
}

}  // namespace
}  // namespace zbk::ui
