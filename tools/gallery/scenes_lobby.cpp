// Scenes of the screen frame and the lobby look: a settings-like screen with
// its header, sections and a list box; the same screen under an information
// box or the report dialog; the lobby with mode cards, a pill, a check mark,
// bubbles and the navigation bar; and the match background.
#include <QRandomGenerator>

#include "kit/ambient_bubbles.h"
#include "kit/dialogs.h"
#include "kit/gradient_bg.h"
#include "kit/lobby_style.h"
#include "kit/mode_card.h"
#include "kit/safe_layout.h"
#include "kit/screen.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/scene_tree.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::UIKit;

// Adds nothing to the base screen but a kind; the builders below fill it from outside, through its
// public members and the LobbyStyle helpers.
class SampleScreen : public ui::Screen {
 public:
  QString kind() const override { return QStringLiteral("SampleScreen"); }
};

// A control that draws with a function.
class Sketch : public Control {
 public:
  // The function must not be empty: draw() calls it unchecked, and calling an empty std::function
  // throws std::bad_function_call.
  explicit Sketch(std::function<void(Sketch&, Canvas&)> fn) : _fn(std::move(fn)) {
    set_mouse_filter(MouseFilter::IGNORE);
  }
  void draw(Canvas& c) override { _fn(*this, c); }

 private:
  std::function<void(Sketch&, Canvas&)> _fn;
};

// The same bubbles every run.
ui::AmbientBubbles::Random replayable(quint32 seed) {
  // The generator sits behind a shared_ptr so that copies of the lambda go on with one sequence
  // instead of each restarting it, and it lives as long as the last copy. The lambda yields
  // numbers from 0 up to, but not including, 1.
  auto gen = std::make_shared<QRandomGenerator>(seed);
  return [gen] { return gen->generateDouble(); };
}

// Shared by the frame and dialog scenes, so a change here shows in both. The tree owns the screen;
// the pointer returned is only borrowed.
SampleScreen* build_settings_like(SceneTree& tree) {
  auto* screen = tree.root()->add_child(std::make_unique<SampleScreen>());
  screen->build_frame(QStringLiteral("DEFINIÇÕES"));
  screen->section(QStringLiteral("Som e vibração"));
  screen->body->add_child(UIKit::toggle(QStringLiteral("Efeitos sonoros"), true));
  screen->section(QStringLiteral("Conta"));
  BoxContainer* list = ui::SafeLayout::list_box(screen->body, 220, 10);
  // Twelve rows at least 56 high come to 672 before any gaps.
  for (int i = 1; i <= 12; ++i) {
    auto row = UIKit::label(QStringLiteral("Opção %1").arg(i), 26, UIKit::TEXT, std::nullopt, HAlign::LEFT);
    // Only the height is held; a minimum width of 0 leaves the width to the layout.
    row->set_custom_minimum_size(QSizeF(0, 56));
    list->add_child(std::move(row));
  }
  return screen;
}

void build_screen_frame(SceneTree& tree) {
  build_settings_like(tree);
}

void build_dialog(SceneTree& tree) {
  SampleScreen* screen = build_settings_like(tree);
  // Only the exact value "report" picks the report dialog; anything else opens the information
  // box.
  if (context().param("kind") == QLatin1String("report")) {
    // The second name carries tags on purpose of the picture: it shows how the dialog treats
    // markup inside a player's name.
    ui::Dialogs::report(
        tree.root(), nullptr,
        {{1, QStringLiteral("Marta")}, {2, QStringLiteral("Rui_<b>77</b>")}, {3, QStringLiteral("Zé")}});
  } else {
    ui::Dialogs::info(tree.root(), QStringLiteral("Atualização necessária"),
                      QStringLiteral("Existe uma atualização necessária para continuar online (versão mínima 1.4.0). "
                                     "O modo treino continua disponível."));
  }
  (void)screen;
  // Half a second: the opening is over.
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
}

// What goes into outer stacks in the order added: the scrolling body, the filler, then the
// navigation bar.
void build_lobby(SceneTree& tree) {
  auto* screen = tree.root()->add_child(std::make_unique<SampleScreen>());
  screen->design_role = QStringLiteral("menu");
  BoxContainer* outer = ui::LobbyStyle::frame(screen);
  BoxContainer* body = ui::LobbyStyle::scroll_body(screen, outer);
  auto cards = UIKit::hbox(8);
  cards->set_custom_minimum_size(QSizeF(0, 380));
  auto two = std::make_unique<ui::ModeCard>(QStringLiteral("Treino"), QStringLiteral("Contra o computador"), 4);
  two->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  auto online = std::make_unique<ui::ModeCard>(QStringLiteral("Online"), QStringLiteral("Jogadores reais"), 0);
  online->color = QColor(0x3d, 0x8b, 0xfd);
  online->icon_name = QStringLiteral("people");
  online->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  // The cards are set up before this point because each move leaves its unique_ptr null; two and
  // online must not be used afterwards.
  cards->add_child(std::move(two));
  cards->add_child(std::move(online));
  body->add_child(std::move(cards));
  auto row = UIKit::hbox(16);
  auto pill = ui::LobbyStyle::pill(QStringLiteral("Missões"));
  pill->set_custom_minimum_size(QSizeF(240, 66));
  row->add_child(std::move(pill));
  // The centre (33, 33) is half of the 66 x 66 minimum size given below. It is fixed, so a change
  // of that size needs a new centre too.
  auto tick =
      std::make_unique<Sketch>([](Sketch& s, Canvas& c) { ui::LobbyStyle::checkmark(s, c, QPointF(33, 33), 26); });
  tick->set_custom_minimum_size(QSizeF(66, 66));
  row->add_child(std::move(tick));
  body->add_child(std::move(row));
  // Takes the height left over, which pushes the bar added after it to the bottom.
  auto filler = std::make_unique<Control>();
  filler->set_size_flags_vertical(Control::SIZE_EXPAND_FILL);
  filler->set_mouse_filter(Control::MouseFilter::IGNORE);
  outer->add_child(std::move(filler));
  ui::LobbyStyle::bottom_nav(screen, outer, QStringLiteral("Início"));
  // The fixed seed, together with the fixed time steps below, makes the picture repeat from run to
  // run. outer must already have its parent here, since the bubbles go under that node.
  ui::AmbientBubbles::under(screen, outer->parent(), replayable(7));
  // Some seconds in, so the bubbles have risen and the cards pulse.
  for (int i = 0; i < 90; ++i) tree.step(1.0 / 60.0);
}

void build_match_background(SceneTree& tree) {
  auto bg = std::make_unique<ui::GradientBg>();
  // Only the exact word "false" turns the lattice off; "0" or "no" leaves it on.
  bg->pattern = context().param("pattern", "true") != QLatin1String("false");
  tree.root()->add_child(std::move(bg));
}

}  // namespace

// Registering builds nothing: each entry just stores its builder, to be called with a tree later.
void register_lobby_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"screen_frame", "a screen: header \"DEFINIÇÕES\", two sections and a list box of 12 rows", phone,
                 build_screen_frame});
  // The 0.5 s is the 30 steps of 1/60 s in build_dialog; keep the two in agreement.
  out.push_back({"dialog", "that screen under an information box after 0.5 s (param kind=report: the report dialog)",
                 phone, build_dialog});
  out.push_back({"lobby", "the lobby frame: two mode cards, a pill, a check mark, bubbles, the bar with \"Início\" on",
                 phone, build_lobby});
  out.push_back({"match_background", "the match background and its lattice (param pattern=false: none)", phone,
                 build_match_background});
}

}  // namespace zbk::gallery
