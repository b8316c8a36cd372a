/*
 * Turns a reward record into a row of small panels, each an icon beside its text. reward_row()
 * takes its ids from reward_items() and builds one item() chip for each, then adds amount() chips
 * for the gems and coins above 0. The chips are handed out as unique pointers until a parent takes
 * them, and they ignore the mouse, as does the row, so presses are not caught here.
 */
#include "kit/reward_chip.h"

#include <QJsonArray>

#include "core/economy_rules_config.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/color.h"
#include "runtime/flow_container.h"
#include "runtime/label.h"
#include "services/remote_content.h"

namespace zbk::ui {

namespace {

// Border and fill are one colour at two strengths, so a chip kind needs a single colour constant.
std::shared_ptr<rt::StyleBoxFlat> chip_box(const QColor& color, double border_alpha, double fill_alpha) {
  QColor border = color, fill = color;
  border.setAlphaF(border_alpha);
  fill.setAlphaF(fill_alpha);
  auto b = UIKit::box(fill, 14, border, 2);
  b->set_content_margin(rt::SIDE_LEFT, 10);
  b->set_content_margin(rt::SIDE_RIGHT, 14);
  b->set_content_margin(rt::SIDE_TOP, 6);
  b->set_content_margin(rt::SIDE_BOTTOM, 6);
  return b;
}

// A missing or non-numeric value reads as 0 and a fraction is cut off: 2.9 gives 2.
qint64 number(const QJsonObject& o, const char* key) {
  return static_cast<qint64>(o.value(QLatin1String(key)).toDouble());
}

}  // namespace

// Any kind other than "gem" makes a coin chip. The "+" goes in front whatever the sign, so callers
// pass amounts above 0, as reward_row() does.
std::unique_ptr<RewardChip> RewardChip::amount(const QString& kind, qint64 value) {
  const bool gem = kind == QLatin1String("gem");
  auto chip = std::make_unique<RewardChip>();
  chip->chip_kind = gem ? QStringLiteral("gem") : QStringLiteral("coin");
  chip->value = value;
  chip->text = QStringLiteral("+") + EconomyRulesConfig::full_coins(value);
  chip->set_mouse_filter(MouseFilter::IGNORE);
  chip->add_theme_stylebox_override(QStringLiteral("panel"), chip_box(gem ? GEM_COLOR : COIN_COLOR, 0.7, 0.12));
  auto row = UIKit::hbox(8);
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->add_child(std::make_unique<RewardIcon>(gem ? RewardIcon::Kind::GEM : RewardIcon::Kind::COIN, 30));
  auto l = UIKit::label(chip->text, 24, Qt::white, UIKit::bold_font(), rt::HAlign::LEFT);
  l->set_size_flags_vertical(SIZE_SHRINK_CENTER);
  row->add_child(std::move(l));
  chip->add_child(std::move(row));
  return chip;
}

// The id stands in for the name when there is no catalogue, no record or an empty name. The icon
// gets the catalogue resolved here, so picture and name come from the same place.
std::unique_ptr<RewardChip> RewardChip::item(const QString& item_id, RemoteContent* content) {
  RemoteContent* c = content ? content : RemoteContent::instance();
  const QJsonObject record = c ? c->get_item(item_id) : QJsonObject();
  const QString name = RemoteContent::text(record.value(QStringLiteral("name")));
  auto chip = std::make_unique<RewardChip>();
  chip->chip_kind = QStringLiteral("item");
  chip->item_id = item_id;
  chip->text = record.isEmpty() || name.isEmpty() ? item_id : name;
  chip->set_mouse_filter(MouseFilter::IGNORE);
  chip->add_theme_stylebox_override(QStringLiteral("panel"), chip_box(ITEM_COLOR, 0.9, 0.16));
  auto row = UIKit::hbox(10);
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->add_child(std::make_unique<RewardIcon>(RewardIcon::Kind::ITEM, 56, item_id, c));
  auto words = UIKit::vbox(0);
  words->set_mouse_filter(MouseFilter::IGNORE);
  words->set_size_flags_vertical(SIZE_SHRINK_CENTER);
  words->add_child(UIKit::label(QStringLiteral("COLECCIONÁVEL"), 15, ITEM_COLOR, UIKit::bold_font(), rt::HAlign::LEFT));
  // A name from the catalogue is drawn as plain text like any other.
  words->add_child(UIKit::label(chip->text, 22, Qt::white, UIKit::bold_font(), rt::HAlign::LEFT));
  row->add_child(std::move(words));
  chip->add_child(std::move(row));
  return chip;
}

// Amounts at or below 0 count as nothing, matching reward_row(), which makes no chip for them.
bool RewardChip::reward_empty(const QJsonObject& reward) {
  return number(reward, "coins") <= 0 && number(reward, "gems") <= 0 &&
         reward.value(QStringLiteral("item_ids")).toArray().isEmpty() &&
         reward.value(QStringLiteral("item_id")).toString().isEmpty();
}

// Empty ids are skipped. With "item_id" a, the list [b, c] gives a, b, c, while [b, a] stays b, a
// because a is already listed. Repeats inside "item_ids" are kept and get a chip each.
QStringList RewardChip::reward_items(const QJsonObject& reward) {
  QStringList ids;
  for (const QJsonValue& v : reward.value(QStringLiteral("item_ids")).toArray()) {
    const QString id = v.toString();
    if (!id.isEmpty()) ids.append(id);
  }
  const QString single = reward.value(QStringLiteral("item_id")).toString();
  if (!single.isEmpty() && !ids.contains(single)) ids.prepend(single);
  return ids;
}

std::unique_ptr<rt::FlowContainer> RewardChip::reward_row(const QJsonObject& reward, RemoteContent* content) {
  auto row = std::make_unique<rt::FlowContainer>();
  row->set_separation(GAP, GAP);
  row->set_mouse_filter(MouseFilter::IGNORE);
  for (const QString& id : reward_items(reward)) row->add_child(item(id, content));
  if (const qint64 gems = number(reward, "gems"); gems > 0) row->add_child(amount(QStringLiteral("gem"), gems));
  if (const qint64 coins = number(reward, "coins"); coins > 0) row->add_child(amount(QStringLiteral("coin"), coins));
  return row;
}

}  // namespace zbk::ui
