/*
 * Runs the private-table screen inside a started app, feeds it server messages and checks what the
 * client sends back, the toasts, the analytics names and the visible controls. A test calls
 * `open()` before it touches `screen`, then pushes rooms with `push_room()` or acts through
 * `tap()` and the screen's own methods. Sent messages pile up over a whole test, so the checks
 * compare totals or the growth since an earlier count. Rooms are built by `member()` and
 * `table()`, and a room is the client's own to start when its `host` is `me()`.
 */
#include "ui/screens/friends/friends_screen.h"

#include <QJsonArray>

#include "game/screen/result_row.h"
#include "game/sources/net_match_source.h"
#include "runtime/line_edit.h"
#include "support/fake_clipboard.h"
#include "kit/dialogs.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// `arm` goes into the record when it is 0 or more. The default of -1 leaves the key out
// altogether, which is not the same as sending arm 0.
QJsonObject member(const QString& id, const QString& name, bool online = true, int arm = -1) {
  QJsonObject m{{"player_id", id}, {"nickname", name}, {"avatar", 2}, {"badges", QJsonArray{}}, {"online", online}};
  if (arm >= 0) m.insert("arm", arm);
  return m;
}

// Four pieces, the world loop on and entry 0 are fixed here. The settings text checked in the
// waiting-room test spells out these values, so changing one of them changes that text too.
QJsonObject table(const QString& code, const QString& host, int seats, bool team, const QJsonArray& members) {
  return {{"code", code}, {"host", host},       {"players_max", seats}, {"team", team},
          {"pieces", 4},  {"world_loop", true}, {"entry", 0},           {"members", members}};
}

class FriendsScreenTest : public OnlineFixture {
 protected:
  // Connecting comes before the screen is built, so a screen opened the default way starts online
  // and asks for its table at once. The cast gives null when another screen is on top, which the
  // `ASSERT_TRUE(screen)` lines catch.
  FriendsScreen* open(const QJsonObject& fields = {}, bool online = true) {
    start_app();
    if (online) go_online();
    app->open_screen("friends", fields);
    frame();
    screen = qobject_cast<FriendsScreen*>(app->top_screen());
    return screen;
  }
  // A table record the server pushes, with this client as host when `mine`.
  void push_room(const QJsonObject& room) { server({{"type", "room_update"}, {"room", room}}); }
  QString me() const { return net->player_id; }
  QStringList seat_texts() const {
    QStringList out;
    for (rt::Node* c : screen->seat_list()->children()) {
      auto* row = qobject_cast<ResultRow*>(c);
      // A row queued for deletion can still hang under the list when the new rows are there.
      // Counting it would mix the seats of the former update with the current ones.
      if (row && !row->is_queued_for_deletion()) out << row->player_name + " | " + row->right_text;
    }
    return out;
  }
  // A press and release at the centre of the control reading `text` under `root`.
  bool tap(rt::Node* root, const QString& text) {
    // False means no control reads that text. True means the press and release were dispatched,
    // not that the control acted on them, so callers check the effect separately.
    rt::Control* c = find_control_by_text(root, text);
    if (!c) return false;
    scroll_into_view(c);
    frame();
    // The centre is read after the frame that follows the scrolling. A position taken earlier
    // would aim the press at where the control used to be.
    const QPointF at = c->global_rect().center();
    tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
    tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
    frame();
    return true;
  }
  // Borrowed from the app. Going home and opening the screen again builds another one, so a test
  // that does this must fetch the pointer anew before using it.
  FriendsScreen* screen = nullptr;
};

TEST_F(FriendsScreenTest, JoinCodeTakesLinksAndChecksOnlyTheLength) {
  open();
  ASSERT_TRUE(screen);
  struct Case {
    const char* text;
    const char* sent;  // "" : refused with the toast
  };
  // The code is the part after "mesa/" or "MESA:" when there is one, otherwise the trimmed text,
  // and it is sent in capitals: "  zx9k2 " becomes "ZX9K2". "ABCD" has four characters instead of
  // five, so it gives one toast and no message.
  const Case cases[] = {
      {"https://jogo.example/mesa/ab3k9", "AB3K9"},
      {"ABCD", ""},
      {"abc1e", "ABC1E"},  // the code alphabet lacks 1: typed codes are not checked against it
      {"  zx9k2 ", "ZX9K2"},
      {"Entra: MESA: qq7pp já!", "QQ7PP"},
  };
  for (const Case& c : cases) {
    const int before = sent_of("room_join").size();
    const int toasts_before = toasts().count(FriendsScreen::BAD_CODE_TOAST);
    screen->join_code(QString::fromUtf8(c.text));
    const QList<QJsonObject> joins = sent_of("room_join");
    if (QString(c.sent).isEmpty()) {
      EXPECT_EQ(joins.size(), before) << c.text;
      EXPECT_EQ(toasts().count(FriendsScreen::BAD_CODE_TOAST), toasts_before + 1) << c.text;
    } else {
      // Fatal on purpose: `last()` in the next line needs a list that is not empty.
      ASSERT_EQ(joins.size(), before + 1) << c.text;
      EXPECT_EQ(joins.last().value("code").toString(), c.sent) << c.text;
      EXPECT_TRUE(joins.last().contains("skins"));
    }
  }
}

TEST_F(FriendsScreenTest, OfflineJoinConnectsAndSendsOneJoinAfterTheWelcome) {
  open({}, false);
  ASSERT_TRUE(screen);
  EXPECT_TRUE(screen->offline_box()->is_visible());
  // Offline, the code is already cut out and put in capitals here, kept in `_pending_join`, and
  // the connection attempt starts. No toast appears, since waiting for the connection is not an
  // error.
  screen->join_code("ab3k9");
  EXPECT_EQ(screen->_pending_join, "AB3K9");
  EXPECT_TRUE(toasts().isEmpty());
  ASSERT_FALSE(sockets.lines.empty()) << "it started connecting";
  sockets.last().open();
  // The tick lets the manager act on the opened socket. An open socket is not enough for a join:
  // the server has not said welcome yet.
  net->tick(clock.monotonic_ms());
  EXPECT_TRUE(sent_of("room_join").isEmpty()) << "not before the welcome";
  server(welcome_msg());
  // Two frames pass before the count, so a join that was repeated on the following frame would
  // show up as a second message.
  frame();
  frame();
  const QList<QJsonObject> joins = sent_of("room_join");
  ASSERT_EQ(joins.size(), 1);
  EXPECT_EQ(joins[0].value("code").toString(), "AB3K9");
  EXPECT_TRUE(screen->_pending_join.isEmpty());
  EXPECT_TRUE(sent_of("room_resume").isEmpty()) << "a pending join holds the resume back";
  EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(FriendsScreenTest, ABuiltScreenAsksForItsTableAndAJoinCodeFieldJoinsOnce) {
  open();
  EXPECT_EQ(sent_of("room_resume").size(), 1);
  app->home();
  frame();
  // The field goes through the same extraction as typed text: "MESA/KK7PQ" is sent as "KK7PQ". The
  // resume total stays at the 1 from the first opening, so this second screen sent none.
  app->open_screen("friends", {{"join_code", "MESA/KK7PQ"}});
  frame();
  EXPECT_EQ(sent_of("room_resume").size(), 1) << "a join holds the resume back";
  ASSERT_EQ(sent_of("room_join").size(), 1);
  EXPECT_EQ(sent_of("room_join")[0].value("code").toString(), "KK7PQ");
}

TEST_F(FriendsScreenTest, TheStakeSentIsTheOneThePickerShows) {
  struct Case {
    qint64 coins;
    qint64 entry;
  };
  // Below the smallest stake only "Sem aposta"; with three affordable stakes the second of them.
  const Case cases[] = {{0, 0}, {499, 0}, {3000, 1000}};
  for (const Case& c : cases) {
    settings->set_value("coins", c.coins);
    // The first turn starts the app. Later turns go home and reopen the screen, because the stake
    // is to be chosen by a newly built screen from the balance just stored.
    if (!app) {
      open();
    } else {
      app->home();
      frame();
      app->open_screen("friends");
      frame();
      screen = qobject_cast<FriendsScreen*>(app->top_screen());
    }
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->entry, c.entry) << c.coins;
    EXPECT_EQ(screen->entry, screen->picker()->value) << c.coins;
    const int before = sent_of("room_create").size();
    // Pressing the button, not calling `create_table()`, also covers the way from the button to
    // the message. The three values must agree: the screen's `entry`, the picker's `value` and the
    // `entry` sent.
    ASSERT_TRUE(tap(screen, "CRIAR MESA"));
    const QList<QJsonObject> made = sent_of("room_create");
    ASSERT_EQ(made.size(), before + 1) << c.coins;
    EXPECT_EQ(made.last().value("entry").toInteger(), c.entry) << c.coins;
  }
}

TEST_F(FriendsScreenTest, CreateSendsTeamsAsFourAndRefusesAStakeAboveTheBalance) {
  settings->set_value("coins", 3000);
  // A `players` field of 22 means two against two. The server never sees 22: the message carries 4
  // players and `team` true.
  open({{"players", 22}, {"pieces", 3}});
  screen->world_loop = false;
  screen->create_table();
  const QList<QJsonObject> made = sent_of("room_create");
  ASSERT_EQ(made.size(), 1);
  EXPECT_EQ(made[0].value("players").toInt(), 4);
  EXPECT_TRUE(made[0].value("team").toBool());
  EXPECT_EQ(made[0].value("pieces").toInt(), 3);
  EXPECT_FALSE(made[0].value("world_loop").toBool());
  EXPECT_TRUE(made[0].contains("skins"));
  ASSERT_FALSE(analytics.props_of.empty());
  EXPECT_EQ(analytics.names.count("mode_selected"), 1);
  // The balance fell after the picker chose.
  settings->set_value("coins", 10);
  screen->create_table();
  EXPECT_EQ(sent_of("room_create").size(), 1);
  EXPECT_TRUE(toasts().contains("Moedas insuficientes"));
}

TEST_F(FriendsScreenTest, TheWaitingRoomShowsEverySeatAndTheStartRules) {
  open();
  // Three of the four seats are taken but only two members are connected. The start button counts
  // the connected ones, hence "INICIAR COM 2", while the empty seat still gets a row of its own.
  const QJsonArray members{member(me(), "Ana", true), member("P2", "Bruno", true), member("P3", "Carla", false, 3)};
  QJsonObject room = table("AB3K9", me(), 4, true, members);
  push_room(room);
  frame();
  EXPECT_TRUE(screen->waiting_room()->is_visible());
  EXPECT_FALSE(screen->create_box()->is_visible());
  EXPECT_EQ(screen->code_label()->text(), "AB3K9");
  EXPECT_EQ(screen->settings_label()->text(), "2 × 2 equipas · 4 peças · Girar o Mundo ON · entrada 0 moedas");
  EXPECT_EQ(seat_texts(), (QStringList{"Ana (anfitrião) | PRONTO", "Bruno | PRONTO", "Carla | FORA DA APP",
                                       "À espera de jogador... | "}));
  EXPECT_EQ(screen->start_button()->text(), "      INICIAR COM 2");
  EXPECT_TRUE(screen->start_button()->disabled()) << "a team table needs 3 connected";
  // The client is the host here, so the table counts as created. A table hosted by someone else
  // counts as `private_room_joined` instead.
  EXPECT_EQ(analytics.names.count("private_room_created"), 1);

  // The start rules by who is connected.
  struct Case {
    int seats;
    bool team;
    QList<bool> online;
    const char* label;
    bool enabled;
  };
  // Fewer than two connected means waiting, every seat connected gives "INICIAR PARTIDA", and a
  // number in between is named in the label. In the second case two members sit at the table but
  // one is away, so it still waits. A team table with three connected is enabled because the start
  // then offers to play without teams.
  const Case cases[] = {
      {2, false, {true}, "À ESPERA DE JOGADORES", false},
      {2, false, {true, false}, "À ESPERA DE JOGADORES", false},
      {2, false, {true, true}, "INICIAR PARTIDA", true},
      {4, false, {true, true, true}, "INICIAR COM 3", true},
      {4, true, {true, true, true}, "INICIAR COM 3", true},
      {4, true, {true, true, true, true}, "INICIAR PARTIDA", true},
      {3, false, {true, true, true}, "INICIAR PARTIDA", true},
  };
  for (const Case& c : cases) {
    QJsonArray ms;
    for (int i = 0; i < c.online.size(); ++i) ms << member(QString("M%1").arg(i), "x", c.online[i]);
    const QJsonObject r = table("X", "M0", c.seats, c.team, ms);
    // Both rules are static and take the room record, so these cases need no push. The label has
    // six leading spaces, which the expected text adds back.
    EXPECT_EQ(FriendsScreen::start_label(r), QString("      ") + QString::fromUtf8(c.label));
    EXPECT_EQ(FriendsScreen::start_enabled(r), c.enabled) << c.label;
  }
}

TEST_F(FriendsScreenTest, StartingATeamTableByHowManyAreConnected) {
  open();
  // Puts the client in the first seat as host and fills up with connected guests, so `connected`
  // is also the number of members.
  const auto team_of = [&](int connected) {
    QJsonArray ms{member(me(), "Ana")};
    for (int i = 1; i < connected; ++i) ms << member(QString("P%1").arg(i), "x");
    return table("TT4AB", me(), 4, true, ms);
  };
  push_room(team_of(2));
  EXPECT_TRUE(screen->start_button()->disabled());
  push_room(team_of(3));
  // With three connected on a team table the start opens a question first and sends nothing.
  // Accepting it turns the teams off through `room_rules`, keeping four seats, and sends
  // `room_start` as well.
  screen->start_match();
  ASSERT_TRUE(screen->three_dialog());
  EXPECT_TRUE(sent_of("room_start").isEmpty());
  ASSERT_TRUE(tap(screen->three_dialog(), "COMEÇAR COM 3"));
  const QList<QJsonObject> rules = sent_of("room_rules");
  ASSERT_EQ(rules.size(), 1);
  EXPECT_EQ(rules[0].value("players").toInt(), 4);
  EXPECT_FALSE(rules[0].value("team").toBool());
  ASSERT_EQ(sent_of("room_start").size(), 1);
  EXPECT_EQ(sent_of("room_start")[0].value("code").toString(), "TT4AB");
  push_room(team_of(4));
  screen->start_match();
  EXPECT_EQ(sent_of("room_start").size(), 2) << "four: at once";
  // A member is not the host: no start, no rules.
  QJsonObject guest = team_of(4);
  // Hiding the buttons is not relied on alone: `start_match()` and `open_rules()` are called
  // directly too and must do nothing for a guest.
  guest.insert("host", "P1");
  push_room(guest);
  EXPECT_FALSE(screen->start_button()->is_visible());
  EXPECT_FALSE(screen->rules_button()->is_visible());
  screen->start_match();
  screen->open_rules();
  EXPECT_EQ(sent_of("room_start").size(), 2);
  EXPECT_FALSE(screen->rules_dialog());
}

TEST_F(FriendsScreenTest, TheRulesDialogOffersNoSeatCountBelowTheMembers) {
  open();
  push_room(table("RR3AB", me(), 4, false, {member(me(), "Ana"), member("P2", "B"), member("P3", "C")}));
  screen->open_rules();
  ASSERT_TRUE(screen->rules_dialog());
  // Three members are seated, so two seats cannot be offered. The search matches whole texts,
  // otherwise the "2 × 2 equipas" choice in the same dialog would be found here.
  EXPECT_EQ(find_control_by_text(screen->rules_dialog(), "2"), nullptr);
  ASSERT_NE(find_control_by_text(screen->rules_dialog(), "3"), nullptr);
  ASSERT_NE(find_control_by_text(screen->rules_dialog(), "4"), nullptr);
  // Three seats turn teams off; teams set four seats.
  ASSERT_TRUE(tap(screen->rules_dialog(), "2 × 2 equipas"));
  frame();
  ASSERT_TRUE(tap(screen->rules_dialog(), "GUARDAR"));
  const QList<QJsonObject> rules = sent_of("room_rules");
  ASSERT_EQ(rules.size(), 1);
  EXPECT_EQ(rules[0].value("players").toInt(), 4);
  EXPECT_TRUE(rules[0].value("team").toBool());
  frame();
  screen->open_rules();
  ASSERT_TRUE(tap(screen->rules_dialog(), "3"));
  ASSERT_TRUE(tap(screen->rules_dialog(), "GUARDAR"));
  ASSERT_EQ(sent_of("room_rules").size(), 2);
  EXPECT_EQ(sent_of("room_rules")[1].value("players").toInt(), 3);
  EXPECT_FALSE(sent_of("room_rules")[1].value("team").toBool());
}

TEST_F(FriendsScreenTest, ErrorsToastTheTableTextElseANonEmptyMessageElseTheCode) {
  open();
  struct Case {
    QJsonObject msg;
    const char* toast;
  };
  // A code with a text of its own wins over the server's message, as "room_full" shows. An unknown
  // code shows the message, and an empty or absent message falls back to the bare code.
  const Case cases[] = {
      {{{"type", "error"}, {"code", "room_full"}, {"message", "reservada para o programa"}}, "A mesa está cheia"},
      {{{"type", "error"}, {"code", "in_tournament"}, {"message", "Estás num torneio: espera pela tua mesa."}},
       "Estás num torneio: espera pela tua mesa."},
      {{{"type", "error"}, {"code", "odd_code"}, {"message", ""}}, "odd_code"},
      {{{"type", "error"}, {"code", "odd_code"}}, "odd_code"},
      {{{"type", "error"}, {"code", "invite_limit"}, {"message", ""}}, "Chegaste ao limite de convites por hora"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FriendsScreen::error_toast(c.msg), QString::fromUtf8(c.toast));
    server(c.msg);
    EXPECT_TRUE(toasts().contains(QString::fromUtf8(c.toast))) << c.toast;
  }
  EXPECT_FALSE(toasts().contains("")) << "never an empty toast";
  // A covered screen shows nothing.
  app->open_screen("online");
  frame();
  const int shown = toasts().size();
  server({{"type", "error"}, {"code", "room_not_found"}, {"message", ""}});
  // The growth must equal the number of toasts with this text, and the next check sets that number
  // to 0. A toast with the bare code would make the left side 1 and the right side 0.
  EXPECT_EQ(toasts().size() - shown, toasts().count("Mesa não encontrada"));
  EXPECT_FALSE(toasts().contains("Mesa não encontrada"));
}

TEST_F(FriendsScreenTest, LeavingWhileReconnectingIsSentAfterTheNextWelcome) {
  open();
  push_room(table("LV5AB", me(), 2, false, {member(me(), "Ana"), member("P2", "B")}));
  sockets.last().close();
  const size_t lines = sockets.lines.size();
  // The retry comes after a delay, so frames run until the manager dials again. The limit of 600
  // makes a retry that never comes end in the assertion below instead of a hang.
  for (int i = 0; i < 600 && net->status() != NetworkManager::CONNECTING; ++i) frame();
  ASSERT_EQ(net->status(), NetworkManager::CONNECTING);
  ASSERT_EQ(sockets.lines.size(), lines + 1);
  EXPECT_TRUE(screen->waiting_room()->is_visible()) << "kept while reconnecting";
  EXPECT_TRUE(screen->reconnect_label()->is_visible());
  EXPECT_TRUE(screen->start_button()->disabled());
  // Without a connection the table is dropped on the screen at once, and its code is kept in
  // `unsent_leave()` until the next welcome can carry it to the server.
  screen->leave_table();
  EXPECT_FALSE(screen->in_table());
  EXPECT_FALSE(screen->waiting_room()->is_visible());
  EXPECT_EQ(screen->unsent_leave(), "LV5AB");
  // The connection comes back.
  sockets.last().open();
  net->tick(clock.monotonic_ms());
  server(welcome_msg());
  const QList<QJsonObject> leaves = sent_of("room_leave");
  ASSERT_EQ(leaves.size(), 1);
  EXPECT_EQ(leaves[0].value("code").toString(), "LV5AB");
  EXPECT_TRUE(screen->unsent_leave().isEmpty());
  // An update of the table left, sent before the server read the leave, is not taken back.
  push_room(table("LV5AB", me(), 2, false, {member(me(), "Ana"), member("P2", "B")}));
  EXPECT_FALSE(screen->in_table());
  // The kept code was cleared when the leave went out, so another welcome finds nothing to send.
  server(welcome_msg());
  EXPECT_EQ(sent_of("room_leave").size(), 1) << "sent once";
}

TEST_F(FriendsScreenTest, ClosedNoneAndPrivateStartEndTheTable) {
  open();
  const QJsonObject room = table("CL5AB", me(), 2, false, {member(me(), "Ana"), member("P2", "B")});
  // "room_none" with no table held changes nothing: the create box stays.
  server({{"type", "room_none"}});
  EXPECT_TRUE(screen->create_box()->is_visible());
  push_room(room);
  server({{"type", "room_closed"}});
  EXPECT_FALSE(screen->in_table());
  EXPECT_TRUE(toasts().contains("A mesa foi fechada"));
  EXPECT_TRUE(screen->create_box()->is_visible());
  push_room(room);
  EXPECT_EQ(analytics.names.count("private_room_created"), 2) << "each table taken anew counts";
  server({{"type", "room_none"}});
  EXPECT_FALSE(screen->in_table());
  // A start of another mode, or with no table, is not this screen's.
  server(start_msg("private", "M0"));
  frame();
  EXPECT_EQ(analytics.names.count("match_started"), 0);
  // The shell opened that start itself; back to a fresh table screen.
  app->home();
  frame();
  app->open_screen("friends");
  frame();
  screen = qobject_cast<FriendsScreen*>(app->top_screen());
  ASSERT_TRUE(screen);
  push_room(room);
  // A table is held now, yet a start of mode "online" neither ends it nor changes the top screen.
  // The "private" start below does both, with no frame in between.
  server(start_msg("online", "M1"));
  EXPECT_TRUE(screen->in_table());
  EXPECT_EQ(app->top_screen(), screen);
  server(start_msg("private", "M2"));
  EXPECT_FALSE(screen->in_table());
  EXPECT_EQ(analytics.names.count("match_started"), 1);
  ASSERT_TRUE(match_screen()) << "the match opens at once";
  auto* src = qobject_cast<NetMatchSource*>(match_screen()->source);
  ASSERT_TRUE(src);
  EXPECT_EQ(src->mode, "private");
  EXPECT_EQ(src->match_id, "M2");
}

TEST_F(FriendsScreenTest, FriendPollEveryFiveSecondsOnlyWhenVisibleOnlineAndWithoutTable) {
  open();
  // The polls are counted from here. After 4.9 s none is due, and 0.15 s more passes the
  // five-second mark, at 5.05 s.
  const int base = sent_of("friends_list").size();  // the connection's own ask at the welcome
  frames_for(4.9);
  EXPECT_EQ(sent_of("friends_list").size(), base);
  frames_for(0.15);
  EXPECT_EQ(sent_of("friends_list").size(), base + 1);
  server({{"type", "friends_changed"}});
  EXPECT_EQ(sent_of("friends_list").size(), base + 2) << "at once";
  push_room(table("FP5AB", me(), 2, false, {member(me(), "Ana")}));
  frames_for(5.05);
  EXPECT_EQ(sent_of("friends_list").size(), base + 2) << "not while a table is held";
  // The table is given up first, so that being covered is the one thing left that can hold the
  // poll back.
  screen->leave_table();
  app->open_screen("online");
  frames_for(5.05);
  EXPECT_EQ(sent_of("friends_list").size(), base + 2) << "not while covered";
}

TEST_F(FriendsScreenTest, RemovingTheScreenWithATableSaysItStaysOpen) {
  open();
  push_room(table("ST5AB", "P2", 2, false, {member("P2", "Bia"), member(me(), "Ana")}));
  EXPECT_EQ(analytics.names.count("private_room_joined"), 1);
  // Going back does not leave the table. The toast names its code so the player knows the seat is
  // still held.
  app->back();
  frame();
  EXPECT_TRUE(toasts().contains("A tua mesa ST5AB continua aberta"));
}

TEST_F(FriendsScreenTest, PasteFindsACodeInTheCopiedText) {
  open();
  testing::FakeClipboard board;
  screen->clipboard = &board;
  // The code is found in the middle of a sentence, after "/join/" as well as after "/mesa/", and
  // lands in the field in capitals with the caret behind its fifth character.
  board.text = "vem jogar: https://jogo.example/join/ab3k9 até já";
  screen->paste_code();
  EXPECT_EQ(screen->code_field()->text(), "AB3K9");
  EXPECT_EQ(screen->code_field()->caret(), 5);
  EXPECT_TRUE(toasts().contains("Código colado: carrega em ENTRAR"));
  EXPECT_TRUE(sent_of("room_join").isEmpty()) << "the join waits for ENTRAR";
  board.text = "nada aqui";
  // The clipboard now answers later. The failure toast may not come before `answer()`, and a text
  // without a code must leave the field as it was.
  board.deferred = true;
  screen->paste_code();
  EXPECT_FALSE(toasts().contains("Não encontrei um código de mesa no que copiaste"));
  board.answer();
  EXPECT_TRUE(toasts().contains("Não encontrei um código de mesa no que copiaste"));
  EXPECT_EQ(screen->code_field()->text(), "AB3K9");
}

}  // namespace
}  // namespace zbk::test
