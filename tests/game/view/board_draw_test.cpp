// The board's draw pass, probed on rendered pictures: arm colours of the
// coloured cells, the shading of the centre, the prison caption, the greyed
// arms, the choice of look, and the gallery's board scenes.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>

#include "board_fixture.h"
#include "core/board_definition.h"
#include "runtime/canvas_command.h"
#include "runtime/color.h"
#include "services/cosmetics_manager.h"
#include "services/settings.h"

namespace zbk::test {
namespace {

// Sum of the three channel differences, from 0 to 765, with alpha left out. Pure red against (250,
// 10, 5) gives 5 + 10 + 5 = 20, which passes the limit of 24 used below.
int distance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// The texts the board drew, in order.
std::vector<const rt::cmd::Text*> texts(const BoardView& b, const QString& text) {
  std::vector<const rt::cmd::Text*> out;
  for (const auto& c : b.recorded().commands()) {
    if (const auto* t = std::get_if<rt::cmd::Text>(&c.params); t && t->text == text) out.push_back(t);
  }
  return out;
}

TEST(BoardDraw, StartAndSafeCellsWearTheirVisualArmsColour) {
  for (const int view : {0, 1}) {
    SCOPED_TRACE(view);
    BoardStage s(QSizeF(1362, 1362));
    s.board->set_view_arm(view);
    s.step();
    const QImage img = s.render();
    int probed = 0;
    for (const BoardCell& c : s.board->board()->cells()) {
      if (c.type != BoardCell::START_FICHA && c.type != BoardCell::FICHA_10 && c.type != BoardCell::FICHA_15) continue;
      // The probe sits 0.38 of the cell's short side from its centre, which is 0.12 from the edge.
      // Only the direction depends on whether the cell stands tall or lies flat.
      const QRectF r = s.board->cell_rect(c);
      // Off the diamond and the label, inside the border.
      const QPointF at =
          r.center() + (r.height() > r.width() ? QPointF(0.38 * r.width(), 0) : QPointF(0, 0.38 * r.height()));
      const QColor got = img.pixelColor(at.toPoint());
      EXPECT_LT(distance(got, CosmeticsManager::color_of(c.visual_arm)), 24) << c.id.toStdString();
      ++probed;
    }
    // Three kinds of cell on four arms; without the count, a loop that matched nothing would pass.
    EXPECT_EQ(probed, 12);
    // The local seat's base is at the bottom left in its own colour: red from arm 0, blue from arm 1.
    const QPointF base =
        s.board->to_local_pos(BoardDefinition::outside_area_center(view)) + QPointF(0, -0.87 * 2.5 * s.board->unit);
    // The point is 0.87 of the base's radius of 2.5 units straight above its centre, so on the
    // coloured ring. 681 is half the picture's side.
    const QColor ring = img.pixelColor(base.toPoint());
    EXPECT_LT(base.x(), 681);
    EXPECT_GT(base.y(), 681);
    if (view == 0) {
      EXPECT_GT(ring.red(), ring.blue() + 60) << ring.name().toStdString();
    }
    if (view == 1) {
      EXPECT_GT(ring.blue(), ring.red() + 60) << ring.name().toStdString();
    }
  }
}

TEST(BoardDraw, TheCentreIsLitFromTheUpperLeft) {
  // Arm 0's triangle, seen from each arm, sits at the bottom, right, top and left.
  double lum[4] = {};
  // Viewing one triangle from four sides keeps its own colour the same, so the luminances differ
  // by the light alone.
  for (int view = 0; view < 4; ++view) {
    BoardStage s(QSizeF(1362, 1362));
    s.board->set_view_arm(view);
    s.step();
    const QImage img = s.render();
    const double w = BoardDefinition::MID_W / 2;
    // Given in board coordinates, this point stays in arm 0's triangle; to_local_pos() turns it
    // with the view.
    const QPointF at = s.board->to_local_pos(QPointF(0, 0.18 * w));
    lum[view] = rt::luminance(img.pixelColor(at.toPoint()));
  }
  const double top = lum[2], left = lum[3], right = lum[1], bottom = lum[0];
  EXPECT_GT(top, left);
  EXPECT_GT(left, right);
  EXPECT_GT(right, bottom);
}

TEST(BoardDraw, TheFlatBoardHasNoBevelsAndAnUnshadedCentre) {
  BoardStage s(QSizeF(1362, 1362));
  s.configure({{"ui.board.premium", false}});
  s.step();
  const QImage img = s.render();
  // An ordinary cell is one flat colour from edge to edge (inside its border).
  const QRectF r = s.board->cell_rect(*s.board->board()->cell("T3"));
  // One point near the top edge, the other near the bottom right corner: a light bevel above and a
  // dark one below would make them differ.
  const QColor top = img.pixelColor((r.center() + QPointF(0, -0.38 * r.height())).toPoint());
  const QColor bottom = img.pixelColor((r.center() + QPointF(0.38 * r.width(), 0.38 * r.height())).toPoint());
  EXPECT_EQ(top, bottom);
  EXPECT_EQ(top, QColor(Qt::white));
  // No sheen polygons with a colour per corner anywhere.
  for (const auto& c : s.board->recorded().commands()) {
    if (const auto* p = std::get_if<rt::cmd::Triangles>(&c.params)) {
      EXPECT_LE(p->colors.size(), 1u);
    }
  }
}

TEST(BoardDraw, LowEffectsHalveTheBevels) {
  struct Case {
    const char* quality;
    double top_alpha;  // the white strip along an ordinary cell's top edge
  };
  // The expected alphas are 0.192 and 0.096, far enough apart for the tolerance of 0.01 to tell
  // the two settings from each other.
  for (const Case& c : {Case{"HIGH", 0.32 * 0.6}, Case{"LOW", 0.32 * 0.3}}) {
    SCOPED_TRACE(c.quality);
    QTemporaryDir dir;
    SettingsOptions so;
    so.folder = dir.path();
    Settings settings(so);
    // Set before the stage is built, so the board's first drawing already sees the quality. It is
    // reset at the end of the round because `settings` is destroyed there and the static pointer
    // would dangle.
    Settings::set_instance(&settings);
    settings.set_value("effects_quality", c.quality);
    BoardStage s;
    const QRectF cell = s.board->cell_rect(*s.board->board()->cell("T3"));
    int strips = 0;
    for (const auto& cmd : s.board->recorded().commands()) {
      const auto* r = std::get_if<rt::cmd::FillRect>(&cmd.params);
      // The strip has no name in the recording, so it is known by its place: it starts at the
      // cell's top left corner and spans its full width.
      if (!r || r->rect.topLeft() != cell.topLeft() || r->rect.width() != cell.width()) continue;
      EXPECT_NEAR(r->color.alphaF(), c.top_alpha, 0.01);
      EXPECT_EQ(r->color.red(), 255);
      ++strips;
    }
    EXPECT_EQ(strips, 1);
    Settings::set_instance(nullptr);
  }
}

TEST(BoardDraw, PrisonCaptionCountsAboveFourAndTurnsWhiteOnADarkBoard) {
  SkinCosmetics skins;
  struct Case {
    int count;
    const char* board;
    const char* caption;
    double size;
    bool white;
  };
  // Four prisoners show the bare word at 0.55 units; with five the count is added and the text
  // drops to 0.42. The last two rows differ only in the board colour, which decides between the
  // skin's text colour and white.
  const Case cases[] = {{4, "#f4efe4", "Presos", 0.55, false},
                        {5, "#f4efe4", "Presos x5", 0.42, false},
                        {5, "#202028", "Presos x5", 0.42, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    skins.record = skins::classic_board();
    skins.record.board = rt::parse_color(c.board);
    BoardStage s(QSizeF(1362, 1362));
    s.board->set_prison_counts({{1, c.count}});
    s.step();
    const auto found = texts(*s.board, c.caption);
    ASSERT_EQ(found.size(), 2u) << "the shadow and the caption";
    EXPECT_EQ(found[1]->font.pixelSize(), static_cast<int>(c.size * s.board->unit));
    const QColor want = c.white ? QColor(Qt::white) : skins.record.text;
    EXPECT_EQ(found[1]->color, want);
    if (!c.white) continue;
    // On the picture: the brightest pixel of the caption is near white.
    const QImage img = s.render();
    const QPointF dir = BoardDefinition::rotate_arm(BoardDefinition::corner_dir(), 1);
    const QPointF at =
        s.board->to_local_pos(BoardDefinition::outside_area_center(1) + dir * (BoardDefinition::PRISON_R + 1.4));
    // The exact pixels of the letters depend on the font, so a window of 121 by 25 pixels around
    // the caption's place is searched for its brightest one.
    double best = 0;
    for (int dy = -12; dy <= 12; ++dy)
      for (int dx = -60; dx <= 60; ++dx)
        best = std::max(best, rt::luminance(img.pixelColor((at + QPointF(dx, dy)).toPoint())));
    EXPECT_GT(best, 0.9);
  }
}

TEST(BoardDraw, InactiveArmsAreGreyedWithGreyArrows) {
  BoardStage s(QSizeF(1362, 1362));
  s.board->set_active_arms({0, 2});
  s.step();
  const QImage img = s.render();
  // With arms 0 and 2 in play, arm 1 is out. Its colour is mixed with 55 % of the grey, so a trace
  // of the arm's own colour must remain.
  const QColor grey = rt::mixed(CosmeticsManager::color_of(1), rt::rgba(0.6, 0.6, 0.62), 0.55);
  const QRectF start1 = s.board->cell_rect(s.board->board()->track_cell(BoardDefinition::start_global(1)));
  EXPECT_LT(distance(img.pixelColor((start1.center() + QPointF(0.38 * start1.width(), 0)).toPoint()), grey), 24);
  // The entry arrows' shafts: green for an arm in play, grey for one out of it.
  for (const int arm : {0, 1}) {
    const QPointF base = s.board->to_local_pos(BoardDefinition::outside_area_center(arm));
    const QPointF start = s.board->cell_center(BoardDefinition::track_key(BoardDefinition::start_global(arm)));
    // `d` is a unit vector from the base's centre to the start cell. Going 2.5 units along it
    // leaves the base's disc and 0.6 more lands on the shaft, whatever way the arm points.
    const QPointF d = (start - base) / std::hypot(start.x() - base.x(), start.y() - base.y());
    const QPointF mid = base + d * (2.5 * s.board->unit + 0.6 * s.board->unit);
    const QColor got = img.pixelColor(mid.toPoint());
    if (arm == 0) {
      EXPECT_GT(got.green(), got.red() + 80) << got.name().toStdString();
    }
    if (arm == 1) {
      EXPECT_LT(std::abs(got.green() - got.red()), 12) << got.name().toStdString();
    }
  }
}

TEST(BoardDraw, FichaReadsUprightInTheSideArms) {
  BoardStage s(QSizeF(1362, 1362));
  s.step();
  // Each FICHA label is drawn under a turn exactly when its cell is tall.
  int upright = 0;
  for (const auto& c : s.board->recorded().commands()) {
    const auto* t = std::get_if<rt::cmd::Text>(&c.params);
    // Translucent texts are skipped, which keeps a label's shadow from being counted as a second
    // label.
    if (!t || t->text != QLatin1String("FICHA") || t->color.alpha() < 255) continue;
    // m12 is the sine of the turn: 0 for level text, 1 or -1 for a quarter turn. The absolute
    // value lets either direction count.
    if (std::abs(c.local.m12()) > 0.99) ++upright;
  }
  EXPECT_EQ(upright, 2);
  // Home numerals are upright in those arms in the procedural look too.
  int roman_upright = 0;
  for (const auto& c : s.board->recorded().commands()) {
    const auto* t = std::get_if<rt::cmd::Text>(&c.params);
    if (t && t->text == QLatin1String("IV") && t->color.alpha() == 255 && std::abs(c.local.m12()) > 0.99)
      ++roman_upright;
  }
  EXPECT_EQ(roman_upright, 2);
}

TEST(BoardDraw, LongTextShrinksToItsCellButNotBelowSixPixels) {
  BoardStage s(QSizeF(681, 681));
  s.design({});
  const QString key = s.editor->node_key(s.board);
  // An override is keyed by the board's node key, ":cell:" and the cell's id. Five digits can be
  // made to fit the cell; sixty W can't, even at the smallest size.
  s.design(QJsonObject{{key + ":cell:T3", QJsonObject{{"text", "12345"}}},
                       {key + ":cell:T4", QJsonObject{{"text", QString(60, QChar('W'))}}}});
  s.step();
  const QRectF r = s.board->cell_rect(*s.board->board()->cell("T3"));
  const auto fit = texts(*s.board, "12345");
  ASSERT_EQ(fit.size(), 1u);
  // 0.62 * 30 = 18.6 is cut to 18, so the text must have come down to 17 pixels or less.
  EXPECT_LT(fit[0]->font.pixelSize(), static_cast<int>(0.62 * 30));
  EXPECT_LE(rt::Canvas::string_size(fit[0]->font, fit[0]->text, fit[0]->font.pixelSize()).width(),
            0.88 * r.width() + 1);
  const auto floor = texts(*s.board, QString(60, QChar('W')));
  ASSERT_EQ(floor.size(), 1u);
  EXPECT_EQ(floor[0]->font.pixelSize(), 6);
}

TEST(BoardDraw, TheLookFollowsThePicturesThatArrived) {
  SkinCosmetics skins;
  // FLOOR and ART differ by 510 on the distance() scale, and the other pairs by hundreds too, so a
  // limit of 40 can't confuse one look with another.
  const QColor FLOOR(255, 0, 255), ART(0, 255, 255), CELL(255, 128, 0);
  // `missing` is a picture made without an image. The board has to pass over it to the next look
  // instead of drawing nothing: a floor comes before the art, and plain colours come last.
  const skins::Tex floor = picture("floor", solid(FLOOR)), art = picture("art", solid(ART)),
                   cell_tex = picture("cell", solid(CELL)), missing = picture("missing");
  struct Case {
    const char* name;
    skins::Tex floor, art, cell_tex;
    QColor corner;  // inside the board, off every cell and base
    QColor cell;    // an ordinary track cell, off its label
  };
  const QColor board = rt::parse_color("#f4efe4");
  const Case cases[] = {
      {"floor over art", floor, art, {}, FLOOR, FLOOR},      {"art alone", {}, art, {}, ART, ART},
      {"cell picture alone", {}, {}, cell_tex, board, CELL}, {"floor not yet downloaded", missing, art, {}, ART, ART},
      {"no pictures", {}, {}, {}, board, QColor(Qt::white)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    skins.record = skins::classic_board();
    skins.record.floor = c.floor;
    skins.record.art = c.art;
    skins.record.cell_tex = c.cell_tex;
    BoardStage s(QSizeF(681, 681));
    s.step();
    const QImage img = s.render();
    const QRectF b = s.board->board_rect();
    // The middle of the board's top edge, between the arms' columns: no cell there.
    const QPointF corner(b.left() + 0.6 * s.board->unit, b.center().y() - 6.5 * s.board->unit);
    EXPECT_LT(distance(img.pixelColor(corner.toPoint()), c.corner), 40)
        << img.pixelColor(corner.toPoint()).name().toStdString();
    const QRectF cell = s.board->cell_rect(*s.board->board()->cell("T3"));
    const QPointF off_label = cell.center() + QPointF(0.3 * cell.width(), -0.3 * cell.height());
    EXPECT_LT(distance(img.pixelColor(off_label.toPoint()), c.cell), 40)
        << img.pixelColor(off_label.toPoint()).name().toStdString();
  }
}

TEST(BoardDraw, ArtOverlaysFollowTheSkinThenTheConfiguration) {
  BoardStage s;
  struct Case {
    const char* skin;
    bool configured;
    bool drawn;
  };
  // "ON" and "OFF" in the skin override the configuration. An empty value and one that isn't
  // known, such as "maybe", leave the choice to it.
  const Case cases[] = {
      {"ON", false, true}, {"OFF", true, false}, {"", true, true}, {"", false, false}, {"maybe", true, true}};
  for (const Case& c : cases) {
    s.configure({{"ui.board.art_center", c.configured}});
    BoardSkin skin;
    skin.overlay_center = c.skin;
    EXPECT_EQ(BoardView::art_overlay(skin, "center"), c.drawn) << c.skin << " " << c.configured;
  }
}

TEST(BoardDraw, TintedBasesGoToTheirLayer) {
  SkinCosmetics skins;
  skins.record.art = picture("art", solid(QColor(40, 40, 40)));
  skins.record.overlay_bases = "ON";
  BoardStage s(QSizeF(681, 681));
  s.step();
  ASSERT_EQ(s.board->tint_layer()->discs().size(), 4u);
  // A reference into the layer's list, so its uses come before the later step(), which empties the
  // list.
  const TintedBase& d = s.board->tint_layer()->discs()[0];
  EXPECT_NEAR(d.radius, 2.5 * 30, 1e-9);
  EXPECT_NEAR(d.color.alphaF(), 0.88, 0.01);
  const QImage img = s.render();
  // At alpha 0.88 the arm's colour covers 88 % of the art beneath it, and the picture shows that
  // mixture only if the layer is painted over the board.
  EXPECT_LT(
      distance(img.pixelColor(d.centre.toPoint()), rt::mixed(QColor(40, 40, 40), CosmeticsManager::color_of(0), 0.88)),
      24);
  // The solid style draws the full base, with no disc for the layer.
  skins.record.base_style = "SOLID";
  // The record is changed in place, so this signal is what announces the new style to the board.
  emit skins.skins_changed();
  s.step();
  EXPECT_TRUE(s.board->tint_layer()->discs().empty());
}

TEST(BoardDraw, TheGalleryWritesEveryBoardScene) {
  const QString bin = QStringLiteral(ZBK_BINARY_DIR "/tools/gallery/zbk_gallery");
  if (!QFile::exists(bin)) GTEST_SKIP() << "zbk_gallery is not built";
  QTemporaryDir dir;
  for (const char* scene :
       {"board_default", "board_arm1", "board_flat", "board_prisoners", "board_inactive", "board_debug"}) {
    SCOPED_TRACE(scene);
    const QString out = dir.filePath(QString::fromLatin1(scene) + ".png");
    QProcess p;
    p.start(bin, {QStringLiteral("--scene=") + scene, "--out=" + out});
    // Allows two minutes per scene; a program that fails to start or hangs ends the test here,
    // before its exit code is read.
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage img(out);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(720, 720));
  }
}

}  // namespace
}  // namespace zbk::test
