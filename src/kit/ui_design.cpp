/*
 * Builds design keys from role or stage names, reads them from GameConfig and turns the answers
 * into styles, role names and drawn images. Role reads pass the role's enabled flag first, while
 * stage reads first map the stage to its shared one. component_role() chooses the role name that a
 * caller can then hand to box(), number() or color(). draw_image() resolves a slot to an image id,
 * asks InterfaceDesign for the picture and paints it through the VisualEditor when one exists,
 * else straight onto the canvas. Nothing is kept between calls here, and each service pointer is
 * tested because it may be null.
 */
#include "kit/ui_design.h"

#include <QJsonObject>
#include <algorithm>
#include <cmath>

#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/node.h"
#include "services/design_keys.h"
#include "services/game_config.h"
#include "services/interface_design.h"
#include "services/visual_editor.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"

namespace zbk::ui {

namespace {

QString key(const QString& role, const QString& property) {
  return QStringLiteral("design.") + role + QLatin1Char('.') + property;
}

// Missing service, empty text and text that does not parse all end at the fallback. The ok flag
// tells a failed parse from a good one.
QColor config_color(const QString& k, const QColor& fallback) {
  const GameConfig* config = GameConfig::instance();
  if (!config) return fallback;
  const QString text = config->s(k);
  if (text.isEmpty()) return fallback;
  bool ok = false;
  const QColor c = rt::parse_color(text, fallback, &ok);
  return ok ? c : fallback;
}

double config_number(const QString& k, double fallback) {
  const GameConfig* config = GameConfig::instance();
  const double v = config ? config->f(k, fallback) : fallback;
  // A NaN would slip through the std::clamp in safe_padding() and reach layout sizes, so a value
  // that is not finite is replaced here.
  return std::isfinite(v) ? v : fallback;
}

QString config_text(const QString& k, const QString& fallback = QString()) {
  const GameConfig* config = GameConfig::instance();
  return config ? config->s(k, fallback) : fallback;
}

bool uniform_look() {
  // The editor's answer wins over the configuration while an editor exists. With neither service
  // the look counts as uniform.
  if (const VisualEditor* editor = VisualEditor::instance()) return editor->uniform();
  const GameConfig* config = GameConfig::instance();
  return config ? config->b(QStringLiteral("design.system.uniform"), true) : true;
}

// The element's shared stage as keys see it (the start-up screen included).
QString shared_stage_of(const rt::Node* widget) {
  const VisualEditor* editor = VisualEditor::instance();
  const QString stage = editor ? editor->stage(widget) : design_keys::stage_for(widget);
  return design_keys::shared_stage(stage);
}

}  // namespace

QString UIDesign::stage_for(const rt::Node* element) {
  return design_keys::stage_for(element);
}

QString UIDesign::screen_role(const rt::Node* screen) {
  return design_keys::screen_role(screen);
}

QString UIDesign::shared_stage(const QString& stage) {
  return design_keys::shared_stage(stage);
}

// Roles.

bool UIDesign::enabled(const QString& role) {
  const GameConfig* config = GameConfig::instance();
  return config && config->b(key(role, QStringLiteral("enabled")), false);
}

double UIDesign::number(const QString& role, const QString& property, double fallback) {
  return enabled(role) ? config_number(key(role, property), fallback) : fallback;
}

QColor UIDesign::color(const QString& role, const QString& property, const QColor& fallback) {
  return enabled(role) ? config_color(key(role, property), fallback) : fallback;
}

double UIDesign::screen_number(const QString& stage, const QString& property, double fallback) {
  return config_number(key(shared_stage(stage), property), fallback);
}

QColor UIDesign::screen_color(const QString& stage, const QString& property, const QColor& fallback) {
  const QString base = shared_stage(stage);
  const GameConfig* config = GameConfig::instance();
  // The flag defaults to true here, unlike in enabled(), so a stage that never mentions it still
  // has its colours read.
  if (!config || !config->b(key(base, QStringLiteral("enabled")), true)) return fallback;
  return config_color(key(base, property), fallback);
}

std::shared_ptr<rt::StyleBoxFlat> UIDesign::box(const QString& role, const QColor& fallback) {
  auto b = UIKit::box(color(role, QStringLiteral("background"), fallback),
                      std::round(number(role, QStringLiteral("radius"), 24)));
  // A role that is not enabled keeps the plain box: no border or shadow, and UIKit::box's margins
  // of 18 at the sides and 10 above and below. Past this point the padding is equal on all four
  // sides.
  if (!enabled(role)) return b;
  const QString style = config_text(key(role, QStringLiteral("border_style")), QStringLiteral("simple"));
  const bool neon = style == QLatin1String("neon");
  b->border_color = color(role, QStringLiteral("border"), Qt::white);
  b->set_border_width_all(style == QLatin1String("none") ? 0 : number(role, QStringLiteral("border_width"), 3));
  // A neon rim glows evenly around the box in its own colour.
  b->shadow_color = neon ? b->border_color : color(role, QStringLiteral("shadow_color"), Qt::black);
  b->shadow_size = number(role, QStringLiteral("shadow"), 8);
  // The default shadow size of 8 gives a drop of 3.2 pixels. Neon takes no offset, so its glow
  // stays centred.
  b->shadow_offset = neon ? QPointF() : QPointF(0, 0.4 * b->shadow_size);
  b->set_content_margin_all(number(role, QStringLiteral("padding"), 18));
  return b;
}

QString UIDesign::component_role(const rt::Node* widget, const QString& base) {
  const bool title = widget && widget->get_meta(QStringLiteral("design_role")).toString() == QLatin1String("title");
  // In the uniform look only a title can leave its base role. Per-screen roles and the bare icon
  // role are not considered at all.
  if (uniform_look()) {
    if (base == QLatin1String("text") && title && enabled(QStringLiteral("titles"))) return QStringLiteral("titles");
    return base;
  }
  QString role = base;
  if (base == QLatin1String("text") && title) {
    role = QStringLiteral("titles");
  } else if (base == QLatin1String("buttons")) {
    const auto* button = qobject_cast<const IconButton*>(widget);
    if (button && button->text().trimmed().isEmpty() && !button->icon_name().isEmpty()) {
      role = QStringLiteral("icon_buttons");
    }
  }
  if (!widget) return role;
  const QString element = widget->get_meta(QStringLiteral("design_element")).toString();
  // The element name replaces the role only inside the scoped key. On stage "menu" a button tagged
  // "close_button" tries "menu_close_button" and an untagged one "menu_buttons"; if that role is
  // not enabled the result is the plain role, not the element name.
  const QString name = element.isEmpty() ? role : element;
  const QString stage = shared_stage_of(widget);
  if (stage.isEmpty()) return role;
  QString scoped = stage + QLatin1Char('_') + name;
  // The collection screens once shared the dice screen's design: a category
  // without its own look keeps using that one.
  if (scoped.startsWith(QLatin1String("collections_")) && !enabled(scoped)) scoped = QStringLiteral("dice_") + name;
  return enabled(scoped) ? scoped : role;
}

// Images.

QString UIDesign::logo_slot(const QString& stage) {
  return stage == QLatin1String("branding") ? QStringLiteral("logo") : stage + QStringLiteral("_logo");
}

QString UIDesign::background_id(const QString& stage) {
  return design_keys::background_id(GameConfig::instance(), stage);
}

bool UIDesign::draw_image(rt::CanvasItem& element, rt::Canvas& canvas, const QString& slot, const QRectF& rect,
                          bool cover) {
  const InterfaceDesign* design = InterfaceDesign::instance();
  if (!design || rect.isEmpty()) return false;
  // Dropping the last three characters removes "_bg", so "menu_bg" asks for the background of
  // stage "menu".
  const QString id = slot.endsWith(QLatin1String("_bg")) ? background_id(slot.chopped(3))
                                                         : config_text(QStringLiteral("design.images.") + slot);
  if (id.isEmpty()) return false;
  const QImage image = design->design_image(id, rect.size());
  if (image.isNull()) return false;
  VisualEditor* editor = VisualEditor::instance();
  const QSizeF size = image.size();
  if (cover) {
    // Cover takes the larger ratio and crops the source around its centre. A 400 x 400 image in a
    // 100 x 200 rect scales by 0.5, so a 200 x 400 region starting at x = 100 fills the rect.
    const double scale = std::max(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF area = rect.size() / scale;
    const QRectF source(QPointF((size.width() - area.width()) / 2, (size.height() - area.height()) / 2), area);
    if (editor) {
      editor->draw_image_region(element, canvas, image, rect, source);
    } else {
      canvas.draw_texture_rect_region(image, rect, source);
    }
    return true;
  }
  // Fit takes the smaller ratio, so the whole image shows. The same 400 x 400 image in a 100 x 200
  // rect is drawn at 100 x 100, with 50 pixels free above and below.
  const double scale = std::min(rect.width() / size.width(), rect.height() / size.height());
  const QSizeF drawn = size * scale;
  const QRectF fitted(rect.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn);
  if (editor) {
    editor->draw_image(element, canvas, image, fitted);
  } else {
    canvas.draw_texture_rect(image, fitted);
  }
  return true;
}

double UIDesign::safe_padding(const QString& stage, double fallback) {
  // The editor's figure is returned as it comes; the clamp to 0 to 160 applies to the configured
  // value only.
  if (const VisualEditor* editor = VisualEditor::instance()) return editor->stage_safe_padding(stage, fallback);
  return std::clamp(screen_number(stage, QStringLiteral("padding"), fallback), 0.0, 160.0);
}

}  // namespace zbk::ui
