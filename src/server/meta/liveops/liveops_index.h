#pragma once
// What event closing needs of every profile, kept up to date from the store's
// feed of changed profiles rather than read from all of them at each pass: each
// profile's event states (points, the time they were reached, closed or not,
// the milestones given), whether it holds a reward to recover, the definition
// copies the states carry, and each event's ranking kept sorted.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "server/store/profile_feed.h"

namespace zbk::server {

class ServerStore;

class LiveOpsIndex {
 public:
  // One ranking row, as the ranking of an event builds it.
  struct Row {
    qint64 points = 0;
    double at = 0;
    QString player_id;
    QString nickname;
  };
  struct State {
    QString event;
    qint64 value = 0;
    double at = 0;
    bool closed = false;
    bool row = false;       // in the event's ranking
    QJsonArray milestones;  // given
    // The state as last read, and whether it held a reward to recover (-1: not judged): a profile
    // read again judges only the states that changed.
    QJsonObject json;
    qint8 due = -1;
  };
  struct Entry {
    quint64 serial = 0;
    bool ranked = false;
    bool due = false;
    QString nickname;
    std::vector<State> states;
    const State* state(const QString& event) const;
  };

  explicit LiveOpsIndex(ServerStore* store);
  // Each event's second order points into its first.
  LiveOpsIndex(const LiveOpsIndex&) = delete;
  LiveOpsIndex& operator=(const LiveOpsIndex&) = delete;
  // Brings the index up to date with the store, one profile at a time until `out_of_time` (asked
  // after each); true once up to date.
  bool refresh(const std::function<bool()>& out_of_time = {});
  // For a request: the index built if it is not yet, `player_id`'s own profile taken in ahead of
  // its turn and at most `most` of the other changed ones, the rest left to the frames. A request
  // after a burst of changes (a closing touches every participant) must not take them all in its
  // frame, while its viewer still finds their own latest points.
  void refresh_for(const QString& player_id, int most);
  static constexpr int READ_MOST = 64;
  const Entry* entry(const QString& player_id) const;
  // The definition copies of the states: each event's from the earliest profile holding one, the
  // events in the order those profiles were added.
  void copies(QStringList* order, QHash<QString, QJsonObject>* defs) const;
  // The profiles holding a reward to recover, in the store's order.
  QStringList due() const;
  // The event's ranking one row at a time, best first by points, then (`earliest`) the earlier
  // time, then the id: the first row after `after` (nullptr: the first of all); false past the
  // last. Both orders are kept sorted, so a walk costs a lookup a row.
  bool next_row(const QString& event, const Row* after, Row* out, bool earliest = true) const;
  // How many rows the event's ranking holds, and their points summed (held at the bound).
  qsizetype row_count(const QString& event) const;
  qint64 total(const QString& event, qint64 bound) const;
  // Some ranked row of the event is not closed.
  bool open_rows(const QString& event) const;

 private:
  struct Order {
    bool operator()(const Row& a, const Row& b) const {
      if (a.points != b.points) return a.points > b.points;
      if (a.at != b.at) return a.at < b.at;
      return a.player_id < b.player_id;
    }
  };
  // Points, then the id: the order of a ranking without the time's tie-break.
  struct ByPoints {
    using is_transparent = void;
    static bool less(const Row& a, const Row& b) {
      if (a.points != b.points) return a.points > b.points;
      return a.player_id < b.player_id;
    }
    bool operator()(const Row* a, const Row* b) const { return less(*a, *b); }
    bool operator()(const Row* a, const Row& b) const { return less(*a, b); }
    bool operator()(const Row& a, const Row* b) const { return less(a, *b); }
  };
  struct Event {
    // By the holder's serial: the state's place among the holder's and the copy.
    std::map<quint64, std::pair<int, QJsonObject>> copies;
    std::set<Row, Order> rows;
    std::set<const Row*, ByPoints> by_points;  // the same rows
    __int128 sum = 0;
    int open = 0;
  };
  void put(const QString& player_id);
  // Takes the profile out; its states go to `states` when given.
  void drop(const QString& player_id, std::vector<State>* states = nullptr);

  ServerStore* _store;
  ProfileFeed::Reader _reader;
  bool _built = false;
  QStringList _building;
  qsizetype _build_at = 0;
  QHash<QString, Entry> _entries;
  QHash<QString, Event> _events;
  std::map<quint64, QString> _due;
};

}  // namespace zbk::server
