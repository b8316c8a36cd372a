/*
 * Provides the table's quick chat: bubbles that pop up beside an avatar and a dialog for picking a
 * phrase or an emoji. open_picker reports a choice through its callback and never shows a bubble
 * itself; show_bubble fills one in, sizes it, places it and starts it. A text bubble is then
 * driven to its end by a chain of tweens, while an emoji bubble is driven by process, which first
 * waits for the art and then counts its display time. The measuring helpers are kept apart from
 * the drawing, and the two must wrap text with the same font and width for the words to fit.
 */
#include "game/screen/chat_ui.h"

#include <QFontMetricsF>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <algorithm>
#include <cmath>
#include <memory>

#include "core/chat_catalog.h"
#include "core/text_util.h"
#include "kit/asset_warmup.h"
#include "kit/dialogs.h"
#include "kit/emoji_art.h"
#include "kit/gift_art.h"
#include "kit/premium.h"
#include "kit/remote_art.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/virtual_collection_grid.h"
#include "kit/wrapped_pen.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/grid_container.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"

namespace zbk {

using ui::UIKit;

namespace {

const QString EMOJI = QString::fromLatin1(ui::EmojiArt::CATEGORY);
const QColor BUBBLE_WHITE = rt::rgba(1, 1, 1, 0.97);
const QColor PHRASE_FILL = rt::rgba(0.04, 0.12, 0.28, 0.78);
// The flat kit button stands on a lip of this height.
constexpr double FLAT_LIP = 7;

// Without a tree the control's own size stands in for the viewport, and for a null or non-control
// node a fixed 720 by 1280 does, so layout always has numbers to work with.
QSizeF viewport_of(const rt::Node* n) {
  if (n && n->tree()) return n->tree()->viewport_size();
  if (const auto* c = qobject_cast<const rt::Control*>(n)) return c->size();
  return QSizeF(720, 1280);
}

// An empty object means either no art service or no entry found; EmojiTile uses it to choose
// between still art and the animated built-in face.
QJsonObject catalogue_item(const QString& id) {
  const RemoteArt* art = RemoteArt::instance();
  return art ? art->item(id, EMOJI) : QJsonObject();
}

}  // namespace

// ---- PhraseLabel ----

PhraseLabel::PhraseLabel(const QString& phrase) : rt::Label(phrase) {
  // The label lies on top of its button, so it lets the pointer through to it.
  set_mouse_filter(MouseFilter::IGNORE);
  set_autowrap(true);
  set_horizontal_alignment(rt::HAlign::CENTER);
  set_vertical_alignment(VAlign::CENTER);
  add_theme_font_override(QStringLiteral("font"), UIKit::bold_font());
  add_theme_constant_override(QStringLiteral("line_spacing"), LINE_SPACING);
  add_theme_font_size_override(QStringLiteral("font_size"), _size);
  // The size is fitted again at each resize. The direct call below has no effect while the label
  // still has no width.
  connect(this, &Control::resized, this, [this] { _fit(); });
  _fit();
}

namespace {

// The height of `lines` lines at that size, with the phrase's line spacing.
double block_height(const QFontMetricsF& fm, qsizetype lines) {
  // Lines beyond MAX_LINES are not counted, as they are not drawn either. Two lines take two font
  // heights and one spacing; zero lines take nothing, thanks to the lower bound on the gaps.
  const double n = static_cast<double>(std::min<qsizetype>(lines, PhraseLabel::MAX_LINES));
  return n * fm.height() + std::max(0.0, n - 1) * PhraseLabel::LINE_SPACING;
}

}  // namespace

int PhraseLabel::fitted_size(const QString& text, double width, double height) {
  // Zero tells _fit that there is no width to measure against, so it keeps the current size.
  if (width <= 0) return 0;
  const auto fits = [&](int size) {
    const QFont f = rt::Canvas::sized(UIKit::bold_font(), size);
    const qsizetype lines = rt::wrap_text(text, f, width).size();
    // A height of zero or less means that only the line count limits the size.
    return lines <= MAX_LINES && (height <= 0 || block_height(QFontMetricsF(f), lines) <= height);
  };
  // Tries each whole size from the largest down and stops at the first that fits. MIN_SIZE is
  // returned even when it does not fit, which is why text_rect and draw still cut the surplus
  // lines.
  int size = START_SIZE;
  while (size > MIN_SIZE && !fits(size)) --size;
  return size;
}

void PhraseLabel::_fit() {
  const int fitted = fitted_size(text(), size().width(), size().height());
  // Leaving when the size has not changed also ends the chain if the new override itself causes a
  // resize.
  if (fitted <= 0 || fitted == _size) return;
  _size = fitted;
  add_theme_font_size_override(QStringLiteral("font_size"), _size);
  queue_redraw();
}

QRectF PhraseLabel::text_rect() const {
  const double w = size().width();
  if (w <= 0) return QRectF();
  const QFont f = rt::Canvas::sized(theme_font(), _size);
  QStringList lines = lines_for_width(w);
  if (lines.size() > MAX_LINES) lines = lines.mid(0, MAX_LINES);
  double widest = 0;
  for (const QString& line : lines) widest = std::max(widest, rt::Canvas::string_size(f, line, _size).width());
  const double block = block_height(QFontMetricsF(f), lines.size());
  // The rectangle is what the ink occupies, not the label's bounds. Its top is rounded down to a
  // whole unit, and draw starts from that same top, so the reported and painted positions agree.
  return QRectF((w - widest) / 2, std::floor((size().height() - block) / 2), widest, block);
}

void PhraseLabel::draw(rt::Canvas& canvas) {
  const double w = size().width();
  if (w <= 0) return;
  const QFont font = theme_font();
  const QFontMetricsF fm(rt::Canvas::sized(font, _size));
  QStringList lines = lines_for_width(w);
  if (lines.size() > MAX_LINES) lines = lines.mid(0, MAX_LINES);
  double y = text_rect().top();
  const QColor ink = theme_color(QStringLiteral("font_color"), Qt::white);
  for (const QString& line : lines) {
    // Text is drawn from its baseline, hence the ascent added to the line's top.
    canvas.draw_string(font, QPointF(0, y + fm.ascent()), line, rt::HAlign::CENTER, w, _size, ink);
    // The step matches block_height; changing one without the other would push the block off
    // centre.
    y += fm.height() + LINE_SPACING;
  }
}

// ---- EmojiTile ----

EmojiTile::EmojiTile(const QString& id) : emoji(id) {
  set_custom_minimum_size(QSizeF(SIDE, SIDE));
}

void EmojiTile::enter_tree() {
  rt::Control::enter_tree();
  // Set again on entry, although the constructor already gave the tile a size for a layout that
  // measures it before it is in the tree.
  set_custom_minimum_size(QSizeF(SIDE, SIDE));
  set_mouse_filter(MouseFilter::STOP);
  set_tooltip_text(ChatUI::emoji_label(emoji));
  const QJsonObject item = catalogue_item(emoji);
  // The existing handle is checked so that only one connection is live. Whichever asset arrives,
  // the tile repaints and looks again for its own picture.
  if (RemoteArt* art = RemoteArt::instance(); art && !_ready)
    _ready = QObject::connect(art, &RemoteArt::asset_ready, this, [this] { queue_redraw(); });
  if (!item.isEmpty())
    ui::AssetWarmup::prepare(ui::AssetWarmup::asset(item, QStringLiteral("main")), ui::AssetWarmup::THUMB_EDGE);
  // Catalogue art is drawn still; only a built-in face needs the frames.
  set_process(item.isEmpty());
}

void EmojiTile::exit_tree() {
  // Clearing the handle after disconnecting lets enter_tree connect again if the tile returns to
  // the tree.
  QObject::disconnect(_ready);
  _ready = {};
  rt::Control::exit_tree();
}

void EmojiTile::process(double dt) {
  // Tiles scrolled out of view cost nothing.
  if (!ui::TouchScroll::visible_in_scroll(this)) return;
  // Time only advances while the tile is visible, so a face scrolled away resumes where it stopped
  // instead of jumping ahead.
  _t += dt;
  queue_redraw();
}

void EmojiTile::gui_input(rt::InputEvent& event) {
  // Only the moment of pressing counts: releases, cancelled touches and the other mouse buttons
  // fall through unaccepted.
  const bool press = event.pressed && !event.canceled &&
                     ((event.kind == rt::InputKind::MOUSE_BUTTON && event.button == Qt::LeftButton) ||
                      event.kind == rt::InputKind::TOUCH);
  if (!press) return;
  // Accepted before the signal, because the listener may close the dialog this tile belongs to.
  event.accept();
  emit picked(emoji);
}

void EmojiTile::draw(rt::Canvas& canvas) {
  // The art fills 80% of the shorter side: in a tile 80 by 80 the radius is 32 and the square
  // measures 64.
  const double r = 0.4 * std::min(size().width(), size().height());
  const QPointF c(size().width() / 2, size().height() / 2);
  const QJsonObject item = ui::AssetWarmup::displayed_item(*this, emoji, EMOJI);
  const QRectF square(c - QPointF(r, r), QSizeF(2 * r, 2 * r));
  // thumbnail tells whether it painted something. If not, the built-in face is drawn at the tile's
  // own time.
  if (ui::AssetWarmup::thumbnail(*this, canvas, item, square)) return;
  ui::EmojiArt::draw(*this, canvas, emoji, c, r, _t, false);
}

// ---- Bubble ----

Bubble::Bubble() {
  // A bubble ignores the pointer, so it never takes a press meant for what lies under it.
  set_mouse_filter(MouseFilter::IGNORE);
  set_z_as_relative(false);
  set_z_index(static_cast<int>(ChatUI::BUBBLE_DEPTH));
}

QSizeF Bubble::bubble_size() const {
  // An emoji bubble is a fixed square, whatever text may hold.
  if (!emoji.isEmpty()) return QSizeF(EMOJI_SIDE, EMOJI_SIDE);
  const double l = rt::Canvas::string_size(UIKit::bold_font(), text, TEXT_SIZE).width() + 36;
  // Short texts are widened to MIN_WIDTH, and long ones stop at MAX_WIDTH and wrap instead.
  const double width = std::max(MIN_WIDTH, std::min(MAX_WIDTH, l));
  // Breaking at words can take a line more than the length alone says; the
  // text must never run out of its bubble.
  const qsizetype wrapped =
      rt::wrap_text(text, rt::Canvas::sized(UIKit::bold_font(), TEXT_SIZE), width - 2 * TEXT_X).size();
  // The larger of two counts wins. A text 1.5 times MAX_WIDTH long gives 2 by length; if breaking
  // at words makes it 3, the bubble gets the height of 3.
  const double lines = std::max(std::ceil(l / MAX_WIDTH), static_cast<double>(wrapped));
  return QSizeF(width, 24 + LINE_PITCH * lines);
}

// Expects the content, size, pivot and lifetime to be set and the bubble to be in its layer
// already, because the tween comes from the running tree and grows around the pivot.
void Bubble::start() {
  set_scale(QSizeF(0.3, 0.3));
  const bool is_emoji = !emoji.isEmpty();
  // Text bubbles need no frames of their own; their tween does everything.
  set_process(is_emoji);
  _life = create_tween();
  if (!_life) {
    // Outside a frame loop nothing steps a tween: show it as popped.
    set_scale(QSizeF(1, 1));
    return;
  }
  _life->tween_method<double>([this](const double& s) { set_scale(QSizeF(s, s)); }, 0.3, 1.0, POP_SECONDS)
      .set_trans(rt::Trans::BACK)
      .set_ease(rt::Ease::OUT);
  if (is_emoji) return;  // its frames run the rest
  // The steps run one after the other, so a text bubble lasts POP_SECONDS, then its lifetime, then
  // FADE_SECONDS.
  _life->tween_interval(lifetime);
  // Raised as the fade begins, so a close() during it returns at once instead of starting a second
  // fade.
  _life->tween_callback([this] { closing = true; });
  _life->tween_method<double>([this](const double& a) { set_modulate(rt::rgba(1, 1, 1, a)); }, 1.0, 0.0, FADE_SECONDS);
  _life->tween_callback([this] { queue_free(); });
}

void Bubble::close() {
  if (closing) return;
  closing = true;
  // The old chain must stop, or its own fade and deletion would still run beside the new ones.
  if (_life) _life->kill();
  // Killing the tween in the middle of the pop would leave the bubble small, so it is put at full
  // size before fading.
  set_scale(QSizeF(1, 1));
  rt::TweenRef fade = create_tween();
  // With no tween to run the fade, the bubble is removed directly.
  if (!fade) {
    queue_free();
    return;
  }
  fade->tween_method<double>([this](const double& a) { set_modulate(rt::rgba(1, 1, 1, a)); }, 1.0, 0.0, FADE_SECONDS);
  fade->tween_callback([this] { queue_free(); });
}

void Bubble::_start_presentation() {
  presentation_started = true;
  const QJsonObject item = catalogue_item(emoji);
  const double length = ChatUI::presentation_seconds(item.value(QStringLiteral("params")).toObject());
  // The lifetime can only grow here. An animation of 2.0 seconds asks for 2.3: a lifetime of 1.5
  // is raised to that, provided the cap allows it, and one of 3 stays as it is.
  lifetime = std::max(lifetime, std::min(MAX_PRESENTATION_SECONDS, length + 0.3));
}

void Bubble::process(double dt) {
  if (emoji.isEmpty() || closing) return;
  // Counts from the start, including the time spent on the loading mark.
  waiting += dt;
  if (!presentation_started) {
    if (ui::AssetWarmup::social_ready(emoji, EMOJI)) {
      // Called once, since it raises presentation_started; the lifetime is therefore extended a
      // single time.
      _start_presentation();
    } else if (waiting >= ART_WAIT_SECONDS) {
      // Art that does not arrive in time ends the bubble without the emoji ever being shown.
      close();
      return;
    }
  }
  if (presentation_started) {
    // Display time is counted apart from waiting, so slow loading does not shorten the animation.
    // _t starts at the same moment, which makes the animation begin at its first frame.
    shown += dt;
    _t += dt;
    if (shown >= lifetime) {
      close();
      return;
    }
  }
  queue_redraw();
}

void Bubble::draw(rt::Canvas& canvas) {
  ui::WrappedPen pen(*this, canvas);
  const double w = size().width();
  const double h = size().height();
  // 1. The body, bordered in the sender's colour.
  pen.box(*UIKit::box(BUBBLE_WHITE, RADIUS, color, BORDER), QRectF(0, 0, w, h));
  // 2. The tail over the edge facing the avatar, its tip leaning outward.
  const double tx = tail_left ? TAIL_X : w - TAIL_X;
  // d flips the tail vertically. For a bubble 60 high with the tail down, the base lies at 58 and
  // the tip at 76; with the tail up they lie at 2 and -16. The 2 units inside the body cover its
  // border, so tail and body look joined.
  const double ty = tail_down ? h : 0;
  const double d = tail_down ? 1 : -1;
  pen.polygon(
      {QPointF(tx - 12, ty - 2 * d), QPointF(tx + 12, ty - 2 * d), QPointF(tail_left ? tx - 8 : tx + 8, ty + 16 * d)},
      BUBBLE_WHITE);
  const QPointF centre(w / 2, h / 2);
  // 3. An emoji, or the loading mark while its art is on the way.
  if (!emoji.isEmpty()) {
    // Both states are drawn from the same centre, so the emoji takes the loading mark's place
    // without shifting.
    if (presentation_started)
      ui::EmojiArt::draw(*this, canvas, emoji, centre, 0.36 * h, _t);
    else
      ui::GiftArt::_loading(*this, canvas, centre, 0.3 * h, INK);
    return;
  }
  // 4. The text, centred both ways, one line every LINE_PITCH as the size
  // counts them (the face's own line height is taller), each line's glyphs
  // centred in its slot.
  const QFont font = rt::Canvas::sized(UIKit::bold_font(), TEXT_SIZE);
  const QFontMetricsF fm(font);
  // The same inner width as in bubble_size; a different one could wrap into more lines than the
  // height was made for.
  const double width = w - 2 * TEXT_X;
  const QStringList lines = rt::wrap_text(text, font, width);
  // With the height from bubble_size, 24 plus one pitch per line, the first slot starts 12 units
  // down whatever the number of lines.
  double slot = (h - static_cast<double>(lines.size()) * LINE_PITCH) / 2;
  for (const QString& line : lines) {
    // Centres the glyph box in its slot. With an ascent of 20 and a descent of 6, the baseline
    // falls 7 below the slot's middle, and the box reaches 13 above and 13 below it.
    const double baseline = slot + LINE_PITCH / 2 + (fm.ascent() - fm.descent()) / 2;
    pen.text(UIKit::bold_font(), QPointF(TEXT_X, baseline), line, rt::HAlign::CENTER, width, TEXT_SIZE, INK);
    slot += LINE_PITCH;
  }
}

// ---- ChatUI ----

double ChatUI::read_seconds(const QString& text) {
  const GameConfig* config = GameConfig::instance();
  const double base = config ? config->f(QString::fromLatin1(BUBBLE_SECONDS_KEY), BUBBLE_SECONDS) : BUBBLE_SECONDS;
  // The first 20 code points are free and each further one adds 0.05 seconds. From a base of 3, a
  // text of 60 gives 3 + 2 = 5 seconds.
  const double extra = 0.05 * static_cast<double>(std::max<qsizetype>(0, text::length(text) - 20));
  // The ceiling is 7 seconds, or the base when that is longer: a configured base of 8 yields 8.
  // Taking the larger also keeps the clamp's bounds in order, which std::clamp requires.
  return std::clamp(base + extra, base, std::max(base, 7.0));
}

double ChatUI::presentation_seconds(const QJsonObject& params) {
  // With neither frames nor rate given, the defaults make 16 / 12, about 1.33 seconds.
  const int frames = RemoteArt::param_int(params, "animation_frames", 16);
  const QStringList parts = params.value(QStringLiteral("animation_durations")).toString().split(QLatin1Char(','));
  // The listed durations count only if there is exactly one per frame; otherwise the frame rate
  // decides.
  if (frames > 0 && parts.size() == frames) {
    double ms = 0;
    // Each frame is held to between 20 ms and a minute. An entry that is not a number reads as 0
    // and becomes 20, so "100,100,x" for three frames gives 0.22 seconds.
    for (const QString& p : parts) ms += std::clamp(p.trimmed().toDouble(), 20.0, 60000.0);
    return ms / 1000.0;
  }
  return frames / std::max(1.0, RemoteArt::param_number(params, "animation_fps", 12.0));
}

QRectF ChatUI::phrase_face(QSizeF size) {
  // The face leaves out the lip, plus one unit on each side in the premium look. These insets are
  // the same for any size, which open_picker relies on when it measures with a made-up width.
  if (ui::Premium::enabled()) return QRectF(1, 1, size.width() - 2, size.height() - 2 - ui::Premium::LIP);
  return QRectF(0, 0, size.width(), size.height() - FLAT_LIP);
}

double ChatUI::phrase_button_height() {
  // The sample has a capital and a descender, so it stands for a full line; two of them plus 12
  // units of padding set the height for every phrase, short or long.
  return std::ceil(2 * rt::Canvas::string_size(UIKit::bold_font(), QStringLiteral("Ag"), PHRASE_FONT_SIZE).height() +
                   12);
}

int ChatUI::emoji_columns(int count, double viewport_width) {
  const double room = std::min(640.0, viewport_width - 40);
  // The added 6 makes up for the last column, which has no gap after it. A viewport 720 wide gives
  // room 640 and 590 / 84, so 7 columns; one 360 wide gives 270 / 84, so 3.
  const int fit = std::max(1, std::min(7, static_cast<int>(std::floor((room - 56 + 6) / 84))));
  // Finds the fewest rows that fit and then spreads the tiles over them. For 15 emoji and a fit of
  // 7 that is 3 rows, hence 5 columns, instead of rows of 7, 7 and 1. A count of 0 still yields 1
  // column.
  const int rows = std::max(1, (count + fit - 1) / fit);
  return std::max(1, (count + rows - 1) / rows);
}

double ChatUI::emoji_list_height(double viewport_height) {
  // A fifth of the screen up to 240: a height of 1000 gives 200 and one of 1280 stops at 240.
  return std::min(240.0, 0.2 * viewport_height);
}

ChatUI::Placement ChatUI::place_bubble(QPointF anchor, double avatar_r, QSizeF size, QSizeF viewport) {
  Placement p;
  // The bubble opens toward the middle of the screen. In a viewport of 720 by 1280, an avatar at
  // (100, 900) has the tail on the left and pointing down, since 900 is past 768.
  p.tail_left = anchor.x() < viewport.width() / 2;
  // Lower on the screen than 0.6 of its height: the bubble opens above.
  p.tail_down = anchor.y() > 0.6 * viewport.height();
  // Puts the middle of the tail's base at the avatar's x on either side. The bounds below may then
  // shift the body, and the tail moves with it.
  double x = p.tail_left ? anchor.x() - Bubble::TAIL_X : anchor.x() - size.width() + Bubble::TAIL_X;
  const double y =
      p.tail_down ? anchor.y() - avatar_r - size.height() - Bubble::GAP : anchor.y() + avatar_r + Bubble::GAP;
  // The right bound first: a viewport narrower than the bubble still gives the margin.
  x = std::max(Bubble::MARGIN, std::min(x, viewport.width() - size.width() - Bubble::MARGIN));
  p.position = QPointF(x, std::max(Bubble::MARGIN, y));
  return p;
}

QString ChatUI::emoji_label(const QString& id) {
  // An id without a label is returned as it is, so the tooltip is still filled.
  for (const ChatCatalog::Entry& e : ChatCatalog::EMOJI_LABELS)
    if (id == QLatin1String(e.id)) return QString::fromUtf8(e.label);
  return id;
}

// The layer owns the result, and the bubble queues its own deletion after fading, so a caller that
// keeps the pointer needs a guarded one.
Bubble* ChatUI::show_bubble(rt::Control* layer, QPointF anchor, double avatar_r, const QString& kind, const QString& id,
                            const QColor& col) {
  if (!layer) return nullptr;
  // 1-2. Content, colour and depth.
  auto made = std::make_unique<Bubble>();
  // The kind decides how id is read: an emoji's id, the literal text, or for any other kind a
  // decimal phrase number, where something unreadable becomes 0.
  if (kind == QLatin1String("emoji"))
    made->emoji = id;
  else if (kind == QLatin1String("text"))
    made->text = id;
  else
    made->text = ChatCatalog::phrase(id.toLongLong());
  made->color = col;
  // 3-5. Size, side and place.
  const QSizeF size = made->bubble_size();
  // The size depends on the content and the position on the size, so these steps cannot change
  // places.
  const Placement p = place_bubble(anchor, avatar_r, size, viewport_of(layer));
  made->tail_left = p.tail_left;
  made->tail_down = p.tail_down;
  made->set_position(p.position);
  made->set_size(size);
  // 6. It grows from the tail's base.
  made->set_pivot_offset(
      QPointF(p.tail_left ? Bubble::TAIL_X : size.width() - Bubble::TAIL_X, p.tail_down ? size.height() : 0));
  // 7. An emoji's text is empty: the base time.
  made->lifetime = read_seconds(made->text);
  Bubble* b = layer->add_child(std::move(made));
  // Started last: the tween needs the bubble in the tree, and its interval takes the lifetime as
  // it is at this moment.
  b->start();
  return b;
}

rt::Control* ChatUI::open_picker(rt::Node* parent, OnPick on_pick) {
  // 1. The dialog, closed by a press on its dim, at least the social height.
  rt::Control* dim = ui::Dialogs::modal(parent, QString::fromUtf8(TITLE), true);
  // Only the minimum height is replaced; the width the dialog chose is kept.
  if (rt::PanelContainer* panel = ui::Dialogs::panel_of(dim))
    panel->set_custom_minimum_size(QSizeF(panel->custom_minimum_size().width(), ui::Dialogs::social_height(parent)));
  rt::BoxContainer* col = ui::Dialogs::body_of(dim);
  QPointer<rt::Control> dialog(dim);
  // Every button and tile holds a copy of this callback. It passes a number as the id for a phrase
  // and a string for an emoji.
  const auto pick = [dialog, on_pick](const QString& kind, const QJsonValue& id) {
    // The guarded pointer and the deletion check make a further press on a picker that is already
    // going away do nothing.
    if (!dialog || dialog->is_queued_for_deletion()) return;
    // Closing comes before the callback, so whatever on_pick opens does not compete with this
    // dialog.
    ui::Dialogs::close(dialog);
    if (on_pick) on_pick(kind, id);
  };

  // 2. The phrases, three to a row.
  const QList<int64_t> ids = ChatCatalog::phrase_ids();
  const double button_h = phrase_button_height();
  rt::GridContainer* row = nullptr;
  for (qsizetype i = 0; i < ids.size(); ++i) {
    // Index 0 opens the first row, so row is set before a button is added to it.
    if (i % PHRASE_COLUMNS == 0) {
      auto grid = std::make_unique<rt::GridContainer>();
      grid->set_name(QStringLiteral("phrase_row"));
      grid->set_columns(PHRASE_COLUMNS);
      grid->add_theme_constant_override(QStringLiteral("h_separation"), 8);
      grid->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
      row = col->add_child(std::move(grid));
    }
    const int64_t id = ids[i];
    const QString phrase = ChatCatalog::phrase(id);
    // The button's own text stays empty, because PhraseLabel wraps and shrinks the phrase on top
    // of it.
    auto button = UIKit::button(QString(), PHRASE_FILL, static_cast<int>(button_h), PHRASE_FONT_SIZE);
    button->set_custom_minimum_size(QSizeF(0, button_h));
    button->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    button->set_tooltip_text(phrase);
    button->set_meta(QStringLiteral("design_element"), QStringLiteral("phrase_%1").arg(id));
    button->set_meta(QStringLiteral("design_role"), QStringLiteral("table_phrase"));
    auto label = std::make_unique<PhraseLabel>(phrase);
    label->add_theme_color_override(QStringLiteral("font_color"), Qt::white);
    label->set_meta(QStringLiteral("design_role"), QStringLiteral("table_phrase_text"));
    // Inside the face, above the lip: a second line never reaches the lip.
    // The face's insets from the button's edges do not depend on its width.
    const QSizeF probe(100, button_h);
    const QRectF face = phrase_face(probe);
    label->set_anchors_and_offsets_preset(rt::Control::Preset::FULL_RECT);
    label->set_offset(rt::SIDE_LEFT, face.left() + 8);
    label->set_offset(rt::SIDE_TOP, face.top() + 4);
    // Offsets on the right and bottom count back from those edges, hence the minus signs. In the
    // flat look they come to -8 and -11, the latter being the lip's 7 plus 4.
    label->set_offset(rt::SIDE_RIGHT, -(probe.width() - face.right()) - 8);
    label->set_offset(rt::SIDE_BOTTOM, -(probe.height() - face.bottom()) - 4);
    button->add_child(std::move(label));
    QObject::connect(button.get(), &rt::BaseButton::pressed, button.get(),
                     [pick, id] { pick(QStringLiteral("phrase"), QJsonValue(static_cast<qint64>(id))); });
    row->add_child(std::move(button));
  }

  // 3. The emoji: a vertical scroll area over a virtual grid, balanced rows.
  const QSizeF vp = viewport_of(parent);
  const QStringList emojis = ChatCatalog::emoji_ids();
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("emoji_scroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_custom_minimum_size(QSizeF(0, emoji_list_height(vp.height())));
  scroll->set_size_flags_vertical(rt::Control::SIZE_EXPAND_FILL);
  auto grid = std::make_unique<ui::VirtualCollectionGrid>();
  grid->set_name(QStringLiteral("emoji_grid"));
  // The columns are worked out once from the viewport at opening time, and the grid keeps them
  // while the picker is open.
  grid->set_columns(emoji_columns(static_cast<int>(emojis.size()), vp.width()));
  grid->card_height = EmojiTile::SIDE;
  grid->add_theme_constant_override(QStringLiteral("h_separation"), 6);
  grid->add_theme_constant_override(QStringLiteral("v_separation"), 4);
  grid->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  QVariantList records;
  for (const QString& e : emojis) records.append(e);
  // The factory captures the callback by value, so tiles made after this method has returned can
  // still use it.
  grid->configure(records, [pick](const QVariant& record) -> std::unique_ptr<rt::Control> {
    auto tile = std::make_unique<EmojiTile>(record.toString());
    tile->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    QObject::connect(tile.get(), &EmojiTile::picked, tile.get(),
                     [pick](const QString& id) { pick(QStringLiteral("emoji"), QJsonValue(id)); });
    return tile;
  });
  scroll->add_child(std::move(grid));
  col->add_child(std::move(scroll));
  return dim;
}

}  // namespace zbk
