#pragma once
// Player clubs: creation, open or owner-approved joining with entry criteria,
// removal and leaving, a club chat, a feed of the members' achievements, and
// the list and detail views. Every club lives in "clubs.json", written whole
// (atomically, through the store's writer once a hub is set) after each change;
// a request is answered once its write is heard, and one whose write fails puts
// every club back as it was, except a chat line, which stands with `ok` false.
// While a write is in flight further requests, feed lines and removals wait
// their turn, so nobody is shown a change the file may yet lose. A file that
// does not load refuses the server's start and is never written over.
//
// Pushes to members wait in an outbox the hub drains (after every "clubs"
// request, on its 2 s beat and after the other posters), so this module never
// touches a connection. A player belongs to at most one club.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/club_rules.h"
#include "server/hub/server_module.h"
#include "server/store/profile_feed.h"

namespace zbk {
class Clock;
}

namespace zbk::server {

class Hub;

struct ClubCriteria {
  qint64 coins = 0;
  qint64 level = 0;
  qint64 matches = 0;
  qint64 wins = 0;

  QJsonObject to_dict() const;
  // Each minimum a finite number made whole and clamped to 0..1,000,000,000; anything else 0.
  static ClubCriteria from_value(const QJsonValue& v);
};

struct ClubRecord {
  QString name;
  QString owner;
  QStringList members;  // in join order; the owner is one of them
  double created_at = 0;
  QStringList requests;  // pending, in order of arrival
  QJsonArray feed;       // ClubFeedEntry, the last FEED_MAX
  QJsonArray chat;       // ClubChatEntry, the last CHAT_MAX
  bool is_public = false;
  ClubCriteria criteria;

  QJsonObject to_dict() const;
  // False when the stored record breaks a rule a club must keep.
  static bool from_dict(const QJsonObject& o, ClubRecord* out);
};

class ServerClubs : public ServerModule {
 public:
  static constexpr int MAX_CLUBS = 5000;
  static constexpr int MAX_MEMBERS = ClubRules::MAX_MEMBERS;
  static constexpr int FEED_MAX = 80;
  static constexpr int CHAT_MAX = 120;
  static constexpr int FEED_SHOWN = 40;
  static constexpr int CHAT_SHOWN = 60;
  static constexpr int NAME_SHORTEST = 3;
  static constexpr int NAME_LONGEST = 32;
  static constexpr int CHAT_TEXT_MAX = 200;
  static constexpr int FEED_TEXT_MAX = 160;
  static constexpr int QUERY_MAX = 32;
  static constexpr int LIST_MAX = 100;
  static inline const QString FILE_NAME = QStringLiteral("clubs.json");

  // A player's profile by id; null when there is none.
  using Profiles = std::function<const QJsonObject*(const QString& player_id)>;

  struct Push {
    QString player_id;
    QJsonObject message;
  };

  // Loads "clubs.json" of `directory`; load_ok() tells whether it could.
  explicit ServerClubs(const QString& directory, Clock* clock = nullptr);
  ~ServerClubs() override;

  bool load_ok() const { return _load_error.isEmpty(); }
  // "" when loaded; else "clubs_invalid_json" or "clubs_invalid_shape".
  const QString& load_error() const { return _load_error; }
  const std::map<QString, ClubRecord>& clubs() const { return _clubs; }

  // The player's club code, or "".
  QString membership(const QString& player_id) const { return _member_of.value(player_id); }
  using Reply = std::function<void(const QJsonObject& reply)>;
  using Written = std::function<void(bool written)>;
  // One "clubs" request; `reply` hears the answer once the change it made is written (at once
  // when it changed nothing).
  void request(const QString& player_id, const QJsonObject& msg, Profiles profiles, Reply reply);
  // The same where writes finish within the call (no hub): the reply, {} when it waits.
  QJsonObject request(const QString& player_id, const QJsonObject& msg, const Profiles& profiles);
  // A feed line for the player's club; nothing when the player has none. Its pushes wait for the write.
  void post(const QString& player_id, const QString& text, const Profiles& profiles,
            const QString& kind = QStringLiteral("achievement"));
  // A deleted account leaves its club and every request list; false when a write finished
  // within the call failed (a later failure is only logged).
  bool remove_player(const QString& player_id);
  // A write of clubs.json awaits its confirmation.
  bool writing() const { return _writing; }

  // The pending pushes, taken and cleared by whoever sends them.
  std::vector<Push> take_outbox();
  const std::vector<Push>& outbox() const { return _outbox; }

  // A profile's earnings this week (0 until the hub sets it) and its level.
  std::function<qint64(const QJsonObject& profile)> weekly_of;
  std::function<int(const QJsonObject& profile)> level_of;
  // The file's bytes, put together where they are written: it holds only each club's part as
  // made (shared, never changed), so the store's writer joins them off the frame.
  using FileBytes = std::function<QByteArray()>;
  // The whole-file write, atomic; `done` hears whether it reached the disk. On the caller's
  // thread until a hub is set, then through the store's writer; tests make it fail.
  std::function<void(const QString& path, FileBytes bytes, Written done)> write;
  // Six random bytes of a new club code (the system source unless replaced).
  std::function<QByteArray()> code_bytes;

  // The week a profile's earnings belong to, and them: what weekly_of reads for that week.
  struct Earned {
    int week = 0;
    qint64 earnings = 0;
  };
  // The profiles requests read are the store's that `feed` reports on, `week` names the week
  // weekly_of reads and `earned` gives each member's week and earnings: the clubs' totals and their
  // order are then kept, per week, between requests, moved by the members whose profiles changed
  // and the clubs a request changed; a week that turns reads the totals kept for it. Without it
  // every request adds up every member.
  void watch(ProfileFeed* feed, std::function<int()> week, std::function<Earned(const QJsonObject&)> earned);
  // Adds up every member now, so that the first request reads kept totals (the start does this).
  void file_totals(const Profiles& profiles) const { _totals(profiles, std::numeric_limits<int>::max()); }
  // How many times the totals read every member's profile.
  int totals_walks() const { return _totals_walks; }
  // What a request takes in of the changed profiles before it reads (a burst is left to the frames).
  static constexpr int READ_MOST = 512;
  static constexpr int KEEP_UP_PER_FRAME = 256;

  // ---- ServerModule ----
  // The hub that replies and delivers the outbox; without one the module only keeps the clubs.
  void set_hub(Hub* hub);
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void housekeeping() override { send_outbox(); }
  // The kept totals take in a share of the changed profiles.
  void tick(double) override;
  bool player_deleted(const QString& player_id) override { return remove_player(player_id); }
  // Sends each pending push to its player when connected; the rest are dropped.
  void send_outbox();

 private:
  struct Totals;
  struct Outcome;
  void _load();
  // Writes every club; `done` hears the result, and what waited behind the write runs after it.
  void _save(Written done);
  // The bytes of clubs.json for every club now.
  FileBytes _file_bytes() const;
  // Keeps what a club holds before the request in hand changes it (nothing for a club it
  // already keeps), so a failed write puts back only the clubs it touched.
  void _keep(const QString& code);
  // The reply to a request once its write (if any) is heard.
  void _answer(Outcome& o, bool saved);
  // Runs what waited for the write, in order, until one starts a write again.
  void _release();
  void _reindex();
  double _now() const;
  QString _new_code() const;
  QString _nick(const QString& player_id, const Profiles& profiles) const;
  // The first criterion the player falls short of, as its refusal text; "" when eligible.
  QString _criteria_error(const QString& player_id, const ClubCriteria& c, const Profiles& profiles) const;
  // Takes the player out of the club: the earliest remaining member inherits it, an empty club goes.
  void _remove_member(const QString& code, const QString& player_id);
  void _drop_requests(const QString& player_id);
  QJsonObject _feed_entry(ClubRecord& club, const QString& player_id, const QString& text, const QString& kind,
                          const Profiles& profiles) const;
  // The totals of the current week, after taking in at most `most` changed profiles.
  const Totals& _totals(const Profiles& profiles, int most) const;
  // Kept between requests: a feed, a week and each member's week, and no player in two clubs.
  bool _watching() const { return _watch && _week && _earned && _over_listed == 0; }
  // A member's part of its club's total, read from its profile now.
  void _count(Totals& t, const QString& id, const Profiles& profiles) const;
  // A member's weekly earnings as weekly_of reads them; 0 without a profile.
  qint64 _weekly(const QString& player_id, const Profiles& profiles) const;
  QJsonObject _detail(const QString& code, const QString& viewer, bool member_view, const Totals& totals,
                      const Profiles& profiles) const;
  QJsonArray _rows(const QString& viewer, const QString& query, const Totals& totals) const;

  QString _path;
  Clock* _clock;
  Hub* _hub = nullptr;
  QString _load_error;
  std::map<QString, ClubRecord> _clubs;
  QHash<QString, QString> _member_of;
  std::vector<Push> _outbox;
  bool _writing = false;
  // While a request changes clubs: each club it touched as it was (none: the club was not there).
  std::map<QString, std::optional<ClubRecord>>* _undo = nullptr;
  std::deque<std::function<void()>> _held;
  // Each club's part of the file as last written, with the record it was made from.
  struct Filed {
    ClubRecord club;
    QByteArray bytes;  // "code":{...}
  };
  mutable QHash<QString, Filed> _filed;
  // The clubs as _reindex last saw them (the lists share the clubs' data until changed), and how
  // many clubs list each player.
  struct Seen {
    QStringList members;
    QString name;
  };
  QHash<QString, Seen> _seen;
  QHash<QString, int> _listed;
  int _over_listed = 0;  // players listed by more than one club
  // What _totals keeps while watching.
  std::unique_ptr<ProfileFeed::Reader> _watch;
  std::function<int()> _week;
  std::function<Earned(const QJsonObject&)> _earned;
  mutable std::unique_ptr<Totals> _kept;
  mutable bool _kept_whole = false;    // added up without the feed: not kept between requests
  mutable QSet<QString> _moved_ids;    // players who joined or left a club since the totals
  mutable QSet<QString> _moved_codes;  // clubs made, changed or removed since the totals
  mutable int _totals_walks = 0;
};

}  // namespace zbk::server
