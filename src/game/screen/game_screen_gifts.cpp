// Opening the gift picker from a seat card's gift slot.
#include "core/json_util.h"
#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"
#include "services/audio_manager.h"
#include "services/settings.h"
#include "ui/kit/gift_box.h"

namespace zbk {

void GameScreen::_open_gift_box(int arm) {
  // 1.
  if (is_spectating() || !state || !source) return;
  const PlayerData* p = state->player_by_arm(arm);
  if (!p) return;
  // 2-3.
  AudioManager::click();
  const QString name = arm == _seat() ? QStringLiteral("ti") : p->name;
  // 4.
  _close_popups();
  const Settings* s = settings();
  const int64_t balance = s ? json::to_i64(s->get_value(QStringLiteral("coins"), 0)) : 0;
  QPointer<MatchSource> src(source);
  rt::Control* dlg =
      ui::GiftBox::open(overlay ? static_cast<rt::Node*>(overlay) : this, name, balance, [src, arm](const QString& id) {
        // 5. The screen waits for the source's notice.
        if (src) src->send_gift(arm, id);
      });
  if (dlg && dlg->parent() == overlay) _register_popup(dlg);
}

}  // namespace zbk
