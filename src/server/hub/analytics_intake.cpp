/*
 * Takes in analytics events and tester notes from clients, records the server's own events, and
 * deletes old dated analytics files. A client batch passes a shape check, a duplicate check
 * against the ids kept in the profile, a refusal test per event and a removal of secrets before
 * its rows are appended to a daily file. The remembered ids go back into the profile only after
 * the whole batch is through, and the client then gets an acknowledgement. Server events skip
 * those tests and go to a separate daily file. Selected names from both paths are also handed to
 * the forward callback when one is set.
 */
#include "server/hub/analytics_intake.h"

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cmath>

#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

// clang-format off
const QSet<QString> AnalyticsIntake::EVENT_NAMES = {
    "app_first_open", "account_created", "menu_opened", "promo_card_impression", "promo_card_clicked",
    "promo_card_dismissed", "rewarded_ad_requested", "rewarded_ad_loaded", "rewarded_ad_started",
    "rewarded_ad_completed", "rewarded_ad_failed", "reward_claimed", "daily_mission_completed", "event_completed",
    "pass_progressed", "item_viewed", "item_purchased", "notification_sent", "notification_opened",
    "matchmaking_found", "matchmaking_cancelled", "matchmaking_timeout", "matchmaking_fallback_shown",
    "matchmaking_ai_selected", "matchmaking_invite_selected", "invite_sent", "invite_opened", "referral_started",
    "referral_qualified", "event_viewed", "event_joined", "creator_link_opened", "match_completed",
    "ai_match_completed", "onboarding_started", "onboarding_completed", "tutorial_started", "tutorial_completed",
    "client_errors", "app_open", "session_start", "mode_selected", "ai_match_started", "matchmaking_started",
    "matchmaking_wait", "match_found", "private_room_created", "private_room_joined", "whatsapp_invite",
    "match_started", "match_perf", "roll", "double_roll", "six_roll", "piece_entered", "piece_moved", "capture",
    "prison", "release", "block_created", "block_crossed", "world_loop", "home_entry", "piece_finished",
    "disconnect", "reconnect", "report", "match_abandoned", "first_place", "second_place", "match_finished",
    "rematch_requested", "rematch_started", "session_end", "camera_mode_used", "manual_zoom_used",
    "camera_recenter_used", "ambiguous_piece_selector_used", "gift_sent", "session_heartbeat", "session_paused",
    "session_resumed", "tester_feedback", "app_restart_after_away", "app_update_open", "app_update_card",
    "tutorial_offered", "tutorial_finished", "ad_rewarded", "bundle_purchased"};

// Names in EVENT_NAMES that a client may not send: refusal() turns them down, so rows with these
// names come only from analytics().
const QSet<QString> AnalyticsIntake::SERVER_ONLY = {
    "account_created", "reward_claimed", "item_purchased", "match_completed", "match_abandoned",
    "referral_qualified", "daily_mission_completed", "event_completed", "pass_progressed", "rewarded_ad_completed",
    "notification_sent"};

// Client events that _on_batch also hands to the forward callback, after they were accepted and
// scrubbed. A name that refusal() turns down would have no effect here.
const QSet<QString> AnalyticsIntake::CLIENT_FORWARDED = {
    "matchmaking_fallback_shown", "matchmaking_ai_selected", "matchmaking_invite_selected", "invite_sent",
    "ai_match_started", "ai_match_completed", "client_errors", "event_viewed", "event_joined"};

// Names forwarded when the server itself reports them through analytics(). The list shares no name
// with CLIENT_FORWARDED, so a client's own match_started is stored but not forwarded, and such an
// event is not passed on twice.
const QSet<QString> AnalyticsIntake::SERVER_FORWARDED = {
    "disconnect", "reconnect", "match_abandoned", "private_room_created", "private_room_joined", "match_started",
    "match_finished"};
// clang-format on

namespace {
// Profile field: a map from event id to the time the server received it, used to skip events that
// were already written.
const QString K_EVENT_IDS = QStringLiteral("analytics_event_ids");
// Profile field: the same kind of map for batch ids, used to recognise a batch that is sent again.
const QString K_BATCHES = QStringLiteral("analytics_batches");
// These keys must stay above ENVELOPE, which is built from them: objects in one source file are
// initialised in the order they are defined.
const QString K_PROPS = QStringLiteral("props");
const QString K_TS = QStringLiteral("ts");
const QString K_EVENT = QStringLiteral("event");
const QString K_EVENT_ID = QStringLiteral("event_id");
const QString K_PLAYER_ID = QStringLiteral("player_id");
const QString K_COUNTRY = QStringLiteral("country");
const QString K_INSTALL_ID = QStringLiteral("install_id");
const QString K_APP_VERSION = QStringLiteral("app_version");
// The envelope every event carries; the privacy filter reads everything else.
const QSet<QString> ENVELOPE = {QStringLiteral("schema_version"), K_EVENT_ID,   K_EVENT, K_TS,
                                QStringLiteral("session_id"),     K_INSTALL_ID, K_PROPS};
// Matched as parts of a lower-cased key, so entries must be lower case. A key such as UserEmail is
// caught through email.
const QStringList PRIVATE_PARTS = {QStringLiteral("email"),    QStringLiteral("password"), QStringLiteral("phone"),
                                   QStringLiteral("secret"),   QStringLiteral("token"),    QStringLiteral("address"),
                                   QStringLiteral("device_id")};
// Matched against the whole lower-cased key, unlike the parts above: as a part, text would also
// refuse a harmless key such as context.
const QSet<QString> PRIVATE_KEYS = {QStringLiteral("text"), QStringLiteral("message"), QStringLiteral("nickname"),
                                    QStringLiteral("real_name")};

// Whole seconds only: the fraction is floored away, so 12.9 gives second 12.
QString iso_utc(double t) {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::floor(t)) * 1000, Qt::UTC)
             .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
         QLatin1Char('Z');
}

// Year first and zero-padded, so that comparing two results as text also compares them by date.
// _trim_analytics_files relies on this.
QString utc_date(double t) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(t)), Qt::UTC)
      .date()
      .toString(QStringLiteral("yyyy-MM-dd"));
}

// The day in the server's own time zone. Tester notes use it for both the daily limit and the file
// name, so the two roll over together at local midnight.
QString local_date(double t) {
  return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(t)), Qt::LocalTime)
      .date()
      .toString(QStringLiteral("yyyy-MM-dd"));
}
}  // namespace

// The type is tested as well as the pattern, so a number made of 24 digits is not an id.
bool AnalyticsIntake::is_hex_id(const QJsonValue& v) {
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{24,64}$"));
  return v.isString() && hex.match(v.toString()).hasMatch();
}

// Returns the reason for the first thing found, or an empty text when nothing is wrong. It calls
// itself for each member and element, and the first reason ends the whole search.
QString AnalyticsIntake::private_data(const QJsonValue& value, int depth) {
  // The properties object itself is depth 0. In props.a.b.c.d the value of d is at depth 4 and
  // passes, while anything inside d is at depth 5 and is refused, even a plain number.
  if (depth > 4) return QStringLiteral("too_deep");
  if (value.isObject()) {
    const QJsonObject o = value.toObject();
    if (o.size() > 40) return QStringLiteral("too_many_keys");
    for (auto it = o.begin(); it != o.end(); ++it) {
      const QString key = it.key().toLower();
      if (PRIVATE_KEYS.contains(key)) return QStringLiteral("private_key");
      for (const QString& part : PRIVATE_PARTS)
        if (key.contains(part)) return QStringLiteral("private_key");
      const QString inner = private_data(it.value(), depth + 1);
      if (!inner.isEmpty()) return inner;
    }
  } else if (value.isArray()) {
    const QJsonArray a = value.toArray();
    if (a.size() > 50) return QStringLiteral("too_many_elements");
    for (const QJsonValue& e : a) {
      const QString inner = private_data(e, depth + 1);
      if (!inner.isEmpty()) return inner;
    }
  } else if (value.isString() && text::length(value.toString()) > 500) {
    // Exactly 500 characters still pass. The limit holds for each string alone; the event as a
    // whole is bounded in refusal().
    return QStringLiteral("too_long");
  }
  return QString();
}

// Returns the name of the failed field or rule, or an empty text when the event is accepted. The
// cheap field tests come first; writing the event out as text and searching it in depth come last.
QString AnalyticsIntake::refusal(const QJsonObject& e, double now) {
  // 1. The envelope's version and id.
  const QJsonValue schema = e.value(QStringLiteral("schema_version"));
  if (!schema.isDouble() || schema.toDouble() != 1.0) return QStringLiteral("schema_version");
  if (!is_hex_id(e.value(K_EVENT_ID))) return QStringLiteral("event_id");
  // 2. A client name; the server writes its own rows itself.
  const QString name = e.value(K_EVENT).toString();
  if (!EVENT_NAMES.contains(name) || SERVER_ONLY.contains(name)) return QStringLiteral("event");
  // 3. A time close enough to ours.
  const QJsonValue ts = e.value(K_TS);
  // Both ends of the window are allowed. Writing the first test as not greater than zero also
  // refuses a value that is not a number.
  if (!ts.isDouble() || !(ts.toDouble() > 0.0) || ts.toDouble() > now + MAX_AHEAD_S ||
      ts.toDouble() < now - MAX_BEHIND_S)
    return QStringLiteral("ts");
  // 4. Ids of bounded length.
  if (text::length(e.value(QStringLiteral("session_id")).toString()) > 64) return QStringLiteral("session_id");
  // A missing id reads as an empty text of length 0, so both ids are optional.
  if (text::length(e.value(K_INSTALL_ID).toString()) > 128) return QStringLiteral("install_id");
  // 5. Properties: an object, a bounded event, nothing private in it or beside it.
  const QJsonValue props = e.contains(K_PROPS) ? e.value(K_PROPS) : QJsonValue(QJsonObject());
  if (!props.isObject()) return QStringLiteral("props");
  // The whole event is measured in compact form, in characters and not bytes, so keys beside the
  // properties count towards the limit too.
  if (text::length(QString::fromUtf8(json::compact(e))) > MAX_EVENT_CHARS) return QStringLiteral("size");
  const QString inside = private_data(props, 0);
  if (!inside.isEmpty()) return inside;
  // Private data placed beside the properties would otherwise be stored as it came.
  QJsonObject beside;
  // Gathering the extra keys into one object puts their names through the key tests as well: an
  // email key at the top level is refused just like one inside the properties.
  for (auto it = e.begin(); it != e.end(); ++it)
    if (!ENVELOPE.contains(it.key())) beside.insert(it.key(), it.value());
  return private_data(beside, 0);
}

bool AnalyticsIntake::handles(const QString& type) const {
  return type == msg::ANALYTICS || type == msg::TESTER_FEEDBACK;
}

// Everything that is not an analytics batch is treated as feedback, so the caller has to ask
// handles() first.
void AnalyticsIntake::handle(Conn& c, const QJsonObject& m) {
  if (m.value(field::TYPE).toString() == msg::ANALYTICS)
    _on_batch(c, m);
  else
    _on_feedback(c, m);
}

namespace {
// A value shaped like a login secret: 32 or more hexadecimal digits and nothing else.
bool token_shaped(const QString& s) {
  // Accepted event ids may have this shape too, which is why scrubbed() does not apply this test
  // to them.
  static const QRegularExpression shape(QStringLiteral("^[0-9a-fA-F]{32,}$"));
  return shape.match(s).hasMatch();
}

// The empty token needs its own test: every string contains the empty string, so without it a
// connection with no token would lose all its texts.
bool holds(const QString& s, const QString& token) {
  return !token.isEmpty() && s.contains(token, Qt::CaseInsensitive);
}

// `v` without the strings that hold `token` or look like a secret, at any depth; such a string
// standing alone is dropped with its key or its place in an array.
QJsonValue without_secrets(const QJsonValue& v, const QString& token, bool* dropped) {
  if (v.isObject()) {
    QJsonObject o = v.toObject();
    for (auto it = o.begin(); it != o.end();) {
      if (it.value().isString() && (holds(it.value().toString(), token) || token_shaped(it.value().toString()))) {
        // erase() returns the following entry, so the loop continues without stepping; another
        // step would skip an entry unchecked.
        it = o.erase(it);
        *dropped = true;
        continue;
      }
      *it = without_secrets(it.value(), token, dropped);
      ++it;
    }
    return o;
  }
  if (v.isArray()) {
    // The array is rebuilt and later elements move up: of three strings with a secret in the
    // middle, two remain, at places 0 and 1.
    QJsonArray kept;
    for (const QJsonValue& e : v.toArray()) {
      if (e.isString() && (holds(e.toString(), token) || token_shaped(e.toString()))) {
        *dropped = true;
        continue;
      }
      kept.append(without_secrets(e, token, dropped));
    }
    return kept;
  }
  // A string that reaches this point is returned as it is. Callers must test a bare string
  // themselves first, as both loops above and scrubbed() do.
  return v;
}
}  // namespace

// Treats keys in three ways: the fields refusal() has fully checked are copied, the properties and
// unknown keys are searched in depth, and the remaining ids are tested for the connection's token
// only.
QJsonObject AnalyticsIntake::scrubbed(const QJsonObject& e, const QString& token) {
  QJsonObject out;
  for (auto it = e.begin(); it != e.end(); ++it) {
    const QString key = it.key();
    const QJsonValue v = it.value();
    if (key == K_EVENT_ID || key == K_EVENT || key == K_TS || key == QLatin1String("schema_version")) {
      out.insert(key, v);
    } else if (key == K_PROPS || !ENVELOPE.contains(key)) {
      // The properties, and whatever else the client put beside them: any key may hold a secret.
      bool dropped = false;
      // The properties are an object by now, so this test serves strings beside them. The key is
      // left out altogether, not stored empty.
      if (v.isString() && (holds(v.toString(), token) || token_shaped(v.toString()))) continue;
      out.insert(key, without_secrets(v, token, &dropped));
    } else if (!(v.isString() && holds(v.toString(), token))) {
      // The session and installation ids are short hexadecimal texts themselves: only the
      // connection's own secret is taken out of them.
      out.insert(key, v);
    }
  }
  return out;
}

// Bad events cost only themselves: the others in the batch are still written. A bad batch shape,
// an unknown profile or a repeated batch id ends the call before anything is stored.
void AnalyticsIntake::_on_batch(Conn& c, const QJsonObject& m) {
  ServerStore& store = _hub->store();
  // 1. The batch's shape; nothing of a bad batch is stored.
  const QJsonValue events = m.value(field::EVENTS);
  const QJsonValue batch_id = m.value(field::BATCH_ID);
  // The batch id becomes a key in the profile and is sent back in the reply, so one that contains
  // the session token is refused together with the badly shaped ones.
  if (!events.isArray() || events.toArray().isEmpty() || events.toArray().size() > MAX_EVENTS || !is_hex_id(batch_id) ||
      holds(batch_id.toString(), c.session_token)) {
    _hub->_error(c, err::INVALID_ANALYTICS);
    return;
  }
  const QString batch = batch_id.toString();
  const QJsonObject* profile = store.find(c.player_id);
  if (!profile) return;
  // 2. A batch seen before is acknowledged again, without writing anything.
  QJsonObject batches = profile->value(K_BATCHES).toObject();
  // This reply carries no accepted count, unlike the one for a first delivery.
  if (batches.contains(batch)) {
    _hub->_send(c, QJsonObject{{field::TYPE, msg::ANALYTICS_ACK}, {field::BATCH_ID, batch}});
    return;
  }
  // 3. Each event on its own.
  const double now = _hub->clock()->unix_time();
  // A working copy that grows during the loop, so an id repeated within this same batch is caught
  // as well as one from an earlier batch.
  QJsonObject ids = profile->value(K_EVENT_IDS).toObject();
  const QString install = profile->value(K_INSTALL_ID).toString();
  const QString country = profile->value(K_COUNTRY).toString();
  // The file follows the day of receipt, not the event's own time: an event from yesterday that
  // arrives today is in today's file, and its own time is in ts_utc.
  const QString file = QStringLiteral("analytics/client_%1.jsonl").arg(utc_date(now));
  int accepted = 0;
  for (const QJsonValue& v : events.toArray()) {
    if (!v.isObject()) continue;
    const QJsonObject e = v.toObject();
    if (!refusal(e, now).isEmpty()) continue;
    const QString event_id = e.value(K_EVENT_ID).toString();
    // An id that carries the connection's secret cannot be kept, in the file or in the profile.
    if (ids.contains(event_id) || holds(event_id, c.session_token)) continue;
    // The time kept is that of receipt, not the client's time, so trimming does not depend on the
    // client's clock.
    ids.insert(event_id, now);
    QJsonObject row = scrubbed(e, c.session_token);
    if (!row.contains(K_PROPS)) row.insert(K_PROPS, QJsonObject());
    // The server's values go in after scrubbing, so they replace a player_id, country or
    // install_id that the client put in the event itself.
    row.insert(K_PLAYER_ID, c.player_id);
    row.insert(K_INSTALL_ID, install);
    row.insert(K_COUNTRY, country);
    row.insert(QStringLiteral("ts_utc"), iso_utc(e.value(K_TS).toDouble()));
    row.insert(QStringLiteral("received_at_utc"), iso_utc(now));
    const QString name = e.value(K_EVENT).toString();
    if (_forward && CLIENT_FORWARDED.contains(name)) {
      // Taken from the scrubbed row, so the callback gets no removed secrets. It is a copy: the
      // whole-number wait_time_ms set here does not change the stored row.
      QJsonObject props = row.value(K_PROPS).toObject();
      props.insert(QStringLiteral("wait_time_ms"),
                   static_cast<qint64>(json::i64(props, QStringLiteral("wait_time_ms"), 0)));
      _forward(name, c.player_id, props);
    }
    store.append_jsonl(file, row);
    ++accepted;
  }
  // 4. The batch is remembered, both maps trimmed, and the client told how many were written.
  batches.insert(batch, now);
  // Runs even when no event was accepted, so a repeat of a fully refused batch is simply
  // acknowledged.
  if (ProfileEdit p = store.change(c.player_id)) {
    p->insert(K_EVENT_IDS, ids);
    p->insert(K_BATCHES, batches);
    ServerStore::trim_analytics(*p, now);
    p.commit();
  }
  // Refused and duplicate events are not reported one by one. Of 10 events with 2 refused and 1
  // duplicate, accepted is 7.
  _hub->_send(
      c,
      QJsonObject{{field::TYPE, msg::ANALYTICS_ACK}, {field::BATCH_ID, batch}, {QStringLiteral("accepted"), accepted}});
}

// Records an event raised by the server. The player is read from the player_id property, and
// neither the name nor the properties pass through refusal() or scrubbed(), so callers answer for
// both.
void AnalyticsIntake::analytics(const QString& name, const QJsonObject& props) {
  ServerStore& store = _hub->store();
  const QString player_id = props.value(K_PLAYER_ID).toString();
  if (_forward && SERVER_FORWARDED.contains(name)) _forward(name, player_id, props);
  const double now = _hub->clock()->unix_time();
  QByteArray id(12, Qt::Uninitialized);
  // Fills all 12 bytes, which were left uninitialised. Written as hexadecimal they give 24 digits,
  // the shortest id that is_hex_id() accepts.
  for (int i = 0; i < 12; ++i) id[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  QJsonObject row{
      {QStringLiteral("schema_version"), 1}, {K_EVENT_ID, QString::fromLatin1(id.toHex())}, {K_EVENT, name},
      {K_TS, static_cast<qint64>(now)},      {QStringLiteral("ts_utc"), iso_utc(now)},      {K_PROPS, props}};
  // An event without a player, or with one the store does not find, is still written; its row just
  // lacks these three fields.
  if (const QJsonObject* p = player_id.isEmpty() ? nullptr : store.find(player_id)) {
    row.insert(K_PLAYER_ID, player_id);
    row.insert(K_COUNTRY, p->value(K_COUNTRY).toString());
    row.insert(K_APP_VERSION, p->value(QStringLiteral("launch")).toObject().value(K_APP_VERSION).toString());
  }
  store.append_jsonl(QStringLiteral("analytics/server_%1.jsonl").arg(utc_date(now)), row);
}

void AnalyticsIntake::_on_feedback(Conn& c, const QJsonObject& m) {
  ServerStore& store = _hub->store();
  const protocol::TesterFeedbackRequest note = protocol::TesterFeedbackRequest::from_json(m);
  // Trimmed before it is cut and measured, so blanks neither use up the allowance nor help a note
  // reach three characters: two letters between spaces are refused.
  const QString text = text::left(note.text.trimmed(), FEEDBACK_CHARS);
  if (text::length(text) < 3) {
    _hub->_error(c, err::INVALID_FEEDBACK);
    return;
  }
  ProfileEdit p = store.change(c.player_id);
  if (!p) return;
  const double now = _hub->clock()->unix_time();
  const QString today = local_date(now);
  int sent = json::integer(*p, QStringLiteral("feedback_today"));
  // The stored count belongs to the stored day only. With 4 notes from yesterday, the first note
  // today starts at 0 and stores 1.
  if (p->value(QStringLiteral("feedback_day")).toString() != today) sent = 0;
  if (sent >= FEEDBACK_PER_DAY) {
    _hub->_error(c, err::FEEDBACK_LIMIT);
    return;
  }
  p->insert(QStringLiteral("feedback_day"), today);
  p->insert(QStringLiteral("feedback_today"), sent + 1);
  // Reached only once the note is within the limit, so a refused note does not change the day or
  // the count.
  p.commit();
  store.append_jsonl(QStringLiteral("analytics/feedback_%1.jsonl").arg(today),
                     QJsonObject{{K_PLAYER_ID, c.player_id},
                                 {K_TS, static_cast<qint64>(now)},
                                 {QStringLiteral("text"), text},
                                 {K_APP_VERSION, text::left(note.app_version, 20)},
                                 {QStringLiteral("device"), text::left(note.device, 60)}});
  _hub->_send(c, QJsonObject{{field::TYPE, msg::TESTER_FEEDBACK_OK}});
}

// Does its work on the first call of a UTC day and returns at once on later calls that day, so it
// can be called often.
void AnalyticsIntake::_trim_analytics_files() {
  const double now = _hub->clock()->unix_time();
  const QString today = utc_date(now);
  if (today == _retention_day) return;
  _retention_day = today;
  const int days = _hub->config().integer(QStringLiteral("analytics_retention_days"), 180);
  // The first day that is kept. With 2 days of retention on the 10th the limit is the 8th: the
  // file of the 8th stays and that of the 7th goes.
  const QString limit = utc_date(now - static_cast<double>(days) * 86400.0);
  // Only dated names: launch events, launch errors and coin grants have no date and are kept.
  static const QRegularExpression dated(QStringLiteral("_(\\d{4}-\\d{2}-\\d{2})\\.jsonl$"));
  const QDir dir(_hub->store().dir() + QStringLiteral("/analytics"));
  QStringList expired;
  for (const QString& name : dir.entryList(QDir::Files)) {
    const QRegularExpressionMatch match = dated.match(name);
    // Text comparison is enough here, because both dates are zero-padded with the year first.
    if (match.hasMatch() && match.captured(1) < limit) expired.append(dir.filePath(name));
  }
  if (!expired.isEmpty()) _hub->store().remove_paths(expired);
}

}  // namespace zbk::server
