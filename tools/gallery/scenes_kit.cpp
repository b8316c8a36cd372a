// Scenes of the UI kit: its drawing helpers, one shape alone on black so its
// edges can be looked at closely; the widget factories on one sheet (run with
// --config setting design.system.material to compare the looks); and one
// material texture at its own size.
#include "kit/batch_draw.h"
#include "kit/premium.h"
#include "kit/ui_kit.h"
#include "kit/value_field.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/image_rect.h"
#include "runtime/margin_container.h"
#include "runtime/node_2d.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// The function gets just the canvas, which is all that the drawings of this file need. It must not
// be empty, as draw calls it unchecked.
class Sketch : public Node2D {
 public:
  explicit Sketch(std::function<void(Canvas&)> fn) : _fn(std::move(fn)) {}
  void draw(Canvas& c) override { _fn(c); }

 private:
  std::function<void(Canvas&)> _fn;
};

void build_batch_ring(SceneTree& tree) {
  const double r = context().param("r", "80").toDouble();
  const double w = context().param("w", "12").toDouble();
  const QColor color = parse_color(context().param("color", "f6c445ff"), QColor(Qt::white));
  tree.root()->add_child(std::make_unique<Sketch>([=](Canvas& c) {
    c.draw_rect(QRectF(0, 0, 256, 256), Qt::black);
    ui::BatchDraw batch;
    batch.ring(QPointF(128, 128), r, w, color);
    // Only this call is given the canvas. The ring call above merely adds to the batch, so without
    // the flush the picture stays black.
    batch.flush(c);
  }));
}

// A control that draws with a function and asks to be drawn every frame.
class Live : public Control {
 public:
  // Processing has to be on for process to run each frame and ask for the next drawing. A painter
  // that shows motion would otherwise stay on its first picture.
  explicit Live(std::function<void(Canvas&, QSizeF)> fn) : _fn(std::move(fn)) { set_process(true); }
  void process(double) override { queue_redraw(); }
  // The size is read at drawing time, so a painter that centres on it follows the layout instead
  // of the size at construction.
  void draw(Canvas& c) override { _fn(c, size()); }

 private:
  std::function<void(Canvas&, QSizeF)> _fn;
};

// The label belongs to the parent from here on. Callers may ignore the returned pointer, which is
// there for further settings.
Control* caption(Control* parent, const QString& text) {
  return parent->add_child(ui::UIKit::label(text, 20, ui::UIKit::MUTED, std::nullopt, HAlign::LEFT));
}

void build_kit(SceneTree& tree) {
  using ui::UIKit;
  // Added first so that it lies beneath the margin container, which covers the same window.
  tree.root()
      ->add_child(std::make_unique<ColorRect>(QColor(0x12, 0x18, 0x30)))
      ->set_anchors_preset(Control::Preset::FULL_RECT);
  auto* margin = tree.root()->add_child(std::make_unique<MarginContainer>());
  margin->set_anchors_preset(Control::Preset::FULL_RECT);
  margin->set_margins(32, 24, 32, 24);
  // Set once on the container that holds all the widgets below, instead of on each of them.
  margin->set_theme(UIKit::theme());
  // The rows appear from top to bottom in the order they are added to this column, so each caption
  // is added just before the row it describes.
  auto* col = margin->add_child(UIKit::vbox(14));

  auto* heads = col->add_child(UIKit::hbox(24));
  heads->add_child(UIKit::title("ZEMBRIK"));
  heads->add_child(UIKit::title("Título 36", 36, UIKit::TEXT));
  auto* texts = col->add_child(UIKit::hbox(24));
  texts->add_child(UIKit::label("Texto normal 26"));
  texts->add_child(UIKit::label("Secundário 22", 22, UIKit::MUTED));
  texts->add_child(UIKit::label("Negrito 26 🎁", 26, UIKit::TEXT, UIKit::bold_font()));

  struct Tone {
    QColor color;
    QString text;
    QString icon;
  };
  const std::vector<Tone> tones = {{UIKit::GOLD, "JOGAR", "play"},
                                   {UIKit::RED, "SAIR", "home"},
                                   {UIKit::GREEN, "OK", "star"},
                                   {UIKit::BLUE, "AMIGOS", "people"},
                                   {UIKit::PANEL_LIGHT, "LOJA", "coin"}};
  caption(col, "Botões (altura 92), sem e com ícone");
  // The same five tones are laid out twice, first with an empty icon name and then with their own.
  // Since the buttons of both rows expand alike, the two versions of a tone can be compared one
  // above the other.
  for (bool with_icon : {false, true}) {
    auto* row = col->add_child(UIKit::hbox(12));
    for (const Tone& t : tones) {
      auto* b = row->add_child(UIKit::button(t.text, t.color, 92, 32, with_icon ? t.icon : QString()));
      b->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
    }
  }
  caption(col, "Pequenos (altura 56), desligado, só ícone, fechar");
  auto* small = col->add_child(UIKit::hbox(12));
  small->add_child(UIKit::button("Convidar", UIKit::GOLD, 56, 24))
      ->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  auto* off = small->add_child(UIKit::button("Desligado", UIKit::BLUE, 56, 24));
  off->set_disabled(true);
  off->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  // With no text and an icon, the button needs the explicit square of 68 to keep an even shape.
  auto* icon_only = small->add_child(UIKit::button("", UIKit::PANEL_LIGHT, 68, 24, "back"));
  icon_only->set_custom_minimum_size(QSizeF(68, 68));
  auto* close = small->add_child(UIKit::button(" X ", UIKit::RED, 56, 24));
  close->set_custom_minimum_size(QSizeF(56, 56));

  caption(col, "Interruptores");
  auto* toggles = col->add_child(UIKit::hbox(12));
  // One toggle starts on and the other off, so both states can be seen without a click.
  toggles->add_child(UIKit::toggle("Som ligado", true))->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  toggles->add_child(UIKit::toggle("Vibração", false))->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);

  caption(col, "Escolha de 3 e de 4 (a forma segue o material)");
  // Labels and values are paired by position, and the third argument names the chosen value, not
  // its label: "MEDIUM" selects "Médio" here and "HIGH" selects "Alta" below. The two lists must
  // keep the same length and order.
  col->add_child(UIKit::segmented({"Fácil", "Médio", "Difícil"}, {"EASY", "MEDIUM", "HARD"}, "MEDIUM", nullptr));
  col->add_child(
      UIKit::segmented({"Auto", "Baixa", "Média", "Alta"}, {"AUTO", "LOW", "MEDIUM", "HIGH"}, "HIGH", nullptr));

  caption(col, "Barra de ligações e separadores");
  col->add_child(UIKit::link_bar({{"LIGA", "menu_league", nullptr},
                                  {"TORNEIOS", "menu_tournaments", nullptr},
                                  {"CLUBES", "menu_clubs", nullptr},
                                  {"PRÉMIOS", "menu_prizes", nullptr}}));
  auto* strip = col->add_child(std::make_unique<ui::TabStrip>());
  strip->set_custom_minimum_size(QSizeF(0, 68));
  // add_tab returns the new button, which is made a toggle here so that it can hold the pressed
  // state given to the first tab next.
  for (const char* name : {"AMIGOS", "PEDIDOS", "PROCURAR"}) strip->add_tab(name, QString(), 24)->set_toggle_mode(true);
  // The tabs must exist by now, as the first is reached by index. It is pressed without a signal,
  // so nothing that listens runs, and the refresh that follows brings the strip up to date with
  // it.
  strip->tabs[0]->set_pressed_no_signal(true);
  strip->refresh();

  caption(col, "A carregar, painel e contador");
  auto* last = col->add_child(UIKit::hbox(24));
  // draw_loading is given a place and a size but no time, so it relies on Live drawing it again
  // each frame. Live has no content of its own, hence the explicit minimum of 110 by 110.
  auto* spinner = last->add_child(std::make_unique<Live>(
      [](Canvas& c, QSizeF s) { UIKit::draw_loading(c, QPointF(s.width() / 2, s.height() / 2), 40); }));
  spinner->set_custom_minimum_size(QSizeF(110, 110));
  auto* card = last->add_child(UIKit::panel());
  card->set_size_flags_horizontal(Control::SIZE_EXPAND_FILL);
  card->add_child(UIKit::label("Um painel com texto", 24));
  auto* counter = last->add_child(std::make_unique<ui::ValueField>());
  counter->value = "12 500";
  // Keeps the counter at its own height in the middle of the row, beside the taller spinner.
  counter->set_size_flags_vertical(Control::SIZE_SHRINK_CENTER);
}

// One material texture drawn 1:1 at the origin over black, the viewport its size.
void build_material(SceneTree& tree) {
  const SceneContext& ctx = context();
  const QString kind = ctx.param("kind", "candy");
  const QColor color = parse_color(ctx.param("color", "f6c445ff"), ui::DesignTokens::GOLD);
  // The default has alpha 0, so no rim shows unless one is asked for.
  const QColor rim = parse_color(ctx.param("rim", "00000000"), Qt::transparent);
  const int radius = ctx.param("radius", "24").toInt();
  // Just the exact text "1" counts as pressed; "true" or "yes" leave it unpressed.
  const bool pressed = ctx.param("pressed", "0") == "1";
  // Any kind other than "glass", a misspelt one included, gives candy. The pressed state is passed
  // to candy alone, so it changes nothing for glass.
  const auto box =
      kind == "glass" ? ui::Premium::glass(color, radius, rim) : ui::Premium::candy(color, radius, rim, pressed);
  // The painter keeps its own QImage, which shares the pixels, and so does not depend on the box
  // after this function returns.
  const QImage texture = box->texture;
  // The texture's size follows from the parameters, so the viewport is fitted to it here and the
  // 80 by 74 of the scene's entry is just a starting size.
  tree.set_viewport_size(QSizeF(texture.size()));
  tree.root()->add_child(std::make_unique<Sketch>([texture](Canvas& c) {
    c.draw_rect(QRectF(QPointF(0, 0), QSizeF(texture.size())), Qt::black);
    c.draw_texture(texture, QPointF(0, 0));
  }));
}

}  // namespace

void register_kit_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"batch_ring", "one batched ring centred on black (params: r, w, color=RRGGBBAA)", QSizeF(256, 256),
                 build_batch_ring});
  out.push_back({"kit",
                 "the widget factories: labels, titles, buttons, toggles, segmented choices, link bar, tab strip, "
                 "spinner, panel and counter (compare with --config setting design.system.material)",
                 QSizeF(1080, 1420), build_kit});
  // The defaults listed in build_material apply to any parameter left out, so the scene also runs
  // with none given.
  out.push_back({"material",
                 "one material texture at its own size over black (params: kind=candy|glass, color=RRGGBBAA, "
                 "radius=, rim=RRGGBBAA, pressed=0|1)",
                 QSizeF(80, 74), build_material});
}

}  // namespace zbk::gallery
