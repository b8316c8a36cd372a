// The popup registry: every dialog or panel opened over the table is tagged,
// drawn above the rest, and closed when another opens.
#include "game/screen/game_screen.h"
#include "kit/closable.h"

namespace zbk {

namespace {

const QString POPUP_GROUP = QStringLiteral("game_popup");

}  // namespace

bool GameScreen::_is_closing(const rt::Node* n) {
  if (!n || n->is_queued_for_deletion()) return true;
  const auto* c = dynamic_cast<const ui::Closable*>(n);
  return c && c->closing();
}

rt::Control* GameScreen::_register_popup(rt::Control* element) {
  if (!element) return element;
  element->add_to_group(POPUP_GROUP);
  element->set_z_as_relative(false);
  element->set_z_index(POPUP_Z);
  // Drawn and hit first among its siblings, and the overlay above the screen's rest.
  if (overlay && element->parent() == overlay) overlay->move_child(element, overlay->child_count() - 1);
  if (overlay && overlay->parent() == this) move_child(overlay, child_count() - 1);
  return element;
}

void GameScreen::_close_popups() {
  _close_dice_bubble();
  bool route_closed = false;
  if (overlay) {
    const std::vector<rt::Node*> kids = overlay->children();
    for (rt::Node* n : kids) {
      if (!n->is_in_group(POPUP_GROUP) || _is_closing(n) || n == results_panel.data()) continue;
      if (n == _route_dlg.data()) {
        route_closed = true;
        _cancel_rapid();
      }
      if (auto* c = dynamic_cast<ui::Closable*>(n)) c->close();
      if (!_is_closing(n)) {
        if (auto* item = qobject_cast<rt::CanvasItem*>(n)) item->hide();
        n->queue_free();
      }
      n->remove_from_group(POPUP_GROUP);
    }
  }
  _chat_panel = nullptr;
  if (route_closed) {
    _route_dlg = nullptr;
    call_deferred([this] { _refresh_interaction(); });
  }
}

int GameScreen::popup_count() const {
  if (!overlay) return 0;
  int n = 0;
  for (const rt::Node* c : overlay->children())
    if (c->is_in_group(POPUP_GROUP) && !_is_closing(c)) n += 1;
  return n;
}

}  // namespace zbk
