#pragma once
// The one feed from which the match screen plays a match. A source owns or
// mirrors the match state, emits batches of rule events with the state after
// them, takes the local player's requests and reports everything that is not
// a rule event as a notice.
//
// What the screen relies on: the first batch comes no earlier than the next
// deferred call after the source was started (the screen connects later);
// computer players, the local deadline and the hand-over to the next person
// happen only from notify_idle, so never during an animation; requests are
// made for local_arm and answered by a batch or the notice "error" {code}.
//
// A non-visual element: no rectangle, nothing drawn, a per-frame update, and
// one-shot timers owned (and freed) with it. Signals are delivered at once.
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include "core/legal_move.h"
#include "core/rules_event.h"
#include "game/sources/match_source_services.h"
#include "runtime/node.h"

namespace zbk {

class GameState;

class MatchSource : public rt::Node {
  Q_OBJECT

 public:
  explicit MatchSource(MatchSourceServices services = {});
  ~MatchSource() override;

  QString kind() const override { return QStringLiteral("MatchSource"); }

  // Read by the screen or set by whoever creates the source.
  bool spectating = false;
  QJsonArray spectators;  // {player_id, nickname, avatar, country} each
  bool spectators_allowed = true;
  QString watch_code;
  int local_arm = 0;
  QString mode = QStringLiteral("training");
  QString telemetry_action;  // the latency-tracked action in progress
  QString match_id;
  QSet<int> auto_arms;       // arms in automatic play
  QJsonObject badges;        // arm as decimal text to that seat's badges
  QMap<int, QString> gifts;  // arm to the gift stuck on its card

  // The contract, with the base behaviour.
  virtual GameState* get_state() { return nullptr; }
  virtual void request_roll() {}
  virtual void request_move(const MoveSpec& spec) { Q_UNUSED(spec); }
  virtual void notify_idle() {}
  virtual void leave() {}
  virtual void rematch() {}
  virtual bool can_debug() const { return false; }
  // Fed by the game server (the screen then asks for the spectator list).
  virtual bool is_network() const { return false; }
  virtual bool is_competitive() const { return !spectating && mode == QLatin1String("online"); }
  // The remaining share of the turn's time, 1 down to 0, or -1 without a timer.
  // Not const: a computer player's bar starts on the first frame it is asked.
  virtual double turn_deadline_frac() { return -1.0; }
  // Whether the screen may play this legal move by itself.
  virtual bool accepts_move(const LegalMove& move) {
    Q_UNUSED(move);
    return true;
  }
  virtual bool is_auto(int arm) const { return auto_arms.contains(arm); }
  virtual void set_auto(bool on) { Q_UNUSED(on); }
  virtual void send_gift(int to_arm, const QString& gift_id) {
    Q_UNUSED(to_arm);
    Q_UNUSED(gift_id);
  }
  // The table's spectators: ask for the list as it is now (it comes back as
  // the notice "spectators"), and let watchers in or send them away.
  virtual void request_spectators() {}
  virtual void allow_spectators(bool on) { Q_UNUSED(on); }
  // Reports a player (target_arm, -1 for the table) to the server; false when nothing reached it.
  virtual bool report(const QString& reason, int target_arm, bool leave) {
    Q_UNUSED(reason);
    Q_UNUSED(target_arm);
    Q_UNUSED(leave);
    return false;
  }
  // Milliseconds from the connection's last ping to its pong; -1 without one.
  virtual int ping_time_ms() const { return -1; }
  // A developer's test of the reconnection: the connection goes down for `seconds`.
  virtual void debug_drop_connection(double seconds) { Q_UNUSED(seconds); }
  // kind "emoji", "phrase" or "text"; id an emoji id, a phrase number or the
  // text; channel "all", "team" or "spectators".
  virtual void send_chat(const QString& kind, const QJsonValue& id, const QString& channel = QStringLiteral("all")) {
    Q_UNUSED(kind);
    Q_UNUSED(id);
    Q_UNUSED(channel);
  }

  // Shared by every source. Announces "auto_mode" {arm, on} even when nothing changed.
  void _set_auto_local(int arm, bool on);
  // Analytics of rule events; the sources pass only the device player's events.
  void track_events(const RulesEvents& events);
  // A batch's events read once into their typed form; types this build does not know are left out.
  static RulesEvents decode(const QJsonArray& events);

  const MatchSourceServices& services() const { return _services; }

 signals:
  // One batch of rule events, in the order applied, and the state after them;
  // `typed` holds the same events as the screen plays them.
  void events_received(const QJsonArray& events, const QJsonObject& state, const RulesEvents& typed);
  void notice(const QString& kind, const QJsonObject& data);

 protected:
  void _track(const QString& event, const QJsonObject& props) const;

  MatchSourceServices _services;
};

}  // namespace zbk
