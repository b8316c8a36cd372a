#pragma once
// What a hosted match needs of the rules core: one object per match that owns
// the state, the dice, the log and the easy chooser used for automatic play.
// The host talks only to this, so a match can be run by the rules core's
// match manager or, in tests, by a scripted stand-in.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/game_state.h"
#include "core/legal_move.h"
#include "core/rules_config.h"
#include "core/rules_event.h"

namespace zbk::server {

// Rule events as the rules made them, which the host reads, and the same in
// the form the match messages and the log carry, made once by the rules core.
struct EngineEvents {
  RulesEvents events;
  QJsonArray events_json;
};

struct EngineReply : EngineEvents {
  bool ok = false;
  QString error;  // the rules core's code when refused
};

// Where a seat stands in the turn order, as the rules see it.
enum class SeatTurn {
  WAITING,  // another seat is on turn
  ROLL,     // on turn, to roll
  MOVE,     // on turn, to move
  NONE,     // on turn with nothing to do (the match is over)
};

class MatchEngine {
 public:
  virtual ~MatchEngine() = default;

  // Starts the match afresh; `seats` are {arm, name, is_bot, player_id, country,
  // avatar, skins}. Returns the start events.
  virtual EngineEvents setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                             const QString& mode) = 0;
  virtual const GameState& state() const = 0;
  // The hash of state(), as a client computes it.
  virtual QString state_hash() const = 0;
  // Whose turn it is and in which phase, for the seat `arm`.
  virtual SeatTurn turn_of(int arm) const = 0;
  virtual EngineReply request_roll(int arm) = 0;
  // Destination key of the legal move the request names for the seat on turn; none
  // outside the move phase or when no legal move matches. Changes nothing.
  virtual std::optional<QString> find_move(const MoveSpec& spec) = 0;
  virtual EngineReply request_move(int arm, const MoveSpec& spec) = 0;
  virtual EngineEvents abandon(int arm, const QString& reason) = 0;
  virtual EngineEvents set_connection(int arm, int connection) = 0;
  // The seat's skins and avatar follow its player's profile (no rule depends on them).
  virtual void set_cosmetics(int arm, const QJsonObject& skins, int avatar) = 0;
  virtual void record_report(int arm, const QString& reason, const QJsonObject& details) = 0;
  virtual void log(const QString& type, const QJsonObject& data) = 0;
  // The match log, one entry a line.
  virtual QByteArray log_jsonl() const = 0;
  // How many entries the log holds, and the entries from index `from` on, as the log lines carry them.
  virtual int log_size() const = 0;
  virtual QJsonArray log_since(int from) const = 0;

  // ---- replay of a recorded match ----
  // Forced dice are refused unless allowed; a refused value is dropped, not queued.
  virtual void allow_forced_dice(bool allow) = 0;
  virtual bool forced_dice_allowed() const = 0;
  virtual void force_dice(const std::vector<int>& values) = 0;
  virtual void clear_forced_dice() = 0;
  // The seat on turn loses its turn as if its time ran out. Returns the events.
  virtual EngineEvents timeout_turn() = 0;
  // A uniformly random legal move of the seat on turn; none when there is none.
  virtual std::optional<MoveSpec> random_move() = 0;
};

// Makes the engine of one new match. `dice_seed` 0 asks for dice from the
// cryptographic source; only tests pass another seed.
using MatchEngineFactory = std::function<std::unique_ptr<MatchEngine>(int64_t dice_seed)>;

}  // namespace zbk::server
