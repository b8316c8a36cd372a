#pragma once
// Live-show tables: the operator picks players by public number, the server
// reserves a private room for exactly them and invites them, starts their
// match once all are seated, and keeps each finished table's placements in
// live_results.jsonl. Driven only by the operator's "live_" commands; players
// see an ordinary private room that only the chosen ones may enter.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <deque>

namespace zbk::server {

class GameServer;
struct PrivateRoom;
struct ServerMatch;

class ServerLive {
 public:
  static constexpr int MAX_CHECK = 16;
  static constexpr int KEEP_STARTED = 300;
  static constexpr int RESULTS_KEEP = 200;
  static inline const QString SHOW_NAME = QStringLiteral("TELINO LIVE");
  static inline const QString RESULTS_FILE = QStringLiteral("live_results.jsonl");
  static inline const QString RESERVED_TEXT =
      QStringLiteral("Esta mesa está reservada aos jogadores escolhidos na TELINO LIVE.");

  explicit ServerLive(GameServer* server) : _server(server) {}

  // One operator command whose action begins with "live_".
  QJsonObject admin(const QJsonObject& cmd);
  static bool is_live_room(const PrivateRoom& room);
  // The refusal text for a live room the player was not chosen for, else "".
  static QString join_denied(const PrivateRoom& room, const QString& player_id);
  // From settlement: a live table's placements go to the results file.
  void on_finished(const ServerMatch& m, const QJsonObject& results);

  // Trimmed, cut to 40 characters; "" when anything but letters, digits and "_.:-" remains.
  static QString clean_id(const QString& text);

 private:
  struct Started {
    QString code;
    QString match_id;
    QString watch_code;
    bool finished = false;
    QJsonArray members;
  };
  struct Table {
    QString code;
    QString live_session;
    QString table_id;
  };

  QJsonObject _check(const QJsonObject& cmd);
  QJsonObject _create(const QJsonObject& cmd);
  QJsonObject _start(const QJsonObject& cmd);
  QJsonObject _status(const QJsonObject& cmd);
  QJsonObject _cancel(const QJsonObject& cmd);
  QJsonObject _results(const QJsonObject& cmd);

  // The player of a public number (1 to 8 digits), "" for none.
  QString _resolve(const QString& public_id) const;
  // The first reason the player cannot sit at a live table, "" when it can; `own_room` is
  // the live room being checked (being allowed there is no reason).
  QString _unavailable(const QString& player_id, const QString& own_room = QString()) const;
  bool _online(const QString& player_id) const;
  QString _public_id(const QString& player_id) const;
  void _invite(const QString& player_id, const QString& code);
  PrivateRoom* _live_room(const QString& code) const;
  const Started* _started(const QString& code) const;

  GameServer* _server;
  QHash<QString, Table> _by_match;
  std::deque<Started> _started_list;  // oldest first
};

}  // namespace zbk::server
