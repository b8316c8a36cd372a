#include "server/meta/weekly/weekly_index.h"

#include "server/store/server_store.h"

namespace zbk::server {

WeeklyIndex::WeeklyIndex(ServerStore* store, Eligible eligible, EarnedOf earned)
    : _store(store), _reader(&store->feed()), _eligible(std::move(eligible)), _earned(std::move(earned)) {}

bool WeeklyIndex::keep_up(int week, const QString& basis, const LeagueOf& league_of, int most) {
  QString id;
  if (!_built) {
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
    ++_basis;
    // Every earner again, this week's first: the boards asked for now are right soonest.
    _refile.clear();
    _refile_at = 0;
    _refile.reserve(static_cast<size_t>(_items.size()));
    if (const Week* w = this->week(week))
      for (const Key& k : w->global) _refile.push_back(k.id);
    for (auto it = _items.cbegin(); it != _items.cend(); ++it)
      if (it->week != week) _refile.push_back(it.key());
  }
  // What changed is put under the current basis, so it needs no second placing.
  for (int n = 0; n < most && _reader.take(&id); ++n) {
    drop(id);
    put(id, league_of);
  }
  for (int n = 0; n < most && _refile_at < _refile.size(); ++n) replace(_refile[_refile_at++], league_of);
  if (_refile_at >= _refile.size() && !_refile.empty()) {
    _refile = {};
    _refile_at = 0;
  }
  return _reader.empty() && _refile.empty();
}

const WeeklyIndex::Week* WeeklyIndex::week(int w) const {
  const auto it = _weeks.find(w);
  return it == _weeks.end() ? nullptr : &it->second;
}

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

void WeeklyIndex::drop(const QString& id) {
  const auto it = _items.find(id);
  if (it == _items.end()) return;
  const Item& item = *it;
  const auto w = _weeks.find(item.week);
  if (w != _weeks.end()) {
    w->second.global.erase(item.key);
    erase_from(w->second.countries, item.country, item.key);
    erase_from(w->second.leagues, item.league, item.key);
    if (w->second.global.empty()) _weeks.erase(w);
  }
  _items.erase(it);
}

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
  _items.insert(id, std::move(item));
}

void WeeklyIndex::replace(const QString& id, const LeagueOf& league_of) {
  const auto it = _items.find(id);
  if (it == _items.end() || it->basis == _basis) return;
  const QJsonObject* p = _store->find(id);
  // A profile gone is dropped when its change is taken.
  if (!p) return;
  Item& item = *it;
  item.basis = _basis;
  QString league = league_of(*p);
  if (league == item.league) return;
  Week& w = _weeks[item.week];
  erase_from(w.leagues, item.league, item.key);
  w.leagues[league].insert(item.key);
  item.league = std::move(league);
}

}  // namespace zbk::server
