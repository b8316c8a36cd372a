#pragma once
// The server's competitive layer, the store's one companion for ratings and
// seasons: the competitive state and its load (with the one-time migration that
// opens the first season), the per-season rating records kept in each profile,
// and the leaderboards derived from them.
//
// Boards are built in full once, when the system is made, and then kept from
// the store's feed of changed profiles: each changed player's row is taken out
// by binary search on the row as it was cached and the new one is put in at its
// place, so a change to a few players costs no sort. Every `invalidate` bumps
// the revision (so every outstanding cursor goes stale); `invalidate()` also
// walks every profile again a slice a frame (`keep_up`), for what a profile
// alone does not say (new rules), and a new active season starts its boards
// empty, as nobody can hold a record of a season before it opens. The counts of
// the admin snapshot are kept beside the boards the same way.
//
// A season's end gives every player of the season its entry and prizes: with
// more of them than one slice holds, it is committed a slice a frame (keep_up),
// each slice one journalled commit of its players' profiles, the last one also
// ending the season and opening the next. Meanwhile the state's
// "season_closing" says which end is under way, the old season stays the
// active one (its boards answer) and no season is open to queues; a player's
// entry in `history` at the end's own time tells that its end is done, so after
// a restart the walk starts again and passes over those given theirs before.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "core/competitive_rules.h"
#include "server/match/match_ratings.h"
#include "server/store/profile_feed.h"
#include "server/store/settlement.h"
#include "server/store/store_companion.h"

namespace zbk::server {

class ServerStore;
struct ServerMatch;

class CompetitiveSystem : public StoreCompanion, public MatchRatings {
 public:
  static constexpr int STATE_VERSION = 1;
  static inline const QString UNPLACED = QStringLiteral("Em colocação");

  // Built once the store has loaded (its journals recovered): loads rules and state, runs the
  // migration when its marker is missing, and attaches itself to the store. A failure is left in
  // load_error() and in the store's, which refuses the start with it.
  explicit CompetitiveSystem(ServerStore* store);
  ~CompetitiveSystem() override;
  CompetitiveSystem(const CompetitiveSystem&) = delete;
  CompetitiveSystem& operator=(const CompetitiveSystem&) = delete;

  const QString& load_error() const { return _load_error; }
  CompetitiveRules& rules() { return _rules; }
  const CompetitiveRules& rules() const { return _rules; }

  // ---- state ----
  // The committed competitive state became `state`.
  void set_state(const QJsonObject& state);
  const QJsonObject& state() const { return _state; }
  static QJsonObject empty_state();
  static bool state_shape_ok(const QJsonObject& state);
  // The competitive clock: `now_override` when set, else the store's unix time.
  double now() const;
  double now_override = 0.0;

  // ---- seasons and profile records ----
  // The season with that id (the active one for ""), {} when none.
  QJsonObject season(const QString& id = QString()) const;
  // An active season whose end the competitive clock has not reached, and that is not ending.
  bool season_open() const;
  // A season's end is under way (see above): begun here, or recorded in the state for the season
  // still active (a record an older build carried past that season's end means nothing).
  bool closing() const;
  static inline const QString K_CLOSING = QStringLiteral("season_closing");
  // Adds the competitive parts a profile lacks.
  void ensure(QJsonObject& p) const;
  void init_profile(QJsonObject& p) const { ensure(p); }
  static QJsonObject empty_stats();
  QJsonObject initial() const;
  // The profile's record for the season (active for ""), created (soft reset) and stored when missing.
  QJsonObject rating(QJsonObject& p, const QString& id = QString()) const;
  static void _record_stats(QJsonObject& d, int rank, bool abandoned, bool draw);
  bool _eligible(const QJsonObject& p, const QString& season_id) const;
  // The progression level of the profile's total XP.
  int level(const QJsonObject* p) const;

  // ---- boards ----
  // Empty: a full rebuild; else these players are dirty.
  void invalidate(const QStringList& players = {});
  void invalidate_all() override { invalidate(); }
  void invalidate_player(const QString& player_id) { invalidate(QStringList{player_id}); }
  int revision() const { return _revision; }
  // Takes in the profiles changed since the last read, at most `most` of them (the rest follow
  // with keep_up): a request after a burst (a closing, a season's end) must not take them all in
  // its frame, while a season's end itself takes every one.
  void rebuild(int most = std::numeric_limits<int>::max());
  static constexpr int READ_MOST = 512;
  // The boards and the snapshot's counts made again from every profile at once, as at a start.
  void rebuild_all();
  // A frame's share of the work: up to `most` changed profiles and a quarter as many of a walk under way.
  void keep_up(int most = KEEP_UP_PER_FRAME);
  static constexpr int KEEP_UP_PER_FRAME = 256;
  // Whether a walk of every profile started by `invalidate()` is still under way.
  bool sweeping() const { return _sweep_at >= 0; }
  QJsonObject positions(const QString& player_id);
  QJsonObject public_data(const QJsonObject& p);
  QJsonObject leaderboard(const QString& player_id, const QString& scope, const QString& cursor = QString(),
                          int limit = 0);
  // The committed receipt with that id, {} when none.
  QJsonObject receipt(const QString& id) const;
  // Board sizes, for the snapshot and tests.
  int world_size() const { return static_cast<int>(_world.size()); }
  // Rows the last rebuild made, and how many rebuilds did any work (a read at the same revision does none).
  int rows_built() const { return _rows_built; }
  int rebuilds() const { return _rebuilds; }

  // ---- settlement and recovery ----
  static inline const QString CORRECTION_NOTICE = QStringLiteral("Resultado revisto por Fair Play.");
  // {ok true, duplicate, results} or {ok false, error}. `entries` [{player_id, rank, abandoned,
  // draw?, team?}]; `extra_patches` are further players whose changed profiles ride in the commit.
  QJsonObject settle(const QString& id, const QJsonArray& entries, bool ranked, const QString& season_id = QString(),
                     bool persist = true, const QStringList& extra_patches = {}, bool replay = false);
  // The same for the store's open settlement `s` of a finished match: the ratings, the season's
  // count and the receipt are added to it, and the store commits it. Its opening asked whether
  // the match was settled or cancelled before, so neither is asked here.
  QJsonObject settle(Settlement& s) override;
  // Records a starting match in `active_matches` with its seats' profiles (entries taken) under
  // the "start-" receipt; on success `m` gets `ranked` and `season_id`. Ranked only while a
  // season is open.
  bool register_match(ServerMatch& m, bool ranked) override;
  // Refunds every match a stop cut off; false refuses the start.
  bool recover_cancelled_matches();
  // Ratings as if the match had never counted: {ok true, patches, state} for the caller to commit.
  QJsonObject fraud_rebuild(const QString& match_id) override;

  // ---- seasons, rules and the admin snapshot ----
  // Item id -> catalogue item.
  using Catalogue = QHash<QString, QJsonObject>;
  // The season grant of live ops: (profile copy, item id, source).
  using Grant = std::function<void(QJsonObject& profile, const QString& item_id, const QString& source)>;
  using Done = std::function<void(const QJsonObject& response)>;
  // Ends the active season and makes the next; `done` hears the response once the last slice is
  // committed, at once when refused or when one slice held every player. A season's end under
  // way refuses another with "season_closing", unless it is the same command asked again, which
  // hears the end's response with it.
  void rotate_then(const QString& title, double start, double end, const Catalogue& rewards, const QString& command_id,
                   const Grant& grant, Done done);
  // The same, carried through to its end within the call (tools, tests).
  QJsonObject rotate(const QString& title = QString(), double start = 0, double end = 0, const Catalogue& rewards = {},
                     const QString& command_id = QString(), const Grant& grant = {});
  // Players given their season's end per slice; each slice also looks at no more than
  // CLOSING_LOOK profiles (those of other seasons, or done before a restart).
  int closing_slice = CLOSING_SLICE;
  static constexpr int CLOSING_SLICE = 32;
  static constexpr int CLOSING_LOOK = 1024;
  void tick(const Catalogue& rewards = {}, const Grant& grant = {});
  QJsonObject configure(const QJsonObject& candidate, const QString& command_id);
  QJsonObject admin_snapshot();
  bool ranked_match_active() const;

  // ---- what the store tells it ----
  void complete_profile(QJsonObject& p) const override { ensure(p); }
  void profile_changed(const QString& player_id) override { invalidate_player(player_id); }
  void profiles_reset() override;
  void state_committed(const QJsonObject& state) override { set_state(state); }
  QJsonObject public_part(const QJsonObject& p) override { return public_data(p); }

 private:
  struct Row {
    QString player_id;
    QString country;
    double rating = 0.0;
    quint64 rules = 0;  // the rules it was made under (see _rules_stamp)
    qint64 xp = 0;      // the profile's total XP, which its level is made from
    QJsonObject data;   // the LeaderboardRow, without its position
  };
  using RowPtr = std::shared_ptr<const Row>;
  using Board = std::vector<RowPtr>;

  void _load();
  void _migrate();
  static bool _precedes(const Row& a, const Row& b);
  static size_t _index(const Board& rows, const Row& row);
  static void _remove(Board& rows, const Row& row);
  static void _insert(Board& rows, const RowPtr& row);
  RowPtr _build_row(const QString& id, const QJsonObject& p, const QJsonObject& season_rating) const;
  // Whether `_build_row` would make `row` again from this profile and record, under the same rules.
  bool _same_row(const Row& row, const QJsonObject& p, const QJsonObject& season_rating) const;
  // The boards and counts emptied for `season_id`; the rows go a slice a frame.
  void _reset(const QString& season_id);
  // The player's row and counts made again from its profile as it is now.
  void _refresh(const QString& id);
  void _take_out(const RowPtr& row);
  void _put_in(const RowPtr& row);
  // `live` emptied, its entries kept in `old` to be freed later when that is free.
  template <typename Table>
  static void _shed(Table& live, Table& old);
  // A new active season or new rules, seen before any read.
  void _follow();
  // The row as the rules are now.
  RowPtr _current(const RowPtr& row);
  // The changed players the feed told of, into _dirty.
  void _drain();
  QJsonObject _season_record(const QJsonObject& p, const QString& season_id) const;
  // Adds the ratings of `s` to it and puts its profiles live (`previous` receives them as they
  // were); an error code, nothing changed, when the match cannot be rated.
  QString _rate(Settlement& s, QHash<QString, QJsonObject>* previous);
  QJsonObject _settle(Settlement& s, bool persist);
  bool _commit(const QJsonObject& patches, QJsonObject& next, const QJsonObject& receipt, bool wait);
  // A season's end under way; `after` is in memory only: the insertion serial of the last
  // profile looked at (profiles may go meanwhile, so a place in the store is found again by it).
  struct Closing {
    QString ended_id;
    double at = 0;
    QJsonObject season;  // the season it opens
    QString command_id;
    QString receipt_id;
    Catalogue rewards;
    Grant grant;
    quint64 after = 0;
    std::vector<Done> done;
  };
  // Taken up again from the state's record (after a restart, or once a lost commit put it back).
  void _resume_closing(const Catalogue& rewards, const Grant& grant);
  // The next slice given its end and committed, the last one with the season's end itself;
  // false when the store refused the commit (the slice is made again next time).
  bool _close_some();
  // The player's entry and prizes put into its profile `p`; false when it has no record of the
  // ending season or holds the entry this end writes already.
  bool _end_season_for(QJsonObject& p, const QJsonObject& ended, const Closing& c);
  QJsonObject _closed_state(const Closing& c) const;
  std::optional<Closing> _closing;
  QJsonArray _match_records();

  ServerStore* _store;
  QString _load_error;
  CompetitiveRules _rules;
  QJsonObject _state;

  ProfileFeed::Reader _reader;
  int _revision = 0;
  int _cache_revision = -1;
  QSet<QString> _dirty;
  QString _board_season;  // the season the boards are of
  Board _world;
  QHash<QString, Board> _countries;
  QHash<QString, RowPtr> _rows;
  int _rows_built = 0;
  int _rebuilds = 0;
  // The rules the rows were made under: a change is found by comparing them with the last seen.
  QJsonObject _rules_seen;
  quint64 _rules_stamp = 0;
  // What the admin snapshot counts beside the boards: the season's matches per player (every
  // player, placed or not) and their sum, and who holds a record of the season.
  QHash<QString, qint64> _season_matches;
  qint64 _participations = 0;
  QSet<QString> _holders;
  // Bumped whenever a row comes, goes or changes: the snapshot is made again only then.
  quint64 _board_version = 0;
  // A walk of every profile in the store's order: how far it got (-1: none).
  int _sweep_at = -1;
  bool _sweep_wanted = false;
  // Rows and tables of boards let go of, freed a slice a frame.
  Board _graveyard;
  QHash<QString, Board> _old_countries;
  QHash<QString, RowPtr> _old_rows;
  QHash<QString, qint64> _old_matches;
  QSet<QString> _old_holders;
  QJsonObject _snapshot;
  int _snapshot_revision = -1;
  quint64 _snapshot_board = 0;
};

}  // namespace zbk::server
