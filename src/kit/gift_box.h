#pragma once
// The gift picker the match screen opens from a player card: a modal dialog
// with the player's balance and a virtual grid of gift tiles. A pick warms
// the gift's catalogue art, closes the dialog and hands the id to the caller;
// the balance is not checked here (the match source refuses what cannot be paid).
#include <QString>
#include <cstdint>
#include <functional>

namespace zbk::rt {
class Control;
class Node;
}  // namespace zbk::rt

namespace zbk::ui {

class GiftBox {
 public:
  GiftBox() = delete;

  static constexpr int COLUMNS = 4;
  static constexpr double CARD_HEIGHT = 150;
  static constexpr int GAP = 10;

  // Opens the picker over `parent` for the recipient `target_name` (shown as
  // plain text); `on_pick(id)` follows a pick. The caller may keep the dialog
  // to close it itself.
  static rt::Control* open(rt::Node* parent, const QString& target_name, int64_t balance,
                           std::function<void(const QString& id)> on_pick);
  // min(600, 0.45 x the viewport height): the least height of the gift list.
  static double list_height(const rt::Node* parent);
};

}  // namespace zbk::ui
