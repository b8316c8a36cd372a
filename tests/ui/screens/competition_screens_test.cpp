// The weekly and competitive rankings and the clubs screens on the scripted
// connection: what each asks, which replies count, what is drawn from them,
// and the club home leaving the shell's stack wherever it sits.
#include <QJsonArray>

#include "core/json_util.h"
#include "game/screen/result_row.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "runtime/line_edit.h"
#include "ui/screens/clubs/club_home_screen.h"
#include "ui/screens/clubs/clubs_screen.h"
#include "ui/screens/ranking/ranking_screen.h"
#include "ui/screens/ranking/weekly_ranking_screen.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// One board row as the server sends it. The nickname is derived from the id, so "P7" becomes
// "NP7". Earnings are qint64 so that a test can pass an amount beyond 32 bits.
QJsonObject weekly_row(int position, const QString& id, qint64 earnings = 100) {
  return {{"position", position},   {"player_id", id}, {"nickname", "N" + id}, {"avatar", 1},
          {"skins", QJsonObject{}}, {"country", "PT"}, {"earnings", earnings}, {"level", 2}};
}

// An accepted board reply. An empty mine stands for a player with no ranked row of their own. The
// scope has to match the tab chosen on the screen, or the rows are dropped.
QJsonObject board(const QString& scope, const QJsonArray& rows, const QJsonObject& mine = {}) {
  return {{"type", "weekly_ranking"}, {"ok", true}, {"scope", scope}, {"rows", rows}, {"mine", mine}, {"week_end", 0},
          {"prizes", QJsonArray{}}};
}

class CompetitionTest : public OnlineFixture {
 protected:
  // Starts the app, optionally connects, opens the screen and runs one frame. The cast gives null
  // when the top screen is not an S, so each caller asserts the pointer before using it.
  template <typename S>
  S* open_key(const QString& key, bool online = true) {
    start_app();
    if (online) go_online();
    app->open_screen(key);
    frame();
    return qobject_cast<S*>(app->top_screen());
  }
};

// --- Weekly ------------------------------------------------------------------------

TEST(WeeklyRules, CountdownPrizesPositionsAndAmounts) {
  // The sum is 93784 seconds. Days are written without padding, while hours, minutes and seconds
  // take two digits each.
  EXPECT_EQ(InfoBar::countdown_text(86400 + 2 * 3600 + 3 * 60 + 4), "Termina dentro de: 1d 02h 03m 04s");
  EXPECT_EQ(InfoBar::countdown_text(-500), "Termina dentro de: 0d 00h 00m 00s") << "a past week end";
  // A zero prize keeps its slot, empty.
  const QJsonObject data{{"prizes", QJsonArray{0, 50, 0}}};
  // The index decides the place: the 50 at index 1 is labelled "2." although the first prize is
  // zero. Dropping the zeros would shift it to first place.
  EXPECT_EQ(InfoBar::prize_lines(data), QStringList({"", "2.", ""}));
  EXPECT_EQ(InfoBar::title_of("global", {}), "Mundial");
  EXPECT_EQ(InfoBar::title_of("league", {{"league", "Ouro"}}), "Liga Ouro");
  // Zero means no position and gives an empty text. From four digits on the font shrinks, and
  // 123456 is also shortened. Its decimals are cut, not rounded: 123.456 becomes "123,45K", where
  // rounding would give 123,46K.
  struct {
    qint64 position;
    const char* text;
    bool smaller;
  } cases[] = {{0, "", false},       {3, "3", false},        {999, "999", false},
               {1000, "1000", true}, {99999, "99999", true}, {123456, "123,45K", true}};
  for (const auto& c : cases) {
    EXPECT_EQ(RankRow::position_text(c.position), QString::fromUtf8(c.text)) << c.position;
    // Sizes are compared with the size used for position 1, so the font sizes themselves can
    // change without touching this table.
    EXPECT_EQ(RankRow::position_font_size(c.position) < RankRow::position_font_size(1), c.smaller) << c.position;
  }
  // Read whole: toInt() would give 0 above 2^31.
  const RankRow big(weekly_row(1, "P1", 3000000000LL));
  EXPECT_EQ(big.earnings_text(), "3B");
}

TEST_F(CompetitionTest, WeeklyOfflineShowsItsLineAndSendsNothing) {
  auto* s = open_key<WeeklyRankingScreen>("weekly_ranking", false);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->status()->text(), WeeklyRankingScreen::OFFLINE_TEXT);
  EXPECT_TRUE(sockets.lines.empty() || sent_of("weekly_ranking").isEmpty());
  // Before any board: the world title and a countdown of zeros.
  EXPECT_EQ(InfoBar::title_of(s->info_bar()->scope, s->info_bar()->data), "Mundial");
  EXPECT_EQ(s->info_bar()->seconds_left(), 0);
  EXPECT_TRUE(InfoBar::last_week_text(s->info_bar()->data).isEmpty());
}

TEST_F(CompetitionTest, WeeklyAsksOnEveryTabPressAndTakesOnlyTheCurrentScope) {
  auto* s = open_key<WeeklyRankingScreen>("weekly_ranking");
  ASSERT_TRUE(s);
  ASSERT_EQ(sent_of("weekly_ranking").size(), 1);
  // Pressing the current tab again still sends a request, so the count goes from the one sent on
  // opening to two.
  s->select_scope("global");  // the tab already chosen
  frame();
  ASSERT_EQ(sent_of("weekly_ranking").size(), 2);
  s->select_scope("friends");
  frame();
  ASSERT_EQ(sent_of("weekly_ranking").size(), 3);
  EXPECT_EQ(sent_of("weekly_ranking").last().value("scope").toString(), "friends");
  // The late world board is dropped; so is one without a scope.
  server(board("global", {weekly_row(1, "P1")}));
  // A reply lacking its scope must not be taken as meant for the current tab, even though its row
  // is otherwise valid.
  QJsonObject no_scope = board("friends", {weekly_row(1, "P1")});
  no_scope.remove("scope");
  server(no_scope);
  frame();
  EXPECT_TRUE(s->rows().isEmpty());
  // The same kind of rows with the matching scope are accepted, which shows that the scope alone
  // kept the earlier two replies out.
  server(board("friends", {weekly_row(1, "P1"), weekly_row(2, "P2")}));
  frame();
  EXPECT_EQ(s->rows().size(), 2);
}

TEST_F(CompetitionTest, WeeklyStickyRowShowsAtOnceForARankBeyondTheBoard) {
  auto* s = open_key<WeeklyRankingScreen>("weekly_ranking");
  ASSERT_TRUE(s);
  QJsonArray rows;
  // The ids run from Q1 to Q100, so the own row comes only from the mine field, at position 150.
  for (int i = 1; i <= 100; ++i) rows.append(weekly_row(i, QStringLiteral("Q%1").arg(i)));
  server(board("global", rows, weekly_row(150, PID)));
  // The test runs no frame between the reply and this check, so the sticky row has to be shown
  // while the reply is handled, not on a later layout pass.
  EXPECT_TRUE(s->sticky()->is_visible()) << "no own row in the list";
  EXPECT_EQ(json::i64(s->sticky()->row(), "position"), 150);
  // Own row near the top, wholly visible: no sticky row; scrolled away: the sticky row.
  QJsonArray with_own{weekly_row(1, PID)};
  for (int i = 2; i <= 40; ++i) with_own.append(weekly_row(i, QStringLiteral("Q%1").arg(i)));
  server(board("global", with_own, weekly_row(1, PID)));
  // Whether the own row is in view depends on the laid out list and its scroll offset, so frames
  // run before the check here and again after scrolling.
  frames_for(0.2);
  EXPECT_FALSE(s->sticky()->is_visible());
  s->scroll()->set_scroll_vertical(3000);
  frames_for(0.2);
  EXPECT_TRUE(s->sticky()->is_visible());
  // A refused board shows its line and nothing else.
  server({{"type", "weekly_ranking"}, {"ok", false}, {"scope", "global"}});
  // This reply carries no rows. The 40 rows and the sticky row of the previous board must be
  // cleared by the refusal itself.
  frame();
  EXPECT_EQ(s->status()->text(), WeeklyRankingScreen::REFUSED_TEXT);
  EXPECT_TRUE(s->rows().isEmpty());
  EXPECT_FALSE(s->sticky()->is_visible());
}

TEST_F(CompetitionTest, WeeklyRowsOpenTheOwnProfileScreenOrAnotherPlayersDialog) {
  auto* s = open_key<WeeklyRankingScreen>("weekly_ranking");
  ASSERT_TRUE(s);
  server(board("global", {weekly_row(1, "P7"), weekly_row(2, PID)}));
  frame();
  // Another player: the profile dialog, which asks the server for the card.
  const qsizetype asked = sent_of("player_info").size();
  s->open_row(weekly_row(1, "P7"));
  frame();
  // Counted from just before the press, so that any earlier request of this type does not matter.
  EXPECT_EQ(sent_of("player_info").size(), asked + 1);
  // The dialog opens over the ranking without becoming a screen on the stack.
  EXPECT_EQ(app->top_screen(), s);
  // The own row: the own profile screen.
  s->open_row(weekly_row(2, PID));
  frame();
  ASSERT_TRUE(app->top_screen());
  EXPECT_EQ(qobject_cast<ui::Screen*>(app->top_screen())->screen_key(), "profile");
}

// --- Competitive -------------------------------------------------------------------

QJsonObject leader(int position, const QString& id) {
  // Ratings rise with the position here: 1510 for the first and 1540 for the fourth. Nothing in
  // these pages relies on the rating falling with the place.
  return {{"position", position},           {"player_id", id},  {"nickname", id},
          {"rating", 1500 + 10 * position}, {"league", "Ouro"}, {"level", 3}};
}

// The next cursor is what the screen sends back to ask for the following page. An empty one marks
// the last page.
QJsonObject page(const QJsonArray& rows, const QString& next) {
  return {{"type", "leaderboard"}, {"ok", true}, {"scope", "global"}, {"rows", rows}, {"next_cursor", next}};
}

TEST_F(CompetitionTest, CompetitivePagesPodiumResetAndRefusal) {
  auto* s = open_key<RankingScreen>("ranking");
  ASSERT_TRUE(s);
  ASSERT_EQ(sent_of("leaderboard").size(), 1);
  EXPECT_TRUE(s->previous_button()->disabled());
  EXPECT_TRUE(s->next_button()->disabled()) << "disabled while the request is out";
  server(page({leader(1, "A"), leader(2, "B"), leader(3, "C"), leader(4, "D")}, "c2"));
  frame();
  // Four rows arrive and three go to the podium. The list is in drawing order, so index 0 holds
  // rank 2 and index 1 holds rank 1.
  ASSERT_EQ(s->podium_rows().size(), 3);
  EXPECT_EQ(s->podium_rows()[0]->rank, 2) << "second, first, third";
  EXPECT_EQ(s->podium_rows()[1]->rank, 1);
  EXPECT_FALSE(s->next_button()->disabled());
  EXPECT_TRUE(s->previous_button()->disabled());
  // The second page: no podium, "ANTERIOR" enabled.
  s->next_page();
  EXPECT_EQ(sent_of("leaderboard").last().value("cursor").toString(), "c2");
  // Three rows would be enough to fill a podium, so its absence has to come from the page not
  // being the first. The empty cursor is what disables the next button.
  server(page({leader(5, "E"), leader(6, "F"), leader(7, "G")}, ""));
  frame();
  EXPECT_TRUE(s->podium_rows().isEmpty());
  EXPECT_FALSE(s->previous_button()->disabled());
  EXPECT_TRUE(s->next_button()->disabled());
  // A stale cursor: back to page one and asked again.
  server({{"type", "leaderboard"}, {"scope", "global"}, {"reset", true}});
  // The reset reply has no "ok" field, so it has to be recognised by "reset" alone. The cursor
  // list shrinks to the first page's empty cursor, and the request that follows carries it.
  EXPECT_EQ(s->page_cursors(), QStringList({""}));
  EXPECT_EQ(sent_of("leaderboard").last().value("cursor").toString(), "");
  // A refusal keeps both buttons disabled.
  server({{"type", "leaderboard"}, {"scope", "global"}, {"ok", false}});
  EXPECT_EQ(s->status()->text(), RankingScreen::REFUSED_TEXT);
  EXPECT_TRUE(s->previous_button()->disabled());
  EXPECT_TRUE(s->next_button()->disabled());
}

// --- Clubs -------------------------------------------------------------------------

TEST(ClubRules, InitialsAndAStableEmblemHash) {
  // The initials come from the first two words, in upper case: "os" and "dados" give "OD".
  // Surrounding spaces count as no word, one word gives one letter, and an empty name gives a
  // question mark.
  EXPECT_EQ(ClubsScreen::initials("os dados de ouro"), "OD");
  EXPECT_EQ(ClubsScreen::initials("  Leões  "), "L");
  EXPECT_EQ(ClubsScreen::initials(""), "?");
  // FNV-1a's published values: the same in every process, unlike qHash.
  EXPECT_EQ(ClubsScreen::emblem_hash(""), 0x811c9dc5u);
  EXPECT_EQ(ClubsScreen::emblem_hash("a"), 0xe40c292cu);
  EXPECT_EQ(ClubsScreen::emblem_hash("foobar"), 0xbf9cf968u);
  // The hue is the lowest byte of the hash over 255. For "a" the hash ends in 2c, which is 44, so
  // the hue is about 0.17.
  EXPECT_DOUBLE_EQ(ClubsScreen::emblem_hue("a"), 0x2c / 255.0);
  // A criterion of zero gets no line. The coins must appear as plain digits; a double written with
  // Qt's default precision would read 1e+09.
  EXPECT_EQ(ClubsScreen::criteria_lines({{"coins", 1000000000}, {"level", 0}, {"wins", 3}}),
            QStringList({"Mínimo: 1000000000 moedas", "Mínimo: 3 vitórias"}));
}

// An accepted clubs reply. An empty mine means the player belongs to no club, which is how the
// tests below signal a removal or a departure.
QJsonObject club_reply(const QString& action, const QJsonObject& mine, const QJsonArray& rows = {},
                       const QJsonObject& detail = {}) {
  QJsonObject m{{"type", "clubs"},  {"ok", true},   {"message", ""}, {"notice", ""},
                {"action", action}, {"mine", mine}, {"rows", rows}};
  // The key is left out when there is no detail, so a plain list reply does not carry an empty
  // one.
  if (!detail.isEmpty()) m.insert("detail", detail);
  return m;
}

QJsonObject member(const QString& id, const QString& name, bool owner) {
  return {{"id", id}, {"nickname", name}, {"role", owner ? "Dono" : "Membro"}, {"weekly", 5}};
}

// The two members stay the same and only the ownership moves between the player and P2, with the
// roles swapped to match. The code is what chat and feed messages are compared with.
QJsonObject own_club(bool owner = true) {
  return {{"code", "K7QW2M"},
          {"name", "Os Dados"},
          {"owner", owner ? PID : QStringLiteral("P2")},
          {"count", 2},
          {"members", QJsonArray{member(PID, "Eu", owner), member("P2", "Rui", !owner)}},
          {"feed", QJsonArray{}},
          {"chat", QJsonArray{}}};
}

QJsonObject detail(int count, bool is_public, bool requested) {
  return {{"code", "A2B3C4"},       {"name", "Leões"},    {"count", count},         {"public", is_public},
          {"requested", requested}, {"is_member", false}, {"members", QJsonArray{}}};
}

TEST_F(CompetitionTest, FiveLettersInABurstSendOneListAfterTheLast) {
  auto* s = open_key<ClubsScreen>("clubs");
  ASSERT_TRUE(s);
  const qsizetype before = sent_of("clubs").size();
  // Typed, as a person types: one letter every 0.06 s.
  for (const char* t : {"a", "b", "c", "d", "e"}) {
    // No wait before the first letter, so the four gaps add up to 0.24 s. A delay counted from the
    // first letter would have run out during the 0.3 s wait below, 0.54 s in; each letter must
    // restart it.
    if (*t != 'a') frames_for(0.06);
    s->filter_field()->insert_text_at_caret(QString::fromLatin1(t));
  }
  frames_for(0.3);
  EXPECT_EQ(sent_of("clubs").size(), before) << "0.3 s after the last letter: not yet";
  // Brings the pause to 0.4 s after the last letter. The two waits together hold the delay between
  // 0.3 and 0.4 s.
  frames_for(0.1);
  ASSERT_EQ(sent_of("clubs").size(), before + 1);
  EXPECT_EQ(sent_of("clubs").last().value("action").toString(), "list");
  EXPECT_EQ(sent_of("clubs").last().value("query").toString(), "abcde");
}

TEST_F(CompetitionTest, TheDetailShowsTheJoinButtonsByFullnessAccessAndRequest) {
  auto* s = open_key<ClubsScreen>("clubs");
  ASSERT_TRUE(s);
  // Fifty members is full and hides both buttons, while 49 still allows joining. A pending request
  // offers the cancel button only for a private club; a public one keeps "ENTRAR" even when
  // requested.
  struct {
    const char* what;
    QJsonObject d;
    bool enter;
    bool cancel;
  } cases[] = {{"full", detail(50, true, false), false, false},
               {"private, requested", detail(10, false, true), false, true},
               {"public, requested", detail(10, true, true), true, false},
               {"private, not asked", detail(49, false, false), true, false}};
  for (const auto& c : cases) {
    // The search is limited to the dialog just opened, so buttons left from an earlier case cannot
    // match.
    rt::Control* dim = s->open_detail(c.d);
    frame();
    EXPECT_EQ(find_control_by_text(dim, "ENTRAR") != nullptr, c.enter) << c.what;
    EXPECT_EQ(find_control_by_text(dim, "CANCELAR O PEDIDO") != nullptr, c.cancel) << c.what;
  }
}

TEST_F(CompetitionTest, TheHiddenClubsScreenDrawsOnlyFromItsOwnRepliesAndToastsOnce) {
  auto* s = open_key<ClubsScreen>("clubs");
  ASSERT_TRUE(s);
  const QJsonArray filtered{QJsonObject{{"code", "K7QW2M"}, {"name", "Os Dados"}, {"mine", true}}};
  server(club_reply("list", own_club(), filtered));
  frame();
  ASSERT_EQ(s->club_rows().size(), 1);
  s->open_home();
  frame();
  auto* home = qobject_cast<ClubHomeScreen*>(app->top_screen());
  ASSERT_TRUE(home);
  // The home screen's list reply has no filter: the hidden list keeps its own rows.
  const QJsonArray all{filtered[0], QJsonObject{{"code", "Z"}, {"name", "Outro"}}};
  // The refused reply still carries two rows. If the hidden screen took them, its list would grow
  // from one row to two.
  QJsonObject refused = club_reply("list", own_club(), all);
  refused["ok"] = false;
  refused["message"] = "Não pertences a nenhum clube.";
  server(refused);
  frame();
  EXPECT_EQ(s->rows().size(), 1);
  EXPECT_EQ(s->mine().value("code").toString(), "K7QW2M");
  EXPECT_EQ(toasts().count("Não pertences a nenhum clube."), 1) << "toasted by the screen on top only";
  ASSERT_TRUE(app->toast_layer);
  for (rt::Node* c : app->toast_layer->children()) {
    if (c->get_meta("text").toString() == "Não pertences a nenhum clube.") {
      EXPECT_EQ(c->get_meta("color").value<QColor>(), ui::UIKit::RED);
    }
  }
}

TEST_F(CompetitionTest, OnlyTheOwnerSeesRemovalAndOnlyUnderOtherMembers) {
  start_app();
  go_online();
  for (const bool owner : {true, false}) {
    // The club and the tab are set before the screen is handed to the app. After the move the
    // unique_ptr is empty, so the raw pointer is used, and only until back() closes the screen.
    auto home = std::make_unique<ClubHomeScreen>();
    home->club = own_club(owner);
    home->tab = "members";
    ClubHomeScreen* raw = home.get();
    app->open(std::move(home));
    frame();
    EXPECT_EQ(find_control_by_text(raw, "Remover Rui") != nullptr, owner);
    EXPECT_EQ(find_control_by_text(raw, "Remover Eu"), nullptr) << "never the owner's own row";
    EXPECT_EQ(raw->tab_keys().contains("requests"), owner);
    app->back();
    frame();
  }
}

TEST_F(CompetitionTest, ChatAndFeedOfAnotherClubChangeNothing) {
  start_app();
  go_online();
  auto home = std::make_unique<ClubHomeScreen>();
  home->club = own_club();
  home->tab = "chat";
  ClubHomeScreen* raw = home.get();
  app->open(std::move(home));
  frame();
  const QJsonObject entry{{"t", 1767225600}, {"pid", "P2"}, {"nick", "Rui"}, {"text", "olá"}};
  server({{"type", "club_chat"}, {"code", "OTHER1"}, {"entry", entry}});
  server({{"type", "club_feed"}, {"code", "OTHER1"}, {"entry", entry}});
  EXPECT_TRUE(raw->club.value("chat").toArray().isEmpty());
  EXPECT_TRUE(raw->club.value("feed").toArray().isEmpty());
  // The entry is the same as in the two ignored messages; only the club code differs, and now one
  // chat line is added.
  server({{"type", "club_chat"}, {"code", "K7QW2M"}, {"entry", entry}});
  EXPECT_EQ(raw->club.value("chat").toArray().size(), 1);
  // The timestamp is a whole multiple of 86400, so it falls on midnight UTC. The second argument
  // shifts it by one hour, giving 01:00.
  EXPECT_EQ(ClubHomeScreen::bubble_time(1767225600, 1), "01/01 01:00");
}

TEST_F(CompetitionTest, ARemovalWhileAScreenIsOnTopLeavesThatScreenInPlace) {
  auto* clubs = open_key<ClubsScreen>("clubs");
  ASSERT_TRUE(clubs);
  server(club_reply("list", own_club()));
  clubs->open_home();
  frame();
  auto* home = qobject_cast<ClubHomeScreen*>(app->top_screen());
  ASSERT_TRUE(home);
  // Registers a key for a screen outside the clubs, so that the home screen sits in the middle of
  // the stack when the removal arrives.
  register_counting("match_stand_in");
  app->open_screen("match_stand_in");
  frame();
  rt::Node* over = app->top_screen();
  const size_t depth = app->stack().size();
  // Removed by the owner: the next reply has no own club.
  server(club_reply("list", QJsonObject{}));
  frame();
  EXPECT_EQ(app->top_screen(), over) << "the screen above stays on top";
  // Exactly one screen leaves: the home, taken from beneath the top one. Simply going back would
  // have closed the wrong screen.
  EXPECT_EQ(app->stack().size(), depth - 1);
  EXPECT_TRUE(over->is_inside_tree());
  const std::vector<rt::Node*> now = app->stack();
  EXPECT_EQ(std::count(now.begin(), now.end(), static_cast<rt::Node*>(clubs)), 1);
  // The home may already be destroyed here, so its pointer is only compared and not dereferenced.
  EXPECT_EQ(std::count(now.begin(), now.end(), static_cast<rt::Node*>(home)), 0);
  // As the top, it behaves as back(): the clubs screen shows again.
  app->back();
  frame();
  // The removal reply left the player without a club, so an own club is delivered again before the
  // home is reopened.
  server(club_reply("list", own_club()));
  clubs->open_home();
  frame();
  // This time the home is itself on top when the empty own club arrives, so closing it has to
  // uncover the clubs screen and make it visible.
  server(club_reply("leave", QJsonObject{}));
  frame();
  EXPECT_EQ(app->top_screen(), clubs);
  EXPECT_TRUE(clubs->is_visible());
}

}  // namespace
}  // namespace zbk::test
