// The match screen's dialog frame and the drawn result row.
#include "game/screen/match_dialogs.h"

#include <gtest/gtest.h>

#include "game/screen/result_row.h"
#include "kit/touch_scroll.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "services/cosmetics_manager.h"

namespace zbk::test {
namespace {

// The button names the one that changed, and the buttons those still held afterwards; a release
// therefore carries the left button in the first and none in the second.
rt::InputEvent press_at(QPointF p, bool pressed) {
  rt::InputEvent e;
  e.kind = rt::InputKind::MOUSE_BUTTON;
  e.button = Qt::LeftButton;
  e.buttons = pressed ? Qt::LeftButton : Qt::NoButton;
  e.position = p;
  e.pressed = pressed;
  return e;
}

// A dialog in a tree of its own, with two frames run so that sizes can be read. The tree owns the
// controls, and parent and dim are plain pointers into it. Once the dialog is freed dim dangles,
// so tests then ask the parent for its number of children.
struct Frame {
  explicit Frame(QSizeF viewport, double ratio = 0.58, QString title = QStringLiteral("PARTIDA")) {
    tree.set_viewport_size(viewport);
    auto host = std::make_unique<rt::Control>();
    host->set_size(viewport);
    parent = tree.root()->add_child(std::move(host));
    dim = MatchDialogs::modal(parent, title, ratio);
    dim->set_size(viewport);
    tree.step(0.05);
    tree.step(0.05);
  }
  // The cast gives null when the child is absent or of another type, so check the result before
  // using it.
  rt::PanelContainer* panel() const {
    return qobject_cast<rt::PanelContainer*>(dim->find_child(QStringLiteral("panel")));
  }
  ui::TouchScroll* scroll() const { return qobject_cast<ui::TouchScroll*>(dim->get_meta("scroll").value<QObject*>()); }

  rt::SceneTree tree;
  rt::Control* parent = nullptr;
  rt::Control* dim = nullptr;
};

// The panel is the viewport less 40, at most 650: 400 gives 360, and 1000 would give 960 and is
// cut to 650. The body is 44 narrower, 316 and 606. Its height is the ratio of the viewport's
// height, 800 * 0.58 = 464 and 1000 * 0.62 = 620, while 0.9 would give 900 and is held at 760.
TEST(MatchDialogFrame, PanelWidthAndBodyHeightFollowTheViewport) {
  struct Case {
    QSizeF viewport;
    double ratio;
    double panel_w;
    double body_w;
    double body_h;
  };
  for (const Case& c : std::vector<Case>{{{400, 800}, 0.58, 360, 316, 464},
                                         {{1000, 1000}, 0.62, 650, 606, 620},
                                         {{1000, 1000}, 0.9, 650, 606, 760}}) {
    Frame f(c.viewport, c.ratio);
    ASSERT_TRUE(f.panel());
    EXPECT_DOUBLE_EQ(f.panel()->custom_minimum_size().width(), c.panel_w) << c.viewport.width();
    EXPECT_DOUBLE_EQ(f.scroll()->custom_minimum_size().width(), c.body_w) << c.viewport.width();
    EXPECT_DOUBLE_EQ(f.scroll()->custom_minimum_size().height(), c.body_h) << c.ratio;
    // Centred across.
    const QRectF r = f.panel()->global_transform().mapRect(QRectF(QPointF(), f.panel()->size()));
    EXPECT_NEAR(r.center().x(), c.viewport.width() / 2, 1.0);
  }
}

TEST(MatchDialogFrame, ANarrowWindowGivesAZeroWidthPanel) {
  // 30 - 40 would be negative and is raised to 0; 690 - 40 is just the limit of 650.
  EXPECT_EQ(MatchDialogs::panel_width(30), 0.0);
  EXPECT_EQ(MatchDialogs::panel_width(690), 650.0);
}

TEST(MatchDialogFrame, CarriesItsPartsAndItsDesignName) {
  Frame f({720, 1280}, 0.58, QStringLiteral("Escolhe a peça"));
  EXPECT_TRUE(f.dim->get_meta("design_modal").toBool());
  // The name is made from the title: lower case, the cedilla dropped, spaces turned into
  // underscores, with a prefix in front.
  EXPECT_EQ(f.dim->get_meta("design_element").toString(), QStringLiteral("dialog_escolhe_a_peca"));
  auto* title = qobject_cast<rt::Label*>(f.dim->get_meta("title").value<QObject*>());
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Escolhe a peça"));
  EXPECT_TRUE(f.dim->get_meta("body").value<QObject*>());
  EXPECT_EQ(f.dim->z_index(), 3000);
  // The 3000 stands by itself and is not added to the parent's z index.
  EXPECT_FALSE(f.dim->z_as_relative());
}

TEST(MatchDialogFrame, APressOnThePanelKeepsItAndOneOnTheDimFreesIt) {
  Frame f({720, 1280});
  const QRectF r = f.panel()->global_transform().mapRect(QRectF(QPointF(), f.panel()->size()));
  f.tree.dispatch_input(press_at(r.center(), true));
  f.tree.dispatch_input(press_at(r.center(), false));
  f.tree.step(0.05);
  ASSERT_EQ(f.parent->child_count(), 1);
  EXPECT_TRUE(f.dim->is_visible());
  // At a width of 720 the panel is 650 wide and starts at x = 35, so this point lies on the dim.
  // The press alone frees the dialog; no release is sent.
  f.tree.dispatch_input(press_at(QPointF(10, 10), true));
  f.tree.step(0.05);
  EXPECT_EQ(f.parent->child_count(), 0);
}

TEST(MatchDialogFrame, TheCloseButtonFreesIt) {
  Frame f({720, 1280});
  auto* x = qobject_cast<rt::Control*>(f.dim->find_child(QStringLiteral("close_button"), true));
  ASSERT_TRUE(x);
  // The centre is worked out before the events, because the button goes away together with its
  // dialog.
  const QPointF c = x->global_transform().map(QRectF(QPointF(), x->size()).center());
  f.tree.dispatch_input(press_at(c, true));
  f.tree.dispatch_input(press_at(c, false));
  f.tree.step(0.05);
  EXPECT_EQ(f.parent->child_count(), 0);
}

// ---- The result row ----

struct Row {
  // The row fills the viewport exactly, so pixels of the image are coordinates of the row, with
  // its middle at y = 37.
  Row() {
    tree.set_viewport_size(QSizeF(600, 74));
    row = tree.root()->add_child(std::make_unique<ResultRow>());
    row->set_size(QSizeF(600, 74));
  }
  // The frame is run first so that changes take effect, and the black ground makes an unpainted
  // spot differ from the colours looked for.
  QImage render() {
    tree.step(0.05);
    return tree.render_image(nullptr, Qt::black);
  }
  rt::SceneTree tree;
  ResultRow* row = nullptr;
};

// Compares channel by channel and ignores alpha. The tolerance still tells the medals apart: the
// first and the third differ by 51 in green, the first and the second by 48 in red.
bool near(QColor a, QColor b, int tol = 40) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

TEST(ResultRowDraw, RanksOneToThreeDrawAMedalOthersANumber) {
  struct Case {
    int rank;
    QColor disc;  // invalid: no medal
  };
  for (const Case& c : std::vector<Case>{
           {1, QColor("#ffd54a")}, {2, QColor("#cfd8dc")}, {3, QColor("#d7a26c")}, {4, QColor()}, {0, QColor()}}) {
    Row r;
    r.row->rank = c.rank;
    const QImage img = r.render();
    // The disc's rim, clear of the number.
    const QColor px = img.pixelColor(34 - 18, 37);
    if (c.disc.isValid())
      EXPECT_TRUE(near(px, c.disc)) << c.rank << " " << px.name().toStdString();
    else
      EXPECT_FALSE(near(px, QColor("#ffd54a")) || near(px, QColor("#cfd8dc"))) << c.rank;
  }
}

TEST(ResultRowDraw, DotsShowTheFinishedPiecesUnlessARightTextReplacesThem) {
  Row r;
  r.row->arm = 1;
  r.row->finished = 2;
  r.row->total = 4;
  QImage img = r.render();
  const QColor arm = CosmeticsManager::color_of(1);
  // Dots centred at x = 600 - 30 - 22 k, the first two filled.
  EXPECT_TRUE(near(img.pixelColor(600 - 30 - 66, 37), arm));
  EXPECT_TRUE(near(img.pixelColor(600 - 30 - 44, 37), arm));
  EXPECT_FALSE(near(img.pixelColor(600 - 30 - 22, 37), arm));
  EXPECT_FALSE(near(img.pixelColor(600 - 30, 37), arm));
  r.row->right_text = QStringLiteral("1500");
  // The text is a plain field and assigning it does not repaint, so the redraw is asked for by
  // hand.
  r.row->queue_redraw();
  img = r.render();
  EXPECT_FALSE(near(img.pixelColor(600 - 30 - 66, 37), arm)) << "no dots beside a right text";
}

TEST(ResultRowText, SuffixesFollowTheNameInOrder) {
  // No tree is needed, as the name is put together from the fields alone. Angle brackets in a
  // player's name come back unchanged, and the bot suffix stands before the abandoned one whenever
  // both apply.
  ResultRow row;
  row.player_name = QStringLiteral("<b>Ana</b>");
  EXPECT_EQ(row.shown_name(), QStringLiteral("<b>Ana</b>"));
  row.is_bot = true;
  row.abandoned = true;
  EXPECT_EQ(row.shown_name(), QStringLiteral("<b>Ana</b>  · BOT  · abandonou"));
  row.is_bot = false;
  EXPECT_EQ(row.shown_name(), QStringLiteral("<b>Ana</b>  · abandonou"));
}

}  // namespace
}  // namespace zbk::test
