#pragma once
// The social traffic around a table: chat between seated players and
// spectators, paid gifts thrown at a seat, the friends list with requests and
// room invitations of friends, the public card of a player, and watching a
// match as a spectator. Everything lives on the hub's records: the matches'
// seats, spectators and watch codes, the rooms' shared chat interval and the
// profiles' friend lists.
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "server/hub/hub.h"
#include "server/hub/server_module.h"

namespace zbk::protocol {
struct ChatRequest;
}

namespace zbk::server {

class AdminSync;
class CatalogCore;
class Matchmaking;
class MatchHost;
class PrivateRooms;
class ServerCosmetics;
struct ServerMatch;

// What watching needs of tournaments. Until they exist no match is a
// tournament match and their rules let nobody in.
class TableSocialHooks {
 public:
  virtual ~TableSocialHooks() = default;
  // Spectators of a tournament table are fixed by the tournament.
  virtual bool tournament_match(const ServerMatch& m) const {
    (void)m;
    return false;
  }
  // The tournament's rules let the player watch this match.
  virtual bool can_watch(const ServerMatch& m, const QString& player_id) const {
    (void)m;
    (void)player_id;
    return false;
  }
};

class TableSocial : public ServerModule {
 public:
  static constexpr int MAX_FRIEND_REQUESTS = 100;
  static constexpr int WATCH_CODE_BYTES = 4;

  struct Wiring {
    MatchHost* matches = nullptr;
    PrivateRooms* rooms = nullptr;
    Matchmaking* queues = nullptr;
    const ServerCosmetics* cosmetics = nullptr;
    const AdminSync* admin = nullptr;
    const CatalogCore* content = nullptr;
  };

  TableSocial(Hub* hub, const Wiring& wiring);
  ~TableSocial() override;
  void set_hooks(std::unique_ptr<TableSocialHooks> hooks);
  // The catalogue side, which the hub makes anew at each start.
  void set_content(const ServerCosmetics* cosmetics, const AdminSync* admin, const CatalogCore* content) {
    _w.cosmetics = cosmetics;
    _w.admin = admin;
    _w.content = content;
  }

  // `n` random bytes for watch codes; the operating system's source unless a test replaces it.
  std::function<QByteArray(int n)> random_bytes;

  // The match's watch code, made on first use.
  QString watch_code(ServerMatch& m);
  // The "spectators" message of a match, to the whole table.
  void send_spectators(ServerMatch& m);
  // Stops the player's watch, if any; the table hears of it.
  void watch_leave(const QString& player_id);

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void player_disconnected(const QString& player_id) override;
  void player_logged_in(Conn& c) override;
  void housekeeping() override;

 private:
  static const std::vector<TypeHandler<TableSocial>>& _handlers();

  // ---- chat and gifts ----
  void _on_chat(Conn& c, const QJsonObject& msg);
  void _spectator_chat(Conn& c, ServerMatch& m, const protocol::ChatRequest& req);
  void _on_gift(Conn& c, const QJsonObject& msg);
  // The chat and gift families' content checks: the refusal code, "" when none.
  QString _content_refusal(const QString& content_source) const;
  bool _chat_too_fast(const QString& player_id) const;

  // ---- friends and player cards ----
  void _on_friends_list(Conn& c);
  void _send_friends_list(Conn& c);
  void _on_friend_action(Conn& c, const QJsonObject& msg);
  void _on_friend_invite(Conn& c, const QJsonObject& msg);
  void _on_player_info(Conn& c, const QJsonObject& msg);
  QJsonObject _friend_row(const QString& player_id) const;
  bool _friends_with(const QString& a, const QString& b) const;

  // ---- spectators and watching ----
  void _on_spectators_request(Conn& c, const QJsonObject& msg);
  void _on_spectators_toggle(Conn& c, const QJsonObject& msg);
  void _on_watch_join(Conn& c, const QJsonObject& msg);
  // The match the sender sits in or watches; null, with "no_such_match" sent, otherwise.
  ServerMatch* _table_of(Conn& c, const QString& match_id);

  QString _nickname(const QString& player_id) const;
  qint64 _now() const;

  Hub* _hub;
  Wiring _w;
  std::unique_ptr<TableSocialHooks> _hooks;
  // The match each spectator watched when its connection closed, for the resume at its next sign-in.
  QHash<QString, QString> _watched_before_close;
};

}  // namespace zbk::server
