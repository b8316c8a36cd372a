// Seasons end, begin and take new rules here, each in one journalled commit;
// the admin snapshot is derived from the boards and cached per revision.
#include <QSet>
#include <algorithm>

#include "core/json_util.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/store/inventory_grant.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {

// Ends the running season, opens the next and changes the rules, building each new state on a copy
// that replaces _state only once the store has accepted the commit. A rotation puts what it needs
// into _closing, and _close_some then walks the profiles a slice at a time, so a large player base
// is spread over several commits. The season keeps its place as the active one until the last
// slice, which ends it and adds the new one together. A progress record in the state lets an
// interrupted end be taken up again. While an end is under way, other rotations and rule changes
// are refused.
const QString K_SEASONS = QStringLiteral("seasons");
const QString K_ACTIVE = QStringLiteral("active_season");
const QString K_COMMANDS = QStringLiteral("commands");
const QString K_STATUS = QStringLiteral("status");
const QString K_HISTORY = QStringLiteral("history");
const QString K_COMPETITIVE = QStringLiteral("competitive");

QJsonObject refuse(const QString& code) {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
}

// An item is given as a prize only if its category is one of these and its status is LIVE. A
// missing field reads as an empty string and fails the test.
bool grantable(const QJsonObject& item) {
  static const QSet<QString> categories{QStringLiteral("PROFILE_FRAME"), QStringLiteral("AVATAR"),
                                        QStringLiteral("PIECE_SKIN"),    QStringLiteral("DICE_SKIN"),
                                        QStringLiteral("BOARD_SKIN"),    QStringLiteral("EMOJI"),
                                        QStringLiteral("EFFECT")};
  return categories.contains(item.value(QStringLiteral("category")).toString()) &&
         item.value(K_STATUS).toString() == QLatin1String("LIVE");
}

}  // namespace

// An unrated match in the active list does not count, so only rated ones hold back a rotation or a
// rule change.
bool CompetitiveSystem::ranked_match_active() const {
  const QJsonObject active = _state.value(QStringLiteral("active_matches")).toObject();
  return std::any_of(active.begin(), active.end(),
                     [](const QJsonValue& v) { return json::boolean(v.toObject(), QStringLiteral("ranked")); });
}

// True in two cases: the end is loaded in memory, or only its progress record is there, as after a
// restart. The record counts only while it names the active season, and with no active season it
// is ignored.
bool CompetitiveSystem::closing() const {
  if (_closing) return true;
  const QString active = _state.value(K_ACTIVE).toString();
  return !active.isEmpty() &&
         _state.value(K_CLOSING).toObject().value(QStringLiteral("season_id")).toString() == active;
}

// The blocking form of rotate_then: it runs slice after slice until the callback has been called.
// If a slice after the first is refused, the caller hears storage_unavailable but _closing stays,
// so the end is still under way.
QJsonObject CompetitiveSystem::rotate(const QString& title, double start, double end, const Catalogue& rewards,
                                      const QString& command_id, const Grant& grant) {
  // Shared, not a reference to a local: a slice refused below leaves the callback to a later frame.
  auto heard = std::make_shared<std::optional<QJsonObject>>();
  rotate_then(title, start, end, rewards, command_id, grant, [heard](const QJsonObject& r) { *heard = r; });
  while (!*heard && _closing)
    if (!_close_some()) return refuse(QStringLiteral("storage_unavailable"));
  // The fallback answers when the end is no longer under way and no callback came.
  return heard->value_or(refuse(QStringLiteral("storage_unavailable")));
}

// Answers through done, either at once or when the last slice is committed. Every refusal comes
// before _closing is filled, except that of the first slice, which empties it again. Refusals are
// not stored under the command id, so the same command can be sent again later.
void CompetitiveSystem::rotate_then(const QString& title, double start, double end, const Catalogue& rewards,
                                    const QString& command_id, const Grant& grant, Done done) {
  const auto answer = [&done](const QJsonObject& r) {
    if (done) done(r);
  };
  // 1.
  const QJsonObject commands = _state.value(K_COMMANDS).toObject();
  // A command that already succeeded gets its stored answer, before any other check, so repeating
  // it cannot rotate twice.
  if (!command_id.isEmpty() && commands.contains(command_id)) return answer(commands.value(command_id).toObject());
  if (closing()) {
    if (!_closing) _resume_closing(rewards, grant);
    // The command that began it, read again (its answer was lost with a restart).
    if (!command_id.isEmpty() && _closing && _closing->command_id == command_id) {
      // The repeated command joins the callbacks waiting for this end and is answered with them;
      // it starts nothing new.
      _closing->done.push_back(std::move(done));
      return;
    }
    return answer(refuse(QStringLiteral("season_closing")));
  }
  // A rated match still being played would settle into a season whose final places had already
  // been handed out.
  if (ranked_match_active()) return answer(refuse(QStringLiteral("ranked_matches_active")));
  // The dates are checked before anything is granted.
  const double now = this->now();
  const double from = start <= 0 ? now : start;
  // Times are in seconds. With start 0, end 0 and 30 season days, the season runs from now to now
  // + 2,592,000.
  const double to =
      end <= 0 ? from + static_cast<double>(_rules.whole(QStringLiteral("season_days"), 30)) * 86400.0 : end;
  if (to <= from) return answer(refuse(QStringLiteral("invalid_dates")));

  // 2. The running season ends now, ranked by its final boards.
  rebuild();
  // 4. and 5. The new season.
  const bool upcoming = from > now;
  const QString id = QStringLiteral("S") + ServerStore::random_token(8);
  // The rules are copied into the season, so it keeps its own configuration when they change
  // later. With three seasons on record and no title, the new one is named "Temporada 4".
  const QJsonObject season{
      {QStringLiteral("id"), id},
      {QStringLiteral("name"),
       title.isEmpty() ? QStringLiteral("Temporada %1").arg(_state.value(K_SEASONS).toArray().size() + 1) : title},
      {QStringLiteral("mode"), QStringLiteral("competitive")},
      {K_STATUS, upcoming ? QStringLiteral("UPCOMING") : QStringLiteral("ACTIVE")},
      {QStringLiteral("start_at"), from},
      {QStringLiteral("end_at"), to},
      {QStringLiteral("created_at"), now},
      {QStringLiteral("updated_at"), now},
      {QStringLiteral("config"), _rules.values()},
  };
  Closing c;
  c.ended_id = _state.value(K_ACTIVE).toString();
  // An active id that names no known season is treated as no season to end: _close_some then skips
  // the walk and only opens the new one.
  if (!c.ended_id.isEmpty() && this->season(c.ended_id).isEmpty()) c.ended_id.clear();
  c.at = now;
  c.season = season;
  c.command_id = command_id;
  c.receipt_id = QStringLiteral("season-") + ServerStore::random_token(8);
  c.rewards = rewards;
  c.grant = grant;
  c.done.push_back(std::move(done));
  // done has been moved into _closing by now, so from here on answers go through its list and no
  // longer through the local helper.
  _closing = std::move(c);
  // 3. and 6. The first slice now: refused, nothing has changed and the end has not begun.
  if (!_close_some()) {
    // The callbacks are taken out before the reset that would destroy them, and are called after
    // it, so one that asks again finds no end under way.
    std::vector<Done> waiting = std::move(_closing->done);
    _closing.reset();
    for (Done& d : waiting)
      if (d) d(refuse(QStringLiteral("storage_unavailable")));
  }
}

// Rebuilds _closing from the progress record. The walk's position is not recorded, so the profiles
// are looked at again and _end_season_for passes over those already done. The callbacks of the
// earlier run are gone; the prizes catalogue and grant come from the present caller.
void CompetitiveSystem::_resume_closing(const Catalogue& rewards, const Grant& grant) {
  const QJsonObject r = _state.value(K_CLOSING).toObject();
  Closing c;
  c.ended_id = r.value(QStringLiteral("season_id")).toString();
  // This must be the recorded time, not a new one: _end_season_for knows its own earlier work by
  // comparing each entry's ended_at with it.
  c.at = json::real(r, QStringLiteral("at"), now());
  c.season = r.value(QStringLiteral("season")).toObject();
  c.command_id = r.value(QStringLiteral("command_id")).toString();
  c.receipt_id = r.value(QStringLiteral("receipt")).toString();
  if (c.receipt_id.isEmpty()) c.receipt_id = QStringLiteral("season-") + ServerStore::random_token(8);
  c.rewards = rewards;
  c.grant = grant;
  _closing = std::move(c);
}

// Edits the given copy of a profile and returns true if it has to be written. False means the
// player has no record of the season or was already given this end.
bool CompetitiveSystem::_end_season_for(QJsonObject& p, const QJsonObject& ended, const Closing& c) {
  const QJsonObject d = _season_record(p, c.ended_id);
  if (d.isEmpty()) return false;
  // The entry this end writes (its `ended_at` is the end's own) says the player had it already, from
  // a slice before a restart; an entry of the season from elsewhere is kept, and the prizes given.
  bool known = false;
  for (const QJsonValue& v : json::get_path(p, {K_COMPETITIVE, K_HISTORY}).toArray()) {
    const QJsonObject h = v.toObject();
    if (h.value(QStringLiteral("season_id")).toString() != c.ended_id) continue;
    if (h.value(QStringLiteral("ended_at")).toDouble() == c.at) return false;
    known = true;
  }
  const QJsonArray season_rewards = _rules.values().value(QStringLiteral("season_rewards")).toArray();
  const QString source = QStringLiteral("season:") + c.ended_id;
  // The history entry, from the final boards.
  const qint64 placement = _rules.whole(QStringLiteral("placement_matches"), 1);
  // Below the placement count the entry shows UNPLACED with an empty tier and division, whatever
  // the rating says. With 5 placement matches, a player with 4 is unplaced.
  const bool placed = json::i64(d, QStringLiteral("matches")) >= placement;
  const QJsonObject league = _rules.league(json::real(d, QStringLiteral("rating")));
  const QJsonObject pos = positions(p.value(QStringLiteral("player_id")).toString());
  // The entry starts as a copy of the season's own record, so its rating and statistics are kept
  // in the history beside the fields added here.
  QJsonObject entry = d;
  entry.insert(QStringLiteral("season_id"), ended.value(QStringLiteral("id")));
  entry.insert(QStringLiteral("season_name"), ended.value(QStringLiteral("name")));
  entry.insert(QStringLiteral("league"), placed ? league.value(QStringLiteral("name")).toString() : UNPLACED);
  entry.insert(QStringLiteral("league_tier"), placed ? league.value(QStringLiteral("tier")).toString() : QString());
  entry.insert(QStringLiteral("league_division"),
               placed ? league.value(QStringLiteral("division")).toString() : QString());
  entry.insert(QStringLiteral("placed"), placed);
  entry.insert(QStringLiteral("positions"), pos);
  entry.insert(QStringLiteral("ended_at"), c.at);
  // Then the prizes it earned.
  const int world = json::integer(pos, QStringLiteral("world"));
  const int national = json::integer(pos, QStringLiteral("national"));
  const int league_index = json::integer(league, QStringLiteral("index"));
  const bool eligible = _eligible(p, c.ended_id);
  QJsonArray granted;
  for (const QJsonValue& v : season_rewards) {
    const QJsonObject r = v.toObject();
    const qint64 world_top = json::i64(r, QStringLiteral("world_top"));
    const qint64 country_top = json::i64(r, QStringLiteral("country_top"));
    // All conditions have to hold together. A top of 0 or less sets no limit, and a position of 0
    // means no place, which never meets a limit. With world_top 10, place 7 qualifies while places
    // 11 and 0 do not.
    const bool qualifies = eligible && league_index >= json::i64(r, QStringLiteral("min_league_index")) &&
                           (world_top <= 0 || (world > 0 && world <= world_top)) &&
                           (country_top <= 0 || (national > 0 && national <= country_top));
    const QString item_id = r.value(QStringLiteral("item_id")).toString();
    const auto item = c.rewards.constFind(item_id);
    // A prize that is missing from the catalogue or not grantable is passed over without stopping
    // the others, and it does not appear in the entry's rewards.
    if (!qualifies || item == c.rewards.cend() || !grantable(*item)) continue;
    if (c.grant)
      c.grant(p, item_id, source);
    else
      grant_inventory_item(p, item_id, source, c.at);
    granted.append(item_id);
  }
  entry.insert(QStringLiteral("rewards"), granted);
  ensure(p);
  // With an entry from elsewhere the history stays as it is, without a second one for the season,
  // but the profile is still written because prizes may have been added.
  if (!known) {
    QJsonArray history = json::get_path(p, {K_COMPETITIVE, K_HISTORY}).toArray();
    history.append(entry);
    json::set_path(p, {K_COMPETITIVE, K_HISTORY}, history);
  }
  return true;
}

// Builds the state that goes with the last slice, without touching _state, so a refused commit
// leaves the end under way.
QJsonObject CompetitiveSystem::_closed_state(const Closing& c) const {
  QJsonObject next = _state;
  next.remove(K_CLOSING);
  QJsonArray seasons = next.value(K_SEASONS).toArray();
  for (int i = 0; i < seasons.size(); ++i) {
    QJsonObject s = seasons[i].toObject();
    if (c.ended_id.isEmpty() || s.value(QStringLiteral("id")).toString() != c.ended_id) continue;
    s.insert(K_STATUS, QStringLiteral("ENDED"));
    s.insert(QStringLiteral("updated_at"), c.at);
    // The planned end is saved before it is overwritten. A season planned to end at 1000 and
    // closed at 900 gets scheduled_end_at 1000 and end_at 900.
    s.insert(QStringLiteral("scheduled_end_at"), s.value(QStringLiteral("end_at")));
    s.insert(QStringLiteral("end_at"), c.at);
    seasons[i] = s;
  }
  // Left empty when the new season is still UPCOMING; tick opens it once its start has come.
  next.insert(K_ACTIVE, QString());
  seasons.append(c.season);
  next.insert(K_SEASONS, seasons);
  if (c.season.value(K_STATUS).toString() == QLatin1String("ACTIVE"))
    next.insert(K_ACTIVE, c.season.value(QStringLiteral("id")).toString());
  if (!c.command_id.isEmpty()) {
    QJsonObject stored = next.value(K_COMMANDS).toObject();
    // This is the answer rotate_then finds when the command is repeated. It is stored in the same
    // commit as the rotation, so neither can exist without the other.
    stored.insert(c.command_id, QJsonObject{{QStringLiteral("ok"), true}, {QStringLiteral("season"), c.season}});
    next.insert(K_COMMANDS, stored);
  }
  return next;
}

// Does one slice: picks the profiles, commits them with the state and moves on. Needs _closing to
// be set. False means the commit was refused and the position has not moved, so the next call
// tries the same profiles again.
bool CompetitiveSystem::_close_some() {
  Closing& c = *_closing;
  // Where the walk stopped, found again by insertion order, which the store's places keep.
  int at = 0;
  const int count = _store->profile_count();
  // Halving finds the first profile whose serial is above the last one handled. With serials 1, 2,
  // 5, 9 and after = 2 the walk goes on at index 2, serial 5. A stored index would point at the
  // wrong profile if earlier ones had been removed in between.
  for (int hi = count; at < hi;) {
    const int mid = at + (hi - at) / 2;
    if (_store->insertion_serial(_store->id_at(mid)) <= c.after)
      at = mid + 1;
    else
      hi = mid;
  }
  if (c.ended_id.isEmpty()) at = count;
  const QJsonObject ended = season(c.ended_id);
  // Put into the patches in key order at the end: one at a time in any other order moves every
  // key after it.
  std::vector<std::pair<QString, QJsonObject>> patched;
  quint64 last = c.after;
  // Two limits bound a slice: how many profiles are looked at and how many are changed. The first
  // keeps a long run of players without a season record from taking one call through the whole
  // store.
  for (int looked = 0; at < count && looked < CLOSING_LOOK && static_cast<int>(patched.size()) < closing_slice;
       ++at, ++looked) {
    const QString id = _store->id_at(at);
    // Moved on for skipped profiles too, otherwise a slice that changes nothing would be repeated
    // forever.
    last = _store->insertion_serial(id);
    const QJsonObject* stored = _store->find(id);
    if (!stored) continue;
    QJsonObject p = *stored;
    if (_end_season_for(p, ended, c)) patched.emplace_back(id, std::move(p));
  }
  std::sort(patched.begin(), patched.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  QJsonObject patches;
  for (auto& [id, p] : patched) patches.insert(id, p);
  const bool finished = at >= count;
  QJsonObject next = _state;
  if (finished) {
    next = _closed_state(c);
  } else {
    // The season stays active and this record marks it as closing. It holds what _resume_closing
    // needs to go on with the same time, new season and receipt id.
    next.insert(K_CLOSING, QJsonObject{{QStringLiteral("season_id"), c.ended_id},
                                       {QStringLiteral("at"), c.at},
                                       {QStringLiteral("season"), c.season},
                                       {QStringLiteral("command_id"), c.command_id},
                                       {QStringLiteral("receipt"), c.receipt_id}});
  }
  _store->fault_point("season_closing_slice");
  if (!_store->commit_competitive(patches, next,
                                  QJsonObject{{QStringLiteral("id"), c.receipt_id},
                                              {QStringLiteral("kind"), QStringLiteral("season_rotation")}}))
    return false;
  _state = next;
  if (!finished) {
    // Only after the commit: moved earlier, a refused slice would leave its players without their
    // entry and prizes.
    _closing->after = last;
    return true;
  }
  // c refers into _closing, so the answer is built and the callbacks are taken out before the
  // reset. The boards are invalidated before the callbacks run, so these do not read the ended
  // season's places.
  const QJsonObject response{{QStringLiteral("ok"), true}, {QStringLiteral("season"), c.season}};
  std::vector<Done> waiting = std::move(c.done);
  _closing.reset();
  invalidate();
  for (Done& d : waiting)
    if (d) d(response);
  return true;
}

// Players whose entry of this end survived are recognised by its ended_at and are not given it
// twice.
void CompetitiveSystem::profiles_reset() {
  invalidate_all();
  // A lost commit put its profiles back: the walk looks at every profile again.
  if (_closing) _closing->after = 0;
}

void CompetitiveSystem::tick(const Catalogue& rewards, const Grant& grant) {
  // A season's end under way goes on a slice a frame (keep_up).
  if (closing()) {
    if (!_closing) _resume_closing(rewards, grant);
    return;
  }
  const QJsonObject active = season();
  if (!active.isEmpty()) {
    // An expired season waits for rated matches to finish and is tried again on later ticks. The
    // rotation uses the default name, a start of now and the default length, and has no command
    // id.
    if (now() >= json::real(active, QStringLiteral("end_at")) && !ranked_match_active())
      rotate_then({}, 0, 0, rewards, {}, grant, {});
    return;
  }
  // Between seasons: the first planned season whose start has come opens.
  const double now = this->now();
  QJsonArray seasons = _state.value(K_SEASONS).toArray();
  for (int i = 0; i < seasons.size(); ++i) {
    QJsonObject s = seasons[i].toObject();
    if (s.value(K_STATUS).toString() != QLatin1String("UPCOMING") || json::real(s, QStringLiteral("start_at")) > now)
      continue;
    s.insert(K_STATUS, QStringLiteral("ACTIVE"));
    s.insert(QStringLiteral("updated_at"), now);
    seasons[i] = s;
    QJsonObject next = _state;
    next.insert(K_SEASONS, seasons);
    next.insert(K_ACTIVE, s.value(QStringLiteral("id")).toString());
    // One season at most is opened per tick. If the commit is refused, _state still says UPCOMING
    // and the next tick tries again.
    if (_store->commit_competitive(
            QJsonObject(), next,
            QJsonObject{{QStringLiteral("id"), QStringLiteral("activate-") + s.value(QStringLiteral("id")).toString()},
                        {QStringLiteral("kind"), QStringLiteral("season_activation")}})) {
      _state = next;
      invalidate();
    }
    return;
  }
}

// Puts the candidate over the present rules in a single commit. A repeated command id gets its
// first answer back, while a refusal is not stored.
QJsonObject CompetitiveSystem::configure(const QJsonObject& candidate, const QString& command_id) {
  const QJsonObject commands = _state.value(K_COMMANDS).toObject();
  if (!command_id.isEmpty() && commands.contains(command_id)) return commands.value(command_id).toObject();
  if (ranked_match_active()) return refuse(QStringLiteral("ranked_matches_active"));
  // The players still to be given their season's end are given it by the rules it began with.
  if (closing()) return refuse(QStringLiteral("season_closing"));
  if (!_rules.valid(candidate)) return refuse(QStringLiteral("invalid_competitive_config"));
  const QJsonObject merged = _rules.merged(candidate);
  QJsonObject next = _state;
  next.insert(QStringLiteral("rules"), merged);
  const QString active_id = next.value(K_ACTIVE).toString();
  QJsonArray seasons = next.value(K_SEASONS).toArray();
  for (int i = 0; i < seasons.size(); ++i) {
    QJsonObject s = seasons[i].toObject();
    // Only the active season takes the new rules; ended and planned ones keep the config they were
    // given.
    if (active_id.isEmpty() || s.value(QStringLiteral("id")).toString() != active_id) continue;
    s.insert(QStringLiteral("config"), merged);
    s.insert(QStringLiteral("updated_at"), now());
    seasons[i] = s;
  }
  next.insert(K_SEASONS, seasons);
  const QJsonObject response{{QStringLiteral("ok"), true}};
  QJsonObject stored = next.value(K_COMMANDS).toObject();
  // Without a command id the receipt still needs an id of its own.
  const QString receipt_id = command_id.isEmpty() ? ServerStore::random_token(8) : command_id;
  if (!command_id.isEmpty()) stored.insert(command_id, response);
  next.insert(K_COMMANDS, stored);
  if (!_store->commit_competitive(QJsonObject(), next,
                                  QJsonObject{{QStringLiteral("id"), QStringLiteral("config-") + receipt_id},
                                              {QStringLiteral("kind"), QStringLiteral("config")}}))
    return refuse(QStringLiteral("storage_unavailable"));
  _state = next;
  // The rules in memory change only after the commit, so a refusal leaves them equal to the stored
  // ones.
  _rules.merge(candidate);
  invalidate();
  return response;
}

// Rebuilt only when the revision or the board version has changed since the last call; otherwise a
// copy goes out with just its time renewed.
QJsonObject CompetitiveSystem::admin_snapshot() {
  rebuild(READ_MOST);
  if (_snapshot_revision == _revision && _snapshot_board == _board_version && !_snapshot.isEmpty()) {
    QJsonObject copy = _snapshot;
    copy.insert(QStringLiteral("updated_at"), now());
    return copy;
  }
  const QString sid = _state.value(K_ACTIVE).toString();
  // Summed in the board's order, as always, so the average is the same to the last bit.
  double sum = 0.0;
  for (const RowPtr& row : _world) sum += row->rating;
  // A league is a range of ratings, so each holds a run of the board: found by halving.
  QJsonObject leagues;
  // Each pass handles one league and jumps to the first row of another. League indices 3, 3, 1
  // along the board take two passes, counting 2 and 1. This relies on the board being ordered by
  // rating.
  for (auto at = _world.begin(); at != _world.end();) {
    const QJsonObject league = _rules.league((*at)->rating);
    const int index = json::integer(league, QStringLiteral("index"));
    const auto end = std::partition_point(at, _world.end(), [&](const RowPtr& r) {
      return json::integer(_rules.league(r->rating), QStringLiteral("index")) == index;
    });
    const QString name = league.value(QStringLiteral("name")).toString();
    // Added to the count already there, because leagues with different indices may share a name.
    leagues.insert(name, static_cast<qint64>(json::i64(leagues, name) + (end - at)));
    at = end;
  }
  QJsonObject countries;
  for (auto it = _countries.cbegin(); it != _countries.cend(); ++it)
    countries.insert(it.key(), static_cast<qint64>(it->size()));
  QJsonArray top;
  for (size_t i = 0; i < _world.size() && i < 10; ++i) {
    QJsonObject r = _current(_world[i])->data;
    r.insert(QStringLiteral("position"), static_cast<qint64>(i + 1));
    top.append(r);
  }
  const int board = world_size();
  // Without an active season the match and participation counts are 0. The divisor is at least 1,
  // so an empty board gives an average of 0 instead of a division by zero.
  _snapshot = QJsonObject{
      {QStringLiteral("updated_at"), now()},
      {QStringLiteral("season"), season()},
      {K_SEASONS, _state.value(K_SEASONS).toArray()},
      {QStringLiteral("ranked_players"), board},
      {QStringLiteral("ranked_matches"),
       static_cast<qint64>(sid.isEmpty() ? 0
                                         : json::i64(_state.value(QStringLiteral("ranked_matches")).toObject(), sid))},
      {QStringLiteral("ranked_participations"), sid.isEmpty() ? qint64(0) : _participations},
      {QStringLiteral("average_rating"), sum / std::max(1, board)},
      {QStringLiteral("leagues"), leagues},
      {QStringLiteral("countries"), countries},
      {QStringLiteral("top"), top},
      {QStringLiteral("rules"), _rules.values()},
  };
  _snapshot_revision = _revision;
  _snapshot_board = _board_version;
  return _snapshot;
}

}  // namespace zbk::server
