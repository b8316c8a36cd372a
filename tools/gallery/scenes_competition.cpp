// Scenes of the competition screens: the weekly ranking with medals, prizes
// and the sticky own row, the competitive leaderboard's first page with its
// podium, the clubs list, a club's detail, and the own club's feed and chat.
// Every screen runs on a connection that never connects; the replies are
// handed to the screens as the server would send them.
#include <QJsonArray>
#include <QTemporaryDir>

#include "net/network_manager.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/scroll_container.h"
#include "scenes.h"
#include "services/settings.h"
#include "ui/screens/clubs/club_home_screen.h"
#include "ui/screens/clubs/clubs_screen.h"
#include "ui/screens/ranking/ranking_screen.h"
#include "ui/screens/ranking/weekly_ranking_screen.h"
#include "ui/shell/app.h"

namespace zbk::gallery {

namespace {

using namespace zbk::rt;
namespace field = protocol::field;
namespace msg = protocol::msg;

// Builds the ranking and club scenes by playing the server's part. Each builder puts an app over
// one shared network manager, opens a screen in it and steps the tree until it has settled. The
// ranking and club list screens then get a hand-made reply through on_message and settle again,
// while the club home gets its club as a field before it opens. The own player's id and a fixed
// clock tie the data together: the same id marks the own row, membership, feed entry and chat
// message, and the times are counted from the same moment.
const QString OWN_ID = QStringLiteral("P00000000000000000000000000000001");
// Feed, chat and week end are offsets from this value, and the app and the weekly screen read it
// as their clock, so countdowns and ages come out the same on each run.
constexpr double NOW = 1767225600.0;  // a Thursday, 00:00 UTC

struct CompetitionWorld {
  CompetitionWorld() {
    NetworkManagerOptions no;
    no.settings = &scene_store();
    no.log = [](const QString&) {};
    net = std::make_unique<NetworkManager>(no);
    // Set by hand, as no login takes place. It has to equal the id used in the rows and the club,
    // or the own entries could not be told from those of others.
    net->player_id = OWN_ID;
  }
  std::unique_ptr<NetworkManager> net;
};

// Created on first use and kept until the program ends, because each app is given only a raw
// pointer to the network manager.
CompetitionWorld& world() {
  static CompetitionWorld w;
  return w;
}

void settle(SceneTree& tree) {
  // 30 steps of 1/60 s make half a second of scene time.
  for (int i = 0; i < 30; ++i) tree.step(1.0 / 60.0);
}

// The tree's root owns the app, so callers must not delete it. Connecting and logging are replaced
// by empty functions.
App* competition_app(SceneTree& tree) {
  AppOptions o;
  o.settings = &scene_store();
  o.net = world().net.get();
  o.headless = true;
  o.now = [] { return NOW; };
  o.log = [](const QString&) {};
  o.connect_server = [] {};
  return tree.root()->add_child(std::make_unique<App>(o));
}

// The level follows from the position: 4 in the first row, 15 in the twelfth.
QJsonObject weekly_row(int position, const QString& id, const QString& name, qint64 earnings, const QString& country,
                       int avatar) {
  return {{field::POSITION, position}, {field::PLAYER_ID, id},        {field::NICKNAME, name},
          {field::AVATAR, avatar},     {field::SKINS, QJsonObject{}}, {field::COUNTRY, country},
          {field::EARNINGS, earnings}, {field::LEVEL, 3 + position}};
}

void build_weekly_ranking(SceneTree& tree) {
  App* app = competition_app(tree);
  auto screen = std::make_unique<WeeklyRankingScreen>();
  // The connection is never up, so the screen is told that it is online; the ranking and the clubs
  // list scenes do the same.
  screen->online_check = [] { return true; };
  screen->now = [] { return NOW; };
  // Taken before the move, which leaves the unique_ptr empty; the reply below needs the screen
  // again.
  WeeklyRankingScreen* raw = screen.get();
  app->open(std::move(screen));
  settle(tree);
  const QStringList names{"Marta Sousa", "Rui_77", "Joana",   "Tiago",   "Inês", "Bruno",
                          "Carla",       "Zé_Tó",  "Mariana", "Ricardo", "Você", "Leonor"};
  const QStringList countries{"PT", "BR", "AO", "MZ", "CV", "PT", "BR", "PT", "AO", "PT", "PT", "BR"};
  QJsonArray rows;
  // The row at index 10 is the own one, at position 11. Earnings are 1250000 divided by the
  // position in whole numbers, so they fall down the list: 1250000, 625000, 416666 and, for the
  // own row, 113636. Both lists above need at least twelve entries.
  for (int i = 0; i < 12; ++i) {
    const QString id = i == 10 ? OWN_ID : QStringLiteral("P%1").arg(i);
    rows.append(weekly_row(i + 1, id, i == 10 ? QStringLiteral("Tu Mesmo") : names[i], 1250000 / (i + 1), countries[i],
                           i % 12));
  }
  // A copy of the own row, so that the separate own entry and the row in the list show the same
  // position and earnings.
  const QJsonObject mine = rows.at(10).toObject();
  // The week ends 3 days, 5 hours, 7 minutes and 9 seconds after the fixed clock, 277629 s in all,
  // so each part of a countdown has its own non-zero value.
  raw->on_message(msg::make(msg::WEEKLY_RANKING, {{field::OK, true},
                                                  {field::SCOPE, "global"},
                                                  {field::ROWS, rows},
                                                  {field::MINE, mine},
                                                  {field::WEEK_END, NOW + 86400 * 3 + 3600 * 5 + 60 * 7 + 9},
                                                  {field::PRIZES, QJsonArray{0, 50, 0}},
                                                  {field::LEAGUE, "Ouro"},
                                                  {field::COUNTRY, "PT"},
                                                  {field::LAST_WEEK, QJsonObject{{field::EARNINGS, 48200}}}}));
  settle(tree);
  // Back to the top, where the own row at position 11 is out of view and the sticky row takes its
  // place. The scroll container can be null, hence the check; the settling after it lets the
  // screen react to the new position.
  if (raw->scroll()) raw->scroll()->set_scroll_vertical(0);
  settle(tree);
}

// The id is made from the position, "P1" for the first row, and the paging cursor below relies on
// that.
QJsonObject leader_row(int position, const QString& name, double rating, const QString& league, int avatar) {
  return {{field::POSITION, position},  {field::PLAYER_ID, QStringLiteral("P%1").arg(position)},
          {field::NICKNAME, name},      {field::RATING, rating},
          {field::LEAGUE, league},      {field::LEVEL, 10 + position},
          {field::COUNTRY, "PT"},       {field::AVATAR, avatar},
          {field::SKINS, QJsonObject{}}};
}

void build_competitive_ranking(SceneTree& tree) {
  App* app = competition_app(tree);
  auto screen = std::make_unique<RankingScreen>();
  screen->online_check = [] { return true; };
  RankingScreen* raw = screen.get();
  app->open(std::move(screen));
  settle(tree);
  const QJsonArray rows{leader_row(1, "Marta Sousa", 2210, "Diamante", 1),
                        leader_row(2, "Rui_77", 2144, "Diamante", 4),
                        leader_row(3, "Joana", 2090, "Platina", 6),
                        leader_row(4, "Tiago", 1987, "Platina", 2),
                        leader_row(5, "Inês", 1920, "Ouro", 3),
                        leader_row(6, "Bruno", 1874, "Ouro", 8)};
  // The own standing lies outside this page: 1612 is below the last row's 1874, and none of the
  // six rows has the own id. The inner object holds the number, the league and the position.
  const QJsonObject my{{field::RATING, QJsonObject{{field::RATING, 1612},
                                                   {field::LEAGUE, "Prata"},
                                                   {field::POSITIONS, QJsonObject{{field::WORLD, 482}}}}}};
  // The cursor repeats the rating and id of the last row, 1874 and P6, so it has to change with
  // that row. A total of 1520 against six rows means that more pages follow.
  raw->on_message(msg::make(msg::LEADERBOARD, {{field::OK, true},
                                               {field::SCOPE, "global"},
                                               {field::ROWS, rows},
                                               {field::TOTAL, 1520},
                                               {field::MY, my},
                                               {field::NEXT_CURSOR, "c:1874:P6"}}));
  settle(tree);
}

QJsonObject club_summary(const QString& code, const QString& name, int count, qint64 weekly, bool requested, bool mine,
                         int rank) {
  return {{field::CODE, code},           {field::NAME, name}, {field::COUNT, count}, {field::WEEKLY, weekly},
          {field::REQUESTED, requested}, {field::MINE, mine}, {field::RANK, rank}};
}

// The owner flag only picks the role text, "Dono" or "Membro"; the club names its owner a second
// time by id.
QJsonObject member(const QString& id, const QString& name, bool owner, qint64 weekly, int avatar) {
  return {{field::ID, id},         {field::NICKNAME, name},
          {field::AVATAR, avatar}, {field::SKINS, QJsonObject{}},
          {field::COUNTRY, "PT"},  {field::WEEKLY, weekly},
          {field::LEVEL, 7},       {field::ROLE, owner ? "Dono" : "Membro"}};
}

// The club's figures agree with its parts: three members, and 182000 + 96400 + 12000 = 290400 for
// the week. Code, name, count, weekly sum and rank also appear in the first entry of club_rows, so
// a change here is needed there too.
QJsonObject own_club() {
  const QJsonArray members{member(OWN_ID, "Tu Mesmo", true, 182000, 2), member("P2", "Rui_77", false, 96400, 4),
                           member("P3", "Joana", false, 12000, 6)};
  // Stored from oldest to newest, two hours to ten minutes before the fixed clock, while the feed
  // tab shows the newest first. The three entries differ in kind.
  const QJsonArray feed{QJsonObject{{field::T, NOW - 7200},
                                    {field::KIND, "join"},
                                    {field::PID, "P3"},
                                    {field::NICK, "Joana"},
                                    {field::TEXT, "entrou no clube"}},
                        QJsonObject{{field::T, NOW - 3600},
                                    {field::KIND, "win"},
                                    {field::PID, "P2"},
                                    {field::NICK, "Rui_77"},
                                    {field::TEXT, "ganhou 2,5K moedas numa mesa de aposta"}},
                        QJsonObject{{field::T, NOW - 600},
                                    {field::KIND, "podium"},
                                    {field::PID, OWN_ID},
                                    {field::NICK, "Tu Mesmo"},
                                    {field::TEXT, "subiu ao pódio do torneio"}}};
  // Oldest first as well. The second message carries the own id, which the scene needs to show an
  // own message beside those of others. The last one contains tags, so the picture shows what the
  // chat does with markup typed by a member.
  const QJsonArray chat{
      QJsonObject{
          {field::T, NOW - 5400}, {field::PID, "P2"}, {field::NICK, "Rui_77"}, {field::TEXT, "Boa noite a todos!"}},
      QJsonObject{{field::T, NOW - 5000},
                  {field::PID, OWN_ID},
                  {field::NICK, "Tu Mesmo"},
                  {field::TEXT, "Olá! Quem joga uma mesa de 500?"}},
      QJsonObject{
          {field::T, NOW - 4800}, {field::PID, "P3"}, {field::NICK, "Joana"}, {field::TEXT, "<b>Eu</b> alinho"}}};
  return {{field::CODE, "K7QW2M"},
          {field::NAME, "Os Dados de Ouro"},
          {field::OWNER, OWN_ID},
          {field::COUNT, 3},
          {field::WEEKLY, 290400},
          {field::RANK, 4},
          {field::MEMBERS, members},
          {field::REQUESTED, false},
          {field::IS_MEMBER, true},
          {field::PUBLIC, false},
          {field::CRITERIA, QJsonObject{}},
          {field::FEED, feed},
          {field::CHAT, chat},
          {field::REQUESTS,
           QJsonArray{QJsonObject{{field::ID, "P9"}, {field::NICKNAME, "Leonor"}, {field::COUNTRY, "BR"}}}}};
}

// The own club comes first although it ranks fourth; the ranks follow the weekly sums, from
// 4820000 for rank 1 down to 12000 for rank 5. One row is marked as own and another as having a
// request pending.
QJsonArray club_rows() {
  return {club_summary("K7QW2M", "Os Dados de Ouro", 3, 290400, false, true, 4),
          club_summary("A2B3C4", "Leões do Tabuleiro", 50, 4820000, false, false, 1),
          club_summary("Z9Y8X7", "clube", 12, 1250000, true, false, 2),
          club_summary("M4N5P6", "As Rainhas da Sorte Grande", 31, 880500, false, false, 3),
          club_summary("Q2R3S4", "Amigos de Luanda", 8, 12000, false, false, 5)};
}

// Returns the screen with the list already shown, so that the detail scene can go on from there.
// The pointer stays owned by the app's tree.
ClubsScreen* open_clubs(SceneTree& tree) {
  App* app = competition_app(tree);
  auto screen = std::make_unique<ClubsScreen>();
  screen->online_check = [] { return true; };
  screen->sender = [](const QJsonObject&) { return true; };  // as if sent: the replies below answer it
  ClubsScreen* raw = screen.get();
  app->open(std::move(screen));
  settle(tree);
  raw->on_message(msg::make(
      msg::CLUBS, {{field::OK, true}, {field::ACTION, "list"}, {field::MINE, own_club()}, {field::ROWS, club_rows()}}));
  settle(tree);
  return raw;
}

void build_clubs_list(SceneTree& tree) {
  open_clubs(tree);
}

void build_club_detail(SceneTree& tree) {
  ClubsScreen* s = open_clubs(tree);
  const QJsonArray members{member("P20", "Leão Rei", true, 980000, 1), member("P21", "Bea", false, 720000, 5),
                           member("P22", "Nuno", false, 400000, 7), member("P23", "Sara", false, 90000, 9)};
  // Count, weekly sum and rank repeat the club's entry in club_rows. Only four of the 50 members
  // are listed, so their sums, 2190000 together, do not reach the club's 4820000. One criterion is
  // zero beside three that are not, which shows how an unset one is treated.
  const QJsonObject detail{
      {field::CODE, "A2B3C4"},
      {field::NAME, "Leões do Tabuleiro"},
      {field::OWNER, "P20"},
      {field::COUNT, 50},
      {field::WEEKLY, 4820000},
      {field::RANK, 1},
      {field::MEMBERS, members},
      {field::REQUESTED, false},
      {field::IS_MEMBER, false},
      {field::PUBLIC, false},
      {field::CRITERIA,
       QJsonObject{{field::COINS, 50000}, {field::LEVEL, 10}, {field::MATCHES, 0}, {field::WINS, 25}}}};
  // The request goes before its reply, the order of a real exchange. The sender set in open_clubs
  // reports success, so nothing has to leave the program.
  s->request(QStringLiteral("detail"));
  s->on_message(msg::make(msg::CLUBS, {{field::OK, true},
                                       {field::ACTION, "detail"},
                                       {field::MINE, own_club()},
                                       {field::DETAIL, detail},
                                       {field::ROWS, club_rows()}}));
  settle(tree);
}

// No reply is needed here: club and tab are set before the screen opens, so the first layout
// already has them. The fixed offset keeps the times shown independent of the time zone of the
// machine.
void build_club_home(SceneTree& tree, const QString& tab) {
  App* app = competition_app(tree);
  auto home = std::make_unique<ClubHomeScreen>();
  home->club = own_club();
  home->tab = tab;
  home->utc_offset = [] { return 1.0; };
  app->open(std::move(home));
  settle(tree);
}

}  // namespace

// Only stores names, sizes and builders; a scene is built when its function is called with a tree.
// The three club home scenes need a lambda because their builder also takes the tab.
void register_competition_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"weekly_ranking",
                 "the weekly ranking, world: 12 rows with medals, prizes [0, 50, 0], the own row scrolled away so the "
                 "sticky row shows",
                 phone, build_weekly_ranking});
  out.push_back({"competitive_ranking", "the competitive leaderboard's first page with the podium and the own position",
                 phone, build_competitive_ranking});
  out.push_back(
      {"clubs_list", "the clubs list: the own club first, one club with a pending request", phone, build_clubs_list});
  out.push_back({"club_detail", "a private, full club's detail with entry criteria over the clubs list", phone,
                 build_club_detail});
  out.push_back({"club_home_feed", "the own club's home (owner) on the feed tab, newest first", phone,
                 [](SceneTree& t) { build_club_home(t, QStringLiteral("feed")); }});
  out.push_back({"club_home_chat", "the own club's home on the chat tab: own messages as \"Tu\"", phone,
                 [](SceneTree& t) { build_club_home(t, QStringLiteral("chat")); }});
  out.push_back({"club_home_members", "the own club's members: \"Remover\" under every member but the owner", phone,
                 [](SceneTree& t) { build_club_home(t, QStringLiteral("members")); }});
}

}  // namespace zbk::gallery
