/*
 * Assembles the dialog from top to bottom and gives the grid a factory that turns a gift record
 * into a tile. The tiles report a pick through a signal, whose handler closes the dialog before
 * calling back. The handlers do not own the dialog; they only check that it is still there or end
 * with it.
 */
#include "kit/gift_box.h"

#include <QPointer>
#include <QVariantMap>
#include <algorithm>

#include "core/gift_catalog.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "kit/remote_art.h"
#include "services/text_template.h"
#include "kit/asset_warmup.h"
#include "kit/dialogs.h"
#include "kit/gift_art.h"
#include "kit/gift_tile.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/virtual_collection_grid.h"

namespace zbk::ui {

double GiftBox::list_height(const rt::Node* parent) {
  // Without a parent in a tree a height of 1280 is assumed, giving 576. The limit of 600 takes
  // effect from a height of about 1334.
  const double h = parent && parent->tree() ? parent->tree()->viewport_size().height() : 1280.0;
  return std::min(600.0, 0.45 * h);
}

rt::Control* GiftBox::open(rt::Node* parent, const QString& target_name, int64_t balance,
                           std::function<void(const QString& id)> on_pick) {
  // 1. The dialog, closed also by a tap on the dim; social pop-up height.
  rt::Control* dim =
      Dialogs::modal(parent, TextTemplate::format(QStringLiteral("Presente para %s"), target_name), true);
  if (rt::PanelContainer* panel = Dialogs::panel_of(dim))
    panel->set_custom_minimum_size(QSizeF(panel->custom_minimum_size().width(), Dialogs::social_height(parent)));
  rt::BoxContainer* col = Dialogs::body_of(dim);

  // 2. How long a gift shows, and the balance.
  auto info = UIKit::label(
      TextTemplate::format(QStringLiteral("Anima durante até 2 minutos.  Saldo: %d moedas virtuais"), balance), 20,
      UIKit::MUTED);
  info->set_autowrap(true);
  info->set_name(QStringLiteral("gift_balance"));
  col->add_child(std::move(info));

  // 3. The scroll area and 4. its grid of tiles.
  auto scroll = std::make_unique<TouchScroll>();
  scroll->set_name(QStringLiteral("gift_scroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_custom_minimum_size(QSizeF(0, list_height(parent)));
  scroll->set_size_flags_vertical(rt::Control::SIZE_EXPAND_FILL);
  auto grid = std::make_unique<VirtualCollectionGrid>();
  grid->set_name(QStringLiteral("gift_grid"));
  grid->set_columns(COLUMNS);
  grid->card_height = CARD_HEIGHT;
  grid->add_theme_constant_override(QStringLiteral("h_separation"), GAP);
  grid->add_theme_constant_override(QStringLiteral("v_separation"), GAP);
  grid->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  QVariantList records;
  // The explicit cast stores the cost as the type the factory reads back with `toLongLong`.
  for (const GiftCatalog::Gift& g : GiftCatalog::available())
    records.append(QVariantMap{{"id", g.id}, {"name", g.name}, {"cost", static_cast<qlonglong>(g.cost)}});
  // A guarded pointer, because the handlers below can be called when the dialog is already gone;
  // it then reads as null.
  QPointer<rt::Control> dialog(dim);
  grid->configure(records, [dialog, balance, on_pick](const QVariant& record) -> std::unique_ptr<rt::Control> {
    const QVariantMap r = record.toMap();
    const int64_t cost = r.value("cost").toLongLong();
    // The balance is compared as captured when the dialog opened, so a later change does not reach
    // the tiles. A cost equal to the balance counts as affordable.
    auto tile = std::make_unique<GiftTile>(r.value("id").toString(), r.value("name").toString(), cost, balance >= cost);
    tile->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    // 5. A pick: warm the art so the card's animation can start at once,
    // close, then hand the id over.
    QObject::connect(tile.get(), &GiftTile::picked, tile.get(), [dialog, on_pick](const QString& id) {
      // Closing may leave the dialog alive until its queued deletion, so a second tap in that time
      // is dropped and `on_pick` is not called twice.
      if (!dialog || dialog->is_queued_for_deletion()) return;
      if (RemoteArt* art = RemoteArt::instance())
        AssetWarmup::gift(art->item(id, QString::fromLatin1(GiftArt::CATEGORY)));
      // The callback comes after the close, and may be empty.
      Dialogs::close(dialog);
      if (on_pick) on_pick(id);
    });
    return tile;
  });
  scroll->add_child(std::move(grid));
  col->add_child(std::move(scroll));

  // 6. The way out without a pick.
  auto close = UIKit::button(QStringLiteral("Fechar"), UIKit::PANEL_LIGHT, 64, 24);
  close->set_name(QStringLiteral("gift_close"));
  // With the dialog as context, the connection ends when it is destroyed, so the plain pointer is
  // enough here.
  QObject::connect(close.get(), &rt::BaseButton::pressed, dim, [dim] { Dialogs::close(dim); });
  col->add_child(std::move(close));
  return dim;
}

}  // namespace zbk::ui
