// The source's notices as the screen answers them, and the chat log: its
// bound, who counts as the writer, muted seats, presets, bubbles.
#include "core/chat_catalog.h"
#include "game/screen/notice_fixture.h"
#include "runtime/check_box.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"

namespace zbk::test {
namespace {

using Notices = NoticeFixture;

// A code is fed to each pass, the last one empty, and the answer must be one fixed sentence for
// all four. The refusal has to clear both waiting_reply and the tray's pre-spin, since no batch
// follows it here that could end the wait.
TEST_F(Notices, EveryRefusedMoveShowsTheSameSentenceAndFreesTheTurn) {
  open_notice();
  show(rolling());
  for (const char* code : {"offline", "tutorial_wrong_move", "not_your_turn", ""}) {
    SCOPED_TRACE(code);
    screen->_on_roll_pressed();
    // Guards the checks below: had the press not started a wait, finding waiting_reply false after
    // the notice would prove nothing.
    ASSERT_TRUE(screen->waiting_reply);
    notice("error", {{"code", code}});
    EXPECT_FALSE(screen->waiting_reply);
    EXPECT_FALSE(screen->tray->prespinning());
    EXPECT_TRUE(floating(QStringLiteral("Jogada recusada")));
    // The empty code has no text of its own to look for, so this check is skipped for it.
    if (*code) {
      EXPECT_FALSE(floating(QString::fromLatin1(code))) << "the code itself is never shown";
    }
  }
}

// The same code can read differently by kind: too_fast speaks of a message for chat and of "outro"
// for gifts, and offline gives "Mensagem não enviada" or "Sem ligação ao servidor". no_team has
// its own sentence for chat, but as a gift code it gives the plain "Presente recusado".
TEST_F(Notices, RefusalsOfChatAndGiftsHaveTheirOwnSentences) {
  struct Case {
    const char* kind;
    const char* code;
    const char* text;
  };
  const std::vector<Case> cases{
      {"chat_error", "no_team", "Não há parceiro de equipa nesta partida"},
      {"chat_error", "content_unavailable", "Emoji retirado ou catálogo diferente no servidor"},
      {"chat_error", "catalog_unavailable", "Catálogo do servidor ainda indisponível"},
      {"chat_error", "catalog_mismatch", "O jogo e o servidor usam painéis diferentes"},
      {"chat_error", "too_fast", "Espera um pouco para enviar outra mensagem"},
      {"chat_error", "invalid_message", "Mensagem retirada do painel"},
      {"chat_error", "offline", "Mensagem não enviada"},
      {"gift_error", "hotseat", "Sem presentes no jogo com amigos"},
      {"gift_error", "insufficient_coins", "Moedas insuficientes"},
      {"gift_error", "too_fast", "Espera um pouco para enviar outro"},
      {"gift_error", "offline", "Sem ligação ao servidor"},
      {"gift_error", "catalog_unavailable", "Catálogo do servidor ainda indisponível"},
      {"gift_error", "catalog_mismatch", "O jogo e o servidor usam painéis diferentes"},
      {"gift_error", "content_unavailable", "Presente retirado ou catálogo diferente no servidor"},
      {"gift_error", "invalid_gift", "Servidor sem este presente ou destinatário inválido"},
      {"gift_error", "invalid_target", "Destinatário indisponível"},
      {"gift_error", "no_team", "Presente recusado"},
  };
  for (const Case& c : cases) {
    // Both functions are static, so the table is checked before a screen is opened. The codes are
    // plain ASCII and go through Latin-1, while the sentences have accents and must be read as
    // UTF-8.
    const QString got = QLatin1String(c.kind) == QLatin1String("chat_error")
                            ? GameScreen::chat_error_text(QString::fromLatin1(c.code))
                            : GameScreen::gift_error_text(QString::fromLatin1(c.code));
    EXPECT_EQ(got, QString::fromUtf8(c.text)) << c.kind << " " << c.code;
  }
  // One row then travels the whole way, from notice to floating text, because the direct calls
  // above do not show that the screen uses these functions.
  open_notice();
  notice("gift_error", {{"code", "invalid_target"}});
  EXPECT_TRUE(floating(QStringLiteral("Destinatário indisponível")));
}

TEST_F(Notices, ResyncOnlySyncsTheViewsToTheServersState) {
  open_notice(true);
  GameState s = rolling();
  show(s);
  // The card's address and the popup count are taken before the notice. Comparing the address
  // reveals a rebuilt board even when the new card looks just like the old one.
  PlayerCard* card = screen->cards.value(2);
  const int popups = screen->popup_count();
  GameState resumed = s;
  // Just the copy is changed, while s stays as shown, so the progress compared below has to come
  // from the state inside the notice.
  zbk::testing::put(resumed, 0, 9);
  notice("resync", {{"state", resumed.to_dict()}});
  step(3);
  // The whole list is compared, not searched, so any other event played along with the sync would
  // fail here.
  EXPECT_EQ(screen->played, QStringList{QStringLiteral("DEBUG_SYNC")});
  EXPECT_EQ(screen->state->piece(0)->progress, resumed.piece(0)->progress);
  EXPECT_EQ(screen->cards.value(2), card) << "the board is not built again";
  EXPECT_EQ(screen->popup_count(), popups);
}

TEST_F(Notices, ExtrasSetTheGiftsAndAutomaticPlayWithoutAnimation) {
  open_notice(true);
  show(rolling());
  // The extras notice has no fields: the screen reads gifts and automatic seats from the source,
  // so both must be set before it is sent. Arm 2 shows its automatic play on its card, and arm 0,
  // the local seat, on the check box.
  scripted->gifts.insert(2, QStringLiteral("heart"));
  scripted->auto_arms = {0, 2};
  notice("extras");
  PlayerCard* other = screen->cards.value(2);
  EXPECT_EQ(other->gift, QStringLiteral("heart"));
  EXPECT_EQ(other->gift_glow, 0.0) << "no arrival animation";
  EXPECT_TRUE(other->auto_mode);
  EXPECT_TRUE(screen->auto_check->is_pressed());
  EXPECT_TRUE(screen->auto_check->is_visible());
  EXPECT_TRUE(nscreen->gifts.empty()) << "no flight either";
}

TEST_F(Notices, NewMatchFreesTheResultsResetsTheBoardAndAppliesStagedConfiguration) {
  open_notice(true);
  GameState s = rolling();
  show(s);
  // The finished state goes into a copy, so that s is still a running match when it is shown again
  // at the end.
  GameState over = s;
  over.phase = MATCH_OVER;
  screen->_show_results(over);
  ASSERT_TRUE(screen->results_panel);
  // Configuration that arrives during a match is held back. The value must still differ from 2.5
  // before the notice, otherwise finding 2.5 after it would not show that new_match is what
  // applied it.
  config->set_pending(QJsonObject{{"animation.flow.banner_turn", 2.5}}, QStringLiteral("v9"), QStringLiteral("live"));
  ASSERT_TRUE(config->is_in_match());
  ASSERT_NE(config->f(QStringLiteral("animation.flow.banner_turn"), 0), 2.5) << "staged while in the match";
  notice("new_match");
  EXPECT_EQ(config->f(QStringLiteral("animation.flow.banner_turn"), 0), 2.5);
  // The match flag is on again after the notice, the same condition under which the value was
  // staged above, so the new match is protected from changes in the same way.
  EXPECT_TRUE(config->is_in_match());
  EXPECT_FALSE(screen->results_panel);
  // Between the notice and the next batch the screen has neither a state nor cards, and code that
  // runs in that gap must cope with both being empty.
  EXPECT_FALSE(screen->state);
  EXPECT_TRUE(screen->cards.isEmpty());
  show(s);
  EXPECT_EQ(screen->cards.size(), 2) << "the next batch builds the board again";
}

TEST_F(Notices, WatchEndedLeavesAndAsksToExit) {
  open_notice(true, true);
  int exits = 0;
  // The signal is counted rather than flagged, so asking to exit twice would fail as well.
  QObject::connect(screen, &GameScreen::exit_requested, screen, [&exits] { exits += 1; });
  notice("watch_ended");
  EXPECT_EQ(scripted->leave_calls, 1);
  EXPECT_EQ(exits, 1);
}

// The rows share one screen and leave their traces on it: the fair play dialog is still open at
// the end. A new row that opens a popup must therefore go after the check for exactly one, or
// change that number.
TEST_F(Notices, TheOtherRowsEachDoTheirOneThing) {
  open_notice(true);
  show(rolling());
  // toast: gold at the high centre.
  notice("toast", {{"text", "Revanche: 1/2 prontos"}});
  EXPECT_TRUE(floating(QStringLiteral("Revanche: 1/2 prontos")));
  // spectators: six spaces, then the count.
  scripted->spectators = QJsonArray{QJsonObject{}, QJsonObject{}};
  // The notice carries no number. The count comes from the source's list, two entries here, and
  // the recorded refresh shows that the spectator view was told once.
  notice("spectators");
  EXPECT_EQ(screen->spectators_button->text(), QStringLiteral("      2"));
  EXPECT_EQ(nscreen->spectator_refreshes, 1);
  // fair play: an information dialog, registered.
  notice("fair_play", {{"message", "Jogo limpo, por favor."}});
  EXPECT_EQ(screen->popup_count(), 1);
  EXPECT_TRUE(has_label(screen->overlay, QStringLiteral("FAIR PLAY PROTECTION")));
  // gift: the flight, "from" -1 when absent.
  notice("gift", {{"to", 2}, {"gift", "rose"}});
  ASSERT_EQ(nscreen->gifts.size(), 1u);
  EXPECT_EQ(nscreen->gifts[0], std::make_tuple(-1, 2, QStringLiteral("rose")));
  // cosmetics: the avatar is kept for later states.
  notice("cosmetics", {{"arm", 2}, {"avatar", 7}, {"skins", QJsonObject{}}});
  EXPECT_EQ(screen->cards.value(2)->avatar, 7);
  // A fresh rolling() state knows nothing of the notice, so the 7 can survive it only if the
  // screen puts back the avatar it kept.
  show(rolling());
  EXPECT_EQ(screen->cards.value(2)->avatar, 7);
  // match_result: kept.
  notice("match_result", {{"coins_delta", 5}});
  EXPECT_EQ(screen->_result_data.value(QStringLiteral("coins_delta")).toInt(), 5);
  // unknown: nothing.
  const int popups = screen->popup_count();
  // On this screen a tutorial hint is treated like a kind that does not exist: neither of them
  // adds a popup to the number just taken.
  notice("tutorial_hint", {{"text", "x"}});
  notice("no_such_kind");
  EXPECT_EQ(screen->popup_count(), popups);
}

// The same notice goes first to arm 2 and then to arm 0. Only for the local seat does it bring up
// the check box and the floating text; for the other seat the card alone changes.
TEST_F(Notices, AutoModeOfAnotherSeatOnlyChangesItsCard) {
  open_notice();
  show(rolling());
  notice("auto_mode", {{"arm", 2}, {"on", true}});
  EXPECT_TRUE(screen->cards.value(2)->auto_mode);
  EXPECT_FALSE(screen->auto_check->is_visible());
  EXPECT_FALSE(floating(QStringLiteral("MODO AUTOMÁTICO")));
  notice("auto_mode", {{"arm", 0}, {"on", true}});
  EXPECT_TRUE(screen->auto_check->is_visible());
  EXPECT_TRUE(floating(QStringLiteral("MODO AUTOMÁTICO")));
  // Unticking asks the source and hides the box.
  screen->auto_check->set_pressed(false);
  // Exactly one request is recorded, the one for unticking. The notice that ticked the box above
  // sent none back, which would have echoed the source's own news to it.
  EXPECT_EQ(scripted->auto_requests, std::vector<bool>{false});
  EXPECT_FALSE(screen->auto_check->is_visible());
  notice("auto_mode", {{"arm", 0}, {"on", false}});
  EXPECT_FALSE(screen->auto_check->is_visible()) << "shown only while ticked";
}

TEST_F(Notices, HotSeatTurnHandsTheTableOverOnTheNextCallThenIdles) {
  open_notice();
  show(rolling());
  // Showing the state may already have counted as idle, so the check at the end is made against
  // this number and not against zero.
  const int idle = scripted->idle_calls;
  notice("hotseat_turn", {{"arm", 2}, {"name", "Bia"}});
  EXPECT_EQ(screen->local_arm, 0) << "deferred";
  step();
  EXPECT_EQ(screen->local_arm, 2);
  // _seat() gives 0 while local_arm is 2, so the two numbers cannot stand in for each other after
  // a handover.
  EXPECT_EQ(screen->_seat(), 0);
  EXPECT_EQ(scripted->idle_calls, idle + 1);
}

TEST_F(Notices, TheTrayHandedOverTakesTheNextPlayersColourBeforeTheyRoll) {
  open_notice();
  GameState s = rolling();
  show(s);
  // Arm 0 rolls: its frame and glow take its colour.
  s.turn_number += 1;
  scripted->batch({ev("ROLL_RESULT", {{"arm", 0}, {"values", QJsonArray{3, 4}}})}, s);
  run(4.0);
  // Without this the colour check could pass on a tray that had not yet been through a roll, and
  // there would be no earlier colour to carry over.
  ASSERT_TRUE(screen->played.contains(QStringLiteral("ROLL_RESULT")));
  EXPECT_EQ(screen->tray->accent, CosmeticsManager::color_of(0));
  // The device passes to arm 2, whose roll-ready frame must not keep arm 0's colour.
  notice("hotseat_turn", {{"arm", 2}, {"name", "Bia"}});
  // The handover is deferred to the next call, so the tray is looked at after a step.
  step();
  ASSERT_EQ(screen->local_arm, 2);
  // The two seats must differ in colour, otherwise a tray that kept arm 0's colour would pass the
  // next check.
  EXPECT_NE(CosmeticsManager::color_of(2), CosmeticsManager::color_of(0));
  EXPECT_EQ(screen->tray->accent, CosmeticsManager::color_of(2));
  // And back: the owner's colour again.
  notice("hotseat_turn", {{"arm", 0}, {"name", "Eu"}});
  step();
  EXPECT_EQ(screen->tray->accent, CosmeticsManager::color_of(0));
}

// ---- The chat log ----

QJsonObject text_from(int arm, const QString& text, const char* channel = "all") {
  // For a text message the "id" field carries the words themselves, which is why the tests compare
  // the log's text with what they pass here.
  return {{"arm", arm}, {"kind", "text"}, {"id", text}, {"channel", channel}};
}

TEST_F(Notices, TheHundredAndFirstMessageDropsTheOldest) {
  open_notice(true);
  show(rolling());
  // The messages run from m0 to m100, one more than the log holds, so m0 goes and m1 becomes the
  // first. The unread count is kept apart from the log and still reaches 101.
  for (int i = 0; i < 101; ++i) notice("chat", text_from(2, QStringLiteral("m%1").arg(i)));
  ASSERT_EQ(screen->_chat_log.size(), 100);
  EXPECT_EQ(screen->_chat_log.first().text, QStringLiteral("m1"));
  EXPECT_EQ(screen->_chat_log.last().text, QStringLiteral("m100"));
  EXPECT_EQ(screen->cards.value(0)->unread, 101);
}

// A message is one's own in two ways: its arm is the local seat, or it carries "mine", even with
// another arm. The third message has the same arm 2 without the mark and is the counterpart: it
// raises the count, and its writer's name comes from the state, as the message holds none.
TEST_F(Notices, OwnMessagesRaiseNoUnreadCount) {
  open_notice(true);
  show(rolling());
  notice("chat", text_from(0, QStringLiteral("eu")));  // the local seat
  QJsonObject marked = text_from(2, QStringLiteral("também eu"));
  marked.insert(QStringLiteral("mine"), true);  // the server says so
  notice("chat", marked);
  ASSERT_EQ(screen->_chat_log.size(), 2);
  EXPECT_TRUE(screen->_chat_log[0].mine);
  EXPECT_TRUE(screen->_chat_log[1].mine);
  EXPECT_EQ(screen->cards.value(0)->unread, 0);
  EXPECT_EQ(screen->_spectator_unread, 0);
  notice("chat", text_from(2, QStringLiteral("olá")));
  EXPECT_EQ(screen->cards.value(0)->unread, 1);
  EXPECT_FALSE(screen->_chat_log[2].mine);
  EXPECT_EQ(screen->_chat_log[2].name, screen->state->player_by_arm(2)->name);
}

TEST_F(Notices, AMutedSeatIsDroppedInEveryChannel) {
  open_notice(true);
  show(rolling());
  // The mute is keyed by arm and set directly. Unmuted, these five messages would leave log lines,
  // bubbles and one EMOJI_SENT, so all three traces are checked.
  screen->_muted_arms.insert(2, true);
  notice("chat", text_from(2, QStringLiteral("a")));
  notice("chat", text_from(2, QStringLiteral("b"), "team"));
  notice("chat", text_from(2, QStringLiteral("c"), "spectators"));
  notice("chat", {{"arm", 2}, {"kind", "emoji"}, {"id", "laugh"}});
  notice("chat", {{"arm", 2}, {"kind", "phrase"}, {"id", 1}});
  EXPECT_TRUE(screen->_chat_log.isEmpty());
  EXPECT_TRUE(nscreen->bubbles.empty());
  EXPECT_EQ(feel->count(QStringLiteral("EMOJI_SENT")), 0);
}

// Phrase 1 is in the local catalogue, whose wording wins over the "Got you!" that was sent. Phrase
// 99999 is not, so the sender's own words are shown instead of nothing.
TEST_F(Notices, APresetShowsTheLocalWordingOrTheSendersWhenTheIdIsUnknown) {
  open_notice(true);
  show(rolling());
  notice("chat", {{"arm", 2}, {"kind", "text"}, {"id", "Got you!"}, {"preset", true}, {"phrase_id", 1}});
  notice("chat", {{"arm", 2}, {"kind", "text"}, {"id", "Lucky dice!"}, {"preset", true}, {"phrase_id", 99999}});
  ASSERT_EQ(nscreen->bubbles.size(), 2u);
  EXPECT_EQ(nscreen->bubbles[0].content, ChatCatalog::phrase(1));
  // Confirms that the local wording differs from the one sent; if they were equal, the line above
  // could not tell which was used.
  EXPECT_NE(nscreen->bubbles[0].content, QStringLiteral("Got you!"));
  EXPECT_EQ(nscreen->bubbles[1].content, QStringLiteral("Lucky dice!"));
  EXPECT_TRUE(screen->_chat_log.isEmpty()) << "presets are bubbles, not log lines";
}

TEST_F(Notices, PlainTextNeverMakesABubbleAndAnEmojiNeverEntersTheLog) {
  open_notice(true);
  show(rolling());
  notice("chat", text_from(2, QStringLiteral("boa sorte")));
  EXPECT_TRUE(nscreen->bubbles.empty());
  EXPECT_EQ(screen->_chat_log.size(), 1);
  notice("chat", {{"arm", 2}, {"kind", "emoji"}, {"id", "laugh"}});
  notice("chat", {{"arm", 2}, {"kind", "phrase"}, {"id", 1}});
  EXPECT_EQ(screen->_chat_log.size(), 1);
  ASSERT_EQ(nscreen->bubbles.size(), 2u);
  EXPECT_EQ(nscreen->bubbles[0].kind, QStringLiteral("emoji"));
  // A phrase sent by number reaches the bubble as the text "1". The feel event counted below
  // belongs to the emoji alone.
  EXPECT_EQ(nscreen->bubbles[1].content, QStringLiteral("1"));
  EXPECT_EQ(feel->count(QStringLiteral("EMOJI_SENT")), 1);
  // The second bubble of the seat replaced the first at once.
  EXPECT_EQ(screen->_bubbles.size(), 1);
  // A seat without a card: its phrase goes, a spectator's text is logged.
  notice("chat", {{"arm", 1}, {"kind", "phrase"}, {"id", 1}});
  // Neither a name nor a channel is given. Arm -1 marks the writer as a spectator, and the log
  // entry fills in "Espectador" and the spectators channel.
  notice("chat", {{"arm", -1}, {"kind", "text"}, {"id", "olá"}, {"name", ""}});
  EXPECT_EQ(nscreen->bubbles.size(), 2u);
  ASSERT_EQ(screen->_chat_log.size(), 2);
  EXPECT_EQ(screen->_chat_log.last().name, QStringLiteral("Espectador"));
  EXPECT_TRUE(screen->_chat_log.last().spectator);
  EXPECT_EQ(screen->_chat_log.last().channel, QStringLiteral("spectators"));
}

TEST_F(Notices, TheOpenPanelGetsTheLogLentAndNewRowsWithoutUnreadCounts) {
  open_notice(true);
  show(rolling());
  notice("chat", text_from(2, QStringLiteral("antes")));
  ASSERT_EQ(screen->cards.value(0)->unread, 1);
  screen->_open_chat(QStringLiteral("phrase"));
  // The panel holds the address of the screen's own list, so that list must stay in place for as
  // long as the panel is open.
  EXPECT_EQ(nscreen->lent_log, &screen->_chat_log) << "shared, not copied";
  EXPECT_EQ(screen->cards.value(0)->unread, 0);
  EXPECT_EQ(screen->popup_count(), 1);
  notice("chat", text_from(2, QStringLiteral("depois")));
  // The single row is the message that came after opening. "antes" is not added as a row, since
  // the panel finds it in the lent log.
  ASSERT_EQ(nscreen->panel_rows.size(), 1u);
  EXPECT_EQ(nscreen->panel_rows[0].text, QStringLiteral("depois"));
  EXPECT_EQ(screen->cards.value(0)->unread, 0);
  // The button toggles the panel.
  screen->_open_chat(QStringLiteral("phrase"));
  EXPECT_EQ(screen->popup_count(), 0);
}

TEST_F(Notices, ASpectatorsChatButtonCountsUnreadMessages) {
  open_notice(true, true);
  show(rolling());
  ASSERT_TRUE(screen->_spectator_chat_btn) << "made once the first state is shown";
  EXPECT_EQ(screen->_spectator_chat_btn->text(), QStringLiteral("CHAT"));
  EXPECT_EQ(screen->_spectator_chat_btn->position(), QPointF(720 - 220, 1280 - 150));
  // Arm 0 would be the local seat for a player, but someone watching has no seat, so this counts
  // as another's message. With the spectator's line after it the button reads 2.
  notice("chat", text_from(0, QStringLiteral("vai!")));
  notice("chat", text_from(-1, QStringLiteral("força"), "spectators"));
  EXPECT_EQ(screen->_spectator_chat_btn->text(), QStringLiteral("CHAT (2)"));
  EXPECT_FALSE(screen->_chat_log.first().mine) << "a spectator writes no seat's messages";
  EXPECT_EQ(screen->cards.value(0)->unread, 0) << "no own card while watching";
  screen->_spectator_chat_btn->pressed();
  EXPECT_EQ(screen->_spectator_chat_btn->text(), QStringLiteral("CHAT"));
}

}  // namespace
}  // namespace zbk::test
