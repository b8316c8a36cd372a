// The quick phrase and emoji picker of the local seat card, and the speech
// bubbles a seat's emoji or phrase shows at its avatar (chat_ui.h).
#include "game/screen/chat_ui.h"
#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"

namespace zbk {

rt::Control* GameScreen::_show_bubble(int arm, const QString& kind, const QString& content, QPointF at, double radius,
                                      const QColor& color) {
  Q_UNUSED(arm);
  return ChatUI::show_bubble(overlay, at, radius, kind, content, color);
}

void GameScreen::_open_picker() {
  if (!overlay) return;
  // The dialog lives on the overlay, so the screen outlives every pick.
  rt::Control* picker = ChatUI::open_picker(overlay, [this](const QString& kind, const QJsonValue& id) {
    if (source) source->send_chat(kind, id);
  });
  _register_popup(picker);
}

}  // namespace zbk
