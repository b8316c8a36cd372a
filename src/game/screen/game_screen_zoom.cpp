// The board zoom of the match screen: pinch and pan on phones (and in the
// dynamic camera mode), the zoom reset after a move, where a touch may start
// a zoom, and the set-up of the match camera.
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "core/json_util.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_camera_controller.h"
#include "game/screen/player_card.h"
#include "game/view/board_view.h"
#include "game/view/dice_choice_bubble.h"
#include "game/view/dice_tray.h"
#include "game/view/die_view.h"
#include "net/table_voice.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/range.h"
#include "runtime/text_input.h"
#include "services/build_info.h"
#include "services/game_config.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

namespace {

constexpr double PAN_SLOP = 14.0;
constexpr double PHONE_INCHES = 7.2;

double distance(QPointF a, QPointF b) {
  return std::hypot(a.x() - b.x(), a.y() - b.y());
}

}  // namespace

// ---- The device ----

std::function<GameScreen::DisplayMetrics()>& GameScreen::display_metrics() {
  static std::function<DisplayMetrics()> probe;
  return probe;
}

bool GameScreen::_is_phone() {
  if (!BuildInfo::current().mobile) return false;
  DisplayMetrics m;
  if (display_metrics()) {
    m = display_metrics()();
  } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
    m.pixels = QSizeF(screen->size()) * screen->devicePixelRatio();
    m.dpi = screen->physicalDotsPerInch();
  }
  // A display that reports no density counts as a phone.
  if (m.dpi <= 0) return true;
  return std::hypot(m.pixels.width(), m.pixels.height()) / m.dpi < PHONE_INCHES;
}

// ---- Set-up ----

bool GameScreen::_dynamic_camera() const {
  return match_camera && match_camera->dynamic();
}

MoveList GameScreen::_camera_legal() const {
  if (_is_my_turn() && state->phase != AWAIT_ROLL) return legal;
  return {};
}

void GameScreen::_reframe_camera() {
  if (match_camera) match_camera->reframe();
}

void GameScreen::_setup_match_camera() {
  // 1. The old camera and its button go.
  if (match_camera) {
    match_camera->set_process(false);
    match_camera->queue_free();
    match_camera = nullptr;
  }
  if (camera_recenter) {
    camera_recenter->hide();
    camera_recenter->queue_free();
    camera_recenter = nullptr;
  }
  // 2. The whole board.
  if (_zoom_tw) {
    _zoom_tw->kill();
    _zoom_tw = nullptr;
  }
  _zoom = 1.0;
  _zoom_off = QPointF();
  _touches.clear();
  _pinch.reset();
  _apply_zoom();
  // The zoomed board grows past its area (it does not clip): the top bar,
  // and the recenter button in it, stay drawn and pressable above it.
  if (top_bar) top_bar->set_z_index(1);
  // 3. A new camera on a copy of the configuration.
  GameConfig* cfg = config();
  match_camera = add_child(std::make_unique<MatchCameraController>());
  match_camera->configure(this, cfg ? cfg->values() : QJsonObject());
  const bool dynamic = match_camera->dynamic();
  // 4. The mode badge makes room for the camera's button and the voice's two.
  if (mode_badge) mode_badge->set_custom_minimum_size(QSizeF(dynamic || table_voice ? 40 : 140, 0));
  // 5. Who may pinch.
  zoom_enabled =
      dynamic ? json::to_bool(match_camera->config.value(QStringLiteral("camera.dynamic.manual_zoom_enabled")), true)
              : _is_phone();
  // 6. The recenter button.
  if (dynamic && top_bar) {
    auto b = UIKit::button(QString(), ui::LobbyStyle::PLUM, 64, 30, QStringLiteral("camera"));
    b->set_custom_minimum_size(QSizeF(64, 64));
    b->set_tooltip_text(QStringLiteral("Repor vista: voltar a mostrar o tabuleiro completo"));
    camera_recenter = top_bar->add_child(std::move(b));
    connect(camera_recenter.data(), &rt::BaseButton::pressed, this, [this] {
      _close_dice_bubble();
      if (match_camera) match_camera->recenter();
    });
  }
}

// ---- Where a zoom may start ----

bool GameScreen::_zoom_touch_allowed(QPointF window_point) const {
  if (!global_rect().contains(window_point)) return false;
  return !_zoom_interactive_at(this, window_point);
}

bool GameScreen::_zoom_interactive_at(const rt::Node* element, QPointF window_point) const {
  if (!element || element == board_clip) return false;
  const auto* item = qobject_cast<const rt::CanvasItem*>(element);
  if (item && !item->is_visible()) return false;
  const auto local_of = [&](const rt::CanvasItem* ci) { return ci->global_transform().inverted().map(window_point); };
  // Controls of the runtime.
  if (qobject_cast<const rt::BaseButton*>(element) || qobject_cast<const rt::TextInput*>(element) ||
      qobject_cast<const rt::Range*>(element)) {
    if (static_cast<const rt::Control*>(element)->global_rect().contains(window_point)) return true;
  }
  // The seat card's parts.
  if (const auto* card = qobject_cast<const PlayerCard*>(element)) {
    const QPointF p = local_of(card);
    if (distance(p, card->avatar_center()) <= 1.1 * card->avatar_radius()) return true;
    const GameConfig* cfg = config();
    const bool gifts = !cfg || cfg->flag(QStringLiteral("show_gifts"));
    const bool chat = !cfg || cfg->flag(QStringLiteral("show_chat"));
    if (gifts && distance(p, card->gift_button_center()) <=
                     std::max(1.5 * card->gift_button_radius(), 1.1 * card->gift_radius()))
      return true;
    if (card->arm == local_arm && card->vertical && chat) {
      for (const char* kind : {"emoji", "phrase"})
        if (card->chat_button_rect(QString::fromLatin1(kind)).contains(p)) return true;
    }
  }
  // The tray's chips and, when a roll is offered, its roll box.
  if (const auto* dice = qobject_cast<const DiceTray*>(element)) {
    const QPointF p = local_of(dice);
    for (const DieView* chip : dice->chips) {
      if (chip->is_visible() && chip->size_px > 1 && chip->contains(p - chip->position())) return true;
    }
    if (dice->roll_ready && dice->box_rect().adjusted(-6, -6, 6, 6).contains(p)) return true;
  }
  for (const rt::Node* child : element->children())
    if (_zoom_interactive_at(child, window_point)) return true;
  return false;
}

// ---- Input ----

void GameScreen::input(rt::InputEvent& ev) {
  const bool touch = ev.kind == rt::InputKind::TOUCH;
  const bool drag = ev.kind == rt::InputKind::DRAG;
  const bool mouse_press = ev.kind == rt::InputKind::MOUSE_BUTTON && ev.pressed && ev.button == Qt::LeftButton;
  // 1. A new touch has not gestured yet.
  if ((mouse_press || (touch && ev.pressed)) && _touches.isEmpty()) _gesture_used = false;
  if (!touch && !drag) return;
  // 2. Popups take the fingers; the die-choice bubble alone does not.
  const int popups = popup_count();
  const bool lone_bubble = popups == 1 && _dice_bubble && !_is_closing(_dice_bubble);
  if (popups > 0 && !lone_bubble) {
    _touches.clear();
    _pinch.reset();
    return;
  }
  // 3. A press on a control is not a zoom.
  if (touch && ev.pressed && !_zoom_touch_allowed(ev.position)) return;
  // 4.
  if (!zoom_enabled || !state || !board_clip) return;
  const QPointF at = board_clip->global_transform().inverted().map(ev.position);
  if (touch && ev.pressed) {
    // 5. A finger down: two start a pinch, one a pan.
    _touches.insert(ev.index, at);
    if (_touches.size() >= 2) {
      _start_pinch();
    } else {
      _pan_start = at;
      _pan_off0 = _zoom_off;
    }
  } else if (touch) {
    // 6. A finger up ends the pinch; the finger left pans from here.
    if (!_touches.contains(ev.index)) return;
    _touches.remove(ev.index);
    _pinch.reset();
    if (_touches.size() == 1) {
      _pan_start = _touches.first();
      _pan_off0 = _zoom_off;
    }
  } else {
    // 7. A tracked finger moves.
    if (!_touches.contains(ev.index)) return;
    _touches.insert(ev.index, at);
    if (_touches.size() >= 2 && _pinch) {
      _update_pinch();
    } else if (_touches.size() == 1 && _zoom > 1.01) {
      if (!_gesture_used && distance(at, _pan_start) <= PAN_SLOP) return;
      _gesture_used = true;
      if (match_camera) match_camera->manual();
      _close_dice_bubble();
      _zoom_off = _pan_off0 + (at - _pan_start);
      _apply_zoom();
    }
  }
}

void GameScreen::_start_pinch() {
  _close_dice_bubble();
  auto it = _touches.constBegin();
  const QPointF a = it.value();
  const QPointF b = (++it).value();
  const QPointF mid = (a + b) / 2;
  _pinch = Pinch{std::max(10.0, distance(a, b)), _zoom, (mid - _zoom_off) / _zoom};
  _gesture_used = true;
  if (match_camera) match_camera->manual();
  if (_zoom_tw) {
    _zoom_tw->kill();
    _zoom_tw = nullptr;
  }
}

void GameScreen::_update_pinch() {
  if (!_pinch || _touches.size() < 2) return;
  auto it = _touches.constBegin();
  const QPointF a = it.value();
  const QPointF b = (++it).value();
  const QPointF mid = (a + b) / 2;
  const GameConfig* cfg = config();
  const double limit = std::max(1.0, cfg ? cfg->f(QStringLiteral("ui.board.max_zoom"), MAX_ZOOM) : MAX_ZOOM);
  _zoom = std::clamp(_pinch->z0 * distance(a, b) / _pinch->d0, 1.0, limit);
  // The board point under the fingers stays under them.
  _zoom_off = mid - _pinch->local * _zoom;
  _apply_zoom();
}

// ---- Applying and resetting ----

void GameScreen::_apply_zoom() {
  if (!board_clip || !board_view) return;
  const double side = board_clip->size().width();
  const double low = std::min(0.0, side - side * _zoom);
  // The scaled board always covers its area.
  _zoom_off = QPointF(std::clamp(_zoom_off.x(), low, 0.0), std::clamp(_zoom_off.y(), low, 0.0));
  board_view->set_pivot_offset(QPointF());
  board_view->set_scale(QSizeF(_zoom, _zoom));
  board_view->set_position(_zoom_off);
  _board_base = _zoom_off;
}

void GameScreen::reset_zoom(bool animate) {
  if (_dynamic_camera()) return;
  if (_zoom_tw) {
    _zoom_tw->kill();
    _zoom_tw = nullptr;
  }
  if (_zoom <= 1.001) return;
  if (!animate) {
    _zoom = 1.0;
    _zoom_off = QPointF();
    _apply_zoom();
    return;
  }
  _zoom_tw = create_tween();
  if (!_zoom_tw) return;
  const double z0 = _zoom;
  const QPointF off0 = _zoom_off;
  _zoom_tw
      ->tween_method<double>(
          [this, z0, off0](const double& t) {
            _zoom = z0 + (1.0 - z0) * t;
            _zoom_off = off0 * (1.0 - t);
            _apply_zoom();
          },
          0.0, 1.0, 0.25, this)
      .set_trans(rt::Trans::QUAD)
      .set_ease(rt::Ease::OUT);
}

}  // namespace zbk
