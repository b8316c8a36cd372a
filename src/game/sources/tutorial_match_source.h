#pragma once
// The match of the rules tutorial: a local match whose guide sets up each
// lesson's position, forces the lesson's dice and asks for one kind of move
// at a time. The computer players never act and gifts are free; nothing is
// saved, logged or recorded as a result.
#include <QJsonObject>
#include <QStringList>
#include <functional>
#include <vector>

#include "game/sources/local_match_source.h"

namespace zbk {

class TutorialMatchSource : public LocalMatchSource {
  Q_OBJECT

 public:
  using Setup = std::function<void(GameState&)>;

  explicit TutorialMatchSource(Options options = {});

  QString kind() const override { return QStringLiteral("TutorialMatchSource"); }

  // The current move step's requirement ("type", "value", "captures",
  // "twelve", "finishes"; at most one); empty: any legal move.
  QJsonObject require;
  // The type of every rule event emitted since the last set-up, in order.
  QStringList seen;
  bool gift_sent = false;
  // While set, the screen plays no move by itself.
  bool hold_auto = true;

  // A four-seat match at NORMAL with 4 pieces, no world loop and no timer; the
  // player at arm 0, computer players at 1, 2 and 3.
  void start_tutorial();
  // Clears the board, places the lesson's pieces and hands the turn to the player.
  void setup_lesson(const Setup& setup, const std::vector<std::vector<int>>& rolls = {}, bool world_loop = false,
                    double turn_seconds = 0.0);
  // Puts piece `index` of `arm` at "track" (progress `value`), "home" (cell
  // `value` of the corridor), "x", "prison" (held by `captor`) or, for any
  // other word, back home.
  static void place(GameState& state, int arm, int index, const QString& where, int value = 0, int captor = -1);
  // The route progress of a piece of `arm` standing on global track cell `g`.
  static int progress_at(int arm, int g);
  bool turn_over() const;
  // Whether `move` meets `req` (every key it gives agrees).
  static bool wanted(const QJsonObject& req, const LegalMove& move);
  // The lesson's forced rolls not yet used.
  const std::vector<std::vector<int>>& forced_rolls() const { return _forced; }

  void request_roll() override;
  void request_move(const MoveSpec& spec) override;
  bool accepts_move(const LegalMove& move) override;
  void notify_idle() override;
  void send_gift(int to_arm, const QString& gift_id) override;

 protected:
  void _emit_batch(const QJsonArray& events, const RulesEvents& typed) override;
  void _save_soon(bool) override {}
  void _match_end() override {}
  void _bot_gift_reply(const RulesEvents&) override {}

 private:
  std::vector<std::vector<int>> _forced;
};

}  // namespace zbk
