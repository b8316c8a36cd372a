// Scenes of the design layer: shapes drawn through the wrappers, so overrides
// given with --config (and, with --preview, their regions) can be seen.
#include <QLinearGradient>
#include <QPainter>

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
  QString kind() const override { return QStringLiteral("GalleryScreen"); }
  Family screen_family() const override { return Family::SCREEN; }
  std::function<void(GalleryScreen&, Canvas&)> paint;

 protected:
  void draw(Canvas& c) override {
    if (paint) paint(*this, c);
  }
};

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
  const double fraction = context().param("progress", "0.6").toDouble();
  const QString caption = context().param("text", QStringLiteral("A carregar"));
  screen->paint = [picture, fraction, caption](GalleryScreen& self, Canvas& c) {
    VisualEditor* ve = context().editor;
    c.draw_rect(self.item_rect(), parse_color("#0e1428"));
    if (!ve) return;
    ve->begin_drawing(self);
    StyleBoxFlat box = flat_box(parse_color("#3d8bfd"), 16, parse_color("#9cc4ff"), 3);
    ve->draw_box(self, c, box, QRectF(40, 40, 200, 120));
    ve->draw_circle(self, c, QPointF(340, 100), 60, parse_color("#f6c445"), true, -1, true);
    QFont font;
    font.setBold(true);
    ve->draw_outline(self, c, font, QPointF(440, 115), caption, HAlign::LEFT, -1, 36, 4, parse_color("#7a4bd1"));
    ve->draw_text(self, c, font, QPointF(440, 115), caption, HAlign::LEFT, -1, 36, Qt::white);
    ve->draw_rounded_image(self, c, picture, QRectF(40, 240, 200, 130), 24);
    ve->draw_progress(self, c, QRectF(300, 287, 380, 36), fraction, parse_color("#f6c445"));
  };
  tree.root()->add_child(std::move(screen));
}

}  // namespace

void register_design_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"wrappers",
                 "design layer: box, circle, outlined text, rounded image and progress bar through the wrappers "
                 "(params: progress, text)",
                 QSizeF(720, 420), build_wrappers});
}

}  // namespace zbk::gallery
