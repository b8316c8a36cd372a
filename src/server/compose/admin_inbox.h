#pragma once
// Operator commands: an outside tool drops one JSON command per file into the
// data folder's admin_inbox; each housekeeping step runs every waiting file
// through run_admin and leaves the answer in admin_done. The inbox acts with
// the operator's full rights, so only regular files of the server's own user,
// at most 1 MiB, are ever opened; anything else is refused and removed.
//
// A command that saves is answered once the store's writer confirms the save;
// the commands after it wait until then, so each still runs on what the one
// before it left, as though the save had been made at once.
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QSet>
#include <QString>
#include <deque>
#include <functional>

#include "server/store/server_store.h"

namespace zbk::server {

class GameServer;

class AdminInbox {
 public:
  static constexpr qint64 MAX_FILE_BYTES = 1 << 20;
  static constexpr int MAX_RECIPIENTS = 200;
  static constexpr qint64 MAX_AMOUNT = 1000000000000000LL;  // 10^15
  static constexpr int COMMAND_ID_LENGTH = 36;
  static inline const QString COIN_LOG = QStringLiteral("analytics/admin_coins.jsonl");
  static inline const QString DEFAULT_TITLE = QStringLiteral("MENSAGEM DA EQUIPA");

  explicit AdminInbox(GameServer* server) : _server(server) {}

  // Runs every command file of the inbox in name order; returns how many entries it took.
  int poll();
  using Done = std::function<void(const QJsonObject& result)>;
  // One command; `done` hears its result {ok, error?, ...}, after its save when it makes one.
  void run_admin(const QJsonObject& command, Done done);
  // {command, result} as written to admin_done: indented by two spaces. `file`, when given,
  // names the command file whose result name had to be shortened.
  static QByteArray result_text(const QJsonValue& command, const QJsonObject& result, const QString& file = {});
  // The result file's name for command file `name`: its base name plus ".result.json", or, when
  // that would not fit a file name, a shortened base and a short hash of `name`.
  static QString result_name(const QString& name);
  // Whether JSON text `text` (already known to parse) has an object with a key twice: the parser
  // would keep the last, running a command its operator may not have meant.
  static bool has_duplicate_keys(const QByteArray& text);
  // Entries of the inbox that are not files are moved here, out of the inbox's way.
  static inline const QString REJECTED_FOLDER = QStringLiteral("admin_rejected");

 private:
  QJsonObject _run(const QString& action, const QJsonObject& cmd);
  // ---- profiles and grants ----
  QJsonObject _launch_review(const QJsonObject& cmd);
  QJsonObject _launch_badge(const QJsonObject& cmd);
  void _competitive_season(const QJsonObject& cmd, const Done& done);
  QJsonObject _grant_gems(const QJsonObject& cmd);
  QJsonObject _set_country(const QJsonObject& cmd);
  QJsonObject _grant_coins(const QJsonObject& cmd);
  // ---- fair play and moderation ----
  QJsonObject _confirm_fraud(const QJsonObject& cmd);
  QJsonObject _tester_message(const QJsonObject& cmd);
  QJsonObject _moderation_warn(const QJsonObject& cmd);
  QJsonObject _ban(const QJsonObject& cmd, bool banned);
  // Out of its queue, room and seat, and off its socket.
  void _suspend(const QString& player_id);

  // The result of the operator grant already made under `command_id`, whichever player it
  // named; {} when none. Grants of coins and of gems share their ids.
  QJsonObject _applied_grant(const QString& command_id);
  void _remember_grant(const QString& command_id, const QJsonObject& result);

  // A change of the profile named by the command's player_id; empty when there is none.
  ProfileEdit _player(const QJsonObject& cmd, QString* id);
  // Asks for a save: the command's result is `result` with "ok" saying whether it reached the
  // disk, and the player's profile is sent once it is heard.
  QJsonObject _save_and_push(const QString& player_id, QJsonObject result = {});
  // Takes one command file's command (or its refusal) now, or once the save in flight is heard.
  void _take(const QString& path, const QString& name, const QJsonValue& command, const QJsonObject& refusal);

  GameServer* _server;
  // Command id -> result of every grant applied, gathered from the profiles when first needed.
  QHash<QString, QJsonObject> _grants;
  bool _grants_gathered = false;
  // Entries taken whose removal the store's writer has not yet confirmed.
  QSet<QString> _removing;
  // Set by an action that saves: the result, from whether the save reached the disk.
  std::function<QJsonObject(bool saved)> _after_save;
  // A command's save is in flight; the commands taken meanwhile wait here, in order.
  bool _saving = false;
  std::deque<std::function<void()>> _held;
};

}  // namespace zbk::server
