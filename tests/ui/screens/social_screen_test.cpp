/*
 * Checks the friends screen against a fake server: the order and filter of its list, adding by id,
 * the actions for a friend, the timing of its requests and the profile dialogs it opens. Most
 * fixture tests call open, which connects, records how many list requests were already sent and
 * then builds the screen. Server messages go in, a frame redraws, and shown flattens the rows into
 * strings to compare. Toasts are matched by text and colour together, because a refusal must be
 * red. Dialog tests pair replies with dialogs through the player id.
 */
#include "ui/screens/social/social_screen.h"

#include <QJsonArray>

#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "runtime/line_edit.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// The number other players see, given to the client in the welcome. It differs from PID, the
// player id, and the screen has to know both as the player's own.
const QString OWN_PUBLIC = QStringLiteral("40918273");

// Online and playing are set apart, so a record can be both; the remaining fields are the same in
// each record and no check here depends on them.
QJsonObject pal(const QString& id, const QString& name, bool online, bool playing = false) {
  return {{"player_id", id}, {"nickname", name},       {"online", online}, {"playing", playing},
          {"avatar", 2},     {"skins", QJsonObject{}}, {"country", "PT"}};
}

// Requests use the same record as friends, so a requester can be online too.
QJsonObject list_msg(const QJsonArray& friends, const QJsonArray& requests = {}) {
  return {{"type", "friends_list"}, {"friends", friends}, {"requests", requests}};
}

QStringList names_of(const QJsonArray& friends) {
  QStringList out;
  for (const QJsonValue& v : friends) out << v.toObject().value("nickname").toString();
  return out;
}

class SocialScreenTest : public OnlineFixture {
 protected:
  // Connects by hand instead of through go_online, because the welcome has to carry the public id.
  // With online false no connection is made and the count in before stays 0.
  SocialScreen* open(bool online = true) {
    start_app();
    if (online) {
      net->connect_to_server(QStringLiteral("ws://127.0.0.1:1"));
      sockets.last().open();
      net->tick(clock.monotonic_ms());
      server(welcome_msg({{"public_id", OWN_PUBLIC}}));
      // The connection asks for the list itself on every welcome.
      before = sent_of("friends_list").size();
    }
    // Built after the count was taken, so before + 1 means exactly one request by the screen
    // itself.
    app->open_screen("social");
    frame();
    screen = qobject_cast<SocialScreen*>(app->top_screen());
    return screen;
  }
  // The rows drawn now: "name | status" of each friend row, the texts of the lines.
  QStringList shown() const {
    QStringList out;
    collect(screen->rows(), out);
    return out;
  }
  // Walks the rows in tree order. A friend row gives one string and is not entered, or the labels
  // inside it would appear a second time as lines of their own. Plain containers add nothing and
  // are searched further.
  static void collect(rt::Node* n, QStringList& out) {
    for (rt::Node* c : n->children()) {
      // Rows replaced by a redraw may still be in the tree; without this the old and new lists
      // would run together.
      if (c->is_queued_for_deletion()) continue;
      if (auto* row = dynamic_cast<SocialScreen::FriendRow*>(c)) {
        out << row->record().value("nickname").toString() + " | " + row->status_text();
      } else if (auto* l = qobject_cast<rt::Label*>(c)) {
        out << l->text();
      } else {
        collect(c, out);
      }
    }
  }
  // One colour for each child of the toast layer, in order, so that the result can be matched by
  // index with the texts.
  QList<QColor> toast_colors() const {
    QList<QColor> out;
    if (!app || !app->toast_layer) return out;
    for (rt::Node* c : app->toast_layer->children()) out << c->get_meta("color").value<QColor>();
    return out;
  }
  // Pairs text and colour by index, which needs toasts and toast_colors to list the same toasts in
  // the same order. A toast with the right words in another colour does not count.
  int red_toasts(const QString& text) const {
    int n = 0;
    const QStringList t = toasts();
    const QList<QColor> c = toast_colors();
    for (int i = 0; i < t.size(); ++i)
      if (t[i] == text && c[i] == ui::UIKit::RED) ++n;
    return n;
  }
  // Calls the add step directly, without the button or keyboard; the test that types key by key
  // covers that path.
  void type_id(const QString& text) {
    screen->id_field()->set_text(text);
    screen->add_by_id();
    frame();
  }
  // Lists asked before the screen was built.
  qsizetype before = 0;
  SocialScreen* screen = nullptr;
};

TEST(SocialRules, PresenceGroupsComeFirstWhateverTheNamesAndNamesSortCaseBlind) {
  // The order given is neither by name nor by presence, and cases are mixed, so a list passed
  // through unsorted would fail.
  const QJsonArray friends{pal("1", "Zara", true, true), pal("2", "aníbal", false),      pal("3", "bruno", true),
                           pal("4", "Ana", true),        pal("5", "Carlos", true, true), pal("6", "BEA", false)};
  // Playing comes first (Carlos, Zara), then online (Ana, bruno), then offline (aníbal, BEA). A
  // comparison that minds case would put BEA before aníbal, as capitals have lower codes.
  EXPECT_EQ(names_of(SocialScreen::shown_friends(friends, "")),
            QStringList({"Carlos", "Zara", "Ana", "bruno", "aníbal", "BEA"}));
  // The filter is trimmed and case-blind; requests are not its business.
  EXPECT_EQ(names_of(SocialScreen::shown_friends(friends, "  AN ")), QStringList({"Ana", "aníbal"}));
  EXPECT_TRUE(SocialScreen::shown_friends(friends, "xyz").isEmpty());
  // Playing counts before online: a friend both online and playing may be watched, not invited.
  const QJsonObject both = pal("7", "Rui", true, true);
  EXPECT_TRUE(SocialScreen::can_watch(both));
  EXPECT_FALSE(SocialScreen::can_invite(both));
  EXPECT_TRUE(SocialScreen::can_invite(pal("8", "Eva", true)));
  EXPECT_FALSE(SocialScreen::can_invite(pal("9", "Rita", false)));
  // Offline friends can be neither invited nor watched.
  EXPECT_FALSE(SocialScreen::can_watch(pal("9", "Rita", false)));
}

TEST_F(SocialScreenTest, TheListShowsRequestsThenFriendsByPresenceAndTheTitleCountsAll) {
  open();
  ASSERT_TRUE(screen);
  EXPECT_EQ(sent_of("friends_list").size(), before + 1) << "asked when built";
  // Sent in the reverse of the expected order: the offline friend first and the playing one last.
  server(list_msg({pal("P1", "zé", false), pal("P2", "Bia", true), pal("P3", "alex", true, true)},
                  {pal("P4", "Nuno", true)}));
  frame();
  // Nuno is online, yet his row names the request and not his presence, and he is not counted in
  // the title's 3.
  EXPECT_EQ(shown(), QStringList({"PEDIDOS DE AMIZADE", "Nuno | Pedido de amizade", "OS TEUS AMIGOS (3)",
                                  "alex | A jogar", "Bia | Online", "zé | Offline"}));
  // A filter that matches nobody: the title still counts all, the requests stay.
  screen->filter_field()->insert_text_at_caret("xyz");
  frame();
  EXPECT_EQ(shown(), QStringList({"PEDIDOS DE AMIZADE", "Nuno | Pedido de amizade", "OS TEUS AMIGOS (3)",
                                  SocialScreen::NO_MATCH_TEXT}));
  ASSERT_TRUE(press("×"));
  EXPECT_EQ(screen->filter_field()->text(), "");
  // Two headings, one request and three friends: the full list is back.
  EXPECT_EQ(shown().size(), 6);
  // Accepting sends the requester's id.
  ASSERT_TRUE(press("ACEITAR"));
  ASSERT_EQ(sent_of("friend_accept").size(), 1);
  EXPECT_EQ(sent_of("friend_accept")[0].value("player_id").toString(), "P4");
  // No friends at all.
  server(list_msg({}));
  frame();
  // With no requests their heading goes as well, not just the rows.
  EXPECT_EQ(shown(), QStringList({"OS TEUS AMIGOS (0)", SocialScreen::EMPTY_TEXT}));
}

TEST_F(SocialScreenTest, OfflineShowsOnlyTheOfflineLineAndTheNextStatusAsks) {
  open(false);
  ASSERT_TRUE(screen);
  EXPECT_EQ(shown(), QStringList({SocialScreen::OFFLINE_TEXT}));
  go_online();
  frame();
  // At least one and not exactly one, because the connection also asks by itself on a welcome.
  EXPECT_GE(sent_of("friends_list").size(), 1) << "the status change asks";
}

TEST_F(SocialScreenTest, TheAddRowRefusesEmptyAndOwnIdsLocallyAndToastsTheServersRefusalInRed) {
  open();
  ASSERT_TRUE(screen);
  struct Case {
    QString typed;
    QString toast;
  };
  // Blanks alone count as empty and the padded PID still counts as the player's own, so the text
  // has to be trimmed before either test.
  const Case refused[] = {{"   ", SocialScreen::EMPTY_ID_TOAST},
                          {" " + PID + " ", SocialScreen::OWN_ID_TOAST},
                          {OWN_PUBLIC, SocialScreen::OWN_ID_TOAST}};
  for (const Case& c : refused) {
    type_id(c.typed);
    EXPECT_EQ(red_toasts(c.toast), 1) << c.typed.toStdString();
    EXPECT_TRUE(sent_of("friend_request").isEmpty()) << c.typed.toStdString();
    // A copy of the child list, since freeing a toast changes the layer's own. The layer is
    // emptied because the last two cases expect the same words, and the second would otherwise
    // count 2.
    const std::vector<rt::Node*> shown_toasts = app->toast_layer->children();
    for (rt::Node* t : shown_toasts) t->free();
  }
  // A mistyped number: the toast at once, then the server's refusal in red, by its code when it has no words.
  type_id(" 1234567 ");
  ASSERT_EQ(sent_of("friend_request").size(), 1);
  // The blanks typed around the number are gone.
  EXPECT_EQ(sent_of("friend_request")[0].value("player_id").toString(), "1234567");
  EXPECT_EQ(screen->id_field()->text(), "");
  // Shown before any answer: it confirms the sending, not that such a player exists.
  EXPECT_TRUE(toasts().contains(SocialScreen::SENT_TOAST));
  // The message is empty, so the toast falls back to the code; the next refusal has words, and
  // those are shown instead.
  server({{"type", "error"}, {"code", "player_not_found"}, {"message", ""}});
  frame();
  EXPECT_EQ(red_toasts("player_not_found"), 1);
  server({{"type", "error"}, {"code", "too_many_requests"}, {"message", "Demasiados pedidos."}});
  frame();
  EXPECT_EQ(red_toasts("Demasiados pedidos."), 1);
  // Other refusals are not this screen's.
  server({{"type", "error"}, {"code", "room_full"}, {"message", "Mesa cheia."}});
  frame();
  EXPECT_FALSE(toasts().contains("Mesa cheia."));
}

TEST_F(SocialScreenTest, ANumberTypedIntoTheFieldAtOnceIsSentByTheButton) {
  open();
  ASSERT_TRUE(screen);
  // The empty field is found by its placeholder text.
  ASSERT_TRUE(press(SocialScreen::ID_PLACEHOLDER));
  EXPECT_EQ(tree.focus_owner(), screen->id_field()) << "the first tap takes the field";
  // The characters go through the tree to whichever control has the focus, as real typing would.
  // Setting the text directly would pass even if the tap had not made the field ready to edit.
  for (const QChar ch : QStringLiteral("48213377")) {
    tree.dispatch_input(rt::InputEvent::key_event(0, true, QString(ch)));
    tree.dispatch_input(rt::InputEvent::key_event(0, false, QString(ch)));
  }
  frame();
  ASSERT_TRUE(press("ADICIONAR"));
  ASSERT_EQ(sent_of("friend_request").size(), 1);
  EXPECT_EQ(sent_of("friend_request")[0].value("player_id").toString(), "48213377");
}

TEST_F(SocialScreenTest, FriendActionsOfferWatchingOrInvitingByPresence) {
  open();
  ASSERT_TRUE(screen);
  struct Case {
    QJsonObject f;
    bool invite;
    bool watch;
    const char* state;
  };
  // Playing allows watching alone, online allows inviting alone, and offline leaves just the
  // profile. Ana is online as well, yet is offered no invitation.
  const Case cases[] = {{pal("P1", "Ana", true, true), false, true, "A jogar agora"},
                        {pal("P2", "Bia", true), true, false, "Online"},
                        {pal("P3", "Caio", false), false, false, "Offline"}};
  for (const Case& c : cases) {
    screen->open_actions(c.f);
    frame();
    rt::Control* dlg = screen->actions_dialog();
    ASSERT_TRUE(dlg);
    EXPECT_TRUE(shows_text(dlg, c.state));
    EXPECT_TRUE(find_control_by_text(dlg, "VER PERFIL"));
    EXPECT_EQ(find_control_by_text(dlg, "CONVIDAR PARA JOGAR") != nullptr, c.invite) << c.state;
    EXPECT_EQ(find_control_by_text(dlg, "ASSISTIR À PARTIDA") != nullptr, c.watch) << c.state;
    // Closed before the next friend's dialog opens, so its buttons cannot be taken for the new
    // ones.
    ui::Dialogs::close(dlg);
    frame();
  }
  // Watching sends the friend's id; a refusal comes back as a red toast with the server's words.
  screen->open_actions(cases[0].f);
  frame();
  ASSERT_TRUE(press("ASSISTIR À PARTIDA"));
  ASSERT_EQ(sent_of("watch_join").size(), 1);
  EXPECT_EQ(sent_of("watch_join")[0].value("player_id").toString(), "P1");
  // The friends screen is still on top here, so it answers the refusal; the same kind of error is
  // sent again below while it is covered.
  server({{"type", "error"}, {"code", "watch_unavailable"}, {"message", "Partida indisponível para assistir."}});
  frame();
  EXPECT_EQ(red_toasts("Partida indisponível para assistir."), 1);
  // Inviting opens a private table for that friend.
  screen->open_actions(cases[1].f);
  frame();
  ASSERT_TRUE(press("CONVIDAR PARA JOGAR"));
  frame();
  // This is the private table, not the friends list, which is SocialScreen.
  auto* table = qobject_cast<FriendsScreen*>(app->top_screen());
  ASSERT_TRUE(table);
  EXPECT_EQ(table->invite_friend.value("player_id").toString(), "P2");
  // Covered, the friends screen says nothing of a refusal.
  app->back();
  // Back returned to the friends screen; the profile now covers it without removing it.
  app->open_screen("profile");
  frame();
  server({{"type", "error"}, {"code", "watch_forbidden"}, {"message", "Proibido."}});
  frame();
  EXPECT_FALSE(toasts().contains("Proibido."));
}

TEST_F(SocialScreenTest, TheListIsAskedEveryPeriodOnTopAtOnceOnReturnAndAfterAChange) {
  open();
  ASSERT_TRUE(screen);
  ASSERT_EQ(sent_of("friends_list").size(), before + 1);
  // With R for the period, the checks fall at about R - 1, R + 0.2, 2R - 0.3 and 2R + 0.4 seconds
  // after the first request. The count must rise between the first two and again between the last
  // two, so asking early, late or twice is caught.
  frames_for(SocialScreen::REFRESH_S - 1);
  EXPECT_EQ(sent_of("friends_list").size(), before + 1);
  frames_for(1.2);
  EXPECT_EQ(sent_of("friends_list").size(), before + 2) << "once per period";
  frames_for(SocialScreen::REFRESH_S - 0.5);
  EXPECT_EQ(sent_of("friends_list").size(), before + 2);
  frames_for(0.7);
  EXPECT_EQ(sent_of("friends_list").size(), before + 3);
  // Covered for longer than a period: nothing asked, then at once when back.
  app->open_screen("profile");
  frame();
  // A new base, taken once the screen is covered.
  const int covered = sent_of("friends_list").size();
  // Longer than a full period, so a timer that kept asking while covered would show.
  frames_for(SocialScreen::REFRESH_S + 3);
  EXPECT_EQ(sent_of("friends_list").size(), covered);
  app->back();
  frame();
  frame();
  EXPECT_EQ(sent_of("friends_list").size(), covered + 1) << "back on top after a period: asked at once";
  // A change reported by the server does not wait for the period, which began again just now.
  server({{"type", "friends_changed"}});
  frame();
  EXPECT_EQ(sent_of("friends_list").size(), covered + 2);
}

TEST_F(SocialScreenTest, TheNavigationsFriendsEntryOpensTheScreen) {
  start_app();
  // The screen is made but not opened; the test owns it and frees it on return.
  std::unique_ptr<rt::Node> made = app->make_screen(SocialScreen::NAV_ENTRY);
  EXPECT_TRUE(qobject_cast<SocialScreen*>(made.get()));
  EXPECT_TRUE(app->has_screen_key("social"));
}

// --- The profile dialog ----------------------------------------------------------------

QJsonObject info_reply(const QString& id, const QString& public_id, bool is_friend = false, bool requested = false) {
  // player_id is what ties the reply to a dialog, while public_id is the number displayed. The
  // stats are fixed, so the checks can expect 5 wins in 12 matches and 1234567 coins.
  return {{"type", "player_info"},
          {"player_id", id},
          {"found", true},
          {"nickname", "X"},
          {"public_id", public_id},
          {"stats", QJsonObject{{"matches", 12}, {"wins", 5}, {"kills", 9}, {"coins", 1234567}}},
          {"level", 3},
          {"friend", is_friend},
          {"requested", requested}};
}

// Looks the button up by name, so a hidden one is found too and the tests can tell hidden from
// absent.
ui::IconButton* add_button(rt::Control* dlg) {
  return qobject_cast<ui::IconButton*>(dlg->find_child(QStringLiteral("friend_button")));
}

TEST_F(SocialScreenTest, TwoProfileDialogsEachTakeOnlyTheirOwnReply) {
  open();
  ASSERT_TRUE(screen);
  rt::Control* a = SocialScreen::open_profile(screen, pal("PA", "Ana", true));
  rt::Control* b = SocialScreen::open_profile(screen, pal("PB", "Bia", true));
  frame();
  const QList<QJsonObject> asked = sent_of("player_info");
  ASSERT_EQ(asked.size(), 2);
  EXPECT_EQ(asked[0].value("player_id").toString(), "PA");
  EXPECT_EQ(asked[1].value("player_id").toString(), "PB");
  // The second dialog's reply comes first. Matching replies by order of asking would put this card
  // in Ana's dialog.
  server(info_reply("PB", "22222222"));
  frame();
  EXPECT_TRUE(shows_text(b, "ID: 22222222"));
  EXPECT_TRUE(shows_text(a, SocialScreen::LOADING_TEXT));
  EXPECT_FALSE(shows_text(a, "ID: 22222222"));
  server(info_reply("PA", "11111111", false, true));
  frame();
  EXPECT_TRUE(shows_text(a, "ID: 11111111"));
  EXPECT_FALSE(shows_text(a, SocialScreen::LOADING_TEXT));
  EXPECT_TRUE(shows_text(a, "1 234 567")) << "coins in full";
  EXPECT_TRUE(shows_text(a, "5 de 12"));
  EXPECT_TRUE(find_control_by_text(a, "COPIAR"));
  // A pending request shows the button dimmed as sent; a friend has none.
  ui::IconButton* pending = add_button(a);
  ASSERT_TRUE(pending);
  EXPECT_TRUE(pending->is_visible());
  EXPECT_TRUE(pending->disabled());
  // Passes when the button is hidden or enabled; only the dimmed, already sent look is ruled out.
  EXPECT_FALSE(add_button(b)->is_visible_in_tree() && add_button(b)->disabled()) << "not sent yet";
  // The dialog goes on listening after its first reply, and becoming a friend takes the button
  // away.
  server(info_reply("PB", "22222222", true));  // a later card of the same player
  frame();
  EXPECT_FALSE(add_button(b)->is_visible());
}

TEST_F(SocialScreenTest, TheProfileDialogHasNoAddButtonForOneselfAndSaysWhenNotFound) {
  open();
  ASSERT_TRUE(screen);
  rt::Control* me = SocialScreen::open_profile(screen, pal(PID, "Eu", true));
  rt::Control* gone = SocialScreen::open_profile(screen, pal("PZ", "Ido", false));
  frame();
  server(info_reply(PID, OWN_PUBLIC));
  // Carries no card fields at all, so the dialog has to look at found before anything else.
  server({{"type", "player_info"}, {"player_id", "PZ"}, {"found", false}});
  frame();
  // For oneself the button exists but is hidden, so its presence is asserted apart from its
  // visibility.
  ASSERT_TRUE(add_button(me));
  EXPECT_FALSE(add_button(me)->is_visible());
  EXPECT_TRUE(shows_text(me, "ID: " + OWN_PUBLIC));
  EXPECT_TRUE(shows_text(gone, SocialScreen::UNAVAILABLE_TEXT));
  EXPECT_FALSE(add_button(gone)->is_visible());
}

TEST_F(SocialScreenTest, ADialogRemovedBeforeItsReplyLeavesNoListener) {
  open();
  ASSERT_TRUE(screen);
  // A QPointer turns null when its object is destroyed, which lets the test see that the dialog is
  // really gone.
  QPointer<rt::Control> dlg = SocialScreen::open_profile(screen, pal("PA", "Ana", true));
  frame();
  ui::Dialogs::close(dlg);
  // Closing does not have to free the dialog at once, so some frames run before the pointer is
  // checked.
  frames_for(0.2);
  ASSERT_FALSE(dlg) << "freed";
  // The reply reaches no one; under the address sanitizer a stale listener would show here.
  server(info_reply("PA", "11111111"));
  frame();
  // The friends screen is on top and toasts this itself; a listener left by the dialog could add a
  // second toast and make the count 2.
  server({{"type", "error"}, {"code", "player_not_found"}, {"message", ""}});
  frame();
  EXPECT_EQ(red_toasts("player_not_found"), 1) << "only the friends screen's own";
}

TEST_F(SocialScreenTest, AProfileDialogOverAnotherScreenToastsARefusedRequestInRed) {
  open();
  ASSERT_TRUE(screen);
  // Takes the friends screen off the top, where it would toast the refusal itself. The toast
  // counted at the end therefore has to come from the dialog.
  app->home();
  frame();
  rt::Node* menu = app->top_screen();
  ASSERT_TRUE(menu);
  rt::Control* dlg = SocialScreen::open_profile(menu, pal("PA", "Ana", true));
  frame();
  // The card must arrive first: the button is pressed once the reply has shown that the player is
  // neither a friend nor already asked.
  server(info_reply("PA", "11111111"));
  frame();
  ui::IconButton* add = add_button(dlg);
  ASSERT_TRUE(add && add->is_visible_in_tree());
  emit add->pressed();
  frame();
  ASSERT_EQ(sent_of("friend_request").size(), 1);
  EXPECT_EQ(sent_of("friend_request")[0].value("player_id").toString(), "PA");
  server({{"type", "error"}, {"code", "player_not_found"}, {"message", ""}});
  frame();
  EXPECT_EQ(red_toasts("player_not_found"), 1);
}

}  // namespace
}  // namespace zbk::test
