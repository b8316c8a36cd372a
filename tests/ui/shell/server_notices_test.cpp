/*
 * Scripts server messages into an online app and checks which notice each one produces, when it
 * appears and what the client sends back. The fixture brings the app online before each test; a
 * test then delivers messages, runs frames and reads the toasts, dialogs, screen stack and sent
 * messages. Much of it turns on what is on top: over a match, friend requests, rewards and fair
 * play notices are held, and an invitation becomes a toast. Frames matter because many of these
 * effects come with a later frame and not with the message itself.
 */
#include <QJsonArray>
#include <QPointer>
#include <algorithm>
#include <vector>

#include "game/sources/local_match_source.h"
#include "game/sources/net_match_source.h"
#include "kit/dialogs.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// Each test begins on the home menu with a welcomed connection.
class Notices : public OnlineFixture {
 protected:
  // The app exists before the connection opens, so it is there to hear the welcome. The closing
  // frame lets it act on that before a test begins.
  void SetUp() override {
    OnlineFixture::SetUp();
    start_app();
    go_online();
    frame();
  }
  // The open dialogs.
  std::vector<rt::Node*> open_dialogs() const {
    // Dialogs are the app's direct children marked as modal. Ones queued for deletion or hidden
    // are left out, so a dialog counts as closed as soon as it is answered, before its node is
    // freed.
    std::vector<rt::Node*> out;
    for (rt::Node* c : app->children()) {
      if (!c->get_meta("design_modal").toBool() || c->is_queued_for_deletion()) continue;
      auto* item = qobject_cast<rt::CanvasItem*>(c);
      if (item && !item->is_visible()) continue;
      out.push_back(c);
    }
    return out;
  }
  // Counts dialogs, not labels: one that shows the text twice still counts once.
  int dialogs_with(const QString& text) const {
    int n = 0;
    for (rt::Node* d : open_dialogs()) n += shows_text(d, text) ? 1 : 0;
    return n;
  }
  bool shows(const QString& text) const { return shows_text(app, text); }
  // Frames for `seconds`, counting the new toasts that read `text`. A freed
  // toast's address goes to a later one, so toasts are told apart by guarded
  // pointers (null once freed), never by address alone.
  int toasts_over(double seconds, const QString& text) {
    std::vector<QPointer<rt::Node>> seen;
    const int n = static_cast<int>(std::lround(seconds / FRAME));
    // Looks once more than it steps, so toasts already showing at the call and those of the last
    // frame are both counted. At 60 frames a second, 4.1 s is 246 frames and 247 looks.
    for (int i = 0; i <= n; ++i) {
      for (rt::Node* c : app->toast_layer->children()) {
        if (c->get_meta("text").toString() != text) continue;
        const bool known = std::any_of(seen.begin(), seen.end(), [c](const QPointer<rt::Node>& p) { return p == c; });
        if (!known) seen.emplace_back(c);
      }
      if (i < n) frame();
    }
    return static_cast<int>(seen.size());
  }
  // Searches the whole stack, so a match hidden under another screen counts as well, whether it is
  // local or online.
  int match_screens() const {
    int n = 0;
    for (rt::Node* s : app->stack()) n += qobject_cast<GameScreen*>(s) ? 1 : 0;
    return n;
  }
};

TEST_F(Notices, FriendRequestsWaitOutTheMatchThenComeOldestFirst) {
  app->start_training(2, 4, true, 1);
  frame();
  server({{"type", "friend_request_received"}, {"from", "Ana"}, {"from_id", "A"}});
  server({{"type", "friend_request_received"}, {"from", "Rui"}, {"from_id", "R"}});
  // A toast at once and every 2 s while the match stays on top, naming the newest.
  EXPECT_TRUE(toasts().contains("Ana quer ser teu amigo"));
  // 4.1 s covers two of the 2 s repeats, and a small margin keeps the second from falling on the
  // edge.
  EXPECT_EQ(toasts_over(4.1, "Rui quer ser teu amigo"), 2);
  EXPECT_TRUE(open_dialogs().empty());
  app->home();
  frames_for(2.1);
  // The dialog's text ends in a full stop and the toast's does not. The comparison is exact, so a
  // toast left from the match cannot pass for the dialog.
  ASSERT_TRUE(shows("Ana quer ser teu amigo."));
  // Requests are shown one at a time: Rui's waits until Ana's is answered.
  EXPECT_FALSE(shows("Rui quer ser teu amigo."));
  ASSERT_TRUE(press("ACEITAR"));
  frame();
  ASSERT_EQ(sent_of("friend_accept").size(), 1);
  // The reply names the sender by the request's from_id, not by the displayed name.
  EXPECT_EQ(sent_of("friend_accept")[0].value("player_id").toString(), "A");
  EXPECT_TRUE(shows("Rui quer ser teu amigo."));
  ASSERT_TRUE(press("RECUSAR"));
  frame();
  EXPECT_EQ(sent_of("friend_decline")[0].value("player_id").toString(), "R");
  EXPECT_EQ(app->held_friend_requests(), 0);
}

TEST_F(Notices, RewardsToastOnTheMenuAndWaitForTheResultsOverAMatch) {
  // The name comes in several languages, and the checks expect the Portuguese one.
  const QJsonObject name{{"pt", "Liga de Verão"}, {"en", "Summer League"}};
  server({{"type", "reward_granted"},
          {"event", "e1"},
          {"name", name},
          {"rewards", QJsonArray{"50 moedas"}},
          {"pending", true}});
  // A pending reward is announced by its event's name, to be collected; one already granted lists
  // its contents instead, joined by commas.
  EXPECT_TRUE(toasts().contains("🎁 Prémio pronto a recolher: Liga de Verão"));
  server({{"type", "reward_granted"},
          {"event", "e2"},
          {"name", name},
          {"rewards", QJsonArray{"50 moedas", "10 XP"}},
          {"pending", false}});
  EXPECT_TRUE(toasts().contains("Recompensa recebida: 50 moedas, 10 XP"));

  app->start_training(2, 4, true, 1);
  frame();
  auto* game = qobject_cast<GameScreen*>(app->top_screen());
  ASSERT_TRUE(game);
  // Compared with no frame in between, so an old toast that expires cannot hide a new one.
  const int before = static_cast<int>(app->toast_layer->children().size());
  server({{"type", "reward_granted"},
          {"event", "e3"},
          {"name", name},
          {"rewards", QJsonArray{"5 moedas"}},
          {"pending", true}});
  // The game screen keeps the event's name for its results instead of showing a toast.
  EXPECT_EQ(game->pending_rewards(), QStringList{"Liga de Verão"});
  EXPECT_EQ(static_cast<int>(app->toast_layer->children().size()), before);
}

TEST_F(Notices, FairPlayNoticesWaitForTheMenu) {
  app->start_training(2, 4, true, 1);
  frame();
  server({{"type", "fair_play_notice"}, {"message", "Saídas a meio contam."}});
  server({{"type", "fair_play_notice"}, {"title", "AVISO"}, {"message", "Segundo."}});
  // Longer than the 2 s rhythm of the held notices, so their absence is due to the match and not
  // to a short wait.
  frames_for(2.1);
  EXPECT_FALSE(shows("Saídas a meio contam."));
  app->home();
  frames_for(2.1);
  EXPECT_TRUE(shows("Saídas a meio contam."));
  // The heading used when the message has no title of its own, as in the first notice.
  EXPECT_TRUE(shows("FAIR PLAY PROTECTION"));
  // Unlike friend requests, both notices show together and leave nothing held.
  EXPECT_TRUE(shows("Segundo."));
  EXPECT_EQ(app->held_notices(), 0);
}

TEST_F(Notices, ResumeOpensTheHeldMatchUnlessAnOfflineOneIsOnTheStack) {
  app->start_training(2, 4, true, 1);
  frame();
  QJsonObject resume = start_msg("online", "m5");
  // A resume carries the same fields as a start, so only the type is changed.
  resume["type"] = "match_resume";
  server(resume);
  frame();
  EXPECT_EQ(match_screens(), 1) << "the training stays alone";
  app->home();
  frame();
  // The same message that was ignored over the training match opens m5 now that the menu is on
  // top.
  server(resume);
  frame();
  ASSERT_TRUE(match_screen());
  EXPECT_EQ(match_screen()->source->match_id, "m5");
  server(resume);
  frame();
  EXPECT_EQ(match_screens(), 1) << "the same match is not opened twice";
}

TEST_F(Notices, ATournamentStartForAnOpenMatchOpensNothing) {
  server(start_msg("tournament", "t1"));
  frame();
  ASSERT_EQ(match_screens(), 1);
  // Kept to show that a repeated start leaves the very same screen in place; an equal count alone
  // would also fit a screen that was closed and reopened.
  GameScreen* first = match_screen();
  server(start_msg("tournament", "t1"));
  frame();
  EXPECT_EQ(match_screens(), 1);
  EXPECT_EQ(match_screen(), first);
  // The next table's match replaces it.
  server(start_msg("tournament", "t2"));
  frame();
  // The match id decides: t1 again changes nothing, while t2 takes the place of t1 and the count
  // stays at one.
  EXPECT_EQ(match_screens(), 1);
  EXPECT_EQ(match_screen()->source->match_id, "t2");
}

// A private table's member who closed the table screen is still seated.
TEST_F(Notices, AStartThatNoScreenTookIsOpenedAtTheEndOfTheFrame) {
  server(start_msg("private", "p1"));
  // server() only ticks the connection; the match opens when the frame ends, after every screen
  // has had the chance to take it.
  frame();
  ASSERT_TRUE(match_screen());
  EXPECT_EQ(match_screen()->source->match_id, "p1");
  EXPECT_EQ(match_screen()->source->mode, "private");
  // A rematch of the open match is switched in place by its screen.
  QJsonObject rematch = start_msg("private", "p2");
  rematch["rematch_of"] = "p1";
  server(rematch);
  frame();
  EXPECT_EQ(match_screens(), 1);
  EXPECT_EQ(match_screen()->source->match_id, "p2");
}

TEST_F(Notices, AWelcomeWithoutAResumeClearsTheHeldMatch) {
  settings->set_value("resume_match_id", "m7");
  // A welcome starts a short wait for the held match's resume. It arrives here after 0.3 s, and
  // the id is still kept 0.3 s later.
  server(welcome_msg());
  frames_for(0.3);
  QJsonObject resume = start_msg("online", "m7");
  resume["type"] = "match_resume";
  server(resume);
  frames_for(0.3);
  EXPECT_EQ(settings->get_value("resume_match_id").toString(), "m7") << "a resume came in time";
  app->home();
  frame();
  // No resume follows this welcome, so within 0.5 s the stored id is emptied.
  server(welcome_msg());
  frames_for(0.5);
  EXPECT_TRUE(settings->get_value("resume_match_id").toString().isEmpty());
}

TEST_F(Notices, TheOpenTableIsOfferedOnlyInsideTheWindow) {
  const QJsonObject update{
      {"type", "room_update"},
      {"room", QJsonObject{{"code", "AB12C"}, {"members", QJsonArray{"a", "b"}}, {"players_max", 4}}}};
  // A new welcome starts the window afresh, so the time spent in the set-up does not count.
  server(welcome_msg());
  frames_for(7);
  server(update);
  frame();
  // The count comes from the room: two members out of a players_max of 4 read as 2/4.
  EXPECT_TRUE(shows("Mesa AB12C · 2/4 jogadores. Queres voltar à sala de espera?"));
  ASSERT_TRUE(press("SAIR DA MESA"));
  EXPECT_EQ(sent_of("room_leave").last().value("code").toString(), "AB12C");
  EXPECT_TRUE(toasts().contains("Saíste da mesa AB12C"));
  // The first update closes the window; and after 8 s it is closed anyway.
  server(update);
  frame();
  EXPECT_FALSE(shows("A TUA MESA CONTINUA ABERTA"));
  server(welcome_msg());
  // The manual clock moves 16 ms a frame, so these 540 frames make 8.64 s on it, still past the 8
  // s limit.
  frames_for(9);
  server(update);
  frame();
  EXPECT_FALSE(shows("A TUA MESA CONTINUA ABERTA"));
}

TEST_F(Notices, InvitationsNeedAFiveCharacterCode) {
  // One character short, one too many and none at all: none of them opens a card.
  for (const char* code : {"ABCD", "ABCDEF", ""}) {
    server({{"type", "friend_invite"}, {"code", code}, {"from", "Ana"}});
    frame();
  }
  EXPECT_TRUE(open_dialogs().empty());
  server({{"type", "friend_invite"}, {"code", "ABCDE"}, {"from", "Ana"}, {"from_id", "A"}});
  frame();
  EXPECT_TRUE(shows("Ana convida-te para uma mesa privada."));
  ASSERT_TRUE(press("AGORA NÃO"));
  const QJsonObject reply = sent_of("room_invite_reply").last();
  // The sequence number is compared with itself, because its value depends on what was sent
  // before; every other field is fixed.
  EXPECT_EQ(reply, (QJsonObject{{"type", "room_invite_reply"},
                                {"code", "ABCDE"},
                                {"from_id", "A"},
                                {"accept", false},
                                {"block", false},
                                {"seq", reply.value("seq")}}));
  // Over a match only a toast, nothing kept.
  app->start_training(2, 4, true, 1);
  frame();
  server({{"type", "friend_invite"}, {"code", "QWERT"}, {"from", "Rui"}});
  frame();
  // The toast includes the table's code, since no card will follow on the menu to show it.
  EXPECT_TRUE(toasts().contains("Rui convidou-te para jogar (mesa QWERT)"));
  app->home();
  frames_for(1);
  EXPECT_FALSE(shows("CONVITE PARA JOGAR"));
}

TEST_F(Notices, AnInvitationByNumberExpiresSilentlyOrBlocksItsSender) {
  const QJsonObject invite{{"type", "friend_invite"},     {"code", "ZX9K2"}, {"from", "Ana"},  {"from_id", "A"},
                           {"from_public_id", "1234567"}, {"by_id", true},   {"expires_in", 5}};
  server(invite);
  frame();
  // An invitation by number adds the sender's public ID to the text, and its refusal button reads
  // RECUSAR instead of AGORA NÃO.
  EXPECT_TRUE(shows("Ana (ID 1234567) convida-te para uma mesa privada."));
  EXPECT_TRUE(shows("RECUSAR"));
  // Just past the 5 s given by expires_in.
  frames_for(5.2);
  EXPECT_FALSE(shows("CONVITE PARA JOGAR"));
  EXPECT_TRUE(sent_of("room_invite_reply").isEmpty()) << "an unanswered expiry sends nothing";
  // The same invitation opens a card again: one that expired unanswered is not remembered as a
  // duplicate.
  server(invite);
  frame();
  ASSERT_TRUE(press("NÃO ACEITAR CONVITES DESTA PESSOA"));
  const QJsonObject reply = sent_of("room_invite_reply").last();
  // Blocking is sent as a refusal with the block flag set, in one reply.
  EXPECT_FALSE(reply.value("accept").toBool());
  EXPECT_TRUE(reply.value("block").toBool());
  EXPECT_TRUE(toasts().contains("Já não recebes convites de Ana"));
}

TEST_F(Notices, CardsOfTheAccountAndTheVersion) {
  server({{"type", "error"}, {"code", "invalid_session"}});
  frame();
  // The client is disconnected by the first; a second (scripted) gives no second card.
  app->on_server_message({{"type", "error"}, {"code", "invalid_session"}});
  frame();
  EXPECT_EQ(dialogs_with("SESSÃO TERMINADA"), 1);
  EXPECT_EQ(net->status(), NetworkManager::OFFLINE);
  ASSERT_TRUE(press("ENTRAR"));
  EXPECT_TRUE(open_dialogs().empty());
  // An empty message shows the code.
  app->on_server_message({{"type", "error"}, {"code", "in_match"}, {"message", ""}});
  EXPECT_TRUE(toasts().contains("in_match"));
  app->on_server_message({{"type", "version_warning"}, {"message", ""}});
  frame();
  // A version warning without a message opens nothing, whereas the error above falls back to its
  // code.
  EXPECT_TRUE(open_dialogs().empty());
  app->on_server_message({{"type", "version_warning"}, {"message", "Há uma versão nova."}});
  frame();
  EXPECT_TRUE(shows("Há uma versão nova."));
  ASSERT_TRUE(press("MAIS TARDE"));
  // Puts the retired card up directly, so the warning that follows meets a dialog that is still
  // open.
  app->_show_retired();
  app->on_server_message({{"type", "version_warning"}, {"message", "Outra."}});
  frame();
  EXPECT_FALSE(shows("Outra.")) << "none over a live retired card";
}

}  // namespace
}  // namespace zbk::test
