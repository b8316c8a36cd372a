// The text chat panel as the match screen opens it: handed the chat log
// itself, the seats' colours and the kept draft; its sends go to the source.
#include "core/game_state.h"
#include "game/screen/chat_box.h"
#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"
#include "services/cosmetics_manager.h"

namespace zbk {

rt::Control* GameScreen::_open_chat_panel(QList<ChatLogEntry>* log) {
  if (!overlay) return nullptr;
  QMap<int, QColor> colors;
  if (state)
    for (const PlayerData& p : state->players) colors.insert(p.arm, CosmeticsManager::color_of(p.arm));
  auto box = std::make_unique<ChatBox>(log, colors, _has_team(), is_spectating(), is_network());
  box->draft = _chat_draft;
  QPointer<MatchSource> src(source);
  connect(box.get(), &ChatBox::send_requested, this, [src](const QString& text, const QString& channel) {
    if (src) src->send_chat(QStringLiteral("text"), text, channel);
  });
  connect(box.get(), &ChatBox::draft_changed, this, [this](const QString& text) { _chat_draft = text; });
  return overlay->add_child(std::move(box));
}

void GameScreen::_chat_panel_add(const ChatLogEntry& entry) {
  if (auto* box = qobject_cast<ChatBox*>(_chat_panel.data())) box->add_message(entry);
}

ChatBox* GameScreen::chat_box() const {
  auto* box = qobject_cast<ChatBox*>(_chat_panel.data());
  return box && !box->closing() ? box : nullptr;
}

}  // namespace zbk
