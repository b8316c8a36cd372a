// Scenes of quick chat at the table: five "Ok" speech bubbles at avatars in
// the corners and at the left edge (each side, above and below, one clamped
// at each edge), and the picker of phrases and emoji.
#include <memory>

#include "game/screen/chat_ui.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/control.h"
#include "scenes.h"
#include "services/cosmetics_manager.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// A faint ring where each avatar stands, so the tails can be judged.
class AvatarMarks : public Control {
 public:
  std::vector<QPointF> centres;
  double radius = 40;

 protected:
  void draw(Canvas& canvas) override {
    for (QPointF c : centres) canvas.draw_circle(c, radius, parse_color("#2c3e50"), false, 2.0, true);
  }
};

Control* backdrop(SceneTree& tree) {
  auto* bg = tree.root()->add_child(std::make_unique<ColorRect>(parse_color("#101820")));
  bg->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  auto* layer = tree.root()->add_child(std::make_unique<Control>());
  layer->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  layer->set_mouse_filter(Control::MouseFilter::IGNORE);
  return layer;
}

void build_speech_bubbles(SceneTree& tree) {
  Control* layer = backdrop(tree);
  struct Seat {
    int arm;
    QPointF at;
  };
  const std::vector<Seat> seats{{0, {100, 1100}}, {1, {620, 1100}}, {2, {100, 200}}, {3, {700, 300}}, {0, {10, 600}}};
  auto* marks = layer->add_child(std::make_unique<AvatarMarks>());
  marks->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  for (const Seat& s : seats) {
    marks->centres.push_back(s.at);
    ChatUI::show_bubble(layer, s.at, 40, QStringLiteral("text"), QStringLiteral("Ok"),
                        CosmeticsManager::color_of(s.arm));
  }
}

// An emoji showing, one still waiting for its art (the loading mark), a
// phrase and a long text over two lines.
void build_speech_bubble_kinds(SceneTree& tree) {
  Control* layer = backdrop(tree);
  struct Shown {
    int arm;
    QPointF at;
    const char* kind;
    QString id;
  };
  const std::vector<Shown> shown{
      {1, {120, 260}, "emoji", QStringLiteral("party")},
      {2, {600, 260}, "emoji", QStringLiteral("not_in_any_catalogue")},
      {3, {120, 1100}, "phrase", QStringLiteral("7")},
      {0, {600, 600}, "text", QStringLiteral("Que jogada incrível, não estava nada à espera dessa captura!")}};
  auto* marks = layer->add_child(std::make_unique<AvatarMarks>());
  marks->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  for (const Shown& s : shown) {
    marks->centres.push_back(s.at);
    ChatUI::show_bubble(layer, s.at, 40, QLatin1String(s.kind), s.id, CosmeticsManager::color_of(s.arm));
  }
}

void build_quick_chat_picker(SceneTree& tree) {
  Control* layer = backdrop(tree);
  ChatUI::open_picker(layer, {});
}

}  // namespace

void register_bubble_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"speech_bubbles",
                 "five \"Ok\" bubbles at avatars of radius 40: arm 0 low left, arm 1 low right, arm 2 high left, "
                 "arm 3 high right (clamped), arm 0 at the left edge (clamped); step with --at=0.5",
                 QSizeF(720, 1280), build_speech_bubbles});
  out.push_back({"speech_bubble_kinds",
                 "an emoji bubble, one waiting for art it never gets (loading mark), a phrase, and a long text "
                 "over two lines; step with --at=0.5",
                 QSizeF(720, 1280), build_speech_bubble_kinds});
  out.push_back({"quick_chat_picker",
                 "the picker \"Dizer à mesa\": the quick phrases in rows of three over the grid of emoji",
                 QSizeF(720, 1280), build_quick_chat_picker});
}

}  // namespace zbk::gallery
