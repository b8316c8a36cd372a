#pragma once
// The player's public id and copy buttons for public ids: the profile's own
// id row (renewed as the connection learns the id) and a "COPIAR" button for
// another player's id. Copies go through the project's clipboard.
#include <QString>
#include <memory>

#include "runtime/box_container.h"
#include "kit/icon_button.h"

namespace zbk::ui {

class PublicId {
 public:
  PublicId() = delete;

  static constexpr const char* ROW_PREFIX = "O MEU ID: ";
  static constexpr const char* UNKNOWN = "…";

  // The player's own public id as the connection keeps it; "" when absent.
  static QString mine();
  // A button that puts `id` on the clipboard and toasts it.
  static std::unique_ptr<IconButton> copy_button(const QString& id);
  // "O MEU ID: " and the id (or "…") with a copy button; the label follows
  // the connection's messages while the row is in the tree.
  static std::unique_ptr<rt::BoxContainer> my_row();
  // Clipboard, then the toast "ID copiado: " and the id.
  static void copy(const QString& id);
};

}  // namespace zbk::ui
