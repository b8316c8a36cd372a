// The inbox list dialog and its entry cards.
#include <QJsonArray>
#include <QPointer>
#include <algorithm>

#include "kit/dialogs.h"
#include "kit/reward_chip.h"
#include "kit/reward_claim.h"
#include "kit/reward_sparkles.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/flow_container.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "services/remote_content.h"

namespace zbk::ui {

namespace {

// A service passed to install wins over the process-wide one. The result may still be null, so
// fill_list and open_list test it before use.
RemoteContent* content() {
  const RewardClaimServices& s = RewardClaim::services();
  return s.content ? s.content : RemoteContent::instance();
}

// Rebuilds the whole list from the current inbox instead of patching single cards, so the same
// code serves the first fill and each later refresh. Cards keep the inbox order, and an empty
// filter lets each entry through.
void fill_list(rt::BoxContainer* list, const RewardClaim::Filter& filter) {
  for (rt::Node* n : list->children()) n->queue_free();
  // Freed at the end of the frame: hidden now so the new cards lay out alone.
  for (rt::Node* n : list->children())
    if (auto* c = qobject_cast<rt::Control*>(n)) c->set_visible(false);
  // Counts the cards of this pass. The list's child count would not do, because the old cards stay
  // children until the frame ends.
  int shown = 0;
  if (RemoteContent* c = content())
    for (const QJsonValue& v : c->inbox) {
      const QJsonObject e = v.toObject();
      if (filter && !filter(e)) continue;
      list->add_child(RewardClaim::entry_card(e));
      ++shown;
    }
  // Covers an empty inbox, a filter that rejects each entry and a null content service alike.
  if (shown == 0) {
    auto done = UIKit::label(QString::fromUtf8(RewardClaim::ALL_DONE), 26, UIKit::GREEN, UIKit::bold_font());
    done->set_name(QStringLiteral("RewardListEmpty"));
    list->add_child(std::move(done));
  }
}

}  // namespace

// Returns the dimmed root of the dialog, or null when there is no parent to hang it on.
rt::Control* RewardClaim::open_list(rt::Node* parent, const QString& title, Filter filter) {
  if (!parent) return nullptr;
  // 1. Closes on a tap on the dimmed background too.
  rt::Control* dim = Dialogs::modal(parent, title, true);
  rt::BoxContainer* body = Dialogs::body_of(dim);
  // 2.
  auto hint = UIKit::label(QString::fromUtf8(LIST_HINT), 20, UIKit::MUTED);
  hint->set_autowrap(true);
  body->add_child(std::move(hint));
  // 3. The scroll area.
  double height = 820;
  // 58 % of the viewport height, capped at 820 px: a height of 1000 gives 580, and from about 1414
  // up the cap holds. Without a tree there is no viewport to measure, so 820 stands.
  if (parent->tree()) height = std::min(820.0, 0.58 * parent->tree()->viewport_size().height());
  auto scroll = std::make_unique<TouchScroll>();
  scroll->set_name(QStringLiteral("RewardListScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_custom_minimum_size(QSizeF(0, height));
  auto list = UIKit::vbox(12);
  list->set_name(QStringLiteral("RewardList"));
  list->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // The unique_ptr is given away here, so the raw pointer is what the fill and the signal handler
  // use from now on.
  rt::BoxContainer* raw = scroll->add_child(std::move(list));
  body->add_child(std::move(scroll));
  // 4. and 5. The cards, again on every inventory change while it lives.
  fill_list(raw, filter);
  // The list is also the context object of the connection: Qt drops the connection when the list
  // is destroyed, so the handler cannot run on a dead pointer. The filter is copied into the
  // handler and outlives this call, so anything it captures by reference must last as long as the
  // list.
  if (RemoteContent* c = content())
    QObject::connect(c, &RemoteContent::inventory_changed, raw, [raw, filter] { fill_list(raw, filter); });
  // 6.
  IconButton* close = body->add_child(UIKit::button(QStringLiteral("FECHAR"), UIKit::PANEL_LIGHT, 60, 22));
  // QPointer turns null once the dialog is destroyed, so the handler then does nothing.
  QPointer<rt::Control> alive(dim);
  QObject::connect(close, &rt::BaseButton::pressed, close, [alive] {
    if (alive) Dialogs::close(alive);
  });
  return dim;
}

std::unique_ptr<rt::PanelContainer> RewardClaim::entry_card(const QJsonObject& entry) {
  auto card = std::make_unique<rt::PanelContainer>();
  card->set_name(QStringLiteral("RewardCard"));
  card->add_theme_stylebox_override(QStringLiteral("panel"), gold_box());
  card->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  auto col = UIKit::vbox(8);
  col->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  // 1. Its name (text from the server, drawn plain).
  const QString name = RemoteContent::text(entry.value(QStringLiteral("name")));
  col->add_child(
      UIKit::label(name.isEmpty() ? QStringLiteral("Prémio") : name, 28, GOLD, UIKit::title_font(), rt::HAlign::LEFT));
  // 2.
  const QString label = RemoteContent::text(entry.value(QStringLiteral("label")));
  if (!label.isEmpty())
    col->add_child(UIKit::label(QStringLiteral("✓ ") + label, 22, Qt::white, UIKit::bold_font(), rt::HAlign::LEFT));
  // 3. and 4.
  const QJsonObject reward = entry.value(QStringLiteral("reward")).toObject();
  col->add_child(RewardChip::reward_row(reward, content()));
  // toInt gives 0 for a missing, non-numeric or fractional value, so the line appears only for a
  // whole number above zero.
  if (const int xp = reward.value(QStringLiteral("xp")).toInt(); xp > 0)
    col->add_child(UIKit::label(QStringLiteral("+%1 XP").arg(xp), 22, XP_GREEN, UIKit::bold_font(), rt::HAlign::LEFT));
  // 5. and 6.
  auto when = UIKit::label(expires_text(entry), 20, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
  when->set_name(QStringLiteral("RewardExpires"));
  col->add_child(std::move(when));
  col->add_child(button(entry));
  card->add_child(std::move(col));
  // The sparkles sit over the card, outside its layout.
  auto sparkles = std::make_unique<RewardSparkles>();
  sparkles->set_anchors_preset(rt::Control::Preset::FULL_RECT);
  sparkles->set_outside_layout(true);
  card->add_child(std::move(sparkles));
  return card;
}

}  // namespace zbk::ui
