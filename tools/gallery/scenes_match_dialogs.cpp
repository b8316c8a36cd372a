// Scenes of the match screen's dialog frame and result rows.
#include <memory>

#include "game/screen/match_dialogs.h"
#include "game/screen/result_row.h"
#include "kit/gradient_bg.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "scenes.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
using ui::UIKit;

// The screen's background; it fills the viewport by its anchors.
std::unique_ptr<Control> backdrop() {
  return std::make_unique<ui::GradientBg>();
}

// A modal titled "PARTIDA" over a plain screen, with a few body lines.
void build_match_dialog(SceneTree& tree) {
  Control* screen = tree.root()->add_child(backdrop());
  Control* dim = MatchDialogs::modal(screen, QStringLiteral("PARTIDA"));
  auto* body = qobject_cast<BoxContainer*>(dim->get_meta(QStringLiteral("body")).value<QObject*>());
  for (const char* line : {"Sair da partida", "Configurações", "Regras do jogo"}) {
    auto l = UIKit::label(QString::fromUtf8(line), 26, UIKit::TEXT);
    l->set_autowrap(true);
    body->add_child(std::move(l));
  }
  // The panel's size settles in the first frame, its centring in the next.
  tree.step(0.05);
  tree.step(0.05);
}

// Six rows of 600 x 74, one every 80 px: medals, a number, a rating at the
// right, and a bot that abandoned with a flag and a subtitle.
void build_result_rows(SceneTree& tree) {
  tree.root()->add_child(backdrop());
  struct Spec {
    int rank;
    int arm;
    const char* name;
    const char* right;
    bool bot;
    bool abandoned;
    const char* country;
    const char* subtitle;
  };
  const Spec rows[] = {
      {1, 0, "Marta", "", false, false, "", ""},          {2, 1, "Rui", "", false, false, "", ""},
      {3, 2, "Inês", "", false, false, "", ""},           {4, 3, "Tiago", "", false, false, "", ""},
      {0, -1, "Convidado", "1500", false, false, "", ""}, {2, 1, "Robô Zé", "", true, true, "PT", "Saiu na volta 3"},
  };
  int k = 0;
  for (const Spec& s : rows) {
    auto row = std::make_unique<ResultRow>();
    row->rank = s.rank;
    row->arm = s.arm;
    row->player_name = QString::fromUtf8(s.name);
    row->right_text = QString::fromUtf8(s.right);
    row->is_bot = s.bot;
    row->abandoned = s.abandoned;
    row->country = QString::fromUtf8(s.country);
    row->subtitle = QString::fromUtf8(s.subtitle);
    row->avatar = k;
    row->finished = 2;
    row->total = 4;
    row->set_custom_minimum_size(QSizeF(600, 74));
    row->set_position(QPointF(0, 80 * k));
    row->set_size(QSizeF(600, 74));
    tree.root()->add_child(std::move(row));
    k += 1;
  }
  tree.step(0.05);
}

}  // namespace

void register_match_dialog_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"match_dialog", "the match dialog frame titled \"PARTIDA\" with three body lines", QSizeF(720, 1280),
                 build_match_dialog});
  out.push_back({"result_rows", "six result rows: medals, a number, a rating, a bot that abandoned", QSizeF(600, 480),
                 build_result_rows});
}

}  // namespace zbk::gallery
