// The live preview's inspector on a small screen: run it with --preview and
// --cmd (design_inventory, design_pick, design_select, design_pause,
// element_preview) and read what --posted collected.
#include "kit/screen.h"
#include "kit/ui_kit.h"
#include "runtime/control.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::UIKit;

// Gives the screen a kind of its own, so its elements can be told from those of other screens.
class InspectorScreen : public ui::Screen {
 public:
  QString kind() const override { return QStringLiteral("InspectorScreen"); }
};

void build_inspector(SceneTree& tree) {
  auto* screen = tree.root()->add_child(std::make_unique<InspectorScreen>());
  // Comes before the first use of body, to which all the content below is added.
  screen->build_frame(QStringLiteral("INSPETOR"));
  screen->body->add_child(UIKit::button(QStringLiteral("Jogar")));
  screen->body->add_child(UIKit::button(QStringLiteral("Definições"), UIKit::GREEN));
  auto back = UIKit::button(QString(), UIKit::GOLD, 92, 34, QStringLiteral("back"));
  // The button has no text to give it a width. The square minimum and the shrink flag keep it 92
  // by 92 at the start of the row instead of stretched across the column.
  back->set_custom_minimum_size(QSizeF(92, 92));
  back->set_size_flags_horizontal(Control::SIZE_SHRINK_BEGIN);
  screen->body->add_child(std::move(back));
  screen->body->add_child(UIKit::label(QStringLiteral("Toque num elemento para o escolher.")));
  // Two buttons over one point: the later one drawn above.
  auto pair = std::make_unique<Control>();
  // A plain Control does not lay out its children, so the two buttons keep the positions set
  // below. The height of 200 reserves room for them, as the lower one ends at 70 + 84 = 154.
  pair->set_custom_minimum_size(QSizeF(0, 200));
  Control* area = screen->body->add_child(std::move(pair));
  auto under = UIKit::button(QStringLiteral("Baixo"), UIKit::RED);
  under->set_position(QPointF(40, 20));
  under->set_size(QSizeF(320, 84));
  area->add_child(std::move(under));
  auto over = UIKit::button(QStringLiteral("Cima"));
  // The buttons share x 220 to 360 and y 70 to 104, so a pick at (290, 87) falls on both. A pick
  // at (100, 50) falls on the first alone.
  over->set_position(QPointF(220, 70));
  over->set_size(QSizeF(320, 84));
  // Puts this button above the other by z index as well as by order of adding.
  over->set_z_index(1);
  area->add_child(std::move(over));
}

}  // namespace

void register_inspector_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"inspector",
                 "the live preview's inspector: a screen with a header, two text buttons, an icon-only button "
                 "(role \"buttons\", icon \"back\"), a label and two buttons over one point, the later above "
                 "(with --preview, --cmd and --posted)",
                 QSizeF(720, 1280), build_inspector});
}

}  // namespace zbk::gallery
