/*
 * Keeps a digest of each profile's event states and, for each event, two sorted rankings, a point
 * sum, a count of open rows and the definition copies. put is the one way in: it drops all that
 * the profile contributed before, then adds what the store holds now. refresh builds from the full
 * list of players and then follows the feed of changes, while refresh_for takes a small share for
 * one request. The reading methods answer from what has been taken in so far.
 */
#include "server/meta/liveops/liveops_index.h"

#include <algorithm>

#include "core/json_util.h"
#include "server/meta/liveops/liveops_campaigns.h"
#include "server/meta/liveops/liveops_lifecycle.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace {
const QString K_LIVEOPS = QStringLiteral("liveops");
const QString K_DEFINITION = QStringLiteral("definition");
}  // namespace

const LiveOpsIndex::State* LiveOpsIndex::Entry::state(const QString& event) const {
  for (const State& s : states)
    if (s.event == event) return &s;
  return nullptr;
}

LiveOpsIndex::LiveOpsIndex(ServerStore* store) : _store(store), _reader(&store->feed()) {}

// Can be called again after a false: the list and _build_at keep the place, so a build stopped
// after 300 profiles goes on with the next one. The clock is asked after a put, so each call gets
// at least one profile done.
bool LiveOpsIndex::refresh(const std::function<bool()>& out_of_time) {
  if (!_built) {
    if (_build_at == 0 && _building.isEmpty()) {
      _building = _store->player_ids();
      // Grown once here rather than rehashed at some later frame.
      _entries.reserve(_building.size() + _building.size() / 4);
      _reader.reserve(_building.size() + _building.size() / 4);
    }
    while (_build_at < _building.size()) {
      put(_building[_build_at++]);
      if (out_of_time && out_of_time()) return false;
    }
    _building.clear();
    _built = true;
  }
  QString id;
  while (_reader.take(&id)) {
    put(id);
    // The profile just taken may have been the last one, and then the index is up to date although
    // time ran out.
    if (out_of_time && out_of_time()) return _reader.empty();
  }
  return true;
}

void LiveOpsIndex::refresh_for(const QString& player_id, int most) {
  if (!_built) {
    refresh();
    return;
  }
  // Taken again at its turn in the feed: a second put of the same profile changes nothing.
  if (!player_id.isEmpty()) put(player_id);
  QString id;
  // The limit is tested before take, so no id is taken from the feed without being put.
  for (int n = 0; n < most && _reader.take(&id); ++n) put(id);
}

// The pointer leads into the hash, so it must not be kept across a refresh, which may move or
// remove entries.
const LiveOpsIndex::Entry* LiveOpsIndex::entry(const QString& player_id) const {
  const auto it = _entries.constFind(player_id);
  return it == _entries.cend() ? nullptr : &*it;
}

void LiveOpsIndex::drop(const QString& player_id, std::vector<State>* states) {
  const auto it = _entries.find(player_id);
  if (it == _entries.end()) return;
  const Entry& e = *it;
  for (const State& s : e.states) {
    const auto ev = _events.find(s.event);
    if (ev == _events.end()) continue;
    ev->copies.erase(e.serial);
    if (s.row) {
      // The row is found by the values kept in the entry, not by the profile's present ones, which
      // may have changed already.
      const auto row = ev->rows.find(Row{s.value, s.at, player_id, e.nickname});
      if (row != ev->rows.end()) {
        // by_points compares through pointers into rows, so its element has to go first; the other
        // order would leave it reading a freed row.
        ev->by_points.erase(&*row);
        ev->rows.erase(row);
      }
      ev->sum -= s.value;
      if (!s.closed) --ev->open;
    }
  }
  if (e.due) _due.erase(e.serial);
  if (states) *states = std::move(it->states);
  _entries.erase(it);
}

void LiveOpsIndex::put(const QString& player_id) {
  std::vector<State> before;
  // The old states are kept to reuse their verdicts below. A profile that has left the store, or
  // has no states now, ends as dropped.
  drop(player_id, &before);
  const QJsonObject* p = _store->find(player_id);
  if (!p) return;
  const QJsonValue states = p->value(K_LIVEOPS);
  if (!states.isObject()) return;
  const QJsonObject all = states.toObject();
  if (all.isEmpty()) return;
  Entry e;
  e.serial = _store->insertion_serial(player_id);
  e.nickname = json::str(*p, QStringLiteral("nickname"));
  e.ranked = LiveOpsCampaigns::ranked_profile(*p);
  e.states.reserve(static_cast<size_t>(all.size()));
  int place = 0;
  for (auto it = all.begin(); it != all.end(); ++it, ++place) {
    if (!it.value().isObject()) continue;
    const QJsonObject st = it.value().toObject();
    State s;
    s.event = it.key();
    s.value = json::i64(st, QStringLiteral("value"));
    s.at = json::real(st, QStringLiteral("points_at"));
    s.closed = st.value(QStringLiteral("closed")).toBool();
    s.milestones = st.value(QStringLiteral("milestones")).toArray();
    s.row = e.ranked && s.value > 0;
    s.json = st;
    // needs_recovery reads nothing but the state, so an equal state keeps its verdict and the
    // mission trees are not walked again.
    for (const State& b : before)
      if (b.event == s.event && b.due >= 0 && b.json == st) s.due = b.due;
    // One state to recover is enough for the profile, so those after it stay unjudged: not due,
    // due, unseen gives 0, 1, -1. An unjudged one is looked at when a later put finds none due
    // before it.
    if (s.due < 0 && !e.due) s.due = LiveOpsLifecycle::needs_recovery(st) ? 1 : 0;
    if (s.due == 1) e.due = true;
    Event& ev = _events[s.event];
    const QJsonObject d = st.value(K_DEFINITION).toObject();
    if (!d.isEmpty() && !json::str(d, QStringLiteral("id")).isEmpty())
      ev.copies.emplace(e.serial, std::make_pair(place, d));
    if (s.row) {
      const auto row = ev.rows.insert(Row{s.value, s.at, player_id, e.nickname});
      // Set nodes stay where they are as others come and go, so the address holds until drop
      // erases the row.
      if (row.second) ev.by_points.insert(&*row.first);
      ev.sum += s.value;
      if (!s.closed) ++ev.open;
    }
    e.states.push_back(std::move(s));
  }
  if (e.due) _due.emplace(e.serial, player_id);
  _entries.insert(player_id, std::move(e));
}

void LiveOpsIndex::copies(QStringList* order, QHash<QString, QJsonObject>* defs) const {
  // As a walk over the profiles in order finds them: each event's copy from the first profile
  // holding one, the events in the order found, a profile's own in the order it keeps them.
  std::vector<std::pair<std::pair<quint64, int>, QJsonObject>> first;
  for (auto it = _events.cbegin(); it != _events.cend(); ++it) {
    if (it->copies.empty()) continue;
    const auto& [serial, copy] = *it->copies.begin();
    first.push_back({{serial, copy.first}, copy.second});
  }
  // Sorts by serial, then place: (7, 1), (3, 2), (7, 0) become (3, 2), (7, 0), (7, 1).
  std::sort(first.begin(), first.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [at, d] : first) {
    const QString id = json::str(d, QStringLiteral("id"));
    if (!defs->contains(id)) order->append(id);
    defs->insert(id, d);
  }
}

QStringList LiveOpsIndex::due() const {
  QStringList out;
  out.reserve(static_cast<qsizetype>(_due.size()));
  for (const auto& [serial, pid] : _due) out.append(pid);
  return out;
}

bool LiveOpsIndex::next_row(const QString& event, const Row* after, Row* out, bool earliest) const {
  const auto it = _events.constFind(event);
  if (it == _events.cend()) return false;
  if (!earliest) {
    // upper_bound does not need the row itself to be there still. With equal points, b at time 10
    // comes before a at time 20 in rows, but after it in by_points.
    const auto at = after ? it->by_points.upper_bound(*after) : it->by_points.begin();
    if (at == it->by_points.end()) return false;
    *out = **at;
    return true;
  }
  const auto at = after ? it->rows.upper_bound(*after) : it->rows.begin();
  if (at == it->rows.end()) return false;
  *out = *at;
  return true;
}

qsizetype LiveOpsIndex::row_count(const QString& event) const {
  const auto it = _events.constFind(event);
  return it == _events.cend() ? 0 : static_cast<qsizetype>(it->rows.size());
}

qint64 LiveOpsIndex::total(const QString& event, qint64 bound) const {
  const auto it = _events.constFind(event);
  if (it == _events.cend()) return 0;
  // The sum has 128 bits because several 64-bit values can exceed 64, so it is compared with the
  // bound before it is narrowed.
  return it->sum >= bound ? bound : static_cast<qint64>(it->sum);
}

bool LiveOpsIndex::open_rows(const QString& event) const {
  const auto it = _events.constFind(event);
  return it != _events.cend() && it->open > 0;
}

}  // namespace zbk::server
