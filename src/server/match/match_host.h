#pragma once
// Hosts the online matches of the server: seats and entry fees, checked roll
// and move requests, the event broadcast with turn deadlines, automatic play,
// held seats of disconnected players, settlement in one journalled commit,
// results, leaving, reports and rematches.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "core/board_definition.h"
#include "core/economy_rules_config.h"
#include "protocol/match_requests.h"
#include "server/hub/hub.h"
#include "server/hub/server_module.h"
#include "server/match/match_engine.h"
#include "server/match/match_hooks.h"
#include "server/match/server_match.h"

namespace zbk::server {

class MatchHost : public ServerModule {
 public:
  // Every match plays on `board`, shared by all of them.
  MatchHost(Hub* hub, std::shared_ptr<BoardDefinition> board);
  ~MatchHost() override;

  // ---- wiring (tests and the meta-game replace these) ----
  void set_engine_factory(MatchEngineFactory f) { _factory = std::move(f); }
  bool has_engine() const { return static_cast<bool>(_factory); }
  // An engine of the kind matches get, outside any match (a replay probe); none without a factory.
  std::unique_ptr<MatchEngine> new_engine(int64_t dice_seed) const { return _factory ? _factory(dice_seed) : nullptr; }
  void set_hooks(std::unique_ptr<MatchHooks> h);
  MatchHooks& hooks() { return *_hooks; }
  // Seeds the dice of every later match and the seat shuffle (tests only).
  void set_test_seed(qint64 seed);

  // ---- match play ----
  ServerMatch* start_match(const QStringList& group, const QJsonObject& settings, const QString& mode, qint64 entry,
                           const QString& rematch_of = QString(), bool keep_order = false);
  // The typed events decide the deadline, the captures and the end; their JSON goes to the table.
  void _broadcast_events(ServerMatch& m, const EngineEvents& batch);
  void _tick_matches();
  void _set_auto(ServerMatch& m, int arm, bool on, const QString& reason);
  void _auto_act(ServerMatch& m);

  // ---- settlement ----
  void _finish(ServerMatch& m);
  // Tells the seats of a match whose registration is on disk.
  void _announce_start(ServerMatch& m, const QJsonArray& start_events, int players, int pieces, bool world_loop);
  // What follows a settlement once its commit is on disk: results, freed seats, the match log.
  void _announce_settlement(ServerMatch& m, const QJsonObject& rows);
  void _settlement_send(ServerMatch& m, const QString& player_id, const QJsonObject& message);
  void flush_settlement(ServerMatch& m);
  // Frees a seat: erases the player's entry only while it names this match.
  void free_player(ServerMatch& m, const QString& player_id);
  // Drops a match that never got under way (a failed replay): its seats are freed, nothing is settled.
  void remove_match(const QString& id) { _remove(id); }
  // The player's profile changed: a seat in an unfinished match takes its skins and
  // avatar, and the table hears of it.
  void cosmetics_changed(const QString& player_id);

  ServerMatch* match(const QString& id) const;
  ServerMatch* match_of_player(const QString& player_id) const;
  const std::map<QString, std::unique_ptr<ServerMatch>>& matches() const { return _matches; }
  // How many matches have gone so far: what keeps entries per match knows when to look again.
  quint64 removals() const { return _removals; }
  const QHash<QString, QString>& player_match() const { return _player_match; }
  // Spectating (kept here so removing a match can end its watches).
  QHash<QString, QString> watching;
  void stop_watching(const QString& player_id);
  QJsonObject prize_table(const ServerMatch& m) const;
  // "match_resume" of the match to its seated player on `c`: the whole state, deadline and automatic play.
  void send_resume(Conn& c, const ServerMatch& m);
  QJsonObject match_badges(const ServerMatch& m) const;

  // ---- ServerModule ----
  bool handles(const QString& type) const override;
  void handle(Conn& c, const QJsonObject& msg) override;
  void tick(double delta) override;
  void housekeeping() override;
  bool player_seated(const QString& player_id) const override;
  void player_disconnected(const QString& player_id) override;
  void player_logged_in(Conn& c) override;
  int matches_active() const override;
  void players_in_matches(QSet<QString>* ids) const override;

 private:
  // The type table: each match message and the handler that decodes it.
  static const std::vector<TypeHandler<MatchHost>>& _handlers();

  qint64 _now() const;
  ServerMatch* _lookup(Conn& c, const protocol::MatchRef& ref, int* arm);
  void _on_roll(Conn& c, const protocol::RollRequest& req);
  void _on_move(Conn& c, const protocol::MoveRequest& req);
  void _on_auto(Conn& c, const protocol::AutoModeRequest& req);
  void _on_leave(Conn& c, const protocol::LeaveMatchRequest& req);
  void _on_report(Conn& c, const protocol::ReportRequest& req);
  void _on_rematch(Conn& c, const protocol::RematchRequest& req);
  void _on_load_start(Conn& c, const protocol::LoadMatchStartRequest& req);
  void _send_table(ServerMatch& m, const QJsonObject& msg);
  void _send_table(ServerMatch& m, const QByteArray& text, const std::function<QJsonObject()>& as_object);
  void _error_to(const QString& player_id, const QString& code, const QString& message, const QJsonObject& extra = {});
  // Records a "state_mismatch" incident when the sender's hash differs from the match's.
  bool _state_mismatch(Conn& c, ServerMatch& m, const std::optional<QString>& state_hash);
  void _settle_failed(ServerMatch& m, const QString& state, const QString& line);
  void _end_without_payout(ServerMatch& m);
  void _remove(const QString& id);
  QStringList _seat_order(const QStringList& group, const QJsonObject& settings, const QString& mode, bool keep_order);

  Hub* _hub;
  MatchEngineFactory _factory;
  std::unique_ptr<MatchHooks> _hooks;
  std::map<QString, std::unique_ptr<ServerMatch>> _matches;
  quint64 _removals = 0;
  QHash<QString, QString> _player_match;
  qint64 _test_seed = 0;
  std::mt19937_64 _rng;
  // The housekeeping save that releases held settlement messages is in flight.
  bool _held_flush_saving = false;
};

}  // namespace zbk::server
