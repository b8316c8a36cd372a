/*
 * Builds one hand-placed two-player position in a MatchManager and hands it to the screen as a
 * single batch. start() arranges the position at once, but the batch waits for a deferred call;
 * when there is no tree yet, the call is queued and enter_tree() passes it on.
 */
#include "game/sources/sound_lab_source.h"

#include "core/board_definition.h"
#include "core/json_util.h"
#include "services/settings.h"

namespace zbk {

SoundLabSource::SoundLabSource(MatchSourceServices services) : MatchSource(std::move(services)) {
  mode = QStringLiteral("sound_lab");
  local_arm = 0;
  match_id = QStringLiteral("SOUND_LAB");
}

SoundLabSource::~SoundLabSource() = default;

void SoundLabSource::start() {
  _arrange();
  auto emit_first = [this] {
    // The state is read when the deferred call runs, not when it is queued, so the batch carries
    // the position as it stands then.
    if (mm) emit events_received(QJsonArray(), mm->state.to_dict(), RulesEvents());
  };
  if (tree()) {
    call_deferred(emit_first);
  } else {
    _waiting_for_tree.push_back(emit_first);
  }
}

void SoundLabSource::enter_tree() {
  MatchSource::enter_tree();
  std::vector<std::function<void()>> waiting;
  // Swapping empties the member before the calls are passed on, so entering a tree again does not
  // send the batch twice.
  waiting.swap(_waiting_for_tree);
  for (auto& fn : waiting) call_deferred(std::move(fn));
}

void SoundLabSource::_arrange() {
  RulesConfig rules;
  rules.pieces_per_player = 4;
  rules.world_loop_enabled = true;
  rules.turn_time_seconds = 0;
  const Settings* settings = _services.settings;
  auto setting = [settings](const char* key, const QJsonValue& def) {
    return settings ? settings->get_value(QLatin1String(key), def) : def;
  };
  const QJsonObject me{
      {"arm", local_arm},
      {"name", json::to_string(setting("nickname", QStringLiteral("Eu")), QStringLiteral("Eu"))},
      {"is_bot", false},
      {"avatar", json::to_int(setting("avatar", 0))},
      {"skins", _services.cosmetics ? _services.cosmetics->my_skins() : QJsonObject()},
  };
  const QJsonObject foe{{"arm", OPPONENT}, {"name", QStringLiteral("ADVERSÁRIO")}, {"is_bot", true}, {"avatar", 13}};
  mm = std::make_unique<MatchManager>();
  mm->mode = QStringLiteral("sound_lab");
  // The start events are not shown: the screen gets the position alone.
  mm->setup(rules, QJsonArray{me, foe});
  GameState& s = mm->mutable_state();
  s.current = s.seat_of_arm(local_arm);
  s.phase = AWAIT_ROLL;
  s.dice.clear();
  for (PieceData& p : s.pieces) {
    p.state = OUTSIDE;
    p.progress = 0;
    p.home_index = 0;
    p.world_laps = 0;
    p.captor = -1;
  }
  PieceList mine = s.pieces_of(local_arm);
  PieceList theirs = s.pieces_of(OPPONENT);
  if (mine.empty() || theirs.empty()) return;
  mine[0]->state = ACTIVE;
  mine[0]->progress = 6;
  // The opponent's first piece waits three cells ahead of ours.
  const int target = (BoardDefinition::global_index(local_arm, 6) + 3) % BoardDefinition::TRACK_LEN;
  // Progress counts along an arm's own route, so the target cell has to be turned into the
  // opponent's progress. Trying each value until the global cell matches does this; with no match
  // the piece stays outside.
  for (int p = 0; p < BoardDefinition::TRACK_LEN; ++p) {
    if (BoardDefinition::global_index(OPPONENT, p) == target) {
      theirs[0]->state = ACTIVE;
      theirs[0]->progress = p;
      break;
    }
  }
}

}  // namespace zbk
