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

#include "core/game_state.h"
#include "core/rules_config.h"

namespace zbk::server {

struct EngineReply {
  bool ok = false;
  QString error;  // the rules core's code when refused
  QJsonArray events;
};

class MatchEngine {
 public:
  virtual ~MatchEngine() = default;

  // Starts the match afresh; `seats` are {arm, name, is_bot, player_id, country,
  // avatar, skins}. Returns the start events.
  virtual QJsonArray setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                           const QString& mode) = 0;
  virtual const GameState& state() const = 0;
  virtual EngineReply request_roll(int arm) = 0;
  // The move request holds piece, die, die2, route and optionally type.
  virtual EngineReply request_move(int arm, const QJsonObject& spec) = 0;
  // Destination key of the legal move the request names; none when no move matches.
  virtual std::optional<QString> find_move(const QJsonObject& spec) = 0;
  virtual QJsonArray abandon(int arm, const QString& reason) = 0;
  virtual QJsonArray set_connection(int arm, int connection) = 0;
  virtual void record_report(int arm, const QString& reason, const QJsonObject& details) = 0;
  virtual void log(const QString& type, const QJsonObject& data) = 0;
  // The match log, one entry a line.
  virtual QByteArray log_jsonl() const = 0;
  // A uniformly random legal move as a request {piece, die, die2, route, type}; {} when none.
  virtual QJsonObject random_move() = 0;
};

// Makes the engine of one new match. `dice_seed` 0 asks for dice from the
// cryptographic source; only tests pass another seed.
using MatchEngineFactory = std::function<std::unique_ptr<MatchEngine>(int64_t dice_seed)>;

}  // namespace zbk::server
