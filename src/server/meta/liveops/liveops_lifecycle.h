#pragma once
// Event closing and recovery, run from the live-ops timer. One pass recovers
// rewards players earned but were never given (an item missing from the
// catalogue then, a changed definition, an interrupted step), pays community
// milestones by the common total, and closes ended competitive and community
// events with prizes by final position. The result of an ended event is
// frozen in the competitive state, so its ranking and prizes never move
// afterwards.
//
// A pass is cut into steps that each stop once the frame's share of time is
// spent: what a closing needs of every profile is kept by LiveOpsIndex from the
// store's feed of changed profiles, and the work of a step is done on copies
// that become real through one journalled commit at its end. An ended event's
// result is committed before anything is paid by it, and each participant is
// closed by the commit that pays it, so a pass cut short by a restart goes on
// where it stopped. Players hear of a change only once its commit is durable.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "server/meta/liveops/liveops_index.h"

namespace zbk::server {

class ServerLiveOps;

class LiveOpsLifecycle {
 public:
  // The state holds a reward that was earned and not given (judged on its definition copy).
  static bool needs_recovery(const QJsonObject& st);
  // One whole closing pass at once; nothing while a settlement is open or the store failed to load.
  static void tick(ServerLiveOps& owner);
  // The event has ended on the admin clock, or by its lifecycle.
  static bool ended(const QJsonObject& e, double now);
};

// The closing pass of one live-ops module, done a step at a time.
class ClosingPass {
 public:
  struct Message {
    QString player_id;
    QJsonObject msg;
  };
  explicit ClosingPass(ServerLiveOps& owner);
  ~ClosingPass();
  ClosingPass(const ClosingPass&) = delete;
  ClosingPass& operator=(const ClosingPass&) = delete;

  bool running() const { return _phase != Phase::IDLE; }
  // Begins a pass, unless one is under way.
  void start();
  // Goes on with the pass until `out_of_time` says so (asked between profiles, after a few at
  // least; never when empty). True once the pass is over; false while it waits for the next step,
  // which it also does beside an open settlement.
  bool step(const std::function<bool()>& out_of_time);
  LiveOpsIndex& index() { return _index; }

 private:
  enum class Phase { IDLE, REFRESH, RECOVER, EVENT, FREEZE, PAY };
  struct Planned {
    QString id;
    QJsonObject e;
    QString tie;
    bool competitive = false;
    bool over = false;
    bool from_json = false;  // paid by the frozen rows
  };
  static constexpr int MIN_UNITS = 4;
  // A step that has changed this many profiles stops: its commit, and what the store and the
  // writer do with it, stay small whatever the frame's clock says.
  static constexpr size_t MAX_PATCHES = 32;
  struct Patch {
    QString player_id;
    QJsonObject profile;
  };
  // The step's copy of the profile, or nullptr.
  const QJsonObject* _patched(const QString& pid) const;
  void _patch(const QString& pid, const QJsonObject& profile);
  bool _more(const std::function<bool()>& out_of_time);
  void _plan();
  void _recover_one(const QString& pid);
  void _begin_event(Planned& ev);
  // The next row of the event's ranking, at position _at + 1.
  bool _next(const Planned& ev, LiveOpsIndex::Row* r);
  void _pay(const Planned& ev, const QString& pid, qint64 position, qint64 points);
  // Commits what the step changed; false when the commit was refused, which ends the pass.
  bool _flush();
  void _abort();

  ServerLiveOps& _owner;
  LiveOpsIndex _index;
  Phase _phase = Phase::IDLE;
  int _units = 0;
  double _now = 0;
  QStringList _recover;
  qsizetype _at = 0;
  std::vector<Planned> _events;
  size_t _event = 0;
  LiveOpsIndex::Row _last;
  qsizetype _count = 0;
  QJsonArray _rows_json;
  qint64 _total = 0;
  QJsonObject _freeze;  // results of ended events for the next commit
  // The step's work: copies of the profiles it changed, what their players hear, the counters
  // before it.
  // Kept with its room between steps, so a step asks the heap for no large block.
  std::vector<Patch> _patches;
  std::vector<Message> _messages;
  QHash<QString, qint64> _counters;
};

}  // namespace zbk::server
