/*
 * Builds the item-reward dialog from top to bottom in one call and wires its buttons to the claim.
 * The order of `add_child` calls is the order on screen, so the status line and the closing row
 * are added early but hidden, holding their places until an answer arrives. Pressing the claim
 * button locks the dialog's controls and sends the entry. Failure puts the controls back, while
 * success swaps them for the outcome and the closing buttons. The answer may arrive after the
 * dialog is gone, so the callbacks reach its widgets through guarded pointers.
 */
#include "kit/reward_item_box.h"

#include <QJsonArray>
#include <QPointer>

#include "core/economy_rules_config.h"
#include "core/haptic_system.h"
#include "kit/dialogs.h"
#include "kit/reward_chip.h"
#include "kit/reward_claim.h"
#include "kit/reward_item_stage.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/flow_container.h"
#include "runtime/label.h"
#include "services/app_shell.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"

namespace zbk::ui {

namespace {

// Read anew on each call, so a store set in the claim services takes precedence over the
// process-wide one.
RemoteContent* content() {
  const RewardClaimServices& s = RewardClaim::services();
  return s.content ? s.content : RemoteContent::instance();
}

QString name_of(const QJsonObject& record) {
  return RemoteContent::text(record.value(QStringLiteral("name")));
}

}  // namespace

rt::Control* RewardItemBox::open(AppShell* app, const QJsonObject& entry) {
  rt::Node* root = app ? app->shell_root() : nullptr;
  if (!root) return nullptr;
  const QJsonObject reward = entry.value(QStringLiteral("reward")).toObject();
  // Only the first id is staged. With an empty list `first()` gives an undefined value and the id
  // becomes an empty string.
  const QString item_id = reward.value(QStringLiteral("item_ids")).toArray().first().toString();
  // 1. The item, and the download of its pictures.
  RemoteContent* c = content();
  const QJsonObject item = c ? c->get_item(item_id) : QJsonObject();
  // Started before the dialog is built, so the pictures may be ready sooner. A non-empty item also
  // proves that `c` is not null.
  if (!item.isEmpty()) c->download_item(item, RemoteContent::PRIORITY_PREVIEW);
  // 2. The dialog.
  rt::Control* dim = Dialogs::modal(root, QString::fromUtf8(TITLE), false);
  rt::BoxContainer* body = Dialogs::body_of(dim);
  // Turns null when the dim layer is destroyed, which lets the lambdas below test whether the
  // dialog still exists.
  QPointer<rt::Control> alive(dim);
  // 3. Where it comes from.
  QString from = RemoteContent::text(entry.value(QStringLiteral("name")));
  const QString label = RemoteContent::text(entry.value(QStringLiteral("label")));
  if (!label.isEmpty()) from += QStringLiteral(" · ") + label;
  if (!from.isEmpty()) body->add_child(UIKit::label(from, 20, UIKit::MUTED));
  // 4. The stage.
  auto stage_box = std::make_unique<RewardItemStage>(item_id, c);
  stage_box->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  RewardItemStage* stage = body->add_child(std::move(stage_box));
  // 5. Its name.
  const QString name = item.isEmpty() || name_of(item).isEmpty() ? item_id : name_of(item);
  // The raw id stands in when the catalogue has no record or the record has no name, so the line
  // is blank only if the id is too.
  body->add_child(UIKit::label(name, 30, UIKit::TEXT, UIKit::title_font()));
  // 6. Coins and gems.
  const QJsonObject money{{"coins", reward.value(QStringLiteral("coins"))},
                          {"gems", reward.value(QStringLiteral("gems"))}};
  // The reduced object leaves the item ids out, because the item already has the stage above;
  // without coins or gems no row is added.
  if (!RewardChip::reward_empty(money)) {
    auto row = RewardChip::reward_row(money, c);
    row->set_alignment(rt::FlowContainer::Alignment::CENTER);
    body->add_child(std::move(row));
  }
  // 7. The status, the claim, the closing row, then "DEPOIS".
  auto status_label = UIKit::label(QString(), 22, UIKit::GREEN, UIKit::bold_font());
  status_label->set_autowrap(true);
  status_label->set_visible(false);
  rt::Label* status = body->add_child(std::move(status_label));
  IconButton* collect = body->add_child(RewardClaim::gold_button(QStringLiteral("COLETAR"), 70, 28));
  collect->set_name(QStringLiteral("RewardCollect"));
  auto closing_row = UIKit::hbox(14);
  closing_row->set_visible(false);
  rt::BoxContainer* closing = body->add_child(std::move(closing_row));
  RewardClaim::_sound(QStringLiteral("box_open"), 1.0, 0.9);
  // Starts the card's spring; without this call the stage would keep its card hidden.
  stage->open();
  IconButton* later = body->add_child(UIKit::button(QStringLiteral("DEPOIS"), UIKit::PANEL_LIGHT, 52, 20));
  const QString id = entry.value(QStringLiteral("id")).toString();
  QObject::connect(later, &rt::BaseButton::pressed, later, [alive, id] {
    // A claim in flight for this entry keeps the dialog open, so its answer still has somewhere to
    // show.
    if (alive && !RewardClaim::is_busy(id)) Dialogs::close(alive);
  });

  QObject::connect(collect, &rt::BaseButton::pressed, collect, [=] {
    // Disabled before sending, so a second tap cannot start the same claim again.
    collect->set_disabled(true);
    collect->set_text(QStringLiteral("A RECOLHER…"));
    later->set_visible(false);
    // The raw pointers are valid during this press, but the answer can come later, so the
    // callbacks take guarded copies instead.
    const QPointer<IconButton> collect_p(collect), later_p(later);
    const QPointer<RewardItemStage> stage_p(stage);
    const QPointer<rt::Label> status_p(status);
    const QPointer<rt::BoxContainer> closing_p(closing);
    const auto failure = [alive, collect_p, later_p] {
      if (!alive || !collect_p) return;
      // Undoes the three changes made on the press, so the player can try again or leave.
      collect_p->set_disabled(false);
      collect_p->set_text(QStringLiteral("COLETAR"));
      if (later_p) later_p->set_visible(true);
    };
    const auto success = [=](const QJsonObject& answer) {
      // Closed meanwhile: only the balance goes back.
      if (!alive || !alive->is_visible() || !collect_p || !stage_p) {
        RewardClaim::_finish_balance();
        return;
      }
      collect_p->set_visible(false);
      if (later_p) later_p->set_visible(false);
      const QJsonObject first = answer.value(QStringLiteral("items")).toArray().first().toObject();
      // A missing "new" counts as true, so only an explicit false leads to the compensation text.
      const bool fresh = first.value(QStringLiteral("new")).toBool(true);
      if (status_p) {
        // The compensation text has the coin amount put in: an answer of 150 coins is cast from a
        // JSON double to 150 and then formatted.
        status_p->set_text(fresh ? QString::fromUtf8(ACQUIRED)
                                 : QString::fromUtf8(COMPENSATED)
                                       .arg(EconomyRulesConfig::format_coins(
                                           static_cast<qint64>(first.value(QStringLiteral("coins")).toDouble()))));
        status_p->add_theme_color_override(QStringLiteral("font_color"), fresh ? UIKit::GREEN : RewardClaim::GOLD);
        status_p->set_visible(true);
      }
      RewardClaim::_sound(QStringLiteral("item_acquired"), 1.0, 1.0);
      HapticSystem::play(QStringLiteral("CELEBRATION"));
      stage_p->acquired();
      // The flight starts at the centre of the stage, in global coordinates, where the item was
      // just shown.
      RewardClaim::fly(answer, stage_p->global_rect().center());
      if (!closing_p) return;
      // The category decides the slot. Without one the item cannot be worn, and the row holds only
      // the closing button.
      const QString slot = RewardClaim::SLOTS().value(item.value(QStringLiteral("category")).toString());
      if (fresh && !slot.isEmpty()) {
        // The reward look in green with white text, without an icon.
        auto use =
            RewardClaim::gold_button(QStringLiteral("USAR"), 64, 26, QString(), RewardClaim::USE_GREEN, Qt::white);
        use->set_name(QStringLiteral("RewardUse"));
        use->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
        IconButton* u = closing_p->add_child(std::move(use));
        QObject::connect(u, &rt::BaseButton::pressed, u, [alive, slot, item_id, name] {
          AudioManager::click();
          // The services are looked up at the press, not when the button was made, so a manager
          // set in between is used.
          const RewardClaimServices& sv = RewardClaim::services();
          if (CosmeticsManager* cm = sv.cosmetics ? sv.cosmetics : CosmeticsManager::instance())
            cm->select(slot, QLatin1String(CosmeticsManager::REMOTE_PREFIX) + item_id);
          RewardClaim::_toast(QStringLiteral("Em uso: %1").arg(name), UIKit::GREEN);
          if (alive) Dialogs::close(alive);
        });
      }
      auto close = UIKit::button(QStringLiteral("FECHAR"), UIKit::PANEL_LIGHT, 64, 26);
      close->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
      IconButton* cl = closing_p->add_child(std::move(close));
      QObject::connect(cl, &rt::BaseButton::pressed, cl, [alive] {
        if (alive) Dialogs::close(alive);
      });
      // Shown only once its buttons are in place.
      closing_p->set_visible(true);
    };
    // Exactly what was passed to `open` is sent, so further items of the entry are claimed too,
    // though only the first is staged.
    RewardClaim::_send(entry, success, failure);
  });
  return dim;
}

}  // namespace zbk::ui
