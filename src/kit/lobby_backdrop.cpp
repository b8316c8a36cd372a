/*
 * Paints a menu screen's backdrop from back to front: colour bands, then one picture, then dots.
 * Each draw works out anew which screen it stands behind, and that name selects the colours, the
 * design image and whether menu art is allowed. A background from the design layer replaces all of
 * it. Signals connected in the constructor and on entering the tree only queue a redraw, so
 * nothing is kept between draws.
 */
#include "kit/lobby_backdrop.h"

#include "kit/remote_art.h"
#include "kit/ui_design.h"
#include "kit/wrapped_pen.h"
#include "runtime/color.h"
#include "services/cosmetics_manager.h"
#include "services/design_subjects.h"
#include "services/visual_editor.h"

namespace zbk::ui {

LobbyBackdrop::LobbyBackdrop() {
  set_anchors_preset(Preset::FULL_RECT);
  set_mouse_filter(MouseFilter::IGNORE);
  connect(this, &rt::Control::resized, this, &rt::CanvasItem::queue_redraw);
}

bool LobbyBackdrop::shows_menu_art(const QString& screen) {
  return screen != QLatin1String("shop") && screen != QLatin1String("rewards") && screen != QLatin1String("clubs");
}

QString LobbyBackdrop::current_screen() const {
  const rt::Node* p = parent();
  // Only the direct parent is asked, so the backdrop must be a direct child of the collection
  // screen to follow its category.
  if (p && p->kind() == QLatin1String("CustomizeScreen")) {
    if (const auto* s = dynamic_cast<const ScreenElement*>(p)) return s->active_category();
  }
  return design_screen;
}

void LobbyBackdrop::enter_tree() {
  rt::Control::enter_tree();
  // A node can enter the tree more than once. The unique connection keeps one change from queuing
  // several calls.
  if (CosmeticsManager* c = cosmetics ? cosmetics : CosmeticsManager::instance())
    connect(c, &CosmeticsManager::skins_changed, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
  if (RemoteArt* art = RemoteArt::instance())
    connect(art, &RemoteArt::asset_ready, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
}

void LobbyBackdrop::draw(rt::Canvas& canvas) {
  WrappedPen pen(*this, canvas);
  const QString screen = current_screen();
  // 1. The design layer's background of this stage draws alone.
  if (VisualEditor* ve = VisualEditor::instance(); ve && ve->draw_background(*this, canvas, ve->stage(this))) return;
  const QRectF r = item_rect();
  if (r.isEmpty()) return;
  // 2. The two colours, blended in bands.
  const QColor top = UIDesign::screen_color(screen, QStringLiteral("background_top"), QColor(0x23, 0x34, 0x65));
  const QColor bottom = UIDesign::screen_color(screen, QStringLiteral("background_bottom"), QColor(0x18, 0x13, 0x30));
  const double band = r.height() / BANDS;
  for (int i = 0; i < BANDS; ++i) {
    // A hair of overlap, so no seam shows between bands.
    pen.rect(QRectF(0, i * band, r.width(), band + 1), rt::mixed(top, bottom, i / double(BANDS - 1)));
  }
  // 3. The screen's design image, else the player's menu art.
  if (!UIDesign::draw_image(*this, canvas, screen + QStringLiteral("_bg"), r, true) && shows_menu_art(screen)) {
    if (RemoteArt* art = RemoteArt::instance()) {
      const QJsonObject item = art->latest(QStringLiteral("MENU_BACKGROUND"));
      if (!item.isEmpty()) pen.image_cover(art->main_image(item, QStringLiteral("MENU_BACKGROUND")), r);
    }
  }
  // 4. Faint dots, always at the same places for a size.
  const QColor dot = rt::rgba(1, 0.85, 0.6, 0.12);
  // At least 1, because these are divisors below and a size under one pixel would truncate to
  // zero.
  const int w = std::max(1, static_cast<int>(r.width()));
  const int h = std::max(1, static_cast<int>(r.height()));
  // Fixed multipliers scatter the dots without random numbers: at width 300, dot 2 lands at x =
  // 388 % 300 = 88. Radii cycle through 2, 3 and 4.
  for (int i = 0; i < DOTS; ++i) pen.circle(QPointF((173 * i + 42) % w, (251 * i + 70) % h), 2 + (i % 3), dot);
}

}  // namespace zbk::ui
