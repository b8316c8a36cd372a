#pragma once
// How every screen shows a live-ops reward {"coins", "gems", "xp",
// "item_ids", "item_id"}: a wrapping row of chips, the items first, then the
// gems, then the coins. XP never makes a chip. Amounts are written in full
// with the digits grouped ("+1 500").
#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "kit/reward_icon.h"
#include "runtime/panel_container.h"

namespace zbk {
class RemoteContent;
}
namespace zbk::rt {
class FlowContainer;
}

namespace zbk::ui {

class RewardChip : public rt::PanelContainer {
  Q_OBJECT

 public:
  static constexpr QColor ITEM_COLOR{0xc5, 0x8b, 0xff};
  static constexpr QColor GEM_COLOR{0x7f, 0xe3, 0xff};
  static constexpr QColor COIN_COLOR{0xf5, 0xc2, 0x42};
  static constexpr int GAP = 8;

  QString kind() const override { return QStringLiteral("RewardChip"); }

  // "coin" or "gem" with "+" and the value in full.
  static std::unique_ptr<RewardChip> amount(const QString& kind, qint64 value);
  // "COLECCIONÁVEL" over the item's name, or its bare id when the catalogue
  // does not know it. `content` null: the process-wide catalogue.
  static std::unique_ptr<RewardChip> item(const QString& item_id, RemoteContent* content = nullptr);

  // No coins, no gems and no items; XP alone is empty.
  static bool reward_empty(const QJsonObject& reward);
  // The item ids in chip order: "item_id" in front unless "item_ids" lists it.
  static QStringList reward_items(const QJsonObject& reward);
  // The chips of a reward, 8 pixels apart both ways.
  static std::unique_ptr<rt::FlowContainer> reward_row(const QJsonObject& reward, RemoteContent* content = nullptr);

  // What the chip shows: "coin", "gem" or "item", its amount or item id, and
  // its text (the amount, or the item's name).
  QString chip_kind;
  qint64 value = 0;
  QString item_id;
  QString text;
};

}  // namespace zbk::ui
