/*
 * Drives one rewarded video at a time as a state machine fed by plugin events, server messages and
 * the frame tick. watch() opens a flow, which passes through library start, server ticket, video
 * and result, with _wait naming the step whose answer is due. The plugin's reward signal does not
 * end a flow: when the video closes, the ticket goes back to the server, and its result does.
 * Failures short of a server rejection go through _fail(), which resets the shared state before
 * telling listeners. The reward ladder and the prize texts are computed on request and do not
 * touch the flow.
 */
#include "services/rewarded_ads.h"

#include <QJsonDocument>
#include <algorithm>
#include <cstdio>

#include "core/clock.h"
#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/server_link.h"
#include "services/zbk_login.h"

namespace zbk {

namespace {

constexpr int STATUS_ONLINE = 2;  // NetworkManager::ONLINE
const QString PLACEMENT = QStringLiteral("free_screen");

QString flag(bool b) {
  return b ? QStringLiteral("true") : QStringLiteral("false");
}

}  // namespace

RewardedAds::RewardedAds(Options options, QObject* parent) : QObject(parent), _options(std::move(options)) {
  // 5. Start: the plugin only when it reports video events.
  ZbkLogin* plugin = _options.plugin ? _options.plugin : ZbkLogin::instance();
  // Without this signal a flow would wait for events that never come, so _plugin stays null and
  // available() answers false.
  if (plugin && plugin->offers(QStringLiteral("ad_event"))) {
    _plugin = plugin;
    connect(_plugin, &ZbkLogin::ad_event, this,
            [this](const QString& kind, const QString& value) { _on_event(kind, value); });
  } else {
    _log(QStringLiteral("ZBK_ADS sem sinal ad_event no plugin"));
  }
  if (_options.link) _options.link->listen(this, [this](const QJsonObject& m) { _on_message(m); });
}

RewardedAds::~RewardedAds() {
  // Withdraws only itself: a service registered in the meantime keeps its place, and instance() is
  // not left pointing at a destroyed object.
  if (_instance == this) _instance = nullptr;
}

void RewardedAds::_log(const QString& line) const {
  if (_options.log)
    _options.log(line);
  else
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

bool RewardedAds::_online() const {
  return _options.link && _options.link->is_online();
}

// The test unit is the default; the live one is used once a configuration exists and turns
// ads.test_mode off. An empty live unit then makes available() false.
QString RewardedAds::ad_unit() const {
  const GameConfig* c = _options.config;
  if (!c) return QString::fromLatin1(TEST_UNIT);
  if (c->b(QStringLiteral("ads.test_mode"), true)) return QString::fromLatin1(TEST_UNIT);
  return c->s(QStringLiteral("ads.rewarded_unit_android"), QString());
}

// sdk may still be empty or "starting" here, since watch() can start the library and wait for it.
// enabled is false until a status message sets it, so no video is offered before the server has
// answered.
bool RewardedAds::available() const {
  return _plugin && enabled && sdk != QLatin1String("blocked") && !ad_unit().isEmpty();
}

// --- Status -----------------------------------------------------------------------

void RewardedAds::refresh() {
  _log(QStringLiteral("ZBK_ADS refresh plugin=%1 sdk=%2 enabled=%3").arg(flag(_plugin), sdk, flag(enabled)));
  if (!_plugin) return;
  // ads_init() is called from the empty state alone, so repeated refreshes during start-up, or
  // after the library was blocked, just ask for the status.
  if (sdk.isEmpty()) {
    sdk = QStringLiteral("starting");
    _plugin->ads_init();
  }
  if (_online()) _options.link->send(protocol::AdStatusRequest{}.to_json());
}

// Unlike refresh(), this spaces its requests: after one sent at 100000 ms, calls are ignored until
// the clock reads 160000.
void RewardedAds::ask_status() {
  if (!_plugin || !_online()) return;
  const Clock* clock = _options.clock ? _options.clock : SystemClock::instance();
  const int64_t now = clock->monotonic_ms();
  // The flag is needed because _last_status_ms starts at 0: with the clock at 5000, the very first
  // request would otherwise seem to follow one made 5 seconds ago and be dropped.
  if (_status_asked && now - _last_status_ms < STATUS_GAP_MS) return;
  _status_asked = true;
  _last_status_ms = now;
  _options.link->send(protocol::AdStatusRequest{}.to_json());
}

void RewardedAds::_take_status(const QJsonObject& msg) {
  enabled = json::boolean(msg, protocol::field::ENABLED);
  remaining = json::integer(msg, protocol::field::REMAINING);
  daily_cap = json::integer(msg, protocol::field::DAILY_CAP);
  reward_coins = json::integer(msg, protocol::field::REWARD_COINS);
}

// --- The flow of one video ------------------------------------------------------------

void RewardedAds::watch() {
  // 8.1 One flow at a time, and only when videos can play.
  if (busy || !available()) return;
  // 8.2 The flow begins.
  if (_options.analytics)
    _options.analytics->track(QStringLiteral("rewarded_ad_requested"), {{"placement", PLACEMENT}});
  // busy goes up before changed() is emitted, so a listener that calls watch() again is turned
  // away. The other fields drop what the previous flow left: a leftover _rewarded would let a
  // video closed early count as watched.
  busy = true;
  _rewarded = false;
  _reload_used = false;
  _reload_in = -1.0;
  emit changed();
  // 8.3 The library first.
  if (sdk != QLatin1String("ok")) {
    // Set before refresh(), so a "ready" event finds the flow waiting even if it is delivered
    // during that call. When sdk is "starting", the flow simply waits for the event already due.
    _wait = Wait::LIBRARY;
    if (sdk.isEmpty()) refresh();
    return;
  }
  // 8.4 Then a ticket.
  _start_on_server();
}

void RewardedAds::_start_on_server() {
  // Set before sending, because _on_message() drops a ticket that arrives in any other state.
  _wait = Wait::TICKET;
  // Offline, no answer would ever come.
  if (!_online() || !_options.link->send(protocol::AdStartRequest{}.to_json()))
    _fail(QString::fromUtf8(UNAVAILABLE_TEXT));
}

// The state is cleared before finished() is emitted, so a listener can call watch() from its
// handler. Clearing the ticket also disarms a reload that is still counting down.
void RewardedAds::_fail(const QString& message) {
  if (_options.analytics) _options.analytics->track(QStringLiteral("rewarded_ad_failed"), {{"placement", PLACEMENT}});
  busy = false;
  _ticket.clear();
  _wait = Wait::NONE;
  _reload_in = -1.0;
  emit finished(false, message);
  emit changed();
}

// Counts down the single retry after a failed load: from 2.0 with dt at 0.5, the fourth call
// reaches 0 and loads again. The field goes back to negative first, so the load is issued once.
void RewardedAds::tick(double dt) {
  if (_reload_in < 0.0) return;
  _reload_in -= dt;
  if (_reload_in > 0.0) return;
  _reload_in = -1.0;
  // The flow may have ended while the reload waited.
  if (!busy || _ticket.isEmpty() || !_plugin) return;
  // The retry reuses the ticket already held, so the server is not asked for another.
  _plugin->ad_load(ad_unit(), _options.player_id ? _options.player_id() : QString(), _ticket);
}

// Only the step out of the online state counts, and _last_status starts at -1, so the first report
// cannot end a flow. While the video loads or plays, nothing is due from the server and a short
// drop is tolerated; the connection is checked again when the ticket is sent back.
void RewardedAds::connection_status(int status) {
  const bool left = _last_status == STATUS_ONLINE && status != STATUS_ONLINE;
  _last_status = status;
  // The answer of a connection that is gone never arrives.
  if (left && busy && (_wait == Wait::TICKET || _wait == Wait::RESULT)) _fail(QString::fromUtf8(UNAVAILABLE_TEXT));
}

void RewardedAds::_on_event(const QString& kind, const QString& value) {
  _log(QStringLiteral("ZBK_ADS %1 %2").arg(kind, value));
  if (kind == QLatin1String("ready")) {
    const bool ok = value == QLatin1String("ok");
    sdk = ok ? QStringLiteral("ok") : QStringLiteral("blocked");
    emit changed();
    // After a plain refresh() no flow is waiting, and the event changes just the readable state.
    if (_wait != Wait::LIBRARY) return;
    _wait = Wait::NONE;
    if (ok)
      _start_on_server();
    else
      _fail(QString::fromUtf8(CONSENT_TEXT));
  } else if (kind == QLatin1String("loaded")) {
    if (_options.analytics) {
      _options.analytics->track(QStringLiteral("rewarded_ad_loaded"), {{"placement", PLACEMENT}});
      _options.analytics->track(QStringLiteral("rewarded_ad_started"), {{"placement", PLACEMENT}});
    }
    _plugin->ad_show();
  } else if (kind == QLatin1String("load_failed")) {
    _log(QStringLiteral("Vídeo não carregou: ") + value);
    // The first failure keeps the ticket and arms the countdown in tick(); a second one in the
    // same flow gives up.
    if (!_reload_used && !_ticket.isEmpty()) {
      _reload_used = true;
      _reload_in = RELOAD_AFTER_S;
    } else {
      _fail(QString::fromUtf8(NO_VIDEOS_TEXT));
    }
  } else if (kind == QLatin1String("show_failed")) {
    _fail(QString::fromUtf8(SHOW_FAILED_TEXT));
  } else if (kind == QLatin1String("reward")) {
    // Only noted here: the ticket is sent on "closed", so this event has to come first for the
    // video to count.
    _rewarded = true;
  } else if (kind == QLatin1String("closed")) {
    if (_rewarded && !_ticket.isEmpty()) {
      // The ticket leaves the member here, so it is sent back at most once.
      const QString ticket = std::exchange(_ticket, QString());
      _wait = Wait::RESULT;
      // busy stays until "ad_result"; a send that fails would leave it waiting forever.
      if (!_online() || !_options.link->send(protocol::AdRewardRequest{ticket}.to_json()))
        _fail(QString::fromUtf8(UNAVAILABLE_TEXT));
    } else if (busy) {
      // After "show_failed" or a lost connection the flow is already over, and a "closed" event
      // that follows stays silent.
      _fail(QString::fromUtf8(CLOSED_EARLY_TEXT));
    }
  }
}

void RewardedAds::_on_message(const QJsonObject& msg) {
  const QString type = msg.value(protocol::field::TYPE).toString();
  if (type == protocol::msg::AD_STATUS) {
    _take_status(msg);
    emit changed();
  } else if (type == protocol::msg::AD_TICKET) {
    // A ticket nobody asked for starts no video.
    if (!busy || _wait != Wait::TICKET) return;
    if (!json::boolean(msg, protocol::field::OK)) {
      // A refusal without counts must not overwrite the status already known.
      if (msg.contains(protocol::field::REMAINING)) _take_status(msg);
      const QString code = json::str(msg, protocol::field::CODE);
      QString text = QString::fromUtf8(UNAVAILABLE_TEXT);
      if (code == QLatin1String("ads_daily_limit"))
        text = QString::fromUtf8(DAILY_LIMIT_TEXT);
      else if (code == QLatin1String("ads_cooldown"))
        text = QString::fromUtf8(COOLDOWN_TEXT).arg(json::integer(msg, protocol::field::WAIT));
      else if (code == QLatin1String("ads_disabled"))
        text = QString::fromUtf8(DISABLED_TEXT);
      _fail(text);
      return;
    }
    _ticket = json::str(msg, protocol::field::TICKET);
    _wait = Wait::VIDEO;
    _plugin->ad_load(ad_unit(), _options.player_id ? _options.player_id() : QString(), _ticket);
  } else if (type == protocol::msg::AD_RESULT) {
    _take_status(msg);
    // A result that arrives after the flow was ended, for example by a lost connection, still
    // updates the counts but emits no second finished().
    if (busy) {
      busy = false;
      _wait = Wait::NONE;
      if (json::boolean(msg, protocol::field::OK)) {
        emit finished(true, prize_text(msg));
      } else {
        if (_options.analytics)
          _options.analytics->track(QStringLiteral("rewarded_ad_failed"),
                                    {{"placement", PLACEMENT}, {"reason", "server_rejected"}});
        emit finished(false, QString::fromUtf8(REJECTED_TEXT));
      }
    }
    emit changed();
  }
}

// --- Rewards ----------------------------------------------------------------------

QJsonArray RewardedAds::video_rewards() const {
  // The server's cap wins, then the configured one, then 10. The clamp keeps the list between 1
  // and 30 entries: a cap of 45 gives 30.
  const GameConfig* c = _options.config;
  int cap = daily_cap > 0 ? daily_cap : (c ? c->i(QStringLiteral("ads.daily_cap"), 10) : 10);
  cap = std::clamp(cap, 1, 30);
  QJsonArray ladder;
  const QJsonValue raw = c ? c->v(QStringLiteral("ads.video_rewards"), QString()) : QJsonValue(QString());
  // The ladder may be a JSON array or text that holds one. Text that does not parse gives an empty
  // array, and each video then gets the fallback coins.
  if (raw.isArray()) {
    ladder = raw.toArray();
  } else if (raw.isString() && !raw.toString().trimmed().isEmpty()) {
    ladder = QJsonDocument::fromJson(raw.toString().toUtf8()).array();
  }
  const int fallback_coins =
      reward_coins > 0 ? reward_coins : (c ? c->i(QStringLiteral("ads.reward_coins"), 200) : 200);
  QJsonArray out;
  for (int i = 0; i < cap; ++i) {
    // Videos past the end of the ladder get an empty entry. With a cap of 3, a fallback of 200 and
    // a ladder of 300 coins, then 2 gems, the result is 300 coins, 2 gems, 200 coins.
    const QJsonObject entry = i < ladder.size() ? ladder.at(i).toObject() : QJsonObject();
    qint64 coins = std::max<qint64>(0, json::i64(entry, QStringLiteral("coins")));
    const qint64 gems = std::max<qint64>(0, json::i64(entry, QStringLiteral("gems")));
    const QJsonValue item = entry.value(QStringLiteral("item_id"));
    // Ids may be written as a number or as text: both forms of 42 come out as the string "42".
    const QString item_id = item.isDouble() ? QString::number(item.toInteger()) : item.toString();
    if (coins == 0 && gems == 0 && item_id.isEmpty()) coins = fallback_coins;
    out.append(QJsonObject{{"coins", coins}, {"gems", gems}, {"item_id", item_id}});
  }
  return out;
}

QString RewardedAds::prize_text(const QJsonObject& msg) {
  return prize_text(msg, RemoteContent::instance());
}

QString RewardedAds::prize_text(const QJsonObject& msg, const RemoteContent* catalogue) {
  QStringList parts;
  const qint64 coins = json::i64(msg, QStringLiteral("coins"));
  const qint64 gems = json::i64(msg, QStringLiteral("gems"));
  if (coins > 0) parts << QStringLiteral("+%1 moedas").arg(EconomyRulesConfig::full_coins(coins));
  if (gems > 0) parts << QStringLiteral("+%1 gemas").arg(EconomyRulesConfig::full_coins(gems));
  const QString item_id = json::str(msg, protocol::field::ITEM_ID);
  if (!item_id.isEmpty()) {
    // With no catalogue, or an item it cannot name, the player reads a generic word for a
    // collectible, not a bare id.
    const QJsonObject item = catalogue ? catalogue->get_item(item_id) : QJsonObject();
    const QString name = item.isEmpty() ? QString() : RemoteContent::text(item.value(QStringLiteral("name")));
    parts << (name.isEmpty() ? QStringLiteral("um coleccionável") : name);
  }
  if (parts.isEmpty()) return QStringLiteral("Vídeo contado nos prémios!");
  return parts.join(QStringLiteral(" e ")) + QLatin1Char('!');
}

}  // namespace zbk
