// Scenes of the design layer: shapes drawn through the wrappers, so overrides
// given with --config (and, with --preview, their regions) can be seen.
#include <QLinearGradient>
#include <QPainter>

#include "kit/ui_kit.h"
#include "runtime/color.h"
#include "runtime/control.h"
#include "runtime/style_box_flat.h"
#include "scenes.h"
#include "services/design_subjects.h"
#include "services/flat_box.h"
#include "services/visual_editor.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// A screen of the gallery's own: its parts are keyed "gallery/GalleryScreen:0:...".
class GalleryScreen : public Control, public ScreenElement {
 public:
  // Together with the interface's family below, this names the item that the wrapper calls in
  // build_wrappers receive as self.
  QString kind() const override { return QStringLiteral("GalleryScreen"); }
  Family screen_family() const override { return Family::SCREEN; }
  // Assigned after construction and handed the screen itself, so a painter does not have to
  // capture a pointer to the object that owns it.
  std::function<void(GalleryScreen&, Canvas&)> paint;

 protected:
  // With no painter set the control draws nothing, since calling an empty std::function would
  // throw.
  void draw(Canvas& c) override {
    if (paint) paint(*this, c);
  }
};

// The image starts with undefined pixels. No fill is needed because the opaque gradient covers the
// whole rectangle before the disc is drawn on it. The painter is ended before the image is
// returned, so nothing is still painting on it when it leaves.
QImage banner_picture() {
  QImage img(320, 200, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, 320, 200);
  g.setColorAt(0, parse_color("#7a4bd1"));
  g.setColorAt(1, parse_color("#2fbf71"));
  p.fillRect(img.rect(), g);
  p.setPen(Qt::NoPen);
  p.setBrush(parse_color("#f6c445"));
  p.drawEllipse(QPointF(240, 70), 36, 36);
  p.end();
  return img;
}

void build_wrappers(SceneTree& tree) {
  auto screen = std::make_unique<GalleryScreen>();
  screen->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  const QImage picture = banner_picture();
  // Text that is not a number becomes 0 here, which asks for an empty bar.
  const double fraction = context().param("progress", "0.6").toDouble();
  const QString caption = context().param("text", QStringLiteral("A carregar"));
  // Picture, fraction and caption are captured by value because the painter runs on later draws,
  // long after this builder has returned. Copying the QImage shares its pixels, so that costs
  // little.
  screen->paint = [picture, fraction, caption](GalleryScreen& self, Canvas& c) {
    VisualEditor* ve = context().editor;
    c.draw_rect(self.item_rect(), parse_color("#0e1428"));
    // The backdrop above is drawn straight on the canvas, so without an editor the scene is a
    // plain dark rectangle instead of a null dereference.
    if (!ve) return;
    ve->begin_drawing(self);
    StyleBoxFlat box = flat_box(parse_color("#3d8bfd"), 16, parse_color("#9cc4ff"), 3);
    ve->draw_box(self, c, box, QRectF(40, 40, 200, 120));
    // The centre's y of 100 is also the middle of the box, 40 + 120 / 2, and with radius 60 the
    // circle spans x 280 to 400, clear of the box, which ends at 240.
    ve->draw_circle(self, c, QPointF(340, 100), 60, parse_color("#f6c445"), true, -1, true);
    QFont font;
    font.setBold(true);
    // The outline goes first and the fill follows with the same font, position and size. In the
    // other order the outline would cover the letters.
    ve->draw_outline(self, c, font, QPointF(440, 115), caption, HAlign::LEFT, -1, 36, 4, parse_color("#7a4bd1"));
    ve->draw_text(self, c, font, QPointF(440, 115), caption, HAlign::LEFT, -1, 36, Qt::white);
    ve->draw_rounded_image(self, c, picture, QRectF(40, 240, 200, 130), 24);
    // The bar's middle is at 287 + 18 = 305, level with the picture's 240 + 65, and its right end
    // at 680 leaves 40 of the 720 wide window.
    ve->draw_progress(self, c, QRectF(300, 287, 380, 36), fraction, parse_color("#f6c445"));
  };
  tree.root()->add_child(std::move(screen));
}

// A root of stage "gallery" with a label, a kit button and a panel in a
// column: the role keys and element overrides of --config restyle them.
void build_design_roles(SceneTree& tree) {
  auto root = std::make_unique<Control>();
  root->set_meta(QStringLiteral("design_stage"), QStringLiteral("gallery"));
  root->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  // add_child takes ownership and returns a plain pointer, which stays usable for the settings
  // that follow. The whole branch is built first and joins the tree in the last line.
  auto* column = root->add_child(ui::UIKit::vbox(24));
  column->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  column->add_child(ui::UIKit::label(QStringLiteral("Papéis de design"), 30));
  auto* button = column->add_child(ui::UIKit::button(QStringLiteral("Jogar"), ui::UIKit::PANEL_LIGHT, 92, 32));
  button->set_custom_minimum_size(QSizeF(280, 92));
  button->set_size_flags_horizontal(Control::SIZE_SHRINK_CENTER);
  auto* panel = column->add_child(ui::UIKit::panel());
  // The panel has no children to give it a height, so 160 is requested here, while the 0 leaves
  // its width to the column.
  panel->set_custom_minimum_size(QSizeF(0, 160));
  tree.root()->add_child(std::move(root));
}

// One control filling the window that draws only the stage's screen background.
class BackgroundArea : public Control {
 protected:
  void draw(Canvas& c) override {
    // Without an editor the area stays undrawn; there is no backdrop of its own to fall back on.
    if (VisualEditor* ve = context().editor) ve->draw_background(*this, c, QStringLiteral("gallery"));
  }
};

void build_screen_background(SceneTree& tree) {
  auto area = std::make_unique<BackgroundArea>();
  area->set_anchors_and_offsets_preset(Control::Preset::FULL_RECT);
  tree.root()->add_child(std::move(area));
}

}  // namespace

// Defined in scenes_inspector.cpp. The declaration has to stay outside the unnamed namespace, or
// it would name a different function with internal linkage and the call below would not reach that
// definition.
void register_inspector_scenes(std::vector<SceneEntry>& out);

void register_design_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"design_roles",
                 "design roles: a label, a kit button and a panel in a column of stage \"gallery\" (restyle them "
                 "with design.buttons.*, design.panels.* ... and element overrides in --config)",
                 QSizeF(420, 520), build_design_roles});
  out.push_back({"screen_background",
                 "the screen background of stage \"gallery\" (its \"gallery/background\" entry, design.images.*_bg) "
                 "drawn over the whole window, nothing else",
                 QSizeF(300, 600), build_screen_background});
  out.push_back({"wrappers",
                 "design layer: box, circle, outlined text, rounded image and progress bar through the wrappers "
                 "(params: progress, text)",
                 QSizeF(720, 420), build_wrappers});
  // Appended after this file's three entries, so one call to register_design_scenes adds four
  // scenes in this order.
  register_inspector_scenes(out);
}

}  // namespace zbk::gallery
