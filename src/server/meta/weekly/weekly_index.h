#pragma once
// The weekly boards kept in order beside the store: every profile that earned in
// the week and may be ranked, by earnings, nickname and id, once over all and
// once per country and per league, brought up to date from the store's feed of
// changed profiles when a board is asked for. A board then reads its first rows
// and counts the viewer's place instead of walking every profile.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <map>

#include "server/store/profile_feed.h"

namespace zbk::server {

class ServerStore;

class WeeklyIndex {
 public:
  struct Key {
    qint64 earnings = 0;
    QString nick;  // lower case
    QString id;
  };
  // Earnings descending, then nickname in lower case; the id only makes the order total.
  struct Less {
    bool operator()(const Key& a, const Key& b) const {
      if (a.earnings != b.earnings) return a.earnings > b.earnings;
      if (a.nick != b.nick) return a.nick < b.nick;
      return a.id < b.id;
    }
  };
  // Counts the rows before a key in logarithmic time: the viewer's place on a board of thousands.
  using Tree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, Less, __gnu_pbds::rb_tree_tag,
                                __gnu_pbds::tree_order_statistics_node_update>;
  // Whether a profile may stand on a board at all; its earnings in `week`; its league.
  using Eligible = std::function<bool(const QJsonObject&)>;
  using Earnings = std::function<qint64(const QJsonObject&, int week)>;
  using LeagueOf = std::function<QString(const QJsonObject&)>;

  WeeklyIndex(ServerStore* store, Eligible eligible, Earnings earnings);
  // Up to date with the store for `week` and the leagues of `basis` (the season and what a fresh
  // record rates); another week or basis builds it again, walking every profile.
  void refresh(int week, const QString& basis, const LeagueOf& league_of);
  // How many times it walked every profile.
  int walks() const { return _walks; }
  // False once the store it reads is gone.
  bool attached() const { return _reader.attached(); }
  const Tree& global() const { return _global; }
  // nullptr: nobody of that country or league is on the board.
  const Tree* country(const QString& country) const;
  const Tree* league(const QString& league) const;

 private:
  struct Item {
    Key key;
    QString country;
    QString league;
  };
  void put(const QString& id, const LeagueOf& league_of);
  void drop(const QString& id);

  ServerStore* _store;
  ProfileFeed::Reader _reader;
  Eligible _eligible;
  Earnings _earnings;
  bool _built = false;
  int _walks = 0;
  int _week = 0;
  QString _basis;
  QHash<QString, Item> _items;
  Tree _global;
  std::map<QString, Tree> _countries;
  std::map<QString, Tree> _leagues;
};

}  // namespace zbk::server
