#pragma once
// The weekly boards kept in order beside the store: every profile that may be
// ranked and earned in the week its `weekly` record holds, filed under that
// week by earnings, nickname and id, once over all and once per country and
// per league. A board reads the first rows of its week and counts the viewer's
// place instead of walking every profile.
//
// Filed by the profile's own week, a week that begins is already filed (with
// whoever earned in it so far), so the turn of a week, or a changed local
// time that moves it, reads other trees and walks nothing. Only the leagues
// hang on what lies outside the profiles (the season, a fresh record's rating,
// the thresholds): when those move, each earner is placed in its league again,
// a slice a frame from a cursor, and a changed profile always goes to the
// league of the rules of the moment.
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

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
  // Whether a profile may stand on a board at all; the week and earnings of its record; its league.
  using Eligible = std::function<bool(const QJsonObject&)>;
  struct Earned {
    int week = 0;
    qint64 earnings = 0;
  };
  using EarnedOf = std::function<Earned(const QJsonObject&)>;
  using LeagueOf = std::function<QString(const QJsonObject&)>;

  WeeklyIndex(ServerStore* store, Eligible eligible, EarnedOf earned);

  // Brings the index up to date: the first call files every profile; later ones take in at most
  // `most` changed profiles and, when the leagues' `basis` (the season, what a fresh record rates,
  // the thresholds) moved, place at most `placing` earners in their league again. True when
  // nothing is left for later calls.
  bool keep_up(const QString& basis, const LeagueOf& league_of, int most, int placing);
  bool filed() const { return _built; }
  // Earners whose league was placed under an older basis and is yet to be placed again.
  qsizetype replacing() const {
    return _refile_at < _slots.size() ? static_cast<qsizetype>(_slots.size() - _refile_at) : 0;
  }
  // How many times it walked every profile.
  int walks() const { return _walks; }
  // False once the store it reads is gone.
  bool attached() const { return _reader.attached(); }
  // nullptr: nobody on that board of that week.
  const Tree* global(int week) const;
  const Tree* country(int week, const QString& country) const;
  const Tree* league(int week, const QString& league) const;

 private:
  struct Item {
    Key key;
    int week = 0;
    QString country;
    QString league;
    quint64 basis = 0;  // the basis its league was placed under
  };
  struct Week {
    Tree global;
    std::map<QString, Tree> countries;
    std::map<QString, Tree> leagues;
  };
  void put(const QString& id, const LeagueOf& league_of);
  void drop(const QString& id);
  // Places the earner of a slot in the league of the current basis.
  void replace(Item& item, const LeagueOf& league_of);
  const Week* week(int w) const;

  ServerStore* _store;
  ProfileFeed::Reader _reader;
  Eligible _eligible;
  EarnedOf _earned;
  bool _built = false;
  int _walks = 0;
  QString _basis_text;
  quint64 _basis = 0;  // moves with every change of the basis
  // The items in slots that stay where they are while others come and go, so the cursor that
  // places leagues again walks them without a list of its own; a free slot has an empty id.
  std::vector<Item> _slots;
  std::vector<size_t> _free;
  QHash<QString, size_t> _slot_of;
  std::map<int, Week> _weeks;
  size_t _refile_at = 0;  // the next slot to place again; past the end: none
};

}  // namespace zbk::server

namespace zbk::server {

// The earners of each week as the weekly prizes rank them, kept beside the store: a profile is
// filed under every week it earned in (as the payout reads its `weekly` and `weekly_last`), by
// earnings descending and then id, so the payout reads a week's first places instead of ranking
// every earner in the frame that pays them.
class PrizeIndex {
 public:
  struct Key {
    qint64 earnings = 0;
    QString id;
  };
  struct Less {
    bool operator()(const Key& a, const Key& b) const {
      return a.earnings != b.earnings ? a.earnings > b.earnings : a.id < b.id;
    }
  };
  // The weeks a profile earned in and its earnings there, as the payout counts them.
  using EarnedIn = std::function<std::vector<std::pair<int, qint64>>(const QJsonObject&)>;

  PrizeIndex(ServerStore* store, EarnedIn earned_in);
  // Whether this index reads `store` and is still fed by it.
  bool serves(const ServerStore* store) const { return _store == store && _reader.attached(); }
  // The first call files every profile; later ones take in at most `most` changed profiles.
  // True when nothing is left for later calls.
  bool keep_up(int most);
  // The first `n` of a week, in order.
  std::vector<Key> first(int week, int n) const;

 private:
  void drop(const QString& id);
  void put(const QString& id, std::vector<std::pair<int, qint64>> weeks);

  ServerStore* _store;
  ProfileFeed::Reader _reader;
  EarnedIn _earned_in;
  bool _built = false;
  QHash<QString, std::vector<std::pair<int, qint64>>> _filed;
  std::map<int, std::set<Key, Less>> _weeks;
};

}  // namespace zbk::server
