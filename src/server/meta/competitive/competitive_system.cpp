/*
 * Keeps the seasons, the players' season ratings and the leaderboards, which are derived from the
 * store's profiles and can be rebuilt from them. Construction loads and checks the state, migrates
 * it if needed, and fills the boards in one walk. Afterwards changes arrive through the store's
 * feed or invalidate, collect in a set of dirty ids, and are applied player by player: a bounded
 * number per keep_up call and a bounded number before a read. The world and country boards are
 * sorted vectors sharing the same row objects, and places are found by binary search, so a row
 * must leave under the rating and country it entered with.
 */
#include "server/meta/competitive/competitive_system.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {

const QString K_COMPETITIVE = QStringLiteral("competitive");
// Used at two levels: in the state it names an array of seasons, in a profile it names an object
// keyed by season id.
const QString K_SEASONS = QStringLiteral("seasons");
const QString K_HISTORY = QStringLiteral("history");
const QString K_PROGRESSION = QStringLiteral("progression");
const QString K_GENERAL = QStringLiteral("general_stats");
const QString K_ACTIVE = QStringLiteral("active_season");
const QString K_RULES = QStringLiteral("rules");
// The existence of this file decides whether the migration runs; its contents are not read here.
const QString MARKER = QStringLiteral("/competitive_migration_v1.json");
const QString BACKUP = QStringLiteral("/profiles_before_competitive_v1.json");
// Octal: read and write for the owner, nothing for group or others.
constexpr int FILE_MODE = 0600;

QString random_hex(int bytes) {
  return ServerStore::random_token(bytes);
}

}  // namespace

// The state starts as the empty shape, so a store with nothing saved still gives _load something
// to work on. After a load error the object is neither attached nor given boards.
CompetitiveSystem::CompetitiveSystem(ServerStore* store)
    : _store(store),
      _rules(store->dir() + QStringLiteral("/competitive_config.json")),
      _state(empty_state()),
      _reader(&store->feed()) {
  _load();
  if (!_load_error.isEmpty()) {
    // A damaged state or a migration that could not finish: nothing runs on top of it.
    _store->fail_load(_load_error);
    return;
  }
  _store->shape_state(_state);
  _store->attach(this);
  // Before the server listens: the only walk of every profile done at once.
  rebuild_all();
}

// Also runs for an object whose load failed and which therefore was not attached.
CompetitiveSystem::~CompetitiveSystem() {
  _store->detach(this);
}

// ---------------------------------------------------------------- load

QJsonObject CompetitiveSystem::empty_state() {
  // Has the keys and types that state_shape_ok asks for, so the two must change together. Stored
  // rules are absent on purpose of the shape: they are optional, and _load tests for them
  // separately.
  return QJsonObject{{QStringLiteral("version"), STATE_VERSION},
                     {K_SEASONS, QJsonArray()},
                     {K_ACTIVE, QString()},
                     {QStringLiteral("active_matches"), QJsonObject()},
                     {QStringLiteral("commands"), QJsonObject()}};
}

// A missing key reads as an undefined value, which fails its type test, so absence and a wrong
// type are refused alike. The version must be a JSON number, not a string. What the seasons
// contain is not looked at.
bool CompetitiveSystem::state_shape_ok(const QJsonObject& s) {
  const QJsonValue version = s.value(QStringLiteral("version"));
  return version.isDouble() && version.toDouble() == STATE_VERSION && s.value(K_SEASONS).isArray() &&
         s.value(QStringLiteral("active_matches")).isObject() && s.value(QStringLiteral("commands")).isObject() &&
         s.value(K_ACTIVE).isString();
}

void CompetitiveSystem::_load() {
  // 2. The state file must have its shape; a damaged one refuses the start and is left as it is.
  const bool file_exists = QFileInfo::exists(_store->dir() + QStringLiteral("/competitive_state.json"));
  const QJsonObject stored = _store->competitive_state();
  // Either sign is enough to demand the shape. A file that exists but yields an empty object is
  // refused instead of passing for a first start, which would put a new season over whatever the
  // file held.
  if (file_exists || !stored.isEmpty()) {
    if (!state_shape_ok(stored)) {
      _load_error = QStringLiteral("competitive_state_corrupt");
      return;
    }
    _state = stored;
  }
  // 3. Rules an admin command stored.
  if (_state.value(K_RULES).isObject()) _rules.merge(_state.value(K_RULES).toObject());
  // 4. Placement ends with the first match, whatever any file says.
  const QStringList forced = {QStringLiteral("placement_matches"), QStringLiteral("minimum_matches_for_leaderboard")};
  // Has to follow the merge above, otherwise stored rules could bring other values back.
  for (const QString& k : forced) _rules.force(k, 1);
  // The copy of the rules inside the state gets the same values, so that the state and _rules
  // agree. This changes memory; nothing is written to disk at this point.
  if (_state.value(K_RULES).isObject()) {
    QJsonObject r = _state.value(K_RULES).toObject();
    for (const QString& k : forced) r.insert(k, 1);
    _state.insert(K_RULES, r);
  }
  const QString active = _state.value(K_ACTIVE).toString();
  // The active season carries its own copy of the rules and is corrected too. Other seasons keep
  // the config they were stored with.
  if (!active.isEmpty()) {
    QJsonArray seasons = _state.value(K_SEASONS).toArray();
    for (int i = 0; i < seasons.size(); ++i) {
      QJsonObject s = seasons[i].toObject();
      if (s.value(QStringLiteral("id")).toString() != active || !s.value(QStringLiteral("config")).isObject()) continue;
      QJsonObject config = s.value(QStringLiteral("config")).toObject();
      for (const QString& k : forced) config.insert(k, 1);
      s.insert(QStringLiteral("config"), config);
      // Qt's JSON types are values, so s is a copy: each change has to be put back level by level,
      // config into season, season into array, array into state.
      seasons[i] = s;
    }
    _state.insert(K_SEASONS, seasons);
  }
  // 5. The one-time migration, then every view is derived again.
  if (!QFileInfo::exists(_store->dir() + MARKER)) _migrate();
  invalidate();
}

// Every failure sets _load_error, which the constructor turns into a refused start. Running it
// again after an interruption is expected: an existing backup is kept, ensure leaves present parts
// alone, and a season is created just when none is active.
void CompetitiveSystem::_migrate() {
  const QString dir = _store->dir();
  // 1. A byte copy of the profiles as they were, kept once.
  const QString profiles = dir + QStringLiteral("/profiles.json");
  // An existing backup is not overwritten, because on a second run the profiles may already
  // contain the migrated parts. Without a profiles file there is nothing to copy.
  if (QFileInfo::exists(profiles) && !QFileInfo::exists(dir + BACKUP)) {
    QByteArray bytes;
    if (!read_file(profiles, &bytes) || !write_file_atomic(dir + BACKUP, bytes, AtomicWriteOptions{true, FILE_MODE})) {
      _load_error = QStringLiteral("competitive_backup_failed");
      return;
    }
  }
  // 2. Every profile with its competitive parts.
  QJsonObject patches;
  // The walk hands out const profiles, so the additions are made on a copy and reach the store
  // through the commit below.
  _store->for_each([&](const QString& id, const QJsonObject& p) {
    QJsonObject copy = p;
    ensure(copy);
    patches.insert(id, copy);
  });
  // 3. The first season when none is active.
  QJsonObject next = _state;
  // Works on next, not on _state, so a commit that fails leaves the loaded state as it was.
  if (next.value(K_ACTIVE).toString().isEmpty()) {
    const double now = this->now();
    const QString id = QStringLiteral("S") + random_hex(8);
    QJsonArray seasons = next.value(K_SEASONS).toArray();
    // Times are in seconds: with 30 season days the end lies 30 * 86400 = 2592000 after the start.
    // The config is a snapshot of the rules at this moment, kept with the season.
    seasons.append(QJsonObject{{QStringLiteral("id"), id},
                               {QStringLiteral("name"), QStringLiteral("Temporada 1")},
                               {QStringLiteral("mode"), QStringLiteral("competitive")},
                               {QStringLiteral("status"), QStringLiteral("ACTIVE")},
                               {QStringLiteral("start_at"), now},
                               {QStringLiteral("end_at"),
                                now + static_cast<double>(_rules.whole(QStringLiteral("season_days"), 30)) * 86400.0},
                               {QStringLiteral("created_at"), now},
                               {QStringLiteral("updated_at"), now},
                               {QStringLiteral("config"), _rules.values()}});
    next.insert(K_SEASONS, seasons);
    next.insert(K_ACTIVE, id);
  }
  // 4. One journalled commit; the marker only once it is durable.
  bool durable = false;
  if (_store->commit_competitive(patches, next,
                                 QJsonObject{{QStringLiteral("id"), QStringLiteral("migration-v1")},
                                             {QStringLiteral("kind"), QStringLiteral("migration")}})) {
    // The callback writes to a local variable by reference, so it must have run before this
    // function goes on; waiting here is for that. If the commit is refused, or reports failure,
    // durable stays false and the start is refused.
    _store->after_commit([&durable](bool ok) { durable = ok; });
    _store->wait_idle();
  }
  if (!durable) {
    _load_error = QStringLiteral("competitive_migration_failed");
    return;
  }
  _state = next;
  // 5. The marker: without it the migration runs again at the next start.
  if (!ServerStore::atomic_json(dir + MARKER, QJsonObject{{QStringLiteral("version"), 1},
                                                          {QStringLiteral("at"), static_cast<qint64>(now())}}))
    _load_error = QStringLiteral("competitive_migration_marker_failed");
  else
    _store->save_now();  // folds the journal in, as recovery does at load; a failed save leaves it pending
}

// An empty object is replaced by the empty shape. The boards are not touched here: a different
// active season is noticed by _follow at the next rebuild or keep_up.
void CompetitiveSystem::set_state(const QJsonObject& state) {
  _state = state.isEmpty() ? empty_state() : state;
}

// A positive override replaces the store's clock; zero or less means the clock is used.
double CompetitiveSystem::now() const {
  return now_override > 0 ? now_override : _store->clock()->unix_time();
}

QJsonObject CompetitiveSystem::receipt(const QString& id) const {
  return _store->competitive_receipt(id);
}

// ---------------------------------------------------------------- seasons and records

QJsonObject CompetitiveSystem::season(const QString& id) const {
  // An empty id asks for the active season. The result is an empty object when there is no active
  // season or the id is not in the list.
  const QString want = id.isEmpty() ? _state.value(K_ACTIVE).toString() : id;
  if (want.isEmpty()) return {};
  for (const QJsonValue& v : _state.value(K_SEASONS).toArray())
    if (v.toObject().value(QStringLiteral("id")).toString() == want) return v.toObject();
  return {};
}

bool CompetitiveSystem::season_open() const {
  const QJsonObject s = season();
  // The end is exclusive: at exactly end_at the season is no longer open. It also counts as not
  // open while it is being closed, even if its time has not run out.
  return !s.isEmpty() && now() < json::real(s, QStringLiteral("end_at")) && !closing();
}

// The common base of a profile's general stats and of a season record, which adds the rating
// fields to it. Placements count finishing ranks under the rank as a string, the key _record_stats
// builds.
QJsonObject CompetitiveSystem::empty_stats() {
  return QJsonObject{
      {QStringLiteral("matches"), 0},
      {QStringLiteral("wins"), 0},
      {QStringLiteral("losses"), 0},
      {QStringLiteral("draws"), 0},
      {QStringLiteral("abandons"), 0},
      {QStringLiteral("streak"), 0},
      {QStringLiteral("best_streak"), 0},
      {QStringLiteral("placements"),
       QJsonObject{
           {QStringLiteral("1"), 0}, {QStringLiteral("2"), 0}, {QStringLiteral("3"), 0}, {QStringLiteral("4"), 0}}}};
}

QJsonObject CompetitiveSystem::initial() const {
  QJsonObject d = empty_stats();
  const double rating = _rules.real(QStringLiteral("initial_rating"), 1500.0);
  d.insert(QStringLiteral("rating"), rating);
  d.insert(QStringLiteral("rd"), _rules.real(QStringLiteral("initial_rd"), 350.0));
  d.insert(QStringLiteral("volatility"), _rules.real(QStringLiteral("initial_volatility"), 0.06));
  // The best rating begins at the starting rating rather than at zero, so it is meaningful before
  // the first match.
  d.insert(QStringLiteral("best_rating"), rating);
  d.insert(QStringLiteral("best_league_index"), -1);
  d.insert(QStringLiteral("last_rated_at"), 0.0);
  return d;
}

// Fills in what a profile lacks and keeps the values already there, so it can be called before a
// read as well as before a change. It alters the object it is given; storing the result is up to
// the caller.
void CompetitiveSystem::ensure(QJsonObject& p) const {
  if (!p.value(K_PROGRESSION).isObject()) p.insert(K_PROGRESSION, QJsonObject{{QStringLiteral("total_xp"), 0}});
  if (!p.value(K_GENERAL).isObject()) p.insert(K_GENERAL, empty_stats());
  QJsonObject c = p.value(K_COMPETITIVE).toObject();
  const int before = c.size();
  const bool was_object = p.value(K_COMPETITIVE).isObject();
  if (!c.contains(QStringLiteral("version"))) c.insert(QStringLiteral("version"), 1);
  if (!c.value(K_SEASONS).isObject()) c.insert(K_SEASONS, QJsonObject());
  if (!c.value(K_HISTORY).isArray()) c.insert(K_HISTORY, QJsonArray());
  if (!c.value(QStringLiteral("last_result")).isObject()) c.insert(QStringLiteral("last_result"), QJsonObject());
  if (!was_object || c.size() != before) p.insert(K_COMPETITIVE, c);
}

// Gives an empty object when the profile has no record for the season. Callers read that as not
// having taken part.
QJsonObject CompetitiveSystem::_season_record(const QJsonObject& p, const QString& season_id) const {
  return json::get_path(p, {K_COMPETITIVE, K_SEASONS, season_id}).toObject();
}

// Finds the season record or creates it in p. The new record lives in the caller's object until
// the caller commits it. With no season to file it under, the starting values are returned and no
// record is added.
QJsonObject CompetitiveSystem::rating(QJsonObject& p, const QString& id) const {
  const QString sid = id.isEmpty() ? _state.value(K_ACTIVE).toString() : id;
  ensure(p);
  const QJsonObject have = _season_record(p, sid);
  if (!have.isEmpty() || sid.isEmpty()) return sid.isEmpty() ? initial() : have;
  QJsonObject d = initial();
  const QJsonArray history = json::get_path(p, {K_COMPETITIVE, K_HISTORY}).toArray();
  // The last history entry serves as the previous season, so entries have to be kept in the order
  // the seasons ended. A player without history keeps the plain starting values.
  if (!history.isEmpty()) {
    // A new season starts nearer the centre, with at least the reset deviation.
    const QJsonObject last = history.last().toObject();
    const double center = _rules.real(QStringLiteral("soft_reset_center"), 1500.0);
    const double factor = _rules.real(QStringLiteral("soft_reset_factor"), 0.5);
    // With centre 1500 and factor 0.5, a final 1900 becomes 1500 + 0.5 * 400 = 1700 and a final
    // 1300 becomes 1400. Factor 1 would carry the rating over whole, factor 0 would put everybody
    // on the centre.
    const double r = center + factor * (json::real(last, QStringLiteral("rating"), center) - center);
    const double last_rd = json::real(last, QStringLiteral("rd"), _rules.real(QStringLiteral("initial_rd"), 350.0));
    d.insert(QStringLiteral("rating"), r);
    // The deviation is raised to the reset value, then capped. With 150 and 350, a last deviation
    // of 80 gives 150, 200 stays 200, and 400 gives 350.
    d.insert(QStringLiteral("rd"), std::min(_rules.real(QStringLiteral("max_rd"), 350.0),
                                            std::max(last_rd, _rules.real(QStringLiteral("soft_reset_rd"), 150.0))));
    d.insert(QStringLiteral("volatility"),
             json::real(last, QStringLiteral("volatility"), _rules.real(QStringLiteral("initial_volatility"), 0.06)));
    // The best rating starts again from the reset rating; the previous season's best is not
    // carried over. The match counters stay at the zeros from initial.
    d.insert(QStringLiteral("best_rating"), r);
  }
  json::set_path(p, {K_COMPETITIVE, K_SEASONS, sid}, d);
  return d;
}

// A match adds one to exactly one of wins, losses and draws, so these three sum to the matches
// recorded. Abandons are counted on top: leaving while ranked first is a loss and an abandon, and
// an abandoned draw is a draw and an abandon.
void CompetitiveSystem::_record_stats(QJsonObject& d, int rank, bool abandoned, bool draw) {
  auto bump = [&d](const QString& k, qint64 by = 1) { d.insert(k, static_cast<qint64>(json::i64(d, k) + by)); };
  bump(QStringLiteral("matches"));
  QJsonObject placements = d.value(QStringLiteral("placements")).toObject();
  const QString key = QString::number(rank);
  placements.insert(key, static_cast<qint64>(json::i64(placements, key) + 1));
  d.insert(QStringLiteral("placements"), placements);
  if (abandoned) bump(QStringLiteral("abandons"));
  if (draw) {
    bump(QStringLiteral("draws"));
    d.insert(QStringLiteral("streak"), 0);
  } else if (rank == 1 && !abandoned) {
    bump(QStringLiteral("wins"));
    // The streak must grow before the best is compared: from streak 2 and best 2 a win gives 3 and
    // then best 3. The other order would leave the best one behind.
    bump(QStringLiteral("streak"));
    d.insert(QStringLiteral("best_streak"), static_cast<qint64>(std::max(json::i64(d, QStringLiteral("best_streak")),
                                                                         json::i64(d, QStringLiteral("streak")))));
  } else {
    bump(QStringLiteral("losses"));
    d.insert(QStringLiteral("streak"), 0);
  }
}

// Banned, test and bot accounts stay off the boards however many matches they have. For the rest
// the larger of the two thresholds counts; _load sets both to 1, which lets a player in with the
// first match.
bool CompetitiveSystem::_eligible(const QJsonObject& p, const QString& season_id) const {
  if (json::boolean(p, QStringLiteral("banned")) || json::boolean(p, QStringLiteral("test_account")) ||
      json::boolean(p, QStringLiteral("ai_bot")))
    return false;
  const qint64 need = std::max(_rules.whole(QStringLiteral("placement_matches"), 1),
                               _rules.whole(QStringLiteral("minimum_matches_for_leaderboard"), 1));
  return json::i64(_season_record(p, season_id), QStringLiteral("matches")) >= need;
}

// Without a profile the level is 1.
int CompetitiveSystem::level(const QJsonObject* p) const {
  if (!p) return 1;
  return _rules.level(json::i64(p->value(K_PROGRESSION).toObject(), QStringLiteral("total_xp")));
}

// ---------------------------------------------------------------- boards

void CompetitiveSystem::invalidate(const QStringList& players) {
  // The revision moves on every call, which makes outstanding leaderboard cursors stale. An empty
  // list means everybody, not nobody: it asks for a sweep over the profiles, which keep_up carries
  // out in parts.
  ++_revision;
  if (players.isEmpty())
    _sweep_wanted = true;
  else
    for (const QString& id : players) _dirty.insert(id);
}

// Higher rating first, equal ratings by smaller id, so two players never tie and a row has one
// possible place. The unrounded rating is compared: 1500.4 stands ahead of 1500.2 although both
// show 1500 points.
bool CompetitiveSystem::_precedes(const Row& a, const Row& b) {
  if (a.rating != b.rating) return a.rating > b.rating;
  return a.player_id < b.player_id;
}

// Returns how many rows stand ahead, which is the row's own index if it is on the board and its
// insertion point if not. The board must be sorted by _precedes.
size_t CompetitiveSystem::_index(const Board& rows, const Row& row) {
  const auto it =
      std::lower_bound(rows.begin(), rows.end(), row, [](const RowPtr& a, const Row& b) { return _precedes(*a, b); });
  return static_cast<size_t>(it - rows.begin());
}

// Needs the row as it was inserted. Searching with a new rating would land elsewhere, and the id
// check would then leave the board unchanged.
void CompetitiveSystem::_remove(Board& rows, const Row& row) {
  const size_t i = _index(rows, row);
  if (i < rows.size() && rows[i]->player_id == row.player_id) rows.erase(rows.begin() + static_cast<ptrdiff_t>(i));
}

void CompetitiveSystem::_insert(Board& rows, const RowPtr& row) {
  rows.insert(rows.begin() + static_cast<ptrdiff_t>(_index(rows, *row)), row);
}

// The fields beside data are what sorting and comparing need. The experience is kept there because
// data shows just the level, and the rules stamp records under which rules the league and level
// were worked out.
CompetitiveSystem::RowPtr CompetitiveSystem::_build_row(const QString& id, const QJsonObject& p,
                                                        const QJsonObject& d) const {
  auto row = std::make_shared<Row>();
  row->player_id = id;
  row->country = p.value(QStringLiteral("country")).toString();
  row->rating = json::real(d, QStringLiteral("rating"));
  row->rules = _rules_stamp;
  row->xp = json::i64(p.value(K_PROGRESSION).toObject(), QStringLiteral("total_xp"));
  row->data = QJsonObject{
      {QStringLiteral("player_id"), row->player_id},
      {QStringLiteral("nickname"), p.value(QStringLiteral("nickname")).toString()},
      {QStringLiteral("avatar"), json::integer(p, QStringLiteral("avatar"))},
      {QStringLiteral("skins"), p.value(QStringLiteral("skins")).toObject()},
      {QStringLiteral("country"), row->country},
      {QStringLiteral("rating"), row->rating},
      {QStringLiteral("points"), static_cast<qint64>(std::llround(row->rating))},
      {QStringLiteral("league"), _rules.league(row->rating).value(QStringLiteral("name")).toString()},
      {QStringLiteral("level"), level(&p)},
      {QStringLiteral("wins"), static_cast<qint64>(json::i64(d, QStringLiteral("wins")))},
      {QStringLiteral("matches"), static_cast<qint64>(json::i64(d, QStringLiteral("matches")))},
  };
  return row;
}

// Must compare everything _build_row reads, or a change would not show on the boards; a new row
// field needs its test here. League and level are covered indirectly, by the rating, the
// experience and the rules stamp.
bool CompetitiveSystem::_same_row(const Row& row, const QJsonObject& p, const QJsonObject& d) const {
  const QJsonObject& r = row.data;
  return row.rules == _rules_stamp && row.rating == json::real(d, QStringLiteral("rating")) &&
         row.country == p.value(QStringLiteral("country")).toString() &&
         row.xp == json::i64(p.value(K_PROGRESSION).toObject(), QStringLiteral("total_xp")) &&
         r.value(QStringLiteral("nickname")).toString() == p.value(QStringLiteral("nickname")).toString() &&
         json::integer(r, QStringLiteral("avatar")) == json::integer(p, QStringLiteral("avatar")) &&
         json::i64(r, QStringLiteral("wins")) == json::i64(d, QStringLiteral("wins")) &&
         json::i64(r, QStringLiteral("matches")) == json::i64(d, QStringLiteral("matches")) &&
         r.value(QStringLiteral("skins")).toObject() == p.value(QStringLiteral("skins")).toObject();
}

// The pointer passed in must be the caller's own copy, since the tables drop their shares here. A
// country whose last row goes loses its board as well.
void CompetitiveSystem::_take_out(const RowPtr& row) {
  _remove(_world, *row);
  auto country = _countries.find(row->country);
  if (country != _countries.end()) {
    _remove(*country, *row);
    if (country->empty()) _countries.erase(country);
  }
  _rows.remove(row->player_id);
}

// Indexing by country creates the board when this is the country's first row.
void CompetitiveSystem::_put_in(const RowPtr& row) {
  _rows.insert(row->player_id, row);
  _insert(_world, row);
  _insert(_countries[row->country], row);
}

// Leaves empty boards for the given season and asks for a sweep to fill them. The tables come back
// bit by bit through keep_up, unless the caller walks the profiles itself, as rebuild_all does.
void CompetitiveSystem::_reset(const QString& season_id) {
  // Letting go of every row and table at once would hold the frame: keep_up frees them.
  if (_graveyard.empty())
    _graveyard.swap(_world);
  else
    _graveyard.insert(_graveyard.end(), std::make_move_iterator(_world.begin()), std::make_move_iterator(_world.end()));
  // After the move above the vector still holds emptied pointers, which must go before a row is
  // inserted. After the swap it is empty already.
  _world.clear();
  _shed(_countries, _old_countries);
  _shed(_rows, _old_rows);
  _shed(_season_matches, _old_matches);
  _shed(_holders, _old_holders);
  _participations = 0;
  _board_season = season_id;
  ++_board_version;
  // Every profile is walked again for the new season: those changed so far wait for the walk
  // rather than all in this frame (a rotation has just patched every player of the season).
  _reader.skip_all();
  _dirty.clear();
  _sweep_wanted = true;
}

// Brings the counters and boards in line with one player's profile as it is now. A missing profile
// or season record gives an empty d and zero matches, so the same path also removes a player.
void CompetitiveSystem::_refresh(const QString& id) {
  const QJsonObject* p = _store->find(id);
  const QString& sid = _board_season;
  const QJsonObject d = p && !sid.isEmpty() ? _season_record(*p, sid) : QJsonObject();
  const qint64 matches = json::i64(d, QStringLiteral("matches"));
  const auto counted = _season_matches.find(id);
  const qint64 before = counted == _season_matches.end() ? 0 : *counted;
  if (matches != before) {
    // The total is adjusted by the difference: going from 7 to 8 matches adds 1, and a player who
    // disappears with 7 takes 7 off.
    _participations += matches - before;
    // The iterator is valid here: zero differs from the earlier count, so that count was not zero
    // and its entry was found.
    if (matches == 0)
      _season_matches.erase(counted);
    else if (counted == _season_matches.end())
      _season_matches.insert(id, matches);
    else
      *counted = matches;
    ++_board_version;
  }
  if (d.isEmpty())
    _holders.remove(id);
  else
    _holders.insert(id);
  const auto was = _rows.constFind(id);
  // A copy of the shared pointer, which keeps the old row alive for the searches below after the
  // tables have let go of it.
  const RowPtr old = was == _rows.cend() ? nullptr : *was;
  const bool eligible = p && !d.isEmpty() && _eligible(*p, sid);
  // Nothing the row shows changed (a season's end, a purchase): it stays as it is.
  if (old && eligible && _same_row(*old, *p, d)) return;
  const RowPtr row = eligible ? _build_row(id, *p, d) : nullptr;
  if (!old && !row) return;
  ++_board_version;
  if (row) ++_rows_built;
  // Rating, id and country decide the place, and none of them differs, so searching with the old
  // row finds the slot for the new one. This spares shifting the rows behind it twice.
  if (old && row && old->rating == row->rating && old->country == row->country) {
    // Same place on every board: the row is swapped where it stands.
    _world[_index(_world, *old)] = row;
    Board& national = _countries[row->country];
    national[_index(national, *old)] = row;
    _rows.insert(id, row);
    return;
  }
  if (old) _take_out(old);
  if (row) _put_in(row);
}

void CompetitiveSystem::_drain() {
  // Ids go into a set, so several changes to one player before the next pass cost one refresh.
  QString id;
  while (_reader.take(&id)) _dirty.insert(id);
}

// Does the whole walk in one go, without a budget. The stamp is raised before rows are built
// because each row takes it along, and the sweep that _reset asks for is cancelled because this
// walk already covers the profiles.
void CompetitiveSystem::rebuild_all() {
  _rules_seen = _rules.values();
  ++_rules_stamp;
  _reset(_state.value(K_ACTIVE).toString());
  _graveyard.clear();
  _sweep_wanted = false;
  _sweep_at = -1;
  _dirty.clear();
  ++_rebuilds;
  const QString& sid = _board_season;
  if (!sid.isEmpty()) {
    _store->for_each([&](const QString& each, const QJsonObject& p) {
      const QJsonObject d = _season_record(p, sid);
      if (d.isEmpty()) return;
      _holders.insert(each);
      const qint64 matches = json::i64(d, QStringLiteral("matches"));
      if (matches != 0) {
        _season_matches.insert(each, matches);
        _participations += matches;
      }
      if (!_eligible(p, sid)) return;
      RowPtr row = _build_row(each, p, d);
      _rows.insert(each, row);
      // Rows are appended unsorted and sorted once after the walk; keeping the order at each
      // insertion would shift part of the vector every time.
      _world.push_back(std::move(row));
    });
  }
  _rows_built = static_cast<int>(_world.size());
  std::sort(_world.begin(), _world.end(), [](const RowPtr& a, const RowPtr& b) { return _precedes(*a, *b); });
  // Walking the sorted world board fills each country's board in the right order, so these need no
  // sort of their own.
  for (const RowPtr& row : _world) _countries[row->country].push_back(row);
  _cache_revision = _revision;
}

// A new active season needs new boards. Changed rules do not move rows by themselves, since the
// order depends on rating and id, but they can change leagues, levels and eligibility, so the rows
// are marked outdated through the stamp and swept.
void CompetitiveSystem::_follow() {
  const QString sid = _state.value(K_ACTIVE).toString();
  if (sid != _board_season) _reset(sid);
  // Shared while nobody changed them: compared in no time.
  if (!(_rules.values() == _rules_seen)) {
    _rules_seen = _rules.values();
    ++_rules_stamp;
    _sweep_wanted = true;
  }
}

CompetitiveSystem::RowPtr CompetitiveSystem::_current(const RowPtr& row) {
  if (row->rules == _rules_stamp) return row;
  // Made under other rules (league names, levels): made again before anyone sees it.
  _refresh(row->player_id);
  return _rows.value(row->player_id, row);
}

// Called before reads, with a limit on the work. Dirty players beyond the limit wait for the next
// call or for keep_up, so a read can briefly show their earlier rows. A requested sweep is not
// done here.
void CompetitiveSystem::rebuild(int most) {
  _follow();
  _drain();
  if (_cache_revision == _revision && _dirty.isEmpty()) return;
  if (_cache_revision != _revision) {
    ++_rebuilds;
    _rows_built = 0;
    _cache_revision = _revision;
  }
  // Everything fits the limit: the set is walked and emptied at once. This relies on _refresh not
  // adding to the set while it is being iterated.
  if (_dirty.size() <= most) {
    for (const QString& id : std::as_const(_dirty)) _refresh(id);
    _dirty.clear();
    return;
  }
  for (int n = 0; n < most && !_dirty.isEmpty(); ++n) {
    // The id is copied first, because erasing destroys the entry it is read from.
    const QString id = *_dirty.cbegin();
    _dirty.erase(_dirty.cbegin());
    _refresh(id);
  }
}

// Swapping costs the same at any size and leaves the freeing to keep_up. If the old table is still
// being freed from an earlier reset, the live one is cleared on the spot.
template <typename Table>
void CompetitiveSystem::_shed(Table& live, Table& old) {
  if (old.isEmpty())
    old.swap(live);
  else
    live.clear();
}

namespace {

// Up to `n` entries of `table` let go of.
template <typename Table>
void erase_some(Table& table, int n) {
  for (auto it = table.begin(); n-- > 0 && it != table.end();) it = table.erase(it);
}

}  // namespace

// Spreads the work over calls. With most = 100 it lets go of up to 200 old world entries, 200
// entries of one old country board and 400 of each other old table, then refreshes up to 100 dirty
// players and sweeps 25 profiles.
void CompetitiveSystem::keep_up(int most) {
  const size_t freed = std::min(_graveyard.size(), static_cast<size_t>(most) * 2);
  // Taken from the end, so nothing has to shift. A row's memory is freed when the last table
  // sharing it lets go.
  _graveyard.erase(_graveyard.end() - static_cast<ptrdiff_t>(freed), _graveyard.end());
  // Erasing keeps a vector's capacity; swapping with a temporary gives the memory back.
  if (_graveyard.empty()) Board().swap(_graveyard);
  // A country's board may hold a good share of every row: a bounded part of it a frame.
  if (!_old_countries.isEmpty()) {
    const auto board = _old_countries.begin();
    const size_t n = std::min(board->size(), static_cast<size_t>(most) * 2);
    board->erase(board->end() - static_cast<ptrdiff_t>(n), board->end());
    if (board->empty()) _old_countries.erase(board);
  }
  erase_some(_old_rows, most * 4);
  erase_some(_old_matches, most * 4);
  erase_some(_old_holders, most * 4);
  if (_closing) _close_some();
  _follow();
  _drain();
  // Known changes go before the sweep, so a player who just changed does not wait for the walk to
  // get there.
  for (int n = 0; n < most && !_dirty.isEmpty(); ++n) {
    const QString id = *_dirty.cbegin();
    _dirty.erase(_dirty.cbegin());
    _refresh(id);
  }
  if (_sweep_wanted) {
    // Begun again from the start when asked for while under way.
    _sweep_wanted = false;
    _sweep_at = 0;
  }
  // A negative position means no sweep is under way.
  if (_sweep_at < 0) return;
  // At least one profile per call: with most = 3 the quarter rounds down to 0 and the sweep would
  // not advance.
  const int end = std::min(_store->profile_count(), _sweep_at + std::max(1, most / 4));
  for (; _sweep_at < end; ++_sweep_at) _refresh(_store->id_at(_sweep_at));
  if (_sweep_at >= _store->profile_count()) _sweep_at = -1;
}

// Places count from 1, and 0 means not listed. Place 5 of 200 gives a top percent of 2.5; the sole
// player on the board gets 100.
QJsonObject CompetitiveSystem::positions(const QString& player_id) {
  rebuild(READ_MOST);
  const int population = static_cast<int>(_world.size());
  QJsonObject out{{QStringLiteral("world"), 0},
                  {QStringLiteral("national"), 0},
                  {QStringLiteral("population"), population},
                  {QStringLiteral("top_percent"), 0.0}};
  const auto it = _rows.constFind(player_id);
  if (it != _rows.cend()) {
    const Row& row = **it;
    const int world = static_cast<int>(_index(_world, row)) + 1;
    const auto board = _countries.constFind(row.country);
    const int national = board == _countries.cend() ? 0 : static_cast<int>(_index(*board, row)) + 1;
    out.insert(QStringLiteral("world"), world);
    out.insert(QStringLiteral("national"), national);
    out.insert(QStringLiteral("top_percent"), 100.0 * world / std::max(1, population));
  }
  return out;
}

QJsonObject CompetitiveSystem::public_data(const QJsonObject& profile) {
  // A copy: reading a profile never changes the stored one.
  QJsonObject p = profile;
  ensure(p);
  // For a player without a record this season, this adds a starting one to the copy, and the store
  // stays as it is.
  QJsonObject d = rating(p);
  const qint64 matches = json::i64(d, QStringLiteral("matches"));
  const qint64 placement = _rules.whole(QStringLiteral("placement_matches"), 1);
  // Until placement is done the division is empty and the league and tier show the unplaced
  // values, while the rating itself is still included.
  const bool placed = matches >= placement;
  const QJsonObject league = _rules.league(json::real(d, QStringLiteral("rating")));
  d.insert(QStringLiteral("division"), placed ? league.value(QStringLiteral("division")).toString() : QString());
  d.insert(QStringLiteral("league_tier"),
           placed ? league.value(QStringLiteral("tier")).toString() : QStringLiteral("UNRANKED"));
  d.insert(QStringLiteral("best_league"),
           _rules.league(json::real(d, QStringLiteral("best_rating"))).value(QStringLiteral("name")).toString());
  d.insert(QStringLiteral("league"), placed ? league.value(QStringLiteral("name")).toString() : UNPLACED);
  d.insert(QStringLiteral("placement_completed"), placed);
  d.insert(QStringLiteral("placement_matches"), placement);
  // Capped at the requirement, so 12 matches with 1 required show as 1.
  d.insert(QStringLiteral("placement_progress"), std::min(matches, placement));
  d.insert(QStringLiteral("positions"), positions(p.value(QStringLiteral("player_id")).toString()));
  d.insert(QStringLiteral("season"), season());
  // The floor of 1 avoids dividing by zero: no matches gives 0, and 3 wins in 4 matches give 75.
  d.insert(QStringLiteral("win_rate"),
           100.0 * static_cast<double>(json::i64(d, QStringLiteral("wins"))) / std::max<qint64>(1, matches));
  const QJsonObject competitive = p.value(K_COMPETITIVE).toObject();
  return QJsonObject{
      {QStringLiteral("rating"), d},
      {K_PROGRESSION, _rules.progression(json::i64(p.value(K_PROGRESSION).toObject(), QStringLiteral("total_xp")))},
      {K_GENERAL, p.value(K_GENERAL).toObject()},
      {K_HISTORY, competitive.value(K_HISTORY).toArray()},
      {QStringLiteral("last_result"), competitive.value(QStringLiteral("last_result")).toObject()},
      {QStringLiteral("guest"), p.value(QStringLiteral("social_accounts")).toObject().isEmpty()},
  };
}

// Returns one page of a board, or ok false with an error code. Positions count within the chosen
// scope, so the best of a group of friends is number 1 there whatever the world place.
QJsonObject CompetitiveSystem::leaderboard(const QString& player_id, const QString& scope, const QString& cursor,
                                           int limit) {
  auto refuse = [](const QString& code) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), code}};
  };
  // 1. A viewer with a profile and a known scope.
  rebuild(READ_MOST);
  const QJsonObject* viewer = _store->find(player_id);
  if (!viewer ||
      (scope != QLatin1String("global") && scope != QLatin1String("country") && scope != QLatin1String("friends")))
    return refuse(QStringLiteral("invalid_scope"));
  // 2. The source board.
  Board friends;
  const Board* source = &_world;
  if (scope == QLatin1String("country")) {
    // Static because source keeps pointing at it after this block ends.
    static const Board none;
    const auto it = _countries.constFind(viewer->value(QStringLiteral("country")).toString());
    source = it == _countries.cend() ? &none : &*it;
  } else if (scope == QLatin1String("friends")) {
    // Mutual friends only: a friend who has not added the viewer back is not shown.
    if (const auto me = _rows.constFind(player_id); me != _rows.cend()) friends.push_back(*me);
    for (const QJsonValue& v : viewer->value(QStringLiteral("friends")).toArray()) {
      const QString fid = v.toString();
      if (fid == player_id) continue;
      const auto row = _rows.constFind(fid);
      const QJsonObject* f = _store->find(fid);
      // Friends without a row, for example those with no rated match this season, are left out.
      if (row == _rows.cend() || !f) continue;
      if (!f->value(QStringLiteral("friends")).toArray().contains(QJsonValue(player_id))) continue;
      // An id repeated in the friends list must not take two places.
      if (std::any_of(friends.begin(), friends.end(), [&](const RowPtr& r) { return r->player_id == fid; })) continue;
      friends.push_back(*row);
    }
    // The rows were collected in friends-list order, with the viewer first, and need sorting
    // before positions mean anything.
    std::sort(friends.begin(), friends.end(), [](const RowPtr& a, const RowPtr& b) { return _precedes(*a, *b); });
    source = &friends;
  }
  const qint64 total = static_cast<qint64>(source->size());
  // 3. The cursor: "revision:offset:scope".
  qint64 offset = 0;
  if (!cursor.isEmpty()) {
    const QStringList parts = cursor.split(QLatin1Char(':'));
    bool rev_ok = false;
    bool off_ok = false;
    const qint64 rev = parts.size() == 3 ? parts[0].toLongLong(&rev_ok) : 0;
    offset = parts.size() == 3 ? parts[1].toLongLong(&off_ok) : 0;
    // The scope must match because an offset into one board means nothing in another.
    if (parts.size() != 3 || !rev_ok || !off_ok || parts[2] != scope) return refuse(QStringLiteral("invalid_cursor"));
    // For example, "7:20:global" is refused once the revision is 8. The reset flag marks this case
    // apart from a malformed cursor.
    if (rev != _revision) {
      QJsonObject stale = refuse(QStringLiteral("stale_cursor"));
      stale.insert(QStringLiteral("reset"), true);
      return stale;
    }
    // An offset equal to the total is accepted and gives an empty page.
    if (offset < 0 || offset > total) return refuse(QStringLiteral("invalid_cursor"));
  }
  // 4. The page size.
  const qint64 max_page = std::max<qint64>(1, _rules.whole(QStringLiteral("leaderboard_max_page_size"), 50));
  // A limit of 0 or less means the default size. With a maximum of 50, a request for 500 gets 50.
  const qint64 page =
      std::clamp<qint64>(limit > 0 ? limit : _rules.whole(QStringLiteral("leaderboard_page_size"), 20), 1, max_page);
  // 5. The page.
  QJsonArray rows;
  const qint64 end = std::min(total, offset + page);
  for (qint64 i = offset; i < end; ++i) {
    QJsonObject r = _current((*source)[static_cast<size_t>(i)])->data;
    // Written into a copy, since the shared row serves several boards where its position differs.
    // Offset 20 starts at position 21.
    r.insert(QStringLiteral("position"), i + 1);
    rows.append(r);
  }
  // With 45 rows and pages of 20 the next offsets are 20 and 40; the third page ends at 45 and
  // returns an empty cursor, which marks the end.
  const QString next =
      end < total ? QStringLiteral("%1:%2:%3").arg(_revision).arg(offset + page).arg(scope) : QString();
  return QJsonObject{{QStringLiteral("ok"), true},         {QStringLiteral("scope"), scope},
                     {QStringLiteral("rows"), rows},       {QStringLiteral("season"), season()},
                     {QStringLiteral("total"), total},     {QStringLiteral("my"), public_data(*viewer)},
                     {QStringLiteral("next_cursor"), next}};
}

}  // namespace zbk::server
