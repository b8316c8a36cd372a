/*
 * Paints one player's line from the public fields, left to right at fixed offsets, with only the
 * right-hand part measured from the row's width. Nothing is cached between draws, so whoever
 * changes a field must ask for a redraw; a resize, a skin change and an arrived asset ask for one
 * by themselves.
 */
#include "game/screen/result_row.h"

#include "runtime/color.h"
#include "runtime/country_flags.h"
#include "runtime/style_box_flat.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"

namespace zbk {

using ui::UIKit;

ResultRow::ResultRow() {
  set_mouse_filter(MouseFilter::IGNORE);
  connect(this, &rt::Control::resized, this, &rt::CanvasItem::queue_redraw);
}

void ResultRow::enter_tree() {
  rt::Control::enter_tree();
  // Both services may be absent, and the row then draws without listening. The unique connection
  // matters because entering the tree again would otherwise add a second redraw per signal.
  if (CosmeticsManager* c = CosmeticsManager::instance())
    connect(c, &CosmeticsManager::skins_changed, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
  if (RemoteContent* rc = RemoteContent::instance())
    connect(rc, &RemoteContent::asset_ready, this, &rt::CanvasItem::queue_redraw, Qt::UniqueConnection);
}

// A robot that left gets both suffixes, BOT first.
QString ResultRow::shown_name() const {
  QString name = player_name;
  if (is_bot) name += QStringLiteral("  · BOT");
  if (abandoned) name += QStringLiteral("  · abandonou");
  return name;
}

QColor ResultRow::colour() const {
  return arm >= 0 ? CosmeticsManager::color_of(arm) : UIKit::GOLD;
}

void ResultRow::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width(), h = size().height();
  const double cy = h / 2;
  // 1. The colour.
  const QColor c = colour();
  // 2. Background.
  auto bg = UIKit::box(highlight ? rt::lightened(UIKit::PANEL_LIGHT, 0.12) : UIKit::PANEL_LIGHT, 16,
                       highlight ? c : QColor(Qt::transparent), highlight ? 2 : 0);
  pen.box(*bg, QRectF(0, 0, w, h));
  // 3. Placement.
  static const QColor MEDALS[] = {QColor(0xff, 0xd5, 0x4a), QColor(0xcf, 0xd8, 0xdc), QColor(0xd7, 0xa2, 0x6c)};
  // Rank 3 reads MEDALS[2], the last entry; a rank of zero or below falls through to the dash.
  if (rank >= 1 && rank <= 3) {
    pen.circle(QPointF(34, cy), 22, MEDALS[rank - 1]);
    pen.text(UIKit::title_font(), QPointF(12, cy + 10), QString::number(rank), rt::HAlign::CENTER, 44, 28,
             QColor(0x3b, 0x2a, 0x00));
  } else {
    pen.text(UIKit::title_font(), QPointF(4, cy + 9), rank > 0 ? QString::number(rank) : QStringLiteral("—"),
             rt::HAlign::CENTER, 60, 26, UIKit::MUTED);
  }
  // 4. Avatar in its frame.
  ui::Icons::draw_player_avatar(*this, canvas, avatar, QPointF(92, cy), 0.32 * h,
                                arm >= 0 ? c : QColor(Qt::transparent), skins);
  // 5. Robot badge.
  if (is_bot) {
    const QPointF b = QPointF(92, cy) + QPointF(16, 16);
    pen.circle(b, 13, QColor(0x0b, 0x10, 0x22));
    ui::Icons::draw(*this, canvas, QStringLiteral("robot"), b, 20, Qt::white);
  }
  // 6. Flag and name.
  double x = 132;
  if (!country.isEmpty()) {
    if (pen.own_part(QStringLiteral("flag"), QRectF(132, cy - 12, 36, 24)))
      rt::CountryFlags::draw_flag(canvas, country, QRectF(132, cy - 12, 36, 24));
    // The name starts 10 px after the 36 px flag (132 + 36 + 10), whether or not own_part let the
    // flag be drawn.
    x = 178;
  }
  // Keeps 128 px free at the right: a 600 px row with a flag leaves the name 600 - 128 - 178 = 294
  // px. The clamp stops a narrow row from giving a negative width.
  pen.fitted_text(UIKit::bold_font(), QPointF(x, cy + 9), shown_name(), rt::HAlign::LEFT, std::max(0.0, w - 128 - x),
                  26, UIKit::TEXT);
  // 7. Subtitle.
  if (!subtitle.isEmpty())
    pen.fitted_text(UIKit::bold_font(), QPointF(x, cy + 35), subtitle, rt::HAlign::LEFT, std::max(0.0, w - x - 24), 18,
                    UIKit::MUTED);
  // 8. The right side: a text, or a dot per piece.
  if (!right_text.isEmpty()) {
    pen.text(UIKit::title_font(), QPointF(w - 20 - 200, cy + 10), right_text, rt::HAlign::RIGHT, 200, 28, UIKit::GOLD);
  } else if (total > 0) {
    for (int i = 0; i < total; ++i) {
      // Counted back from the right edge: with four pieces the dots sit at w - 96, w - 74, w - 52
      // and w - 30, and finished ones fill from the left.
      const QPointF dot(w - 30 - (total - 1 - i) * 22.0, cy);
      pen.circle(dot, 8, i < finished ? c : rt::with_alpha(Qt::white, 0.15));
    }
  }
}

}  // namespace zbk
