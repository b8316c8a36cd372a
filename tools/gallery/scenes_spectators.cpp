// Scenes of a private online table's top bar and spectators dialog, on a
// training match dressed as that table: the dialog with three spectators
// (one without a nickname) and the switch on, and the bar with the voice's
// two buttons in their off and on looks. The voice never connects here.
#include <QJsonArray>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/view/fx.h"
#include "kit/icon_button.h"
#include "net/table_voice.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

// The training match, answering as a network table does.
class DressedTable final : public LocalMatchSource {
 public:
  using LocalMatchSource::LocalMatchSource;
  bool is_network() const override { return true; }
};

// No relay is reached from the gallery.
class NoRelay final : public VoiceTransportFactory {
 public:
  std::unique_ptr<VoiceTransport> open(const QUrl&) override { return nullptr; }
};

GameScreen* open_table(SceneTree& tree) {
  static NoRelay no_relay;
  MatchWorld& w = match_world(QStringLiteral("spectators"));
  LocalMatchSourceOptions o = w.begin_match();
  auto src = std::make_unique<DressedTable>(o);
  src->start(RulesConfig{}, 2, Difficulty::NORMAL);
  src->mode = QStringLiteral("private");
  src->match_id = QStringLiteral("M-gallery");
  src->watch_code = QStringLiteral("K4X9");
  src->spectators_allowed = true;
  src->spectators = QJsonArray{QJsonObject{{"player_id", "S1"}, {"nickname", "Rita"}}, QJsonObject{{"player_id", "S2"}},
                               QJsonObject{{"player_id", "S3"}, {"nickname", "Zé Carlos"}}};
  GameScreen* s = add_match_screen(tree, w.screen_services(), std::move(src), [](GameScreen& screen) {
    screen.make_table_voice = [] {
      TableVoiceOptions vo;
      vo.transports = &no_relay;
      vo.content_url = [] { return QStringLiteral("https://relay.invalid"); };
      return std::make_unique<TableVoice>(vo);
    };
  });
  s->set_size(QSizeF(720, 1280));
  return s;
}

void settle(SceneTree& tree, int frames = 4) {
  for (int i = 0; i < frames; ++i) tree.step(0.05);
}

void build_spectators_dialog(SceneTree& tree) {
  GameScreen* s = open_table(tree);
  settle(tree);
  s->spectators_button->set_text(QStringLiteral("      3"));
  s->_open_spectators();
  settle(tree);
}

void build_voice_bar(SceneTree& tree, bool on) {
  GameScreen* s = open_table(tree);
  settle(tree);
  if (TableVoice* v = s->table_voice) {
    v->voice_ready = true;
    v->mic_on = on;
    v->listening = !on;
    v->status = on ? QStringLiteral("Microfone ligado") : QStringLiteral("Microfone desligado");
    s->_on_voice_changed();
  }
  settle(tree, 2);
}

}  // namespace

void register_spectator_scenes(std::vector<SceneEntry>& out) {
  const QSizeF portrait(720, 1280);
  out.push_back({QStringLiteral("spectators_dialog"),
                 QStringLiteral("the spectators dialog of a private table: three watching, one without a nickname"),
                 portrait, build_spectators_dialog});
  out.push_back({QStringLiteral("voice_buttons_off"),
                 QStringLiteral("a private table's top bar with the microphone off and the speaker on"), portrait,
                 [](SceneTree& t) { build_voice_bar(t, false); }});
  out.push_back({QStringLiteral("voice_buttons_on"),
                 QStringLiteral("a private table's top bar with the microphone on (green) and the speaker muted"),
                 portrait, [](SceneTree& t) { build_voice_bar(t, true); }});
}

}  // namespace zbk::gallery
