#include "server/meta/weekly/server_weekly.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/hub/server_config.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/meta/weekly/weekly_index.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
const QString K_WEEKLY = QStringLiteral("weekly");
const QString K_LAST = QStringLiteral("weekly_last");
const QString K_WEEK = QStringLiteral("week");
const QString K_EARNINGS = QStringLiteral("earnings");
const QString K_POSITION = QStringLiteral("position");
const QString K_GEMS = QStringLiteral("gems");
const QString K_PLAYER_ID = QStringLiteral("player_id");
const QStringList SCOPES = {QStringLiteral("global"), QStringLiteral("country"), QStringLiteral("friends"),
                            QStringLiteral("league")};

bool flagged(const QJsonObject& p, const char* key) {
  return json::boolean(p, QLatin1String(key));
}

// One profile of a board's pool, with what its order needs.
struct Entry {
  qint64 earnings = 0;
  QString nick;  // lower case
  QString id;
  const QJsonObject* p = nullptr;
};

// Earnings descending, then nickname in lower case; the id only makes the order total.
bool precedes(const Entry& a, const Entry& b) {
  if (a.earnings != b.earnings) return a.earnings > b.earnings;
  if (a.nick != b.nick) return a.nick < b.nick;
  return a.id < b.id;
}

QJsonObject row(const Entry& e, int position) {
  const QJsonObject& p = *e.p;
  return QJsonObject{
      {K_POSITION, position},
      {K_PLAYER_ID, e.id},
      {QStringLiteral("nickname"), p.value(QStringLiteral("nickname")).toString()},
      {QStringLiteral("avatar"), json::integer(p, QStringLiteral("avatar"), 0)},
      {QStringLiteral("skins"), p.value(QStringLiteral("skins")).toObject()},
      {QStringLiteral("country"), p.value(QStringLiteral("country")).toString()},
      {K_EARNINGS, e.earnings},
      {QStringLiteral("level"),
       static_cast<qint64>(1 + json::i64(p.value(QStringLiteral("stats")).toObject(), QStringLiteral("matches")) / 5)}};
}
}  // namespace

ServerWeekly::ServerWeekly(Hub* hub) : _hub(hub) {
  save = [this](std::function<void(bool)> done) { _hub->store().save_then(std::move(done)); };
}

ServerWeekly::~ServerWeekly() = default;

// ---------------------------------------------------------------- weeks

double ServerWeekly::offset() const {
  const double h = _hub->config().real(QStringLiteral("weekly_utc_offset"), 1.0);
  return std::isfinite(h) ? h : 1.0;
}

int ServerWeekly::week_of(double unix, double offset_hours) {
  const double local = unix + offset_hours * 3600.0;
  const qint64 day = static_cast<qint64>(std::floor(local / 86400.0));
  // Day 0 was a Thursday; the modulo is taken non-negative so weeks before 1970 still start on Monday.
  const qint64 since_monday = ((day + 3) % 7 + 7) % 7;
  return static_cast<int>(day - since_monday);
}

qint64 ServerWeekly::week_end_unix(double unix, double offset_hours) {
  const double end = (static_cast<double>(week_of(unix, offset_hours)) + 7.0) * 86400.0 - offset_hours * 3600.0 - 1.0;
  return static_cast<qint64>(std::floor(end));
}

// ---------------------------------------------------------------- earnings

void ServerWeekly::_data(QJsonObject& p, int week) const {
  const bool had = p.contains(K_WEEKLY);
  const QJsonObject w = p.value(K_WEEKLY).toObject();
  if (had && json::integer(w, K_WEEK) == week) return;
  const qint64 earned = json::i64(w, K_EARNINGS);
  if (had && earned > 0) {
    const int old_week = json::integer(w, K_WEEK);
    QJsonObject last = p.value(K_LAST).toObject();
    // The payout may already have written this week with its place and prize: those stay.
    if (!last.isEmpty() && json::integer(last, K_WEEK) == old_week)
      last.insert(K_EARNINGS, earned);
    else
      last = QJsonObject{{K_WEEK, old_week}, {K_EARNINGS, earned}};
    p.insert(K_LAST, last);
  }
  p.insert(K_WEEKLY, QJsonObject{{K_WEEK, week}, {K_EARNINGS, 0}, {QStringLiteral("opponents"), QJsonObject()}});
}

void ServerWeekly::record(QJsonObject& p, qint64 gain, const QStringList& opponents, double now) {
  _data(p, week_of(now));
  const bool against_someone =
      std::any_of(opponents.begin(), opponents.end(), [](const QString& id) { return !id.isEmpty(); });
  if (gain > 0 && against_someone) {
    QJsonObject w = p.value(K_WEEKLY).toObject();
    w.insert(K_EARNINGS, json::i64(w, K_EARNINGS) + gain);
    p.insert(K_WEEKLY, w);
  }
}

void ServerWeekly::record(const QString& player_id, qint64 gain, const QStringList& opponents, double now) {
  if (ProfileEdit p = _hub->store().change(player_id)) {
    record(*p, gain, opponents, now);
    p.commit();
  }
}

qint64 ServerWeekly::earnings(const QJsonObject& p, int week) {
  const QJsonObject w = p.value(K_WEEKLY).toObject();
  return json::integer(w, K_WEEK) == week ? json::i64(w, K_EARNINGS) : 0;
}

std::pair<int, qint64> ServerWeekly::record_of(const QJsonObject& p) {
  const QJsonObject w = p.value(K_WEEKLY).toObject();
  return {json::integer(w, K_WEEK), json::i64(w, K_EARNINGS)};
}

qint64 ServerWeekly::earnings_now(const QJsonObject& p) const {
  // Asked once per club member: the week is worked out again only when the clock leaves it.
  const double now = _hub->admin_now();
  const double hours = offset();
  if (hours != _week_cache.offset || now < _week_cache.begin || now >= _week_cache.end) {
    const int week = week_of(now, hours);
    const double begin = static_cast<double>(week) * 86400.0 - hours * 3600.0;
    _week_cache = WeekCache{begin, begin + 7 * 86400.0, hours, week};
  }
  return earnings(p, _week_cache.week);
}

// ---------------------------------------------------------------- board

QJsonArray ServerWeekly::_prizes() const {
  QJsonArray out;
  for (int i = 1; i <= 3; ++i) out.append(_hub->config().integer(QStringLiteral("weekly_prize_gems_%1").arg(i), 0));
  return out;
}

QString ServerWeekly::_league(QJsonObject& p) const {
  CompetitiveSystem* cs = _hub->competitive();
  if (!cs) return QString();
  const QJsonObject d = cs->rating(p);
  return cs->rules().league(json::real(d, QStringLiteral("rating"))).value(QStringLiteral("name")).toString();
}

QString ServerWeekly::_league_of(const QJsonObject& p, const QString& season, double fresh_rating,
                                 QHash<double, QString>* names) const {
  CompetitiveSystem* cs = _hub->competitive();
  if (!cs) return QString();
  // Read in place where the record is there (or plainly fresh): the copy that rating() needs
  // to make a soft-reset record costs a whole profile.
  const QJsonObject competitive = p.value(QStringLiteral("competitive")).toObject();
  const QJsonObject record = competitive.value(QStringLiteral("seasons")).toObject().value(season).toObject();
  double rating = fresh_rating;
  if (!season.isEmpty() && !record.isEmpty()) {
    rating = json::real(record, QStringLiteral("rating"));
  } else if (!season.isEmpty() && !competitive.value(QStringLiteral("history")).toArray().isEmpty()) {
    QJsonObject copy = p;
    rating = json::real(cs->rating(copy), QStringLiteral("rating"));
  }
  const auto known = names->constFind(rating);
  if (known != names->cend()) return *known;
  const QString name = cs->rules().league(rating).value(QStringLiteral("name")).toString();
  names->insert(rating, name);
  return name;
}

bool ServerWeekly::_ask(const QString& viewer_id, const QString& scope, double now, Ask* ask) {
  ServerStore& store = _hub->store();
  // Step 1. A known viewer and one of the four scopes.
  if (viewer_id.isEmpty() || !store.has_profile(viewer_id) || !SCOPES.contains(scope)) return false;
  // Step 2. The week, and the viewer's league (its season record is made in memory when missing).
  ask->week = week_of(now);
  if (scope == QLatin1String("league")) {
    ProfileEdit viewer = store.change(viewer_id);
    ask->league = _league(*viewer);
    viewer.commit();
  }
  ask->country = store.find(viewer_id)->value(QStringLiteral("country")).toString();
  _ask_basis(ask);
  return true;
}

void ServerWeekly::_ask_basis(Ask* ask) const {
  CompetitiveSystem* cs = _hub->competitive();
  ask->season = cs ? cs->season().value(QStringLiteral("id")).toString() : QString();
  ask->fresh_rating = cs ? json::real(cs->initial(), QStringLiteral("rating")) : 0.0;
}

QJsonObject ServerWeekly::_reply(const QString& scope, const Ask& ask, const QJsonArray& rows, const QJsonObject& mine,
                                 qint64 total, double now, const QJsonObject& viewer) {
  const QJsonObject last = viewer.value(K_LAST).toObject();
  return QJsonObject{{QStringLiteral("ok"), true},
                     {field::SCOPE, scope},
                     {QStringLiteral("rows"), rows},
                     {QStringLiteral("mine"), mine},
                     {QStringLiteral("total"), total},
                     {QStringLiteral("week_end"), week_end_unix(now)},
                     {QStringLiteral("prizes"), _prizes()},
                     {QStringLiteral("league"), ask.league},
                     {QStringLiteral("country"), ask.country},
                     {QStringLiteral("last_week"),
                      !last.isEmpty() && json::integer(last, K_WEEK) == ask.week - 7 ? last : QJsonObject()}};
}

namespace {
QJsonObject invalid_scope() {
  return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("invalid_scope")}};
}

bool may_rank(const QJsonObject& p) {
  return !(flagged(p, "banned") || p.contains(QStringLiteral("expired")) || flagged(p, "test_account") ||
           flagged(p, "ai_bot"));
}

// Steps 4 and 5 over a pool: only the first rows are put in order; the viewer's place is counted.
void rank_pool(std::vector<Entry>& pool, const QString& viewer_id, QJsonArray* rows, QJsonObject* mine_row) {
  const size_t shown = std::min<size_t>(pool.size(), ServerWeekly::LIMIT);
  const Entry* mine = nullptr;
  for (const Entry& e : pool)
    if (e.id == viewer_id) mine = &e;
  if (mine) {
    const Entry me = *mine;
    const int position = 1 + static_cast<int>(std::count_if(pool.begin(), pool.end(),
                                                            [&me](const Entry& e) { return precedes(e, me); }));
    *mine_row = row(me, position);
  }
  std::partial_sort(pool.begin(), pool.begin() + static_cast<std::ptrdiff_t>(shown), pool.end(), precedes);
  for (size_t i = 0; i < shown; ++i) rows->append(row(pool[i], static_cast<int>(i) + 1));
}
}  // namespace

QJsonObject ServerWeekly::board_scan(const QString& viewer_id, const QString& scope, double now) {
  ServerStore& store = _hub->store();
  Ask ask;
  if (!_ask(viewer_id, scope, now, &ask)) return invalid_scope();
  const QJsonObject& viewer = *store.find(viewer_id);
  const bool league_scope = scope == QLatin1String("league");
  QSet<QString> friends;
  if (scope == QLatin1String("friends"))
    for (const QJsonValue& v : viewer.value(QStringLiteral("friends")).toArray()) friends.insert(v.toString());

  // Step 3. The pool.
  std::vector<Entry> pool;
  QHash<double, QString> league_names;  // most players share a few ratings, the fresh one above all
  const bool friends_scope = scope == QLatin1String("friends");
  const bool country_scope = scope == QLatin1String("country");
  store.for_each([&](const QString& id, const QJsonObject& p) {
    // The cheap tests first: most profiles leave at the first or second.
    const bool self = id == viewer_id;
    if (friends_scope && !self && !friends.contains(id)) return;
    const qint64 e = earnings(p, ask.week);
    if (!friends_scope && e <= 0 && !self) return;
    if (!may_rank(p)) return;
    if (country_scope && p.value(QStringLiteral("country")).toString() != ask.country) return;
    if (league_scope && !self && _league_of(p, ask.season, ask.fresh_rating, &league_names) != ask.league) return;
    pool.push_back(Entry{e, p.value(QStringLiteral("nickname")).toString().toLower(), id, &p});
  });
  QJsonArray rows;
  QJsonObject mine;
  rank_pool(pool, viewer_id, &rows, &mine);
  return _reply(scope, ask, rows, mine, static_cast<qint64>(pool.size()), now, viewer);
}

QJsonObject ServerWeekly::board(const QString& viewer_id, const QString& scope, double now) {
  ServerStore& store = _hub->store();
  Ask ask;
  if (!_ask(viewer_id, scope, now, &ask)) return invalid_scope();
  const QJsonObject& viewer = *store.find(viewer_id);

  // A friends board holds a few profiles, earners or not: they are read one by one.
  if (scope == QLatin1String("friends")) {
    QSet<QString> ids{viewer_id};
    for (const QJsonValue& v : viewer.value(QStringLiteral("friends")).toArray()) ids.insert(v.toString());
    std::vector<Entry> pool;
    for (const QString& id : ids) {
      const QJsonObject* p = store.find(id);
      if (!p || !may_rank(*p)) continue;
      pool.push_back(Entry{earnings(*p, ask.week), p->value(QStringLiteral("nickname")).toString().toLower(), id, p});
    }
    QJsonArray rows;
    QJsonObject mine;
    rank_pool(pool, viewer_id, &rows, &mine);
    return _reply(scope, ask, rows, mine, static_cast<qint64>(pool.size()), now, viewer);
  }

  const WeeklyIndex& index = _kept(ask, READ_MOST, PLACE_MOST);
  const WeeklyIndex::Tree* tree = index.global(ask.week);
  if (scope == QLatin1String("country")) tree = index.country(ask.week, ask.country);
  if (scope == QLatin1String("league")) tree = index.league(ask.week, ask.league);

  // The viewer stands on its own board, earner or not, unless it may not be ranked.
  const bool viewer_ranked = may_rank(viewer);
  const WeeklyIndex::Key me{earnings(viewer, ask.week), viewer.value(QStringLiteral("nickname")).toString().toLower(),
                            viewer_id};
  const bool in_tree = tree && tree->find(me) != tree->end();
  const bool added = viewer_ranked && !in_tree;
  QJsonObject mine;
  if (viewer_ranked)
    mine = row(Entry{me.earnings, me.nick, me.id, &viewer}, 1 + static_cast<int>(tree ? tree->order_of_key(me) : 0));

  QJsonArray rows;
  const WeeklyIndex::Less less;
  bool me_shown = !added;
  auto it = tree ? tree->begin() : WeeklyIndex::Tree::const_iterator();
  const auto end = tree ? tree->end() : it;
  while (rows.size() < LIMIT) {
    const bool at_end = !tree || it == end;
    if (!me_shown && (at_end || less(me, *it))) {
      me_shown = true;
      rows.append(row(Entry{me.earnings, me.nick, me.id, &viewer}, static_cast<int>(rows.size()) + 1));
      continue;
    }
    if (at_end) break;
    rows.append(row(Entry{it->earnings, it->nick, it->id, store.find(it->id)}, static_cast<int>(rows.size()) + 1));
    ++it;
  }
  const qint64 total = static_cast<qint64>(tree ? tree->size() : 0) + (added ? 1 : 0);
  return _reply(scope, ask, rows, mine, total, now, viewer);
}

WeeklyIndex& ServerWeekly::_kept(const Ask& ask, int most, int placing) {
  ServerStore& store = _hub->store();
  if (!_index || _indexed != &store || !_index->attached()) {
    if (_index) _walks_before += _index->walks();
    _index = std::make_unique<WeeklyIndex>(&store, may_rank, [](const QJsonObject& p) {
      const auto [week, earned] = record_of(p);
      return WeeklyIndex::Earned{week, earned};
    });
    _indexed = &store;
  }
  // The leagues also follow the rules: thresholds changed at run time place profiles anew.
  const CompetitiveSystem* cs = _hub->competitive();
  const QString basis = ask.season + QLatin1Char('|') + QString::number(ask.fresh_rating, 'g', 17) + QLatin1Char('|') +
                        QString::number(cs ? cs->rules().generation() : 0);
  // The league of each rating met, kept while the basis holds: placing them all again meets every
  // rating once, not once a slice.
  if (basis != _names_basis) {
    _names_basis = basis;
    _league_names.clear();
  }
  _index->keep_up(
      basis, [&](const QJsonObject& p) { return _league_of(p, ask.season, ask.fresh_rating, &_league_names); }, most,
      placing);
  return *_index;
}

void ServerWeekly::file_boards(double now) {
  Ask ask;
  ask.week = week_of(now);
  _ask_basis(&ask);
  _kept(ask, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
  // The prizes' earners too: filed on the first payout, an hour after the start, they would hold
  // that frame for every profile.
  _prize_order();
}

void ServerWeekly::tick(double) {
  // Neither reads a store gone (a stop and a start in one process): the next use files anew.
  if (_earners && _earners->serves(&_hub->store()) && _earners->keep_up(KEEP_UP_PER_FRAME) && _due) {
    Due due = std::move(*_due);
    _due.reset();
    pay_last_week(due.now, std::move(due.paid));
  }
  // Filed at start; until then (a module without a start, as in tests) the first board files them.
  if (!_index || !_index->filed() || _indexed != &_hub->store() || !_index->attached()) return;
  Ask ask;
  ask.week = week_of(_hub->admin_now());
  _ask_basis(&ask);
  _kept(ask, KEEP_UP_PER_FRAME, PLACE_PER_FRAME);
}

qsizetype ServerWeekly::leagues_behind() const {
  return _index ? _index->replacing() : 0;
}

int ServerWeekly::board_walks() const {
  return _walks_before + (_index ? _index->walks() : 0);
}

// ---------------------------------------------------------------- payout

const QJsonObject& ServerWeekly::_payouts() {
  const QString dir = _hub->store().dir();
  if (_paid_weeks_dir != dir) {
    _paid_weeks_dir = dir;
    _paid_weeks = QJsonObject();
    QByteArray bytes;
    if (read_file(dir + QLatin1Char('/') + PAYOUTS_FILE, &bytes)) json::parse_object(bytes, &_paid_weeks);
  }
  return _paid_weeks;
}

QStringList ServerWeekly::payout_keys(const QJsonObject& p) {
  if (flagged(p, "banned") || p.contains(QStringLiteral("expired"))) return {};
  // Either record may hold the week paid; which one counts is decided when it is paid.
  QStringList keys;
  for (const QString& record : {K_WEEKLY, K_LAST}) {
    const QJsonObject r = p.value(record).toObject();
    if (p.contains(record) && json::i64(r, K_EARNINGS) > 0)
      keys.append(QStringLiteral("earned:%1").arg(json::integer(r, K_WEEK)));
  }
  return keys;
}

qint64 ServerWeekly::paid_earnings(const QJsonObject& p, int week) {
  const QJsonObject w = p.value(K_WEEKLY).toObject();
  if (p.contains(K_WEEKLY) && json::integer(w, K_WEEK) == week) return json::i64(w, K_EARNINGS);
  const QJsonObject l = p.value(K_LAST).toObject();
  if (p.contains(K_LAST) && json::integer(l, K_WEEK) == week) return json::i64(l, K_EARNINGS);
  return 0;
}

namespace {
// The weeks a profile stands in for the prizes, with its earnings there.
std::vector<std::pair<int, qint64>> prize_weeks(const QJsonObject& p) {
  std::vector<std::pair<int, qint64>> out;
  if (flagged(p, "banned") || p.contains(QStringLiteral("expired"))) return out;
  for (const QString& record : {K_WEEKLY, K_LAST}) {
    if (!p.contains(record)) continue;
    const int week = json::integer(p.value(record).toObject(), K_WEEK);
    if (!out.empty() && out.front().first == week) continue;
    const qint64 e = ServerWeekly::paid_earnings(p, week);
    if (e > 0) out.emplace_back(week, e);
  }
  return out;
}

QJsonArray podium_rows(const std::vector<PrizeIndex::Key>& keys) {
  QJsonArray out;
  for (const PrizeIndex::Key& k : keys) out.append(QJsonObject{{K_PLAYER_ID, k.id}, {K_EARNINGS, k.earnings}});
  return out;
}
}  // namespace

PrizeIndex& ServerWeekly::_prize_order() {
  ServerStore& store = _hub->store();
  if (!_earners || !_earners->serves(&store)) {
    _earners = std::make_unique<PrizeIndex>(&store, prize_weeks);
    _earners->keep_up(0);
  }
  return *_earners;
}

QJsonArray ServerWeekly::podium(int week, int n) {
  PrizeIndex& order = _prize_order();
  order.keep_up(std::numeric_limits<int>::max());
  return podium_rows(order.first(week, n));
}

QJsonArray ServerWeekly::podium_scan(int week, int n) const {
  std::vector<PrizeIndex::Key> pool;
  _hub->store().for_each([&](const QString& id, const QJsonObject& p) {
    if (flagged(p, "banned") || p.contains(QStringLiteral("expired"))) return;
    const qint64 e = paid_earnings(p, week);
    if (e > 0) pool.push_back(PrizeIndex::Key{e, id});
  });
  std::sort(pool.begin(), pool.end(), PrizeIndex::Less());
  if (pool.size() > static_cast<size_t>(n)) pool.resize(static_cast<size_t>(n));
  return podium_rows(pool);
}

void ServerWeekly::pay_last_week(double now, std::function<void(const QJsonArray&)> paid) {
  ServerStore& store = _hub->store();
  // Step 1. The week before this one, unless it was paid or its payout awaits the writer.
  const int last = week_of(now) - 7;
  const QString key = QString::number(last);
  if (_payouts().contains(key) || _recording.contains(key)) return;

  // A payout of this week already waiting for the frames is the one that pays it.
  if (_due && week_of(_due->now) == week_of(now)) return;

  // Steps 2 and 3. Everyone who earned that week, computer players and test accounts too, kept in
  // order as results arrive. Equal earnings go by player id: a rerun must give every place to the
  // same player. A burst of changes too large for this frame is taken in by the next ones first.
  PrizeIndex& order = _prize_order();
  if (!order.keep_up(READ_MOST)) {
    _due = Due{now, std::move(paid)};
    return;
  }
  _due.reset();
  const std::vector<PrizeIndex::Key> pool = order.first(last, 3);

  // Step 4. The first three places.
  const QJsonArray prizes = _prizes();
  const QString paid_prefix = QStringLiteral("weekly:%1:").arg(last);
  QJsonArray winners;
  for (size_t i = 0; i < std::min<size_t>(pool.size(), 3); ++i) {
    const int place = static_cast<int>(i) + 1;
    const PrizeIndex::Key& e = pool[i];
    ProfileEdit p = store.change(e.id);
    if (!p) continue;
    qint64 gems = json::to_i64(prizes.at(static_cast<qint64>(i)));
    // A player is paid once a week whatever its place: a rerun after a lost save finds its row.
    bool paid_before = false;
    if (const std::optional<Ledger> rows = store.ledger(e.id, Currency::GEMS)) {
      for (const LedgerRow& row : rows->rows) {
        if (!row.id.startsWith(paid_prefix)) continue;
        paid_before = true;
        gems = row.delta.value_or(0);
        break;
      }
    }
    p->insert(K_LAST, QJsonObject{{K_WEEK, last}, {K_EARNINGS, e.earnings}, {K_POSITION, place}, {K_GEMS, gems}});
    if (!paid_before && gems > 0 &&
        p.credit(Currency::GEMS, gems, QStringLiteral("weekly_prize"),
                 QStringLiteral("weekly:%1:%2").arg(last).arg(place)) == Money::DONE) {
      QJsonArray notices = p->value(QStringLiteral("notices")).toArray();
      notices.append(QStringLiteral("Parabéns! Ficaste em %1.º lugar no ranking mundial da semana e ganhaste %2 gemas.")
                         .arg(place)
                         .arg(gems));
      p->insert(QStringLiteral("notices"), notices);
    }
    p.commit();
    winners.append(QJsonObject{{K_PLAYER_ID, e.id}, {K_POSITION, place}, {K_GEMS, gems}});
  }

  // Step 5. The week counts as paid only once the profiles are on disk.
  const QJsonObject entry{{QStringLiteral("paid_at"), now}, {QStringLiteral("winners"), winners}};
  _recording.insert(key);
  save([this, key, entry, winners, paid](bool saved) {
    if (!saved) {
      _recording.remove(key);
      _hub->_log(QStringLiteral("weekly_payout_save_failed %1").arg(key));
      // Announced by the rerun that records the week, so nobody hears of a place twice.
      return;
    }
    _record_week(key, entry, winners, paid);
  });
}

void ServerWeekly::_record_week(const QString& key, const QJsonObject& entry, const QJsonArray& winners,
                                const std::function<void(const QJsonArray&)>& paid) {
  // Memory holds the week at once, so a payout recorded meanwhile writes it too: its profiles are on disk.
  _payouts();
  _paid_weeks.insert(key, entry);
  _hub->store().write_bytes(_paid_weeks_dir + QLatin1Char('/') + PAYOUTS_FILE, json::compact(_paid_weeks), true,
                            [this, key, winners, paid](bool written) {
                              _recording.remove(key);
                              if (!written) {
                                _paid_weeks.remove(key);
                                _hub->_log(QStringLiteral("weekly_payout_save_failed %1").arg(key));
                                return;
                              }
                              if (paid) paid(winners);
                            });
}

void ServerWeekly::run_payout() {
  pay_last_week(_hub->admin_now(), [this](const QJsonArray& winners) {
    for (const QJsonValue& v : winners) {
      const QJsonObject w = v.toObject();
      const QString id = w.value(K_PLAYER_ID).toString();
      _hub->_send_profile(id);
      _hub->club_post(
          id, QStringLiteral("ficou em %1.º lugar no ranking mundial da semana").arg(json::integer(w, K_POSITION)),
          QStringLiteral("podium"));
    }
    _hub->send_club_outbox();
  });
}

// ---------------------------------------------------------------- requests

bool ServerWeekly::handles(const QString& type) const {
  return type == msg::WEEKLY_RANKING;
}

void ServerWeekly::handle(Conn& c, const QJsonObject& m) {
  const QString scope = m.contains(field::SCOPE) ? json::str(m, field::SCOPE) : QStringLiteral("global");
  // A refusal is a reply of the same type, so the screen's handler sees it.
  _hub->_send(c, msg::make(msg::WEEKLY_RANKING, board(c.player_id, scope, _hub->admin_now())));
}

}  // namespace zbk::server
