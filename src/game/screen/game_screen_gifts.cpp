// Gifts at the table: opening the gift picker from a seat card's gift slot,
// and the flight that answers the source's "gift" notice. One flight per
// recipient seat at a time: a newer delivery frees the older flyer at once,
// and the older flight stops at its next check of the delivery token.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/gift_catalog.h"
#include "core/json_util.h"
#include "game/screen/game_screen.h"
#include "game/screen/gift_flyer.h"
#include "game/screen/player_card.h"
#include "game/sources/match_source.h"
#include "game/view/fx.h"
#include "runtime/color.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/settings.h"
#include "kit/asset_warmup.h"
#include "kit/gift_art.h"
#include "kit/gift_box.h"
#include "kit/remote_art.h"
#include "kit/ui_kit.h"

namespace zbk {

namespace {

// What the gift drawing keeps on the element it draws into: handed from the
// flyer to the card, the slot goes on with the same frame and animation.
constexpr const char* HANDED_META[] = {"gift_still", "displayed_social_GIFT", "visible_animation_GIFT",
                                       "animation_clock_GIFT"};

QPointF bezier(QPointF p0, QPointF p1, QPointF p2, double t) {
  const double u = 1 - t;
  return u * u * p0 + 2 * u * t * p1 + t * t * p2;
}

}  // namespace

void GameScreen::_open_gift_box(int arm) {
  // 1. Only a player, at a seat somebody sits in.
  if (is_spectating() || !state || !source) return;
  const PlayerData* p = state->player_by_arm(arm);
  if (!p) return;
  // 2-3. The title's name.
  AudioManager::click();
  const QString name = arm == _seat() ? QStringLiteral("ti") : p->name;
  // 4. The picker, as the only popup.
  _close_popups();
  const Settings* s = settings();
  const int64_t balance = s ? json::to_i64(s->get_value(QStringLiteral("coins"), 0)) : 0;
  QPointer<MatchSource> src(source);
  rt::Control* dlg =
      ui::GiftBox::open(overlay ? static_cast<rt::Node*>(overlay) : this, name, balance, [src, arm](const QString& id) {
        // 5. The screen waits for the source's notice.
        if (src) src->send_gift(arm, id);
      });
  if (dlg && dlg->parent() == overlay) _register_popup(dlg);
}

bool GameScreen::_gift_art_ready(const QString& gift_id) const {
  return ui::AssetWarmup::social_ready(gift_id, QString::fromLatin1(ui::GiftArt::CATEGORY));
}

void GameScreen::_animate_gift(int from_arm, int to_arm, const QString& gift_id) {
  start(_gift_flight(from_arm, to_arm, gift_id));
}

rt::Task<> GameScreen::_gift_flight(int from_arm, int to_arm, QString gift_id) {
  // 1. An unknown gift empties the slot.
  if (GiftCatalog::get_gift(gift_id).is_empty()) {
    if (PlayerCard* c = cards.value(to_arm)) c->set_gift(QString(), false);
    co_return;
  }
  // 2. Claim the delivery; an older flyer to this seat goes at once.
  const int token = _gift_delivery_token.value(to_arm, 0) + 1;
  _gift_delivery_token.insert(to_arm, token);
  if (GiftFlyer* old = _gift_flyers.take(to_arm)) {
    old->hide();
    old->queue_free();
  }
  const auto superseded = [this, to_arm, token] { return _gift_delivery_token.value(to_arm) != token; };

  // 3. Wait for the art, a frame at a time, for at most 12 s.
  const auto now_ms = [this] { return tree() ? tree()->clock().now_ms() : 0; };
  const int64_t claimed = now_ms();
  while (!_gift_art_ready(gift_id) && now_ms() - claimed < GIFT_ART_WAIT_MS) {
    co_await rt::next_frame();
    if (!is_inside_tree() || superseded()) co_return;
  }
  // 4. Still none: the slot shows it (with its loading mark) without a flight.
  // A board reset during the wait has freed the cards: then there is no slot.
  if (!_gift_art_ready(gift_id)) {
    if (PlayerCard* c = cards.value(to_arm)) c->set_gift(gift_id, true);
    _log(QStringLiteral("ZBK_EVT gift_waiting ") + gift_id);
    co_return;
  }
  // 5. The sheet at the size it is shown.
  PlayerCard* to_card = cards.value(to_arm);
  const RemoteArt* art = RemoteArt::instance();
  const QJsonObject item = art ? art->item(gift_id, QString::fromLatin1(ui::GiftArt::CATEGORY)) : QJsonObject();
  // 6. No recipient card: nowhere to land.
  if (!to_card) co_return;
  // 7. The end point and radius, in the screen's coordinates.
  const QTransform to_screen = global_transform().inverted();
  const QPointF end = to_screen.map(to_card->global_transform().map(to_card->gift_button_center()));
  const double end_r = to_card->gift_radius() * to_card->scale().width();
  ui::AssetWarmup::gift(item, 2 * end_r);
  // 8. From the sender's avatar, else the bottom centre.
  PlayerCard* from_card = from_arm >= 0 ? cards.value(from_arm) : nullptr;
  const QPointF start = from_card ? to_screen.map(from_card->global_transform().map(from_card->avatar_center()))
                                  : QPointF(size().width() / 2, size().height());
  // 9. The log line.
  const QString memory =
      _services.memory_line
          ? _services.memory_line()
          : QStringLiteral("ZBK_MEM ram=-1 avail=-1 allocator=-1 video=-1 images=-1 cache=-1 objects=-1");
  _log(QStringLiteral("ZBK_EVT gift %1 %2").arg(gift_id, memory));
  // 10. The flyer, on the overlay.
  rt::Node* top = overlay ? static_cast<rt::Node*>(overlay) : this;
  auto made = std::make_unique<GiftFlyer>();
  made->gift_id = gift_id;
  made->radius = end_r;
  made->set_position(start);
  made->set_scale(QSizeF(0.4, 0.4));
  GiftFlyer* flyer = top->add_child(std::move(made));
  _gift_flyers.insert(to_arm, flyer);
  // The flyer may be freed by a newer delivery or with the overlay: it is
  // touched only while its life says it is there.
  const rt::LifeRef life = flyer->life();
  const auto gone = [this, &life, superseded] { return !life->alive() || !is_inside_tree() || superseded(); };
  const auto drop_flyer = [this, &life, flyer, to_arm] {
    if (!life->alive()) return;
    if (_gift_flyers.value(to_arm) == flyer) _gift_flyers.remove(to_arm);
    flyer->hide();
    flyer->queue_free();
  };
  // 11. The send cue, and a ring at the sender.
  _fire(QStringLiteral("GIFT_SENT"));
  if (from_card)
    Fx::ring(top, start, rt::rgba(1.0, 0.85, 0.3), 2.4 * from_card->avatar_radius() * from_card->scale().width());

  // 12. Launch: a stretch that settles, a growth and a short rise, together.
  // The tweens are the screen's, guarded by the flyer: freeing it ends them.
  if (rt::TweenRef tw = create_tween()) {
    tw->set_parallel(true);
    tw->tween_method<QSizeF>([flyer](const QSizeF& v) { flyer->stretch = v; }, QSizeF(0.7, 1.35), QSizeF(1, 1), 0.22,
                             flyer)
        .set_trans(rt::Trans::BACK)
        .set_ease(rt::Ease::OUT);
    tw->tween_method<double>([flyer](const double& v) { flyer->set_scale(QSizeF(v, v)); }, 0.4, 1.6, 0.22, flyer)
        .set_trans(rt::Trans::BACK)
        .set_ease(rt::Ease::OUT);
    tw->tween_method<QPointF>([flyer](const QPointF& v) { flyer->set_position(v); }, start, start - QPointF(0, 40),
                              0.22, flyer);
    co_await rt::finished(tw);
  }
  if (gone()) {
    drop_flyer();
    co_return;
  }
  // 13-14. The arc over the slot, turning one and a half times; not paced by
  // the animation speed.
  flyer->trail_on = true;
  const QPointF p0 = flyer->position();
  const QPointF p2 = end - QPointF(0, std::min(220.0, 0.18 * size().height()));
  const QPointF d = p2 - p0;
  const double dist = std::hypot(d.x(), d.y());
  const QPointF p1 = (p0 + p2) / 2 - QPointF(0, std::min(200.0, 0.4 * dist + 60));
  const double arc_s = std::max(0.0, _c(QStringLiteral("animation.flow.gift_flight")) * 0.8);
  if (rt::TweenRef tw = create_tween()) {
    tw->tween_method<double>(
          [flyer, p0, p1, p2](const double& t) {
            flyer->set_position(bezier(p0, p1, p2, t));
            flyer->flip = t * 3 * std::numbers::pi;
            const double s = 1.6 + (1.25 - 1.6) * t;
            flyer->set_scale(QSizeF(s, s));
          },
          0.0, 1.0, arc_s, flyer)
        .set_trans(rt::Trans::SINE)
        .set_ease(rt::Ease::IN_OUT);
    co_await rt::finished(tw);
  }
  if (gone()) {
    drop_flyer();
    co_return;
  }
  // 15. The drop into the slot.
  if (rt::TweenRef tw = create_tween()) {
    tw->set_parallel(true);
    tw->tween_method<QPointF>([flyer](const QPointF& v) { flyer->set_position(v); }, flyer->position(), end, 0.28,
                              flyer)
        .set_trans(rt::Trans::QUAD)
        .set_ease(rt::Ease::IN);
    const double s0 = flyer->scale().width();
    tw->tween_method<double>([flyer](const double& v) { flyer->set_scale(QSizeF(v, v)); }, s0, 1.0, 0.28, flyer);
    tw->tween_method<double>([flyer](const double& v) { flyer->flip = v; }, flyer->flip, 4 * std::numbers::pi, 0.28,
                             flyer);
    tw->tween_method<QSizeF>([flyer](const QSizeF& v) { flyer->stretch = v; }, flyer->stretch, QSizeF(0.85, 1.2), 0.28,
                             flyer);
    co_await rt::finished(tw);
  }
  // 16. The board was reset or a newer gift took the seat: no landing.
  to_card = cards.value(to_arm);
  if (gone() || !to_card) {
    drop_flyer();
    co_return;
  }
  // 17. Landing: only a gift to the local player vibrates.
  _fire(QStringLiteral("GIFT_RECEIVED"), {{QStringLiteral("no_haptic"), to_arm != _seat()}});
  Fx::burst(top, end, {ui::UIKit::GOLD, QColor(Qt::white), rt::parse_color("#ff6b9a"), rt::parse_color("#7fd7ff")}, 18,
            220, 6, true);
  Fx::ring(top, end, QColor(Qt::white), 2.2 * end_r);
  Fx::ring(top, end, ui::UIKit::GOLD, 3.2 * end_r);
  // 18. The slot holds it (for 120 s).
  to_card->set_gift(gift_id, true);
  // 19. The picture goes on where it is.
  for (const char* key : HANDED_META) {
    const QString k = QLatin1String(key);
    if (flyer->has_meta(k)) to_card->set_meta(k, flyer->get_meta(k));
  }
  // 20.
  drop_flyer();
}

}  // namespace zbk
