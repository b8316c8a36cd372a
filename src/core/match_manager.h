#pragma once
// The one facade through which a match is played: it creates the state, checks
// who may roll or move, rolls the dice, applies moves, time-outs, abandons and
// connection changes, numbers captures within a turn, and writes every input
// and rule event to the match log.
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/dice_manager.h"
#include "core/game_state.h"
#include "core/match_log.h"
#include "core/rules_engine.h"

namespace zbk {

class MatchManager : public QObject {
  Q_OBJECT

 public:
  // Typed answer of a request; `events` stays empty while recording is off.
  struct Result {
    bool ok = false;
    QString error;
    RulesEvents events;
    QJsonArray events_json;  // `events` as the log and the match messages carry them
    std::vector<int> values;
    std::optional<LegalMove> move;
  };

  explicit MatchManager(std::shared_ptr<BoardDefinition> board = nullptr, const Clock* clock = nullptr,
                        QObject* parent = nullptr);

  RulesEngine engine;
  // Changed only by the requests, or through mutable_state(): the engine
  // keeps its occupancy, and the hash and the legal moves are cached.
  GameState state;
  QString match_id;
  QString mode = QStringLiteral("training");
  int capture_streak = 0;

  // Off: no rule events, no log and no announcements (simulation, replay).
  void set_recording(bool on) { _recording = on; }
  bool recording() const { return _recording; }

  DiceManager& dice() { return *_dice; }
  const DiceManager& dice() const { return *_dice; }
  MatchLog& match_log() { return _log; }
  const MatchLog& match_log() const { return _log; }

  // Player descriptions: {"arm", "name"?, "is_bot"?, "player_id"?, "country"?, "avatar"?, "skins"?}.
  // Each call that returns events as JSON also hands them typed into `typed`, when given.
  QJsonArray setup(const RulesConfig& config, const QJsonArray& players, std::unique_ptr<DiceManager> dice = nullptr,
                   const QString& id = QString(), RulesEvents* typed = nullptr);

  // JSON requests, as the match sources and the game server make them.
  QJsonObject request_roll(int arm);
  QJsonObject request_move(int arm, const QJsonObject& spec);
  QJsonArray timeout_current(RulesEvents* typed = nullptr);
  QJsonArray abandon(int arm, const QString& reason, RulesEvents* typed = nullptr);
  QJsonArray set_connection(int arm, int conn, RulesEvents* typed = nullptr);
  void record_report(int arm, const QString& reason, const QJsonObject& details);

  // The same on typed data.
  Result roll(int arm);
  Result move(int arm, const MoveSpec& spec);

  // Cached until the next request, like the hash: the server and the bots ask
  // for them several times per state.
  const MoveList& legal_moves();
  bool is_over() const { return state.phase == MATCH_OVER; }
  // Cached until the next request changes the match.
  const QString& state_hash() const;
  // For callers that change the state directly (the hash is computed again).
  GameState& mutable_state() {
    changed();
    engine.forget_occupancy();
    return state;
  }

  static QString new_match_id(const Clock& clock);
  static QJsonArray to_json(const RulesEvents& events);

 signals:
  void events_emitted(const QJsonArray& events);

 private:
  // Numbers the captures, logs the events and announces them; returns them as
  // JSON and, when `typed` is given, as they are.
  QJsonArray record(RulesEvents& events, RulesEvents* typed = nullptr);
  void changed() {
    _hash.clear();
    _moves_valid = false;
  }
  void log(const QString& type, const QJsonObject& data);
  RulesEvents* sink() { return _recording ? &_scratch : nullptr; }
  Result fail(const char* error) {
    Result r;
    r.error = QString::fromLatin1(error);
    return r;
  }

  const Clock* _clock;
  std::unique_ptr<DiceManager> _dice;
  MatchLog _log;
  bool _recording = true;
  RulesEvents _scratch;
  mutable QString _hash;
  MoveList _moves;
  bool _moves_valid = false;
};

}  // namespace zbk
