// Dialogs: the dim layer's depth (over a sign-in gate too, with toasts still
// above), its metadata and element name, the opening and the fitting of tall
// dialogs, dismissal on the dim, the information box and the report dialog's
// choices.
#include "kit/dialogs.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "kit/auth_gate.h"
#include "runtime/button.h"
#include "runtime/color_rect.h"
#include "runtime/grid_container.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "screen_fixture.h"
#include "services/game_config.h"

namespace zbk::ui {
namespace {

using testing::Look;
using testing::ScreenStage;

// After the opening animation.
constexpr int OPENED = 20;

std::unique_ptr<rt::ColorRect> layer(const QColor& color, int depth, const QRectF& rect) {
  auto r = std::make_unique<rt::ColorRect>();
  r->set_color(color);
  // With relative depth off, the index counts as given instead of being added to the parent's, so
  // it can be compared directly with the dialog's depth.
  r->set_z_as_relative(false);
  r->set_z_index(depth);
  r->set_position(rect.topLeft());
  r->set_size(rect.size());
  r->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  return r;
}

// Each case gets a fresh stage, so a gate from one case can't affect the depth chosen in the next.
// Depth is read straight after modal() returns, before any frame runs.
TEST(Dialogs, ModalSitsAt3000Or3600OverALiveGateAndToastsStayAbove) {
  Look look;
  struct Case {
    const char* name;
    bool gate;
    bool gate_leaving;
    int depth;
  };
  const Case cases[] = {
      {"no gate", false, false, Dialogs::DEPTH},
      {"over the gate", true, false, Dialogs::DEPTH_OVER_GATE},
      {"the gate is being removed", true, true, Dialogs::DEPTH},
  };
  for (const Case& c : cases) {
    ScreenStage stage(QSizeF(400, 400));
    rt::Control* root = stage.holder();
    if (c.gate) {
      auto* gate = root->add_child(std::make_unique<AuthGate>());
      gate->add_child(layer(Qt::red, AuthGate::DEPTH, QRectF(0, 0, 400, 400)));
      // No frame runs between this call and modal(), so the case covers a gate that is on its way
      // out. Such a gate must no longer raise the dialog to DEPTH_OVER_GATE.
      if (c.gate_leaving) gate->queue_free();
    }
    rt::Control* dim = Dialogs::modal(root, QStringLiteral("Entrar"));
    EXPECT_EQ(dim->effective_z(), c.depth) << c.name;
    EXPECT_FALSE(dim->z_as_relative()) << c.name;
    if (c.gate && !c.gate_leaving) {
      // The toast layer, last child of the shell's root, paints over all of it.
      root->add_child(layer(Qt::green, 4000, QRectF(150, 20, 100, 40)));
      // The dialog opens from full transparency, so the pixels are sampled only once the opening
      // is over.
      stage.frames(OPENED);
      const QImage frame = stage.tree.render_image(nullptr, Qt::black);
      // The toast covers x 150 to 250 and y 20 to 60, so this is its centre. The point sampled
      // next is in the bottom left corner, well away from it.
      const QColor toast = frame.pixelColor(200, 40);
      EXPECT_EQ(toast, QColor(Qt::green)) << "the toast is above the dialog";
      const QColor dimmed = frame.pixelColor(10, 390);
      // The gate layer is pure red, 255. A result of 61 to 119 means that roughly a quarter to
      // just under half of it still comes through.
      EXPECT_LT(dimmed.red(), 120) << "the gate is dimmed under the dialog";
      EXPECT_GT(dimmed.red(), 60) << "the gate shows through the dim";
    }
  }
}

TEST(Dialogs, ModalCarriesItsMetadataAndItsTitleInSnakeCase) {
  Look look;
  ScreenStage stage;
  rt::Control* dim = Dialogs::modal(stage.holder(), QStringLiteral("Atualização necessária!"));
  EXPECT_TRUE(dim->get_meta(QStringLiteral("design_modal")).toBool());
  // Accents are dropped, letters are lowered and the space becomes an underscore, while the
  // closing exclamation mark leaves no trailing underscore.
  EXPECT_EQ(dim->get_meta(QStringLiteral("design_element")).toString(),
            QStringLiteral("dialog_atualizacao_necessaria"));
  ASSERT_TRUE(Dialogs::body_of(dim));
  ASSERT_TRUE(Dialogs::panel_of(dim));
  EXPECT_TRUE(Dialogs::panel_of(dim)->is_ancestor_of(Dialogs::body_of(dim)));
  // The title is the body's first child, so content that a caller adds to the body afterwards
  // follows it.
  auto* title = qobject_cast<rt::Label*>(Dialogs::body_of(dim)->child(0));
  ASSERT_TRUE(title);
  EXPECT_EQ(title->text(), QStringLiteral("Atualização necessária!"));
  EXPECT_EQ(Dialogs::panel_of(dim)->custom_minimum_size().width(), 640);

  struct Case {
    const char* title;
    const char* name;
  };
  const Case cases[] = {
      {"DENUNCIAR", "dialog_denunciar"},
      {"Código do clube", "dialog_codigo_do_clube"},
      {"  Prémios -- 2x  ", "dialog_premios_2x"},
      {"Ação: Éxito / Ñu ç", "dialog_acao_exito_nu_c"},
      {"", "dialog_"},
  };
  // A run of spaces and signs counts as one separator and is trimmed at the ends: " -- " gives a
  // single underscore in "premios_2x". An empty title leaves just the prefix. The accented
  // literals need fromUtf8() to arrive whole.
  for (const Case& c : cases) EXPECT_EQ(Dialogs::element_name(QString::fromUtf8(c.title)), c.name) << c.title;
}

TEST(Dialogs, InTheLivePreviewADialogKeepsRunningWhileTheRestIsPaused) {
  for (const bool preview : {false, true}) {
    QTemporaryDir dir;
    GameConfigOptions o;
    o.folder = dir.path();
    o.preview = preview;
    GameConfig config(o);
    // The instance is set before modal() is called, so the dialog is built under this iteration's
    // preview setting.
    GameConfig::set_instance(&config);
    ScreenStage stage;
    rt::Control* dim = Dialogs::modal(stage.holder(), QStringLiteral("Olá"));
    // Pausing before the first frame means that the whole opening has to run under the pause, or
    // not at all.
    stage.tree.set_paused(true);
    stage.frames(OPENED);
    EXPECT_EQ(dim->process_mode() == rt::Node::ProcessMode::ALWAYS, preview);
    EXPECT_EQ(Dialogs::panel_of(dim)->get_meta(QStringLiteral("intro_done")).toBool(), preview)
        << (preview ? "opens while paused" : "waits for the pause to end");
    // config is local to this iteration, so the global pointer is cleared before it goes out of
    // scope. The stage is torn down after this point, with no instance set.
    GameConfig::set_instance(nullptr);
  }
}

TEST(Dialogs, OpeningGrowsAndFadesInThenMarksTheIntroDone) {
  Look look;
  ScreenStage stage;
  rt::Control* dim = Dialogs::modal(stage.holder(), QStringLiteral("Olá"));
  rt::PanelContainer* panel = Dialogs::panel_of(dim);
  // The starting values are already in place when modal() returns, so the first frame can't show
  // the panel at full size.
  EXPECT_DOUBLE_EQ(panel->scale().width(), 0.9);
  EXPECT_DOUBLE_EQ(panel->modulate().alphaF(), 0.0);
  stage.frames(3);
  EXPECT_GT(panel->modulate().alphaF(), 0.0);
  // The mark is absent during the opening, not present and false, so has_meta() is enough to tell
  // the two states apart.
  EXPECT_FALSE(panel->has_meta(QStringLiteral("intro_done")));
  stage.frames(OPENED);
  EXPECT_TRUE(panel->get_meta(QStringLiteral("intro_done")).toBool());
  EXPECT_DOUBLE_EQ(panel->scale().width(), 1.0);
  EXPECT_DOUBLE_EQ(panel->modulate().alphaF(), 1.0);
  // The pivot is the panel's middle, which makes it grow evenly from its centre and not from the
  // top left corner.
  EXPECT_EQ(panel->pivot_offset(), QPointF(panel->size().width() / 2, panel->size().height() / 2));
}

TEST(Dialogs, TallDialogsAreScaledToTheSafeHeightButNotBelow70Percent) {
  Look look;
  struct Case {
    const char* name;
    double content;
    double low, high;
  };
  // Viewport 1280: 1248 units are available.
  const Case cases[] = {
      {"fits", 400, 1.0, 1.0},
      {"a little too tall", 1400, 0.8, 0.95},
      {"far too tall", 4000, Dialogs::MIN_FIT_SCALE, Dialogs::MIN_FIT_SCALE},
  };
  for (const Case& c : cases) {
    ScreenStage stage;
    rt::Control* dim = Dialogs::modal(stage.holder(), QStringLiteral("Lista"));
    auto filler = std::make_unique<rt::Control>();
    filler->set_custom_minimum_size(QSizeF(10, c.content));
    // The content goes in after modal() has returned, so the fit has to follow the panel's later
    // height, not the one it had when it was created.
    Dialogs::body_of(dim)->add_child(std::move(filler));
    stage.frames(OPENED);
    rt::PanelContainer* panel = Dialogs::panel_of(dim);
    const double k = panel->scale().width();
    // The slack absorbs rounding, which matters where low and high are the same number.
    EXPECT_GE(k, c.low - 1e-9) << c.name;
    EXPECT_LE(k, c.high + 1e-9) << c.name;
    // Only the middle case follows the exact ratio. The first stays at 1, and the last would need
    // at most 1248 / 4000, about 0.31, so the minimum scale takes over.
    if (c.low < 1 && c.low != c.high) {
      // size() is the height before scaling: a panel 1500 high would give 1248 / 1500 = 0.832.
      EXPECT_NEAR(k, 1248 / panel->size().height(), 1e-9) << c.name;
    }
    // Shrunk or not, the panel's middle is the view's, even when it is taller than the view.
    EXPECT_NEAR(panel->global_rect().center().y(), 640, 1.0) << c.name;
  }
}

TEST(Dialogs, DimDismissalClosesOnAPressOnTheDimButNotOnThePanel) {
  Look look;
  for (const bool dismiss : {true, false}) {
    ScreenStage stage;
    rt::Control* dim = Dialogs::modal(stage.holder(), QStringLiteral("Presentes"), dismiss);
    stage.frames(OPENED);
    // QPointer becomes null when its object is destroyed, so the test can ask whether the dialog
    // is gone without touching freed memory.
    const QPointer<rt::Control> alive(dim);
    stage.press(Dialogs::panel_of(dim));
    EXPECT_TRUE(alive && alive->is_visible()) << "a press on the panel never closes it";
    stage.press(QPointF(10, 10));
    // The frame lets a deferred deletion happen before the pointer is read.
    stage.frames(1);
    EXPECT_EQ(alive.isNull(), dismiss) << (dismiss ? "dismissable" : "not dismissable");
  }
}

TEST(Dialogs, InformationBoxClosesOnlyThroughOk) {
  Look look;
  ScreenStage stage;
  rt::Control* dim = Dialogs::info(stage.holder(), QStringLiteral("Aviso"), QStringLiteral("Sem ligação."));
  stage.frames(OPENED);
  const QPointer<rt::Control> alive(dim);
  stage.press(QPointF(10, 10));
  stage.press(Dialogs::panel_of(dim));
  stage.frames(1);
  // This is an ASSERT because the lines below use dim, which would dangle if either press had
  // closed the box.
  ASSERT_TRUE(alive) << "neither the dim nor the panel closes it";
  auto* ok = qobject_cast<rt::Control*>(dim->find_child(QStringLiteral("ok_button")));
  ASSERT_TRUE(ok);
  stage.press(ok);
  stage.frames(1);
  EXPECT_TRUE(alive.isNull());
}

TEST(Dialogs, SocialHeightIsAShareOfTheViewportUpTo900) {
  Look look;
  ScreenStage phone;
  // On the default stage, 1280 high, the share is 742.4. At 2000 it would be 1160, so the cap of
  // 900 applies.
  EXPECT_DOUBLE_EQ(Dialogs::social_height(phone.holder()), 0.58 * 1280);
  ScreenStage tall(QSizeF(1200, 2000));
  EXPECT_DOUBLE_EQ(Dialogs::social_height(tall.holder()), 900);
}

// Records what the report callback received. The starting arm of -99 differs from both the real
// arms and the -1 that means no choice, so a callback that never ran can't pass for either.
struct Sent {
  QString reason;
  bool leave = false;
  int arm = -99;
  int count = 0;
};

// Searches depth first and returns the first button whose text matches exactly, or null. The root
// itself is not tested.
rt::Button* find_button(rt::Node* root, const QString& text) {
  for (rt::Node* c : root->children()) {
    if (auto* b = qobject_cast<rt::Button*>(c); b && b->text() == text) return b;
    if (rt::Button* found = find_button(c, text)) return found;
  }
  return nullptr;
}

TEST(Dialogs, ReportWithOneTargetAsksNoWhoAndReportsThatArm) {
  Look look;
  ScreenStage stage;
  Sent sent;
  rt::Control* dim = Dialogs::report(stage.holder(),
                                     [&](const QString& reason, bool leave, int arm) {
                                       // The right side is built before the assignment, so
                                       // sent.count + 1 still reads the old count.
                                       sent = {reason, leave, arm, sent.count + 1};
                                     },
                                     {{2, QStringLiteral("Rui")}});
  stage.frames(OPENED);
  EXPECT_FALSE(dim->find_child(QStringLiteral("who_label")));
  EXPECT_FALSE(dim->find_child(QStringLiteral("targets")));
  const QPointer<rt::Control> alive(dim);
  stage.press(qobject_cast<rt::Control*>(dim->find_child(QStringLiteral("report_leave"))));
  stage.frames(1);
  EXPECT_TRUE(alive.isNull()) << "sending closes the dialog";
  EXPECT_EQ(sent.count, 1);
  EXPECT_EQ(sent.arm, 2);
  EXPECT_TRUE(sent.leave);
  // No reason was pressed, so the preselected first one is sent.
  EXPECT_EQ(sent.reason, QStringLiteral("cheating"));
}

TEST(Dialogs, ReportWithSeveralTargetsKeepsOnePressedPerGroup) {
  Look look;
  ScreenStage stage;
  Sent sent;
  const Dialogs::Targets three = {
      {1, QStringLiteral("Ana")}, {2, QStringLiteral("<b>Bia</b>")}, {3, QStringLiteral("Caio")}};
  // Every dialog opened here writes to the same record, so the count carries on from one block to
  // the next.
  auto open = [&]() {
    return Dialogs::report(
        stage.holder(),
        [&](const QString& reason, bool leave, int arm) {
          sent = {reason, leave, arm, sent.count + 1};
        },
        three);
  };
  {
    // No choice: arm -1 and the first reason.
    rt::Control* dim = open();
    stage.frames(OPENED);
    ASSERT_TRUE(dim->find_child(QStringLiteral("who_label")));
    auto* targets = dim->find_child(QStringLiteral("targets"));
    ASSERT_EQ(targets->child_count(), 3);
    for (rt::Node* b : targets->children()) EXPECT_FALSE(qobject_cast<rt::Button*>(b)->is_pressed());
    EXPECT_TRUE(find_button(dim, QStringLiteral("<b>Bia</b>"))) << "names are shown as they are";
    stage.press(qobject_cast<rt::Control*>(dim->find_child(QStringLiteral("report_stay"))));
    // No frame runs between the press and this check, so the callback has to run during the press
    // itself.
    EXPECT_EQ(sent.arm, -1);
    EXPECT_FALSE(sent.leave);
    EXPECT_EQ(sent.reason, QStringLiteral("cheating"));
  }
  {
    rt::Control* dim = open();
    stage.frames(OPENED);
    rt::Button* ana = find_button(dim, QStringLiteral("Ana"));
    rt::Button* caio = find_button(dim, QStringLiteral("Caio"));
    rt::Button* first = find_button(dim, QStringLiteral("Possível trapaça"));
    rt::Button* other = find_button(dim, QStringLiteral("Outro"));
    ASSERT_TRUE(ana && caio && first && other);
    // The two groups start differently: a reason is already pressed, while no target is.
    EXPECT_TRUE(first->is_pressed());
    stage.press(ana);
    stage.press(caio);
    stage.press(caio);  // pressing the chosen one again keeps it chosen
    stage.press(other);
    // Choosing within one group releases only that group's earlier choice, so the target survives
    // the later press on a reason.
    EXPECT_FALSE(ana->is_pressed());
    EXPECT_TRUE(caio->is_pressed());
    EXPECT_FALSE(first->is_pressed());
    EXPECT_TRUE(other->is_pressed());
    stage.press(qobject_cast<rt::Control*>(dim->find_child(QStringLiteral("report_stay"))));
    // The value is the arm given with the target, 3, not its position in the list, which would be
    // 2.
    EXPECT_EQ(sent.arm, 3);
    EXPECT_EQ(sent.reason, QStringLiteral("other"));
  }
  {
    // The earlier blocks have each sent one report, so cancelling is checked against their count
    // and not against zero.
    const int before = sent.count;
    rt::Control* dim = open();
    stage.frames(OPENED);
    const QPointer<rt::Control> alive(dim);
    stage.press(qobject_cast<rt::Control*>(dim->find_child(QStringLiteral("report_cancel"))));
    stage.frames(1);
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(sent.count, before) << "cancel sends nothing";
  }
}

// Order matters beyond display, because the first key is the one sent when the user picks no
// reason.
TEST(Dialogs, ReportReasonsInOrder) {
  QStringList keys;
  for (const auto& r : Dialogs::report_reasons()) keys << r.first;
  EXPECT_EQ(keys, (QStringList{"cheating", "impossible_move", "suspicious", "connection", "offensive", "other"}));
}

}  // namespace
}  // namespace zbk::ui
