// The launch requests of clients (codes, social visits, gift codes, the
// referral screen, presence, launch info), the public launch data, the launch
// error log and the telemetry snapshot.
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/messages.h"
#include "server/hub/admin_sync.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/meta/launch/launch_fields.h"
#include "server/meta/launch/server_launch.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/store/profile_change.h"
#include "server/store/server_store.h"

#ifndef ZBK_PUBLIC_HOST
// Only the fallback for the invite link in referral_status; a build that defines the macro itself
// keeps its own host.
#define ZBK_PUBLIC_HOST "zembrik.app"
#endif

namespace zbk::server {

namespace {
using launch_fields::jint;
using launch_fields::K_LAUNCH;
const QString K_TYPE = QStringLiteral("type");
const QString& T_ACQUISITION = protocol::msg::ACQUISITION_CODE;
const QString& T_SOCIAL = protocol::msg::SOCIAL_VISIT;
const QString& T_GIFT = protocol::msg::GIFT_CODE;
const QString& T_REFERRAL = protocol::msg::REFERRAL_STATUS;
const QString& T_PRESENCE = protocol::msg::PRESENCE;
const QString& T_INFO = protocol::msg::LAUNCH_INFO;
// The states a client may report about itself. IN_MATCH, MATCHMAKING and PRIVATE_ROOM are missing
// on purpose: presence_state works those out from the server's own hooks, so a client cannot claim
// them.
const QStringList STORED_PRESENCE = {QStringLiteral("MENU"), QStringLiteral("AI_MATCH"), QStringLiteral("IDLE")};

QJsonObject answer(bool ok, const QString& message) {
  return QJsonObject{{QStringLiteral("ok"), ok}, {QStringLiteral("message"), message}};
}

// The inbox is looked at first, so a key found in both places reads as ready. A key in neither is
// locked.
QString reward_state(const QJsonObject& p, const QString& key) {
  if (p.value(QStringLiteral("reward_inbox")).toObject().contains(key)) return QStringLiteral("ready");
  if (p.value(QStringLiteral("reward_receipts")).toObject().contains(key)) return QStringLiteral("claimed");
  return QStringLiteral("locked");
}
}  // namespace

// ---------------------------------------------------------------- social visits and gift codes

QJsonObject ServerLaunch::social_visit(QJsonObject& p, const QString& network) {
  // The refused reply, returned as it stands for an unknown network or one without a URL.
  QJsonObject out{{QStringLiteral("ok"), false}, {QStringLiteral("network"), network}, {QStringLiteral("coins"), 0}};
  // The network comes from the client, so it must be in the fixed list before it becomes part of a
  // settings key. Emptying a network's URL setting turns its visits off.
  if (!SOCIAL.contains(network) || text(QStringLiteral("social.%1_url").arg(network)).isEmpty()) return out;
  const qint64 coins = number(QStringLiteral("social.visit_coins"), 100);
  bool paid = false;
  // The key holds the network name, so each network has its own reward. When reward() says nothing
  // was paid, the visit still answers ok, with 0 coins and no event.
  if (coins > 0) paid = reward(p, QStringLiteral("social:") + network, coins, QStringLiteral("social_visit"));
  if (paid) event(QStringLiteral("social_visit"), _pid(p), QJsonObject{{QStringLiteral("network"), network}});
  out.insert(QStringLiteral("ok"), true);
  out.insert(QStringLiteral("coins"), paid ? coins : 0);
  return out;
}

// Works on a copy of the launch data: nothing done to d or fails lasts until _save puts it back,
// so the early returns below leave the profile as it was.
QJsonObject ServerLaunch::gift_code(QJsonObject& p, const QString& code_in) {
  QJsonObject d = data(p);
  const double t = now();
  const QString today = day(t);
  QJsonObject fails = d.value(QStringLiteral("gift_fails")).toObject();
  // The counter belongs to one day. A stored count from another day is replaced by zero, here only
  // in the local copy.
  if (json::str(fails, QStringLiteral("day")) != today)
    fails = QJsonObject{{QStringLiteral("day"), today}, {QStringLiteral("n"), 0}};
  // Checked before the code is looked up, so once the day's failures reach the limit even a valid
  // code is refused until the day changes.
  if (jint(fails, QStringLiteral("n")) >= GIFT_TRIES_PER_DAY)
    return answer(false, QStringLiteral("Demasiadas tentativas hoje. Tenta amanhã."));
  // Typed codes are compared in upper case with no whitespace: " ab 12 " becomes "AB12". The
  // comparison below is exact, so a configured code must be in that form to match.
  QString code = code_in.trimmed().toUpper();
  code.remove(QRegularExpression(QStringLiteral("\\s")));

  QJsonObject found;
  if (!code.isEmpty() && _admin) {
    // The first entry with this code decides. The break also runs when that entry has expired, so
    // a later entry with the same code is not tried.
    for (const QJsonValue& v : _admin->launch().value(QStringLiteral("gift_codes")).toArray()) {
      const QJsonObject g = v.toObject();
      if (json::str(g, QStringLiteral("code")).isEmpty() || json::str(g, QStringLiteral("code")) != code) continue;
      // end_at is in milliseconds while now() is in seconds, hence the factor of 1000. Zero or
      // less means no end. The end itself is excluded: at t = 50.5 the value is 50500, and an
      // end_at of 50500 has already expired.
      const qint64 end_at = jint(g, QStringLiteral("end_at"));
      if (end_at <= 0 || static_cast<qint64>(std::floor(t * 1000.0)) < end_at) found = g;
      break;
    }
  }
  if (!found.isEmpty()) {
    // Goes through QVariant so that an id stored as a number or as a string both give a text key:
    // 7 and "7" are the same code.
    const QString id = found.value(QStringLiteral("id")).toVariant().toString();
    QJsonObject used = d.value(QStringLiteral("gift_codes")).toObject();
    // Repeating a code already used is not counted as a failed try, since this return saves
    // nothing.
    if (used.contains(id)) return answer(false, QStringLiteral("Já usaste este código."));
    // Zero or less means no limit. With max_uses 100, a count of 99 still lets this player in and
    // a count of 100 refuses.
    const qint64 max_uses = jint(found, QStringLiteral("max_uses"));
    if (max_uses > 0 && _hub) {
      const qint64 uses = _profiles().count(QStringLiteral("gift:") + id);
      if (uses >= max_uses) return answer(false, QStringLiteral("Este código já esgotou."));
    }
    // The key is what marks the code as used; the value only records when.
    used.insert(id, t);
    d.insert(QStringLiteral("gift_codes"), used);
    d.insert(QStringLiteral("gift_fails"), fails);
    // Stored before the reward is held: d was copied at the top, so writing it back afterwards
    // could undo launch data changed in between.
    _save(d, p);
    const QJsonObject label{{QStringLiteral("pt"), code}, {QStringLiteral("en"), code}, {QStringLiteral("fr"), code}};
    const QJsonObject name{{QStringLiteral("pt"), QStringLiteral("Código de presente")},
                           {QStringLiteral("en"), QStringLiteral("Gift code")},
                           {QStringLiteral("fr"), QStringLiteral("Code cadeau")}};
    // The same "gift:" key that the use count above asks for. Changing one without the other would
    // break the limit.
    _hold_invite(p, QStringLiteral("gift:") + id,
                 QJsonObject{{QStringLiteral("coins"), jint(found, QStringLiteral("coins"))},
                             {QStringLiteral("gems"), jint(found, QStringLiteral("gems"))},
                             {QStringLiteral("item_ids"), found.value(QStringLiteral("item_ids")).toArray()}},
                 label, name, QStringLiteral("GIFT_CODE"));
    // Tells handle() to hold the answer until the save is heard, even for a code whose reward
    // changes neither coins nor inbox.
    _save_asked = true;
    event(QStringLiteral("gift_code_redeemed"), _pid(p), QJsonObject{{QStringLiteral("code_id"), id}});
    return answer(true, QStringLiteral("Código aceite! O prémio está à tua espera para RECOLHER."));
  }
  // Reached by an empty, unknown or expired code alike. All of them count as a try and get the
  // same answer, so the reply does not tell which it was.
  fails.insert(QStringLiteral("n"), jint(fails, QStringLiteral("n")) + 1);
  d.insert(QStringLiteral("gift_fails"), fails);
  _save(d, p);
  return answer(false, QStringLiteral("Código inválido ou expirado."));
}

// ---------------------------------------------------------------- the referral screen

QJsonObject ServerLaunch::referral_status(QJsonObject& p) {
  // Runs before the launch data is copied and the reward states are read, so what it changes in
  // the profile shows in this reply.
  ladder(p);
  const QJsonObject d = data(p);
  const QString pid = _pid(p);
  const QString code = json::str(d, QStringLiteral("referral_code"));
  QJsonArray rows;
  QList<QJsonObject> friends;
  for (const QJsonObject& q : invitees_of(pid)) {
    const QJsonObject qd = q.value(K_LAUNCH).toObject();
    const qint64 matches = jint(qd, QStringLiteral("completed_matches"));
    QString state = QStringLiteral("joined");
    // The order is the precedence: review hides qualified, and qualified hides playing. A friend
    // with 5 matches and a qualified_at who is marked REVIEW_REQUIRED shows as review.
    if (json::str(qd, QStringLiteral("review_status")) == QLatin1String("REVIEW_REQUIRED"))
      state = QStringLiteral("review");
    else if (qd.contains(QStringLiteral("qualified_at")))
      state = QStringLiteral("qualified");
    else if (matches > 0)
      state = QStringLiteral("playing");
    // Falls back from the referral time to the first visit, then to 0, which the sort below puts
    // last.
    const QJsonValue at = qd.contains(QStringLiteral("referred_at"))     ? qd.value(QStringLiteral("referred_at"))
                          : qd.contains(QStringLiteral("first_seen_at")) ? qd.value(QStringLiteral("first_seen_at"))
                                                                         : QJsonValue(0);
    friends.append(QJsonObject{{QStringLiteral("name"), json::str(q, QStringLiteral("nickname"))},
                               {QStringLiteral("avatar"), json::integer(q, QStringLiteral("avatar"))},
                               {QStringLiteral("state"), state},
                               {QStringLiteral("matches"), matches},
                               {QStringLiteral("at"), at}});
  }
  // Newest first; friends with equal times keep the order invitees_of gave them.
  std::stable_sort(friends.begin(), friends.end(), [](const QJsonObject& a, const QJsonObject& b) {
    return json::real(a, QStringLiteral("at")) > json::real(b, QStringLiteral("at"));
  });
  // Cut after sorting, so the 50 newest remain. The qualified number in the reply is counted
  // separately and is not limited by this.
  for (int i = 0; i < friends.size() && i < 50; ++i) rows.append(friends[i]);
  QJsonArray steps;
  for (int at : LADDER)
    steps.append(QJsonObject{{QStringLiteral("at"), at},
                             {QStringLiteral("reward"), ladder_reward(at)},
                             {QStringLiteral("state"), reward_state(p, QStringLiteral("invite:%1").arg(at))}});
  // The target is also part of the reward key below: with 3 the state is read from
  // "invite_play:3", so changing the setting makes the screen look at a different reward.
  const qint64 target = number(QStringLiteral("referrals.play_with_target"), 3);
  return QJsonObject{
      {K_TYPE, T_REFERRAL},
      {QStringLiteral("enabled"), flag(QStringLiteral("player_referrals_enabled"))},
      {QStringLiteral("code"), code},
      {QStringLiteral("link"),
       text(QStringLiteral("referrals.invite_url"), QStringLiteral("https://" ZBK_PUBLIC_HOST "/c/")) + code},
      {QStringLiteral("qualified"), qualified_invitees(pid)},
      {QStringLiteral("friends"), rows},
      {QStringLiteral("ladder"), steps},
      {QStringLiteral("play_with"),
       QJsonObject{{QStringLiteral("count"), d.value(QStringLiteral("played_with_invitees")).toObject().size()},
                   {QStringLiteral("target"), target},
                   {QStringLiteral("coins"), number(QStringLiteral("referrals.play_with_coins"), 1000)},
                   {QStringLiteral("state"), reward_state(p, QStringLiteral("invite_play:%1").arg(target))}}},
      {QStringLiteral("inviter_coins"), number(QStringLiteral("referrals.inviter_coins"), 500)},
      {QStringLiteral("welcome_coins"), number(QStringLiteral("referrals.welcome_coins"), 300)},
      {QStringLiteral("rules"),
       QJsonObject{{QStringLiteral("min_matches"), number(QStringLiteral("qualification.min_completed_matches"), 3)},
                   {QStringLiteral("min_days"), number(QStringLiteral("qualification.min_distinct_days"), 2)},
                   {QStringLiteral("window_days"), number(QStringLiteral("qualification.window_days"), 7)}}}};
}

// ---------------------------------------------------------------- presence and public data

void ServerLaunch::presence(const QString& player_id, const QString& state) {
  // Anything outside the list is dropped silently; handle() has only checked that the client sent
  // a string.
  if (player_id.isEmpty() || !STORED_PRESENCE.contains(state)) return;
  // Replaces the earlier report and renews its time, which is what keeps presence_state from
  // calling the player idle.
  _presence.insert(player_id, Presence{state, now()});
}

QString ServerLaunch::presence_state(const QString& player_id) const {
  // What the server knows outranks what the client said, from match to queue to room. Each hook
  // may be unset and is then skipped.
  if (_w.in_match && _w.in_match(player_id)) return QStringLiteral("IN_MATCH");
  if (_w.queued && _w.queued(player_id)) return QStringLiteral("MATCHMAKING");
  if (_w.room_of && !_w.room_of(player_id).isEmpty()) return QStringLiteral("PRIVATE_ROOM");
  const auto it = _presence.constFind(player_id);
  // A player who has reported nothing is taken to be in the menu, while one whose last report is
  // older than PRESENCE_IDLE_S is idle, whatever state it named.
  if (it == _presence.cend()) return QStringLiteral("MENU");
  if (now() - it->at > PRESENCE_IDLE_S) return QStringLiteral("IDLE");
  return it->state;
}

QJsonObject ServerLaunch::public_data(const QJsonObject& p) const {
  const QJsonObject d = p.value(K_LAUNCH).toObject();
  const bool founder = flag(QStringLiteral("founder_program_enabled"));
  const bool creator = flag(QStringLiteral("creator_program_enabled"), true);
  // Badges are filtered while reading and stay in the profile, so they show again when a program
  // is switched back on. FOUNDING_PLAYER follows the founder switch, every other badge the creator
  // switch.
  QJsonArray badges;
  for (const QJsonValue& b : d.value(QStringLiteral("badges")).toArray())
    if (b.toString() == QLatin1String("FOUNDING_PLAYER") ? founder : creator) badges.append(b);
  return QJsonObject{{QStringLiteral("server_time"), static_cast<qint64>(now())},
                     {QStringLiteral("referral_code"), json::str(d, QStringLiteral("referral_code"))},
                     {QStringLiteral("source"), json::str(d, QStringLiteral("source"), QStringLiteral("unknown"))},
                     {QStringLiteral("qualified"), d.contains(QStringLiteral("qualified_at"))},
                     {QStringLiteral("matches"), jint(d, QStringLiteral("completed_matches"))},
                     {QStringLiteral("tutorial"), json::str(p, QStringLiteral("tutorial"))},
                     {QStringLiteral("country"), json::str(p, QStringLiteral("country"), QStringLiteral("XX"))},
                     {QStringLiteral("badges"), badges}};
}

// ---------------------------------------------------------------- the error log

QString ServerLaunch::error_kind(const QString& code) {
  // Sorted by how the code begins: "room_x" is a room failure and "queue_x" a matchmaking one.
  // Maintenance counts as matchmaking, and whatever is left is a server error.
  if (code.startsWith(QLatin1String("room"))) return QStringLiteral("room_failures");
  if (code.startsWith(QLatin1String("queue")) || code == QLatin1String("maintenance"))
    return QStringLiteral("matchmaking_failures");
  return QStringLiteral("server_errors");
}

void ServerLaunch::error(const QString& player_id, const QString& code, int conn_id) {
  // An error may come before sign-in or for an id the store does not find; the version is then
  // "unknown".
  const QJsonObject* p = _hub && !player_id.isEmpty() ? _hub->store().find(player_id) : nullptr;
  const QJsonObject entry{
      {QStringLiteral("ts"), now()},
      {QStringLiteral("kind"), error_kind(code)},
      {QStringLiteral("code"), code},
      {QStringLiteral("app_version"),
       p ? json::str(p->value(K_LAUNCH).toObject(), QStringLiteral("app_version")) : QStringLiteral("unknown")}};
  // The list in memory takes every error, before the limit per connection below, which only thins
  // the lines on disk. Past ERRORS_KEEP the oldest go first.
  _errors.push_back(entry);
  while (_errors.size() > static_cast<size_t>(ERRORS_KEEP)) _errors.pop_front();
  if (!_hub) return;
  QJsonObject line = entry;
  // A negative id stands for no connection, so there is nothing to limit by and the line is
  // written at once.
  if (conn_id >= 0) {
    // A hostile connection would otherwise write a line for every refused message: one line a
    // second each, the errors left out meanwhile counted in the next.
    const qint64 ms = _hub->clock()->monotonic_ms();
    const auto it = _error_lines.find(conn_id);
    // A folded error leaves last_ms alone, so a steady flood still writes a line each second.
    // Errors at 0, 200, 900 and 1100 ms give a line at 0 and one at 1100 with folded 2.
    if (it != _error_lines.end() && ms - it->last_ms < 1000) {
      ++it->folded;
      return;
    }
    // Drops only connections quiet for a second with nothing left to report; an entry with folded
    // errors stays so that its count is not lost.
    if (_error_lines.size() > 4096) {
      for (auto i = _error_lines.begin(); i != _error_lines.end();)
        i = ms - i->last_ms >= 1000 && i->folded == 0 ? _error_lines.erase(i) : std::next(i);
    }
    // Taken after the sweep, since erasing could leave an earlier reference dangling. The folded
    // count goes into this line and then starts again from zero.
    ErrorLines& mine = _error_lines[conn_id];
    if (mine.folded > 0) line.insert(QStringLiteral("folded"), mine.folded);
    mine = ErrorLines{ms, 0};
  }
  _hub->store().append_jsonl(ERRORS_LOG, line, ERRORS_LOG_BYTES);
}

void ServerLaunch::error_sent(const Conn& c, const QString& code) {
  error(c.player_id, code, c.id);
}

// ---------------------------------------------------------------- telemetry

QJsonObject ServerLaunch::_snapshot_row(const QString& id, const QJsonObject& q) const {
  // The launch fields that go into the snapshot; a new one must be named here to appear. A field
  // the profile lacks is left out of the row, not written empty.
  static const QStringList FIELDS = {
      QStringLiteral("first_seen_at"),    QStringLiteral("activity_days"),  QStringLiteral("completed_matches"),
      QStringLiteral("matches_by_day"),   QStringLiteral("first_match_at"), QStringLiteral("qualified_at"),
      QStringLiteral("creator_id"),       QStringLiteral("campaign_id"),    QStringLiteral("source"),
      QStringLiteral("fraud_risk_score"), QStringLiteral("review_status"),  QStringLiteral("referrer_id"),
      QStringLiteral("app_version"),      QStringLiteral("badges")};
  // An empty row means there is nothing to report; both callers test for it and skip the player.
  if (!q.value(K_LAUNCH).isObject()) return {};
  const QJsonObject d = q.value(K_LAUNCH).toObject();
  QJsonObject row{{QStringLiteral("id"), id},
                  {QStringLiteral("country"), json::str(q, QStringLiteral("country"), QStringLiteral("XX"))}};
  for (const QString& f : FIELDS)
    if (d.contains(f)) row.insert(f, d.value(f));
  // Only the values are kept: the transactions are an object in the profile and an array in the
  // row, without their keys.
  QJsonArray txs;
  const QJsonObject tx = d.value(QStringLiteral("reward_transactions")).toObject();
  for (auto it = tx.begin(); it != tx.end(); ++it) txs.append(it.value());
  row.insert(QStringLiteral("reward_transactions"), txs);
  return row;
}

// Everything in the snapshot except the players, shared by the one-go and the stepwise form.
QJsonObject ServerLaunch::_snapshot_rest() {
  QJsonArray presence;
  int in_match = 0;
  const QStringList ids = _w.signed_in ? _w.signed_in() : QStringList();
  for (const QString& id : ids) {
    const QString state = presence_state(id);
    QJsonObject row{{QStringLiteral("id"), id}, {QStringLiteral("state"), state}};
    const QString room = _w.room_of ? _w.room_of(id) : QString();
    if (!room.isEmpty()) row.insert(QStringLiteral("room"), room);
    presence.append(row);
    // The comparison is a bool, so it adds 1 for each signed-in player in a match.
    in_match += state == QLatin1String("IN_MATCH");
  }
  QJsonArray errors;
  for (const QJsonObject& e : _errors) errors.append(e);
  // Taking a snapshot is also what writes the metrics to disk here. snapshot_step calls this once
  // per snapshot, not once per step.
  if (_hub) _hub->store().write_bytes(_hub->store().dir() + QLatin1Char('/') + METRICS_FILE, json::compact(_metrics));
  return QJsonObject{{QStringLiteral("version"), 1},
                     {QStringLiteral("operations"), _w.operations ? _w.operations() : QJsonObject()},
                     {QStringLiteral("presence"), presence},
                     {QStringLiteral("in_match"), in_match},
                     {QStringLiteral("matches_active"), _w.matches_active ? _w.matches_active() : 0},
                     {QStringLiteral("queues"), _w.queues ? _w.queues() : QJsonObject()},
                     {QStringLiteral("metrics"), _metrics},
                     {QStringLiteral("errors"), errors}};
}

// Builds all rows in one call, so its time grows with the number of profiles; snapshot_step
// spreads the same work over several calls.
QJsonObject ServerLaunch::snapshot() {
  QJsonArray players;
  if (_hub) {
    _hub->store().for_each([&](const QString& id, const QJsonObject& q) {
      const QJsonObject row = _snapshot_row(id, q);
      if (!row.isEmpty()) players.append(row);
    });
  }
  QJsonObject out = _snapshot_rest();
  out.insert(QStringLiteral("players"), players);
  return out;
}

// Call it again with the same text until it returns true; until then the text is unfinished JSON.
// The progress lives in the _post_ members, so one snapshot can be under way at a time.
bool ServerLaunch::snapshot_step(QByteArray* text, qint64 budget_ns) {
  if (!_hub) {
    *text = json::compact(snapshot());
    return true;
  }
  QElapsedTimer spent;
  spent.start();
  const ServerStore& store = _hub->store();
  // A negative position means no snapshot is under way, so this call starts one.
  if (_post_at < 0) {
    // The compact form orders keys by name: the rows go between the keys before "players" and
    // those after, both taken now.
    static const QString PLAYERS = QStringLiteral("players");
    const QJsonObject rest = _snapshot_rest();
    // "errors", "in_match", "matches_active", "metrics" and "operations" sort before "players" and
    // go to the head; "presence", "queues" and "version" go to the tail.
    QJsonObject head, tail;
    for (auto it = rest.begin(); it != rest.end(); ++it) (it.key() < PLAYERS ? head : tail).insert(it.key(), *it);
    *text = json::compact(head);
    // Removes the closing brace so that the players array can follow inside the same object.
    text->chop(1);
    text->append(head.isEmpty() ? "\"players\":[" : ",\"players\":[");
    const QByteArray after = json::compact(tail);
    // Closes the array and carries on with the tail without its opening brace: {"presence":...}
    // becomes ],"presence":...}
    _post_tail = tail.isEmpty() ? QByteArray("]}") : "]," + after.mid(1);
    // Only the ids are fixed now. Each profile is read when its turn comes, so rows may be newer
    // than the head and tail, and players who join later are not included.
    _post_ids = store.player_ids();
    _post_at = 0;
    _post_first = true;
    // The rows from the next call: this one has had its share.
    if (!_post_ids.isEmpty()) return false;
  }
  while (_post_at < _post_ids.size()) {
    const QString& id = _post_ids.at(_post_at++);
    // The profile may have gone since the ids were taken; the empty row then skips it.
    const QJsonObject* q = store.find(id);
    const QJsonObject row = q ? _snapshot_row(id, *q) : QJsonObject();
    if (!row.isEmpty()) {
      // The comma depends on whether a row has been written, not on the position, because players
      // at the start may be skipped.
      if (!std::exchange(_post_first, false)) text->append(',');
      text->append(json::compact(row));
    }
    // Checked after the player is handled, so every call gets at least one further even with a
    // budget of 0. The last player does not stop here but goes on to close the text.
    if (_post_at < _post_ids.size() && spent.nsecsElapsed() >= budget_ns) return false;
  }
  text->append(_post_tail);
  // Back to the idle state, so that the next call starts a new snapshot.
  _post_ids.clear();
  _post_at = -1;
  return true;
}

// ---------------------------------------------------------------- requests

bool ServerLaunch::handles(const QString& type) const {
  // Keep in step with the branches of handle(): a type listed here without a branch there would
  // end without a reply.
  return type == T_ACQUISITION || type == T_SOCIAL || type == T_GIFT || type == T_REFERRAL || type == T_PRESENCE ||
         type == T_INFO;
}

void ServerLaunch::handle(Conn& c, const QJsonObject& msg) {
  if (!_hub) return;
  const QString type = msg.value(K_TYPE).toString();
  // Handled before the check for a pending save: presence touches no profile and need not wait for
  // one.
  if (type == T_PRESENCE) {
    // Presence has no reply: a request without a state is refused instead of taken for one.
    if (!msg.value(QStringLiteral("state")).isString()) {
      _hub->_error(c, INVALID_REQUEST);
      return;
    }
    presence(c.player_id, msg.value(QStringLiteral("state")).toString());
    return;
  }
  const QString pid = c.player_id;
  // An entry in _saving, even an empty one, means a save for this player is under way. Later
  // requests wait behind it, so they are answered in order and do not change the profile while its
  // change could still be taken back.
  if (const auto held = _saving.find(pid); held != _saving.end()) {
    // The message is copied and the connection kept as an id, because the reference c may no
    // longer be valid when this runs.
    held->push_back([this, pid, conn_id = c.id, msg] {
      // Looked up again: the connection may have closed while it waited.
      Conn* now = _hub->connection_of(pid);
      // The id must match too: a player who has reconnected does not get the requests of the old
      // connection carried out.
      if (now && now->id == conn_id) handle(*now, msg);
    });
    return;
  }
  ProfileEdit p = _hub->store().change(pid);
  if (!p) return;
  // Launch info and the referral screen are answered straight away, without waiting for a save.
  if (type == T_INFO) {
    const QStringList ids = _w.signed_in ? _w.signed_in() : QStringList();
    const QJsonObject launch = public_data(*p);
    p.commit();
    _hub->_send(c, QJsonObject{{K_TYPE, T_INFO},
                               {QStringLiteral("online"), static_cast<qint64>(ids.size())},
                               {QStringLiteral("launch"), launch}});
    return;
  }
  if (type == T_REFERRAL) {
    const QJsonObject reply = referral_status(*p);
    p.commit();
    _hub->_send(c, reply);
    return;
  }
  QJsonObject reply;
  bool with_profile = true;
  // Cleared first, so that a request left over from elsewhere does not delay this answer.
  _save_asked = false;
  // A visit's coins and a code's held reward touch only this profile: told only once on disk,
  // and a lost save takes back just them.
  const QJsonObject before = *p;
  if (type == T_ACQUISITION) {
    reply = attribute(*p, msg.value(QStringLiteral("code")).toString());
    reply.insert(K_TYPE, protocol::msg::ACQUISITION_RESULT);
  } else if (type == T_SOCIAL) {
    reply = social_visit(*p, msg.value(QStringLiteral("network")).toString());
    reply.insert(K_TYPE, QStringLiteral("social_result"));
  } else if (type == T_GIFT) {
    reply = gift_code(*p, msg.value(QStringLiteral("code")).toString());
    reply.insert(K_TYPE, QStringLiteral("gift_code_result"));
    with_profile = false;
  } else {
    return;
  }
  p.commit();
  // Used by both the immediate and the delayed answer. The profile goes after the reply, and is
  // left out for gift codes.
  const auto send = [this, pid, with_profile](Conn& to, const QJsonObject& answer) {
    _hub->_send(to, answer);
    if (with_profile) _hub->_send_profile(pid);
  };
  // Read from the store after the commit, so the comparison sees what was really kept.
  const QJsonObject* after = _hub->store().find(pid);
  // Judged by the profile, not the reply: coins going from 400 to 500, or a new inbox entry, means
  // paid. An origin is excluded because its rewards are not taken back.
  const bool paid = type != T_ACQUISITION && after &&
                    (after->value(QStringLiteral("coins")) != before.value(QStringLiteral("coins")) ||
                     after->value(QStringLiteral("reward_inbox")) != before.value(QStringLiteral("reward_inbox")));
  // With nothing paid and no save asked for, such as a second visit or a wrong code, there is
  // nothing to wait for.
  if (!std::exchange(_save_asked, false) && !paid) {
    send(c, reply);
    return;
  }
  // An origin or a redeemed code is answered once the save holding it is heard. An origin's
  // answer does not turn on the save (its rewards reach other profiles, which stay as they are
  // for the next save); a visit's coins or a code's reward lost with the save are taken back.
  const ProfileChange change = paid ? ProfileChange::between(before, *after) : ProfileChange();
  // Marked before the save is asked for. If the callback came first, its take() would find nothing
  // and this entry would hold the player's requests for good.
  _saving.insert(pid, {});
  _hub->store().save_then([this, pid, conn_id = c.id, send, reply, paid, change](bool saved) {
    QJsonObject answer = reply;
    // Takes back the difference, not the whole old profile, so other changes made since then stay.
    // The reply is turned into a refusal, with coins and message reset only where it has them.
    if (!saved && paid) {
      if (ProfileEdit q = _hub->store().change(pid)) {
        change.take_back(*q);
        q.commit();
      }
      answer.insert(QStringLiteral("ok"), false);
      answer.insert(QStringLiteral("code"), protocol::err::STORAGE_UNAVAILABLE);
      if (answer.contains(QStringLiteral("coins"))) answer.insert(QStringLiteral("coins"), 0);
      if (answer.contains(QStringLiteral("message"))) answer.insert(QStringLiteral("message"), QString());
    }
    // Comes after the take-back, so the profile sent with the answer no longer shows the lost
    // coins. Nothing is sent if the connection has closed or been replaced.
    Conn* to = _hub->connection_of(pid);
    if (to && to->id == conn_id) send(*to, answer);
    // Taken out first: a held request that saves again holds the ones after it anew, in order.
    const std::vector<std::function<void()>> held = _saving.take(pid);
    for (const auto& run : held) run();
  });
}

}  // namespace zbk::server
