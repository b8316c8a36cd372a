#pragma once
// A match the game server hosts, mirrored: the local player's requests go out
// through the connection, every state the server sends replaces the copy held
// here, and the server's match messages become batches and notices. The rules
// never run here; only the state's dictionary form and hash are used.
//
// Begun once from the message that opens the screen ("match_start",
// "match_resume", "watch_start" or "watch_resume"); from then on it listens to
// the connection until it leaves the tree. A rematch switches it in place to
// the new match id.
#include <QJsonObject>
#include <QMetaObject>
#include <functional>
#include <optional>
#include <vector>

#include "core/game_state.h"
#include "game/sources/match_source.h"

namespace zbk {

class Clock;
class I18n;
class NetworkManager;

struct NetMatchSourceOptions {
  MatchSourceServices services;
  NetworkManager* net = nullptr;  // the process-wide connection when null
  const Clock* clock = nullptr;   // monotonic time of the turn deadline; the system's when null
  I18n* i18n = nullptr;           // the chat's language; the process-wide one when null ("pt" without one)
  // The source tag of the applied content catalogue, sent with chat and gifts.
  std::function<QString()> content_source;
};

class NetMatchSource : public MatchSource {
  Q_OBJECT

 public:
  static constexpr int DEFAULT_TURN_MS = 30000;

  using Options = NetMatchSourceOptions;

  explicit NetMatchSource(Options options = {});
  ~NetMatchSource() override;

  QString kind() const override { return QStringLiteral("NetMatchSource"); }

  GameState state;
  int entry = 0;
  QJsonObject prizes;

  void begin(const QJsonObject& msg);
  // Every message the connection delivers; public so tools can feed one by hand.
  void on_message(const QJsonObject& msg);

  // The contract.
  GameState* get_state() override { return &state; }
  bool is_network() const override { return true; }
  double turn_deadline_frac() override;
  void request_roll() override;
  void request_move(const MoveSpec& spec) override;
  void set_auto(bool on) override;
  void send_gift(int to_arm, const QString& gift_id) override;
  void send_chat(const QString& kind, const QJsonValue& id, const QString& channel = QStringLiteral("all")) override;
  void rematch() override;
  void leave() override;
  void request_spectators() override;
  void allow_spectators(bool on) override;
  bool report(const QString& reason, int target_arm, bool leave) override;
  int ping_time_ms() const override;
  void debug_drop_connection(double seconds) override;

  int64_t deadline_ms() const { return _deadline_ms; }
  int turn_ms() const { return _turn_ms; }
  bool listening() const { return static_cast<bool>(_listener); }

 protected:
  void enter_tree() override;
  void exit_tree() override;

 private:
  int64_t _now() const;
  NetworkManager* _net() const;
  QString _content_source() const;
  bool _send(const QJsonObject& msg, const QString& correlation_id = QString());
  void _defer(std::function<void()> fn);
  void _send_request(const QJsonObject& msg);

  void _take_prizes(const QJsonObject& msg);
  void _take_deadline(const QJsonObject& msg);
  void _take_extras(const QJsonObject& msg);
  void _take_state(const QJsonObject& msg);
  // A batch with "events", or a lone DEBUG_SYNC when there are none.
  void _emit_start_batch(const QJsonObject& msg, bool lone_sync_when_empty);

  void _on_events(const QJsonObject& msg);
  void _on_resume(const QJsonObject& msg);
  void _on_cosmetics(const QJsonObject& msg);
  void _on_gift(const QJsonObject& msg);
  void _on_chat(const QJsonObject& msg);
  void _on_result(const QJsonObject& msg);
  void _on_rematch_start(const QJsonObject& msg);

  Options _options;
  QMetaObject::Connection _listener;
  std::vector<std::function<void()>> _waiting_for_tree;
  int64_t _deadline_ms = 0;
  int _turn_ms = DEFAULT_TURN_MS;
};

}  // namespace zbk
