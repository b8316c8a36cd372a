// Scenes of the match screen: a 720 x 1280 screen on a two-player training
// match (arms 0 and 2, the local seat at arm 0, seed 1), seen at the moment
// --at names: the opening banner, and a walk that ends on an opponent; and a
// four-player one whose layout --dump-layout writes out; and the dynamic
// match camera zoomed on a piece the local player tapped.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "core/board_definition.h"
#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/view/fx.h"
#include "game/view/piece_view.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);

struct Opened {
  GameScreen* screen;
  LocalMatchSource* source;
};

Opened open_match(SceneTree& tree, int players = 2) {
  MatchWorld& w = match_world(QStringLiteral("match"));
  LocalMatchSourceOptions o = w.begin_match();
  o.debug = true;
  auto src = std::make_unique<LocalMatchSource>(o);
  LocalMatchSource* source = src.get();
  source->start(RulesConfig{}, players, Difficulty::NORMAL);
  return {add_match_screen(tree, w.screen_services(), std::move(src)), source};
}

// Drives the capture position: once the opening has played, the local
// piece stands five cells behind an opponent, the dice are forced, and the
// walk onto the opponent is chosen as soon as the roll has played.
class CaptureDirector : public Node {
 public:
  CaptureDirector(GameScreen* screen, LocalMatchSource* source) : _screen(screen), _source(source) {
    set_process(true);
  }
  QString kind() const override { return QStringLiteral("CaptureDirector"); }

  void process(double) override {
    if (!_screen->state || !_screen->is_idle() || !_source->mm) return;
    GameState& live = _source->mm->mutable_state();
    if (_stage == 0) {
      _stage = 1;
      _source->debug_apply([](GameState& s) {
        for (PieceData& p : s.pieces) {
          p.state = OUTSIDE;
          p.progress = 0;
        }
        PieceData& mover = *s.pieces_of(0)[0];
        mover.state = ACTIVE;
        mover.progress = 2;
        PieceData& victim = *s.pieces_of(2)[0];
        victim.state = ACTIVE;
        victim.progress = 47;  // the track cell arm 0 reaches at progress 7
        s.current = s.seat_of_arm(0);
        s.phase = AWAIT_ROLL;
        s.dice.clear();
      });
      _source->debug_force_dice({5, 3});
    } else if (_stage == 1 && live.phase == AWAIT_ROLL && live.current_arm() == 0) {
      _stage = 2;
      _source->request_roll();
    } else if (_stage == 2 && live.phase == AWAIT_MOVE && live.current_arm() == 0) {
      _stage = 3;
      for (const LegalMove& m : _source->mm->engine.legal_moves(live)) {
        if (m.captures.empty()) continue;
        MoveSpec spec;
        spec.piece = m.piece;
        spec.die = m.die;
        spec.die2 = m.die2;
        spec.route = m.route;
        spec.has_type = true;
        spec.type = m.type;
        _source->request_move(spec);
        break;
      }
    }
  }

 private:
  GameScreen* _screen;
  LocalMatchSource* _source;
  int _stage = 0;
};

// Drives the camera position: the dynamic camera, two local pieces on the
// track with forced dice, rolled, and that piece tapped once the roll has
// played, so the camera zooms on the first with gold marks on its destinations.
class CameraDirector : public Node {
 public:
  CameraDirector(GameScreen* screen, LocalMatchSource* source) : _screen(screen), _source(source) { set_process(true); }
  QString kind() const override { return QStringLiteral("CameraDirector"); }

  void process(double) override {
    if (!_screen->state || !_screen->is_idle() || !_source->mm) return;
    GameState& live = _source->mm->mutable_state();
    if (_stage == 0) {
      _stage = 1;
      _source->debug_apply([](GameState& s) {
        for (PieceData& p : s.pieces) {
          p.state = OUTSIDE;
          p.progress = 0;
        }
        // Two pieces whose dice order matters, so nothing plays by itself.
        for (const auto& [index, progress] : {std::pair{0, 9}, std::pair{1, 30}}) {
          PieceData& mine = *s.pieces_of(0)[index];
          mine.state = ACTIVE;
          mine.progress = progress;
        }
        PieceData& other = *s.pieces_of(2)[0];
        other.state = ACTIVE;
        other.progress = 40;
        s.current = s.seat_of_arm(0);
        s.phase = AWAIT_ROLL;
        s.dice.clear();
      });
      _source->debug_force_dice({3, 5});
    } else if (_stage == 1 && live.phase == AWAIT_ROLL && live.current_arm() == 0) {
      _stage = 2;
      _source->request_roll();
    } else if (_stage == 2 && live.phase == AWAIT_MOVE && live.current_arm() == 0 && !_screen->legal.empty()) {
      _stage = 3;
      const int id = _screen->legal.front().piece;
      if (PieceView* pv = _screen->pieces.value(id)) _screen->_on_board_tap(QString(), _screen->_piece_board_pos(pv));
    }
  }

 private:
  GameScreen* _screen;
  LocalMatchSource* _source;
  int _stage = 0;
};

void build_match_start(SceneTree& tree) {
  open_match(tree);
}

void build_match_capture(SceneTree& tree) {
  const Opened o = open_match(tree);
  tree.root()->add_child(std::make_unique<CaptureDirector>(o.screen, o.source));
}

void build_match_camera(SceneTree& tree) {
  // The dynamic camera over whatever else --config set.
  GameConfig* cfg = context().config;
  QJsonObject values = cfg->values();
  values.insert(QStringLiteral("camera.mode"), QStringLiteral("dynamic"));
  cfg->apply_override_set(values, QStringLiteral("gallery"), QStringLiteral("gallery"), QStringLiteral("gallery"));
  const Opened o = open_match(tree);
  tree.root()->add_child(std::make_unique<CameraDirector>(o.screen, o.source));
}

void build_match_layout(SceneTree& tree) {
  const Opened o = open_match(tree, 4);
  // The first state creates the seat cards, and the layout runs again for them.
  for (int i = 0; i < 10 && !o.screen->state; ++i) tree.step(1.0 / 60.0);
}

QJsonArray rect_array(const QRectF& r) {
  return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

}  // namespace

bool write_layout_dump(SceneTree& tree, const QString& file, QString* error) {
  const GameScreen* screen = nullptr;
  for (Node* n : tree.root()->children()) {
    if ((screen = dynamic_cast<const GameScreen*>(n))) break;
  }
  if (!screen) {
    *error = QStringLiteral("--dump-layout wants a scene with a match screen");
    return false;
  }
  QJsonObject out{{"profile", screen->layout_profile},
                  {"viewport", QJsonArray{screen->size().width(), screen->size().height()}}};
  for (const QString& element : GameScreen::LAYOUT_ELEMENTS) {
    if (element == QLatin1String("OPPONENT_CARDS")) continue;
    if (screen->layout_rects.contains(element)) out.insert(element, rect_array(screen->layout_rects.value(element)));
  }
  QJsonObject opponents;
  for (auto it = screen->opponent_rects.begin(); it != screen->opponent_rects.end(); ++it)
    opponents.insert(QString::number(it.key()), rect_array(it.value()));
  out.insert("OPPONENT_CARDS", opponents);
  QFile f(file);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      f.write(QJsonDocument(out).toJson(QJsonDocument::Indented)) < 0) {
    *error = QStringLiteral("cannot write ") + file;
    return false;
  }
  return true;
}

void register_match_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"match_start", "the match screen as a training match opens: the gold banner grows in", PORTRAIT,
                 build_match_start});
  out.push_back({"match_capture",
                 "the local walk ends on an opponent: hops, slam, shards, \"ESMAGADA!\", the victim popping up",
                 PORTRAIT, build_match_capture});
  out.push_back({"match_camera",
                 "the dynamic match camera zoomed on the piece the local player tapped, gold marks on its "
                 "destinations and the die-choice bubble open (--at 8)",
                 PORTRAIT, build_match_camera});
  out.push_back({"match_layout",
                 "a four-player training match after its first state, laid out for the viewport "
                 "(--viewport, --config; --dump-layout writes the placed rectangles)",
                 PORTRAIT, build_match_layout});
}

}  // namespace zbk::gallery
