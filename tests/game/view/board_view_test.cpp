// The board view's geometry, taps, prison counts, marks, design overrides,
// home-column width and render cache, on a tree stepped by hand.
#include "game/view/board_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <cmath>

#include "board_fixture.h"
#include "core/board_definition.h"
#include "game/view/highlight_layer.h"
#include "runtime/control.h"
#include "runtime/render_target.h"

namespace zbk::test {
namespace {

using rt::InputEvent;

// The taps a board emitted.
struct Taps {
  struct Tap {
    QString cell;
    QPointF at;
  };
  // The handler keeps a raw pointer to this object, so the object must not be moved or copied, and
  // the board must not emit once it is gone. Tests declare it after the stage, which makes it the
  // first of the two to be destroyed.
  explicit Taps(BoardView* b) {
    QObject::connect(b, &BoardView::cell_tapped, [this](const QString& c, QPointF p) { list.push_back({c, p}); });
  }
  int count() const { return static_cast<int>(list.size()); }
  void clear() { list.clear(); }
  std::vector<Tap> list;
};

TEST(BoardView, EnteringTheTreeMakesTheFourLayersInDrawingOrder) {
  BoardStage s;
  // ASSERT rather than EXPECT: the lookups below index up to child 3 and would run past the end on
  // a shorter list.
  ASSERT_GE(s.board->child_count(), 4);
  EXPECT_EQ(s.board->child(0)->name(), "BaseTintLayer");
  EXPECT_EQ(s.board->child(1)->name(), "HighlightLayer");
  EXPECT_EQ(s.board->child(2)->name(), "Pieces");
  EXPECT_EQ(s.board->child(3)->name(), "Fx");
  EXPECT_EQ(s.board->piece_layer, s.board->child(2));
  EXPECT_EQ(s.board->fx_layer, s.board->child(3));
  EXPECT_TRUE(s.board->child(0)->get_meta("visual_decoration").toBool());
  EXPECT_TRUE(s.board->child(1)->get_meta("visual_decoration").toBool());
  EXPECT_EQ(s.board->mouse_filter(), rt::Control::MouseFilter::STOP);
  // Leaving and entering again makes no second set.
  auto owned = s.tree.root()->remove_child(s.board);
  // The same object goes back in, so the raw pointer s.board stays valid and the stage's
  // destructor still finds the board under the root.
  s.tree.root()->add_child(std::move(owned));
  EXPECT_EQ(s.board->child_count(), 4);
}

TEST(BoardView, TheUnitFollowsTheShorterSide) {
  struct Case {
    QSizeF size;
    double unit;
  };
  // The divisor 22.7 is twice the board's extent of 11.1 plus 0.5 for the margin, so 681 / 22.7 =
  // 30. In the 1362 x 900 case the height is the shorter side and gives about 39.65. A board
  // without size must give 0.
  const Case cases[] = {{{681, 681}, 30.0}, {{681, 2000}, 30.0}, {{1362, 900}, 900 / 22.7}, {{0, 0}, 0.0}};
  for (const Case& c : cases) {
    // The stage raises the viewport to at least 64 x 64 but gives the board its exact size, so the
    // 0 x 0 case tests an empty board in a working tree.
    BoardStage s(c.size);
    EXPECT_NEAR(s.board->unit, c.unit, 1e-9) << c.size.width() << "x" << c.size.height();
  }
  BoardStage s;
  const QRectF r = s.board->board_rect();
  // In numbers, 2 * (333 + 6) = 678 pixels, which leaves 1.5 pixels free on either side of a 681
  // pixel board. Its centre is then 681 / 2 = 340.5, the value the other tests compare with.
  EXPECT_NEAR(r.width(), 2 * (11.1 * 30 + 0.2 * 30), 1e-9);
  EXPECT_NEAR(r.center().x(), 340.5, 1e-9);
}

TEST(BoardView, TheLocalArmIsAtTheBottomForEveryViewArm) {
  BoardStage s;
  const BoardCell& home = *s.board->board()->cell("H0_3");
  // The pixel sizes expected further down rest on this cell being 2.2 wide and 1 high in board
  // units. If the model ever changes, the test stops here and not with a puzzling pixel mismatch.
  ASSERT_NEAR(home.size.x(), 2.2, 1e-9);
  ASSERT_NEAR(home.size.y(), 1.0, 1e-9);
  for (int arm = 0; arm < 4; ++arm) {
    SCOPED_TRACE(arm);
    s.board->set_view_arm(arm);
    // The seat's own base sits at the bottom left.
    const QPointF base = s.board->to_local_pos(BoardDefinition::outside_area_center(arm));
    // Local y grows downwards, so a smaller x and a larger y than the centre mean bottom left. The
    // 100 pixels of slack keep a base that merely sits near a middle line from passing.
    EXPECT_LT(base.x(), 340.5 - 100);
    EXPECT_GT(base.y(), 340.5 + 100);
    EXPECT_EQ(s.board->outside_slot(arm, 0, 4), s.board->to_local_pos(BoardDefinition::outside_slot(arm, 0, 4)));
    // Arm 0's 2.2 x 1 home cell turns with the view.
    const QRectF r = s.board->cell_rect(home);
    // At 30 pixels a unit the cell is 2.2 * 30 = 66 by 30. A view arm of 1 or 3 is a quarter turn
    // either way and swaps the sides; a view arm of 2 is a half turn and keeps them.
    const QSizeF want = arm % 2 == 0 ? QSizeF(66, 30) : QSizeF(30, 66);
    EXPECT_NEAR(r.width(), want.width(), 1e-9);
    EXPECT_NEAR(r.height(), want.height(), 1e-9);
    // And the seat's own home column runs up from the bottom.
    const BoardCell& own = *s.board->board()->cell(QStringLiteral("H%1_1").arg(arm));
    EXPECT_GT(s.board->cell_center(own.id).y(), 340.5);
    // The column lies on the vertical middle line whichever arm is viewed, so x must match the
    // centre exactly while y only has to be below it.
    EXPECT_NEAR(s.board->cell_center(own.id).x(), 340.5, 1e-9);
  }
}

TEST(BoardView, PlacesWithoutACellAndTheFinishPlaces) {
  BoardStage s;
  // A key that names no cell falls back to the middle of the board, so callers get a usable point
  // for place names, a malformed id and the empty string alike.
  for (const char* key : {"OUT2", "PRISON1", "T80x", ""}) EXPECT_EQ(s.board->cell_center(key), QPointF(340.5, 340.5));
  // The largest finish piece radius, 0.3608, is in board units. The view multiplies the model's
  // result by the unit to get pixels.
  const double max_r = 0.44 * 0.82;
  EXPECT_NEAR(s.board->finish_piece_radius(4), 30 * BoardDefinition::finish_radius(max_r, 4), 1e-9);
  const QPointF slot = s.board->finish_slot(0, 1, 4);
  const QPointF model = s.board->to_local_pos(BoardDefinition::finish_slot(0, 1, 4, max_r));
  EXPECT_NEAR(slot.x(), model.x(), 1e-9);
  // The view sets a finish piece a quarter of its radius lower than the model's slot. The shift is
  // made in pixels after the conversion, so it points down the screen for any view arm.
  EXPECT_NEAR(slot.y(), model.y() + s.board->finish_piece_radius(4) / 4, 1e-9);
  EXPECT_EQ(s.board->prison_slot(3, 1, 2), s.board->to_local_pos(BoardDefinition::prison_slot(3, 1, 2)));
}

TEST(BoardView, HitTestGoesToTheFirstCellInBoardOrder) {
  BoardStage s;
  const auto& cells = s.board->board()->cells();
  // Every cell's centre hits it; finish cells are never hit.
  for (const BoardCell& c : cells) {
    const QString want = c.type == BoardCell::HOME ? QString() : c.id;
    if (c.type == BoardCell::HOME) {
      // Just the cell's own id is ruled out, since the test does not fix what else, if anything,
      // is hit at that point.
      EXPECT_NE(s.board->cell_at(s.board->cell_center(c.id)), c.id);
    } else {
      EXPECT_EQ(s.board->cell_at(s.board->cell_center(c.id)), want);
    }
  }
  // Two neighbours in one column share an edge: the one built first takes it.
  int checked = 0;
  // Taking j above i means cells[i] was built first, which makes it the expected winner in every
  // pair examined.
  for (size_t i = 0; i + 1 < cells.size(); ++i) {
    const QRectF a = s.board->cell_rect(cells[i]);
    for (size_t j = i + 1; j < cells.size(); ++j) {
      if (cells[j].type == BoardCell::HOME) continue;
      const QRectF b = s.board->cell_rect(cells[j]);
      // Keeps pairs where the earlier cell lies directly above the later one. The edges come from
      // separate floating-point sums, hence the tolerance of a millionth of a pixel in place of
      // equality.
      if (std::abs(a.bottom() - b.top()) > 1e-6 || std::abs(a.center().x() - b.center().x()) > 1e-6) continue;
      EXPECT_EQ(s.board->cell_at(QPointF(a.center().x(), a.bottom())), cells[i].id) << cells[j].id.toStdString();
      // The same edge computed from the other cell. Both points lie inside both rectangles, so
      // board order alone must decide, whichever way the rounding went.
      EXPECT_EQ(s.board->cell_at(QPointF(a.center().x(), b.top())), cells[i].id);
      ++checked;
    }
  }
  // Guards against a loop that passes because its filter matched nothing.
  EXPECT_GT(checked, 10);
  // The rectangle is grown by one pixel, no more.
  const QRectF corner = s.board->cell_rect(*s.board->board()->cell("T5"));
  // Half a pixel outside the corner is still within the one pixel of growth, so some cell is
  // found. Which one is left open, as a neighbour built earlier may reach there too.
  EXPECT_FALSE(s.board->cell_at(corner.topLeft() + QPointF(-0.5, -0.5)).isEmpty());
  EXPECT_EQ(s.board->cell_at(QPointF(2, 2)), QString());
}

TEST(BoardView, ATapIsTheReleaseOfAPressThatBeganOverTheBoard) {
  BoardStage s;
  Taps taps(s.board);
  const QPointF t5 = s.board->cell_center("T5");
  // Taken from the model and not from cell_at, because a finish cell is drawn on the board yet
  // cannot be hit.
  const QPointF finish = s.board->to_local_pos(s.board->board()->cell("H1_10")->position);
  const QPointF base = s.board->to_local_pos(BoardDefinition::outside_area_center(0));
  struct Case {
    QPointF at;
    QString cell;
  };
  // Presses on a finish cell or in a base are reported too, with an empty cell id. The position is
  // then what tells such taps apart.
  for (const Case& c : {Case{t5, "T5"}, Case{finish, ""}, Case{base, ""}}) {
    taps.clear();
    s.tree.push_input(InputEvent::mouse_button(c.at, true));
    s.step();
    EXPECT_EQ(taps.count(), 0) << "a press alone emits nothing";
    s.tree.push_input(InputEvent::mouse_button(c.at, false));
    s.step();
    // The list is indexed next, so a missing tap has to end the test here.
    ASSERT_EQ(taps.count(), 1);
    EXPECT_EQ(taps.list[0].cell, c.cell);
    EXPECT_EQ(taps.list[0].at, c.at);
  }
  // A finger taps the same way, and a release without a press is no tap.
  taps.clear();
  s.tree.push_input(InputEvent::touch(0, t5, true));
  // Press and release are both queued before one step, so a touch that begins and ends within a
  // single frame must still count as a tap.
  s.tree.push_input(InputEvent::touch(0, t5, false));
  s.step();
  EXPECT_EQ(taps.count(), 1);
  taps.clear();
  s.tree.push_input(InputEvent::mouse_button(t5, false));
  s.step();
  EXPECT_EQ(taps.count(), 0);
}

TEST(BoardView, ATapOnAZoomedBoardGivesItsOwnPixels) {
  BoardStage s(QSizeF(681, 681));
  // The doubled board reaches from (100, 50) to (1462, 1412), so the viewport has to grow for the
  // tapped point to stay on screen.
  s.tree.set_viewport_size(QSizeF(1600, 1600));
  s.board->set_position(QPointF(100, 50));
  s.board->set_scale(QSizeF(2, 2));
  s.step();
  Taps taps(s.board);
  const QPointF local = s.board->cell_center("T45");
  // The event carries viewport coordinates, while cell_center works in the board's own. The board
  // has to undo position and scale before it looks for the cell and before it emits.
  const QPointF screen = s.board->global_transform().map(local);
  s.tree.push_input(InputEvent::mouse_button(screen, true));
  s.tree.push_input(InputEvent::mouse_button(screen, false));
  s.step();
  ASSERT_EQ(taps.count(), 1);
  EXPECT_EQ(taps.list[0].cell, "T45");
  // The tolerance covers the trip through the transform and its inverse.
  EXPECT_NEAR(taps.list[0].at.x(), local.x(), 1e-6);
  EXPECT_NEAR(taps.list[0].at.y(), local.y(), 1e-6);
}

TEST(BoardView, PrisonCountsRedrawOnlyWhenOneChanges) {
  BoardStage s;
  // One more frame lets any redraw still due from the set-up happen before the count is taken as
  // the baseline.
  s.step();
  const int drawn = s.board->draw_count();
  // The argument maps an arm to its count, so {2, 1} puts one piece in arm 2's prison.
  s.board->set_prison_counts({{2, 1}});
  s.step();
  EXPECT_EQ(s.board->prison_counts(), (std::array<int, 4>{0, 0, 1, 0}));
  EXPECT_EQ(s.board->draw_count(), drawn + 1);
  s.board->set_prison_counts({{2, 1}});
  s.board->set_prison_counts({{7, 3}, {-1, 2}});  // no such arms
  s.step();
  // The first of the two calls repeats a known value and the second names no arm from 0 to 3.
  // Neither asks for a redraw, which also shows that arms left out of a call keep their count and
  // are not set to zero.
  EXPECT_EQ(s.board->draw_count(), drawn + 1);
  // Arm 2 is repeated and arm 0 is new. One changed entry is enough for a redraw, and the whole
  // call costs a single one.
  s.board->set_prison_counts({{0, 2}, {2, 1}});
  s.step();
  EXPECT_EQ(s.board->prison_counts(), (std::array<int, 4>{2, 0, 1, 0}));
  EXPECT_EQ(s.board->draw_count(), drawn + 2);
}

TEST(BoardView, MarksLiveOnTheirLayerAndVanishTheFrameAfterTheyAreCleared) {
  BoardStage s;
  s.step();
  const int drawn = s.board->draw_count();
  // The layer has its own draw count and its own recorded commands, which is what lets the marks
  // animate without touching the board's drawing.
  HighlightLayer* layer = s.board->highlight_layer();
  s.board->camera_highlights = QJsonArray{QJsonObject{{"id", "T12"}}, QJsonObject{{"id", "NOPE"}},
                                          QJsonObject{{"id", "H2_4"}, {"color", "#00ff0080"}}};
  s.board->refresh_marks();
  s.step();
  // Two marks of three shapes each; the unknown cell is skipped.
  EXPECT_EQ(layer->recorded().op_count(), 6);
  // Taken after the marks first appeared, so the three frames that follow are due to the pulse
  // alone.
  const int layer_drawn = layer->draw_count();
  s.step(3);
  EXPECT_EQ(layer->draw_count(), layer_drawn + 3) << "a pulsing mark redraws every frame";
  EXPECT_GT(s.board->mark_clock(), 0.0);
  // Cleared without refresh_marks: gone in the next frame, then no more redraws.
  s.board->camera_highlights = QJsonArray();
  s.step();
  EXPECT_TRUE(layer->recorded().empty());
  // The frame that removes the marks still draws once, to leave the layer empty. The baseline is
  // therefore taken after it.
  const int after = layer->draw_count();
  const double clock = s.board->mark_clock();
  s.step(3);
  EXPECT_EQ(layer->draw_count(), after);
  // The clock stops together with the redraws, so a board without marks does no animation work.
  EXPECT_EQ(s.board->mark_clock(), clock);
  EXPECT_EQ(s.board->draw_count(), drawn) << "marks never redraw the board";
}

TEST(BoardView, HomeColumnWidthIsClampedAndAlwaysRelaysOut) {
  BoardStage s;
  s.configure({{"ui.board.home_column_width", 3.5}});
  // 3.5 is cut to the upper limit of 2.8, and 1.0 below is raised to the lower limit of 1.4. The
  // width is static, shared by all boards, which is why the stage sets it back to 2.2 at both ends
  // of its life.
  EXPECT_DOUBLE_EQ(BoardDefinition::MID_W, 2.8);
  // The extent depends on the home width, so a new width must also give a new unit or the board
  // would no longer fit its control.
  EXPECT_NEAR(s.board->unit, 681 / (2 * BoardDefinition::EXTENT + 0.5), 1e-9);
  s.configure({{"ui.board.home_column_width", 1.0}});
  EXPECT_DOUBLE_EQ(BoardDefinition::MID_W, 1.4);

  // A board model laid out at another width and left stale.
  BoardDefinition::set_home_width(2.6);
  // Its cells are placed at width 2.6 when it is built. Changing the static width back afterwards
  // leaves those positions as they are.
  BoardDefinition stale;
  BoardDefinition::set_home_width(2.2);
  BoardView view(&stale);
  view.set_size(QSizeF(681, 681));
  // This differs from the current width by 0.0004, below the threshold of 0.001, so the width
  // itself counts as unchanged.
  s.configure({{"ui.board.home_column_width", 2.2004}});
  // The view is not in the tree, so the geometry is applied by hand. It must lay the model out
  // again even though the width stayed, since a model may have been built while another width was
  // set.
  view.apply_geometry();
  EXPECT_DOUBLE_EQ(BoardDefinition::MID_W, 2.2) << "within 0.001 the width stays";
  const BoardDefinition fresh;
  // A model built now at 2.2 gives the reference positions, compared exactly because both should
  // come from the same arithmetic.
  for (const char* key : {"T15", "H0_10", "H3_4"}) EXPECT_EQ(stale.cell(key)->position, fresh.cell(key)->position);
}

TEST(BoardView, CellOverridesMoveTheCellAndTurnTheCacheOffForEveryBoard) {
  BoardStage s(QSizeF(681, 681), true);
  // A second, smaller board with a unit of about 13 pixels, well above the 4 that the cache needs,
  // so that nothing but the override keys can turn its cache off.
  auto* other = s.tree.root()->add_child(std::make_unique<BoardView>());
  other->cache_static = true;
  other->set_size(QSizeF(300, 300));
  s.step(3);
  // Without these two the checks for a disabled cache below would pass on a board that never had
  // one.
  ASSERT_TRUE(s.board->_cache_allowed());
  ASSERT_TRUE(s.board->cache_ready());
  const QRectF before = s.board->cell_rect(*s.board->board()->cell("T5"));

  struct Case {
    const char* key;
    bool cell_moves;
  };
  const Case cases[] = {
      {"cell", true},                                             // this board's cell part
      {"training2/GameScreen:0/BoardView:0/PieceView:3", false},  // a piece inside some board
      {"menu/Panel:0:cell:T1", false},                            // any cell part anywhere
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    QJsonObject store;
    if (QLatin1String(c.key) == QLatin1String("cell")) {
      // The editor is created on the first call to design, and node_key needs it, so an empty
      // store is laid down before the key can be built.
      s.design({});
      store.insert(s.editor->node_key(s.board) + ":cell:T5", QJsonObject{{"x", 40}, {"width", 10}, {"scale", 2}});
    } else {
      store.insert(c.key, QJsonObject{{"x", 5}});
    }
    // The store replaces the previous one, so the cell moved in the first case is back in its
    // place for the others.
    s.design(store);
    s.step();
    EXPECT_FALSE(s.board->_cache_allowed());
    // Overrides addressed to one board, or to a node elsewhere, switch the cache off for all
    // boards; the check looks at the kind of key and not at whose it is.
    EXPECT_FALSE(other->_cache_allowed());
    const QRectF r = s.board->cell_rect(*s.board->board()->cell("T5"));
    if (c.cell_moves) {
      EXPECT_NEAR(r.center().x(), before.center().x() + 40, 1e-9);
      // Width 10 times scale 2 gives 20. The height has no override, so the scale acts on the
      // natural height, and x is an offset added to the centre in pixels.
      EXPECT_NEAR(r.width(), 20, 1e-9);
      EXPECT_NEAR(r.height(), before.height() * 2, 1e-9);
      EXPECT_EQ(s.board->cell_center("T5"), r.center());
      // Hit testing uses the overridden rectangle, so a moved cell is tapped where it is drawn.
      EXPECT_EQ(s.board->cell_at(r.center()), "T5");
    } else {
      EXPECT_EQ(r, before);
    }
  }
  // Without such keys the cache is back.
  s.design(QJsonObject{{"menu/Panel:0", QJsonObject{{"x", 5}}}});
  EXPECT_TRUE(s.board->_cache_allowed());
}

TEST(BoardView, OverridesAreClamped) {
  BoardStage s;
  // Read before any override exists, as the reference for the offsets.
  const QRectF base = s.board->cell_rect(*s.board->board()->cell("T7"));
  s.design({});
  const QString key = s.editor->node_key(s.board) + ":cell:T7";
  // The limits are 4000 either way for the offsets, 1 to 4000 for width and height, and 8 for the
  // scale.
  s.design(QJsonObject{{key, QJsonObject{{"x", 9000}, {"y", -9000}, {"width", 0}, {"height", 9999}, {"scale", 100}}}});
  const QRectF r = s.board->cell_rect(*s.board->board()->cell("T7"));
  EXPECT_NEAR(r.center().x(), base.center().x() + 4000, 1e-9);
  EXPECT_NEAR(r.center().y(), base.center().y() - 4000, 1e-9);
  EXPECT_NEAR(r.width(), 1 * 8, 1e-9);
  // Size and scale are limited separately and then multiplied, so the result may be 32000, far
  // above the limit for the height alone.
  EXPECT_NEAR(r.height(), 4000 * 8, 1e-9);
}

// The render cache.

TEST(BoardCache, IsAllowedOnlyWhenNothingNeedsTheBoardLive) {
  {
    BoardStage s(QSizeF(681, 681), true);
    // Shows that this set-up does allow the cache, so the refusal after the next call comes from
    // the debug view.
    EXPECT_TRUE(s.board->_cache_allowed());
    s.board->set_debug_view(true);
    EXPECT_FALSE(s.board->_cache_allowed());
  }
  {
    BoardStage s(QSizeF(60, 60), true);  // a unit under 4 pixels
    EXPECT_FALSE(s.board->_cache_allowed());
  }
  {
    BoardStage s(QSizeF(681, 681), true, /*preview=*/true);
    EXPECT_FALSE(s.board->_cache_allowed());
  }
  {
    BoardStage s(QSizeF(681, 681), false);
    EXPECT_FALSE(s.board->_cache_allowed()) << "no target without cache_static";
    EXPECT_EQ(s.board->cache_target(), nullptr);
  }
}

TEST(BoardCache, FirstFrameDrawsDirectlyThenTheImageIsShown) {
  BoardStage s(QSizeF(681, 681), true);
  BoardView* painter = s.board->cache_painter();
  ASSERT_NE(painter, nullptr);
  // The painter is a full board view of its own. It must not take taps meant for the visible
  // board, nor run per-frame work.
  EXPECT_EQ(painter->mouse_filter(), rt::Control::MouseFilter::IGNORE);
  EXPECT_FALSE(painter->is_processing());
  // One frame in: the first render is done, the board is drawn as one image.
  EXPECT_TRUE(s.board->cache_ready());
  s.step();
  const auto& cmds = s.board->recorded().commands();
  // One command in the list is the proof that the board shows the image and draws no cells itself.
  ASSERT_EQ(cmds.size(), 1u);
  EXPECT_EQ(cmds[0].kind(), rt::CommandKind::IMAGE);
  EXPECT_NEAR(s.board->cache_scale(), 1.5, 1e-9);
  const QSize px = s.board->cache_target()->size();
  // The picture covers the board plus 60 pixels of margin in both directions: 741 * 1.5 = 1111.5,
  // rounded up to 1112 so that no part of the edge is lost.
  EXPECT_EQ(px, QSize(static_cast<int>(std::ceil((681 + 60) * 1.5)), static_cast<int>(std::ceil((681 + 60) * 1.5))));
  // The cached picture matches the board drawn directly.
  const QImage cached = s.render();
  // This stage installs its own configuration as the global instance, so the cached picture has
  // already been taken by now.
  BoardStage direct(QSizeF(681, 681), false);
  const QImage plain = direct.render();
  // Block means: the cached image is resampled and its text shaped at 1.5 times
  // the size, so glyph edges differ; a misplaced or missing board differs everywhere.
  const auto mean = [](const QImage& img, int x0, int y0) {
    int r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + 8; ++y)
      for (int x = x0; x < x0 + 8; ++x) {
        const QColor c = img.pixelColor(x, y);
        r += c.red();
        g += c.green();
        b += c.blue();
      }
    // A block is 8 x 8, hence the 64; integer division drops less than one step per channel.
    return QColor(r / 64, g / 64, b / 64);
  };
  int far = 0;
  // From 16 to 656 in steps of 16 makes 41 positions on either axis. The last block ends at 663,
  // inside the 681 pixel picture.
  for (int y = 16; y < 660; y += 16)
    for (int x = 16; x < 660; x += 16) {
      const QColor a = mean(cached, x, y), b = mean(plain, x, y);
      // The three channel differences are summed, so a block counts as different from a total of
      // 41 on, however that is spread over the colours.
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 40) ++far;
    }
  EXPECT_LT(far, 60) << "of " << 41 * 41 << " blocks";
}

TEST(BoardCache, MovingPiecesDoNotRedrawTheBoard) {
  BoardStage s(QSizeF(681, 681), true);
  s.step(2);
  auto* piece = s.board->piece_layer->add_child(std::make_unique<rt::Node2D>());
  auto* spark = s.board->fx_layer->add_child(std::make_unique<rt::Node2D>());
  // Adding the nodes may itself cause drawing, so the baselines are read one frame later.
  s.step();
  const int board_drawn = s.board->draw_count();
  const int painter_drawn = s.board->cache_painter()->draw_count();
  for (int i = 0; i < 10; ++i) {
    piece->set_position(QPointF(10 * i, 5 * i));
    spark->set_rotation(0.1 * i);
    s.step();
    // Rendering the tree in each round checks that showing the moved nodes does not make the board
    // record its commands again either.
    s.render();
  }
  EXPECT_EQ(s.board->draw_count(), board_drawn);
  EXPECT_EQ(s.board->cache_painter()->draw_count(), painter_drawn);
}

TEST(BoardCache, AChangeReRendersAndShowsTheNewImage) {
  BoardStage s(QSizeF(681, 681), true);
  s.step(2);
  int renders = 0;
  // Connected after the cache has settled, so the renders of the set-up are not counted.
  QObject::connect(s.board->cache_target(), &rt::RenderTarget::frame_done, [&] { ++renders; });
  s.board->set_prison_counts({{1, 3}});
  s.step();
  // One frame is enough for the change to reach the painter and be rendered, and it is rendered
  // once.
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(s.board->cache_painter()->prison_counts()[1], 3);
  // The image shown is the one just rendered, with no render of its own.
  s.render();
  s.step(3);
  EXPECT_EQ(renders, 1);
  const auto& cmds = s.board->recorded().commands();
  ASSERT_EQ(cmds.size(), 1u);
  // Equal cache keys mean the two QImages share the same data, which is stricter than equal
  // pixels: a leftover or separately made copy would fail.
  EXPECT_EQ(std::get<rt::cmd::Image>(cmds[0].params).image.cacheKey(), s.board->cache_target()->image().cacheKey());
}

TEST(BoardCache, ReRendersForAZoomOnlyAfterItSettlesAndWhenFarOff) {
  struct Case {
    double zoom;
    bool renders;
  };
  // A drift of 5 percent is tolerated and the old image stretched, while 20 percent up or half the
  // size down calls for a sharper or smaller one.
  for (const Case& c : {Case{1.2, true}, Case{1.05, false}, Case{0.5, true}}) {
    SCOPED_TRACE(c.zoom);
    BoardStage s(QSizeF(400, 400), true);
    s.tree.set_viewport_size(QSizeF(1200, 1200));
    // The match camera zooms the board's holder.
    rt::Control* h = s.tree.root()->add_child(std::make_unique<rt::Control>());
    h->add_child(s.tree.root()->remove_child(s.board));
    // Moving the board under the holder is a change of its own. Twenty frames, a third of a
    // second, let the cache settle so that k0 is a stable reference.
    s.step(20);
    const double k0 = s.board->cache_scale();
    int renders = 0;
    QObject::connect(s.board->cache_target(), &rt::RenderTarget::frame_done, [&] { ++renders; });
    h->set_scale(QSizeF(c.zoom, c.zoom));
    s.step(6);  // 0.1 s still
    EXPECT_EQ(renders, 0) << "not before 0.2 s still";
    // Now 18 frames, or 0.3 s, have passed since the zoom, so the wait of 0.2 s is over.
    s.step(12);
    EXPECT_EQ(renders, c.renders ? 1 : 0);
    // A new render takes the zoom into its scale; without one the old scale must remain, or the
    // image would be placed at the wrong size.
    EXPECT_NEAR(s.board->cache_scale(), c.renders ? k0 * c.zoom : k0, 1e-6);
    s.step(30);
    EXPECT_EQ(renders, c.renders ? 1 : 0) << "one trigger until the scale moves again";
  }
}

TEST(BoardCache, TheImageNeverExceedsItsCap) {
  // The fractional sides are there for the rounding: pixel sizes are rounded up, which could push
  // a scaled size one past the cap.
  for (const double side : {3000.0, 2999.7, 3001.3, 2047.0}) {
    for (const double zoom : {1.0, 3.0}) {
      SCOPED_TRACE(side);
      BoardStage s(QSizeF(side, side), true);
      s.tree.set_content_scale(zoom);
      s.board->_render_cache();
      const QSize px = s.board->cache_target()->size();
      EXPECT_LE(px.width(), BoardView::CACHE_MAX_SIDE);
      EXPECT_LE(px.height(), BoardView::CACHE_MAX_SIDE);
      // Every case asks for more than the cap allows, so the result must sit at the cap or one
      // pixel below it. Without this lower bound a needlessly small image would pass.
      EXPECT_GE(px.width(), BoardView::CACHE_MAX_SIDE - 1);
    }
  }
}

}  // namespace
}  // namespace zbk::test
