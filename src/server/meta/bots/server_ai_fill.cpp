/*
 * Adds computer players to public queues whose longest wait has passed a limit. The tick opens a
 * job for such a queue, and each step of the job lets at most one bot join, until the table is
 * full or no person remains. When a table starts, on_table_started takes its seats out of the job,
 * then either sends the bots offline because no match came of it or counts the match and may have
 * them greet. Daily counters gather in memory and are saved by the tick, or by stop.
 */
#include "server/meta/bots/server_ai_fill.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/compose/game_server.h"
#include "server/lobby/lobby_hooks.h"
#include "server/lobby/matchmaking.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/meta/bots/server_fleet.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString STATS_FILE = QStringLiteral("/ai_fill_stats.json");

// Gives the table talk a tick of its own, apart from the filling. The pointer is borrowed, so the
// fill must outlive this step.
struct TalkStep : ServerModule {
  explicit TalkStep(ServerAiFill* fill) : fill(fill) {}
  void tick(double delta) override {
    (void)delta;
    fill->tick_talk();
  }
  ServerAiFill* fill;
};
}  // namespace

std::unique_ptr<ServerModule> ServerAiFill::talk_step() {
  return std::make_unique<TalkStep>(this);
}

ServerAiFill::ServerAiFill(GameServer* server, ServerFleet* fleet, LobbyHooks* launch)
    : _server(server), _fleet(fleet), _launch(launch), _rng(fleet->random()) {
  // An unreadable or malformed file starts the counting afresh.
  QByteArray bytes;
  QJsonObject loaded;
  if (read_file(_server->data_dir() + STATS_FILE, &bytes) && json::parse_object(bytes, &loaded)) _stats = loaded;
}

bool ServerAiFill::is_ai(const QJsonObject& p) {
  return json::boolean(p, QStringLiteral("ai_bot"));
}

bool ServerAiFill::_seated(const QString& id) const {
  return _server->matches().player_match().contains(id);
}

bool ServerAiFill::_in_job(const QString& id) const {
  for (const auto& [key, job] : _jobs)
    if (job.bots.contains(id)) return true;
  return false;
}

// ---------------------------------------------------------------- filling

void ServerAiFill::tick(double delta) {
  _save_t += delta;
  if (_keys) _keys->keep_up(ProfileKeys::KEEP_UP_PER_FRAME);
  Matchmaking& mm = _server->matchmaking();
  const qint64 now = _server->clock()->monotonic_ms();
  // Switching the flag off opens no new jobs, but existing ones are still stepped: they add no
  // bots and end once their people have left.
  const bool enabled = _launch->launch_flag(QStringLiteral("launch.ai_fill_enabled"), true);
  // The trigger: the longest wait of a public queue without a job; no chance involved.
  if (enabled) {
    const double wait_ms = _launch->launch_real(QStringLiteral("launch.ai_fill_wait_seconds"), 20.0) * 1000.0;
    for (const auto& [key, ids] : mm.queues) {
      // The third underscore-separated part of the key must not be negative. A missing or
      // non-numeric part reads as 0 and passes.
      if (ids.isEmpty() || _jobs.count(key) || key.section(QLatin1Char('_'), 2, 2).toLongLong() < 0) continue;
      qint64 oldest = now;
      // An id without a recorded start counts as having just arrived. With a 20 second limit, a
      // queue whose oldest member joined 21000 ms ago gets a job, and its first bot may join in
      // this same frame.
      for (const QString& id : ids) oldest = std::min(oldest, mm.queue_since.value(id, now));
      if (static_cast<double>(now - oldest) >= wait_ms) _jobs[key] = Job{now, {}};
    }
  }
  // The keys are copied first because a step can erase its job, which would break a loop over the
  // map itself.
  std::vector<QString> keys;
  for (const auto& [key, job] : _jobs) keys.push_back(key);
  for (const QString& key : keys) _step(key);

  // Bots that are neither seated, queued by a job nor about to speak go offline.
  for (const QString& id : _fleet->online_bots()) {
    // A profile that is not marked as a bot is left alone; an online id with no stored profile
    // goes through the same idle test as a bot.
    const QJsonObject* p = _server->store().find(id);
    if (p && !is_ai(*p)) continue;
    const bool speaking = std::any_of(_pending.cbegin(), _pending.cend(), [&](const Line& l) { return l.bot == id; });
    if (!_server->player_seated(id) && !_in_job(id) && !speaking) _fleet->_go_offline(id);
  }

  if (_stats_dirty && _save_t > STATS_SAVE_S) _save_stats();
}

void ServerAiFill::_step(const QString& key) {
  Matchmaking& mm = _server->matchmaking();
  Job& job = _jobs[key];
  const auto q = mm.queues.find(key);
  // A queue that no longer exists reads as empty, which ends the job just below.
  const QStringList members = q == mm.queues.end() ? QStringList() : q->second;
  // Step 1. Nobody left to fill for.
  const bool people =
      std::any_of(members.cbegin(), members.cend(), [&](const QString& id) { return !job.bots.contains(id); });
  // Only bots this job added are discounted. The abort erases the job, so the reference to it must
  // not be used afterwards.
  if (!people) {
    _abort(key);
    return;
  }
  // Step 2. One bot at a time, until the table is full; a full queue waits for its countdown.
  const QueueShape shape = QueueShape::parse(key);
  const qint64 now = _server->clock()->monotonic_ms();
  if (members.size() >= shape.players || now < job.next ||
      !_launch->launch_flag(QStringLiteral("launch.ai_fill_enabled"), true))
    return;
  const QStringList picked = _free_bots(1);
  if (picked.isEmpty()) return;
  const QString bot = picked.front();
  // Dressing and funding come before the bot enters the queue, so it is ready when the table check
  // at the end runs.
  if (const QJsonObject* p = _server->store().find(bot); p && needs_dress(*p)) _dress(bot);
  _fund(bot, shape.stake);
  _fleet->_go_online(bot);
  job.bots.append(bot);
  mm.queues[key].append(bot);
  mm.queue_since.insert(bot, now);
  // The job is last touched here, ahead of the calls into matchmaking, because on_table_started
  // can erase the entry this reference points to.
  job.next = now + _rng.range(JOIN_GAP_MIN_MS, JOIN_GAP_MAX_MS);
  mm._queue_status(key, shape.players);
  mm._check_table(key);
}

void ServerAiFill::_abort(const QString& key) {
  const auto it = _jobs.find(key);
  if (it == _jobs.end()) return;
  // The list is copied before the erase destroys it, and the job is gone by the time its bots
  // leave the queue.
  const QStringList bots = it->second.bots;
  _jobs.erase(it);
  Matchmaking& mm = _server->matchmaking();
  for (const QString& bot : bots) {
    mm._leave_queue(bot);  // also sends the queue status to whoever remains
    if (!_server->player_seated(bot)) _fleet->_go_offline(bot);
  }
}

void ServerAiFill::on_table_started(const QString& key, const QStringList& group, const QStringList& bots,
                                    const QJsonObject& waits, const QString& match_id) {
  const auto it = _jobs.find(key);
  if (it != _jobs.end()) {
    // Only the bots that got a seat leave the job. If it holds A and B and the table took A, it
    // goes on with B.
    for (const QString& id : group) it->second.bots.removeAll(id);
    if (it->second.bots.isEmpty()) _jobs.erase(it);
  }
  // An empty id means no match was made, so nothing is counted.
  if (match_id.isEmpty()) {
    for (const QString& bot : bots) _fleet->_go_offline(bot);
    return;
  }
  if (bots.isEmpty()) return;
  qint64 humans = 0, wait_sum = 0;
  for (const QString& id : group) {
    if (bots.contains(id)) continue;
    ++humans;
    // Bots' waits are left out. Two people who waited 12000 and 8000 ms add 20000 to the sum and 2
    // to the count, an average of 10000.
    wait_sum += json::to_i64(waits.value(id), 0);
  }
  _count(QJsonObject{{QStringLiteral("ai_matches"), 1},
                     {QStringLiteral("ai_seats"), static_cast<qint64>(bots.size())},
                     {QStringLiteral("humans_vs_ai"), humans},
                     {QStringLiteral("wait_ms_sum"), wait_sum},
                     {QStringLiteral("wait_count"), humans}});
  for (const QString& bot : bots)
    if (_chance(0.3)) _say(match_id, bot, QStringLiteral("greet"), _rng.range(2500, 6000));
}

void ServerAiFill::on_match_started(const ServerMatch& m) {
  if (m.mode == QLatin1String("online")) _count(QJsonObject{{QStringLiteral("online_matches"), 1}});
}

// ---------------------------------------------------------------- daily counters

QString ServerAiFill::day_key(double unix_time) {
  // The fixed hour moves the change of day to 23:00 UTC all year, so 23:30 UTC already counts for
  // the next day.
  const qint64 t = static_cast<qint64>(unix_time) + 3600;
  return QDateTime::fromSecsSinceEpoch(t, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd"));
}

void ServerAiFill::_count(const QJsonObject& add) {
  const QString day = day_key(_server->clock()->unix_time());
  QJsonObject today = _stats.value(day).toObject();
  // Must be read before the insert below, which makes the day present. Old days are therefore
  // dropped only when a new one begins.
  const bool new_day = !_stats.contains(day);
  for (auto it = add.begin(); it != add.end(); ++it)
    today.insert(it.key(), static_cast<qint64>(json::to_i64(today.value(it.key()), 0) + json::to_i64(it.value(), 0)));
  // The day's object was taken out as a copy, so the sums count only once it is put back.
  _stats.insert(day, today);
  // ISO dates sort as text, and QJsonObject keeps its keys sorted: the first is the oldest.
  while (new_day && _stats.size() > STATS_DAYS) _stats.remove(_stats.begin().key());
  _stats_dirty = true;
}

void ServerAiFill::_save_stats() {
  // Counts only: a write the disk refuses costs some of them, so it is queued and not awaited.
  _server->store().write_json(_server->data_dir() + STATS_FILE, _stats);
  _stats_dirty = false;
  _save_t = 0.0;
}

// Saves what the tick's interval was still holding back. The write goes through the store, which
// must still be running.
void ServerAiFill::stop() {
  if (_stats_dirty) _save_stats();
}

bool ServerAiFill::_chance(double p) {
  // With this switch on, every chance comes true and no random number is drawn, so a seeded run
  // continues differently than with it off.
  if (_server->config().boolean(QStringLiteral("ai_fill_chat_always"), false)) return true;
  return _rng.chance(p);
}

}  // namespace zbk::server
