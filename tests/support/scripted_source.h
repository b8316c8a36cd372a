#pragma once
// A match source that emits exactly the batches a test hands it and records
// what the screen asks of it.
#include <QJsonArray>
#include <QJsonObject>
#include <functional>
#include <optional>
#include <vector>

#include "core/game_state.h"
#include "game/sources/match_source.h"
#include "protocol/match_requests.h"
#include "services/server_link.h"

namespace zbk::test {

// No Q_OBJECT: it adds no signal, and support headers are not run through moc.
class ScriptedSource : public MatchSource {
 public:
  QString kind() const override { return QStringLiteral("ScriptedSource"); }

  bool network = false;
  int idle_calls = 0;
  int roll_requests = 0;
  int leave_calls = 0;
  int rematch_calls = 0;
  std::vector<bool> auto_requests;  // every set_auto, in order
  double deadline_frac = -1.0;      // what turn_deadline_frac answers
  std::optional<GameState> shown;
  std::vector<MoveSpec> moves;  // every move request, in order
  // Which moves the screen may play by itself; all when empty.
  std::function<bool(const LegalMove&)> accepts;
  std::function<void()> on_roll;  // called inside request_roll

  bool is_network() const override { return network; }
  GameState* get_state() override { return shown ? &*shown : nullptr; }
  void notify_idle() override { idle_calls += 1; }
  void request_roll() override {
    roll_requests += 1;
    if (on_roll) on_roll();
  }
  void leave() override { leave_calls += 1; }
  void rematch() override { rematch_calls += 1; }
  void set_auto(bool on) override { auto_requests.push_back(on); }
  double turn_deadline_frac() override { return deadline_frac; }
  void request_move(const MoveSpec& spec) override { moves.push_back(spec); }
  bool accepts_move(const LegalMove& move) override { return !accepts || accepts(move); }

  // The table's requests go out over `link`, as the network source sends them.
  ServerLink* link = nullptr;
  void request_spectators() override {
    if (link) link->send(protocol::SpectatorsRequest{protocol::MatchRef::named(match_id)}.to_json());
  }
  void allow_spectators(bool on) override {
    if (link) link->send(protocol::SpectatorsToggleRequest{protocol::MatchRef::named(match_id), on}.to_json());
  }
  bool report(const QString& reason, int target_arm, bool leave) override {
    return link &&
           link->send(
               protocol::ReportRequest{protocol::MatchRef::named(match_id), reason, target_arm, leave}.to_json());
  }
  int ping_time_ms() const override { return link ? link->ping_time_ms() : -1; }
  std::vector<double> connection_drops;  // every debug disconnection, its seconds
  void debug_drop_connection(double seconds) override { connection_drops.push_back(seconds); }

  void batch(const QJsonArray& events, const GameState& state) {
    shown = state;
    emit events_received(events, state.to_dict(), decode(events));
  }
};

}  // namespace zbk::test
