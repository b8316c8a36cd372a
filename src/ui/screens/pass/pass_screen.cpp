/*
 * Shows one season pass and lets the player buy its paid side. take_fields() settles which event
 * is shown and must run before the screen enters the tree, because _build() hands that event to
 * the headings and cards once. After that, refresh() copies the event's entry of RemoteContent's
 * progress map into the cards, and it runs again when the inventory or the store changes or a
 * purchase result arrives. A purchase leaves through confirm_buy(), and its answer comes back
 * through on_message(). The static functions hold the rules and the drawing of rewards and keep no
 * state of their own.
 */
#include "ui/screens/pass/pass_screen.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "game/screen/customize_cards.h"
#include "kit/ambient_bubbles.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/reward_chip.h"
#include "kit/reward_claim.h"
#include "kit/reward_icon.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "net/network_manager.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "services/app_shell.h"
#include "services/cosmetics_manager.h"
#include "services/i18n.h"
#include "services/play_store.h"
#include "services/remote_content.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_ui.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

const QColor PURPLE_ICON(0xc5, 0x8b, 0xff);
const QColor GEM_CYAN(0x7f, 0xe3, 0xff);

// The source text doubles as the key, so without an I18n instance the text itself is shown.
QString translated(const QString& text) {
  const I18n* i18n = I18n::instance();
  return i18n ? i18n->t(text) : text;
}

// The whole background picture, drawn to cover the screen.
class PassBackground : public rt::Control {
 public:
  QJsonObject ref;
  RemoteContent* content = nullptr;
  QImage image;
  QString kind() const override { return QStringLiteral("PassBackground"); }
  void fetch() {
    // Does nothing once the picture is there, so redraw() can call this for each asset that
    // arrives. A null result leaves `image` null and the next call tries again.
    if (!image.isNull() || !content || json::str(ref, QStringLiteral("id")).isEmpty()) return;
    image = content->get_or_fetch(ref, QStringLiteral("UI_IMAGE")).texture.image();
    queue_redraw();
  }

 protected:
  void draw(rt::Canvas& canvas) override {
    if (image.isNull()) return;
    ui::WrappedPen pen(*this, canvas);
    const QRectF r(QPointF(0, 0), size());
    // The larger ratio makes the picture cover both directions, and the excess is cut evenly from
    // two opposite edges. A 1000x1000 picture on a 1080x1920 screen gives s = 1.92, so a
    // 562.5x1000 part is taken, starting 218.75 from the left.
    const double s = std::max(r.width() / image.width(), r.height() / image.height());
    const QSizeF src(r.width() / s, r.height() / s);
    pen.image_region(image, r,
                     QRectF(QPointF((image.width() - src.width()) / 2, (image.height() - src.height()) / 2), src),
                     rt::with_alpha(Qt::white, 0.9));
  }
};

}  // namespace

PassScreen::PassScreen() {
  set_name(QStringLiteral("PassScreen"));
  // process() carries the countdown to the first scroll and keeps the confirm button's state
  // current.
  set_process(true);
}

PassScreen::~PassScreen() = default;

// "event" may be a whole object, which is taken as it is, or an id to look up among the loaded
// events. An unknown id does not fall back to the running pass, so the player is never shown a
// different event than the one asked for.
void PassScreen::take_fields(const QJsonObject& fields) {
  const QJsonValue v = fields.value(QStringLiteral("event"));
  if (v.isObject()) {
    event = v.toObject();
    return;
  }
  RemoteContent* c = content();
  const QString id = v.toString();
  if (c && !id.isEmpty()) {
    for (const QJsonValue& e : c->events)
      if (json::str(e.toObject(), QStringLiteral("id")) == id) {
        event = e.toObject();
        return;
      }
  }
  // None named: the first running pass, else an empty one.
  const QJsonArray active = c ? c->active_of(QStringLiteral("PASS")) : QJsonArray();
  if (id.isEmpty() && !active.isEmpty()) {
    event = active.first().toObject();
    return;
  }
  event = QJsonObject{{"id", id.isEmpty() ? QStringLiteral("preview_pass") : id},
                      {"name", QJsonObject{{"pt", "Passe"}}},
                      {"pass", QJsonObject{{"tiers", QJsonArray()}}}};
}

// --- Services ----------------------------------------------------------------------

RemoteContent* PassScreen::content() const {
  return resolved_services().content;
}

LiveOpsServices PassScreen::live_services() const {
  LiveOpsServices s;
  s.content = content();
  s.settings = resolved_services().settings;
  s.connection = _net();
  return s.resolved();
}

PlayerConnection* PassScreen::_net() const {
  // Read straight from `services`, not through resolved_services(), so it may be null and users of
  // it here check first.
  return services.connection;
}

PlayStore* PassScreen::_store() const {
  // A store set on this screen wins over the process-wide one.
  return store ? store : PlayStore::instance();
}

bool PassScreen::_online() const {
  // When set, online_check replaces the connection test completely; without it, having no
  // connection counts as offline.
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

// --- Pure rules --------------------------------------------------------------------

QString PassScreen::localised(const QJsonValue& texts) {
  // A plain string is used unchanged; other values go to RemoteContent::text().
  if (texts.isString()) return texts.toString();
  return RemoteContent::text(texts);
}

bool PassScreen::has_index(const QJsonArray& list, int index) {
  for (const QJsonValue& v : list) {
    // 3 and 3.0 are the same tier; anything else names none.
    if (v.isDouble() && v.toDouble() == static_cast<double>(index)) return true;
  }
  return false;
}

// Finds the lowest unclaimed tier, not the one after the highest claimed: with 4 tiers and claims
// [0, 2] the result is 1. With no tiers, or all of them claimed, it is -1, which matches no card's
// index.
int PassScreen::next_tier(int tier_count, const QJsonArray& claimed) {
  for (int i = 0; i < tier_count; ++i)
    if (!has_index(claimed, i)) return i;
  return -1;
}

QString PassScreen::status_text(const QJsonObject& e, double now) {
  const QString ends = LiveOpsUI::ends_in(e, now);
  const qint64 season = json::i64(e, QStringLiteral("season"));
  // A season of 0 or less is left out, and only the ending time is shown. Otherwise the number is
  // filled in after translation, so a translated text has to keep its %1.
  if (season <= 0) return ends;
  return translated(QStringLiteral("Temporada %1")).arg(season) + QStringLiteral("  ·  ") + ends;
}

// Any currency but GEMS reads as coins. MONEY does not get here from confirm_buy(), which passes
// such a price to the store first.
QString PassScreen::price_text(const QJsonObject& price) {
  const QString currency = json::str(price, QStringLiteral("currency"));
  return EconomyRulesConfig::format_coins(json::i64(price, QStringLiteral("amount"))) + QLatin1Char(' ') +
         (currency == QLatin1String("GEMS") ? QStringLiteral("gemas") : QStringLiteral("moedas"));
}

// A missing "ok" counts as failure, and an unknown code gets the general message. The text is
// returned untranslated; on_message() translates it.
QString PassScreen::result_text(const QJsonObject& m) {
  if (m.value(QStringLiteral("ok")).toBool(false)) return QStringLiteral("Passe desbloqueado!");
  const QString code = json::str(m, field::CODE);
  if (code == QLatin1String("insufficient_coins")) return QStringLiteral("Moedas insuficientes");
  if (code == QLatin1String("insufficient_gems")) return QStringLiteral("Gemas insuficientes");
  if (code == QLatin1String("already_owned")) return QStringLiteral("Já tens este passe");
  return QStringLiteral("Não foi possível comprar o passe.");
}

// --- Reward rows -------------------------------------------------------------------

QJsonArray PassScreen::reward_parts(const QJsonObject& reward, const QJsonObject&, RemoteContent* content) {
  RemoteContent* c = content ? content : RemoteContent::instance();
  // Parts come out in drawing order: items, then coins, then gems. With the item limit below, a
  // row has at most six parts.
  QJsonArray out;
  int items = 0;
  for (const QJsonValue& v : reward.value(QStringLiteral("items")).toArray()) {
    // Only items with an id count towards the four; blank ones are skipped without using up a
    // place.
    if (items == 4) break;
    const QString id = v.isObject() ? json::str(v.toObject(), QStringLiteral("id")) : v.toString();
    if (id.isEmpty()) continue;
    ++items;
    // The catalogue entry is looked up here and travels with the part. It stays empty when the
    // content is not there; draw_parts() then shows the palette icon, and tap_item() passes over
    // that hit.
    out.append(QJsonObject{{"kind", "item"},
                           {"id", id},
                           {"item", c ? c->get_item(id) : QJsonObject()},
                           {"icon", QJsonObject()},
                           {"text", ""}});
  }
  const qint64 coins = json::i64(reward, QStringLiteral("coins"));
  const qint64 gems = json::i64(reward, QStringLiteral("gems"));
  if (coins > 0) out.append(QJsonObject{{"kind", "coin"}, {"text", EconomyRulesConfig::full_coins(coins)}});
  if (gems > 0) out.append(QJsonObject{{"kind", "gem"}, {"text", EconomyRulesConfig::full_coins(gems)}});
  return out;
}

QJsonArray PassScreen::draw_parts(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonArray& parts,
                                  const QRectF& rect, double max_icon, int amount_size, RemoteContent* content) {
  QJsonArray hits;
  const int n = static_cast<int>(parts.size());
  // 12 is the sum of the 6 px margins at both ends, so a narrower rect has no room for a slot.
  if (n == 0 || rect.width() <= 12) return hits;
  RemoteContent* c = content ? content : RemoteContent::instance();
  ui::WrappedPen pen(element, canvas, false);
  // The parts share the width equally, with a 20 px gap for each plus sign. A width of 292 with 3
  // parts gives (292 - 12 - 40) / 3 = 80, with centres at 46, 146 and 246 and plus signs at 96 and
  // 196 from the left edge. In a very narrow rect the slot can turn negative, which is why the
  // sizes taken from it are floored at 0.
  const double slot = (rect.width() - 12 - 20.0 * (n - 1)) / n;
  // The smallest of three limits wins: the slot's width, the height left above the amount, and the
  // caller's maximum. At height 100 and amount size 24 the second limit is 42.
  const double icon = std::max(0.0, std::min({0.82 * slot, rect.height() - 34 - amount_size, max_icon}));
  const QFont bold = UIKit::bold_font();
  for (int i = 0; i < n; ++i) {
    const QJsonObject p = parts[i].toObject();
    const double cx = rect.left() + 6 + i * (slot + 20) + slot / 2;
    const QString kind = json::str(p, QStringLiteral("kind"));
    if (kind == QLatin1String("item")) {
      // Items carry no amount below them, so they may take almost the whole height and ignore
      // max_icon.
      const double s = std::max(0.0, std::min(0.96 * slot, rect.height() - 12));
      const QPointF ic(cx, rect.center().y());
      const QJsonObject item = json::obj(p, QStringLiteral("item"));
      bool drawn = false;
      // An avatar goes through draw_avatar_item(), which shows a spinner while the picture is
      // missing. It therefore counts as drawn at once, and neither the palette icon nor a
      // thumbnail request follows.
      if (json::str(item, QStringLiteral("category")) == QLatin1String("AVATAR")) {
        draw_avatar_item(element, canvas, item, ic, s / 2);
        drawn = true;
      } else if (c && !item.isEmpty()) {
        if (const auto ref = RemoteContent::preview_ref(item)) {
          const rt::Texture t = c->load_preview(*ref);
          if (!t.is_null() && t.width() > 0 && t.height() > 0) {
            // Scales the longer side to s and keeps the proportions: a 200x100 preview at s = 80
            // becomes 80x40.
            const double k = s / std::max(t.width(), t.height());
            const QSizeF d(t.width() * k, t.height() * k);
            pen.image_region(t.image(), QRectF(ic - QPointF(d.width() / 2, d.height() / 2), d),
                             QRectF(QPointF(0, 0), t.image().size()));
            drawn = true;
          }
        }
        // The preview was not ready, so it is asked for and the palette icon takes its place until
        // a later draw finds it.
        if (!drawn) c->download_thumbnail(item);
      }
      if (!drawn) ui::Icons::draw(element, canvas, QStringLiteral("palette"), ic, 0.7 * s, PURPLE_ICON);
      // The tap area is the full square, not the drawn picture, so a thin picture is no harder to
      // hit. It is stored in the same coordinates as `rect`, and tap_item() must be given its
      // point in those too.
      const QRectF hit(ic - QPointF(s / 2, s / 2), QSizeF(s, s));
      hits.append(QJsonObject{{"rect", QJsonArray{hit.x(), hit.y(), hit.width(), hit.height()}}, {"item", item}});
    } else {
      // Icon, amount and 8 px of spacing are centred as one block. At height 100 with an icon of
      // 42 and an amount of 24, the top lies 13 below the rect's top.
      const double top = rect.top() + (rect.height() - icon - amount_size - 8) / 2;
      const QPointF ic(cx, top + icon / 2);
      if (kind == QLatin1String("gem"))
        ui::RewardIcon::draw_gem(canvas, ic, icon, GEM_CYAN);
      else
        ui::Icons::draw(element, canvas, QStringLiteral("coin"), ic, icon, ui::RewardClaim::GOLD);
      const double base = top + icon + 6 + rt::Canvas::ascent(bold, amount_size);
      // The amount may reach 10 px into the gap on either side, hence the start left of the slot
      // and the width of slot + 20.
      pen.fitted_text(bold, QPointF(cx - slot / 2 - 10, base), json::str(p, QStringLiteral("text")), rt::HAlign::CENTER,
                      slot + 20, amount_size, ui::RewardClaim::GOLD);
    }
    if (i + 1 < n) {
      const double px = cx + slot / 2 + 10;
      const double base = rect.center().y() + rt::Canvas::ascent(bold, 26) / 2 - 2;
      pen.text(bold, QPointF(px - 10, base), QStringLiteral("+"), rt::HAlign::CENTER, 20, 26, Qt::white);
    }
  }
  return hits;
}

// Draws one picture for a whole tier, taking the first that is available: the tier's own icon, the
// first item's preview, the palette icon, a gem, a coin. The tier's icon is used only if the
// reward has items. A reward of both gems and coins shows the gem, and an empty one shows the
// coin.
void PassScreen::draw_reward(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& tier, QPointF center,
                             double radius, RemoteContent* content) {
  RemoteContent* c = content ? content : RemoteContent::instance();
  ui::WrappedPen pen(element, canvas, false);
  const QJsonObject reward = json::obj(tier, QStringLiteral("reward"));
  const QJsonArray items = reward.value(QStringLiteral("items")).toArray();
  const QJsonObject icon = json::obj(tier, QStringLiteral("icon"));
  const auto fitted = [&](const QImage& img) {
    // Fits the longer side to the diameter. The image must not be null, as its zero size would be
    // the divisor; both callers check that first.
    const double k = 2 * radius / std::max(img.width(), img.height());
    const QSizeF d(img.width() * k, img.height() * k);
    pen.image_region(img, QRectF(center - QPointF(d.width() / 2, d.height() / 2), d),
                     QRectF(QPointF(0, 0), img.size()));
  };
  if (!items.isEmpty() && c && !json::str(icon, QStringLiteral("id")).isEmpty()) {
    // While the icon is still loading, control falls through to the first item, so the tier is not
    // left blank.
    const QImage img = c->get_or_fetch(icon, QStringLiteral("UI_IMAGE")).texture.image();
    if (!img.isNull()) {
      fitted(img);
      return;
    }
  }
  if (!items.isEmpty()) {
    const QJsonValue first = items.first();
    const QString id = first.isObject() ? json::str(first.toObject(), QStringLiteral("id")) : first.toString();
    const QJsonObject item = c ? c->get_item(id) : QJsonObject();
    // An item can only be non-empty if `c` was set, so the calls on `c` below need no check of
    // their own.
    if (!item.isEmpty()) {
      if (const auto ref = RemoteContent::preview_ref(item)) {
        const rt::Texture t = c->load_preview(*ref);
        if (!t.is_null() && t.width() > 0) {
          fitted(t.image());
          return;
        }
      }
      c->download_thumbnail(item);
    }
    ui::Icons::draw(element, canvas, QStringLiteral("palette"), center, 1.4 * radius, ui::RewardClaim::GOLD);
    return;
  }
  if (json::i64(reward, QStringLiteral("gems")) > 0)
    ui::RewardIcon::draw_gem(canvas, center, 1.6 * radius, GEM_CYAN);
  else
    ui::Icons::draw(element, canvas, QStringLiteral("coin"), center, 1.6 * radius, ui::RewardClaim::GOLD);
}

// Draws the avatar first and the frame over it, so the frame covers the picture's rim. `half` is
// half the side of the frame's square.
void PassScreen::draw_avatar_item(rt::CanvasItem& element, rt::Canvas& canvas, const QJsonObject& item, QPointF center,
                                  double half) {
  ui::WrappedPen pen(element, canvas, false);
  CosmeticsManager* cm = CosmeticsManager::instance();
  const QString id = json::str(item, QStringLiteral("id"));
  const QImage avatar = cm && !id.isEmpty() ? cm->avatar_texture_of(QStringLiteral("remote:") + id) : QImage();
  QImage frame = cm ? cm->frame_texture_of(cm->basic_id(QStringLiteral("frame"))) : QImage();
  // Without a CosmeticsManager, or without a picture for its basic frame, the default frame is
  // used.
  if (frame.isNull()) frame = ui::Icons::default_frame();
  // FRAME_HOLE is the share of the half size that the frame leaves open, so picture and spinner
  // both scale with the frame.
  const double hole = half * ui::Icons::FRAME_HOLE;
  if (!avatar.isNull()) {
    ui::Icons::draw_photo(element, canvas, avatar, center, hole);
  } else {
    // Waiting for the picture: a spinner in the empty frame.
    pen.circle(center, hole, QColor(0x12, 0x1a, 0x38));
    pen.arc(QStringLiteral("spinner"), center, hole * 0.5, 0, 4.5, 24, ui::RewardClaim::GOLD, 4);
  }
  if (!frame.isNull())
    pen.image_region(frame, QRectF(center - QPointF(half, half), QSizeF(2 * half, 2 * half)),
                     QRectF(QPointF(0, 0), frame.size()));
}

// Opens the preview of the first hit under the point and returns true. Hits with an empty item are
// passed over, as there is nothing to preview; false tells the caller that the tap was not used.
bool PassScreen::tap_item(rt::Node* screen, const QJsonArray& hits, QPointF point) {
  for (const QJsonValue& v : hits) {
    const QJsonObject h = v.toObject();
    const QJsonArray r = h.value(QStringLiteral("rect")).toArray();
    const QRectF rect(r.at(0).toDouble(), r.at(1).toDouble(), r.at(2).toDouble(), r.at(3).toDouble());
    const QJsonObject item = json::obj(h, QStringLiteral("item"));
    if (item.isEmpty() || !rect.contains(point)) continue;
    CustomizeScreen::preview_reward_item(QPointer<rt::Node>(screen), item);
    return true;
  }
  return false;
}

// --- Build -------------------------------------------------------------------------

void PassScreen::enter_tree() {
  ui::Screen::enter_tree();
  // The screen can enter the tree more than once, but a second build would double the controls and
  // the connections.
  if (_built) return;
  // Set before _build(), because refresh(), the last step of the build, returns at once while this
  // is false.
  _built = true;
  _build();
}

void PassScreen::_build() {
  const QJsonObject pass = json::obj(event, QStringLiteral("pass"));
  const QJsonObject art = json::obj(pass, QStringLiteral("art"));
  // 1. The background picture.
  auto bg = std::make_unique<PassBackground>();
  bg->set_anchors_preset(Preset::FULL_RECT);
  bg->set_mouse_filter(MouseFilter::IGNORE);
  bg->ref = json::obj(art, QStringLiteral("background"));
  bg->content = content();
  PassBackground* bg_raw = bg.get();
  // 2. The frame; title art takes the header's place.
  rt::BoxContainer* outer = ui::LobbyStyle::frame(this);
  _background = add_child(std::move(bg), 1);
  // If the picture is not loaded yet, redraw() fetches again when asset_ready reports an asset.
  bg_raw->fetch();
  const QJsonObject title_art = json::obj(art, QStringLiteral("title"));
  const bool art_title = !json::str(title_art, QStringLiteral("id")).isEmpty();
  ui::LobbyStyle::header(this, outer, art_title ? QString() : localised(event.value(QStringLiteral("name"))).toUpper());
  // The event's name is already localised, so it must not be translated a second time.
  if (header_title) header_title->set_auto_translate(false);
  ui::AmbientBubbles::under(this, design_margin());
  auto body = UIKit::vbox(14);
  body->set_name(QStringLiteral("PassBody"));
  body->set_size_flags_vertical(SIZE_EXPAND_FILL);
  body->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // A short (landscape) screen scrolls the body rather than cutting the track off;
  // the track keeps its own drags.
  auto page = std::make_unique<ui::TouchScroll>();
  page->set_name(QStringLiteral("PassPage"));
  page->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  page->set_size_flags_vertical(SIZE_EXPAND_FILL);
  rt::BoxContainer* b = page->add_child(std::move(body));
  outer->add_child(std::move(page));
  this->body = b;
  // The title art hangs on the screen itself, outside the scrolling page, so it stays put while
  // the body moves. The spacer at the top of the body makes room for it.
  if (art_title) {
    auto title = std::make_unique<ArtBox>(title_art);
    title->set_name(QStringLiteral("TitleArt"));
    title->content = content();
    title->set_anchors_preset(Preset::TOP_WIDE);
    title->set_size(QSizeF(size().width(), 96 + TITLE_DROP));
    title->set_custom_minimum_size(QSizeF(0, 96 + TITLE_DROP));
    add_child(std::move(title));
    b->add_child(UIKit::spacer(TITLE_SPACER, false));
  }
  // 3. Status, grand card, headings, track, play button, navigation.
  auto status = UIKit::label(QString(), 24, UIKit::GOLD, UIKit::bold_font());
  status->set_name(QStringLiteral("PassStatus"));
  // status_text() has already translated its text.
  status->set_auto_translate(false);
  _status = b->add_child(std::move(status));
  _grand = b->add_child(std::make_unique<GrandCard>(event, this));
  _build_headings(b);
  auto panel = UIKit::panel(rt::with_alpha(UIKit::PANEL, 0.85), 24, 10);
  panel->set_name(QStringLiteral("TierTrack"));
  // The minimum height keeps the track usable on a short screen: the page starts to scroll instead
  // of squeezing the track to nothing.
  panel->set_custom_minimum_size(QSizeF(0, TRACK_MIN_H));
  panel->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("TierScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto cards = UIKit::vbox(CARD_GAP);
  cards->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _cards = scroll->add_child(std::move(cards));
  _track = panel->add_child(std::move(scroll));
  b->add_child(std::move(panel));
  auto play = UIKit::button(QStringLiteral("JOGAR AGORA"), UIKit::GREEN, 84, 30, QStringLiteral("play"));
  play->set_name(QStringLiteral("PlayNow"));
  connect(play.get(), &rt::BaseButton::pressed, this, [this] {
    if (app) app->open_screen(QStringLiteral("online"));
  });
  b->add_child(std::move(play));
  ui::LobbyStyle::bottom_nav(this, outer, QStringLiteral("Prémios"));
  apply_design_frame();

  // 4. Listening while open; the event counts as seen; the cards once.
  if (RemoteContent* c = content()) {
    connect(c, &RemoteContent::inventory_changed, this, &PassScreen::refresh);
    // An arriving asset changes only pictures, not progress, so the cards are repainted without a
    // full refresh().
    connect(c, &RemoteContent::asset_ready, this, [this](const QString&) { redraw(); });
  }
  if (PlayStore* s = _store()) connect(s, &PlayStore::changed, this, &PassScreen::refresh);
  if (PlayerConnection* n = _net()) {
    n->listen(this, [this](const QJsonObject& m) { on_message(m); });
    // Of all the controls here, only the confirm button depends on the connection status.
    n->listen_status(this, [this](int) { _update_confirm(); });
  }
  LiveOpsButtons::mark_seen(event, live_services());
  const QJsonArray tiers = pass.value(QStringLiteral("tiers")).toArray();
  // The position in the event's tier array becomes the card's index, the number that the claimed
  // lists and the inbox entry ids refer to. The cards must exist before refresh(), which fills
  // them in.
  for (int i = 0; i < tiers.size(); ++i) _cards->add_child(std::make_unique<TierCard>(tiers[i].toObject(), i, this));
  refresh();
}

void PassScreen::_build_headings(rt::BoxContainer* body) {
  const QJsonObject art = json::obj(json::obj(event, QStringLiteral("pass")), QStringLiteral("art"));
  // The row runs margin, free column, gap, paid column, margin. The gap is as wide as the cards'
  // centre line, so each heading stands over its own side of the cards.
  auto row = UIKit::hbox(0);
  row->set_name(QStringLiteral("PassHeadings"));
  auto margin_l = UIKit::spacer(0, false);
  margin_l->set_custom_minimum_size(QSizeF(SIDE_MARGIN - 10, 0));
  row->add_child(std::move(margin_l));
  auto free_band =
      std::make_unique<ArtBox>(json::obj(art, QStringLiteral("free_label")), QStringLiteral("GRÁTIS"), FREE_COLOR);
  free_band->set_name(QStringLiteral("FreeHeading"));
  free_band->content = content();
  free_band->set_custom_minimum_size(QSizeF(0, BAND_H));
  free_band->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // The right column is taller because of the activate button; aligning to the end puts the free
  // band level with the paid one.
  free_band->set_size_flags_vertical(SIZE_SHRINK_END);
  row->add_child(std::move(free_band));
  auto gap = UIKit::spacer(0, false);
  gap->set_custom_minimum_size(QSizeF(TierCard::CENTRE_W, 0));
  row->add_child(std::move(gap));
  auto right = UIKit::vbox(6);
  right->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  auto activate = std::make_unique<ActivateButton>(json::obj(art, QStringLiteral("activate")));
  activate->content = content();
  activate->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  ActivateButton* a = activate.get();
  // Its height follows the column's width.
  connect(a, &rt::Control::resized, a, [a] {
    // A third of the width, at most 92: a width of 240 gives 80, and 300 gives 92 instead of 100.
    const double h = std::floor(std::min(92.0, a->size().width() / 3));
    // Changes under 1 px are ignored, so a resize caused by setting the minimum size does not keep
    // starting another.
    if (std::abs(a->custom_minimum_size().height() - h) >= 1) a->set_custom_minimum_size(QSizeF(0, h));
  });
  // A starting height until the first resize works out the real one.
  a->set_custom_minimum_size(QSizeF(0, 80));
  connect(a, &ActivateButton::pressed, this, &PassScreen::confirm_buy);
  _activate = right->add_child(std::move(activate));
  auto paid_band =
      std::make_unique<ArtBox>(json::obj(art, QStringLiteral("paid_label")), QStringLiteral("PAGO"), PAID_COLOR);
  paid_band->set_name(QStringLiteral("PaidHeading"));
  paid_band->content = content();
  paid_band->set_custom_minimum_size(QSizeF(0, BAND_H));
  right->add_child(std::move(paid_band));
  row->add_child(std::move(right));
  auto margin_r = UIKit::spacer(0, false);
  margin_r->set_custom_minimum_size(QSizeF(SIDE_MARGIN - 10, 0));
  row->add_child(std::move(margin_r));
  body->add_child(std::move(row));
}

// --- Refresh -----------------------------------------------------------------------

QJsonObject PassScreen::progress() const {
  RemoteContent* c = content();
  if (!c) return {};
  // An event without progress yields an empty object, which reads as no claimed tiers and not
  // paid.
  return c->progress.value(json::str(event, QStringLiteral("id"))).toObject();
}

// Tells whether there is anything to buy: a price is set, the paid side is not owned yet and, for
// MONEY, the store has a product for this event. A busy store or a lost connection does not count
// here; refresh() and _update_confirm() deal with those.
bool PassScreen::purchasable() const {
  const QJsonObject pass = json::obj(event, QStringLiteral("pass"));
  const QJsonValue price = pass.value(QStringLiteral("price"));
  if (!price.isObject() || price.toObject().isEmpty()) return false;
  if (progress().value(QStringLiteral("paid")).toBool(false)) return false;
  if (json::str(price.toObject(), QStringLiteral("currency")) == QLatin1String("MONEY")) {
    const PlayStore* s = _store();
    return s && !s->product_for(QStringLiteral("PASS"), json::str(event, QStringLiteral("id"))).isEmpty();
  }
  return true;
}

void PassScreen::refresh() {
  if (!_built) return;
  const QString id = json::str(event, QStringLiteral("id"));
  const QJsonObject p = progress();
  const qint64 value = json::i64(p, QStringLiteral("value"));
  const QJsonArray free_list = p.value(QStringLiteral("tiers")).toArray();
  const bool paid = p.value(QStringLiteral("paid")).toBool(false);
  const QJsonArray paid_list = p.value(QStringLiteral("paid_tiers")).toArray();
  const QList<TierCard*> cards = tier_cards();
  // Worked out from the free side only; claims on the paid side do not move the `next` mark.
  const int next = next_tier(static_cast<int>(cards.size()), free_list);
  if (_status) _status->set_text(status_text(event, live_services().server_now()));
  for (TierCard* card : cards) {
    card->value = value;
    card->claimed = has_index(free_list, card->index);
    card->paid = paid;
    card->paid_claimed = has_index(paid_list, card->index);
    card->next = card->index == next;
    // Inbox entries are found by composed ids: tier 3 of event "s1" has "pass:s1:3" for the free
    // side and "pass_paid:s1:3" for the paid one. The grand prize has one per event,
    // "pass_grand:s1".
    card->pending[0] = ui::RewardClaim::entry_by_id(QStringLiteral("pass:%1:%2").arg(id).arg(card->index));
    card->pending[1] = ui::RewardClaim::entry_by_id(QStringLiteral("pass_paid:%1:%2").arg(id).arg(card->index));
    card->queue_redraw();
  }
  if (_grand) {
    _grand->value = value;
    _grand->paid = paid;
    _grand->got = p.value(QStringLiteral("grand")).toBool(false);
    // The last card stands for the end of the ladder. Without cards the flag stays false, where an
    // index of -1 would make no sense.
    _grand->claimed = !cards.isEmpty() && has_index(free_list, static_cast<int>(cards.size()) - 1);
    _grand->pending = ui::RewardClaim::entry_by_id(QStringLiteral("pass_grand:%1").arg(id));
    _grand->queue_redraw();
  }
  if (_activate) {
    const bool can = purchasable();
    const QJsonObject price = json::obj(json::obj(event, QStringLiteral("pass")), QStringLiteral("price"));
    const PlayStore* s = _store();
    // Two different states: when nothing can be bought the button turns invisible and lets taps
    // through, but keeps its place so the headings do not shift. While the store is busy with a
    // MONEY purchase it stays visible and is only disabled.
    _activate->disabled =
        !can || (json::str(price, QStringLiteral("currency")) == QLatin1String("MONEY") && s && s->busy);
    _activate->set_modulate(rt::with_alpha(Qt::white, can ? 1.0 : 0.0));
    _activate->set_mouse_filter(can ? MouseFilter::STOP : MouseFilter::IGNORE);
  }
  // Only the first refresh asks for the scroll; later ones leave the track where the player moved
  // it. process() counts the 2 down, so the scroll happens on the second frame, when the cards
  // have positions.
  if (!_scrolled) {
    _scrolled = true;
    _scroll_wait = 2;  // after the layout
  }
  _update_confirm();
}

// Brings the highest claimed free tier to the top of the track. With claims [0, 1, 4] that is card
// 4; with no claims, or a number beyond the ladder, it is the first card.
void PassScreen::_scroll_to_first() {
  if (!_track || !_cards) return;
  const QJsonArray free_list = progress().value(QStringLiteral("tiers")).toArray();
  int highest = -1;
  for (const QJsonValue& v : free_list) highest = std::max(highest, static_cast<int>(std::floor(v.toDouble(-1))));
  const QList<TierCard*> cards = tier_cards();
  if (cards.isEmpty()) return;
  TierCard* target = cards.first();
  for (TierCard* c : cards)
    if (c->index == highest) target = c;
  // One gap is left visible above the card; the floor at 0 matters for the first card, where the
  // difference would be negative.
  _track->set_scroll_vertical(std::max(0.0, target->position().y() - CARD_GAP));
}

void PassScreen::redraw() {
  // PassBackground has no Q_OBJECT macro, so qobject_cast cannot tell it apart and dynamic_cast is
  // used.
  if (auto* bg = dynamic_cast<PassBackground*>(_background.data())) bg->fetch();
  for (TierCard* c : tier_cards()) c->queue_redraw();
  if (_grand) _grand->queue_redraw();
}

// Collects the cards from the tree on each call instead of keeping a second list; before the build
// it is empty.
QList<TierCard*> PassScreen::tier_cards() const {
  QList<TierCard*> out;
  if (!_cards) return out;
  for (rt::Node* n : _cards->children())
    if (auto* c = qobject_cast<TierCard*>(n)) out << c;
  return out;
}

void PassScreen::process(double dt) {
  ui::Screen::process(dt);
  if (_scroll_wait > 0 && --_scroll_wait == 0) _scroll_to_first();
  // Checked every frame while the button exists, because online_check is a plain function and
  // announces no change.
  if (_confirm) _update_confirm();
}

// --- Messages and purchase ---------------------------------------------------------

void PassScreen::on_message(const QJsonObject& m) {
  const QString type = json::str(m, field::TYPE);
  if (type == msg::PASS_RESULT) {
    if (app) app->toast(translated(result_text(m)));
    // Also done after a failure, so the button and the cards match the stored progress again
    // whatever the answer was.
    refresh();
  } else if (type == msg::REWARD_GRANTED) {
    // The event id can come under either of two keys. A grant without one, or for another event,
    // sets off no animation here.
    QString of = json::str(m, QStringLiteral("event"));
    if (of.isEmpty()) of = json::str(m, field::EVENT_ID);
    if (of.isEmpty() || of != json::str(event, QStringLiteral("id"))) return;
    // The burst goes to the card that the last refresh() marked as next. Nothing is marked as
    // claimed here; that follows from the progress data in refresh().
    for (TierCard* c : tier_cards())
      if (c->next) c->burst();
    if (_grand) _grand->burst();
  }
}

// A MONEY price goes straight to the store, with no dialog of this screen. Coins and gems first
// ask for confirmation, and only then is the request sent.
void PassScreen::confirm_buy() {
  const QJsonValue price_v = json::obj(event, QStringLiteral("pass")).value(QStringLiteral("price"));
  if (!price_v.isObject()) return;
  const QJsonObject price = price_v.toObject();
  const QString id = json::str(event, QStringLiteral("id"));
  if (json::str(price, QStringLiteral("currency")) == QLatin1String("MONEY")) {
    if (PlayStore* s = _store()) s->buy(s->product_for(QStringLiteral("PASS"), id));
    return;
  }
  // One dialog at a time: a second press while it is open does nothing.
  if (_dialog) return;
  rt::Control* dim = ui::Dialogs::modal(this, QString::fromUtf8(DIALOG_TITLE));
  rt::BoxContainer* box = ui::Dialogs::body_of(dim);
  auto amount = UIKit::label(price_text(price), 34, UIKit::GOLD, UIKit::bold_font());
  amount->set_name(QStringLiteral("PassPrice"));
  box->add_child(std::move(amount));
  auto confirm = UIKit::button(QStringLiteral("CONFIRMAR"), UIKit::GREEN, 76, 28);
  confirm->set_name(QStringLiteral("ConfirmPass"));
  connect(confirm.get(), &rt::BaseButton::pressed, this, [this, dim, id] {
    // A request sent while offline would be lost without a word: the button waits for the connection.
    if (!_online()) return;
    // Only the event's id is sent, not the price shown. The dialog closes without waiting, and the
    // outcome appears later as a toast from on_message().
    if (PlayerConnection* n = _net()) n->send(protocol::BuyPassRequest{id}.to_json());
    ui::Dialogs::close(dim);
  });
  _confirm = box->add_child(std::move(confirm));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::BLUE, 66, 24);
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  box->add_child(std::move(cancel));
  ui::Dialogs::fit(dim);
  _dialog = dim;
  // Gives the new button its right state at once, before the next frame or status change.
  _update_confirm();
}

void PassScreen::_update_confirm() {
  // Without an open dialog there is no button, so status changes may call this at any time.
  if (_confirm) _confirm->set_disabled(!_online());
}

}  // namespace zbk
