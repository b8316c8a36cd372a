/*
 * Paints the launch screen from the state that the frame step keeps, without changing that state.
 * draw() shows either a bare spinner or the full picture: background, sparkles, logo, then the
 * maker's name or the loading block. The role, "branding" or "loading", follows the loading flag
 * and selects the design keys, images and padding used throughout. Shapes and text mostly go
 * through Ink, which hands them to the visual editor when there is one and to the canvas
 * otherwise. Images fall back step by step, from configured art to remote art to something drawn
 * in code.
 */
#include <QFontMetricsF>
#include <cmath>

#include "core/board_definition.h"
#include "runtime/canvas.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/visual_editor.h"
#include "kit/icons.h"
#include "kit/remote_art.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "ui/shell/startup_screen.h"

namespace zbk {

namespace {

// Used behind the spinner and also as the default for both ends of the background gradient, so the
// two views match when no colours are configured.
const QColor PLAIN_FILL(0x57, 0x17, 0x4b);
const QColor GOLD(0xf6, 0xc3, 0x4a);
const QColor LOGO_OUTLINE(0x49, 0x20, 0x3b);

QString translated(const QString& text) {
  const I18n* i18n = I18n::instance();
  return i18n ? i18n->t(text) : text;
}

// Reads the process-wide configuration, not the one passed in the screen's options. An empty
// result means "not configured" to the callers here.
QString config_text(const QString& key) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->s(key) : QString();
}

double config_number(const QString& key, double fallback) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->f(key, fallback) : fallback;
}

QColor lerp(const QColor& a, const QColor& b, double t) {
  return QColor::fromRgbF(
      float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
      float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

// Greedy wrapping: a word joins the current line while the result still fits. A single word wider
// than `width` gets a line to itself and sticks out, since words are never split. Repeated spaces
// collapse, and an empty text gives no lines.
QStringList wrap_words(const QString& text, const QFontMetricsF& metrics, double width) {
  QStringList lines;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (!line.isEmpty() && metrics.horizontalAdvance(candidate) > width) {
      lines << line;
      line = word;
    } else {
      line = candidate;
    }
  }
  if (!line.isEmpty()) lines << line;
  return lines;
}

// The design layer's wrappers when it runs (so the design tools can pick
// and restyle each part), else the plain canvas.
struct Ink {
  rt::CanvasItem& element;
  rt::Canvas& canvas;
  // Looked up each time an Ink is made. The struct holds only references and this pointer, so it
  // is built afresh inside each drawing method and must not outlive the call.
  VisualEditor* editor = VisualEditor::instance();

  void rect(const QRectF& r, const QColor& c) {
    if (editor) {
      editor->draw_rect(element, canvas, r, c);
    } else {
      canvas.draw_rect(r, c);
    }
  }
  void circle(QPointF centre, double radius, const QColor& c) {
    if (editor) {
      editor->draw_circle(element, canvas, centre, radius, c, true, -1, true);
    } else {
      canvas.draw_circle(centre, radius, c, true, -1, true);
    }
  }
  // `part` names the text for the editor; the plain canvas branch ignores it.
  void text(const QFont& font, QPointF at, const QString& s, double width, int size, const QColor& c,
            const QString& part) {
    if (editor) {
      editor->draw_text(element, canvas, font, at, s, rt::HAlign::CENTER, width, size, c, part);
    } else {
      canvas.draw_string(font, at, s, rt::HAlign::CENTER, width, size, c);
    }
  }
  void outlined(const QFont& font, QPointF at, const QString& s, double width, int size, double outline,
                const QColor& c) {
    if (editor) {
      editor->draw_outline(element, canvas, font, at, s, rt::HAlign::CENTER, width, size, outline, c);
    } else {
      canvas.draw_string_outline(font, at, s, rt::HAlign::CENTER, width, size, outline, c);
    }
  }
  void image(const QImage& img, const QRectF& r) {
    if (editor) {
      editor->draw_image(element, canvas, img, r);
    } else {
      canvas.draw_texture_rect(img, r);
    }
  }
  void progress(const QRectF& r, double fraction, const QColor& fill) {
    if (editor) {
      editor->draw_progress(element, canvas, r, fraction, fill);
      return;
    }
    canvas.draw_rect(r, QColor(0, 0, 0, 90));
    // The fraction is clamped here so that the fill cannot leave its track.
    canvas.draw_rect(QRectF(r.topLeft(), QSizeF(r.width() * std::clamp(fraction, 0.0, 1.0), r.height())), fill);
  }
};

// The largest rectangle of the image's aspect inside `box`, centred.
QRectF fitted(const QSizeF& image, const QRectF& box) {
  if (image.isEmpty()) return box;
  // The smaller ratio wins, so the whole image stays visible: 400 x 200 in a box of 200 x 200
  // gives k = 0.5 and a centred 200 x 100. The empty check above keeps the divisions away from
  // zero.
  const double k = std::min(box.width() / image.width(), box.height() / image.height());
  const QSizeF s = image * k;
  return QRectF(box.center() - QPointF(s.width() / 2, s.height() / 2), s);
}

}  // namespace

// Draws one line centred on the full width, shrinking the font when the translated text is too
// wide for the padded room. `y` goes straight to the text call, so the caller owns the vertical
// layout.
void StartupScreen::_centred_text(rt::Canvas& canvas, const QString& source, double y, int font_size, const QColor& ink,
                                  bool bold) {
  const QString text = translated(source);
  const double w = size().width();
  // The floor of 80 keeps the room positive on a very narrow screen or with large padding.
  const double room = std::max(80.0, w - 2 * _safe_padding());
  QFont font = bold ? ui::UIKit::bold_font() : ui::UIKit::body_font();
  font.setPixelSize(font_size);
  const double width = QFontMetricsF(font).horizontalAdvance(text);
  int fitted_size = font_size;
  // Width is taken as proportional to font size: 24 px text measuring 600 in a room of 480 becomes
  // 19 px. Below 12 px it stops shrinking, and a very long text may then exceed the room.
  if (width > room) fitted_size = std::max(12, static_cast<int>(font_size * room / width));
  font.setPixelSize(fitted_size);
  // The part name hashes the untranslated source, so it stays the same in every language.
  Ink{*this, canvas}.text(font, QPointF(0, y), text, w, fitted_size, ink,
                          QStringLiteral("text:") + VisualEditor::text_hash(source));
}

double StartupScreen::_safe_padding() const {
  return ui::UIDesign::safe_padding(_role(), 0);
}

QString StartupScreen::_role() const {
  return loading ? QStringLiteral("loading") : QStringLiteral("branding");
}

void StartupScreen::draw(rt::Canvas& canvas) {
  const QSizeF s = size();
  const double w = s.width();
  const double h = s.height();
  if (w <= 0 || h <= 0) return;
  Ink ink{*this, canvas};
  // Comes before every other editor call of the frame, including those made through the helper
  // methods.
  if (ink.editor) ink.editor->begin_drawing(*this);
  // 1. Art not there yet: the plain fill and a spinner, nothing else.
  if (!art_ready && _art_wait < 8.0 && preview_stage.isEmpty()) {
    // After 8 s the full picture is drawn even without its art, although the screen's clock may
    // hold until ART_WAIT_S. A preview skips this view altogether.
    canvas.draw_rect(QRectF(0, 0, w, h), PLAIN_FILL);
    const QPointF c(w / 2, h / 2);
    canvas.draw_arc(c, 26, _spin, _spin + 1.5 * M_PI, 40, GOLD, 5, true);
    return;
  }
  // 2. Background.
  const QString role = _role();
  // Without an editor this is false, and the gradient below becomes the base layer.
  const bool drawn_bg = ink.editor && ink.editor->draw_background(*this, canvas, role);
  if (!drawn_bg) {
    const QColor top = ui::UIDesign::color(role, QStringLiteral("background_top"), PLAIN_FILL);
    const QColor bottom = ui::UIDesign::color(role, QStringLiteral("background_bottom"), PLAIN_FILL);
    constexpr int BANDS = 32;
    // Dividing by BANDS - 1 makes the last band reach exactly the bottom colour. Each band is one
    // unit taller than its share, 21 instead of 20 at a height of 640, so rounding leaves no gaps
    // between them.
    for (int i = 0; i < BANDS; ++i)
      canvas.draw_rect(QRectF(0, h * i / BANDS, w, h / BANDS + 1), lerp(top, bottom, double(i) / (BANDS - 1)));
    // Images go over the gradient, which therefore still shows when neither the role's own
    // background nor the remote one can be drawn.
    if (!ui::UIDesign::draw_image(*this, canvas, role + QStringLiteral("_bg"), QRectF(0, 0, w, h), true)) {
      if (RemoteArt* art = RemoteArt::instance()) {
        const QJsonObject bg = art->latest(QStringLiteral("MENU_BACKGROUND"));
        if (!bg.isEmpty()) art->draw(*this, canvas, bg, QRectF(0, 0, w, h), false);
      }
    }
  }
  // 3. Sparkles, unless the role has art of its own.
  const bool custom = !config_text(QStringLiteral("design.images.") + ui::UIDesign::logo_slot(role)).isEmpty() ||
                      !config_text(QStringLiteral("design.images.") + role + QStringLiteral("_bg")).isEmpty();
  // The flag depends on what is configured, not on what has loaded, so the sparkles stay away
  // while a configured image is still on its way.
  if (!custom) {
    for (int i = 0; i < 18; ++i) {
      // Positions come from the index alone, so each sparkle keeps its place from frame to frame:
      // with a width of 400, number 10 sits at x = 1307 mod 400 = 107.
      const QPointF p(std::fmod(127.0 * i + 37, w), std::fmod(193.0 * i + 65, h));
      // The radius swings between 1 and 3, with each index at a different point of the wave.
      const double r = 2 + std::sin(1.7 * elapsed + i);
      if (r > 0) ink.circle(p, r, QColor(255, 236, 170, 64));
    }
  }
  // 4. The logo.
  _draw_logo(canvas, role, custom);
  // 5. Branding: the maker, when configured.
  if (!loading) {
    const QString company = config_text(QStringLiteral("ui.startup.company"));
    if (!company.isEmpty()) {
      _centred_text(canvas, QStringLiteral("DESENVOLVIDO POR"), h * 0.69, 16, QColor(255, 241, 208, 200), true);
      _centred_text(canvas, company, h * 0.74, 24, Qt::white, true);
    }
    return;
  }
  // 6-7. Loading.
  _draw_loading(canvas, role, custom);
}

// Tries the logo sources in order and returns at the first one that draws; the title drawn in code
// is the last resort.
void StartupScreen::_draw_logo(rt::Canvas& canvas, const QString& role, bool custom) {
  (void)custom;
  const double w = size().width();
  const double h = size().height();
  Ink ink{*this, canvas};
  const double margin = std::max(0.07 * w, _safe_padding());
  const double scale = config_number(QStringLiteral("design.") + role + QStringLiteral(".logo_scale"), 1.0);
  // logo_y is a fraction of the screen height, so 0.1 moves the logo down by a tenth of the
  // screen.
  const double shift = config_number(QStringLiteral("design.") + role + QStringLiteral(".logo_y"), 0.0) * h;
  QRectF box(margin, (loading ? 0.12 : 0.34) * h, w - 2 * margin, 0.25 * h);
  // Scales about the centre, then shifts. At a height of 1000 in branding, the box runs from 340
  // to 590; a scale of 2 makes it 215 to 715, and a logo_y of 0.1 then moves it to 315 to 815.
  box = QRectF(box.center() - QPointF(box.width() * scale / 2, box.height() * scale / 2), box.size() * scale)
            .translated(0, shift);
  // 1. The maker's logo: small at the top in loading, the whole logo in branding.
  if (loading) {
    // The result is ignored on purpose of layout: this small logo sits above the main one, which
    // must still be drawn below.
    ui::UIDesign::draw_image(*this, canvas, QStringLiteral("company_logo"),
                             QRectF(0.3 * w, 0.02 * h, 0.4 * w, 0.06 * h));
  } else if (ui::UIDesign::draw_image(*this, canvas, QStringLiteral("company_logo"), box)) {
    return;
  }
  // 2. The role's logo image, else the player's remote logo.
  if (ui::UIDesign::draw_image(*this, canvas, ui::UIDesign::logo_slot(role), box)) return;
  if (RemoteArt* art = RemoteArt::instance()) {
    const QJsonObject logo = art->latest(QStringLiteral("GAME_LOGO"));
    if (!logo.isEmpty()) {
      const QImage image = art->main_image(logo, QStringLiteral("GAME_LOGO"));
      // A null image means there is nothing to show yet, so control falls through to the drawn
      // title.
      if (!image.isNull()) {
        ink.image(image, fitted(image.size(), box));
        return;
      }
    }
  }
  // 3. The drawn title.
  const int font_size = std::clamp(static_cast<int>(w / 8), 40, 80);
  // The base size is an eighth of the width, kept within 40 to 80: a width of 400 gives 50, and at
  // scale 1 the upper word is then 30. The configured scale applies after the clamp and may leave
  // that range.
  const int big = static_cast<int>(font_size * scale);
  const int small = static_cast<int>(0.6 * big);
  QFont font = ui::UIKit::title_font();
  const double centre_y = box.center().y();
  font.setPixelSize(small);
  // The outline goes first and the fill over it at the same position; the other way round, the
  // outline would cover the letters.
  ink.outlined(font, QPointF(0, centre_y - big * 0.35), QStringLiteral("ZEM"), w, small, 6, LOGO_OUTLINE);
  canvas.draw_string(font, QPointF(0, centre_y - big * 0.35), QStringLiteral("ZEM"), rt::HAlign::CENTER, w, small,
                     Qt::white);
  font.setPixelSize(big);
  const double brik_y = centre_y + big * 0.55;
  ink.outlined(font, QPointF(0, brik_y), QStringLiteral("BRIK"), w, big, 8, LOGO_OUTLINE);
  canvas.draw_string(font, QPointF(0, brik_y), QStringLiteral("BRIK"), rt::HAlign::CENTER, w, big, GOLD);
  // Measured after the font was set to the large size, because the dice are placed from the real
  // edges of the lower word.
  const double half = QFontMetricsF(font).horizontalAdvance(QStringLiteral("BRIK")) / 2;
  const double die = big * 0.55;
  ui::Icons::draw(*this, canvas, QStringLiteral("dice"), QPointF(w / 2 - half - die * 0.4, centre_y - big * 0.6), die,
                  Qt::white);
  ui::Icons::draw(*this, canvas, QStringLiteral("dice"), QPointF(w / 2 + half + die * 0.4, brik_y - big * 0.1), die,
                  GOLD);
}

void StartupScreen::_draw_loading(rt::Canvas& canvas, const QString& role, bool custom) {
  (void)role;
  const double w = size().width();
  const double h = size().height();
  Ink ink{*this, canvas};
  // The four player colours around the centre, each with its die further out.
  if (!custom) {
    // Every distance in this figure is a multiple of unit, so it scales as a whole: 36 at a width
    // of 400, and no more than 58 on wide screens.
    const double unit = std::min(0.09 * w, 58.0);
    const QPointF centre(0.5 * w, 0.53 * h);
    for (int arm = 0; arm < 4; ++arm) {
      const QPointF dir = BoardDefinition::rotate_arm(QPointF(0, 1), arm);
      const QPointF square = centre + dir * unit * 0.75;
      const QColor colour = CosmeticsManager::color_of(arm);
      ink.rect(QRectF(square - QPointF(unit * 0.32, unit * 0.32), QSizeF(unit * 0.64, unit * 0.64)), colour);
      const QPointF die = centre + dir * unit * 1.75;
      ui::Icons::draw(*this, canvas, QStringLiteral("dice"), die, unit * 0.6, colour);
    }
  }
  // Caption, bar and percentage.
  const double padding = _safe_padding();
  // Keeps at least 150 below the caption, above the padding, for the bar, percentage and tip. With
  // no padding, a height of 1000 gives 800, while a height of 600 gives 450 instead of 480.
  const double caption_y = std::min(0.8 * h, h - padding - 150);
  _centred_text(canvas, resume_only ? QStringLiteral("A retomar a tua partida…") : QStringLiteral("A preparar o jogo…"),
                caption_y, 22, Qt::white, true);
  // The bar takes 70% of the width up to 420, a limit reached at a width of 600. The tips wrap to
  // this same width.
  const double bar_w = std::min(w * 0.7, 420.0);
  const QRectF bar((w - bar_w) / 2, caption_y + 20, bar_w, 14);
  const QColor fill =
      ui::UIDesign::color(QStringLiteral("loading"), QStringLiteral("progress_color"), QColor(0x61, 0xbf, 0x3d));
  const double fraction = bar_fraction();
  ink.progress(bar, fraction, fill);
  const QString percent = QString::asprintf("%d%%", static_cast<int>(std::lround(fraction * 100)));
  QFont font = ui::UIKit::bold_font();
  font.setPixelSize(16);
  const double percent_y = bar.bottom() + 22;
  ink.text(font, QPointF(0, percent_y), percent, w, 16, Qt::white,
           QStringLiteral("text:") + VisualEditor::text_hash(percent));
  // Tips, fading in and out, centred between the percentage and the bottom padding.
  if (resume_only || tips.isEmpty()) return;
  const int index = tip_index();
  // value() gives an empty string for an index out of range, where plain indexing would not be
  // allowed.
  const QString tip = tips.value(index);
  QFont tip_font = ui::UIKit::body_font();
  tip_font.setPixelSize(16);
  const QFontMetricsF metrics(tip_font);
  const QStringList lines = wrap_words(tip, metrics, bar_w);
  const double line_h = metrics.height();
  const double top = percent_y + 12;
  // Never less than the text needs, so the spare space below cannot be negative. On a short screen
  // the tip starts right under the percentage and may run into the padding.
  const double bottom = std::max(top + line_h * lines.size(), h - padding);
  // Half the spare space goes above the block, and the ascent turns a line's top into its
  // baseline. With top 700, bottom 1000 and two lines of 20, the first baseline is 830 plus the
  // ascent.
  double y = top + (bottom - top - line_h * lines.size()) / 2 + metrics.ascent();
  QColor text_colour = ui::UIDesign::color(QStringLiteral("loading"), QStringLiteral("text"), QColor(0xff, 0xf1, 0xd0));
  // Multiplies the configured alpha, so a half-transparent text colour fades up to a half and no
  // further.
  text_colour.setAlphaF(float(text_colour.alphaF() * tip_opacity()));
  for (const QString& line : lines) {
    ink.text(tip_font, QPointF(0, y), line, w, 16, text_colour,
             QStringLiteral("text:") + VisualEditor::text_hash(line));
    y += line_h;
  }
}

}  // namespace zbk
