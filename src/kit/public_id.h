#pragma once
// The player's public id and copy buttons for public ids: the profile's own
// id row (renewed as the connection learns the id) and a "COPIAR" button for
// another player's id. Copies go through the project's clipboard.
#include <QString>
#include <memory>

#include "kit/icon_button.h"
#include "runtime/box_container.h"

namespace zbk {
class PlayerConnection;
}

namespace zbk::ui {

class PublicId {
 public:
  PublicId() = delete;

  static constexpr const char* ROW_PREFIX = "O MEU ID: ";
  static constexpr const char* UNKNOWN = "…";

  // The connection (which outlives what is built on it) may be null: no id,
  // no toast.
  // The player's own public id as the connection keeps it; "" when absent.
  static QString mine(const PlayerConnection* connection);
  // A button that puts `id` on the clipboard and toasts it.
  static std::unique_ptr<IconButton> copy_button(const QString& id, const PlayerConnection* connection);
  // "O MEU ID: " and the id (or "…") with a copy button; the label follows
  // the connection's messages while the row is in the tree.
  static std::unique_ptr<rt::BoxContainer> my_row(PlayerConnection* connection);
  // Clipboard, then the toast "ID copiado: " and the id on the connection's shell.
  static void copy(const QString& id, const PlayerConnection* connection);
};

}  // namespace zbk::ui
