#pragma once
// A hosted match run by the rules core's match manager: the match's engine on
// the board its factory shares, dice from the cryptographic source (or a test
// seed) with forced values refused, the match log, and the easy computer
// player's uniformly random legal move for automatic play.
#include <memory>

#include "ai/ai_manager.h"
#include "core/board_definition.h"
#include "core/clock.h"
#include "core/match_manager.h"
#include "server/match/match_engine.h"

namespace zbk::server {

class RulesMatchEngine final : public MatchEngine {
 public:
  RulesMatchEngine(std::shared_ptr<BoardDefinition> board, int64_t dice_seed, const zbk::Clock* clock);

  EngineEvents setup(const RulesConfig& config, const QJsonArray& seats, const QString& match_id,
                     const QString& mode) override;
  const GameState& state() const override { return _mm.state; }
  QString state_hash() const override { return _mm.state_hash(); }
  SeatTurn turn_of(int arm) const override;
  EngineReply request_roll(int arm) override;
  std::optional<QString> find_move(const MoveSpec& spec) override;
  EngineReply request_move(int arm, const MoveSpec& spec) override;
  EngineEvents abandon(int arm, const QString& reason) override {
    EngineEvents out;
    out.events_json = _mm.abandon(arm, reason, &out.events);
    return out;
  }
  EngineEvents set_connection(int arm, int connection) override {
    EngineEvents out;
    out.events_json = _mm.set_connection(arm, connection, &out.events);
    return out;
  }
  void set_cosmetics(int arm, const QJsonObject& skins, int avatar) override {
    if (PlayerData* p = _mm.state.player_by_arm(arm)) {
      p->skins = skins;
      p->avatar = avatar;
    }
  }
  void record_report(int arm, const QString& reason, const QJsonObject& details) override {
    _mm.record_report(arm, reason, details);
  }
  void log(const QString& type, const QJsonObject& data) override { _mm.match_log().add(type, data); }
  QByteArray log_jsonl() const override { return _mm.match_log().to_jsonl(); }
  int log_size() const override { return static_cast<int>(_mm.match_log().size()); }
  QJsonArray log_since(int from) const override;
  void allow_forced_dice(bool allow) override { _mm.dice().set_allow_forced(allow); }
  bool forced_dice_allowed() const override { return _mm.dice().allow_forced(); }
  void force_dice(const std::vector<int>& values) override { _mm.dice().force(values); }
  void clear_forced_dice() override;
  EngineEvents timeout_turn() override {
    EngineEvents out;
    out.events_json = _mm.timeout_current(&out.events);
    return out;
  }
  std::optional<MoveSpec> random_move() override;

  // A factory for the host: every match it makes plays on `board`.
  static MatchEngineFactory factory(std::shared_ptr<BoardDefinition> board, const zbk::Clock* clock);

 private:
  static EngineReply reply(MatchManager::Result r) {
    EngineReply out;
    out.ok = r.ok;
    out.error = std::move(r.error);
    out.events = std::move(r.events);
    out.events_json = std::move(r.events_json);
    return out;
  }

  int64_t _seed;
  MatchManager _mm;
  // Made on the first automatic move: most matches never need one.
  std::unique_ptr<AIManager> _weak_ai;
};

}  // namespace zbk::server
