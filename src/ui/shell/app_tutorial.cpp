// The match starts with sources of their own: the rules tutorial, with its
// guide laid over the match screen, and the sound lab's demonstration table.
#include <memory>

#include "game/screen/game_screen.h"
#include "game/screen/tutorial_guide.h"
#include "game/sources/sound_lab_source.h"
#include "game/sources/tutorial_match_source.h"
#include "net/network_manager.h"
#include "protocol/social_requests.h"
#include "services/event_tracker.h"
#include "ui/screens/online/online_screen.h"
#include "ui/shell/app.h"

namespace zbk {

// With no connection object, or with no such entry in the profile, the answer is false; the value
// has to be exactly "pending".
bool App::tutorial_pending() const {
  return _options.net && _options.net->profile.value(QStringLiteral("tutorial")).toString() == QLatin1String("pending");
}

void App::start_tutorial(bool replay) {
  if (!_options.make_tutorial_source) {
    log(QStringLiteral("[App] no tutorial source"));
    return;
  }
  std::unique_ptr<TutorialMatchSource> made = _options.make_tutorial_source();
  // start_game takes ownership of the source, so this plain pointer is what the guide gets later.
  TutorialMatchSource* src = made.get();
  src->start_tutorial();
  GameScreen* screen = nullptr;
  // start_game returns no screen, so this short-lived connection catches the one announced during
  // the call. The handler writes to a local variable by reference, which is why it is disconnected
  // before the function goes on.
  const QMetaObject::Connection seen =
      connect(this, &App::match_started, this, [&screen](GameScreen* s) { screen = s; });
  start_game(std::move(made));
  disconnect(seen);
  if (!screen) return;
  if (_options.analytics) _options.analytics->track(QStringLiteral("tutorial_started"), {{"replay", replay}});
  TutorialGuide* guide = screen->add_child(std::make_unique<TutorialGuide>(screen, src));
  connect(guide, &TutorialGuide::finished, this, [this, replay] {
    if (_options.analytics) _options.analytics->track(QStringLiteral("tutorial_finished"), {{"replay", replay}});
    home();
    // A replay ends at home. A first run also reports to the server and marks the local profile
    // "done", so tutorial_pending() turns false at once, then opens an online search for 4 players
    // with 4 pieces.
    if (replay) return;
    if (_options.net) {
      _options.net->send(protocol::TutorialDoneRequest{}.to_json());
      _options.net->profile.insert(QStringLiteral("tutorial"), QStringLiteral("done"));
    }
    open_screen(QStringLiteral("online"), {{"players", 4}, {"pieces", 4}, {"auto_search", true}});
  });
}

void App::start_sound_lab() {
  if (!_options.make_sound_lab_source) {
    log(QStringLiteral("[App] no sound lab source"));
    return;
  }
  home();
  std::unique_ptr<SoundLabSource> src = _options.make_sound_lab_source();
  src->start();
  start_game(std::move(src));
}

}  // namespace zbk
