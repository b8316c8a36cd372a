/*
 * Groups players who want an online game by table shape and stake, and starts a table once enough
 * of them wait in one queue. A join ends in _check_table, which opens a countdown; a later tick
 * launches that group or, if someone left, cancels and tries again. The queues, the join times and
 * the details describe the same players, so they change together. Events that report a waiting
 * time must be raised before those entries are removed. A send can bring a new request back before
 * it returns, so state is updated and lists are copied first.
 */
#include "server/lobby/matchmaking.h"

#include <QJsonArray>
#include <algorithm>

#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/lobby_requests.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/server_config.h"
#include "server/lobby/lobby_entry.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

// A null profile gives false, so a player id the store does not know counts as human.
bool LobbyHooks::is_ai(const QJsonObject* profile) const {
  return profile && json::boolean(*profile, QStringLiteral("ai_bot"));
}

// Reads numbers by position and flags by suffix. "4_3_500_team_ranked" splits into 4, 3, 500,
// "team" and "ranked", giving four players, three pieces, stake 500 and both flags. A key with
// fewer parts keeps the defaults for the missing numbers, while a part that is not a number
// becomes 0.
QueueShape QueueShape::parse(const QString& key) {
  QueueShape s;
  const QStringList parts = key.split(QLatin1Char('_'));
  if (parts.size() > 0) s.players = parts[0].toInt();
  if (parts.size() > 1) s.pieces = parts[1].toInt();
  if (parts.size() > 2) s.stake = parts[2].toLongLong();
  s.team = key.contains(QStringLiteral("_team"));
  s.ranked = key.endsWith(QStringLiteral("_ranked"));
  return s;
}

Matchmaking::Matchmaking(Hub* hub, LobbyHooks* hooks, TableStarter* starter)
    : _hub(hub), _hooks(hooks), _starter(starter) {}

// Must stay in step with QueueShape::parse, which reads the number order and the suffixes back.
// For 2, 4, 100 without teams the result is "2_4_100_ranked"; the team suffix has to come before
// "_ranked", because parse looks for that one at the very end.
QString Matchmaking::queue_key(int players, int pieces, qint64 entry, bool team) {
  return QStringLiteral("%1_%2_%3%4_ranked")
      .arg(players)
      .arg(pieces)
      .arg(entry)
      .arg(team ? QStringLiteral("_team") : QString());
}

// Monotonic time, so waits and countdowns do not jump when the wall clock is changed. These values
// make sense only as differences, not as dates.
qint64 Matchmaking::_now() const {
  return _hub->clock()->monotonic_ms();
}

bool Matchmaking::_is_ai(const QString& player_id) const {
  return _hooks->is_ai(_hub->store().find(player_id));
}

bool Matchmaking::_in_match(const QString& player_id) const {
  return holds_any_seat(*_hub, _starter, player_id);
}

// Walks the queues and returns the key of the first one holding the player, or an empty string
// when there is none. queued() relies on that empty result.
QString Matchmaking::_key_of(const QString& player_id) const {
  for (const auto& [key, ids] : queues)
    if (ids.contains(player_id)) return key;
  return QString();
}

// One static table serves both handles and handle, so a type that is announced as handled also has
// a function to run. A new request type needs just one row here.
const std::vector<TypeHandler<Matchmaking>>& Matchmaking::_handlers() {
  static const std::vector<TypeHandler<Matchmaking>> table = {
      {msg::QUEUE_JOIN, [](Matchmaking& q, Conn& c, const QJsonObject& m) { q._on_join(c, m); }},
      {msg::QUEUE_LEAVE, [](Matchmaking& q, Conn& c, const QJsonObject&) { q._on_leave(c); }},
      {msg::TABLE_COUNTS, [](Matchmaking& q, Conn& c, const QJsonObject& m) { q._on_counts(c, m); }},
  };
  return table;
}

bool Matchmaking::handles(const QString& type) const {
  return find_handler(_handlers(), type) != nullptr;
}

void Matchmaking::handle(Conn& c, const QJsonObject& msg) {
  if (const auto* h = find_handler(_handlers(), msg.value(field::TYPE).toString())) h->run(*this, c, msg);
}

// The cached counts go first, so they are recounted at most once per frame unless a queue changes.
// Tables run before search limits: a player whose countdown and search limit both end in this
// frame gets the table instead of a timeout.
void Matchmaking::tick(double delta) {
  (void)delta;
  _counts.clear();
  _tick_tables();
  _tick_queue_limits();
}

// Bots waiting in a queue are included, unlike in the counts sent to the lobby.
int Matchmaking::players_queued() const {
  int n = 0;
  for (const auto& [key, ids] : queues) n += static_cast<int>(ids.size());
  return n;
}

// ---------------------------------------------------------------- joining

void Matchmaking::_on_join(Conn& c, const QJsonObject& msg) {
  const QString pid = c.player_id;
  if (refuse_lobby_entry(*_hub, *_hooks, _starter, c)) return;
  const protocol::QueueJoinRequest req = protocol::QueueJoinRequest::from_json(msg);
  const int players = req.players;
  // Only two and four seats have public queues; three is possible in private rooms alone.
  if (players != 2 && players != 4) {
    _hub->_error(c, err::INVALID_PLAYERS);
    return;
  }
  if (!_hooks->season_open()) {
    _hub->_error(c, err::SEASON_TRANSITION, QStringLiteral("Temporada em transicao. Tenta novamente em instantes."));
    return;
  }
  // Any piece count other than 3 becomes 4, and the team flag is dropped unless there are four
  // seats. The key is built from these corrected values, so odd requests do not open queues of
  // their own.
  const int pieces = req.pieces == 3 ? 3 : 4;
  const bool team = players == 4 && req.team.value_or(false);
  // The skins are committed before the stake and the coins are checked, so they are kept even when
  // the join is refused further down. A player without a profile is dropped here without an
  // answer.
  ProfileEdit skins = _hub->store().change(pid);
  if (!skins) return;
  _hub->_update_skins(skins.profile(), msg);
  skins.commit();
  // Fetched again after the commit, so the coin check reads the stored profile.
  const QJsonObject* profile = _hub->store().find(pid);

  // The configured entry applies when the request carries no stake at all; a stake that is present
  // must pass both checks below.
  qint64 entry = _hub->config().integer(QStringLiteral("online_entry"), 100);
  const QJsonValue stake = msg.value(field::STAKE);
  if (!stake.isUndefined()) {
    // Never rounded, nor read as nothing: a stake that is not a whole number is no stake.
    if (!whole_number(stake, &entry)) {
      _hub->_error(c, INVALID_REQUEST);
      return;
    }
    if (!EconomyRulesConfig::valid_stake(entry)) {
      _hub->_error(c, err::INVALID_ENTRY, QStringLiteral("Aposta inválida."));
      return;
    }
  }
  // Having exactly the stake is enough: 100 coins can join a 100 queue. Nothing is deducted here.
  if (json::i64(*profile, QStringLiteral("coins")) < entry) {
    _hub->_error(c, err::INSUFFICIENT_COINS, QStringLiteral("Moedas insuficientes."));
    return;
  }

  // Leaving first keeps a player in one queue at most. Joining the same queue again therefore
  // moves the player to its end and restarts the waiting time.
  _leave_queue(pid);
  const QString key = queue_key(players, pieces, entry, team);
  queues[key].append(pid);
  _counts.clear();
  queue_since.insert(pid, _now());
  const QString camera = req.camera_mode.value_or(QString());
  // Kept for the events raised later, when the request is gone; _queue_props adds the waiting time
  // to a copy.
  queue_details.insert(
      pid, QJsonObject{{QStringLiteral("queue_type"), key},
                       {QStringLiteral("mode"), QStringLiteral("online")},
                       {QStringLiteral("player_count"), players},
                       {QStringLiteral("piece_count"), pieces},
                       {QStringLiteral("stake_level"), entry},
                       {QStringLiteral("camera_mode"), camera.isEmpty() ? QStringLiteral("classic") : camera}});
  _hub->_analytics(QStringLiteral("matchmaking_started"),
                   QJsonObject{{field::PLAYER_ID, pid}, {QStringLiteral("key"), key}});
  _hooks->launch_event(QStringLiteral("matchmaking_started"), pid, _queue_props(pid));
  // The status goes out before the table check, so the players see the new arrival first. If the
  // check opens a countdown, it sends a second status with that flag set.
  _queue_status(key, players);
  _check_table(key);
}

// Has to be called while the player's entries still exist. After _leave_queue it would return
// nothing but a waiting time of 0.
QJsonObject Matchmaking::_queue_props(const QString& player_id) const {
  QJsonObject props = queue_details.value(player_id);
  const auto since = queue_since.constFind(player_id);
  props.insert(QStringLiteral("wait_time_ms"), since == queue_since.cend() ? 0 : _now() - *since);
  return props;
}

// The public view of one queued player. Without a profile the texts are empty and the avatar is 0,
// so the row still has all its fields.
QJsonObject Matchmaking::_row(const QString& player_id) const {
  const QJsonObject* p = _hub->store().find(player_id);
  const QJsonObject skins = p ? p->value(QStringLiteral("skins")).toObject() : QJsonObject();
  return QJsonObject{{field::PLAYER_ID, player_id},
                     {QStringLiteral("name"), p ? p->value(QStringLiteral("nickname")).toString() : QString()},
                     {QStringLiteral("country"), p ? p->value(QStringLiteral("country")).toString() : QString()},
                     {QStringLiteral("avatar"), p ? json::integer(*p, QStringLiteral("avatar"), 0) : 0},
                     {QStringLiteral("skins"),
                      QJsonObject{{QStringLiteral("frame"), skins.value(QStringLiteral("frame")).toString()},
                                  {QStringLiteral("avatar"), skins.value(QStringLiteral("avatar")).toString()},
                                  {QStringLiteral("photo"), skins.value(QStringLiteral("photo")).toString()}}},
                     {QStringLiteral("level"), _hooks->level(p)},
                     {QStringLiteral("bot"), _hooks->is_ai(p)}};
}

// Tells everyone in the queue how full it is. WAITING counts the whole queue, while the rows stop
// at one table: with five waiting for four seats, it says 5 and lists the first four. An empty or
// missing queue sends nothing.
void Matchmaking::_queue_status(const QString& key, int seats) {
  const auto it = queues.find(key);
  if (it == queues.end() || it->second.isEmpty()) return;
  const QStringList ids = it->second;  // a bot's connection may answer at once and change the queue
  QJsonArray rows;
  for (int i = 0; i < ids.size() && i < seats; ++i) rows.append(_row(ids[i]));
  const QJsonObject status =
      msg::make(msg::QUEUE_STATUS, QJsonObject{{field::WAITING, static_cast<int>(ids.size())},
                                               {field::NEEDED, seats},
                                               {field::PLAYERS, rows},
                                               {field::COUNTDOWN, table_countdowns.count(key) > 0}});
  _hub->send_all(ids, status);
}

// ---------------------------------------------------------------- tables

void Matchmaking::_check_table(const QString& key) {
  // One countdown per key at a time. Later arrivals wait in the queue until this one launches or
  // breaks, and both of those paths call this method again.
  if (table_countdowns.count(key)) return;
  const auto it = queues.find(key);
  const int seats = QueueShape::parse(key).players;
  if (it == queues.end() || it->second.size() < seats) return;
  // The head of the queue is copied, so the group stays fixed while others join behind it.
  const QStringList group = it->second.mid(0, seats);
  const qint64 wait = _hub->config().integer(QStringLiteral("table_countdown_ms"), DEFAULT_COUNTDOWN_MS);
  // A wait of zero or less skips the countdown. The launch then checks the queue again itself, so
  // six players in a two-seat queue fill three tables in a row. This ends because each launch
  // takes its group out of the queue.
  if (wait <= 0) {
    _launch_table(key, group);
    return;
  }
  // Stored before anything is sent, so the status below already reports a countdown and a request
  // arriving during the send cannot open a second one. The group stays in the queue until the
  // launch.
  table_countdowns[key] = TableCountdown{_now() + wait, group};
  // Seconds are rounded up, so a short wait is not shown as 0: 3000 ms gives 3, 2500 ms gives 3499
  // / 1000 = 3, and 1 ms gives 1.
  const QJsonObject countdown =
      msg::make(msg::MATCH_COUNTDOWN, QJsonObject{{field::SECONDS, static_cast<qint64>((wait + 999) / 1000)},
                                                  {field::WAITING, seats},
                                                  {field::NEEDED, seats}});
  _hub->send_all(group, countdown);
  _queue_status(key, seats);
}

void Matchmaking::_tick_tables() {
  // The keys are copied because the loop erases countdowns and may open new ones. A key that has
  // vanished by its turn is skipped.
  std::vector<QString> keys;
  for (const auto& [key, cd] : table_countdowns) keys.push_back(key);
  for (const QString& key : keys) {
    const auto cd = table_countdowns.find(key);
    if (cd == table_countdowns.end()) continue;
    // A member who took a seat elsewhere meanwhile (a room or a rematch) would
    // make the whole group's start fail, so it stops searching here.
    const QStringList group = cd->second.group;
    // The key is compared as well, so a player who now waits in a different queue is not taken out
    // of that one.
    for (const QString& id : group)
      if (_in_match(id) && _key_of(id) == key) _leave_queue(id);
    const auto q = queues.find(key);
    const QStringList queue = q == queues.end() ? QStringList() : q->second;
    // Leaving a queue does not touch its countdown; the missing member is noticed here on the next
    // tick. With A and B in the group and C behind them, B leaving cancels this countdown and A
    // and C can start a new one at once.
    const bool broken =
        std::any_of(group.cbegin(), group.cend(), [&](const QString& id) { return !queue.contains(id); });
    if (broken) {
      // Erased before the status and the check: otherwise the status would still announce a
      // countdown and _check_table would return at its first line.
      table_countdowns.erase(cd);
      const QJsonObject cancel = msg::make(msg::MATCH_COUNTDOWN_CANCEL);
      _hub->send_all(queue, cancel);
      const int seats = QueueShape::parse(key).players;
      _queue_status(key, seats);
      _check_table(key);
    } else if (_now() >= cd->second.go) {
      // Erased before launching, so the check at the end of _launch_table can open the countdown
      // for the next group.
      table_countdowns.erase(cd);
      _launch_table(key, group);
    }
  }
}

void Matchmaking::_launch_table(const QString& key, const QStringList& group) {
  const QueueShape shape = QueueShape::parse(key);
  const qint64 now = _now();
  QJsonObject waits;
  // Taken for the whole group up front, since the join times are removed before the table starts
  // and the hook at the end still needs them.
  for (const QString& id : group) waits.insert(id, queue_since.contains(id) ? now - queue_since.value(id) : 0);
  _counts.clear();
  auto it = queues.find(key);
  if (it != queues.end()) {
    // The group leaves the queue before any event or start, so nothing that runs during them can
    // pick the same players again. An emptied queue is erased, as the other methods expect no
    // empty lists.
    for (const QString& id : group) it->second.removeAll(id);
    if (it->second.isEmpty()) queues.erase(it);
  }
  QStringList bots;
  for (const QString& id : group)
    if (_is_ai(id)) bots.append(id);
  for (const QString& id : group) {
    if (!bots.contains(id)) {
      // Bots get no such events; the human players' events say whether bots fill part of the
      // table.
      _hub->_analytics(QStringLiteral("match_found"), QJsonObject{{field::PLAYER_ID, id},
                                                                  {QStringLiteral("wait_ms"), waits.value(id)},
                                                                  {QStringLiteral("ai_fill"), !bots.isEmpty()}});
      _hooks->launch_event(QStringLiteral("matchmaking_found"), id, _queue_props(id));
    }
  }
  // Only now, because _queue_props above still read both entries.
  for (const QString& id : group) {
    queue_since.remove(id);
    queue_details.remove(id);
  }
  const QJsonObject settings{
      {field::PLAYERS, shape.players},          {field::PIECES, shape.pieces},
      {QStringLiteral("world_loop"), false},    {field::TEAM, shape.team},
      {QStringLiteral("ranked"), shape.ranked}, {QStringLiteral("ai_fill"), static_cast<int>(bots.size())}};
  // Without a starter the match id stays empty. The group has left the queue by then either way,
  // and the hook is called with whatever id came back.
  const QString match_id =
      _starter ? _starter->start_match(group, settings, QStringLiteral("online"), shape.stake, false) : QString();
  _hooks->on_table_started(key, group, bots, waits, match_id);
  _queue_status(key, shape.players);
  // Those still queued may fill the next table already; nothing else would start it.
  _check_table(key);
}

// ---------------------------------------------------------------- leaving

void Matchmaking::_leave_queue(const QString& player_id) {
  // Removes the player from all queues and both side tables, and works just as well for someone
  // who is not queued. Countdowns are left alone; _tick_tables finds the gap.
  std::vector<QString> touched;
  for (auto it = queues.begin(); it != queues.end();) {
    if (it->second.removeAll(player_id) > 0) {
      touched.push_back(it->first);
      if (it->second.isEmpty()) {
        it = queues.erase(it);
        continue;
      }
    }
    ++it;
  }
  if (!touched.empty()) _counts.clear();
  queue_since.remove(player_id);
  queue_details.remove(player_id);
  // Sent after the loop and after all removals, so a reply cannot change the map while it is being
  // walked and the remaining players see the final list.
  for (const QString& key : touched) _queue_status(key, QueueShape::parse(key).players);
}

void Matchmaking::_on_leave(Conn& c) {
  const QString pid = c.player_id;
  // The same test as joining: a seat being set up at a table counts as held.
  if (_in_match(pid)) {
    // CANCELLED false tells the client that the search can no longer be called off because a seat
    // is already held. Someone who was not searching gets true below.
    _hub->_send(c, msg::make(msg::QUEUE_LEFT, QJsonObject{{field::CANCELLED, false}}));
    return;
  }
  if (queued(pid)) {
    _hooks->launch_event(QStringLiteral("matchmaking_cancelled"), pid, _queue_props(pid));
    _leave_queue(pid);
  }
  _hub->_send(c, msg::make(msg::QUEUE_LEFT, QJsonObject{{field::CANCELLED, true}}));
}

// The event comes first because it needs the waiting time. If the player was in a countdown group,
// the next tick breaks it.
void Matchmaking::player_disconnected(const QString& player_id) {
  if (queued(player_id)) {
    QJsonObject props = _queue_props(player_id);
    props.insert(QStringLiteral("reason"), QStringLiteral("disconnect"));
    _hooks->launch_event(QStringLiteral("matchmaking_cancelled"), player_id, props);
  }
  _leave_queue(player_id);
}

void Matchmaking::_tick_queue_limits() {
  // The setting is in seconds and the clock in milliseconds: 90 becomes 90000, and a player is due
  // at exactly that wait. A countdown does not extend the limit.
  const qint64 limit =
      _hooks->launch_number(QStringLiteral("matchmaking.maximum_search_seconds"), DEFAULT_SEARCH_SECONDS) * 1000;
  const qint64 now = _now();
  // Collected first, because _leave_queue removes entries from the very table being walked.
  QStringList due;
  for (auto it = queue_since.cbegin(); it != queue_since.cend(); ++it)
    if (now - it.value() >= limit) due.append(it.key());
  due.sort();  // a stable order within the frame
  const QJsonObject timeout =
      msg::make(msg::QUEUE_TIMEOUT,
                QJsonObject{{field::MESSAGE,
                             QStringLiteral("A procura terminou. Podes tentar novamente, jogar contra IA ou convidar "
                                            "amigos.")}});
  for (const QString& id : due) {
    _hooks->launch_event(QStringLiteral("matchmaking_timeout"), id, _queue_props(id));
    // The player leaves before the timeout is sent, so a new join sent in answer to it is not
    // undone by this removal.
    _leave_queue(id);
    _hub->send_to(id, timeout);
  }
}

// ---------------------------------------------------------------- counts

void Matchmaking::_on_counts(Conn& c, const QJsonObject& msg) {
  const protocol::TableCountsRequest req = protocol::TableCountsRequest::from_json(msg);
  const int players = req.players == 4 ? 4 : 2;
  const int pieces = req.pieces == 3 ? 3 : 4;
  const bool team = players == 4 && req.team;
  // Packs the shape into one cache key: four players, three pieces and teams give 400 + 30 + 1 =
  // 431, and two players with four pieces give 240. The corrected values above keep the digits
  // from overlapping.
  const int shape = players * 100 + pieces * 10 + (team ? 1 : 0);
  auto cached = _counts.constFind(shape);
  if (cached == _counts.cend()) {
    QMap<qint64, qint64> counts;
    for (const auto& [key, ids] : queues) {
      const QueueShape s = QueueShape::parse(key);
      if (s.players != players || s.pieces != pieces || s.team != team) continue;
      // Humans waiting in all queues of this shape are added up by stake; the running online
      // tables below add theirs to the same totals.
      for (const QString& id : ids)
        if (!_is_ai(id)) counts[s.stake] += 1;
    }
    if (_starter) {
      _starter->for_each_running(
          [&](const QString& mode, const QJsonObject& settings, qint64 entry, const QStringList& seated) {
            if (mode != QLatin1String("online") || json::integer(settings, field::PLAYERS) != players ||
                json::integer(settings, field::PIECES, 4) != pieces || json::boolean(settings, field::TEAM) != team)
              return;
            for (const QString& id : seated)
              if (!_is_ai(id)) counts[entry] += 1;
          });
    }
    QJsonObject out;
    // Stakes become text because they are JSON object keys. A stake without human players is
    // simply absent.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
      if (it.value() > 0) out.insert(QString::number(it.key()), it.value());
    cached = _counts.insert(shape, msg::make(msg::TABLE_COUNTS, QJsonObject{{field::PLAYERS, players},
                                                                            {field::PIECES, pieces},
                                                                            {field::TEAM, team},
                                                                            {field::COUNTS, out}}));
  }
  const QJsonObject answer = *cached;  // a bot's connection may answer at once and clear the cache
  _hub->_send(c, answer);
}

}  // namespace zbk::server
