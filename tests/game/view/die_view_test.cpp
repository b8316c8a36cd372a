// The die view: which look a skin and the fields give, blank faces, spent
// dice and chips without effects, and the tap test.
#include "game/view/die_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "game/view/piece_view.h"
#include "game/view/skin_effects.h"
#include "runtime/canvas_command.h"
#include "runtime/scene_tree.h"
#include "services/cosmetics_manager.h"

namespace zbk {
namespace {

// Answers from the skins a test has inserted and passes every other id to the base class, so
// "classic" resolves without being registered here.
class TestCosmetics : public CosmeticsManager {
 public:
  // The result refers to the hash entry itself, so it must not be kept across a later insert into
  // the hash.
  const skins::DiceSkin& dice_record(const QString& id, bool need_owned) override {
    const auto it = skins.constFind(id);
    return it != skins.constEnd() ? it.value() : CosmeticsManager::dice_record(id, need_owned);
  }
  QHash<QString, skins::DiceSkin> skins;
};

// Copies the classic record and changes only the id and the remote flag, so a test skin keeps the
// classic values, pip colour included, until the test overrides one.
skins::DiceSkin dice_skin(const QString& id) {
  skins::DiceSkin d = skins::classic_dice();
  d.id = id;
  d.remote = true;
  return d;
}

// One effect that needs no event to start; both glowing skins share it.
const QJsonArray GLOW{QJsonObject{{"type", "GLOW"}, {"trigger", "ALWAYS"}, {"params", QJsonObject{}}}};

class DieViewTest : public ::testing::Test {
 protected:
  // The fake is installed before any die exists, because dice find their skin by id through the
  // global manager.
  void SetUp() override {
    CosmeticsManager::set_instance(&cosmetics);
    tree.set_viewport_size(QSizeF(400, 400));
    // A picture for face 1 only: the other faces are drawn.
    skins::DiceSkin two = dice_skin("two_faces");
    // Index 0 holds the picture of value 1: faces are counted from zero, die values from one.
    two.faces[0].ref = "f1";
    two.faces[0].image = QImage(8, 8, QImage::Format_RGBA8888);
    two.faces[0].image.fill(Qt::red);
    cosmetics.skins.insert("two_faces", two);
    skins::DiceSkin glowing = dice_skin("glowing");
    glowing.effects = GLOW;
    cosmetics.skins.insert("glowing", glowing);
  }
  // Fixture members are destroyed after TearDown, so the global pointer is cleared while the
  // object it points to still exists.
  void TearDown() override { CosmeticsManager::set_instance(nullptr); }
  // The tree owns the die, so the returned pointer needs no delete. The skin is chosen by the
  // "player_skin" meta, and the fixed seed keeps each run the same.
  DieView* die(const QString& skin) {
    auto* d = tree.root()->add_child(std::make_unique<DieView>(std::make_shared<ViewRandom>(3)));
    d->set_meta("player_skin", skin);
    d->set_position(QPointF(100, 100));
    return d;
  }
  void frame() { tree.step(1.0 / 60.0); }
  TestCosmetics cosmetics;
  rt::SceneTree tree;
};

// Every look is read right after the fields are set, with no frame in between, so it must follow
// from the current fields. Value 1 has a picture, yet a label turns it back to DRAWN and the bonus
// flag makes it a CHIP.
TEST_F(DieViewTest, FaceImagesOnlyWhereTheListHasOneAndNoLabel) {
  struct Case {
    int value;
    QString label;
    bool bonus;
    DieView::Look look;
  } const cases[] = {
      {1, "", false, DieView::Look::IMAGE_FACE}, {2, "", false, DieView::Look::DRAWN},  // an empty entry
      {3, "", false, DieView::Look::DRAWN},                                             // beyond the list
      {1, "RUN", false, DieView::Look::DRAWN},   {1, "", true, DieView::Look::CHIP},
  };
  for (const Case& c : cases) {
    DieView* d = die("two_faces");
    d->value = c.value;
    d->display_label = c.label;
    d->is_bonus = c.bonus;
    EXPECT_EQ(d->look(), c.look) << c.value << " " << c.label.toStdString();
  }
}

// The discs drawn in the pip colour of the classic skin.
int pip_discs(const rt::CanvasItem& item) {
  int n = 0;
  for (const rt::CanvasCommand& c : item.recorded().commands()) {
    // The colour must match exactly, so discs of any other colour, such as shadows or highlights,
    // would not be counted as pips.
    if (const auto* f = std::get_if<rt::cmd::FillCircle>(&c.params)) n += f->color == QColor("#1b1b1f") ? 1 : 0;
  }
  return n;
}

// Keeps the drawing order. An empty list means that no text was drawn at all, which is how the
// tests below prove a missing badge.
QStringList texts(const rt::CanvasItem& item) {
  QStringList out;
  for (const rt::CanvasCommand& c : item.recorded().commands()) {
    if (const auto* t = std::get_if<rt::cmd::Text>(&c.params)) out << t->text;
  }
  return out;
}

TEST_F(DieViewTest, PipsPerValueAndBlankFacesOutsideOneToSix) {
  for (int v : {0, 1, 4, 6, 7}) {
    DieView* d = die("classic");
    d->value = v;
    frame();
    // Inside the range the count equals the value, so 4 gives four discs; 0 and 7, just outside
    // either end, must give none.
    EXPECT_EQ(pip_discs(*d), v >= 1 && v <= 6 ? v : 0) << v;
  }
  DieView* chip = die("classic");
  chip->is_bonus = true;
  // The same 7 that leaves a die blank is a valid amount on a chip, where it is written as text.
  chip->value = 7;
  frame();
  EXPECT_EQ(texts(*chip), QStringList({"+7"}));
}

// A quantity of 3 writes "3", but the run has the same quantity and shows only its label, so the
// label takes the place of the badge.
TEST_F(DieViewTest, BadgeOnlyForSeveralDiceWithoutALabel) {
  DieView* one = die("classic");
  DieView* three = die("classic");
  three->quantity = 3;
  DieView* run = die("classic");
  run->quantity = 3;
  run->display_label = "RUN";
  frame();
  EXPECT_TRUE(texts(*one).isEmpty());
  EXPECT_EQ(texts(*three), QStringList({"3"}));
  EXPECT_EQ(texts(*run), QStringList({"RUN"}));
}

TEST_F(DieViewTest, SpentDiceAndChipsShowNoEffects) {
  DieView* d = die("glowing");
  frame();
  // The assertions stop the test on a null node, since the lines below dereference both pointers.
  ASSERT_NE(d->effects_behind(), nullptr);
  ASSERT_NE(d->effects_front(), nullptr);
  EXPECT_TRUE(d->effects_front()->is_visible());
  // A die that becomes a chip hides the nodes it had.
  d->is_bonus = true;
  frame();
  EXPECT_FALSE(d->effects_behind()->is_visible());
  EXPECT_FALSE(d->effects_front()->is_visible());
  // With the bonus flag off again, the used flag is the only thing left that can hide the front
  // node.
  d->is_bonus = false;
  d->used = true;
  frame();
  EXPECT_FALSE(d->effects_front()->is_visible());
  // A chip never gets nodes of its own.
  DieView* chip = die("glowing");
  // The flag is set before the first frame, unlike the die above, which had already made its nodes
  // when it became a chip.
  chip->is_bonus = true;
  frame();
  EXPECT_EQ(chip->effects_behind(), nullptr);
  EXPECT_EQ(chip->effects_front(), nullptr);
}

TEST_F(DieViewTest, AnotherSkinRebuildsTheEffectNodes) {
  DieView* d = die("glowing");
  frame();
  // QPointer turns null when its object is deleted, so the test can see the old node go without
  // touching freed memory.
  QPointer<SkinEffects> old = d->effects_front();
  skins::DiceSkin glowing2 = dice_skin("glowing2");
  glowing2.effects = GLOW;
  cosmetics.skins.insert("glowing2", glowing2);
  d->set_meta("player_skin", "glowing2");
  frame();
  // The old node has two frames in which to disappear; the replacement must exist by then.
  frame();
  EXPECT_TRUE(old.isNull());
  EXPECT_NE(d->effects_front(), nullptr);
  // Leaving the effect skins for the classic one must remove the front node, not just hide it as a
  // spent die does.
  d->set_meta("player_skin", "classic");
  frame();
  EXPECT_EQ(d->effects_front(), nullptr);
}

// With size 100 and height 30 the square is centred on (0, -30) and reaches 70 pixels each way. 69
// is inside, while 70 to the right, or down at y 40, is already outside, so those edges do not
// belong to it.
TEST_F(DieViewTest, TapSquareFollowsTheLiftedBody) {
  DieView* d = die("classic");
  d->size_px = 100;
  d->height = 30;
  EXPECT_TRUE(d->contains(QPointF(0, -30)));
  EXPECT_TRUE(d->contains(QPointF(69, -30 + 69)));
  EXPECT_FALSE(d->contains(QPointF(70, -30)));
  EXPECT_FALSE(d->contains(QPointF(0, 40)));
  d->size_px = 0;
  d->height = 0;
  // A die of size zero has an empty square, so even its exact centre is not a hit.
  for (QPointF p : {QPointF(0, 0), QPointF(0.1, 0), QPointF(-0.1, -0.1)}) EXPECT_FALSE(d->contains(p));
}

TEST_F(DieViewTest, ClockRunsOnFrameSeconds) {
  DieView* d = die("classic");
  for (int i = 0; i < 60; ++i) frame();
  // Sixty steps of 1/60 s add up to one second; the tolerance only absorbs the rounding of the
  // repeated sum.
  EXPECT_NEAR(d->clock(), 1.0, 1e-9);
}

}  // namespace
}  // namespace zbk
