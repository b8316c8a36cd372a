// Scenes of the tournaments: the list with three tournaments (one the player
// is registered in), a presence check with players confirmed and waiting, a
// sixteen-player bracket with its final being played, and the call to the
// player's table over the screen.
#include <QJsonArray>
#include <memory>

#include "protocol/messages.h"
#include "runtime/scene_tree.h"
#include "scenes.h"
#include "services/settings.h"
#include "ui/screens/tournament/tournament_screen.h"
#include "ui/shell/app.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

const QString ME = QStringLiteral("P-ME");

void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

App* add_app(SceneTree& tree) {
  Settings& s = scene_store();
  s.set_value("nickname", "Ana");
  s.set_value("country", "PT");
  s.set_value("player_id", ME);
  AppOptions o;
  o.settings = &s;
  o.headless = true;
  o.now = [] { return 1767225600.0; };
  o.log = [](const QString&) {};
  o.connect_server = [] {};  // a picture: no connection is opened
  return tree.root()->add_child(std::make_unique<App>(o));
}

TournamentScreen* open_tournaments(SceneTree& tree, App** app_out = nullptr) {
  App* app = add_app(tree);
  auto screen = std::make_unique<TournamentScreen>();
  screen->online_check = [] { return true; };
  TournamentScreen* raw = screen.get();
  app->open(std::move(screen));
  steps(tree, 0.2);
  if (app_out) *app_out = app;
  return raw;
}

const char* const NAMES[16] = {"Ana",  "Bruno", "Carla", "Diogo", "Eva", "Filipe", "Gabi", "Hugo",
                               "Inês", "João",  "Kika",  "Luís",  "Mia", "Nuno",   "Olga", "Pedro"};
const char* const COUNTRIES[4] = {"PT", "BR", "AO", "FR"};

QString id_of(int i) {
  return i == 0 ? ME : QStringLiteral("P-%1").arg(i);
}

QJsonObject entrant(int i) {
  return {{"player_id", id_of(i)},
          {"nickname", QString::fromUtf8(NAMES[i % 16])},
          {"avatar", i % 8},
          {"country", COUNTRIES[i % 4]},
          {"skins", QJsonObject{}}};
}

QJsonArray entrants(std::initializer_list<int> ids) {
  QJsonArray out;
  for (int i : ids) out.append(entrant(i));
  return out;
}

QJsonObject base_record(const QString& status, int registered) {
  QJsonArray players;
  for (int i = 0; i < registered; ++i) players.append(entrant(i));
  return {{"id", "T-7"},
          {"code", "K7M2QX"},
          {"name", "Taça de Inverno"},
          {"organizer_name", "Rita"},
          {"size", 16},
          {"public", true},
          {"status", status},
          {"registered", registered},
          {"joined", true},
          {"seed_hash", "9f2c4e81a07b3d56c1e8f04a92b7d3e6"},
          {"players", players},
          {"checked_in", QJsonArray{}},
          {"is_organizer", false},
          {"checked", false}};
}

void push(TournamentScreen* s, const QJsonObject& record) {
  s->on_message({{protocol::field::TYPE, protocol::msg::TOURNAMENT_UPDATE}, {"tournament", record}});
}

void build_list(SceneTree& tree) {
  TournamentScreen* s = open_tournaments(tree);
  const QJsonArray list{
      QJsonObject{{"id", "T-9"},
                  {"code", "Q9WZ3P"},
                  {"name", "Taça GRANDE do Bairro"},
                  {"organizer_name", "Marta"},
                  {"size", 32},
                  {"public", true},
                  {"status", "REGISTRATION"},
                  {"registered", 11},
                  {"joined", true}},
      QJsonObject{{"id", "T-8"},
                  {"code", "HJK234"},
                  {"name", "Sexta à noite"},
                  {"organizer_name", "Rui"},
                  {"size", 16},
                  {"public", false},
                  {"status", "CHECK_IN"},
                  {"registered", 9},
                  {"joined", false}},
      QJsonObject{{"id", "T-7"},
                  {"code", "K7M2QX"},
                  {"name", "Liga dos Amigos"},
                  {"organizer_name", "Carla"},
                  {"size", 64},
                  {"public", true},
                  {"status", "RUNNING"},
                  {"registered", 64},
                  {"joined", false}},
  };
  s->on_message({{protocol::field::TYPE, protocol::msg::TOURNAMENT_LIST},
                 {"tournaments", list},
                 {"can_create", true},
                 {"sizes", QJsonArray{16, 32, 64}}});
  steps(tree, 0.5);
}

void build_create(SceneTree& tree) {
  TournamentScreen* s = open_tournaments(tree);
  s->on_message({{protocol::field::TYPE, protocol::msg::TOURNAMENT_LIST},
                 {"tournaments", QJsonArray{}},
                 {"can_create", true},
                 {"sizes", QJsonArray{16, 32, 64}}});
  s->open_create_dialog();
  steps(tree, 0.5);
}

void build_checkin(SceneTree& tree) {
  TournamentScreen* s = open_tournaments(tree);
  s->open_tournament("T-7");
  QJsonObject t = base_record("CHECK_IN", 9);
  t.insert("checked_in", QJsonArray{id_of(1), id_of(2), id_of(4), id_of(5), id_of(7)});
  t.insert("checkin_in_ms", 42500);
  push(s, t);
  steps(tree, 0.5);
}

QJsonObject table(const QString& id, const QString& status, const QJsonArray& players, const QJsonObject& extra = {}) {
  QJsonObject t{{"id", id}, {"status", status}, {"players", players}, {"spectators", 0}, {"ready", QJsonArray{}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) t.insert(it.key(), it.value());
  return t;
}

QJsonObject result(std::initializer_list<int> qualified, bool walkover = false) {
  QJsonArray q;
  for (int i : qualified) q.append(id_of(i));
  return {{"qualified", q}, {"walkover", walkover}};
}

void build_bracket(SceneTree& tree) {
  TournamentScreen* s = open_tournaments(tree);
  s->open_tournament("T-7");
  s->change_zoom(-1);  // 0.85
  QJsonObject t = base_record("RUNNING", 16);
  t.insert("draw", QJsonObject{{"seed", "3b8e0d51f6a27c94e1d0b5a8f3c62e17"}});
  const QJsonArray round1{
      table("R1T1", "FINISHED", entrants({0, 5, 10, 15}), {{"result", result({0, 10})}}),
      table("R1T2", "FINISHED", entrants({1, 6, 11, 12}), {{"result", result({6, 1})}}),
      table("R1T3", "FINISHED", entrants({2, 7, 8, 13}), {{"result", result({2, 8}, true)}}),
      table("R1T4", "FINISHED", entrants({3, 4, 9, 14}), {{"result", result({9, 3})}}),
  };
  const QJsonArray round2{
      table("R2T1", "FINISHED", entrants({0, 10, 6, 1}), {{"result", result({6, 10})}}),
      table("R2T2", "FINISHED", entrants({2, 8, 9, 3}), {{"result", result({8, 3})}}),
  };
  const QJsonArray final_round{table("R3T1", "PLAYING", entrants({6, 10, 8, 3}), {{"spectators", 3}})};
  t.insert("rounds", QJsonArray{round1, round2, final_round});
  t.insert("my_table", "R2T1");
  t.insert("still_in", false);
  push(s, t);
  steps(tree, 0.5);
}

void build_notice_table(SceneTree& tree) {
  App* app = nullptr;
  TournamentScreen* s = open_tournaments(tree, &app);
  s->open_tournament("T-7");
  QJsonObject t = base_record("RUNNING", 16);
  t.insert("rounds", QJsonArray{QJsonArray{table("R1T1", "READY_CHECK", entrants({0, 5, 10, 15}))}});
  t.insert("my_table", "R1T1");
  t.insert("still_in", true);
  push(s, t);
  TournamentScreen::notice(app, {{protocol::field::TYPE, protocol::msg::TOURNAMENT_YOUR_TABLE},
                                 {"id", "T-7"},
                                 {"table", "R1T1"},
                                 {"players", entrants({0, 5, 10, 15})},
                                 {"confirm_in_ms", 20000}});
  steps(tree, 0.6);
}

}  // namespace

void register_tournament_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"tournament_list",
                 "the tournaments: the code field, CRIAR TORNEIO and three cards, the first one the player is in",
                 phone, build_list});
  out.push_back({"tournament_create", "the creation dialog over an empty list: sizes 16, 32 and 64, 16 chosen", phone,
                 build_create});
  out.push_back({"tournament_checkin",
                 "a presence check: nine players, five confirmed (✔) and four waiting (…), ESTOU PRESENTE", phone,
                 build_checkin});
  out.push_back({"tournament_bracket",
                 "sixteen players: four first-round tables with results and a walkover, the player's own table of "
                 "round 2 in amber, the final being played with ASSISTIR (3), zoom 0.85",
                 phone, build_bracket});
  out.push_back({"tournament_notice_table", "the call to the player's table over the tournament screen", phone,
                 build_notice_table});
}

}  // namespace zbk::gallery
