// The player information dialog on the match screen (720 x 1280): another
// player of an online table, filled from a fixed "player_info" reply.
#include <QJsonArray>
#include <memory>

#include "core/game_state.h"
#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"
#include "protocol/messages.h"
#include "runtime/scroll_container.h"
#include "scenes.h"
#include "services/cosmetics_manager.h"
#include "services/server_link.h"
#include "services/settings.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;

const QSizeF PORTRAIT(720, 1280);

// An online table that only shows the state it holds.
class HeldTable : public MatchSource {
 public:
  QString kind() const override { return QStringLiteral("HeldTable"); }
  bool is_network() const override { return true; }
  GameState* get_state() override { return &held; }
  GameState held;
};

// A connection that is online and sends nowhere.
class StillLink : public ServerLink {
 public:
  bool is_online() const override { return true; }
  bool send(const QJsonObject&, const QString&) override { return true; }
  void listen(QObject*, std::function<void(const QJsonObject&)>) override {}
};

// Static because the screen's services take its address, which must outlive this scene's builder.
StillLink& still_link() {
  static StillLink link;
  return link;
}

// Four named seats for arms 0 to 3, waiting for a roll. Seat 1 is the player whose dialog is
// opened, which is why it alone is given skins here.
GameState four_seats() {
  auto cfg = std::make_shared<RulesConfig>();
  cfg->pieces_per_player = 4;
  GameState s = GameState::create(
      cfg, {0, 1, 2, 3},
      {QStringLiteral("Marta"), QStringLiteral("Rui Bacalhau"), QStringLiteral("Inês"), QStringLiteral("Tiago")},
      {false, false, false, false});
  // Both lists are indexed by seat. The id at index 1 is the one that fixed_reply names, so change
  // the two together.
  const char* ids[] = {"p-marta", "p-rui", "p-ines", "p-tiago"};
  const char* countries[] = {"PT", "BR", "AO", "MZ"};
  for (int i = 0; i < 4; ++i) {
    s.players[i].player_id = QString::fromLatin1(ids[i]);
    s.players[i].country = QString::fromLatin1(countries[i]);
    // Gives avatars 1, 4, 7 and 10, so that no two seats look the same.
    s.players[i].avatar = 3 * i + 1;
  }
  s.players[1].skins = QJsonObject{{"dice", "ruby"}, {"piece", "wood"}, {"board", "dusk"}, {"frame", "gold"}};
  s.phase = AWAIT_ROLL;
  return s;
}

// The reply a server would send for seat 1 of four_seats. Its dice collection includes ruby, the
// dice skin that seat wears, so the two fixtures agree. The metrics_partial flag is there for the
// partial-record note.
QJsonObject fixed_reply() {
  return {{protocol::field::TYPE, protocol::msg::PLAYER_INFO},
          {"player_id", "p-rui"},
          {"found", true},
          {"public_id", "ZB7K2Q"},
          {"level", 14},
          {"badges", QJsonArray{"FOUNDING_PLAYER"}},
          {"friend", false},
          {"requested", false},
          {"collections", QJsonObject{{"dice", QJsonArray{"classic", "ruby"}}}},
          {"stats", QJsonObject{{"wins", 41},
                                {"matches", 97},
                                {"earnings", 1234567},
                                {"coins", 88500},
                                {"subscription", "Premium"},
                                {"league", "Ouro II"},
                                {"team_wins", 12},
                                {"streak", 3},
                                {"wins_2p", 20},
                                {"wins_4p", 9},
                                {"kills", 312},
                                {"metrics_partial", true}}}};
}

// The built-in cosmetics, for the cards' names and the collection's rules.
void ensure_cosmetics(MatchWorld& w) {
  if (CosmeticsManager::instance()) return;
  CosmeticsManagerOptions o;
  o.settings = w.settings.get();
  o.config = context().config;
  static CosmeticsManager manager(o);
  CosmeticsManager::set_instance(&manager);
}

// Runs the match screen by hand through what a server would cause: a state arrives, the dialog is
// opened, its reply comes in. The order matters, because the dialog needs the state and the
// collection needs the reply.
void build_player_info(SceneTree& tree) {
  MatchWorld& w = match_world(QStringLiteral("player_info"));
  w.settings->set_value(QStringLiteral("nickname"), QStringLiteral("Marta"));
  ensure_cosmetics(w);
  auto src = std::make_unique<HeldTable>();
  // Kept because the ownership moves to the screen below, while the scene still has to emit the
  // source's signal afterwards.
  HeldTable* source = src.get();
  source->held = four_seats();
  // Seat 0 is the viewer, so the dialog for arm 1 shows another player.
  source->local_arm = 0;
  GameScreenServices services = w.screen_services();
  services.link = &still_link();
  GameScreen* screen = add_match_screen(tree, services, std::move(src));
  // One frame before the first signal, so the screen has been stepped once in the tree when the
  // state arrives.
  tree.step(1.0 / 60.0);
  // Delivers the state in its dictionary form with no events, so there is nothing to play out,
  // just a position to show.
  emit source->events_received(QJsonArray(), source->held.to_dict(), RulesEvents());
  // Steps until the screen has taken the state, and gives up after 20 frames, a third of a second,
  // so that the gallery cannot hang here.
  for (int i = 0; i < 20 && !screen->state; ++i) tree.step(1.0 / 60.0);
  screen->_open_player_info(1);
  // Passed in directly because StillLink drops the request and the listener. The six frames that
  // follow, a tenth of a second, let the dialog lay itself out with the new contents.
  screen->_on_player_info_msg(fixed_reply());
  for (int i = 0; i < 6; ++i) tree.step(1.0 / 60.0);
  // --param collection=dice opens that player's collection of the slot from the reply.
  if (const QString slot = context().param(QStringLiteral("collection")); !slot.isEmpty()) {
    // Comes after the reply, since that is where the slot's list is found: dice gives classic and
    // ruby.
    screen->_open_collection(1, slot);
    for (int i = 0; i < 6; ++i) tree.step(1.0 / 60.0);
  }
  // --param scroll=end shows the bottom of the dialog: mute, friend and report.
  if (context().param(QStringLiteral("scroll")) == QLatin1String("end") && screen->_info_dlg) {
    // The dialog keeps its scroll container as a QObject pointer in its metadata. The cast gives
    // null if that is another kind of object, and the scroll is then skipped.
    auto* scroll =
        qobject_cast<ScrollContainer*>(screen->_info_dlg->get_meta(QStringLiteral("scroll")).value<QObject*>());
    // Far more than the dialog's height, so the container is left to stop at its end.
    if (scroll) scroll->set_scroll_vertical(100000);
    for (int i = 0; i < 3; ++i) tree.step(1.0 / 60.0);
  }
}

}  // namespace

// The description names both parameters that the builder reads, so keep it in step with them.
void register_player_info_scenes(std::vector<SceneEntry>& out) {
  out.push_back({"player_info",
                 "another player's information at an online table of four, filled from a fixed reply: flag and "
                 "country, public id, cosmetics, badge, the partial-record note and the fourteen statistics; "
                 "--param scroll=end shows the bottom (mute, friend and report), --param collection=dice that "
                 "player's dice collection",
                 PORTRAIT, build_player_info});
}

}  // namespace zbk::gallery
