#pragma once
// A hosted match run by the rules core's match manager: the server's shared
// board, dice from the cryptographic source (or a test seed) with forced
// values refused, the one match log line format, and the easy chooser's
// uniformly random legal move for automatic play.
#include <QJsonArray>
#include <memory>

#include "core/board_definition.h"
#include "core/clock.h"
#include "core/dice_manager.h"
#include "core/match_manager.h"
#include "server/match_engine.h"

namespace zbk::server {

class RulesMatchEngine final : public MatchEngine {
 public:
  RulesMatchEngine(std::shared_ptr<BoardDefinition> board, int64_t dice_seed, zbk::Clock* clock);

  QJsonArray setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                   const QString& mode) override;
  const GameState& state() const override { return _mm.state; }
  EngineReply request_roll(int arm) override;
  EngineReply request_move(int arm, const QJsonObject& spec) override;
  std::optional<QString> find_move(const QJsonObject& spec) override;
  QJsonArray abandon(int arm, const QString& reason) override;
  QJsonArray set_connection(int arm, int connection) override;
  void record_report(int arm, const QString& reason, const QJsonObject& details) override;
  void log(const QString& type, const QJsonObject& data) override;
  QByteArray log_jsonl() const override;
  QJsonObject random_move() override;

  // A factory for the host: one board shared by every match.
  static MatchEngineFactory factory(zbk::Clock* clock);

 private:
  MatchManager _mm;
  int64_t _dice_seed;
  SeededRandom _pick;
};

}  // namespace zbk::server
