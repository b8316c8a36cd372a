/*
 * Draws the waiting animation and keeps its clock. Each frame, process adds the delta to the
 * clock, parses the sheet parameters again if their configured text has changed, and asks for a
 * redraw. draw then shows the sheet cell that frame_at picks for that clock or, when there is no
 * image, discs around a die. The grid numbers are clamped while parsing, so the drawing code can
 * divide by them without a check.
 */
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "runtime/canvas.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "kit/design_tokens.h"
#include "kit/icons.h"
#include "ui/screens/online/online_screen.h"

namespace zbk {

namespace {

const QColor SEAT_COLOURS[4] = {QColor(231, 76, 60), QColor(52, 152, 219), QColor(241, 196, 15), QColor(46, 204, 113)};

}  // namespace

// The durations count only when there is exactly one per frame. The time is wrapped at their sum
// and then used up frame by frame: with 100, 200 and 100 ms at t = 0.65, 650 % 400 = 250, less 100
// is 150, which is under 200, so frame 1. Any other list gives ten frames a second.
int OnlineScreen::Spinner::Sheet::frame_at(double t) const {
  int64_t total = 0;
  for (int d : durations_ms) total += d;
  if (static_cast<int>(durations_ms.size()) == frames && total > 0) {
    int64_t at = static_cast<int64_t>(t * 1000.0) % total;
    for (int i = 0; i < frames; ++i) {
      if (at < durations_ms[i]) return i;
      at -= durations_ms[i];
    }
    return frames - 1;
  }
  return static_cast<int>(std::floor(t * 10.0)) % frames;
}

OnlineScreen::Spinner::Sheet OnlineScreen::Spinner::parse_sheet(const QString& json) {
  Sheet s;
  const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
  if (!doc.isObject()) return s;
  const QJsonObject o = doc.object();
  s.columns = std::clamp(o.value("animation_columns").toInt(1), 1, 16);
  s.rows = std::clamp(o.value("animation_rows").toInt(1), 1, 16);
  // The count defaults to the whole grid and cannot exceed it, so a frame index lands on a cell of
  // the sheet.
  s.frames = std::clamp(o.value("animation_frames").toInt(s.columns * s.rows), 1, s.columns * s.rows);
  // Going through a variant lets a bare JSON number work as well as a comma-separated string.
  const QString durations = o.value("animation_durations").toVariant().toString();
  for (const QString& part : durations.split(',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const int ms = part.trimmed().toInt(&ok);
    if (ok) s.durations_ms.push_back(std::clamp(ms, 20, 60000));
  }
  return s;
}

OnlineScreen::Spinner::Spinner() {
  set_name(QStringLiteral("Spinner"));
  set_custom_minimum_size(QSizeF(0, BASE_HEIGHT * 0.8));
  _built_height = BASE_HEIGHT * 0.8;
  set_size_flags_horizontal(SIZE_EXPAND_FILL);
  set_mouse_filter(MouseFilter::IGNORE);
  set_process(true);
}

void OnlineScreen::Spinner::process(double dt) {
  _t += dt;
  if (const GameConfig* c = GameConfig::instance()) {
    const QString text = c->s("design.matchmaking_anim.params");
    if (text != _params_text) {
      _params_text = text;
      _sheet = parse_sheet(text);
    }
  }
  queue_redraw();
}

void OnlineScreen::Spinner::draw(rt::Canvas& canvas) {
  const QSizeF sz = size();
  const QPointF c(sz.width() / 2, sz.height() / 2);
  const GameConfig* cfg = GameConfig::instance();
  const QString id = cfg ? cfg->s("design.images.matchmaking_anim") : QString();
  const InterfaceDesign* design = InterfaceDesign::instance();
  const QImage sheet = !id.isEmpty() && design ? design->design_image(id, QSizeF()) : QImage();
  if (!sheet.isNull()) {
    const double size_factor = cfg ? cfg->f("design.matchmaking_anim.size", 1.0) : 1.0;
    const double want = BASE_HEIGHT * size_factor;
    // The second test stops the minimum from being set again on every draw. At factor 1 the wish
    // is 220 against the 176 set at construction, so it is raised once.
    if (want > _built_height && custom_minimum_size().height() < want) {
      set_custom_minimum_size(QSizeF(0, want));
    }
    const double cell_w = sheet.width() / static_cast<double>(_sheet.columns);
    const double cell_h = sheet.height() / static_cast<double>(_sheet.rows);
    const int f = _sheet.frame_at(_t);
    // Cells run left to right, then down: with 4 columns, frame 6 is column 2 of row 1.
    const QRectF source((f % _sheet.columns) * cell_w, (f / _sheet.columns) * cell_h, cell_w, cell_h);
    const double h = std::min(sz.height(), want);
    const double w = cell_h > 0 ? h * cell_w / cell_h : h;
    canvas.draw_texture_rect_region(sheet, QRectF(c.x() - w / 2, c.y() - h / 2, w, h), source);
    return;
  }
  // Four discs in the seat colours circling a rocking die.
  const double r = std::min(sz.width(), sz.height()) * 0.36;
  for (int k = 0; k < 4; ++k) {
    const double a = 2.2 * _t + k * M_PI / 2;
    canvas.draw_circle(c + QPointF(std::cos(a) * r, std::sin(a) * r), r * 0.2, SEAT_COLOURS[k], true, -1, true);
  }
  // The origin moves to the centre, so the die turns about its own middle.
  canvas.set_transform(c, 0.4 * std::sin(3 * _t));
  ui::Icons::draw(*this, canvas, QStringLiteral("dice"), QPointF(0, 0), r * 0.9, ui::DesignTokens::TEXT);
  canvas.reset_transform();
}

}  // namespace zbk
