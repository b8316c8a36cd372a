#pragma once
// The developer overlay over a running match: forced dice, prepared
// positions, a skipped turn and the world-loop switch for a local match, a
// simulated lost connection for an online one, and for both the animation
// speed, the board's cell overlay and the latest analytics records. Nothing
// in the product opens it; the match screen's toggle creates and frees it.
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

#include "runtime/control.h"

namespace zbk {

namespace rt {
class BoxContainer;
class Label;
class NumberField;
}  // namespace rt
class AnalyticsManager;
class GameScreen;
class GameState;
class LocalMatchSource;

class DebugPanel : public rt::Control {
  Q_OBJECT

 public:
  static constexpr int ANALYTICS_EVERY = 30;  // frames
  static constexpr int ANALYTICS_LINES = 12;
  static const QStringList SPEEDS;  // "NORMAL", "FAST", "VERY_FAST"

  DebugPanel();
  QString kind() const override { return QStringLiteral("DebugPanel"); }

  // Set before the panel enters the tree.
  QPointer<GameScreen> game;
  // The process-wide services when null.
  AnalyticsManager* analytics = nullptr;

  rt::Label* analytics_text = nullptr;
  rt::NumberField* dice_a = nullptr;
  rt::NumberField* dice_b = nullptr;
  rt::NumberField* piece_id = nullptr;
  rt::NumberField* progress = nullptr;

  // The speed after `current` in the cycle: from FAST when unset, NORMAL
  // for a value outside the cycle.
  static QString next_speed(const QString& current);
  // The last records, one a line: the event, a blank and up to 70
  // characters of its properties.
  static QString analytics_lines(const QList<QJsonObject>& recent);
  // (a mod n) in 0 .. n-1 for any sign of a.
  static int floor_mod(int a, int n) { return ((a % n) + n) % n; }

  // The presets, on any state: `local` is the panel's local side.
  enum class Position { JAIL_MINE, JAIL_FOE, MY_BLOCK, BLOCK_AHEAD, PRISON_AT_START, NEAR_END, ALMOST_WON };
  static void apply_preset(GameState& s, int local, Position preset);
  // The first player, in seat order, of another side (`local` when none).
  static int first_opponent(const GameState& s, int local);

 protected:
  void enter_tree() override;
  void process(double dt) override;

 private:
  void _build();
  void _place();
  void _local_controls(rt::BoxContainer* column, LocalMatchSource* local, int side);
  void _online_controls(rt::BoxContainer* column);
  void _common_controls(rt::BoxContainer* column);
  void _refresh_analytics();
  void _toast(const QString& text);
  AnalyticsManager* _analytics() const;
  rt::Control* _button(rt::BoxContainer* row, const QString& text, std::function<void()> on_press);

  rt::Control* _frame = nullptr;
  rt::Control* _scroll = nullptr;
  int _frames = 0;
};

}  // namespace zbk
