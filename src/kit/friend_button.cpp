/*
 * Builds an icon button whose press handler sends the request and then changes the button itself,
 * and applies the same "sent" look when the server's answer reports a pending request. No state is
 * kept beside the button: its disabled flag, tooltip and opacity carry it.
 */
#include "kit/friend_button.h"

#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/color.h"
#include "services/app_shell.h"
#include "services/player_connection.h"

namespace zbk::ui {

namespace {
const QString SENT = QStringLiteral("Pedido de amizade enviado");
}

std::unique_ptr<IconButton> FriendButton::make(const QString& player_id, PlayerConnection* connection) {
  auto b = UIKit::button(QString(), UIKit::BLUE, 64, 24, QStringLiteral("user_plus"));
  b->set_name(QStringLiteral("friend_button"));
  b->set_custom_minimum_size(QSizeF(MIN_WIDTH, b->custom_minimum_size().height()));
  b->set_tooltip_text(QStringLiteral("Adicionar como amigo"));
  IconButton* raw = b.get();
  // The button is also the context object, so the connection ends with it and `raw` cannot dangle
  // inside the handler.
  QObject::connect(raw, &rt::BaseButton::pressed, raw, [raw, player_id, connection] {
    if (connection)
      connection->send(protocol::msg::make(protocol::msg::FRIEND_REQUEST, {{protocol::field::PLAYER_ID, player_id}}));
    mark_sent(raw);
    if (AppShell* shell = connection ? connection->shell() : nullptr) shell->toast(SENT);
  });
  return b;
}

void FriendButton::mark_sent(IconButton* button) {
  if (!button) return;
  button->set_disabled(true);
  button->set_tooltip_text(SENT);
  QColor m = button->modulate();
  // The alpha is set, not multiplied, so marking twice does not fade the button further; its tint
  // is kept.
  m.setAlphaF(SENT_OPACITY);
  button->set_modulate(m);
}

void FriendButton::apply(const QPointer<IconButton>& button, const QJsonObject& info) {
  if (!button) return;
  // Friendship is tested first and wins over a pending request. Neither branch is undone here: a
  // later answer without these flags leaves the button as it is.
  if (info.value(protocol::field::FRIEND).toBool()) {
    button->hide();
    return;
  }
  if (info.value(protocol::field::REQUESTED).toBool()) mark_sent(button);
}

}  // namespace zbk::ui
