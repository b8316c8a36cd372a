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
#include <QString>
#include <QStringList>
#include <deque>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <functional>
#include <map>
#include <memory>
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
  // The whole-file write, atomic; `done` hears whether it reached the disk. On the caller's
  // thread until a hub is set, then through the store's writer; tests make it fail.
  std::function<void(const QString& path, const QByteArray& bytes, Written done)> write;
  // Six random bytes of a new club code (the system source unless replaced).
  std::function<QByteArray()> code_bytes;

  // The profiles requests read are the store's that `feed` reports on, and `week` names the week
  // weekly_of reads: the clubs' totals and their order are then kept between requests, moved by
  // the members whose profiles changed (another week reads every member again). Without it every
  // request adds up every member.
  void watch(ProfileFeed* feed, std::function<int()> week);
  // Adds up every member now, so that the first request reads kept totals (the start does this).
  void file_totals(const Profiles& profiles) const { _totals(profiles); }
  // How many times the totals read every member's profile.
  int totals_walks() const { return _totals_walks; }

  // ---- ServerModule ----
  // The hub that replies and delivers the outbox; without one the module only keeps the clubs.
  void set_hub(Hub* hub);
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void housekeeping() override { send_outbox(); }
  bool player_deleted(const QString& player_id) override { return remove_player(player_id); }
  // Sends each pending push to its player when connected; the rest are dropped.
  void send_outbox();

 private:
  struct Totals;
  struct Outcome;
  void _load();
  // Writes every club; `done` hears the result, and what waited behind the write runs after it.
  void _save(Written done);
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
  const Totals& _totals(const Profiles& profiles) const;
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
  std::deque<std::function<void()>> _held;
  // What _totals keeps while watching: each member's earnings as last read, and the totals.
  std::unique_ptr<ProfileFeed::Reader> _watch;
  std::function<int()> _week;
  mutable std::unique_ptr<Totals> _kept;
  mutable QHash<QString, qint64> _member_weekly;
  mutable int _kept_week = 0;
  mutable int _totals_walks = 0;
  mutable bool _clubs_moved = true;  // a club was made, changed or removed since the totals
};

}  // namespace zbk::server
