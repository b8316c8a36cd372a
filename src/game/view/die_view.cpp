/*
 * Keeps a die's skin, tap area and effect nodes in step with the fields its owners write. Each
 * processed frame advances the clock that times the animation and the selection ring, resolves the
 * skin, asks for a redraw if the die is selected, usable or animated, and then updates the
 * effects. The effect nodes are rebuilt when the skin's key changes and otherwise just follow the
 * die's size, lift and state.
 */
#include "game/view/die_view.h"

#include <QJsonArray>

#include "core/json_util.h"
#include "game/view/piece_view.h"
#include "game/view/skin_effects.h"
#include "game/view/skin_sources.h"
#include "kit/touch_scroll.h"
#include "services/builtin_skins.h"
#include "services/cosmetics_manager.h"

namespace zbk {

const std::array<std::vector<QPointF>, 7> DieView::PIPS{{
    {},
    {{0, 0}},
    {{-1, -1}, {1, 1}},
    {{-1, -1}, {0, 0}, {1, 1}},
    {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}},
    {{-1, -1}, {1, -1}, {0, 0}, {-1, 1}, {1, 1}},
    {{-1, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {1, 1}},
}};

DieView::DieView(std::shared_ptr<ViewRandom> rng) : _rng(ViewRandom::or_new(std::move(rng))) {
  set_process(true);
}

DieView::~DieView() = default;

void DieView::enter_tree() {
  rt::Node2D::enter_tree();
  // A die that leaves the tree and enters again keeps its one connection. With no manager present
  // the flag stays false, so the next entry tries again.
  if (_subscribed) return;
  if (CosmeticsManager* cm = CosmeticsManager::instance()) {
    connect(cm, &CosmeticsManager::skins_changed, this, [this] { queue_redraw(); });
    _subscribed = true;
  }
}

const skins::DiceSkin& DieView::skin() const {
  // Resolved on every use: the equipped skin or the cosmetics may change under us.
  CosmeticsManager* cm = CosmeticsManager::instance();
  if (!cm) return skins::classic_dice();
  if (has_meta(QStringLiteral("player_skin")))
    return cm->dice_record(get_meta(QStringLiteral("player_skin")).toString(), false);
  if (has_meta(QStringLiteral("skin_preview")))
    return cm->dice_record(get_meta(QStringLiteral("skin_preview")).toString(), true);
  return cm->dice_record();
}

QImage DieView::_face_image(const skins::DiceSkin& skin) const {
  // The range check must come before the lookup, as value 0 would index far outside the faces.
  if (!display_label.isEmpty() || value < 1 || value > 6) return {};
  const skins::Tex& face = skin.faces[static_cast<size_t>(value - 1)];
  if (!face.wanted()) return {};
  return SkinSources::image_of(face, QStringLiteral("DICE_SKIN"), size_px * SkinSources::screen_scale(*this));
}

DieView::Look DieView::look() const {
  if (is_bonus) return Look::CHIP;
  return _face_image(skin()).isNull() ? Look::DRAWN : Look::IMAGE_FACE;
}

void DieView::reveal_burst() {
  for (SkinEffects* fx : {_fx_behind.data(), _fx_front.data()}) {
    if (fx) fx->burst();
  }
}

bool DieView::contains(QPointF p) const {
  const double half = 0.7 * size_px;
  // The die is drawn `height` above its position, so the lift is added back: at size 100 and
  // height 30 the area is centred on y -30 and reaches just under 70 each way.
  return std::abs(p.x()) < half && std::abs(p.y() + height) < half;
}

void DieView::process(double dt) {
  // A preview scrolled out of sight stops its clock, so its animation resumes where it stood.
  if (has_meta(QStringLiteral("skin_preview")) && !ui::TouchScroll::visible_in_scroll(this)) return;
  _clock += dt;
  const skins::DiceSkin& s = skin();
  if (selected || usable || s.animation.wanted()) queue_redraw();
  _upkeep_effects(s);
}

void DieView::_upkeep_effects(const skins::DiceSkin& s) {
  const QString key = s.id.isEmpty() ? s.name : s.id;
  // The flag forces the first pass, when an unnamed skin's empty key would equal the initial one.
  if (!_fx_made || key != _fx_key) {
    for (SkinEffects* fx : {_fx_behind.data(), _fx_front.data()}) {
      if (fx) fx->queue_free();
    }
    _fx_behind = nullptr;
    _fx_front = nullptr;
    _fx_key = key;
    _fx_made = true;
    const QJsonArray& effects = s.effects;
    if (!effects.isEmpty() && !is_bonus) {
      _fx_behind = add_child(std::make_unique<SkinEffects>(_rng));
      _fx_behind->setup(effects, true);
      _fx_front = add_child(std::make_unique<SkinEffects>(_rng));
      _fx_front->setup(effects, false);
    }
  }
  for (SkinEffects* fx : {_fx_behind.data(), _fx_front.data()}) {
    if (!fx) continue;
    fx->set_visible(is_visible() && !is_bonus && !used);
    fx->set_radius(size_px / 2);
    fx->set_center(QPointF(0, -height));
    fx->set_moving(rolling);
  }
}

}  // namespace zbk
