// Scenes of online play: the stake wheel at four balances, the matchmaking
// screen's set-up, wait and countdown, the invitation and friend-request
// cards of the app, and the private table's forms and waiting room with its
// chat, invitations by number and voice.
#include <QJsonArray>
#include <memory>

#include "kit/ui_kit.h"
#include "net/table_voice.h"
#include "net/voice_transport.h"
#include "protocol/messages.h"
#include "runtime/box_container.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/settings.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/screens/online/online_screen.h"
#include "ui/shell/app.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

// Shows the online screens at chosen moments by opening them inside a headless app and handing
// them server messages written here, with no connection behind them. A builder usually goes
// through add_app, open_online or open_friends, steps the tree until the screen is up, sends its
// messages and steps again so that they settle. The builders share the store behind
// online_settings, which puts nickname, country, coins and avatar back on each call, so a scene
// that needs another balance must write it after the last such call. The stake wheels stand in the
// tree without an app.
Settings& online_settings() {
  Settings& s = scene_store();
  s.set_value("nickname", "Ana");
  s.set_value("country", "PT");
  s.set_value("coins", 12500);
  s.set_value("avatar", 3);
  return s;
}

// Runs whole frames of 1/60 s and drops the remainder: 0.2 gives 12 frames, 17.2 gives 1032, and
// anything under 1/60 gives none.
void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

// The tree owns the app and the returned pointer is only borrowed. online_settings runs in here,
// so a nickname, country, balance or avatar stored before this call is overwritten.
App* add_app(SceneTree& tree) {
  AppOptions o;
  o.settings = &online_settings();
  o.headless = true;
  // The clock stands still, so whatever is worked out from the app's time comes out the same in
  // each run. The chat lines of build_friends_chat are stamped 0 to 50 seconds after this value.
  o.now = [] { return 1767225600.0; };
  o.log = [](const QString&) {};
  return tree.root()->add_child(std::make_unique<App>(o));
}

// Each wheel asks for a height of at least 330, so the four take 1320 of the 1560 the scene is
// registered with and leave the rest to captions and gaps. A fifth row would need a taller scene.
void build_stake_pickers(SceneTree& tree) {
  Settings& s = online_settings();
  auto column = ui::UIKit::vbox(8);
  column->set_position(QPointF(0, 0));
  column->set_size(tree.viewport_size());
  struct Row {
    int64_t coins;
    bool zero;
    const char* caption;
  };
  const Row rows[] = {{0, false, "saldo 0"},
                      {1000, true, "saldo 1 000, com mesa sem aposta"},
                      {3000, false, "saldo 3 000"},
                      {50000, false, "saldo 50 000"}};
  // The background joins the root before the column, so that the column lies over it.
  auto bg = std::make_unique<rt::ColorRect>(QColor(12, 16, 40));
  bg->set_size(tree.viewport_size());
  tree.root()->add_child(std::move(bg));
  rt::BoxContainer* col = tree.root()->add_child(std::move(column));
  for (const Row& r : rows) {
    // The wheels share one store, so a row's balance is written before its wheel is built and
    // added. Writing all balances first would leave 50 000 for every row, the value the store
    // holds when the loop ends.
    s.set_value("coins", static_cast<qint64>(r.coins));
    col->add_child(ui::UIKit::label(QString::fromUtf8(r.caption), 22, ui::UIKit::MUTED));
    auto p = std::make_unique<StakePicker>(500, r.zero);
    p->settings = &s;
    p->set_custom_minimum_size(QSizeF(0, 330));
    StakePicker* raw = col->add_child(std::move(p));
    // The zero row rests on "Sem aposta" to show its caption.
    if (r.zero) raw->select(0);
  }
  steps(tree, 1.0);
}

// The fields and the online check are set before the app takes the screen, so they are in place
// when it first runs. The plain pointer is taken before the move, which leaves the unique_ptr
// empty. The 12 frames at the end let the screen come up before a caller sends it messages.
OnlineScreen* open_online(SceneTree& tree, const QJsonObject& fields) {
  App* app = add_app(tree);
  auto screen = std::make_unique<OnlineScreen>();
  screen->take_fields(fields);
  screen->online_check = [] { return true; };
  OnlineScreen* raw = screen.get();
  app->open(std::move(screen));
  steps(tree, 0.2);
  return raw;
}

void build_online_setup(SceneTree& tree) {
  // The stored stake and the "1000" key of the counts below belong together: the 3 under that key
  // is the number the scene shows as online at the table. Change one and the other has to follow.
  online_settings().set_value("last_stake", 1000);
  OnlineScreen* s = open_online(tree, {{"players", 22}, {"pieces", 4}});
  s->on_message({{protocol::field::TYPE, protocol::msg::TABLE_COUNTS},
                 {"players", 4},
                 {"pieces", 4},
                 {"counts", QJsonObject{{"1000", 3}}}});
  steps(tree, 0.5);
}

// Shared by the waiting and countdown scenes, whose messages say "waiting" 2, so the number of
// entries must match. The first repeats the name, country and avatar of online_settings; the
// second carries the "bot" mark and is the scene's one computer player.
QJsonArray two_seats() {
  return QJsonArray{
      QJsonObject{{"player_id", ""}, {"name", "Ana"}, {"country", "PT"}, {"avatar", 3}, {"level", 4}},
      QJsonObject{
          {"player_id", "B1"}, {"name", "Bruno"}, {"country", "BR"}, {"avatar", 7}, {"level", 2}, {"bot", true}}};
}

void build_online_waiting(SceneTree& tree) {
  OnlineScreen* s = open_online(tree, {{"players", 4}, {"pieces", 4}});
  s->start_search();
  s->on_message({{protocol::field::TYPE, protocol::msg::QUEUE_STATUS}, {"waiting", 2}, {"players", two_seats()}});
  // The search began after open_online had run its own frames, so these 17.2 s are the whole wait.
  // The extra 0.2 s puts the picture safely past the change to 0:17 instead of right on it.
  steps(tree, 17.2);
}

void build_online_countdown(SceneTree& tree) {
  OnlineScreen* s = open_online(tree, {{"players", 4}, {"pieces", 4}});
  s->start_search();
  s->on_message({{protocol::field::TYPE, protocol::msg::QUEUE_STATUS}, {"waiting", 2}, {"players", two_seats()}});
  steps(tree, 3);
  // The countdown arrives over a search that already has its seats, as the scene needs both in
  // view. Stopping 1.5 s into the 3 leaves it half run; 3 s or more would reach its end.
  s->on_message({{protocol::field::TYPE, protocol::msg::MATCH_COUNTDOWN}, {"seconds", 3}});
  steps(tree, 1.5);
}

void build_invite_card(SceneTree& tree) {
  App* app = add_app(tree);
  steps(tree, 0.2);
  // The message goes to the app and not to a screen, because the app itself puts up the invitation
  // card. "by_id" together with the public number makes this the invitation by player number.
  app->on_server_message({{protocol::field::TYPE, protocol::msg::FRIEND_INVITE},
                          {"code", "ZX9K2"},
                          {"from", "Beatriz"},
                          {"from_id", "P1"},
                          {"from_public_id", "4821937"},
                          {"by_id", true}});
  steps(tree, 0.5);
}

void build_friend_request_card(SceneTree& tree) {
  App* app = add_app(tree);
  steps(tree, 0.2);
  // The sender's name carries a tag on purpose, so that the card shows how it treats markup typed
  // into a name.
  app->on_server_message(
      {{protocol::field::TYPE, protocol::msg::FRIEND_REQUEST_RECEIVED}, {"from", "Carlos <b>"}, {"from_id", "P2"}});
  steps(tree, 0.5);
}

// No voice relay is reached from the gallery.
class NoRelay final : public VoiceTransportFactory {
 public:
  // Every address gets a null transport, so a voice session made in a scene opens no connection.
  std::unique_ptr<VoiceTransport> open(const QUrl&) override { return nullptr; }
};

FriendsScreen* open_friends(SceneTree& tree, qint64 coins) {
  // The voice options keep a pointer to this factory, and the screen may call make_table_voice
  // long after this function has returned. Static storage keeps the pointer valid and lets the
  // lambda use it without a capture.
  static NoRelay no_relay;
  // The same id is the "host" of team_table and the sender of Ana's chat lines; that match makes
  // the player the host and those lines the player's own.
  online_settings().set_value("player_id", "HOST1");
  App* app = add_app(tree);
  // Written after add_app because that call puts the coins back to 12500. Done earlier, the forms
  // scene would show 12500 instead of its 3000.
  online_settings().set_value("coins", coins);
  auto screen = std::make_unique<FriendsScreen>();
  screen->online_check = [] { return true; };
  screen->make_table_voice = [] {
    TableVoiceOptions vo;
    vo.transports = &no_relay;
    // Names under .invalid are reserved and never resolve, so this could not reach a real host
    // even if it were used.
    vo.content_url = [] { return QStringLiteral("https://relay.invalid"); };
    return std::make_unique<TableVoice>(vo);
  };
  FriendsScreen* raw = screen.get();
  app->open(std::move(screen));
  steps(tree, 0.2);
  return raw;
}

void build_friends_forms(SceneTree& tree) {
  open_friends(tree, 3000);
  steps(tree, 0.5);
}

QJsonObject table_member(const char* id, const char* name, int avatar, int arm, bool online, bool badge) {
  return QJsonObject{{"player_id", id},
                     {"nickname", QString::fromUtf8(name)},
                     {"avatar", avatar},
                     {"arm", arm},
                     {"badges", badge ? QJsonArray{"founder"} : QJsonArray{}},
                     {"online", online}};
}

// A 4-seat team table hosted by the player (HOST1, Ana) with three members.
QJsonObject team_table(const QJsonArray& chat = {}) {
  // Three members sit on arms 0, 1 and 2 of a table for four, which leaves arm 3 as the empty
  // seat. The code must stay equal to the one in the chat and invitation messages, which name the
  // table they belong to.
  QJsonObject room{{"code", "AB3K9"},
                   {"host", "HOST1"},
                   {"players_max", 4},
                   {"team", true},
                   {"pieces", 4},
                   {"world_loop", true},
                   {"entry", 0},
                   {"members", QJsonArray{table_member("HOST1", "Ana", 3, 0, true, true),
                                          table_member("P2", "Bruno", 7, 1, true, false),
                                          table_member("P3", "Carla <b>", 5, 2, false, false)}}};
  // Without chat lines the key is left out altogether, so the other room scenes send a table with
  // no "chat" instead of an empty list.
  if (!chat.isEmpty()) room.insert("chat", chat);
  return room;
}

void build_friends_waiting_room(SceneTree& tree) {
  FriendsScreen* s = open_friends(tree, 12500);
  s->on_message(protocol::msg::make(protocol::msg::ROOM_UPDATE, {{"room", team_table()}}));
  steps(tree, 0.5);
}

// Name and text are read as UTF-8 because they hold accented letters. The time stamps are whole
// seconds in an int: the largest used, 1767225650, is still below the limit of 2147483647.
QJsonObject chat_line(const char* from, const char* name, const char* text, int ts) {
  return QJsonObject{
      {"from_id", from}, {"name", QString::fromUtf8(name)}, {"text", QString::fromUtf8(text)}, {"ts", ts}};
}

void build_friends_chat(SceneTree& tree) {
  FriendsScreen* s = open_friends(tree, 12500);
  // Four lines come with the table, two more as the server sends them.
  const QJsonArray chat{chat_line("P2", "Bruno", "Boas! Quem falta?", 1767225600),
                        chat_line("HOST1", "Ana", "Falta o Diogo, já lhe mandei o convite", 1767225610),
                        chat_line("P3", "Carla <b>", "<b>Eu</b> chego em 2 minutos, esperem por mim!", 1767225620),
                        chat_line("P2", "Bruno", "Combinado", 1767225630)};
  s->on_message(protocol::msg::make(protocol::msg::ROOM_UPDATE, {{"room", team_table(chat)}}));
  steps(tree, 0.2);
  // The room comes first, since a chat line refers to a table by its code. These two lines take
  // the single-message route, while the four before them came inside the room, so the scene covers
  // both ways a line can arrive.
  s->on_message(protocol::msg::make(
      protocol::msg::ROOM_CHAT,
      {{"code", "AB3K9"}, {"line", chat_line("P3", "Carla <b>", "Já está? Vamos a isto & boa sorte #1", 1767225640)}}));
  s->on_message(protocol::msg::make(protocol::msg::ROOM_CHAT,
                                    {{"code", "AB3K9"}, {"line", chat_line("HOST1", "Ana", "Bora!", 1767225650)}}));
  steps(tree, 0.5);
}

void build_friends_invites(SceneTree& tree) {
  FriendsScreen* s = open_friends(tree, 12500);
  s->on_message(protocol::msg::make(protocol::msg::ROOM_UPDATE, {{"room", team_table()}}));
  steps(tree, 0.2);
  // Answers a few seconds apart, as they come: each toast has gone before the next.
  const auto answer = [s, &tree](const char* id, const char* nickname, const char* state) {
    s->on_message(protocol::msg::make(
        protocol::msg::ROOM_INVITE_STATUS,
        {{"public_id", id}, {"nickname", QString::fromUtf8(nickname)}, {"state", state}, {"code", "AB3K9"}}));
    // 4 s is 240 frames, so the four answers take 16 s of scene time. A shorter wait could leave
    // several toasts on the screen in the final picture.
    steps(tree, 4.0);
  };
  answer("48213377", "Rui", "declined");
  answer("90017265", "", "offline");
  answer("15550123", "Marta <i>", "accepted");
  answer("73104982", "Diogo", "pending");
  // The number being typed for the next one.
  if (rt::LineEdit* field = s->id_field()) field->set_text(QStringLiteral("5120"));
  steps(tree, 0.5);
}

void build_friends_voice_on(SceneTree& tree) {
  FriendsScreen* s = open_friends(tree, 12500);
  s->on_message(protocol::msg::make(protocol::msg::ROOM_UPDATE, {{"room", team_table()}}));
  steps(tree, 0.2);
  if (TableVoice* v = s->voice()) {
    // With no relay to report anything, the state of a working microphone is written straight into
    // the voice object. The object may be null, in which case the scene keeps the row as it is.
    v->voice_ready = true;
    v->mic_on = true;
    v->status = QStringLiteral("Microfone ligado");
    // Plain field writes announce nothing, so the signal is raised by hand to tell listeners about
    // the new state. It comes after all three writes so that they never see half of them.
    emit v->changed();
  }
  steps(tree, 0.5);
}

}  // namespace

// Only names, texts, sizes and builders are stored here; no screen is made until a builder is
// called with a tree. The builders sit in an unnamed namespace, so a new one can be reached only
// through an entry in this list.
void register_online_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"stake_picker", "the stake wheel at balances 0, 1 000 with the zero level, 3 000 and 50 000",
                 QSizeF(720, 1560), build_stake_pickers});
  out.push_back(
      {"online_setup", "the online set-up: 4 players in teams, 3 online at the table", phone, build_online_setup});
  out.push_back({"online_waiting", "the wait: 2 of 4 seats, one computer player, 0:17, the fallback offer", phone,
                 build_online_waiting});
  out.push_back({"online_countdown", "the start countdown over the seats", phone, build_online_countdown});
  out.push_back({"invite_card", "an invitation by player number with its three buttons", phone, build_invite_card});
  out.push_back({"friend_request_card", "a friend request card", phone, build_friend_request_card});
  out.push_back(
      {"friends_forms", "the private tables: creation and join forms, balance 3 000", phone, build_friends_forms});
  out.push_back({"friends_waiting_room",
                 "a 4-seat team table: host, one member online, one out of the app, one empty seat", phone,
                 build_friends_waiting_room});
  out.push_back({"friends_chat",
                 "the waiting room's chat: six lines from three senders, the host's own at the right in gold as TU, "
                 "one sender named \"Carla <b>\" shown as typed",
                 phone, build_friends_chat});
  out.push_back({"friends_invites",
                 "the host's invitation by number: a number being typed and four answers (pending gold, accepted "
                 "green, declined and offline muted)",
                 phone, build_friends_invites});
  out.push_back(
      {"friends_voice_on", "the waiting room's voice row with the microphone on", phone, build_friends_voice_on});
}

}  // namespace zbk::gallery
