#include "server/meta/weekly/weekly_index.h"

#include "server/store/server_store.h"

namespace zbk::server {

WeeklyIndex::WeeklyIndex(ServerStore* store, Eligible eligible, Earnings earnings)
    : _store(store), _reader(&store->feed()), _eligible(std::move(eligible)), _earnings(std::move(earnings)) {}

void WeeklyIndex::refresh(int week, const QString& basis, const LeagueOf& league_of) {
  QString id;
  if (!_built || week != _week || basis != _basis) {
    _items.clear();
    _global.clear();
    _countries.clear();
    _leagues.clear();
    while (_reader.take(&id)) {
    }
    _week = week;
    _basis = basis;
    _built = true;
    ++_walks;
    for (const QString& each : _store->player_ids()) put(each, league_of);
    return;
  }
  while (_reader.take(&id)) {
    drop(id);
    put(id, league_of);
  }
}

const WeeklyIndex::Tree* WeeklyIndex::country(const QString& country) const {
  const auto it = _countries.find(country);
  return it == _countries.end() ? nullptr : &it->second;
}

const WeeklyIndex::Tree* WeeklyIndex::league(const QString& league) const {
  const auto it = _leagues.find(league);
  return it == _leagues.end() ? nullptr : &it->second;
}

void WeeklyIndex::drop(const QString& id) {
  const auto it = _items.find(id);
  if (it == _items.end()) return;
  const Item& item = *it;
  _global.erase(item.key);
  const auto erase_from = [&item](std::map<QString, Tree>& trees, const QString& name) {
    const auto t = trees.find(name);
    if (t == trees.end()) return;
    t->second.erase(item.key);
    if (t->second.empty()) trees.erase(t);
  };
  erase_from(_countries, item.country);
  erase_from(_leagues, item.league);
  _items.erase(it);
}

void WeeklyIndex::put(const QString& id, const LeagueOf& league_of) {
  const QJsonObject* p = _store->find(id);
  if (!p) return;
  const qint64 e = _earnings(*p, _week);
  // Only earners are ranked by others; a viewer without earnings is placed by the board itself.
  if (e <= 0 || !_eligible(*p)) return;
  Item item{Key{e, p->value(QStringLiteral("nickname")).toString().toLower(), id},
            p->value(QStringLiteral("country")).toString(), league_of(*p)};
  _global.insert(item.key);
  _countries[item.country].insert(item.key);
  _leagues[item.league].insert(item.key);
  _items.insert(id, std::move(item));
}

}  // namespace zbk::server
