/*
 * Keeps a list of banners and draws one at a time, shifted sideways by the sum of the finger's
 * drag and a slide that dies out. Pointer input writes `_drag`; a release or the rotation timer
 * turns it into a step, and `process` shrinks `_slide` each frame until it reaches zero. Painting
 * happens in a child face that calls back into the carousel and reads the same `index`, `_drag`
 * and `_slide`. `refresh` fills the list and clamps the index, so the drawing and input methods
 * check only that the list isn't empty.
 */
#include "ui/screens/liveops/banner_carousel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "kit/menu_gestures.h"
#include "kit/ui_design.h"
#include "kit/ui_kit.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/container.h"
#include "runtime/input_event.h"
#include "runtime/style_box_flat.h"
#include "services/game_config.h"
#include "services/remote_content.h"

namespace zbk {

namespace {

using ui::UIKit;

const QString ROLE = QStringLiteral("banner");

// A non-negative remainder: stepping back from the first entry shows the last.
int wrap(int i, int n) {
  // In C++ a remainder takes the sign of the dividend, so with n = 3, -1 % 3 is -1; adding 3 and
  // taking the remainder again gives 2. An n of 0 returns 0 instead of dividing by zero.
  return n <= 0 ? 0 : ((i % n) + n) % n;
}

// An unlisted kind gives an empty string, which `_draw_entry` takes to mean that no tag is drawn.
QString tag_of(const QString& kind) {
  if (kind == QLatin1String("EVENT")) return QStringLiteral("EVENTO");
  if (kind == QLatin1String("PROMOTION")) return QStringLiteral("PROMOÇÃO");
  return QString();
}

}  // namespace

// The drawing of the strip, a child so that the carousel's clip holds the
// sliding banners inside the strip and its top extension.
class BannerCarousel::Face : public rt::Control {
 public:
  explicit Face(BannerCarousel* owner) : _owner(owner) {
    // Ignoring the mouse leaves the presses to the carousel, whose `gui_input` handles them.
    set_mouse_filter(MouseFilter::IGNORE);
    // The face spans the strip alone; whatever is painted in the top extension has a negative y,
    // above the face's own rectangle.
    set_anchors_and_offsets_preset(Preset::FULL_RECT);
  }
  QString kind() const override { return QStringLiteral("BannerFace"); }

 protected:
  void draw(rt::Canvas& canvas) override { _owner->_draw(*this, canvas); }

 private:
  BannerCarousel* _owner;
};

BannerCarousel::BannerCarousel(const LiveOpsServices& services) : _services(services.resolved()) {
  set_meta(QStringLiteral("design_role"), ROLE);
  set_meta(ui::MenuGestures::NATIVE_GESTURES, true);
  set_mouse_filter(MouseFilter::STOP);
  set_clip_contents(true);
  _face = add_child(std::make_unique<Face>(this));
  // A catalogue change can alter the list, so it is rebuilt; a picture that arrives needs only a
  // repaint, because drawing asks for the texture each time.
  if (RemoteContent* c = _services.content) {
    connect(c, &RemoteContent::catalog_applied, this, [this] { refresh(); });
    connect(c, &RemoteContent::asset_ready, this, [this] { _redraw(); });
  }
  refresh();
}

BannerCarousel::~BannerCarousel() = default;

QString BannerCarousel::current_title() const {
  // `index` is public, so it is clamped here as well. The empty list is tested first, since its
  // upper bound would be -1, below the lower one.
  return entries.isEmpty() ? QString() : entries.at(std::clamp(index, 0, int(entries.size()) - 1)).title;
}

// The extension grows the area upwards only: with a height of 200 and an extension of 40 it runs
// from y = -40 to 200.
QRectF BannerCarousel::banner_area() const {
  return QRectF(0, -top_extension, size().width(), size().height() + top_extension);
}

bool BannerCarousel::has_point(const QPointF& local) const {
  return banner_area().contains(local);
}

void BannerCarousel::refresh() {
  entries = LiveOpsUI::carousel_entries(_services);
  // The index is a position, not a banner: index 4 in a list cut to 3 entries becomes 2, and a
  // reordered list may show another entry at the same index.
  index = entries.isEmpty() ? 0 : std::clamp(index, 0, int(entries.size()) - 1);
  const bool shown = !entries.isEmpty();
  // `gui_input` ignores everything while the list is empty, so the release of a held press would
  // never clear the drag; it is ended here.
  if (!shown) {
    _dragging = false;
    _drag = _slide = 0;
  }
  set_visible(shown);
  // Hidden, it does no per-frame work and asks for no frames.
  set_process(shown);
  const double h = shown ? ui::UIDesign::number(ROLE, QStringLiteral("height"), HEIGHT) : 0;
  set_custom_minimum_size(QSizeF(custom_minimum_size().width(), h));
  // A container sizes its children from their minimum size; under another parent the height has to
  // be set directly.
  if (!qobject_cast<rt::Container*>(parent())) set_size(QSizeF(size().width(), h));
  _redraw();
}

double BannerCarousel::_rotate_seconds() const {
  return _services.config ? _services.config->f(QStringLiteral("events.banner_rotate_seconds"), ROTATE_S) : ROTATE_S;
}

void BannerCarousel::_redraw() {
  queue_redraw();
  if (_face) _face->queue_redraw();
}

// Extends the strip upwards by the difference of the two gaps, converted from global to local
// pixels. With 60 above, 20 below and a scale of 0.5, that is 40 / 0.5 = 80 local pixels, which
// leaves 20 on both sides. A larger gap below, a hidden next sibling or none gives 0.
void BannerCarousel::_measure_gaps() {
  double extension = 0;
  rt::Node* up = parent();
  const int at = index_in_parent();
  if (gap_anchor && up && at >= 0 && at + 1 < int(up->children().size())) {
    auto* next = qobject_cast<rt::Control*>(up->children().at(at + 1));
    if (next && next->is_visible()) {
      const QRectF own = global_rect();
      const double above = own.top() - gap_anchor->global_rect().bottom();
      const double below = next->global_rect().top() - own.bottom();
      const double scale = std::abs(global_transform().m22()) > 1e-6 ? std::abs(global_transform().m22()) : 1.0;
      extension = std::clamp((above - below) / scale, 0.0, MAX_EXTENSION);
    }
  }
  // This runs every frame while an anchor is set, so a repaint is asked for only when the value
  // really moves.
  if (std::abs(extension - top_extension) > 1e-6) {
    top_extension = extension;
    _redraw();
  }
}

void BannerCarousel::process(double dt) {
  if (!is_visible_in_tree()) return;
  if (gap_anchor) _measure_gaps();
  _since_refresh += dt;
  if (_since_refresh >= REFRESH_S) {
    _since_refresh = 0;
    refresh();
    if (entries.isEmpty()) return;
  }
  if (_slide != 0) {
    // The exponential makes the decay independent of the frame rate: two frames of 8 ms shrink the
    // slide as much as one of 16 ms. After 0.1 s about a third is left.
    _slide *= std::exp(-SLIDE_DECAY * dt);
    if (std::abs(_slide) < SNAP_PX) _slide = 0;
    _redraw();
  }
  // A held finger stops the rotation clock; the slide above goes on settling.
  if (_dragging) return;
  _rotate_clock += dt;
  if (entries.size() > 1 && _rotate_clock >= _rotate_seconds()) {
    _rotate_clock = 0;
    _step(1);
  }
}

void BannerCarousel::_step(int d) {
  const int n = int(entries.size());
  if (n <= 1) return;
  index = wrap(index + d, n);
  // The motion goes on in the swipe's direction: after a step forward the new
  // banner comes in from the right.
  _slide = _drag + (size().width() + GAP) * d;
  // Cleared once the slide has absorbed it. With a width of 600 and a drag of -100, a step forward
  // sets the slide to 524; the previous banner is then drawn at 524 - 624 = -100, just where the
  // finger left it.
  _drag = 0;
  _redraw();
}

void BannerCarousel::_set_drag(double x) {
  const double raw = x - _press_x;
  // The farthest travel, before damping, decides on a tap, so a finger that goes 20 pixels out and
  // comes back is not one.
  _greatest = std::max(_greatest, std::abs(raw));
  _drag = entries.size() == 1 ? raw * SINGLE_DAMPING : raw;
  _redraw();
}

void BannerCarousel::_release(double x) {
  _set_drag(x);
  _dragging = false;
  _rotate_clock = 0;
  // At a width of 600 the share gives 72 pixels; at 200 it gives 24, so the minimum of 36 applies.
  const double threshold = std::max(SWIPE_MIN_PX, SWIPE_SHARE * size().width());
  if (entries.size() > 1 && std::abs(_drag) > threshold) {
    _step(_drag < 0 ? 1 : -1);
    return;
  }
  // The banner springs back from where the finger left it.
  _slide += _drag;
  _drag = 0;
  _redraw();
  // A movement too long for a tap and too short for a swipe only springs back.
  if (_greatest >= TAP_PX || entries.isEmpty()) return;
  // A copy: whoever takes the press may make the list change.
  const BannerEntry pressed = entries.at(index);
  emit entry_pressed(pressed);
}

void BannerCarousel::gui_input(rt::InputEvent& event) {
  if (entries.isEmpty()) return;
  if (event.kind == rt::InputKind::MOUSE_BUTTON && event.button == Qt::LeftButton) {
    event.accept();
    if (event.pressed) {
      _dragging = true;
      _press_x = event.position.x();
      _drag = 0;
      _greatest = 0;
    } else if (_dragging) {
      // A canceled release neither steps nor counts as a tap.
      if (event.canceled) {
        pointer_cancel();
        return;
      }
      _release(event.position.x());
    }
    return;
  }
  if (event.kind == rt::InputKind::MOUSE_MOTION && _dragging) {
    event.accept();
    _set_drag(event.position.x());
  }
}

void BannerCarousel::pointer_cancel() {
  if (!_dragging) return;
  _dragging = false;
  _rotate_clock = 0;
  // The drag becomes slide, so the banner glides home from its present place instead of jumping.
  _slide += _drag;
  _drag = 0;
  _redraw();
}

// ---------------------------------------------------------------- drawing

void BannerCarousel::_draw(rt::CanvasItem& face, rt::Canvas& canvas) {
  (void)face;
  if (entries.isEmpty()) return;
  ui::WrappedPen pen(*this, canvas);
  const int n = int(entries.size());
  const double offset = _drag + _slide;
  const double pitch = size().width() + GAP;
  _draw_entry(face, canvas, entries.at(index), offset);
  // One neighbour is enough, since the offset opens a gap on one side only: at -100 with a width
  // of 600, the next banner is drawn at 524.
  if (n > 1 && std::abs(offset) > SNAP_PX) {
    if (offset < 0)
      _draw_entry(face, canvas, entries.at(wrap(index + 1, n)), offset + pitch);
    else
      _draw_entry(face, canvas, entries.at(wrap(index - 1, n)), offset - pitch);
  }
  if (n <= 1) return;
  // The dots ignore the offset, so they stay put while banners slide. The last sits 24 pixels from
  // the right edge and the others run leftwards from it.
  const double y = -top_extension + 22;
  for (int i = 0; i < n; ++i) {
    const double x = size().width() - 24 - (n - 1 - i) * DOT_SPACING;
    pen.circle(QPointF(x, y), DOT_RADIUS, i == index ? UIKit::GOLD : rt::with_alpha(Qt::white, 0.35));
  }
}

void BannerCarousel::_draw_entry(rt::CanvasItem& face, rt::Canvas& canvas, const BannerEntry& entry, double dx) {
  (void)face;
  ui::WrappedPen pen(*this, canvas, false);
  const QRectF area = banner_area().translated(dx, 0);
  const bool designed = ui::UIDesign::enabled(ROLE);
  const double radius = ui::UIDesign::number(ROLE, QStringLiteral("radius"), 24);
  if (designed) {
    pen.box(*ui::UIDesign::box(ROLE, UIKit::PANEL), area);
  } else {
    pen.box(*UIKit::box(UIKit::PANEL, 24, rt::with_alpha(UIKit::GOLD, 0.5), 3), area);
  }
  // The picture, when ready, covers the box 3 pixels in under a veil that keeps the texts legible.
  const rt::Texture picture = _services.content && !entry.image.value(QStringLiteral("id")).toString().isEmpty()
                                  ? _services.content->get_or_fetch(entry.image, QStringLiteral("BANNER")).texture
                                  : rt::Texture();
  const QRectF inner = area.adjusted(3, 3, -3, -3);
  // Three less than the outer radius keeps the picture's corners parallel to the box's.
  const double inner_radius = std::max(0.0, radius - 3);
  if (!picture.is_null() && picture.width() > 0 && picture.height() > 0) {
    pen.rounded_image(picture.image(), inner, inner_radius);
    rt::StyleBoxFlat veil;
    veil.bg_color = rt::rgba(0, 0, 0, 0.3);
    veil.set_corner_radius_all(inner_radius);
    pen.box(veil, inner);
  }
  const double pad = ui::UIDesign::number(ROLE, QStringLiteral("padding"), 22);
  const QString tag = tag_of(entry.kind);
  if (!tag.isEmpty()) {
    const QFont font = UIKit::bold_font();
    const int size = 18;
    const double w = rt::Canvas::string_size(font, tag, size).width() + 24;
    const QRectF pill(area.left() + pad - 6, area.top() + 14, w, 30);
    rt::StyleBoxFlat box;
    box.bg_color = entry.kind == QLatin1String("PROMOTION") ? UIKit::RED : UIKit::GOLD;
    box.set_corner_radius_all(15);
    pen.box(box, pill);
    pen.text(font, QPointF(pill.left(), pill.top() + 22), tag, rt::HAlign::CENTER, pill.width(), size, UIKit::INK);
  }
  const int title_size = int(ui::UIDesign::number(ROLE, QStringLiteral("font_size"), 36));
  const QColor ink = ui::UIDesign::color(ROLE, QStringLiteral("text"), Qt::white);
  const double width = std::max(10.0, area.width() - 2 * pad);
  const bool has_sub = !entry.subtitle.isEmpty();
  // Without a subtitle the title's baseline drops from 52 to 24 pixels above the bottom.
  const double title_base = area.bottom() - (has_sub ? 52 : 24);
  pen.fitted_text(UIKit::title_font(), QPointF(area.left() + pad, title_base), entry.title, rt::HAlign::LEFT, width,
                  title_size, ink);
  if (has_sub)
    pen.fitted_text(UIKit::body_font(), QPointF(area.left() + pad, area.bottom() - 20), entry.subtitle,
                    rt::HAlign::LEFT, width, 22, rt::with_alpha(ink, 0.9));
}

}  // namespace zbk
