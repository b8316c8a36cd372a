/*
 * Keeps earners in order for the weekly boards and the prize payout, so that reading places needs
 * no walk over the profiles. Both indexes work alike: the first keep_up() files every profile, and
 * later calls take changed ids from the store's feed, a limited number at a time. A changed
 * profile is taken out under the values it was filed with and filed again from its present ones.
 * Readers see the state of the last keep_up(), which returns false while work is left.
 */
#include "server/meta/weekly/weekly_index.h"

#include "server/store/server_store.h"

namespace zbk::server {

WeeklyIndex::WeeklyIndex(ServerStore* store, Eligible eligible, EarnedOf earned)
    : _store(store), _reader(&store->feed()), _eligible(std::move(eligible)), _earned(std::move(earned)) {}

bool WeeklyIndex::keep_up(const QString& basis, const LeagueOf& league_of, int most, int placing) {
  QString id;
  if (!_built) {
    // The walk below reads every profile as it stands, so changes queued before it would only be
    // filed twice. This first call ignores both limits.
    _reader.skip_all();
    _basis_text = basis;
    ++_basis;
    _built = true;
    ++_walks;
    for (const QString& each : _store->player_ids()) put(each, league_of);
    return true;
  }
  if (basis != _basis_text) {
    _basis_text = basis;
    // Raising the number makes every filed item stale at once without touching any; the cursor
    // then visits the slots from the start.
    ++_basis;
    _refile_at = 0;
  }
  // What changed is put under the current basis, so it needs no second placing.
  for (int n = 0; n < most && _reader.take(&id); ++n) {
    drop(id);
    put(id, league_of);
  }
  // Only items really placed count against `placing`; free slots and items already under this
  // basis are passed over. With 500 stale items and a share of 192, three calls place 192, 192 and
  // 116.
  for (int n = 0; n < placing && _refile_at < _slots.size(); ++_refile_at) {
    Item& item = _slots[_refile_at];
    if (item.key.id.isEmpty() || item.basis == _basis) continue;
    replace(item, league_of);
    ++n;
  }
  return _reader.empty() && _refile_at >= _slots.size();
}

const WeeklyIndex::Week* WeeklyIndex::week(int w) const {
  const auto it = _weeks.find(w);
  return it == _weeks.end() ? nullptr : &it->second;
}

// The pointer is good until the next keep_up(), which may remove a tree that has become empty.
const WeeklyIndex::Tree* WeeklyIndex::global(int w) const {
  const Week* at = week(w);
  return at ? &at->global : nullptr;
}

const WeeklyIndex::Tree* WeeklyIndex::country(int w, const QString& country) const {
  const Week* at = week(w);
  if (!at) return nullptr;
  const auto it = at->countries.find(country);
  return it == at->countries.end() ? nullptr : &it->second;
}

const WeeklyIndex::Tree* WeeklyIndex::league(int w, const QString& league) const {
  const Week* at = week(w);
  if (!at) return nullptr;
  const auto it = at->leagues.find(league);
  return it == at->leagues.end() ? nullptr : &it->second;
}

namespace {
void erase_from(std::map<QString, WeeklyIndex::Tree>& trees, const QString& name, const WeeklyIndex::Key& key) {
  const auto t = trees.find(name);
  if (t == trees.end()) return;
  t->second.erase(key);
  if (t->second.empty()) trees.erase(t);
}
}  // namespace

// The key, country and league come from the stored item, since the profile may already hold new
// values that would miss the old entries.
void WeeklyIndex::drop(const QString& id) {
  const auto at = _slot_of.find(id);
  if (at == _slot_of.end()) return;
  Item& item = _slots[*at];
  const auto w = _weeks.find(item.week);
  if (w != _weeks.end()) {
    w->second.global.erase(item.key);
    erase_from(w->second.countries, item.country, item.key);
    erase_from(w->second.leagues, item.league, item.key);
    // Each key in a country or league tree is also in the global one, so an empty global tree
    // means the whole week is empty.
    if (w->second.global.empty()) _weeks.erase(w);
  }
  // An empty id marks the slot as free for the placing loop.
  item = Item();
  _free.push_back(*at);
  _slot_of.erase(at);
}

// The id must not be filed already, or its older entry would stay in the trees; keep_up() calls
// drop() first.
void WeeklyIndex::put(const QString& id, const LeagueOf& league_of) {
  const QJsonObject* p = _store->find(id);
  if (!p) return;
  const Earned e = _earned(*p);
  // Only earners are ranked by others; a viewer without earnings is placed by the board itself.
  if (e.earnings <= 0 || !_eligible(*p)) return;
  Item item{Key{e.earnings, p->value(QStringLiteral("nickname")).toString().toLower(), id}, e.week,
            p->value(QStringLiteral("country")).toString(), league_of(*p), _basis};
  Week& w = _weeks[item.week];
  w.global.insert(item.key);
  w.countries[item.country].insert(item.key);
  w.leagues[item.league].insert(item.key);
  // Slots are reached by number, so growth of the vector leaves `_slot_of` valid.
  size_t slot = _slots.size();
  if (!_free.empty()) {
    slot = _free.back();
    _free.pop_back();
    _slots[slot] = std::move(item);
  } else {
    _slots.push_back(std::move(item));
  }
  _slot_of.insert(id, slot);
}

void WeeklyIndex::replace(Item& item, const LeagueOf& league_of) {
  const QJsonObject* p = _store->find(item.key.id);
  // A profile gone is dropped when its change is taken.
  if (!p) return;
  // Marked even if the league turns out the same, so the item isn't placed again under this basis.
  item.basis = _basis;
  QString league = league_of(*p);
  if (league == item.league) return;
  Week& w = _weeks[item.week];
  erase_from(w.leagues, item.league, item.key);
  w.leagues[league].insert(item.key);
  item.league = std::move(league);
}

}  // namespace zbk::server

namespace zbk::server {

PrizeIndex::PrizeIndex(ServerStore* store, EarnedIn earned_in)
    : _store(store), _reader(&store->feed()), _earned_in(std::move(earned_in)) {}

bool PrizeIndex::keep_up(int most) {
  if (!_built) {
    _reader.skip_all();
    _built = true;
    _store->for_each([this](const QString& id, const QJsonObject& p) { put(id, _earned_in(p)); });
    return true;
  }
  QString id;
  for (int n = 0; n < most && _reader.take(&id); ++n) {
    const QJsonObject* p = _store->find(id);
    std::vector<std::pair<int, qint64>> weeks = p ? _earned_in(*p) : std::vector<std::pair<int, qint64>>();
    // Most changes (a settlement of this week, a login) leave last week's earners as they were.
    const auto was = _filed.constFind(id);
    // A profile without earnings has no entry in `_filed`, so a missing entry equals an empty
    // list. If 300 filed for a week is now 350, the lists differ and the key is replaced.
    if (was == _filed.cend() ? weeks.empty() : *was == weeks) continue;
    drop(id);
    put(id, std::move(weeks));
  }
  return _reader.empty();
}

std::vector<PrizeIndex::Key> PrizeIndex::first(int week, int n) const {
  std::vector<Key> out;
  const auto w = _weeks.find(week);
  if (w == _weeks.end()) return out;
  for (auto it = w->second.begin(); it != w->second.end() && static_cast<int>(out.size()) < n; ++it) out.push_back(*it);
  return out;
}

void PrizeIndex::drop(const QString& id) {
  const auto it = _filed.find(id);
  if (it == _filed.end()) return;
  for (const auto& [week, earned] : *it) {
    const auto w = _weeks.find(week);
    if (w == _weeks.end()) continue;
    // The key is rebuilt from the filed earnings, which must match those it was inserted with.
    w->second.erase(Key{earned, id});
    if (w->second.empty()) _weeks.erase(w);
  }
  _filed.erase(it);
}

void PrizeIndex::put(const QString& id, std::vector<std::pair<int, qint64>> weeks) {
  if (weeks.empty()) return;
  for (const auto& [week, earned] : weeks) _weeks[week].insert(Key{earned, id});
  _filed.insert(id, std::move(weeks));
}

}  // namespace zbk::server
