/*
 * Reads the player's id from the connection's profile, shows it in a row and copies ids to the
 * clipboard. Both buttons end in copy(), but copy_button() keeps the id it was built with while
 * the row reads the profile again at each press. The row's label is refreshed by a listener that
 * lives only between entering and leaving the tree.
 */
#include "kit/public_id.h"

#include <QPointer>

#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "services/app_shell.h"
#include "services/clipboard.h"
#include "services/player_connection.h"

namespace zbk::ui {

namespace {

QString row_text(const QString& id) {
  return QString::fromUtf8(PublicId::ROW_PREFIX) + (id.isEmpty() ? QString::fromUtf8(PublicId::UNKNOWN) : id);
}

}  // namespace

QString PublicId::mine(const PlayerConnection* connection) {
  if (!connection) return {};
  // The number may come as digits in a text or as a JSON number.
  const QJsonValue v = connection->player_profile().value(protocol::field::PUBLIC_ID);
  if (v.isString()) return v.toString();
  if (v.isDouble()) return QString::number(v.toInteger());
  return {};
}

void PublicId::copy(const QString& id, const PlayerConnection* connection) {
  Clipboard::instance().write_text(id);
  // Without a connection or a shell the copy still happens, only silently.
  if (AppShell* shell = connection ? connection->shell() : nullptr) shell->toast(QStringLiteral("ID copiado: ") + id);
}

std::unique_ptr<IconButton> PublicId::copy_button(const QString& id, const PlayerConnection* connection) {
  auto b = UIKit::button(QStringLiteral("COPIAR"), UIKit::PANEL_LIGHT, 52, 20);
  b->set_name(QStringLiteral("copy_id"));
  b->set_custom_minimum_size(QSizeF(120, b->custom_minimum_size().height()));
  b->set_tooltip_text(QStringLiteral("Copiar o ID"));
  // The button is the context object, so the link ends with it. The connection is held as a bare
  // pointer.
  QObject::connect(b.get(), &rt::BaseButton::pressed, b.get(), [id, connection] { copy(id, connection); });
  return b;
}

std::unique_ptr<rt::BoxContainer> PublicId::my_row(PlayerConnection* connection) {
  auto row = UIKit::hbox(10);
  row->set_name(QStringLiteral("my_public_id"));
  auto label = UIKit::label(row_text(mine(connection)), 28, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT);
  label->set_name(QStringLiteral("my_public_id_label"));
  label->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // The row now owns the label; this pointer is valid only as long as the row keeps it.
  rt::Label* shown = row->add_child(std::move(label));
  auto copy_owned = UIKit::button(QStringLiteral("COPIAR"), UIKit::PANEL_LIGHT, 60, 22);
  copy_owned->set_name(QStringLiteral("my_public_id_copy"));
  copy_owned->set_custom_minimum_size(QSizeF(140, copy_owned->custom_minimum_size().height()));
  QObject::connect(copy_owned.get(), &rt::BaseButton::pressed, copy_owned.get(), [connection] {
    // Read at the press, so an id that arrived after the row was built is copied too. With none
    // known, the press does nothing.
    const QString id = mine(connection);
    if (!id.isEmpty()) copy(id, connection);
  });
  row->add_child(std::move(copy_owned));

  // Listening while in the tree: connected on entering, cut on leaving.
  rt::BoxContainer* raw = row.get();
  // Both handlers below share this one slot: entering fills it and leaving empties it.
  auto listening = std::make_shared<std::unique_ptr<QObject>>();
  auto listen = [shown, listening, connection] {
    // Dropping the old listener first keeps a second entry from leaving two links.
    listening->reset();
    if (!connection) return;
    // A listener of its own, freed on leaving the tree, cuts the link.
    listening->reset(new QObject);
    connection->listen(listening->get(), [shown, connection](const QJsonObject&) {
      // The message's content is not used; it only prompts another look at the profile. An empty
      // id leaves the shown text alone.
      const QString id = mine(connection);
      if (!id.isEmpty()) shown->set_text(row_text(id));
    });
  };
  QObject::connect(raw, &rt::Node::tree_entered, raw, listen);
  QObject::connect(raw, &rt::Node::tree_exiting, raw, [listening] { listening->reset(); });
  return row;
}

}  // namespace zbk::ui
