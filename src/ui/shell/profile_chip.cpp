/*
 * Draws the player's avatar, nickname, level and country on a pressable chip, with coin and gem
 * fields at its right edge. The two fields are child controls whose values are copied in by
 * refresh, while everything else is read from the settings at each draw. So a change in the
 * settings needs a call to refresh, which updates the fields and asks for a repaint. Texts are cut
 * to end before the fields, which ties the widths in draw to the positions in _place_fields.
 */
#include "ui/shell/profile_chip.h"

#include "core/economy_rules_config.h"
#include "core/text_util.h"
#include "runtime/canvas.h"
#include "runtime/country_flags.h"
#include "runtime/style_box_flat.h"
#include "services/i18n.h"
#include "services/settings.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"
#include "kit/value_field.h"

namespace zbk {

namespace {

// The longest prefix of `text` that fits `width` at that size.
QString cut_to(const QFont& font, const QString& text, int size, double width) {
  // A narrow chip can make the caller's width zero or negative, and then there is no text at all.
  if (width <= 0) return QString();
  if (rt::Canvas::string_size(font, text, size).width() <= width) return text;
  // Shortens one step at a time and measures with the ellipsis included, so the result fits as a
  // whole. Length and prefix both come from the text helpers and must count in the same units.
  qsizetype n = text::length(text);
  while (n > 0 && rt::Canvas::string_size(font, text::left(text, n) + QStringLiteral("…"), size).width() > width) --n;
  // If not even one character fits beside the ellipsis, the result is empty, not a lone ellipsis.
  return n > 0 ? text::left(text, n) + QStringLiteral("…") : QString();
}

}  // namespace

ProfileChip::ProfileChip(Settings* settings) : _own(settings) {
  set_name(QStringLiteral("ProfileChip"));
  set_custom_minimum_size(QSizeF(0, 92));
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_focus_mode(FocusMode::NONE);
  auto coins = std::make_unique<ui::ValueField>();
  coins->set_meta(QStringLiteral("reward_target"), QStringLiteral("coin"));
  coins->set_custom_minimum_size(QSizeF(coins->max_width, 40));
  coin_field = add_child(std::move(coins));
  auto gems = std::make_unique<ui::ValueField>();
  gems->icon = QStringLiteral("diamond");
  gems->set_meta(QStringLiteral("reward_target"), QStringLiteral("gem"));
  gems->set_custom_minimum_size(QSizeF(gems->max_width, 40));
  gem_field = add_child(std::move(gems));
  connect(this, &rt::Control::resized, this, [this] { _place_fields(); });
  connect(this, &rt::Control::mouse_entered, this, [this] {
    _hover = true;
    queue_redraw();
  });
  connect(this, &rt::Control::mouse_exited, this, [this] {
    _hover = false;
    queue_redraw();
  });
  // Comes last because refresh writes to both fields and does not check that they exist.
  refresh();
}

// Settings given to the constructor take precedence over the process-wide ones. The result can be
// null, and the callers check it.
Settings* ProfileChip::_settings() const {
  return _own ? _own : Settings::instance();
}

// Starts at level 1 and gains one for every 5 finished groups of matches, both kinds added
// together: 12 competitive and 7 training give 19 / 5 = 3, so level 4.
int ProfileChip::level_of(const Settings& settings) {
  const PlayerStats& st = settings.stats();
  return 1 + static_cast<int>((st.competitive.matches + st.training.matches) / 5);
}

// Without settings the fields keep their last values. The chip itself is redrawn too, since its
// name, level and country may have changed.
void ProfileChip::refresh() {
  if (const Settings* s = _settings()) {
    coin_field->value = EconomyRulesConfig::format_coins(s->get_value(QStringLiteral("coins")).toInteger());
    gem_field->value = EconomyRulesConfig::format_coins(s->get_value(QStringLiteral("gems")).toInteger());
  }
  coin_field->queue_redraw();
  gem_field->queue_redraw();
  queue_redraw();
}

void ProfileChip::_place_fields() {
  const double w = size().width(), mid = size().height() / 2.0;
  // 160 wide, from 180 to 20 px left of the edge; coins above the middle, gems below.
  coin_field->set_position(QPointF(w - 180, mid - 46));
  coin_field->set_size(QSizeF(160, 44));
  gem_field->set_position(QPointF(w - 180, mid + 2));
  gem_field->set_size(QSizeF(160, 44));
}

void ProfileChip::draw(rt::Canvas& canvas) {
  const QSizeF sz = size();
  const bool lit = _hover || is_held();
  canvas.draw_style_box(*ui::UIKit::box(lit ? HOVER : NORMAL, 24), QRectF(QPointF(0, 0), sz));
  const Settings* s = _settings();
  if (!s) return;
  const double h = sz.height(), r = 0.34 * h;
  // 1. The avatar with a gold ring.
  ui::Icons::draw_my_avatar(*this, canvas, s->get_value(QStringLiteral("avatar")).toInt(), QPointF(r + 18, h / 2), r,
                            ui::UIKit::GOLD);
  // 2. The nickname, plain text.
  const double x = 2 * r + 36;
  const QFont bold = ui::UIKit::bold_font();
  const QString nick = s->get_value(QStringLiteral("nickname")).toString();
  // The fields start 180 px from the right edge, so reserving 200 keeps a gap of 20. At a size of
  // 600 by 92, x is 98.56 and the nickname gets 301.44.
  canvas.draw_string(bold, QPointF(x, h * 0.45), cut_to(bold, nick, 30, sz.width() - 200 - x), rt::HAlign::LEFT, -1, 30,
                     ui::UIKit::TEXT);
  // 3. Level, flag and country name.
  const QFont body = ui::UIKit::body_font();
  const double base = h * 0.8;
  const I18n* i18n = I18n::instance();
  const QString pattern = i18n ? i18n->t(QStringLiteral("Nível %d · ")) : QStringLiteral("Nível %d · ");
  // The number is put in after translation, so a translated pattern must keep its %d. Level 4
  // gives "Nível 4 · ".
  const QString level = QString(pattern).replace(QStringLiteral("%d"), QString::number(level_of(*s)));
  canvas.draw_string(body, QPointF(x, base), level, rt::HAlign::LEFT, -1, 22, ui::UIKit::MUTED);
  const double flag_x = x + rt::Canvas::string_size(body, level, 22).width();
  const QString country = s->get_value(QStringLiteral("country")).toString();
  rt::CountryFlags::draw_flag(canvas, country, QRectF(flag_x, base - 17, 30, 20));
  // The flag is 30 wide, so 36 leaves 6 px before the name, which is cut at the same right limit
  // as the nickname.
  const double name_x = flag_x + 36;
  canvas.draw_string(body, QPointF(name_x, base), cut_to(body, s->country_name(country), 22, sz.width() - 200 - name_x),
                     rt::HAlign::LEFT, -1, 22, ui::UIKit::MUTED);
}

}  // namespace zbk
