/*
 * Drives the tournament screen by feeding it server messages and checking what it shows and what
 * it sends back. Small builders make JSON records, tables and results; the fixture opens the
 * screen, delivers those objects as list replies or updates, and reads the requests the client
 * sent. A typical test opens the screen, opens a tournament by id, pushes a record for that id and
 * then presses buttons by their caption. Rules that need no window, such as the status line, the
 * action row, code parsing and zoom steps, are checked directly through static functions over
 * tables of cases. The notices that appear over other screens are tested without opening this
 * screen at all.
 */
#include "ui/screens/tournament/tournament_screen.h"

#include <QJsonArray>
#include <QUrl>
#include <QUrlQuery>

#include "kit/dialogs.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "support/fake_clipboard.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

using Action = TournamentScreen::Action;

// The argument order is id, then nickname. Screen texts show the nickname, while lookups such as
// the champion or the player's own seat go by player_id.
QJsonObject entrant(const QString& id, const QString& name, const QString& country = "PT") {
  return {{"player_id", id}, {"nickname", name}, {"avatar", 1}, {"country", country}, {"skins", QJsonObject{}}};
}

// The nickname is derived from the id, so "A" becomes "Nick A"; the seat lines and the podium text
// expected further down rely on that form.
QJsonArray entrants(const QStringList& ids) {
  QJsonArray out;
  for (const QString& id : ids) out.append(entrant(id, "Nick " + id));
  return out;
}

// A tournament record as the server sends it, seen by this client (PID).
QJsonObject record(const QString& id, const QString& status, const QJsonObject& extra = {}) {
  // The defaults feed the expected texts: registered 3 and size 16 give "3/16 jogadores", public
  // gives "público", and the first 16 characters of seed_hash appear in the draw line. Changing
  // one here breaks tests far below.
  QJsonObject t{{"id", id},
                {"code", "K7M2QX"},
                {"name", "Taça GRANDE"},
                {"organizer_name", "Rita"},
                {"size", 16},
                {"public", true},
                {"status", status},
                {"registered", 3},
                {"joined", false},
                {"seed_hash", "0123456789abcdef0123456789abcdef"},
                {"players", entrants({"A", "B", "C"})},
                {"checked_in", QJsonArray{}},
                {"is_organizer", false},
                {"checked", false}};
  // insert() replaces the value of a key that is already there, so extra can override a default,
  // for example joined from false to true, as well as add keys the base record lacks, such as
  // rounds or my_table.
  for (auto it = extra.begin(); it != extra.end(); ++it) t.insert(it.key(), it.value());
  return t;
}

// The 3 spectators are the number in the "ASSISTIR (3)" button. The ready list starts empty,
// meaning nobody has confirmed, and extra overrides it in the ready check cases.
QJsonObject table(const QString& id, const QString& status, const QStringList& players, const QJsonObject& extra = {}) {
  QJsonObject t{
      {"id", id}, {"status", status}, {"players", entrants(players)}, {"spectators", 3}, {"ready", QJsonArray{}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) t.insert(it.key(), it.value());
  return t;
}

// The order of the ids carries meaning in a final: the first is the champion and the second the
// runner-up. In other rounds both have simply advanced.
QJsonObject decided(const QStringList& qualified, bool walkover = false) {
  QJsonArray q;
  for (const QString& id : qualified) q.append(id);
  return {{"qualified", q}, {"walkover", walkover}};
}

class TournamentScreenTest : public OnlineFixture {
 protected:
  // With online false the app starts without a connection, for tests that bring it up later. The
  // cast gives null when the top screen is not a TournamentScreen, which is why callers assert the
  // pointer before using it.
  TournamentScreen* open(bool online = true) {
    start_app();
    if (online) go_online();
    app->open_screen("tournament");
    frame();
    screen = qobject_cast<TournamentScreen*>(app->top_screen());
    return screen;
  }
  // The base reply carries no "sizes" key on purpose, since a missing list and an empty one are
  // treated differently by the screen. Pass the key in extra to test either an empty or a filled
  // list.
  void list_reply(const QJsonObject& extra = {}) {
    QJsonObject m{{"type", "tournament_list"}, {"tournaments", QJsonArray{}}, {"can_create", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
    server(m);
    frame();
  }
  // The update names no target beyond the record's own id and code; the screen decides from those
  // whether the record concerns it. The frame afterwards lets the redraw happen before a test
  // looks for texts.
  void push(const QJsonObject& t) {
    server({{"type", "tournament_update"}, {"tournament", t}});
    frame();
  }
  QString status() const { return screen->status_label()->text(); }
  // Ids are kept in sending order and duplicates are not removed, so comparing the whole list also
  // shows that no subscription was ended twice.
  QStringList unsubscribed() const {
    QStringList ids;
    for (const QJsonObject& m : sent_of("tournament_unsubscribe")) ids << m.value("id").toString();
    return ids;
  }
  // The create request the dialog sends when CRIAR is pressed untouched.
  QJsonObject create_untouched() {
    // EXPECT is used here because the ASSERT macros return without a value and so cannot stand in
    // a function that returns an object. If nothing was sent the result is an empty object, and
    // the caller's checks on size then fail.
    screen->open_create_dialog();
    frame();
    EXPECT_TRUE(press("CRIAR"));
    frame();
    const QList<QJsonObject> sent = sent_of("tournament_create");
    return sent.isEmpty() ? QJsonObject() : sent.last();
  }
  // Null until open() has run. It is a plain pointer to a screen the app shows, so after
  // app->back() a test reads the sent messages instead of this pointer.
  TournamentScreen* screen = nullptr;
};

// ---------------------------------------------------------------- the list and the dialog

TEST_F(TournamentScreenTest, TheListReplySetsTheSizesTheDialogOffers) {
  open();
  ASSERT_TRUE(screen);
  // Opening the screen asks for the list by itself, exactly once, and the loading text stays until
  // a reply comes.
  EXPECT_EQ(sent_of("tournament_list").size(), 1);
  EXPECT_EQ(status(), "A carregar…");
  // Without "sizes": 16, 32 and 64 stay, the first preselected.
  list_reply();
  EXPECT_EQ(screen->_sizes, (QList<int>{16, 32, 64}));
  EXPECT_TRUE(screen->_can_create);
  EXPECT_EQ(status(), TournamentScreen::EMPTY_TEXT);
  EXPECT_TRUE(shows_text(screen, "CRIAR TORNEIO"));
  QJsonObject sent = create_untouched();
  EXPECT_EQ(sent.value("size").toInt(), 16);
  // The fallback passed to toBool is the opposite of the expected value, here and for "play", so a
  // request that omits the key fails rather than passing by default.
  EXPECT_EQ(sent.value("public").toBool(true), false);
  EXPECT_EQ(sent.value("play").toBool(false), true);
  EXPECT_EQ(sent.value("name").toString(), "");
  EXPECT_FALSE(screen->create_dialog() && screen->create_dialog()->is_visible()) << "closed by its button";
  // Offered sizes replace them; an empty list preselects 16.
  list_reply({{"sizes", QJsonArray{32, 64}}});
  // The preselected size is the first one offered, so 32 here and not the former default of 16.
  EXPECT_EQ(create_untouched().value("size").toInt(), 32);
  list_reply({{"sizes", QJsonArray{}}});
  // An empty list is stored as it came and does not bring back 16, 32 and 64; the 16 in the next
  // request is the dialog's own fallback.
  EXPECT_TRUE(screen->_sizes.isEmpty());
  EXPECT_EQ(create_untouched().value("size").toInt(), 16);
  // Not allowed to create: no button.
  list_reply({{"can_create", false}});
  EXPECT_FALSE(shows_text(screen, "CRIAR TORNEIO"));
}

// The request is held back rather than lost: once the connection is up the screen asks for the
// list without the player doing anything.
TEST_F(TournamentScreenTest, OfflineTheListSaysSoAndSendsNothingUntilTheConnectionComesUp) {
  open(false);
  ASSERT_TRUE(screen);
  EXPECT_EQ(status(), TournamentScreen::OFFLINE_TEXT);
  // The first half short-circuits, so sent_of() is consulted only when some connection line
  // exists.
  EXPECT_TRUE(sockets.lines.empty() || sent_of("tournament_list").isEmpty());
  go_online();
  frame();
  EXPECT_EQ(sent_of("tournament_list").size(), 1);
}

// ---------------------------------------------------------------- codes

TEST_F(TournamentScreenTest, APastedTextGivesTheCodeStandingAloneAndTheInvitesOwnCode) {
  // A code is six characters from a limited alphabet, found in any case and returned in capitals.
  // Neighbouring letters or digits disqualify a match, so the K7M2QX inside the eight characters
  // of XK7M2QXY gives nothing, and the seven of ABCDEFG are not cut down to six.
  struct Case {
    const char* text;
    const char* code;  // "" : none
  };
  const Case cases[] = {
      {"entra no XK7M2QXY já", ""},             // inside a longer word
      {"o código é k7m2qx, até já", "K7M2QX"},  // standalone, any case
      {"ABCDE1 não: tem um 1", ""},             // 1 is not of the alphabet
      {"ABCDEFG e depois HJK234", "HJK234"},    // the first standalone six wins
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TournamentScreen::code_from_text(QString::fromUtf8(c.text)), c.code) << c.text;
  // The app's own invite of a tournament whose name holds a six-letter word.
  const QString invite = TournamentScreen::invite_text("Taça GRANDE", "Q9WZ3P");
  EXPECT_EQ(invite.split('\n').size(), 5);
  EXPECT_EQ(invite.split('\n')[0], "🏆 Vem jogar o torneio \"Taça GRANDE\" no Zembrik!");
  EXPECT_EQ(invite.split('\n')[4], "Abre o jogo → TORNEIOS → ENTRAR COM CÓDIGO.");
  EXPECT_EQ(TournamentScreen::code_from_text(invite), "Q9WZ3P");
  EXPECT_EQ(TournamentScreen::code_from_text(invite.toLower()), "Q9WZ3P");
}

TEST_F(TournamentScreenTest, AShortCodeIsRefusedHereAndAPasteWaitsForEntrar) {
  testing::FakeClipboard clip;
  open();
  ASSERT_TRUE(screen);
  list_reply();
  // Five characters can be refused without the server: nothing is sent, the player gets a toast,
  // and _joining stays false so no later record is taken for an answer.
  screen->join_code("k7m2q");
  EXPECT_TRUE(sent_of("tournament_join_code").isEmpty());
  EXPECT_TRUE(toasts().contains(TournamentScreen::BAD_CODE_TOAST));
  EXPECT_FALSE(screen->_joining);
  clip.text = TournamentScreen::invite_text("Taça GRANDE", "Q9WZ3P");
  // Pasting only fills the field with the code taken out of the invite. The request waits for
  // ENTRAR, so copied text alone never joins a tournament.
  screen->paste_code();
  EXPECT_EQ(screen->code_field()->text(), "Q9WZ3P");
  EXPECT_TRUE(toasts().contains("Código colado: carrega em ENTRAR"));
  EXPECT_TRUE(sent_of("tournament_join_code").isEmpty());
  clip.text = "nada aqui";
  screen->paste_code();
  EXPECT_TRUE(toasts().contains("Não encontrei um código de torneio no que copiaste"));
  // The paste just before found no code and left the field untouched, so the button still sends
  // Q9WZ3P from the earlier paste.
  ASSERT_TRUE(press("ENTRAR"));
  ASSERT_EQ(sent_of("tournament_join_code").size(), 1);
  EXPECT_EQ(sent_of("tournament_join_code")[0].value("code").toString(), "Q9WZ3P");
}

// While _joining is set, an incoming record opens only if its code equals the one asked for.
// Without that comparison, an update about another tournament the player is in would open the
// wrong one.
TEST_F(TournamentScreenTest, AJoinOpensOnlyTheTournamentOfItsCode) {
  open();
  ASSERT_TRUE(screen);
  list_reply();
  // Surrounding spaces are trimmed and letters raised to capitals before the length check and
  // before sending, so this is the same code as Q9WZ3P.
  screen->join_code(" q9wz3p ");
  ASSERT_EQ(sent_of("tournament_join_code").size(), 1);
  EXPECT_EQ(sent_of("tournament_join_code")[0].value("code").toString(), "Q9WZ3P");
  EXPECT_TRUE(screen->_joining);
  // Another tournament the player is in is pushed meanwhile: it does not open.
  push(record("T-OTHER", "REGISTRATION", {{"code", "ZZZ222"}}));
  EXPECT_TRUE(screen->tournament_id.isEmpty());
  EXPECT_TRUE(screen->_joining);
  EXPECT_TRUE(screen->list_box()->is_visible());
  // The answer does.
  push(record("T-1", "REGISTRATION", {{"code", "Q9WZ3P"}, {"joined", true}}));
  EXPECT_EQ(screen->tournament_id, "T-1");
  EXPECT_FALSE(screen->_joining);
  EXPECT_TRUE(screen->detail_box()->is_visible());
  EXPECT_FALSE(screen->list_box()->is_visible());
  EXPECT_TRUE(shows_text(screen, "CÓDIGO: Q9WZ3P"));
  // A refusal ends a join too.
  screen->join_code("AAAAAA");
  // The join ends on the error as well as on a matching record; otherwise _joining would stay set
  // and a later record with that code could still open. The server's own message is what the toast
  // shows.
  server(
      {{"type", "error"}, {"code", "tournament_code_invalid"}, {"message", "Não há nenhum torneio com esse código."}});
  frame();
  EXPECT_FALSE(screen->_joining);
  EXPECT_TRUE(toasts().contains("Não há nenhum torneio com esse código."));
}

TEST_F(TournamentScreenTest, TheInviteIsCopiedAndSharedAsOneQueryComponent) {
  testing::FakeClipboard clip;
  open();
  ASSERT_TRUE(screen);
  screen->open_tournament("T-1");
  // The name is chosen for its & and #. Unescaped in a link, the & would start a second parameter
  // and the # would cut off the rest as a fragment.
  push(record("T-1", "REGISTRATION", {{"name", "Copa & Taça #1"}}));
  ASSERT_TRUE(press("COPIAR"));
  const QString invite = TournamentScreen::invite_text("Copa & Taça #1", "K7M2QX");
  EXPECT_EQ(clip.writes.last(), invite);
  EXPECT_EQ(app->last_clip(), invite) << "the shell does not offer the player his own invite";
  EXPECT_TRUE(toasts().contains("Convite do torneio copiado"));
  screen->share_whatsapp();
  ASSERT_EQ(opener.opened.size(), 1);
  const QUrl url(opener.opened.last());
  EXPECT_EQ(url.scheme(), "https");
  const QUrlQuery query(url);
  // Counting the parameters shows the & was escaped, and decoding the single "text" value back to
  // the full invite shows the # and the line breaks survived too.
  EXPECT_EQ(query.queryItems().size(), 1) << "the name's & starts no parameter";
  EXPECT_EQ(query.queryItemValue("text", QUrl::FullyDecoded), invite);
  // No code row once the tournament is over.
  push(record("T-1", "FINISHED"));
  EXPECT_FALSE(find_control_by_text(screen, "COPIAR"));
}

// ---------------------------------------------------------------- subscriptions

TEST_F(TournamentScreenTest, TodosAnotherTournamentAndLeavingEachEndTheOpenSubscriptionOnce) {
  // Three ways of leaving a tournament are walked through in one run, and the growing list of ids
  // proves that each sends its unsubscribe once. Going back to the list also asks for it again,
  // hence the second tournament_list.
  open();
  ASSERT_TRUE(screen);
  list_reply();
  screen->open_tournament("T-1");
  EXPECT_EQ(sent_of("tournament_get").last().value("id").toString(), "T-1");
  push(record("T-1", "REGISTRATION"));
  EXPECT_TRUE(unsubscribed().isEmpty());
  ASSERT_TRUE(press("TODOS"));
  EXPECT_EQ(unsubscribed(), QStringList{"T-1"});
  EXPECT_TRUE(screen->tournament_id.isEmpty());
  EXPECT_EQ(sent_of("tournament_list").size(), 2);
  // Another tournament opened over one that is open.
  screen->open_tournament("T-2");
  // No record for T-2 has arrived at this point. Its subscription is ended all the same, because
  // it starts with the opening request and not with the answer.
  screen->open_tournament("T-3");
  EXPECT_EQ(unsubscribed(), (QStringList{"T-1", "T-2"}));
  // Leaving the screen.
  app->back();
  frame();
  frame();
  EXPECT_EQ(unsubscribed(), (QStringList{"T-1", "T-2", "T-3"}));
}

// The server side of a subscription does not carry over to a new connection here, so the screen
// has to ask again for the tournament it shows.
TEST_F(TournamentScreenTest, AConnectionThatComesBackAsksForTheOpenTournamentAgain) {
  open();
  ASSERT_TRUE(screen);
  screen->open_tournament("T-1");
  const int gets = sent_of("tournament_get").size();
  net->disconnect_from_server();
  frame();
  go_online();
  frame();
  // sent_of() covers only the current connection line, so the count starts afresh after
  // reconnecting. The expected value is therefore 1 and not one more than gets.
  EXPECT_EQ(sent_of("tournament_get").size(), 1) << "on the new line";
  EXPECT_EQ(sent_of("tournament_get").last().value("id").toString(), "T-1");
  EXPECT_GE(gets, 1);
}

// ---------------------------------------------------------------- the status line

TEST_F(TournamentScreenTest, ThePresenceCountdownRunsOnceASecondWithoutNewRecords) {
  open();
  ASSERT_TRUE(screen);
  screen->open_tournament("T-1");
  // The 59500 ms left are shown as 60 s. The text is refreshed once a second, so nothing changes
  // at 0.5 s; at the first tick about 58500 ms are left, shown as 59.
  push(record("T-1", "CHECK_IN", {{"checkin_in_ms", 59500}, {"joined", true}}));
  EXPECT_EQ(status(), "Confirmação de presença · 3/16 jogadores · público · confirma em 60 s");
  frames_for(0.5);
  EXPECT_TRUE(status().endsWith("confirma em 60 s")) << "not before a second";
  frames_for(0.55);
  EXPECT_TRUE(status().endsWith("confirma em 59 s")) << status().toStdString();
  // Together with the earlier frames this is about 61 s, more than the 59.5 s given, so the
  // remaining time has gone below zero and has to be held at 0.
  frames_for(60);
  EXPECT_TRUE(status().endsWith("confirma em 0 s")) << status().toStdString();
  frames_for(3);
  EXPECT_TRUE(status().endsWith("confirma em 0 s")) << "never below 0";
  // Confirmed: said after the countdown.
  push(record("T-1", "CHECK_IN", {{"checkin_in_ms", 10000}, {"joined", true}, {"checked", true}}));
  EXPECT_TRUE(status().endsWith("confirma em 10 s · presença confirmada ✔")) << status().toStdString();
}

// The line is computed from a record and the milliseconds since it arrived, so countdowns can be
// checked without running frames. For a running tournament, being out is told first, then a rest
// still counting down, then the state of the player's own table.
TEST_F(TournamentScreenTest, TheStatusLineByStateAndPart) {
  const QJsonObject rounds{
      {"rounds", QJsonArray{QJsonArray{table("R1T1", "RESTING", {"A", "B"}), table("R1T2", "PLAYING", {"C"})}}}};
  struct Case {
    const char* what;
    QJsonObject view;
    // Milliseconds passed since the record came in, taken off its countdown. Resting: 30001 - 1000
    // = 29001 ms, rounded up to 30 s. Rest over: 3000 - 5000 is negative, so the line falls back
    // to the table's state.
    qint64 elapsed;
    QString line;
  };
  const QString head = "A decorrer · 3/16 jogadores · público";
  // The champion X is not among the players A, B and C, so a dash takes the place of the name,
  // while runner-up B is found as "Nick B". A status without a text of its own is shown as
  // received.
  const Case cases[] = {
      {"out of it", record("T", "RUNNING", {{"still_in", false}, {"my_table", "R1T1"}}), 0,
       head + " · já não estás em jogo: podes assistir às mesas"},
      {"resting", record("T", "RUNNING", {{"still_in", true}, {"my_table", "R1T1"}, {"rest_in_ms", 30001}}), 1000,
       head + " · pausa: 30 s"},
      {"rest over", record("T", "RUNNING", {{"still_in", true}, {"my_table", "R1T1"}, {"rest_in_ms", 3000}}), 5000,
       head + " · a tua mesa R1T1: Pausa dos apurados"},
      {"playing", record("T", "RUNNING", {{"still_in", true}, {"my_table", "R1T2"}}), 0,
       head + " · a tua mesa R1T2: A jogar"},
      {"no table", record("T", "RUNNING", {{"still_in", true}}), 0, head},
      {"champion unknown",
       record("T", "FINISHED", {{"public", false}, {"podium", QJsonObject{{"champion", "X"}, {"runner_up", "B"}}}}), 0,
       "Terminado · 3/16 jogadores · privado · campeão: — · vice: Nick B"},
      {"odd status", record("T", "PAUSED"), 0, "PAUSED · 3/16 jogadores · público"},
  };
  for (const Case& c : cases) {
    QJsonObject v = c.view;
    // The rounds go into all the views, so the case without a table differs only by its missing
    // my_table, not by an empty bracket.
    for (auto it = rounds.begin(); it != rounds.end(); ++it) v.insert(it.key(), it.value());
    EXPECT_EQ(TournamentScreen::status_line(v, c.elapsed), c.line) << c.what;
  }
}

// ---------------------------------------------------------------- actions

TEST_F(TournamentScreenTest, TheActionRowByStatusAndRole) {
  // Joins caption and request type into one string, so a row is compared in order and a button
  // wired to the wrong request fails along with a wrong caption.
  const auto caps = [](const QList<Action>& list) {
    QStringList out;
    for (const Action& a : list) out << a.caption + ">" + a.type;
    return out;
  };
  // The own table sits in the second round, so it has to be searched for across rounds. Only B is
  // in its ready list, which leaves this player still to confirm and gives him the button.
  const QJsonObject ready_check{
      {"my_table", "R2T1"},
      {"still_in", true},
      {"rounds", QJsonArray{QJsonArray{table("R1T1", "FINISHED", {"A"})},
                            QJsonArray{table("R2T1", "READY_CHECK", {PID, "B"}, {{"ready", QJsonArray{"B"}}})}}}};
  // The same table with this player's id in the ready list: having confirmed, he gets no button
  // for it.
  QJsonObject confirmed = ready_check;
  confirmed["rounds"] = QJsonArray{QJsonArray{table("R2T1", "READY_CHECK", {PID}, {{"ready", QJsonArray{PID}}})}};
  const QJsonObject playing{{"my_table", "R1T1"},
                            {"still_in", true},
                            {"rounds", QJsonArray{QJsonArray{table("R1T1", "PLAYING", {PID, "B"})}}}};
  QJsonObject playing_out = playing;
  // Only still_in differs from the case above. A table may still list a player who is out, so
  // being seated is not enough to be offered the way back.
  playing_out["still_in"] = false;
  struct Case {
    const char* what;
    QJsonObject view;
    QStringList row;
  };
  const Case cases[] = {
      {"not registered", record("T", "REGISTRATION"), {"INSCREVER-ME>tournament_register"}},
      {"registered", record("T", "REGISTRATION", {{"joined", true}}), {"SAIR>tournament_unregister"}},
      {"organizer",
       record("T", "REGISTRATION", {{"joined", true}, {"is_organizer", true}}),
       {"SAIR>tournament_unregister", "INICIAR>tournament_start", "CANCELAR>tournament_cancel"}},
      {"check-in, unconfirmed", record("T", "CHECK_IN", {{"joined", true}}), {"ESTOU PRESENTE>tournament_checkin"}},
      {"check-in, confirmed", record("T", "CHECK_IN", {{"joined", true}, {"checked", true}}), {}},
      {"check-in, organizer not playing",
       record("T", "CHECK_IN", {{"is_organizer", true}}),
       {"CANCELAR>tournament_cancel"}},
      {"own table in its ready check", record("T", "RUNNING", ready_check), {"IR PARA A MINHA MESA>tournament_ready"}},
      {"own table confirmed", record("T", "RUNNING", confirmed), {}},
      {"own table playing, still in", record("T", "RUNNING", playing), {"VOLTAR À MINHA MESA>tournament_ready"}},
      {"own table playing, out", record("T", "RUNNING", playing_out), {}},
      {"finished", record("T", "FINISHED", {{"is_organizer", true}}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(caps(TournamentScreen::actions(c.view, PID)), c.row) << c.what;

  // On screen: each press sends again with the id; no "ASSISTIR" on the own live table.
  open();
  ASSERT_TRUE(screen);
  screen->open_tournament("T-9");
  push(record("T-9", "RUNNING", playing));
  EXPECT_TRUE(shows_text(screen, "VOLTAR À MINHA MESA"));
  // The player belongs at this table, so he is offered the way back to it and not a spectator's
  // place.
  EXPECT_FALSE(find_control_by_text(screen, "ASSISTIR (3)"));
  // Pressed twice on purpose: the button stays usable after the first press, so a player whose
  // request had no effect can try again.
  ASSERT_TRUE(press("VOLTAR À MINHA MESA"));
  ASSERT_TRUE(press("VOLTAR À MINHA MESA"));
  ASSERT_EQ(sent_of("tournament_ready").size(), 2);
  EXPECT_EQ(sent_of("tournament_ready")[1].value("id").toString(), "T-9");
  // Out of it, the same table can be watched.
  push(record("T-9", "RUNNING", playing_out));
  EXPECT_FALSE(screen->action_row()->is_visible()) << "hidden when it holds none";
  ASSERT_TRUE(press("ASSISTIR (3)"));
  ASSERT_EQ(sent_of("tournament_watch").size(), 1);
  // Comparing the whole object also catches extra keys. The sequence number is copied from the
  // message itself, because its value depends on what was sent before.
  EXPECT_EQ(sent_of("tournament_watch")[0], (QJsonObject{{"type", "tournament_watch"},
                                                         {"id", "T-9"},
                                                         {"table", "R1T1"},
                                                         {"seq", sent_of("tournament_watch")[0].value("seq")}}));
}

// ---------------------------------------------------------------- the bracket

TEST_F(TournamentScreenTest, TheFinalsMarksAndAWalkover) {
  // The result lists C before A, so C gets the cup and A the silver medal, while the lines keep
  // the seat order A, B, C, D. The two left out of the result are crossed and muted.
  const QJsonObject final_table = table("R2T1", "FINISHED", {"A", "B", "C", "D"}, {{"result", decided({"C", "A"})}});
  QStringList lines;
  QList<bool> muted;
  for (const auto& l : TournamentScreen::seat_lines(final_table, true)) {
    lines << l.text;
    muted << l.muted;
  }
  EXPECT_EQ(lines, (QStringList{"🥈 Nick A", "✖ Nick B", "🏆 Nick C", "✖ Nick D"}));
  EXPECT_EQ(muted, (QList<bool>{false, true, false, true}));
  // Outside the final the order of the result does not matter: both who qualified get the same
  // tick, also when they advanced by walkover.
  const QJsonObject first = table("R1T1", "FINISHED", {"A", "B"}, {{"result", decided({"A", "B"}, true)}});
  lines.clear();
  for (const auto& l : TournamentScreen::seat_lines(first, false)) lines << l.text;
  EXPECT_EQ(lines, (QStringList{"✔ Nick A", "✔ Nick B"}));
  // A table with nobody seated still yields one line, a dash, so calling first() is valid. The
  // next check shows that an unfinished table gives bare names without marks.
  EXPECT_EQ(TournamentScreen::seat_lines(table("R1T3", "FINISHED", {}), false).first().text, "—");
  EXPECT_EQ(TournamentScreen::seat_lines(table("R1T3", "PLAYING", {"A"}), false).first().text, "Nick A");

  open();
  ASSERT_TRUE(screen);
  screen->open_tournament("T-5");
  push(record("T-5", "RUNNING",
              {{"my_table", "R1T1"},
               {"draw", QJsonObject{{"seed", "fedcba9876543210fedcba9876543210"}}},
               {"rounds", QJsonArray{QJsonArray{first}, QJsonArray{table("R2T1", "WAITING", {"A", "B"})}}}}));
  EXPECT_TRUE(shows_text(screen, "avançaram sem jogar (faltas)"));
  EXPECT_TRUE(shows_text(screen, "Mesa R1T1  (a tua)"));
  EXPECT_TRUE(shows_text(screen, "RONDA 1"));
  EXPECT_TRUE(shows_text(screen, "FINAL"));
  // Only the first 16 of the 32 characters are shown, for the commitment and the revealed seed
  // alike. The seed appears because this record has a "draw" object.
  EXPECT_TRUE(shows_text(screen, "Sorteio verificável · compromisso: 0123456789abcdef…"));
  EXPECT_TRUE(shows_text(screen, "semente revelada: fedcba9876543210…  (sha256 da semente = compromisso)"));
}

TEST_F(TournamentScreenTest, TheZoomStopsAtItsBoundsAndOutlivesARedraw) {
  // Ten steps are more than enough to hit either bound, so the zoom has to stop at 0.55 and 1.4
  // instead of running on. A single step down from 1.0 gives 0.85.
  double z = 1.0;
  for (int i = 0; i < 10; ++i) z = TournamentScreen::stepped_zoom(z, -1);
  EXPECT_DOUBLE_EQ(z, 0.55);
  for (int i = 0; i < 10; ++i) z = TournamentScreen::stepped_zoom(z, +1);
  EXPECT_DOUBLE_EQ(z, 1.4);
  EXPECT_DOUBLE_EQ(TournamentScreen::stepped_zoom(1.0, -1), 0.85);

  open();
  ASSERT_TRUE(screen);
  screen->open_tournament("T-5");
  const QJsonObject view =
      record("T-5", "RUNNING",
             {{"rounds", QJsonArray{QJsonArray{table("R1T1", "PLAYING", {"A", "B"}), table("R1T2", "PLAYING", {"C"})},
                                    QJsonArray{table("R2T1", "WAITING", {})}}}});
  push(view);
  // The width at zoom 1.0 is the yardstick for the later checks; were it 0, the scaled comparisons
  // would pass without proving anything, hence the assertion that follows.
  const QSizeF at_one = screen->bracket_holder()->combined_minimum_size();
  ASSERT_GT(at_one.width(), 0);
  // The caption is the minus sign and not the keyboard hyphen, so a search for "-" would not find
  // this button.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(press("−"));
  EXPECT_DOUBLE_EQ(screen->_zoom, 0.55);
  frame();
  EXPECT_NEAR(screen->bracket_holder()->combined_minimum_size().width(), at_one.width() * 0.55, 1.0)
      << "the scroll area scrolls over the scaled size";
  // A new record redraws the bracket. The zoom belongs to the screen and must be applied again to
  // the new content, or the view would jump back to full size at each update.
  push(view);
  EXPECT_DOUBLE_EQ(screen->_zoom, 0.55);
  EXPECT_NEAR(screen->bracket_holder()->combined_minimum_size().width(), at_one.width() * 0.55, 1.0);
}

// ---------------------------------------------------------------- refusals and notices

TEST_F(TournamentScreenTest, RefusalsAreToastedAlsoUnderAnotherScreen) {
  open();
  ASSERT_TRUE(screen);
  // Another screen is put on top while the tournament screen stays open beneath it, which is the
  // situation in which a refusal could otherwise go unseen.
  register_counting("other");
  app->open_screen("other");
  frame();
  ASSERT_NE(app->top_screen(), screen);
  struct Case {
    QString code;
    QString message;
    QString toast;  // "" : none from this screen
  };
  // A message from the server is shown as it is. With an empty message, known codes get a text of
  // their own, other tournament and watch codes a general one naming the code, and a foreign code
  // such as room_full gives an empty string, meaning no toast from here.
  const Case cases[] = {
      {"in_tournament", "Estás num torneio: espera pela tua mesa.", "Estás num torneio: espera pela tua mesa."},
      {"tournament_full", "", "Torneio cheio."},
      {"not_organizer", "", "Só o organizador pode fazer isto."},
      {"watch_forbidden", "", "Este torneio é privado: só os participantes assistem."},
      {"tournament_update_required", "", "Atualiza o jogo para jogar torneios."},
      {"tournament_no_table", "", "Não foi possível. (tournament_no_table)"},
      {"watch_unavailable", "", "Não foi possível. (watch_unavailable)"},
      {"room_full", "", ""},
  };
  for (const Case& c : cases) {
    const QJsonObject e{{"type", "error"}, {"code", c.code}, {"message", c.message}};
    EXPECT_EQ(TournamentScreen::error_toast(e), c.toast) << c.code.toStdString();
  }
  server({{"type", "error"}, {"code", "in_tournament"}, {"message", "Estás num torneio: espera pela tua mesa."}});
  frame();
  // Counted rather than merely found, so that a second toast for the same refusal would fail the
  // test.
  EXPECT_EQ(toasts().count("Estás num torneio: espera pela tua mesa."), 1);
}

TEST_F(TournamentScreenTest, TheNoticesOverAnyScreen) {
  start_app();
  go_online();
  frame();
  // The presence check: a modal that waits, and sends the check-in with its id.
  server({{"type", "tournament_checkin_open"}, {"id", "T-4"}, {"name", "Copa"}, {"deadline_in_ms", 59999}});
  frame();
  EXPECT_TRUE(shows_text(app, "TORNEIO: CONFIRMA A PRESENÇA"));
  // Notices round the time down, 59999 ms to 59 s, unlike the status line, which rounds up. The
  // player is thus not promised a second he does not have.
  EXPECT_TRUE(shows_text(app, "Copa vai começar. Tens 59 s para confirmar."));
  // Runs well past the 60 s deadline to show that the dialog does not close by itself; it goes
  // away when its button is pressed.
  frames_for(120);
  ASSERT_TRUE(shows_text(app, "ESTOU PRESENTE")) << "no time limit";
  ASSERT_TRUE(press("ESTOU PRESENTE"));
  frame();
  ASSERT_EQ(sent_of("tournament_checkin").size(), 1);
  EXPECT_EQ(sent_of("tournament_checkin")[0].value("id").toString(), "T-4");
  EXPECT_FALSE(shows_text(app, "TORNEIO: CONFIRMA A PRESENÇA"));
  // Without a name in the message the sentence starts with "O torneio" instead.
  server({{"type", "tournament_checkin_open"}, {"id", "T-4"}, {"deadline_in_ms", 5000}});
  frame();
  EXPECT_TRUE(shows_text(app, "O torneio vai começar. Tens 5 s para confirmar."));
  ASSERT_TRUE(press("ESTOU PRESENTE"));
  frame();
  // The table call.
  server({{"type", "tournament_your_table"},
          {"id", "T-4"},
          {"table", "R2T1"},
          {"players", QJsonArray{entrant("A", "Ana"), entrant("B", "Rui")}},
          {"confirm_in_ms", 19999}});
  frame();
  EXPECT_TRUE(shows_text(app, "A TUA MESA ESTÁ PRONTA"));
  // The nicknames are joined in the order received, and 19999 ms becomes 19 s by the same rounding
  // down.
  EXPECT_TRUE(shows_text(app, "Mesa R2T1 com Ana, Rui.\nConfirma em 19 s ou ficas eliminado."));
  ASSERT_TRUE(press("IR PARA A MINHA MESA"));
  frame();
  ASSERT_EQ(sent_of("tournament_ready").size(), 1);
  EXPECT_EQ(sent_of("tournament_ready")[0].value("id").toString(), "T-4");
  // Toasts.
  struct Toast {
    QJsonObject msg;
    QString text;
  };
  // For an elimination the reason alone picks the text, and these messages carry no id. The rest
  // of 60999 ms is told as 60 s.
  const Toast toasts_by_push[] = {
      {{{"type", "tournament_qualified"}, {"id", "T-4"}, {"rest_in_ms", 60999}},
       "Apurado! Pausa de 60 s antes da próxima mesa."},
      {{{"type", "tournament_eliminated"}, {"reason", "no_checkin"}},
       "Não confirmaste a presença: ficaste fora do torneio."},
      {{{"type", "tournament_eliminated"}, {"reason", "no_confirm"}}, "Não confirmaste a mesa a tempo: eliminado."},
      {{{"type", "tournament_eliminated"}, {"reason", "busy"}},
       "Estavas noutra partida quando a tua mesa começou: eliminado."},
      {{{"type", "tournament_eliminated"}, {"reason", "placed"}},
       "Ficaste eliminado do torneio. Podes assistir às outras mesas."},
      {{{"type", "tournament_cancelled"}, {"id", "T-4"}, {"reason", "not_enough_players"}}, "O torneio foi cancelado."},
  };
  for (const Toast& t : toasts_by_push) {
    server(t.msg);
    EXPECT_TRUE(toasts().contains(t.text)) << t.text.toStdString();
  }
  // The two endings.
  server({{"type", "tournament_finished"},
          {"id", "T-4"},
          {"champion", PID},
          {"names", QJsonArray{entrant(PID, "Eu"), entrant("B", "Rui")}}});
  frame();
  EXPECT_TRUE(shows_text(app, "CAMPEÃO DO TORNEIO"));
  EXPECT_TRUE(shows_text(app, "Parabéns! Ganhaste o torneio."));
  // The champion is compared with the player's own id to choose between the two dialogs, and his
  // name is looked up by id in "names". When he is not listed there, as in the last message, a
  // dash is shown instead.
  server({{"type", "tournament_finished"},
          {"id", "T-4"},
          {"champion", "B"},
          {"names", QJsonArray{entrant("B", "Rui"), entrant(PID, "Eu")}}});
  frame();
  EXPECT_TRUE(shows_text(app, "TORNEIO TERMINADO"));
  EXPECT_TRUE(shows_text(app, "Rui é o campeão do torneio."));
  server({{"type", "tournament_finished"}, {"id", "T-4"}, {"champion", "B"}, {"names", QJsonArray{}}});
  frame();
  EXPECT_TRUE(shows_text(app, "— é o campeão do torneio."));
}

// The four messages carry too little to redraw from, so the screen requests the full record. Each
// type is sent for the open tournament and for another one: eight messages, of which only the four
// with the matching id cause a request.
TEST_F(TournamentScreenTest, APushAboutTheOpenTournamentAsksForItsRecord) {
  open();
  ASSERT_TRUE(screen);
  screen->open_tournament("T-1");
  const int gets = sent_of("tournament_get").size();
  for (const char* type :
       {"tournament_cancelled", "tournament_finished", "tournament_qualified", "tournament_eliminated"}) {
    server({{"type", type}, {"id", "T-1"}});
    server({{"type", type}, {"id", "T-OTHER"}});
  }
  frame();
  EXPECT_EQ(sent_of("tournament_get").size(), gets + 4);
}

}  // namespace
}  // namespace zbk::test
