// The free page (video prizes, invitation, social links, gift codes) and the
// rewards page (events, passes and waiting rewards) of the activity screen.
#include <QPointer>
#include <QUrl>
#include <algorithm>
#include <memory>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/reward_claim.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/grid_container.h"
#include "runtime/line_edit.h"
#include "services/app_shell.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/rewarded_ads.h"
#include "services/url_opener.h"
#include "ui/screens/activity/activity_screen.h"
#include "ui/screens/activity/reward_cards.h"
#include "ui/screens/liveops/event_art.h"
#include "ui/screens/liveops/live_ops_ui.h"
#include "ui/screens/liveops/progress_bar_line.h"
#include "ui/screens/pass/pass_screen.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

const QString TOURNAMENT = QStringLiteral("TOURNAMENT");
const QString SEASON = QStringLiteral("SEASON");
const QString PASS = QStringLiteral("PASS");
const QString BUNDLE = QStringLiteral("BUNDLE");
const QString SIMPLE = QStringLiteral("SIMPLE");

std::unique_ptr<rt::Label> text_line(const QString& text, int size, const QColor& color,
                                     const std::optional<QFont>& font = std::nullopt) {
  auto l = UIKit::label(text, size, color, font);
  l->set_autowrap(true);
  return l;
}

// Back-end texts (event names, conditions) read as they are written.
std::unique_ptr<rt::Label> plain_line(const QString& text, int size, const QColor& color,
                                      const std::optional<QFont>& font = std::nullopt) {
  auto l = text_line(text, size, color, font);
  l->set_auto_translate(false);
  return l;
}

std::unique_ptr<rt::GridContainer> grid(int columns, int gap) {
  auto g = std::make_unique<rt::GridContainer>();
  g->set_columns(columns);
  g->add_theme_constant_override(QStringLiteral("h_separation"), gap);
  g->add_theme_constant_override(QStringLiteral("v_separation"), gap);
  return g;
}

// An event without a type counts as SIMPLE, so it gets the panel with a progress bar and not the
// missions one.
bool is_simple(const QJsonObject& event) {
  return json::str(event, QStringLiteral("event_type"), SIMPLE) == SIMPLE;
}

}  // namespace

// --- Pure rules ------------------------------------------------------------

QJsonArray ActivityScreen::video_parts(const QJsonObject& prize, RemoteContent* content) {
  // The prize is reshaped into the reward record that PassScreen::reward_parts takes: a single
  // "item_id" becomes a one-element "items" list. For example {coins: 50, gems: 5, item_id: "x"}
  // becomes {coins: 50, gems: 5, items: ["x"]}; without an item the list is left out.
  QJsonObject reward{{QStringLiteral("coins"), static_cast<qint64>(json::i64(prize, QStringLiteral("coins")))},
                     {QStringLiteral("gems"), static_cast<qint64>(json::i64(prize, QStringLiteral("gems")))}};
  const QString item = json::str(prize, QStringLiteral("item_id"));
  if (!item.isEmpty()) reward.insert(QStringLiteral("items"), QJsonArray{item});
  return PassScreen::reward_parts(reward, {}, content);
}

int ActivityScreen::watched_count(int cap, int remaining, int daily_cap) {
  if (daily_cap <= 0) return 0;  // the server has not told its count yet
  // With 5 prizes and 2 videos remaining this gives 3. A remaining count above the number of
  // prizes, say 7 of 5, would give -2 and is held at 0. The inner max keeps the upper bound from
  // falling below the lower one, which std::clamp does not allow.
  return std::clamp(cap - remaining, 0, std::max(0, cap));
}

// With 2 watched, tiles 0 and 1 are "done", tile 2 is "next" and the later ones are "later". Once
// the watched count equals the number of tiles no index matches it, so there is no "next" tile.
QString ActivityScreen::tile_state(int index, int watched) {
  if (index < watched) return QStringLiteral("done");
  return index == watched ? QStringLiteral("next") : QStringLiteral("later");
}

// Tournament and season entries are left out because the unfiltered rewards page gives them cards
// of their own. Only the end time is tested, and an entry ending exactly at `now` counts; how long
// ago it ended makes no difference.
bool ActivityScreen::last_week_entry(const QJsonObject& entry, double now, const QString& kind_filter) {
  const QString kind = json::str(entry, QStringLiteral("kind"));
  if (kind == TOURNAMENT || kind == SEASON) return false;
  if (!kind_filter.isEmpty() && kind != kind_filter) return false;
  return json::real(entry, QStringLiteral("ends_at")) <= now;
}

// --- Free page -------------------------------------------------------------

void ActivityScreen::_draw_free() {
  // The replies of this page are taken once it has been drawn.
  _free_replies = true;
  // Each of these services may be null. Without the advert service there are no prizes and the
  // video button is disabled; without configuration the invitation and the social links are left
  // out.
  RewardedAds* a = _ads();
  RemoteContent* c = resolved_services().content;
  const GameConfig* config = _liveops().config;
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto list_owned = UIKit::vbox(16);
  // The raw pointer is taken before ownership moves into the scroll and then into the page, so
  // that rows can still be added to the list afterwards.
  rt::BoxContainer* list = list_owned.get();
  list->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  scroll->add_child(std::move(list_owned));
  _page->add_child(std::move(scroll));

  // 1.-2. The prizes and the hero.
  const QJsonArray prizes = a ? a->video_rewards() : QJsonArray();
  // The number of prizes, not the server's daily cap, sets the tile count and the "watched of cap"
  // text, so hero, text and tiles agree.
  const int cap = int(prizes.size());
  const int watched = a ? watched_count(cap, a->remaining, a->daily_cap) : 0;
  auto hero = std::make_unique<VideoHero>(c);
  hero->set_name(QStringLiteral("VideoHero"));
  // Without the cap > 0 test an empty prize list would count as finished, since 0 >= 0.
  hero->done_all = cap > 0 && watched >= cap;
  hero->number = watched + 1;
  // Past the last prize there is no entry to read, so the hero then keeps the reward it was
  // created with.
  if (watched < cap) hero->reward = prizes.at(watched).toObject();
  list->add_child(std::move(hero));
  // 3. The status line.
  QString status = QString::fromUtf8(WATCH_HINT);
  const bool available = a && a->available();
  // Availability is tested before the remaining count, so an unreachable service is not reported
  // as "all watched". A service with its plugin but no videos gives VIDEOS_DOWN; a missing service
  // or plugin gives NO_PLUGIN. The hint set above stays only when a video can be watched.
  if (!available)
    status = QString::fromUtf8(a && a->plugin() ? VIDEOS_DOWN : NO_PLUGIN);
  else if (a->remaining <= 0)
    status = QString::fromUtf8(ALL_WATCHED);
  auto status_line = text_line(status, 22, UIKit::MUTED);
  status_line->set_name(QStringLiteral("VideoStatus"));
  list->add_child(std::move(status_line));
  // 4. The video button.
  const bool busy = a && a->busy;
  auto watch = UIKit::button(QString::fromUtf8(busy ? LOADING : WATCH), UIKit::GREEN, 84, 30, QStringLiteral("play"));
  watch->set_name(QStringLiteral("WatchVideo"));
  // A null service needs no test of its own here: `available` is already false then.
  watch->set_disabled(busy || !available || (a && a->remaining <= 0));
  // The tap may come after the service is gone; the guarded pointer then turns it into nothing.
  QPointer<RewardedAds> ads_ref = a;
  connect(watch.get(), &rt::BaseButton::pressed, this, [ads_ref] {
    if (ads_ref) ads_ref->watch();
  });
  list->add_child(std::move(watch));
  // 5. Today's tiles.
  list->add_child(
      text_line(QString::fromUtf8(TODAY_FORMAT).arg(watched).arg(cap), 24, UIKit::GOLD, UIKit::bold_font()));
  auto tiles = grid(3, 12);
  tiles->set_name(QStringLiteral("VideoTiles"));
  for (int i = 0; i < cap; ++i) {
    auto tile = std::make_unique<VideoTile>(c);
    // The tile shows its number from 1, while the prize lookup and tile_state count from 0.
    tile->reward = prizes.at(i).toObject();
    tile->number = i + 1;
    tile->state = tile_state(i, watched);
    tile->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    tiles->add_child(std::move(tile));
  }
  list->add_child(std::move(tiles));
  // 6. The invitation shortcut.
  if (config && config->b(QStringLiteral("launch.player_referrals_enabled"), false)) {
    auto invite = UIKit::button(QString::fromUtf8(INVITE), UIKit::PURPLE, 80, 26, QStringLiteral("user_plus"));
    connect(invite.get(), &rt::BaseButton::pressed, this, [this] {
      if (app) app->open_screen(QStringLiteral("invite"));
    });
    list->add_child(std::move(invite));
  }
  // 7. The social links whose address is set.
  QList<QPair<const Social*, QString>> links;
  // The loop must bind by reference, because `links` keeps the address of each entry beyond the
  // iteration. An address that is blank after trimming leaves its network out, and with no address
  // at all the whole section is skipped.
  for (const Social& s : SOCIAL) {
    const QString url =
        config ? config->s(QStringLiteral("launch.social.%1_url").arg(QLatin1String(s.network))).trimmed() : QString();
    if (!url.isEmpty()) links.append({&s, url});
  }
  if (!links.isEmpty()) {
    list->add_child(text_line(QString::fromUtf8(SOCIAL_HEAD), 26, UIKit::GOLD, UIKit::title_font()));
    const int coins = config ? config->i(QStringLiteral("launch.social.visit_coins"), 100) : 100;
    // A visit reward of zero or less drops only the hint; the link buttons below still appear.
    if (coins > 0) {
      auto hint = text_line(QString::fromUtf8(SOCIAL_HINT).arg(coins), 20, UIKit::MUTED);
      hint->set_name(QStringLiteral("SocialHint"));
      list->add_child(std::move(hint));
    }
    auto buttons = grid(2, 12);
    buttons->set_name(QStringLiteral("SocialLinks"));
    for (const auto& [s, url] : links) {
      auto b = UIKit::button(QString::fromUtf8(s->caption), UIKit::BLUE, 72, 22, QLatin1String(s->icon));
      b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
      // The tap comes after `links` is gone, so the handler captures its own copies of both
      // strings.
      const QString network = QLatin1String(s->network);
      const QString address = url;
      connect(b.get(), &rt::BaseButton::pressed, this, [this, network, address] { _visit(network, address); });
      buttons->add_child(std::move(b));
    }
    list->add_child(std::move(buttons));
  }
  // 8. The gift code, always.
  auto gift = UIKit::button(QString::fromUtf8(GIFT_BUTTON), UIKit::GOLD, 80, 26, QStringLiteral("star"));
  gift->set_name(QStringLiteral("GiftCodeButton"));
  connect(gift.get(), &rt::BaseButton::pressed, this, [this] { _open_gift_dialog(); });
  list->add_child(std::move(gift));
}

void ActivityScreen::_visit(const QString& network, const QString& url) {
  // Offline the page still opens; the visit earns nothing then.
  if (UrlOpener* o = UrlOpener::instance()) o->open_url(QUrl(url));
  if (_online()) _send(protocol::SocialVisitRequest{network}.to_json());
}

void ActivityScreen::_open_gift_dialog() {
  // Offline the dialog is not opened at all, because a code can only be redeemed through the
  // server.
  if (!_online()) {
    _toast(QString::fromUtf8(GIFT_OFFLINE), UIKit::RED);
    return;
  }
  rt::Control* dim = ui::Dialogs::modal(this, QString::fromUtf8(GIFT_TITLE), true);
  _dialog = dim;
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  body->add_child(text_line(QString::fromUtf8(GIFT_TEXT), 22, UIKit::TEXT));
  auto field_owned = std::make_unique<rt::LineEdit>();
  field_owned->set_name(QStringLiteral("GiftCode"));
  field_owned->set_placeholder(QStringLiteral("Código"));
  field_owned->set_custom_minimum_size(QSizeF(0, 72));
  field_owned->add_theme_font_size_override(QStringLiteral("font_size"), 28);
  // add_child hands back the placed field. The guarded pointer lets the redeem handler treat a
  // field that no longer exists as an empty code.
  QPointer<rt::LineEdit> code = body->add_child(std::move(field_owned));
  auto redeem = UIKit::button(QString::fromUtf8(GIFT_REDEEM), UIKit::GREEN, 80, 28);
  redeem->set_name(QStringLiteral("GiftRedeem"));
  const QPointer<rt::Control> dlg = dim;
  connect(redeem.get(), &rt::BaseButton::pressed, this, [this, code, dlg] {
    const QString typed = code ? code->text().trimmed() : QString();
    // A blank code sends nothing and leaves the dialog open. Otherwise the text goes out trimmed
    // and in capitals, so " ab12 " is sent as "AB12"; the answer comes later as a toast through
    // _on_free_reply.
    if (typed.isEmpty()) return;
    _send(protocol::GiftCodeRequest{typed.toUpper()}.to_json());
    if (dlg) ui::Dialogs::close(dlg);
  });
  body->add_child(std::move(redeem));
  ui::Dialogs::fit(dim);
}

// _on_message passes just two types here, so whatever is not a gift code result is the result of a
// social visit. The gift code text comes from the server and is translated when a translator
// exists; green or red follows its OK flag.
void ActivityScreen::_on_free_reply(const QJsonObject& m) {
  if (json::str(m, field::TYPE) == msg::GIFT_CODE_RESULT) {
    QString message = json::str(m, field::MESSAGE);
    if (const I18n* i18n = I18n::instance()) message = i18n->t(message);
    _toast(message, json::boolean(m, field::OK, false) ? UIKit::GREEN : UIKit::RED);
    return;
  }
  const qint64 coins = json::i64(m, field::COINS);
  // A visit that brought no coins gets no toast.
  if (coins > 0) _toast(QString::fromUtf8(VISIT_THANKS).arg(coins), UIKit::GREEN);
}

// --- Rewards page ----------------------------------------------------------

void ActivityScreen::_draw_rewards() {
  // Without content the inbox and both event lists are empty, and the page comes down to its
  // title, the "no events" line and the collections button.
  RemoteContent* c = resolved_services().content;
  const LiveOpsServices lo = _liveops();
  // A set liveops_kind narrows the page to that kind: it hides the tournament and season cards and
  // filters last week's rewards, the running events and the later ones.
  const bool filtered = !liveops_kind.isEmpty();
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("RewardsList"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto list_owned = UIKit::vbox(16);
  rt::BoxContainer* list = list_owned.get();
  list->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  scroll->add_child(std::move(list_owned));
  _page->add_child(std::move(scroll));

  // 1. The title.
  list->add_child(text_line(QString::fromUtf8(REWARDS_TITLE), 34, UIKit::GOLD, UIKit::title_font()));
  list->add_child(text_line(QString::fromUtf8(REWARDS_TEXT), 20, UIKit::MUTED));
  const QJsonArray inbox = c ? c->inbox : QJsonArray();
  // 2. Tournament and season rewards, unfiltered only.
  if (!filtered) {
    for (const QJsonValue& v : inbox) {
      const QString kind = json::str(v.toObject(), QStringLiteral("kind"));
      if (kind == TOURNAMENT || kind == SEASON) list->add_child(ui::RewardClaim::entry_card(v.toObject()));
    }
  }
  // 3. Last week's rewards, on the device clock; the list evaluates the same selection as it refreshes.
  int last_week = 0;
  const double device_now = ui::RewardClaim::_now_unix();
  // Each match adds 1, as a true bool converts to 1. The button below appears only for a positive
  // count.
  for (const QJsonValue& v : inbox) last_week += last_week_entry(v.toObject(), device_now, liveops_kind);
  if (last_week > 0) {
    auto b = ui::RewardClaim::gold_button(QString::fromUtf8(LAST_WEEK_FORMAT).arg(last_week), 72, 26);
    b->set_name(QStringLiteral("LastWeek"));
    // The kind is copied so the opened list keeps the filter it was opened with. The time is read
    // again on each test, so an entry that ends while the list is open matches the next time the
    // list evaluates it.
    const QString kind = liveops_kind;
    connect(b.get(), &rt::BaseButton::pressed, this, [this, kind] {
      ui::RewardClaim::open_list(this, QString::fromUtf8(LAST_WEEK), [kind](const QJsonObject& e) {
        return last_week_entry(e, ui::RewardClaim::_now_unix(), kind);
      });
    });
    // `b` is empty after the move, so the effect is attached through the pointer that add_child
    // returns.
    rt::Control* button = list->add_child(std::move(b));
    ui::RewardClaim::sparkle(button);
  }
  // 4.-5. The running events: passes first, then one panel each.
  QList<QJsonObject> shown;
  // Running bundles are skipped here, as they are sold on the shop's kits tab. An event without a
  // kind counts as "EVENT", both for this test and for the filter.
  if (c) {
    for (const QJsonValue& v : c->active_events()) {
      const QJsonObject e = v.toObject();
      const QString kind = json::str(e, QStringLiteral("kind"), QStringLiteral("EVENT"));
      if (kind == BUNDLE || (filtered && kind != liveops_kind)) continue;
      shown.append(e);
    }
  }
  // The same list is walked twice so that passes come first, whatever their place in the
  // catalogue; within each group the order is kept.
  for (const QJsonObject& e : shown) {
    if (json::str(e, QStringLiteral("kind")) != PASS) continue;
    auto card = std::make_unique<PassCard>(e, lo);
    card->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // The event record and the services are captured by value, because the loop variables are gone
    // by the time the card is tapped.
    connect(card.get(), &rt::BaseButton::pressed, this, [this, e, lo] { LiveOpsUI::open_event(this, e, lo); });
    PassCard* placed = list->add_child(std::move(card));
    // A pass sparkles while the inbox holds rewards for it.
    if (!ui::RewardClaim::entries_for(json::str(e, field::ID)).isEmpty()) ui::RewardClaim::sparkle(placed);
  }
  for (const QJsonObject& e : shown)
    if (json::str(e, QStringLiteral("kind")) != PASS) _add_event_panel(list, e);
  // 6. Nothing running.
  if (shown.isEmpty()) list->add_child(text_line(QString::fromUtf8(NO_EVENTS), 22, UIKit::MUTED));
  // 7. Upcoming events and recent results.
  const double now = lo.server_now();
  QList<QJsonObject> later;
  if (c) {
    for (const QJsonValue& v : c->events) {
      const QJsonObject e = v.toObject();
      const QString kind = json::str(e, QStringLiteral("kind"), QStringLiteral("EVENT"));
      // Passes are left out as well, so this section stays empty when the page is filtered to
      // "PASS".
      if (kind == BUNDLE || kind == PASS || (filtered && kind != liveops_kind)) continue;
      const bool upcoming = json::real(e, QStringLiteral("start_at")) > now;
      // Of the events that are over, only those with missions are kept, for their results. At now
      // = 1000, a start of 1200 is upcoming, a missions event that ended at 900 is listed, and a
      // simple one that ended at 900 is dropped.
      const bool ended_missions = !is_simple(e) && json::real(e, QStringLiteral("end_at")) <= now;
      if (upcoming || ended_missions) later.append(e);
    }
  }
  if (!later.isEmpty()) {
    list->add_child(text_line(QString::fromUtf8(UPCOMING_HEAD), 24, UIKit::GOLD, UIKit::bold_font()));
    for (const QJsonObject& e : later) {
      // The list mixes both sorts, so the end time is tested again to choose the prefix.
      const bool ended = json::real(e, QStringLiteral("end_at")) <= now;
      auto b = UIKit::button(QString::fromUtf8(ended ? RESULTS_PREFIX : SOON_PREFIX) +
                                 RemoteContent::text(e.value(QStringLiteral("name"))),
                             UIKit::BLUE, 72, 22);
      b->set_auto_translate(false);
      connect(b.get(), &rt::BaseButton::pressed, this, [this, e, lo] { LiveOpsUI::open_event(this, e, lo); });
      list->add_child(std::move(b));
    }
  }
  // 8. Below the list: the collections, over the home menu alone.
  auto items = UIKit::button(QString::fromUtf8(MY_ITEMS), UIKit::PANEL_LIGHT, 72, 24, QStringLiteral("palette"));
  items->set_name(QStringLiteral("MyItems"));
  connect(items.get(), &rt::BaseButton::pressed, this, [this] {
    if (app) app->navigate(app->make_screen(QString::fromUtf8("Coleções")));
  });
  // Added to the page and not to the list, so it keeps its place under the scroll area while the
  // list moves.
  _page->add_child(std::move(items));
}

// Builds one running event's panel: name, art and time left for both sorts, then either the
// missions buttons or the progress, reward and claim part of a simple event. Rewards waiting in
// the inbox decide the gold frame, the sparkle and the claim buttons.
void ActivityScreen::_add_event_panel(rt::BoxContainer* list, const QJsonObject& e) {
  const LiveOpsServices lo = _liveops();
  RewardedAds* a = _ads();
  const QString id = json::str(e, field::ID);
  const QJsonArray waiting = ui::RewardClaim::entries_for(id);
  auto card_owned = UIKit::panel(UIKit::PANEL, 24, 20);
  card_owned->set_name(QStringLiteral("EventPanel_") + id);
  card_owned->set_meta(QStringLiteral("event_id"), id);
  if (!waiting.isEmpty())
    card_owned->add_theme_stylebox_override(QStringLiteral("panel"), ui::RewardClaim::gold_box(24));
  rt::PanelContainer* card = list->add_child(std::move(card_owned));
  if (!waiting.isEmpty()) ui::RewardClaim::sparkle(card);
  rt::BoxContainer* col = card->add_child(UIKit::vbox(12));
  col->add_child(
      plain_line(RemoteContent::text(e.value(QStringLiteral("name"))), 30, UIKit::TEXT, UIKit::title_font()));
  auto art = std::make_unique<EventArt>(e, lo);
  art->set_custom_minimum_size(QSizeF(0, 200));
  col->add_child(std::move(art));
  const QString left = LiveOpsUI::ends_in(e, lo);
  if (!left.isEmpty()) col->add_child(text_line(left, 20, UIKit::GOLD));
  // One handler serves the buttons that lead to the event. It copies the record and the services,
  // since it outlives this call.
  const auto open = [this, e, lo] { LiveOpsUI::open_event(this, e, lo); };

  // A missions event has no single condition or target, so it gets no bar and returns early. Its
  // claim button opens the event just as the one below does; nothing is claimed from this panel.
  if (!is_simple(e)) {
    col->add_child(text_line(QString::fromUtf8(MISSIONS_HINT), 20, UIKit::MUTED));
    if (!waiting.isEmpty()) {
      auto claim = ui::RewardClaim::gold_button(QString::fromUtf8(CLAIM_ALL_FORMAT).arg(waiting.size()), 64, 24);
      connect(claim.get(), &rt::BaseButton::pressed, this, open);
      col->add_child(std::move(claim));
    }
    auto see = UIKit::button(QString::fromUtf8(SEE_MISSIONS), UIKit::BLUE, 68, 24);
    connect(see.get(), &rt::BaseButton::pressed, this, open);
    col->add_child(std::move(see));
    return;
  }
  const QJsonObject condition = json::obj(e, QStringLiteral("condition"));
  // Progress is keyed by the event's id; an event the player has not touched has an empty record
  // and counts as unclaimed.
  const QJsonObject record = lo.content ? json::obj(lo.content->progress, id) : QJsonObject();
  const bool claimed = json::boolean(record, QStringLiteral("claimed"));
  if (!condition.isEmpty())
    col->add_child(plain_line(LiveOpsUI::condition_text(condition), 22, UIKit::TEXT, UIKit::bold_font()));
  // The target is at least 1, which also keeps the bounds of the clamp below in order. The value
  // is held to 0..target, so 130 of 100 shows as 100 / 100.
  const qint64 target = std::max<qint64>(1, json::i64(condition, QStringLiteral("target"), 1));
  const qint64 value = std::clamp<qint64>(json::i64(record, QStringLiteral("value")), 0, target);
  auto bar = std::make_unique<ProgressBarLine>(value, target, UIKit::GOLD, false, 26);
  bar->set_name(QStringLiteral("EventBar"));
  col->add_child(std::move(bar));
  col->add_child(text_line(
      QStringLiteral("%1 / %2").arg(EconomyRulesConfig::format_coins(value), EconomyRulesConfig::format_coins(target)),
      20, UIKit::TEXT));
  const QJsonObject reward = json::obj(e, QStringLiteral("reward"));
  const qint64 coins = json::i64(reward, QStringLiteral("coins"));
  const qint64 gems = json::i64(reward, QStringLiteral("gems"));
  if (coins > 0)
    col->add_child(
        text_line(QStringLiteral("+%1 moedas").arg(EconomyRulesConfig::format_coins(coins)), 22, UIKit::GOLD));
  if (gems > 0)
    col->add_child(text_line(QStringLiteral("+%1 gemas").arg(EconomyRulesConfig::format_coins(gems)), 22, UIKit::TEXT));
  // Three outcomes for an unclaimed advert event: a watch button when videos are available, a note
  // when the service or its plugin is missing, and nothing when the plugin exists but has no video
  // now.
  if (json::str(condition, field::TYPE) == QLatin1String("WATCH_ADS") && !claimed) {
    if (a && a->available()) {
      auto watch = UIKit::button(QString::fromUtf8(a->busy ? WATCH_LOADING : WATCH), UIKit::GREEN, 68, 24,
                                 QStringLiteral("play"));
      watch->set_disabled(a->busy || a->remaining <= 0);
      QPointer<RewardedAds> ads_ref = a;
      connect(watch.get(), &rt::BaseButton::pressed, this, [ads_ref] {
        if (ads_ref) ads_ref->watch();
      });
      col->add_child(std::move(watch));
    } else if (!a || !a->plugin()) {
      col->add_child(text_line(QString::fromUtf8(ANDROID_ONLY), 20, UIKit::MUTED));
    }
  }
  // A simple event is claimed from the panel itself, with one button for each waiting inbox entry.
  for (const QJsonValue& v : waiting) col->add_child(ui::RewardClaim::button(v.toObject()));
  // "Received" needs both the claimed flag and an empty inbox for this event; while an entry still
  // waits, the claim buttons stand above the ordinary "see event" button. Both variants open the
  // event.
  if (claimed && waiting.isEmpty()) {
    auto done = UIKit::button(QString::fromUtf8(RECEIVED), UIKit::PANEL_LIGHT, 64, 22);
    connect(done.get(), &rt::BaseButton::pressed, this, open);
    col->add_child(std::move(done));
  } else {
    auto see = UIKit::button(QString::fromUtf8(SEE_EVENT), UIKit::BLUE, 64, 22);
    connect(see.get(), &rt::BaseButton::pressed, this, open);
    col->add_child(std::move(see));
  }
}

}  // namespace zbk
