#pragma once
// Server-side bots at ordinary tables. A bot is a stored profile marked
// `ai_bot`, online through a virtual connection without a socket, so every
// part of the server that sends to, counts or seats a player treats it like a
// person. The fleet owns those connections, plays the bots' turns with the
// online computer player, and paces them like a person: a think time drawn
// from configured ranges, never before the clients' move animations end. It
// also removes old test accounts once, at the first tick.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "ai/ai_manager.h"
#include "core/game_state.h"
#include "core/rules_engine.h"
#include "server/hub/server_module.h"
#include "server/meta/bots/bot_random.h"

namespace zbk::server {

class GameServer;
class ServerAiFill;
struct ServerMatch;

class ServerFleet : public ServerModule {
 public:
  // Animation estimate of one MOVE event.
  static constexpr int ANIM_CELL_MS = 119;      // per cell, moves of at most ANIM_LONG_CELLS cells
  static constexpr int ANIM_LONG_CELL_MS = 48;  // per cell, longer moves
  static constexpr int ANIM_LONG_CELLS = 6;
  static constexpr int ANIM_ENTER_MS = 300;    // a piece entering the board (empty path)
  static constexpr int ANIM_SPECIAL_MS = 700;  // a capture, or the last cell of a home column
  static constexpr int HOME_LENGTH = 10;

  explicit ServerFleet(GameServer* server);
  void set_fill(ServerAiFill* fill) { _fill = fill; }
  BotRandom& random() { return _rng; }

  // ---- profiles ----
  static bool is_test(const QJsonObject& p);
  // Test accounts and bots: kept out of online counts, presence, lists, friends and invitations.
  static bool hidden(const QJsonObject& p);
  // Ids of the test accounts that have not expired.
  QStringList accounts() const;

  // ---- virtual connections ----
  void _go_online(const QString& player_id);
  void _go_offline(const QString& player_id);
  bool online(const QString& player_id) const { return _virtual.contains(player_id); }
  QStringList online_bots() const { return _virtual.keys(); }

  // ---- pacing ----
  // Sum of the animation estimates of the MOVE events.
  static int move_anim_ms(const QJsonArray& events);
  // One draw from a range [a, b] or [a, b, c]: the upper band [b, c] a quarter of the time.
  static int64_t pace_ms(const std::vector<int64_t>& range, BotRandom& rng);
  // Distinct legal moves: same type and value (and piece, for walks) count once.
  int m_moves(const GameState& s);
  // The think time of the decision the match's state `s` waits for.
  int64_t think_ms(const QString& match_id, const GameState& s);
  // When a decision drawn now is due: now + the think time, not before the animations end + 100-350 ms
  // (no floor with a fixed range).
  int64_t decision_due(const QString& match_id, const GameState& s);
  // Called by every match's broadcast with the events just sent.
  void note_events(const ServerMatch& m, const QJsonArray& events);
  // When the pending bot decision of the match is due, and until when the clients animate; -1 when unknown.
  int64_t due_ms(const QString& match_id) const { return _due.value(match_id, -1); }
  int64_t anim_until(const QString& match_id) const { return _anim_until.value(match_id, -1); }

  // Cleans the skins, grants their catalogue items and stores them on the profile.
  void _set_skins(QJsonObject& p, const QJsonObject& skins);

  // ---- ServerModule ----
  void tick(double delta) override;
  bool deliver_virtual(int conn_id, const QJsonObject& msg) override;

 private:
  void _remove_test_accounts();
  void _turn(ServerMatch& m);
  bool _act(ServerMatch& m);
  AIManager& _ai_of(const QString& match_id);
  std::vector<int64_t> _range(const QString& key, std::vector<int64_t> def) const;
  void _forget(const QString& match_id);

  GameServer* _server;
  ServerAiFill* _fill = nullptr;
  BotRandom _rng;
  QHash<QString, int> _virtual;  // player id -> connection id
  std::map<QString, std::unique_ptr<AIManager>> _ai;
  QHash<QString, int64_t> _due;
  QHash<QString, QString> _due_key;
  QHash<QString, int64_t> _anim_until;
  RulesEngine _engine;
  bool _cleanup_done = false;
  quint64 _removals_seen = 0;  // the host's count of gone matches when the entries were last checked
};

}  // namespace zbk::server
