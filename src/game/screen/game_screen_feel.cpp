// Routing of every feedback event by whose it is, the once-only outcome,
// the capture celebration, the music's tension, the comeback line and the
// dice feedback after a roll.
#include <algorithm>

#include "core/board_definition.h"
#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/view/dice_tray.h"
#include "game/view/fx.h"
#include "game/view/piece_view.h"
#include "runtime/color.h"
#include "services/audio_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

// Decides whether an event plays in full. A missing state or a negative arm counts as involved, so
// events that belong to no seat are not muted. Otherwise the acting arm must be on the local side,
// or the victim must be local_arm itself.
bool GameScreen::_involved(int arm, int victim_arm) const {
  if (!state || arm < 0) return true;
  return _is_local_side(arm) || victim_arm == local_arm;
}

void GameScreen::_feel(const QString& name, int arm, const QJsonObject& ctx, int victim) {
  // Works on a copy, so the caller's context stays as it was.
  QJsonObject c = ctx;
  // The capture chain speaks for captures.
  if (name == QLatin1String("PIECE_CAPTURED")) c.insert(QStringLiteral("no_voice"), true);
  if (!_involved(arm, victim)) {
    c.insert(QStringLiteral("no_voice"), true);
    c.insert(QStringLiteral("no_haptic"), true);
    // Scales the volume the caller asked for instead of replacing it: 0.8 becomes 0.6, and an
    // absent volume counts as 1.0 and becomes 0.75.
    c.insert(QStringLiteral("volume"), 0.75 * c.value(QStringLiteral("volume")).toDouble(1.0));
  }
  _fire(name, c);
}

void GameScreen::_fire(const QString& name, const QJsonObject& ctx) {
  if (GameFeel* f = feel()) f->event(name, ctx);
}

// Returns true only to the call that makes the announcement. It goes through _fire, not _feel, so
// it is not muted by whose event it is.
bool GameScreen::_announce_outcome(const QString& name) {
  if (_outcome_announced) return false;
  // Set before firing, so a call arriving during the event already finds the outcome announced.
  _outcome_announced = true;
  _fire(name);
  return true;
}

void GameScreen::_celebrate_capture(const QJsonObject& chain, int victim_arm) {
  const int arm = chain.value(QStringLiteral("arm")).toInt(-1);
  const QString combo = chain.value(QStringLiteral("combo")).toString();
  // The combo event is kept voiceless even for the players involved, because the spoken line is
  // chosen separately below.
  if (!combo.isEmpty()) _feel(combo, arm, {{"no_voice", true}}, victim_arm);
  const GameConfig* cfg = config();
  const QString after_max = cfg ? cfg->s(QStringLiteral("audio.capture_chain.after_max"), QStringLiteral("REPEAT_MAX"))
                                : QStringLiteral("REPEAT_MAX");
  const QString line = CaptureChain::voice_line(chain.value(QStringLiteral("count")).toInt(),
                                                chain.value(QStringLiteral("revenge")).toBool(), after_max);
  if (!line.isEmpty() && _involved(arm, victim_arm)) {
    if (GameFeel* f = feel()) f->celebrate(line);
  }
}

// Returns the share of the full way that an arm's pieces have covered, from 0 to 1. With four
// pieces, two finished and two not yet on the way, it gives 2 * WAY / (4 * WAY) = 0.5.
double GameScreen::_way_done(const GameState& s, int arm) {
  constexpr int WAY = BoardDefinition::ENTRY_PROGRESS + BoardDefinition::HOME_LEN;
  int sum = 0;
  for (const PieceData* p : s.pieces_of(arm)) {
    switch (p->state) {
      case FINISHED:
        sum += WAY;
        break;
      case HOME_PATH:
        sum += BoardDefinition::ENTRY_PROGRESS + p->home_index;
        break;
      case ACTIVE:
        sum += std::clamp(p->progress, 0, BoardDefinition::ENTRY_PROGRESS);
        break;
      default:
        break;
    }
  }
  // The floor of 1 prevents a division by zero when the config has no pieces per player.
  return static_cast<double>(sum) / std::max(1, s.config->pieces_per_player * WAY);
}

void GameScreen::_update_music() {
  if (!state || state->phase == MATCH_OVER) return;
  double most = 0.0;
  // The leader of all seats sets the tension, not just the local player. It is worked out afresh
  // on each call, so the music returns to "match" if the leader falls below the threshold.
  for (const PlayerData& p : state->players) most = std::max(most, _way_done(*state, p.arm));
  const GameConfig* cfg = config();
  const double at = cfg ? cfg->f(QStringLiteral("audio.music.tension_at"), 0.75) : 0.75;
  _music(most >= at ? QStringLiteral("tension") : QStringLiteral("match"));
  _check_comeback();
}

// Works in two steps remembered in _comeback: "behind" is set once the gap is wide enough, and
// "said" ends the check after the line. With the default gap, 0.30 against 0.55 sets "behind";
// later 0.58 against 0.55 passes both the 0.02 lead and the 0.3 minimum, so the event fires.
void GameScreen::_check_comeback() {
  if (!state || _comeback.value(QStringLiteral("said")).toBool()) return;
  const PlayerData* me = state->player_by_arm(local_arm);
  if (!me || !state->is_in_play(*me)) return;
  double mine = 0.0;
  double rival = 0.0;
  for (const PlayerData& p : state->players) {
    const double d = _way_done(*state, p.arm);
    if (_is_local_side(p.arm)) {
      mine = std::max(mine, d);
    } else {
      rival = std::max(rival, d);
    }
  }
  const GameConfig* cfg = config();
  const double gap = cfg ? cfg->f(QStringLiteral("audio.announcer.comeback_gap"), 0.2) : 0.2;
  if (rival - mine >= gap) {
    _comeback.insert(QStringLiteral("behind"), true);
  } else if (_comeback.value(QStringLiteral("behind")).toBool() && mine > rival + 0.02 && mine >= 0.3) {
    _comeback.insert(QStringLiteral("said"), true);
    _feel(QStringLiteral("COMEBACK"), local_arm);
  }
}

// The event is taken by value because the coroutine can suspend and must not depend on the
// caller's copy.
rt::Task<> GameScreen::_dice_feedback(RulesEvent e, bool mine) {
  const int arm = e.arm;
  const bool six = std::find(e.list.begin(), e.list.end(), 6) != e.list.end();
  QPointF spot(size().width() / 2, size().height() / 2);
  if (mine && tray) {
    spot = tray->rect().center();
  } else if (PlayerCard* c = cards.value(arm)) {
    // Subtracting the screen's own mapped origin turns the avatar's global position into an offset
    // from this screen.
    spot = c->global_transform().map(c->avatar_center()) - global_transform().map(QPointF());
  }
  const GameConfig* cfg = config();
  rt::Node* top = overlay ? static_cast<rt::Node*>(overlay) : this;
  // Tested before is_double, so a double six gets its own effects even when both flags are set.
  if (e.is_double_six) {
    co_await _wait(cfg ? cfg->f(QStringLiteral("audio.dice.double_six_suspense"), 0.15) : 0.15);
    // The screen may have left the tree during the wait, so nothing more is played then.
    if (!is_inside_tree()) co_return;
    _feel(QStringLiteral("DOUBLE_SIX"), arm);
    _shake_board(0.6 * _c(QStringLiteral("animation.flow.shake_capture")));
    Fx::burst(top, spot, {UIKit::GOLD, QColor(Qt::white), rt::parse_color("#ffe08a")}, 34, 420, 9, true);
    Fx::ring(top, spot, UIKit::GOLD, 160);
    Fx::float_text(top, spot, QStringLiteral("DUPLO SEIS!"), UIKit::GOLD, 46);
  } else if (e.is_double) {
    _feel(QStringLiteral("DOUBLE"), arm);
    Fx::ring(top, spot, QColor(Qt::white), 110);
    Fx::float_text(top, spot, QStringLiteral("DUPLO!"), UIKit::GOLD, 40);
  } else if (six && (!cfg || cfg->b(QStringLiteral("audio.dice.six_feedback"), true))) {
    // Reached only when the roll is not a double; without a config this feedback is on.
    _feel(QStringLiteral("DICE_SIX"), arm);
    Fx::ring(top, spot, QColor::fromRgbF(1.0f, 0.9f, 0.5f, 0.8f), 70);
  }
}

QString GameScreen::_profile_of(PieceView* pv) {
  return pv ? _piece_skin(pv).value(QStringLiteral("audio_profile")).toString() : QString();
}

QJsonObject GameScreen::_skin_ctx(PieceView* pv) {
  // A null piece still yields both keys, each with an empty string.
  const QJsonObject skin = pv ? _piece_skin(pv) : QJsonObject();
  return {{"profile", skin.value(QStringLiteral("audio_profile")).toString()},
          {"haptic_profile", skin.value(QStringLiteral("haptic_profile")).toString()}};
}

}  // namespace zbk
