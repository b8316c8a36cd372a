#pragma once
// The sound lab's match: one frozen demonstration position that the screen
// stages previews on. Nothing here ever changes the match: every request is
// ignored, and the screen syncs its views back to this state after each
// preview.
#include <functional>
#include <memory>
#include <vector>

#include "core/match_manager.h"
#include "game/sources/match_source.h"

namespace zbk {

class SoundLabSource : public MatchSource {
  Q_OBJECT

 public:
  // The opponent's arm.
  static constexpr int OPPONENT = 2;

  explicit SoundLabSource(MatchSourceServices services = {});
  ~SoundLabSource() override;

  QString kind() const override { return QStringLiteral("SoundLabSource"); }

  std::unique_ptr<MatchManager> mm;

  // Builds the demonstration position; the first batch (no events, the
  // state) follows as a deferred call, once the source is in a tree.
  void start();

  // The contract: a fixed state, no timer and no answer to any request.
  GameState* get_state() override { return mm ? &mm->state : nullptr; }
  double turn_deadline_frac() override { return -1.0; }
  void request_roll() override {}
  void request_move(const MoveSpec& spec) override { Q_UNUSED(spec); }
  void notify_idle() override {}
  void set_auto(bool on) override { Q_UNUSED(on); }
  void rematch() override {}
  void send_gift(int to_arm, const QString& gift_id) override {
    Q_UNUSED(to_arm);
    Q_UNUSED(gift_id);
  }
  void send_chat(const QString& kind, const QJsonValue& id, const QString& channel = QStringLiteral("all")) override {
    Q_UNUSED(kind);
    Q_UNUSED(id);
    Q_UNUSED(channel);
  }

 protected:
  void enter_tree() override;

 private:
  void _arrange();
  std::vector<std::function<void()>> _waiting_for_tree;
};

}  // namespace zbk
