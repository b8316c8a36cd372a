// Scenes of the rules tutorial on a 720 x 1280 match screen: the card of the
// capture lesson, and that lesson's roll step with the hole on the tray and
// its arrow. Earlier lessons are skipped by setting up the next one at once.
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/screen/tutorial_guide.h"
#include "game/sources/tutorial_match_source.h"
#include "game/view/fx.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);

// Skips to lesson `lesson` (0-based) and then on to its step `step` before
// the first frame is drawn: the guide opens its first lesson in a deferred
// call of the first frame, and this call, queued after it, runs right behind
// it, so no other lesson's card is ever on screen.
class LessonDirector : public Node {
 public:
  LessonDirector(TutorialGuide* guide, int lesson, int step) : _guide(guide), _lesson(lesson), _target_step(step) {}

 protected:
  void enter_tree() override {
    Node::enter_tree();
    call_deferred([this] { _skip(); });
  }

 private:
  void _skip() {
    if (!_guide || _guide->lesson_index() < 0) return;
    while (_guide->lesson_index() < _lesson && !_guide->done()) _guide->next_lesson();
    // The lesson's first step opens in the call the guide has just queued; the later steps follow it.
    call_deferred([this] {
      while (_guide && _guide->lesson_index() == _lesson && _guide->step_index() < _target_step && _guide->card_panel())
        _guide->next_step();
    });
  }

  QPointer<TutorialGuide> _guide;
  int _lesson;
  int _target_step;
};

void open_tutorial(SceneTree& tree, int lesson, int step) {
  MatchWorld& w = match_world(QStringLiteral("tutorial"));
  LocalMatchSourceOptions o = w.begin_match();
  auto src = std::make_unique<TutorialMatchSource>(o);
  TutorialMatchSource* source = src.get();
  source->start_tutorial();
  GameScreen* s = add_match_screen(tree, w.screen_services(), std::move(src));
  TutorialGuide* guide = s->add_child(std::make_unique<TutorialGuide>(s, source));
  tree.root()->add_child(std::make_unique<LessonDirector>(guide, lesson, step));
}

}  // namespace

void register_tutorial_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"tutorial_card",
                 "the rules tutorial's capture lesson opens with its \"CAPTURAR\" card (step on with --at=2)", PORTRAIT,
                 [](SceneTree& tree) { open_tutorial(tree, 3, 0); }});
  out.push_back({"tutorial_roll_step",
                 "the capture lesson's roll step: the dimmed screen, the hole on the dice tray, the arrow "
                 "and the hint (step on with --at=2)",
                 PORTRAIT, [](SceneTree& tree) { open_tutorial(tree, 3, 1); }});
}

}  // namespace zbk::gallery
