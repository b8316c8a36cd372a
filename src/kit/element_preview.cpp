/*
 * Takes a picture of one widget of the running screen and posts it to the admin page as JSON
 * holding a base64 PNG. capture() drives the rest: find() walks the tree with matches() as its
 * test, crop_area() gives the rectangle in screen units, and capture() turns that into pixels of
 * the last drawn frame and cuts it out. A download also passes through canvas_size() and
 * on_canvas(). Nothing is kept between calls. Only capture() waits for frames, so it alone has to
 * check that its nodes are still alive.
 */
#include "kit/element_preview.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "runtime/button.h"
#include "runtime/control.h"
#include "runtime/image_scaling.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "services/app_shell.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/ordered_json.h"
#include "kit/icon_button.h"

namespace zbk::ui {

namespace {

using Json = ordered_json::Json;

QString role_of(const rt::Node* n) {
  return n->get_meta(QStringLiteral("design_role")).toString();
}

bool icon_only(const rt::Node* n) {
  const auto* b = qobject_cast<const IconButton*>(n);
  return b && b->text().trimmed().isEmpty() && b->has_icon();
}

const ScreenElement* startup_of(const rt::Node* n) {
  const auto* s = dynamic_cast<const ScreenElement*>(n);
  return s && s->screen_family() == ScreenElement::Family::STARTUP_SCREEN ? s : nullptr;
}

// Without a config the fallback stands, so crop_area() still works: a scale of 1 and an offset of
// 0 leave its area unchanged.
double config_number(const GameConfig* config, const QString& key, double fallback) {
  return config ? config->f(key, fallback) : fallback;
}

void post(const Json& msg) {
  if (GameConfig* config = GameConfig::instance()) config->_post_to_admin(ordered_json::dump(msg));
}

// The margin is added in screen units, before capture() scales to the picture: at two picture
// pixels per unit, 8 becomes 16.
QRectF grown(const QRectF& r) {
  return r.adjusted(-ElementPreview::MARGIN, -ElementPreview::MARGIN, ElementPreview::MARGIN, ElementPreview::MARGIN);
}

}  // namespace

// A null, hidden or non-control element fails first, whatever the part. The named parts have their
// own tests; any other part is compared with the role alone and element_name is ignored.
bool ElementPreview::matches(const rt::Node* element, const QString& part, const QString& element_name) {
  const auto* w = qobject_cast<const rt::Control*>(element);
  if (!w || !w->is_visible_in_tree()) return false;
  const QString role = role_of(element);
  if (part == QLatin1String("player_avatar")) {
    const auto* seat = dynamic_cast<const SeatElement*>(element);
    return seat && seat->is_local() && element->kind() == QLatin1String("PlayerCard");
  }
  if (part == QLatin1String("modes")) {
    return role == QLatin1String("modes") &&
           element->get_meta(QStringLiteral("design_element")).toString() == element_name;
  }
  if (part == QLatin1String("buttons")) {
    if (role != QLatin1String("buttons")) return false;
    if (element_name == QLatin1String("icons")) return icon_only(element);
    return qobject_cast<const rt::Button*>(element) && !icon_only(element);
  }
  if (part == QLatin1String("text")) {
    return role == (element_name == QLatin1String("titles") ? QLatin1String("title") : QLatin1String("text"));
  }
  return role == part;
}

// A parent wins over its descendants, and an earlier sibling's whole subtree over a later sibling.
// A node that fails the test is still searched below, so plain container nodes do not hide a
// match.
rt::Node* ElementPreview::find(rt::Node* root, const QString& part, const QString& element_name) {
  if (!root) return nullptr;
  if (matches(root, part, element_name)) return root;
  for (rt::Node* child : root->children()) {
    if (rt::Node* hit = find(child, part, element_name)) return hit;
  }
  return nullptr;
}

QRectF ElementPreview::crop_area(rt::Node* target, rt::Node* startup, const QString& part, const GameConfig* config) {
  const auto* w = qobject_cast<const rt::Control*>(target);
  const QRectF rect = w ? w->global_rect() : QRectF();
  const ScreenElement* start = startup_of(startup);
  if (start && target->tree()) {
    // The logo band of the start-up screen, where its phase puts it.
    const QSizeF screen = target->tree()->viewport_size();
    const bool loading = start->shows_loading();
    const QString stage = loading ? QStringLiteral("design.loading.") : QStringLiteral("design.branding.");
    // On a 1080 x 1920 screen the band is 928.8 x 480, centred across, with its top at 230.4 while
    // loading and 652.8 otherwise. The scale then works about the band's centre, so it does not
    // change the offset from logo_y.
    const QRectF base(0.07 * screen.width(), (loading ? 0.12 : 0.34) * screen.height(), 0.86 * screen.width(),
                      0.25 * screen.height());
    const double scale = config_number(config, stage + QStringLiteral("logo_scale"), 1);
    const double down = config_number(config, stage + QStringLiteral("logo_y"), 0) * screen.height();
    const QSizeF size = base.size() * scale;
    const QPointF centre = base.center() + QPointF(0, down);
    return grown(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height()));
  }
  if (part == QLatin1String("logo")) {
    const double scale = config_number(config, QStringLiteral("design.menu.logo_scale"), 1);
    // The largest 8:3 box that fits the control, then scaled: 600 x 150 gives 400 x 150, and 300 x
    // 150 gives 300 x 112.5. Here logo_y is a fraction of the control's height, not of the
    // screen's.
    const double width = std::min(rect.width(), rect.height() * LOGO_ASPECT) * scale;
    const double height = width / LOGO_ASPECT;
    const QPointF centre = rect.center() + QPointF(0, rect.height() * config_number(config, "design.menu.logo_y", 0));
    return grown(QRectF(centre.x() - width / 2, centre.y() - height / 2, width, height));
  }
  return grown(rect);
}

QSize ElementPreview::canvas_size(const QString& part) {
  if (part == QLatin1String("banner")) return QSize(1080, 360);
  if (part == QLatin1String("logo")) return QSize(1024, 384);
  return QSize(1024, 1024);
}

QImage ElementPreview::on_canvas(const QImage& crop, QSize canvas) {
  QImage out(canvas, QImage::Format_RGBA8888);
  out.fill(Qt::transparent);
  // This has to come before the ratios, which divide by the crop's size; an empty crop leaves the
  // canvas transparent.
  if (crop.isNull() || canvas.isEmpty()) return out;
  // A 200 x 100 crop on 1024 x 1024 gets min(5.12, 10.24) = 5.12, so it becomes 1024 x 512 and
  // sits 256 pixels down. The floor of 1 below keeps a very thin crop from rounding to nothing.
  const double ratio = std::min(static_cast<double>(canvas.width()) / crop.width(),
                                static_cast<double>(canvas.height()) / crop.height());
  const QSize size(std::max(1, static_cast<int>(std::lround(crop.width() * ratio))),
                   std::max(1, static_cast<int>(std::lround(crop.height() * ratio))));
  const QImage scaled = rt::lanczos_scaled(crop, size);
  QPainter p(&out);
  p.setCompositionMode(QPainter::CompositionMode_Source);
  p.drawImage(QPoint((canvas.width() - size.width()) / 2, (canvas.height() - size.height()) / 2), scaled);
  p.end();
  return out;
}

QByteArray ElementPreview::png_base64(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.write(image);
  return bytes.toBase64();
}

// The message is taken by value because the coroutine can outlast the caller's object; its fields
// are copied out before the first wait.
rt::Task<void> ElementPreview::capture(AppShell* app, QJsonObject message) {
  GameConfig* config = GameConfig::instance();
  if (!app || !config || !config->is_preview()) co_return;
  const QString request = message.value(QLatin1String("request")).toString();
  const QString part = message.value(QLatin1String("part")).toString();
  const QString name = message.value(QLatin1String("element")).toString();
  const bool download = message.value(QLatin1String("download")).toBool(false);

  // 1. The first match under the top screen; the logo under the start-up screen while it shows.
  rt::Node* startup = part == QLatin1String("logo") ? app->startup() : nullptr;
  const std::vector<rt::Node*> stack = app->stack();
  rt::Node* root = startup ? startup : !stack.empty() ? stack.back() : app->top_screen();
  rt::Node* target = find(root, part, name);
  // This is the only failure that is answered. The other early exits end without a reply.
  if (!target || !target->tree()) {
    Json error = Json::object();
    error["type"] = "zbk-element-preview";
    error["request"] = request.toStdString();
    error["error"] = NO_ELEMENT;
    post(error);
    co_return;
  }

  // 2. In view, and drawn there.
  rt::SceneTree* tree = target->tree();
  if (auto* w = qobject_cast<rt::Control*>(target)) {
    // Only the nearest scroll container is moved; one further out stays where it is.
    for (rt::Node* p = w->parent(); p; p = p->parent()) {
      if (auto* scroll = qobject_cast<rt::ScrollContainer*>(p)) {
        scroll->ensure_control_visible(w);
        break;
      }
    }
  }
  // The raw pointers cannot tell whether their nodes were freed during the wait, so the life
  // references are taken before it and tested after it.
  const rt::LifeRef target_life = target->life();
  const rt::LifeRef startup_life = startup ? startup->life() : rt::LifeRef();
  for (int i = 0; i < FRAMES; ++i) co_await rt::signal(tree, &rt::SceneTree::frame_finished);
  // A target gone meanwhile (its screen closed): nothing to show, nothing to touch.
  if (!target_life || !target_life->alive()) co_return;
  if (startup && (!startup_life || !startup_life->alive())) startup = nullptr;

  // 3-4. The area, in the picture's pixels, cut to the picture.
  const QImage frame = tree->last_frame();
  const QSizeF screen = tree->viewport_size();
  if (frame.isNull() || screen.width() <= 0) co_return;
  // The width ratio serves both axes, so the picture is taken to have the viewport's proportions.
  const double ratio = frame.width() / screen.width();
  const QRectF area = crop_area(target, startup, part, config);
  const QRectF scaled(area.x() * ratio, area.y() * ratio, area.width() * ratio, area.height() * ratio);
  // Rounding goes outward, so an edge at 46.5 moves to 47 and no partly covered pixel is lost. The
  // cut drops any margin beyond the picture, as for an element at the screen's edge.
  const QRect cut = scaled.toAlignedRect().intersected(frame.rect());
  if (cut.width() < 1 || cut.height() < 1) co_return;
  QImage crop = frame.copy(cut);

  // 5. The download: the crop centred on the group's canvas.
  if (download) {
    const QSize size = canvas_size(part);
    // The canvas replaces the crop, so the preview reply below carries the canvas picture and its
    // size too.
    crop = on_canvas(crop, size);
    Json shot = Json::object();
    shot["type"] = "zbk-screenshot";
    shot["png"] = png_base64(crop).toStdString();
    shot["name"] = QStringLiteral("%1_%2x%3.png").arg(part).arg(size.width()).arg(size.height()).toStdString();
    shot["width"] = size.width();
    shot["height"] = size.height();
    post(shot);
  }

  // 6. The preview itself.
  Json reply = Json::object();
  reply["type"] = "zbk-element-preview";
  reply["request"] = request.toStdString();
  reply["png"] = png_base64(crop).toStdString();
  reply["width"] = crop.width();
  reply["height"] = crop.height();
  reply["part"] = part.toStdString();
  reply["element"] = name.toStdString();
  post(reply);
}

}  // namespace zbk::ui
