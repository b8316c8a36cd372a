#pragma once
// What the queues and private rooms need of their neighbours: match play (to
// start a table and to count the players of running ones) and the modules that
// come later (launch values and telemetry, tournaments, seasons, bot filling,
// levels, badges, room invitations, live-show tables). The defaults behave as a
// server without those modules: nothing in maintenance, nobody in a tournament,
// a season always open, level 1, no badges.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <functional>

namespace zbk::server {

struct PrivateRoom;

// The seam to match play.
class TableStarter {
 public:
  virtual ~TableStarter() = default;
  // Seats the group and starts the match; its id, or "" when it was refused
  // (the group has then been told why).
  virtual QString start_match(const QStringList& group, const QJsonObject& settings, const QString& mode, qint64 entry,
                              bool keep_order) = 0;
  // The error code start_match would refuse the group with, "" when it would
  // not, checked without changing anything. A storage failure cannot be foreseen.
  virtual QString refusal(const QStringList& group, qint64 entry) const = 0;
  // The player is still mapped to an unfinished match (placed players too), so
  // no second match can seat it.
  virtual bool holds_seat(const QString& player_id) const = 0;
  // Visits every unfinished match: its mode, settings, entry and seated player ids.
  using MatchVisitor =
      std::function<void(const QString& mode, const QJsonObject& settings, qint64 entry, const QStringList& players)>;
  virtual void for_each_running(const MatchVisitor& visit) const = 0;
};

class LobbyHooks {
 public:
  virtual ~LobbyHooks() = default;

  // ---- launch values and launch telemetry ----
  virtual bool launch_flag(const QString& key, bool def) const {
    (void)key;
    return def;
  }
  virtual qint64 launch_number(const QString& key, qint64 def) const {
    (void)key;
    return def;
  }
  // A launch value that may be fractional (seconds of a wait).
  virtual double launch_real(const QString& key, double def) const {
    (void)key;
    return def;
  }
  virtual QString launch_text(const QString& key, const QString& def) const {
    (void)key;
    return def;
  }
  virtual void launch_event(const QString& name, const QString& player_id, const QJsonObject& props) {
    (void)name;
    (void)player_id;
    (void)props;
  }

  // ---- tournaments and seasons ----
  virtual bool in_tournament(const QString& player_id) const {
    (void)player_id;
    return false;
  }
  // A current season whose end the competitive clock has not reached.
  virtual bool season_open() const { return true; }

  // ---- profiles ----
  // Bots of the fill are stored profiles marked as such.
  virtual bool is_ai(const QJsonObject* profile) const;
  // The progression level shown in queue rows; 1 for a missing profile.
  virtual int level(const QJsonObject* profile) const {
    (void)profile;
    return 1;
  }
  // The public badges of a room member.
  virtual QJsonArray badges(const QJsonObject& profile) const {
    (void)profile;
    return {};
  }

  // ---- bot filling ----
  // A queue table was launched; `match_id` is "" when the start was refused.
  virtual void on_table_started(const QString& key, const QStringList& group, const QStringList& bots,
                                const QJsonObject& waits, const QString& match_id) {
    (void)key;
    (void)group;
    (void)bots;
    (void)waits;
    (void)match_id;
  }

  // ---- room invitations and live-show tables ----
  virtual void room_joined(const QString& code, const QString& player_id) {
    (void)code;
    (void)player_id;
  }
  // A refusal text for a player joining a live-show room, "" to let it in.
  virtual QString live_show_refusal(const PrivateRoom& room, const QString& player_id) const {
    (void)room;
    (void)player_id;
    return {};
  }
};

}  // namespace zbk::server
