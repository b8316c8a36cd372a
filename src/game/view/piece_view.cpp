/*
 * Runs a piece on the board: which skin it wears, how it moves and what area it covers. process()
 * drives each frame, keeping the clock, depth and effect layers up to date. Motions are tweens
 * that call the setters, and the setters ask for a redraw when a value changes. _skin() caches the
 * resolved skin under a key that _on_skins_changed() empties, which forces a fresh lookup. Touch
 * bounds and ground contact are worked out from that same skin data and the configured factors.
 */
#include "game/view/piece_view.h"

#include <QPainter>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/json_util.h"
#include "game/view/skin_effects.h"
#include "game/view/skin_sources.h"
#include "kit/touch_scroll.h"
#include "runtime/color.h"
#include "services/builtin_skins.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk {

namespace {

constexpr double PI = std::numbers::pi;

// Limits each axis by itself, so the result lies in a square, not a circle: (3, 0.5) with a limit
// of 1 gives (1, 0.5).
QPointF clamped(QPointF p, double lim) {
  return QPointF(std::clamp(p.x(), -lim, lim), std::clamp(p.y(), -lim, lim));
}

// The foot table: image identity to normalised foot, emptied whole when full.
QHash<qint64, QVector3D>& foot_table() {
  static QHash<qint64, QVector3D> table;
  return table;
}

}  // namespace

// The fallback also serves when there is no config service, so callers need no check of their own.
double PieceView::_cfg(const char* key, double fallback) {
  const GameConfig* c = GameConfig::instance();
  return c ? c->f(QString::fromLatin1(key), fallback) : fallback;
}

// Skin record.

QString PieceSkin::tint_mode() const {
  // An unknown mode text becomes TINT, so callers can compare against these four alone.
  static const QStringList MODES{"TINT", "SHEET", "RING", "LAYERED"};
  return MODES.contains(skin.tint_mode) ? skin.tint_mode : QStringLiteral("TINT");
}

double PieceSkin::img_scale() const {
  // A record's 0 becomes 0.2, so the image never shrinks to nothing. The shadow scale below, in
  // contrast, may be 0.
  return std::clamp(skin.img_scale, 0.2, 4.0);
}

QPointF PieceSkin::img_offset() const {
  return clamped(skin.img_offset, 1.0);
}

double PieceSkin::shadow_scale() const {
  return std::clamp(skin.shadow_scale, 0.0, 4.0);
}

QPointF PieceSkin::shadow_offset() const {
  return clamped(skin.shadow_offset, 2.0);
}

// Only a SHEET skin depends on the colour. The result can be a null image when the chosen variant
// has no picture, which callers test for.
QImage PieceSkin::image_for(const QColor& color) const {
  if (tint_mode() != QLatin1String("SHEET")) return tex;
  // The variant whose player colour is nearest by squared RGB distance; the first on a tie.
  int best = 0;
  // Above any possible distance (3 * 255 * 255 = 195075), so the first variant is always taken as
  // a start.
  int best_d = INT_MAX;
  for (int i = 0; i < 4; ++i) {
    const QColor p = BuiltinSkins::color_of(i);
    const int dr = p.red() - color.red(), dg = p.green() - color.green(), db = p.blue() - color.blue();
    const int d = dr * dr + dg * dg + db * db;
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return colors[best];
}

PieceSkin PieceSkin::from_record(const skins::PieceSkin& record) {
  PieceSkin s;
  s.skin = record;
  // Keeps the record's own dictionary when it has one, otherwise builds it from the fields.
  s.record = record.dict.isEmpty() ? record.to_dict() : record.dict;
  s.tex = record.tex.image;
  for (size_t i = 0; i < 4; ++i) s.colors[i] = record.colors[i].image;
  s.animation = record.animation.image;
  s.overlay = record.overlay.image;
  return s;
}

// A copy whose pictures are requested for a display size. Skins that are not remote come back
// unchanged, as does every skin when there is no source service. A piece of 100 px asks for an
// animation sheet 600 px wide, each frame being 1.5 times the piece.
PieceSkin PieceSkin::at_size(double pixels) const {
  if (!skin.remote() || !SkinSources::instance()) return *this;
  const QString cat = QStringLiteral("PIECE_SKIN");
  PieceSkin s = *this;
  s.tex = SkinSources::image_of(skin.tex, cat, pixels);
  for (size_t i = 0; i < 4; ++i) s.colors[i] = SkinSources::image_of(skin.colors[i], cat, pixels);
  s.overlay = SkinSources::image_of(skin.overlay, cat, pixels);
  // Four frames across the sheet.
  s.animation = SkinSources::image_of(skin.animation, cat, 4 * 1.5 * pixels);
  return s;
}

// The node.

PieceView::PieceView(std::shared_ptr<ViewRandom> rng) : _rng(ViewRandom::or_new(std::move(rng))) {
  set_process(true);
}

PieceView::~PieceView() = default;

// The early return on an equal value means that setting the same state every frame costs no
// redraw.
#define ZBK_PIECE_SETTER(name, type, field) \
  void PieceView::name(type v) {            \
    if (v == field) return;                 \
    field = v;                              \
    queue_redraw();                         \
  }
ZBK_PIECE_SETTER(set_piece_id, int, _piece_id)
ZBK_PIECE_SETTER(set_color, const QColor&, _color)
ZBK_PIECE_SETTER(set_radius, double, _radius)
ZBK_PIECE_SETTER(set_selectable, bool, _selectable)
ZBK_PIECE_SETTER(set_selected, bool, _selected)
ZBK_PIECE_SETTER(set_laps, int, _laps)
ZBK_PIECE_SETTER(set_small, bool, _small)
ZBK_PIECE_SETTER(set_finished, bool, _finished)
ZBK_PIECE_SETTER(set_prisoner, bool, _prisoner)
ZBK_PIECE_SETTER(set_hop, double, _hop)
ZBK_PIECE_SETTER(set_squash, double, _squash)
ZBK_PIECE_SETTER(set_glow, double, _glow)
ZBK_PIECE_SETTER(set_sel_pop, double, _sel_pop)
#undef ZBK_PIECE_SETTER

void PieceView::enter_tree() {
  rt::Node2D::enter_tree();
  // A node can enter the tree more than once, and a second connection would run the slot twice per
  // signal. Without the service the flag stays false, so the next entry tries again.
  if (_subscribed) return;
  if (CosmeticsManager* cm = CosmeticsManager::instance()) {
    connect(cm, &CosmeticsManager::skins_changed, this, &PieceView::_on_skins_changed);
    _subscribed = true;
  }
}

void PieceView::_on_skins_changed() {
  // An empty key matches no real one, since each ends in a suffix, so _skin() resolves again even
  // if the id is the same.
  _skin_key.clear();
  // The flag is needed besides the id: a skin with an empty effects id would equal the cleared
  // `_fx_for` and look up to date.
  _fx_made = false;
  _fx_for.clear();
  queue_redraw();
}

// Returns a reference to `_resolved`, which a later call overwrites when the key has changed. Copy
// it to keep it longer.
const PieceSkin& PieceView::_skin() {
  // The owner's skin in a match, a previewed one, else the player's own.
  QString id;
  bool other = false;
  if (has_meta(QStringLiteral("player_skin"))) {
    id = get_meta(QStringLiteral("player_skin")).toString();
    other = true;
  } else if (has_meta(QStringLiteral("skin_preview"))) {
    id = get_meta(QStringLiteral("skin_preview")).toString();
  } else {
    const Settings* s = Settings::instance();
    id = s ? json::to_string(s->get_value(QStringLiteral("skin_piece")), QStringLiteral("classic"))
           : QStringLiteral("classic");
  }
  // The suffix keeps the two lookups of one id apart, because piece_record() gets a different
  // second argument for each. A preview counts as owned here.
  const QString key = id + (other ? QStringLiteral("|other") : QStringLiteral("|owned"));
  if (key != _skin_key) {
    if (CosmeticsManager* cm = CosmeticsManager::instance()) {
      _resolved = PieceSkin::from_record(cm->piece_record(id, !other));
    } else {
      // Without the service only the drawn pawn styles exist.
      skins::PieceSkin builtin = skins::classic_piece();
      // An id that is not built in leaves the classic style in place.
      if (BuiltinSkins::has_piece_skin(id)) builtin.style = builtin.id = id;
      _resolved = PieceSkin::from_record(builtin);
    }
    _skin_key = key;
  }
  return _resolved;
}

rt::Trans PieceView::ease_of(const QString& name) {
  static const QHash<QString, rt::Trans> EASES{{"LINEAR", rt::Trans::LINEAR}, {"SINE", rt::Trans::SINE},
                                               {"QUAD", rt::Trans::QUAD},     {"CUBIC", rt::Trans::CUBIC},
                                               {"EXPO", rt::Trans::EXPO},     {"BACK", rt::Trans::BACK},
                                               {"BOUNCE", rt::Trans::BOUNCE}, {"ELASTIC", rt::Trans::ELASTIC}};
  return EASES.value(name, rt::Trans::SINE);
}

// Says whether the piece needs a redraw every frame. Hops are not listed because set_hop() already
// asks for one; the neon and crystal styles count even at rest.
bool PieceView::_animates(const PieceSkin& skin) const {
  if (_selectable || _selected || _glow > 0 || _sel_pop > 0 || _squash > 0) return true;
  if (!skin.animation.isNull()) return true;
  const QString style = skin.style();
  return style == QLatin1String("neon") || style == QLatin1String("crystal");
}

void PieceView::process(double dt) {
  // 1. Idle while hidden or scrolled out of its list.
  if (!is_visible_in_tree()) return;
  // Both early returns come before the clock, so a hidden piece's animation stops and later
  // resumes where it was.
  if (has_meta(QStringLiteral("skin_preview")) && !ui::TouchScroll::visible_in_scroll(this)) return;
  // 2. The clock.
  _t += dt;
  // 3. Redrawn only while something moves.
  const PieceSkin& skin = _skin();
  if (_animates(skin)) queue_redraw();
  // 4. Depth: lower pieces cover higher ones, a hopping one covers all.
  const int z = static_cast<int>(position().y() / 4) + (_hop > 0.01 ? 200 : 0);
  // Each 4 px of height is one depth step: y = 400 gives 100, or 300 during a hop. The depth is
  // passed on only when it changes.
  if (z != _z_set) {
    _z_set = z;
    set_z_index(z);
  }
  // 5. The effect layers follow the skin and the wearer.
  _update_effect_layers(skin);
  const double r = drawn_radius();
  // Keeps the effects centred on the lifted piece. With r = 20, a full hop and the default height,
  // y is -28 - 3 = -31.
  const QPointF centre(0, -_hop * r * _cfg("animation.piece.hop_height", 1.4) - 0.15 * r);
  for (SkinEffects* layer : {_fx_behind.data(), _fx_front.data()}) {
    if (!layer) continue;
    layer->set_radius(r);
    layer->set_center(centre);
    layer->set_moving(_hop > 0.01);
  }
}

// Called every frame, so the early return is the usual path. The layers are rebuilt only for a new
// effects id or after a skin change.
void PieceView::_update_effect_layers(const PieceSkin& skin) {
  const QString id = skin.effects_id();
  if (_fx_made && id == _fx_for) return;
  for (SkinEffects* layer : {_fx_behind.data(), _fx_front.data()}) {
    if (layer) layer->queue_free();
  }
  _fx_behind = nullptr;
  _fx_front = nullptr;
  _fx_for = id;
  // Set before the check for an empty list, so that a skin without effects is not examined again
  // each frame.
  _fx_made = true;
  const QJsonArray effects = skin.effects();
  if (effects.isEmpty()) return;
  // Both layers get the whole list, and the second argument of setup() tells them apart. The node
  // owns them as children, so the old ones are released through queue_free().
  _fx_behind = add_child(std::make_unique<SkinEffects>(_rng));
  _fx_behind->setup(effects, true);
  _fx_front = add_child(std::make_unique<SkinEffects>(_rng));
  _fx_front->setup(effects, false);
}

// Motions.

rt::TweenRef PieceView::_wait(double seconds) {
  rt::TweenRef tw = create_tween();
  tw->tween_interval(seconds);
  return tw;
}

void PieceView::set_rest(QPointF p, bool animate) {
  // Recorded at once, so during the glide the rest position is already the target, not the place
  // where the piece is seen.
  _rest_pos = p;
  const QPointF d = p - position();
  // A move under half a pixel would not be visible, so it skips the tween.
  if (!animate || std::hypot(d.x(), d.y()) < 0.5) {
    set_position(p);
    return;
  }
  const Settings* s = Settings::instance();
  // The floor keeps the division below finite: the default 0.18 s stretches to 3.6 s at most, and
  // a speed of 2 makes it 0.09 s.
  const double speed = s ? std::max(0.05, s->anim_multiplier()) : 1.0;
  const double duration = _cfg("animation.piece.settle_duration", 0.18) / speed;
  rt::TweenRef tw = create_tween();
  tw->tween_property<QPointF>([this] { return position(); }, [this](const QPointF& v) { set_position(v); }, p, duration,
                              this)
      .set_trans(rt::Trans::QUAD)
      .set_ease(rt::Ease::OUT);
}

// The points are taken by value because the coroutine still reads them after the caller has moved
// on. An empty list goes straight to the final fade and takes the present position as the rest
// position.
rt::Task<> PieceView::hop_along(std::vector<QPointF> points, double step_time, double pause) {
  // The share of each hop in which the squash from the last landing wears off.
  const double f = std::clamp(_cfg("animation.piece.squash_time", 0.35), 0.0, 1.0);
  const GameConfig* config = GameConfig::instance();
  const rt::Trans trans = ease_of(
      config ? config->s(QStringLiteral("animation.piece.step_ease"), QStringLiteral("SINE")) : QStringLiteral("SINE"));
  // The first hop starts from whatever squash the piece has, so it does not jump; later hops start
  // from the 1 set at landing.
  const double s0_first = _squash;
  for (size_t i = 0; i < points.size(); ++i) {
    // 1. The hop from where the piece is to the next point.
    const QPointF start = position(), end = points[i];
    const double s0 = i == 0 ? s0_first : 1.0;
    rt::TweenRef tw = create_tween();
    // One value drives all three: position runs straight, height follows a half sine with its top
    // at t = 0.5, and squash falls to 0 at t = f. The 0.001 guards against a configured share of
    // 0.
    tw->tween_method<double>(
          [this, start, end, s0, f](const double& t) {
            set_position(start + (end - start) * t);
            set_hop(std::sin(PI * t));
            set_squash(s0 * std::max(0.0, 1 - t / std::max(0.001, f)));
          },
          0.0, 1.0, step_time, this)
        .set_trans(trans)
        .set_ease(rt::Ease::IN_OUT);
    co_await rt::finished(tw);
    // 2. The landing.
    set_position(end);
    // sin(PI) is not exactly 0 in floating point, so the height is set outright; the next landing
    // state then starts from exact values.
    set_hop(0);
    set_squash(1);
    // Sent once per point with its index from 0, after the piece is exactly on the point and
    // before any pause.
    emit hop_landed(static_cast<int>(i));
    for (SkinEffects* layer : {_fx_behind.data(), _fx_front.data()}) {
      if (layer) layer->burst();
    }
    queue_redraw();
    // 3. The pause between hops, on the piece's own clock.
    if (i + 1 < points.size() && pause > 0) co_await rt::finished(_wait(pause));
  }
  // The last landing's squash fades.
  rt::TweenRef fade = create_tween();
  // Takes the same time as the squash takes inside a hop: a step of 0.2 s and a share of 0.35 give
  // 0.07 s.
  fade->tween_method<double>([this](const double& s) { set_squash(s); }, _squash, 0.0, step_time * f, this);
  co_await rt::finished(fade);
  set_squash(0);
  _rest_pos = position();
}

rt::Task<> PieceView::fly_to(QPointF target, double duration, double height) {
  const QPointF start = position();
  // Turns a height in px into hop units of 1.4 radii: 56 px with radius 20 gives 2. The lower
  // bound keeps a tiny radius from producing a huge lift.
  const double lift = height / std::max(1.0, 1.4 * _radius);
  rt::TweenRef tw = create_tween();
  tw->tween_method<double>(
        [this, start, target, lift](const double& t) {
          set_position(start + (target - start) * t);
          set_hop(std::sin(PI * t) * lift);
        },
        0.0, 1.0, duration, this)
      .set_trans(rt::Trans::SINE)
      .set_ease(rt::Ease::IN_OUT);
  co_await rt::finished(tw);
  set_position(target);
  set_hop(0);
  _rest_pos = target;
  queue_redraw();
}

rt::Task<> PieceView::shake(double amount, double duration) {
  const QPointF base = position();
  const double step = duration / 6;
  rt::TweenRef tw = create_tween();
  const auto get = [this] { return position(); };
  const auto set = [this](const QPointF& p) { set_position(p); };
  for (int i = 0; i < 6; ++i) {
    // Each jolt is measured from `base`, not from the previous one, so errors do not add up. The
    // factor falls from 1 to 1/6, and vertical shaking is half as strong.
    const QPointF jolt(_rng->uniform(-amount, amount), _rng->uniform(-amount / 2, amount / 2));
    tw->tween_property<QPointF>(get, set, base + jolt * (1 - i / 6.0), step, this);
  }
  tw->tween_property<QPointF>(get, set, base, step, this);
  co_await rt::finished(tw);
  // Puts the piece back on the exact starting place. Unlike the hops and flights, a shake leaves
  // the rest position alone.
  set_position(base);
}

void PieceView::pulse_select() {
  // Set at once, so the full pop is there before the tween's first step. The function does not
  // wait for the end, and neither does pulse_glow().
  set_sel_pop(1);
  rt::TweenRef tw = create_tween();
  tw->tween_method<double>([this](const double& p) { set_sel_pop(p); }, 1.0, 0.0, 0.28, this)
      .set_trans(rt::Trans::QUAD)
      .set_ease(rt::Ease::OUT);
}

void PieceView::pulse_glow() {
  set_glow(1);
  rt::TweenRef tw = create_tween();
  tw->tween_method<double>([this](const double& g) { set_glow(g); }, 1.0, 0.0, 0.9, this);
}

// Geometry.

QRectF PieceView::touch_bounds() {
  const double r = drawn_radius();
  // 1-2. The pawn's rectangle, or the image square (with its sheet).
  QRectF rect(-1.2 * r, -1.9 * r, 2.4 * r, 3 * r);
  const PieceSkin& skin = _skin();
  if (skin.is_remote() && !skin.image_for(_color).isNull()) {
    // Recovers the length that image offsets are measured in: r = 22 with the default factor gives
    // 50, so an offset of 0.1 moves the image 5 px.
    const double unit = r / std::max(0.1, _cfg("ui.piece.radius_factor", 0.44));
    const QPointF off = skin.img_offset() * unit;
    const double d = 2 * r * skin.img_scale();
    rect = QRectF(off.x() - d / 2, off.y() - d / 2, d, d);
    // Animation frames cover a square 3r wide, which can reach past the still image, so the two
    // areas are joined.
    if (!skin.animation.isNull()) rect = rect.united(QRectF(off.x() - 1.5 * r, off.y() - 1.5 * r, 3 * r, 3 * r));
  }
  // 3. Grown as the piece is drawn.
  double g = std::max(1.0, _cfg("ui.piece.playable_scale", 1.06));
  // A scale stored on the node itself wins over the configured one.
  if (_selected) {
    g *= has_meta(QStringLiteral("camera_selected_scale"))
             ? get_meta(QStringLiteral("camera_selected_scale")).toDouble()
             : _cfg("ui.piece.selected_scale", 1.2);
  }
  g *= 1 + 0.12 * _sel_pop;
  // Scaling both corner and size grows the rectangle about the node's origin, not about its own
  // centre.
  rect = QRectF(rect.topLeft() * g, rect.size() * g);
  // 4. Raised and grown by 2 px on every side.
  const double lift = _selected ? 0.25 * r : _cfg("ui.piece.playable_lift", 0.12) * r;
  // An unselected pawn with r = 20 and default factors ends with its top left at (-27.44, -44.68)
  // and a size of 54.88 by 67.6.
  return rect.translated(0, -lift).adjusted(-2, -2, 2, 2);
}

// Shrinks an image's alpha to 64 rows of 64 values from 0 to 1, stored row by row. A null image
// gives all zeros.
std::vector<float> PieceView::alpha_64(const QImage& image) {
  const int n = 64;
  std::vector<float> out(n * n, 0.0f);
  // This format puts alpha in the fourth byte of each pixel, which the lookup below relies on.
  const QImage src = image.convertToFormat(QImage::Format_RGBA8888);
  if (src.isNull() || src.width() == 0 || src.height() == 0) return out;
  const int w = src.width(), h = src.height();
  const auto alpha = [&](int x, int y) { return src.constScanLine(y)[4 * x + 3] / 255.0f; };
  // Pixel centres mapped onto the source, interpolated between the four nearest.
  for (int y = 0; y < n; ++y) {
    // For a source 128 high, row 0 lands at 0.5, halfway between source rows 0 and 1. The clamp
    // and the bounds on the second neighbour keep reads inside the image.
    const double sy = std::clamp((y + 0.5) * h / n - 0.5, 0.0, h - 1.0);
    const int y0 = static_cast<int>(sy), y1 = std::min(y0 + 1, h - 1);
    const float fy = static_cast<float>(sy - y0);
    for (int x = 0; x < n; ++x) {
      const double sx = std::clamp((x + 0.5) * w / n - 0.5, 0.0, w - 1.0);
      const int x0 = static_cast<int>(sx), x1 = std::min(x0 + 1, w - 1);
      const float fx = static_cast<float>(sx - x0);
      const float top = alpha(x0, y0) * (1 - fx) + alpha(x1, y0) * fx;
      const float bottom = alpha(x0, y1) * (1 - fx) + alpha(x1, y1) * fx;
      out[y * n + x] = top * (1 - fy) + bottom * fy;
    }
  }
  return out;
}

QVector3D PieceView::image_foot(const QImage& image) {
  // The foot is stored as centre x, bottom y and half width, each as a fraction of the image. This
  // value also stands when no row is opaque enough.
  const QVector3D fallback(0.5f, 0.9f, 0.5f);
  if (image.isNull()) return fallback;
  QHash<qint64, QVector3D>& table = foot_table();
  // Qt gives an image a new cache key when its pixels change, so an altered image is measured
  // afresh.
  if (auto it = table.constFind(image.cacheKey()); it != table.constEnd()) return it.value();
  const std::vector<float> a = alpha_64(image);
  QVector3D foot = fallback;
  // The lowest row with pixels at least a quarter opaque.
  for (int row = 63; row >= 0; --row) {
    int left = -1, right = -1;
    for (int x = 0; x < 64; ++x) {
      if (a[row * 64 + x] >= 0.25f) {
        if (left < 0) left = x;
        right = x;
      }
    }
    if (left < 0) continue;
    // With left 20, right 43 and row 59 this gives 0.5, 0.9375 and 0.1875. The + 1 counts the last
    // pixel in full, and the floor of 0.15 keeps a thin tip from giving a tiny contact.
    foot = QVector3D((left + right + 1) / 128.0f, (row + 1) / 64.0f, std::max(0.15f, (right - left + 1) / 128.0f));
    break;
  }
  if (table.size() >= FOOT_TABLE_SIZE) table.clear();
  table.insert(image.cacheKey(), foot);
  return foot;
}

int PieceView::foot_table_count() {
  return static_cast<int>(foot_table().size());
}

PieceView::Contact PieceView::contact_geometry(const PieceSkin& skin, double r, const QColor& color) {
  const QImage img = skin.image_for(color);
  const Contact pawn{QPointF(0, 0.8 * r), r};
  // Without a usable remote image, and for RING skins, the contact is that of the drawn pawn.
  if (!skin.is_remote() || img.isNull() || skin.tint_mode() == QLatin1String("RING")) return pawn;
  const QVector3D foot = image_foot(img);
  const double d = 2 * r * skin.img_scale();
  const double unit = r / std::max(0.1, _cfg("ui.piece.radius_factor", 0.44));
  const QPointF off = skin.img_offset() * unit;
  // Measures the foot from the image's centre. With r = 20, scale 1, no offset and the foot (0.5,
  // 0.9375, 0.1875), the contact is at (0, 16.7) with radius 7.5; the 0.04 r raises it slightly.
  return Contact{QPointF(off.x() + (foot.x() - 0.5) * d, off.y() + (foot.y() - 0.5) * d - 0.04 * r), foot.z() * d};
}

const QImage& PieceView::shadow_image() {
  // Painted on the first call and then shared, so callers get a reference that stays valid. The
  // colour is white throughout, and only the alpha carries the soft shape.
  static const QImage img = [] {
    QImage out(SHADOW_SIZE, SHADOW_SIZE, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    QRadialGradient g(QPointF(SHADOW_SIZE / 2.0, SHADOW_SIZE / 2.0), SHADOW_SIZE / 2.0);
    g.setColorAt(0.0, QColor(255, 255, 255, 255));
    g.setColorAt(0.38, QColor(255, 255, 255, 166));
    g.setColorAt(0.72, QColor(255, 255, 255, 43));
    // Beyond its last stop the gradient keeps that colour, so filling the whole square leaves the
    // corners clear.
    g.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRect(out.rect());
    return out;
  }();
  return img;
}

}  // namespace zbk
