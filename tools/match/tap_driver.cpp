#include "tap_driver.h"

#include <QJsonObject>

#include "game/screen/game_screen.h"
#include "game/screen/match_camera_controller.h"
#include "game/view/board_view.h"
#include "game/view/dice_choice_bubble.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "protocol/keys.h"
#include "runtime/base_button.h"
#include "runtime/control.h"

namespace zbk {

namespace {

rt::BaseButton* find_button(rt::Node* n, const QString& name) {
  if (!n || n->is_queued_for_deletion()) return nullptr;
  if (auto* b = qobject_cast<rt::BaseButton*>(n); b && n->name() == name && b->is_visible_in_tree()) return b;
  for (rt::Node* c : n->children())
    if (rt::BaseButton* b = find_button(c, name)) return b;
  return nullptr;
}

QPointF centre_of(const rt::Control* c) {
  return c->global_transform().map(QRectF(QPointF(), c->size()).center());
}

void push_tap(rt::SceneTree& tree, QPointF at) {
  rt::InputEvent press;
  press.kind = rt::InputKind::MOUSE_BUTTON;
  press.button = Qt::LeftButton;
  press.buttons = Qt::LeftButton;
  press.position = at;
  press.pressed = true;
  press.synthetic = true;
  rt::InputEvent release = press;
  release.pressed = false;
  release.buttons = Qt::NoButton;
  tree.push_input(press);
  tree.push_input(release);
}

}  // namespace

bool TapDriver::tap_button(rt::SceneTree& tree, rt::Node* root, const QString& name) {
  rt::BaseButton* b = find_button(root, name);
  if (!b) return false;
  push_tap(tree, centre_of(b));
  return true;
}

void TapDriver::_tap(QPointF at, bool choice) {
  push_tap(_tree, at);
  _chose = choice;
  _taps += 1;
  _aim_taps += 1;
  _wait = 3;
}

bool TapDriver::_press_named(const QString& name) {
  rt::BaseButton* b = find_button(_screen.overlay, name);
  if (!b) return false;
  _tap(centre_of(b), true);
  return true;
}

void TapDriver::step() {
  if (_wait > 0) {
    _wait -= 1;
    return;
  }
  GameScreen& g = _screen;
  if (!g.is_idle() || !g._is_my_turn()) return;
  // An automatic move is on its way.
  if (g._forced_pending_token == g._interact_token) return;
  if (g.state->phase == AWAIT_ROLL) {
    if (g.tray->roll_ready) _tap(g.tray->global_transform().map(g.tray->box_rect().center()));
    return;
  }
  if (g.state->phase != AWAIT_MOVE || g.legal.empty()) return;
  // A new refresh: a new aim among the legal moves.
  // An aim that several taps did not reach gives way to another.
  if (_token != g._interact_token || _aim_taps >= 6) {
    std::optional<LegalMove> aim;
    if (choose)
      aim = choose(g.legal, _random);
    else
      aim = g.legal[static_cast<size_t>(_random.bounded(static_cast<int>(g.legal.size())))];
    if (!aim) return;
    _token = g._interact_token;
    _aim_taps = 0;
    _aim = *aim;
  }
  // A question of the route or of the two sixes.
  if (g._route_dlg && !g._route_dlg->is_queued_for_deletion()) {
    if (_press_named(_aim.route == Route::LOOP ? QStringLiteral("route_loop") : QStringLiteral("route_enter"))) return;
    if (_press_named(_aim.die2 >= 0 ? QStringLiteral("twelve_cross") : QStringLiteral("twelve_six"))) return;
  }
  // The chooser of overlapping pieces.
  if (g._piece_selector && !g._piece_selector->is_queued_for_deletion()) {
    for (int i = 0; i < 4; ++i) {
      rt::BaseButton* b = find_button(g._piece_selector, QStringLiteral("piece_choice_%1").arg(i));
      if (b && b->get_meta(protocol::field::PIECE_ID).toInt() == _aim.piece) {
        _tap(centre_of(b), true);
        return;
      }
    }
    if (_press_named(QStringLiteral("piece_choice_0"))) return;
  }
  // The bubble of the aimed piece: the cell of its value. With the dynamic
  // camera a person taps the piece (and so frames it) before its value; a
  // bubble offered again by itself is tapped through its piece.
  MatchCameraController* cam = g.match_camera;
  const bool framed =
      !cam || !cam->dynamic() ||
      (cam->selected_piece_id == _aim.piece && cam->camera_state == MatchCameraController::State::PIECE_SELECTED);
  if (framed && g._dice_bubble && !g._dice_bubble->closing() && g._bubble_piece == _aim.piece) {
    DiceChoiceBubble* bubble = g._dice_bubble;
    for (int i = 0; i < bubble->options.size(); ++i) {
      const QJsonObject o = bubble->options[i].toObject();
      if (o.value(QStringLiteral("run")).toBool()) continue;
      const bool twelve = o.value(QStringLiteral("twelve")).toBool();
      if (twelve != (_aim.die2 >= 0) || (!twelve && o.value(QStringLiteral("value")).toInt() != _aim.value)) continue;
      _tap(bubble->global_transform().map(bubble->cell_centre(i)), true);
      return;
    }
  }
  // Else the aimed piece itself.
  PieceView* pv = g.pieces.value(_aim.piece);
  if (!pv) return;
  _tap(pv->global_transform().map(QPointF()));
}

}  // namespace zbk
