// The private table's waiting room beyond its seats, on the scripted
// connection: the chat as the server echoes it, the share row, invitations
// by public number and their answers, the friend chosen in the friends list,
// and the voice channel over a scripted relay.
#include <QJsonArray>
#include <QUrlQuery>

#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "net/table_voice.h"
#include "runtime/app_lifecycle.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/audio_mixer.h"
#include "services/cosmetics_manager.h"
#include "support/fake_clipboard.h"
#include "support/fake_voice.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/online_fixture.h"

namespace zbk::test {
namespace {

// An arm below zero leaves the key out, which is how a member without an arm is described. The
// default avatar 2 is the value the bubble test later expects on Bruno's face.
QJsonObject member(const QString& id, const QString& name, int arm = -1, int avatar = 2) {
  QJsonObject m{{"player_id", id}, {"nickname", name}, {"avatar", avatar}, {"badges", QJsonArray{}}, {"online", true}};
  if (arm >= 0) m.insert("arm", arm);
  return m;
}

// Every line carries the same timestamp, so tests that check the order of bubbles rest on the
// order of arrival, not on time.
QJsonObject line(const QString& from, const QString& name, const QString& text) {
  return {{"from_id", from}, {"name", name}, {"text", text}, {"ts", 1767225600}};
}

// Drives the real screen through the scripted connection. A test calls open() first, then plays
// the server with push_room(), push_line() and answer(), and reads the result from the screen's
// controls, the sent messages and the fakes below.
class FriendsRoomTest : public OnlineFixture {
 protected:
  // Must run before the other helpers, since they use `screen`. It returns null when the friends
  // screen is not on top, so tests wrap it in ASSERT_TRUE. The fields are passed to the screen as
  // its opening arguments, for example the friend to invite.
  FriendsScreen* open(const QJsonObject& fields = {}) {
    AppOptions o = options();
    o.clipboard = &board;
    app = tree.root()->add_child(std::make_unique<App>(o));
    frame();
    go_online();
    app->open_screen("friends", fields);
    frame();
    screen = qobject_cast<FriendsScreen*>(app->top_screen());
    if (!screen) return nullptr;
    // Counts clicks instead of playing them, so a test can tell which chat lines made a sound.
    screen->play_click = [this] { ++clicks; };
    // Set before any table is pushed, because the first table update already starts a voice
    // channel. Each call builds a new TableVoice over the same fakes, so `relay.lines` gathers one
    // entry per channel across table changes.
    screen->make_table_voice = [this] {
      TableVoiceOptions v;
      v.settings = settings.get();
      v.content_url = [] { return QStringLiteral("https://relay.example.test"); };
      v.mixer = &mixer;
      v.transports = &relay;
      v.capture = &capture;
      v.permission = &permission;
      v.build = BuildInfo::release();
      v.lifecycle = &lifecycle;
      return std::make_unique<TableVoice>(v);
    };
    return screen;
  }
  QString me() const { return net->player_id; }
  // A table hosted by this client (or by `host`) with Bruno (arm 1) beside.
  QJsonObject table(const QString& code, const QJsonArray& chat = {}, const QString& host = QString()) const {
    // The seats stay the same whoever hosts: this client on arm 0, Bruno on arm 1 and Carla with
    // no arm. Passing "P2" as host thus changes just the rights of this client, not who sits at
    // the table.
    QJsonObject r{{"code", code},
                  {"host", host.isEmpty() ? me() : host},
                  {"players_max", 4},
                  {"team", false},
                  {"pieces", 4},
                  {"world_loop", true},
                  {"entry", 0},
                  {"members", QJsonArray{member(me(), "Ana", 0), member("P2", "Bruno", 1), member("P3", "Carla")}}};
    // An empty chat leaves the key out altogether. Pushing such a table is therefore also the way
    // to test that a record without chat clears the list.
    if (!chat.isEmpty()) r.insert("chat", chat);
    return r;
  }
  void push_room(const QJsonObject& room) {
    server({{"type", "room_update"}, {"room", room}});
    frame();
  }
  // Runs no frame of its own, unlike push_room(). A test that measures positions or scrolling has
  // to call frame() after its last line.
  void push_line(const QString& code, const QJsonObject& l) {
    server({{"type", "room_chat"}, {"code", code}, {"line", l}});
  }
  // The bubbles' rows, oldest first.
  std::vector<rt::Control*> bubbles() const {
    std::vector<rt::Control*> out;
    // The rows also hold the hint shown for an empty chat. Filtering on the meta value keeps it
    // out, so bubbles() can be empty while the container still has a child.
    for (rt::Node* n : screen->chat_rows()->children())
      if (n->has_meta("chat_line")) out.push_back(qobject_cast<rt::Control*>(n));
    return out;
  }
  // Searches depth first and returns the first label with that name, or null when the tree has
  // none.
  static rt::Label* label_named(rt::Node* root, const QString& name) {
    for (rt::Node* c : root->children()) {
      if (auto* l = qobject_cast<rt::Label*>(c); l && l->name() == name) return l;
      if (rt::Label* deeper = label_named(c, name)) return deeper;
    }
    return nullptr;
  }
  // Expects a row from bubbles(): the label is used without a null check, here and in name_of().
  static QString text_of(rt::Control* bubble) { return label_named(bubble, "ChatText")->text(); }
  static QString name_of(rt::Control* bubble) { return label_named(bubble, "ChatName")->text(); }
  // Looks at direct children only, unlike label_named(). It also returns null when the name
  // matches but the node is not a Control.
  static rt::Control* child_named(rt::Control* row, const QString& name) {
    for (rt::Node* c : row->children())
      if (c->name() == name) return qobject_cast<rt::Control*>(c);
    return nullptr;
  }
  QStringList status_texts() const {
    QStringList out;
    for (rt::Node* n : screen->invite_status()->children()) out << qobject_cast<rt::Label*>(n)->text();
    return out;
  }
  void answer(const QString& id, const QString& nickname, const QString& state) {
    server({{"type", "room_invite_status"},
            {"public_id", id},
            {"nickname", nickname},
            {"state", state},
            {"code", screen->code()}});
  }
  // Keys typed into the focused control, one character each.
  void type(const QString& text) {
    // The key code is 0 and the character travels as the event's text, so letters and digits need
    // no key mapping. The target must hold the focus beforehand.
    for (const QChar ch : text) {
      tree.dispatch_input(rt::InputEvent::key_event(0, true, QString(ch)));
      tree.dispatch_input(rt::InputEvent::key_event(0, false, QString(ch)));
    }
    frame();
  }
  // A press and release at the centre of the control reading `text`.
  bool tap_control(const QString& text) {
    // Goes through real input events, so it also covers hit testing. The control is scrolled into
    // view and a frame is run before its rectangle is read, because scrolling moves the centre
    // that the press must hit.
    rt::Control* c = find_control_by_text(screen, text);
    if (!c) return false;
    scroll_into_view(c);
    frame();
    const QPointF at = c->global_rect().center();
    tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
    tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
    frame();
    return true;
  }
  void press_enter() {
    tree.dispatch_input(rt::InputEvent::key_event(Qt::Key_Return, true));
    tree.dispatch_input(rt::InputEvent::key_event(Qt::Key_Return, false));
    frame();
  }

  testing::FakeClipboard board;
  AudioMixer mixer;
  FakeVoiceFactory relay;
  FakeVoiceCapture capture;
  FakeMicPermission permission;
  rt::AppLifecycle lifecycle;
  // Borrowed from the app's screen stack and null until open() has run.
  FriendsScreen* screen = nullptr;
  int clicks = 0;
};

// --- Chat --------------------------------------------------------------------------

TEST_F(FriendsRoomTest, ChatShowsOnlyWhatTheServerEchoesForTheTableHeld) {
  ASSERT_TRUE(open());
  // No table: nothing is drawn and nothing is sent.
  push_line("AB3K9", line("P2", "Bruno", "olá"));
  EXPECT_TRUE(bubbles().empty());
  // The text is set and sent by direct call, so the empty result comes from the missing table and
  // not from a lost key event.
  screen->chat_field()->set_text("olá");
  screen->send_chat();
  EXPECT_TRUE(sent_of("room_chat").isEmpty()) << "no table held";

  push_room(table("AB3K9"));
  EXPECT_TRUE(shows_text(screen->chat_rows(), QString::fromUtf8(FriendsScreen::CHAT_HINT)));
  // Sending cleans the text and shows nothing until the server sends it back.
  screen->chat_field()->grab_focus();
  // Empties the field first, so the typed characters are the whole message.
  screen->chat_field()->set_text(QString());
  // Outer blanks are trimmed and the inner run is reduced to one: "  bom   jogo " goes out as "bom
  // jogo".
  type("  bom   jogo ");
  press_enter();
  ASSERT_EQ(sent_of("room_chat").size(), 1);
  QJsonObject chat_sent = sent_of("room_chat")[0];
  // The connection adds its own running number. With it removed, the rest can be compared exactly,
  // which also proves that no extra field, such as the table's code, is sent.
  chat_sent.remove("seq");
  EXPECT_EQ(chat_sent, (QJsonObject{{"type", "room_chat"}, {"text", "bom jogo"}}));
  EXPECT_TRUE(screen->chat_field()->text().isEmpty());
  EXPECT_TRUE(bubbles().empty()) << "no local echo";
  // Only blanks: nothing.
  screen->chat_field()->set_text("   \n ");
  screen->send_chat();
  EXPECT_EQ(sent_of("room_chat").size(), 1);

  // Another table's line is not this one's.
  push_line("ZZ9ZZ", line("P2", "Bruno", "engano"));
  EXPECT_TRUE(bubbles().empty());
  EXPECT_EQ(clicks, 0);
  push_line("AB3K9", line(me(), "Ana", "bom jogo"));
  ASSERT_EQ(bubbles().size(), 1u);
  EXPECT_FALSE(shows_text(screen->chat_rows(), QString::fromUtf8(FriendsScreen::CHAT_HINT))) << "the hint goes";
  EXPECT_EQ(clicks, 0) << "no click for one's own line";
  // The line goes into the room record as well as onto the screen, so a redraw from that record
  // still has it.
  EXPECT_EQ(screen->room.value("chat").toArray().size(), 1) << "kept in the table's chat";
}

TEST_F(FriendsRoomTest, BubblesShowWhoWroteOnWhichSideInWhichColour) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  screen->set_size(QSizeF(720, 1280));
  // The four lines cover the ways a name and colour are found. Own lines read "TU" in gold
  // whatever the arm. Bruno takes the colour of arm 1. Carla's line has no name, so the member
  // list supplies it. Xavier is not in that list, so the name in his line is used with the plain
  // text colour.
  push_line("AB3K9", line(me(), "Ana", "o meu"));
  push_line("AB3K9", line("P2", "Bruno", "<b>negrito</b>"));
  push_line("AB3K9", line("P3", "", "sem nome"));              // a member without an arm, named by the table
  push_line("AB3K9", line("PX", "Xavier", "já saí da mesa"));  // no longer seated
  // Lets the layout settle before any rectangle is read.
  frame();
  frame();
  const std::vector<rt::Control*> b = bubbles();
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(clicks, 3) << "a click for each line of someone else";

  struct Case {
    QString name;
    QString text;
    bool mine;
    QColor colour;
  };
  const Case cases[] = {{"TU", "o meu", true, ui::UIKit::GOLD},
                        {"Bruno", "<b>negrito</b>", false, CosmeticsManager::color_of(1)},
                        {"Carla", "sem nome", false, ui::UIKit::TEXT},
                        {"Xavier", "já saí da mesa", false, ui::UIKit::TEXT}};
  for (size_t i = 0; i < b.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(name_of(b[i]), c.name) << i;
    // The tags must come out as characters. Markup in a player's message is not interpreted.
    EXPECT_EQ(text_of(b[i]), c.text) << i << ": drawn as sent";
    // Player text must not pass through translation, or a message or nickname equal to a
    // translation key would be shown as something else.
    EXPECT_FALSE(label_named(b[i], "ChatText")->auto_translate()) << i;
    EXPECT_FALSE(label_named(b[i], "ChatName")->auto_translate()) << i;
    EXPECT_EQ(label_named(b[i], "ChatName")->theme_color("font_color"), c.colour) << i;
    EXPECT_EQ(b[i]->get_meta("mine").toBool(), c.mine) << i;
    // The avatar on the bubble's outer side: right for own lines, left for the others.
    rt::Control* bubble = child_named(b[i], "ChatBubble");
    auto* face = dynamic_cast<FriendsScreen::ChatAvatar*>(child_named(b[i], "ChatAvatar"));
    ASSERT_TRUE(bubble && face) << i;
    EXPECT_EQ(face->ring, c.colour) << i;
    // Positions are measured against the list's own rectangle, with two units of tolerance for
    // rounding. The margin of more than 60 on the far side shows that a bubble does not stretch
    // over the full width.
    const QRectF list = screen->chat_rows()->global_rect();
    if (c.mine) {
      EXPECT_GT(face->global_rect().left(), bubble->global_rect().right()) << i;
      EXPECT_NEAR(face->global_rect().right(), list.right(), 2) << i;
      EXPECT_GT(bubble->global_rect().left(), list.left() + 60) << i << ": a blank margin at the left";
    } else {
      EXPECT_LT(face->global_rect().right(), bubble->global_rect().left()) << i;
      EXPECT_NEAR(face->global_rect().left(), list.left(), 2) << i;
      EXPECT_LT(bubble->global_rect().right(), list.right() - 60) << i;
    }
  }
  EXPECT_EQ(dynamic_cast<FriendsScreen::ChatAvatar*>(child_named(b[1], "ChatAvatar"))->avatar, 2);
}

TEST_F(FriendsRoomTest, TheListKeepsThirtyBubblesFollowsItsEndAndRedrawsFromTheTable) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  // One more than the list keeps: the 31st line pushes out "linha 1", so the first bubble left is
  // "linha 2".
  for (int i = 1; i <= 31; ++i) push_line("AB3K9", line("P2", "Bruno", QString("linha %1").arg(i)));
  std::vector<rt::Control*> b = bubbles();
  ASSERT_EQ(b.size(), 30u);
  EXPECT_EQ(text_of(b.front()), "linha 2") << "the oldest went";
  EXPECT_EQ(text_of(b.back()), "linha 31");
  // One frame later the list stands at its end.
  frame();
  frame();
  ui::TouchScroll* scroll = screen->chat_scroll();
  // Without this the next check would prove nothing: a list too short to scroll has its end at 0,
  // where it already stands.
  ASSERT_GT(scroll->max_scroll().height(), 0);
  EXPECT_NEAR(scroll->scroll_vertical(), scroll->max_scroll().height(), 1);

  // A table update draws the record's chat anew.
  push_room(table("AB3K9", {line("P3", "Carla", "a"), line(me(), "Ana", "b")}));
  b = bubbles();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(text_of(b[0]), "a");
  EXPECT_EQ(name_of(b[1]), "TU");
  push_room(table("AB3K9"));
  EXPECT_TRUE(bubbles().empty());
  EXPECT_TRUE(shows_text(screen->chat_rows(), QString::fromUtf8(FriendsScreen::CHAT_HINT)));
  // The push after an empty list replaces the hint.
  push_line("AB3K9", line("P2", "Bruno", "c"));
  // Counts all children, unlike bubbles(), so a hint left standing beside the new bubble would be
  // noticed.
  EXPECT_EQ(screen->chat_rows()->child_count(), 1);
}

// --- Share -------------------------------------------------------------------------

TEST_F(FriendsRoomTest, TheShareLinkCarriesTheInviteAsOneComponent) {
  // The code is made of characters that mean something in a query: & splits items, # starts a
  // fragment, + may be read as a blank and % starts an escape. Any gap in the encoding would
  // damage the text.
  const QString text = FriendsScreen::invite_text("A&B#+%");
  const QStringList lines = text.split('\n');
  ASSERT_EQ(lines.size(), 6);
  EXPECT_EQ(lines[0], QString::fromUtf8("🎲 Vem jogar Zembrik comigo!"));
  EXPECT_EQ(lines[2], "Mesa: A&B#+%");
  EXPECT_EQ(lines[4], "Entrar na partida:");
  // The invitation itself carries the code unescaped. Encoding is left to share_url(), which
  // treats the whole text as one value.
  EXPECT_EQ(lines[5], QString::fromLatin1(Settings::DEFAULT_CONTENT_URL) + "/mesa/A&B#+%");
  EXPECT_TRUE(lines[1].isEmpty() && lines[3].isEmpty());

  struct Case {
    const char* address;
    const char* kept;  // the address's own query, kept before "text"; nullptr: refused
  };
  // An address is accepted when it is https and has a host. The others give an empty QUrl. An
  // empty `kept` means accepted with no query of its own, which differs from nullptr.
  const Case cases[] = {{"https://wa.me/", ""},        {"https://share.example/send?via=zbk&x=1", "via=zbk&x=1"},
                        {"http://wa.me/", nullptr},    {"javascript:alert(1)", nullptr},
                        {"https:///semhost", nullptr}, {"", nullptr}};
  for (const Case& c : cases) {
    const QUrl url = FriendsScreen::share_url(QString::fromLatin1(c.address), text);
    if (!c.kept) {
      EXPECT_TRUE(url.isEmpty()) << c.address;
      continue;
    }
    ASSERT_TRUE(url.isValid()) << c.address;
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_TRUE(url.fragment().isEmpty()) << "the text's # starts no fragment";
    const QUrlQuery q(url);
    // FullyDecoded is needed for the comparison, since Qt's default form may leave some characters
    // percent-encoded.
    EXPECT_EQ(q.queryItemValue("text", QUrl::FullyDecoded), text) << c.address;
    QList<std::pair<QString, QString>> items = q.queryItems();
    ASSERT_FALSE(items.isEmpty());
    // "text" must come last. The items before it, joined again, have to equal the address's own
    // query in its original order.
    EXPECT_EQ(items.last().first, "text");
    items.removeLast();
    QStringList own;
    for (const auto& [k, v] : items) own << k + "=" + v;
    EXPECT_EQ(own.join('&'), QString::fromLatin1(c.kept)) << c.address;
    // In the address as sent, the text is one component: nothing of it reads as a delimiter.
    const QString sent = url.toString(QUrl::FullyEncoded);
    // Five is the length of "text=". As the text is the last item, the remainder of the address is
    // its encoded value. The loop below does not look for %, because the encoding itself uses it.
    const QString component = sent.mid(sent.indexOf("text=") + 5);
    for (const char* raw : {"&", "#", "+", "\n", " "}) EXPECT_FALSE(component.contains(raw)) << raw;
  }
}

TEST_F(FriendsRoomTest, CopyAndWhatsAppShareTheTable) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  const QString text = FriendsScreen::invite_text("AB3K9");
  ASSERT_TRUE(find_control_by_text(screen->share_row(), "COPIAR CONVITE"));
  screen->copy_invite();
  EXPECT_EQ(board.text, text);
  EXPECT_EQ(app->last_clip(), text);
  EXPECT_TRUE(toasts().contains("Convite copiado"));
  // Back at home the app finds the player's own table on the clipboard and offers nothing.
  app->home();
  frame();
  app->_check_clipboard_invite();
  frame();
  EXPECT_FALSE(app->join_offer());
  EXPECT_TRUE(app->pending_invite().isEmpty());
  // (A table copied elsewhere is offered, so the check ran.)
  board.text = "https://jogo.example/mesa/ZX9K2";
  app->_check_clipboard_invite();
  frame();
  EXPECT_TRUE(app->join_offer());
}

TEST_F(FriendsRoomTest, WhatsAppLogsTheInviteAndOpensOnlyAnHttpsAddress) {
  ASSERT_TRUE(open());
  // The code holds & and # so that the opened address also shows the encoding working from the
  // button's handler, not just in share_url().
  push_room(table("Q&7#K"));
  screen->share_whatsapp();
  ASSERT_EQ(opener.opened.size(), 1);
  const QUrl url(opener.opened.last());
  EXPECT_EQ(url.host(), "wa.me") << "the address when the configuration has none";
  EXPECT_EQ(QUrlQuery(url).queryItemValue("text", QUrl::FullyDecoded), FriendsScreen::invite_text("Q&7#K"));
  // indexOf gives -1 for a missing event, so the ASSERT must come before the index is used.
  // Comparing the two indexes below also fixes the order: invite_sent is logged before
  // whatsapp_invite.
  const int sent = analytics.names.indexOf("invite_sent");
  ASSERT_GE(sent, 0);
  EXPECT_EQ(analytics.props_of[sent], (QJsonObject{{"source", "private_room"}}));
  const int wa = analytics.names.indexOf("whatsapp_invite");
  ASSERT_GT(wa, sent);
  EXPECT_EQ(analytics.props_of[wa], (QJsonObject{{"code", "Q&7#K"}}));
  // The address is the configuration's; one that is not https is never opened.
  config->apply_override_set({{FriendsScreen::SHARE_URL_KEY, "https://share.example/send"}}, "2", "test", "test");
  screen->share_whatsapp();
  ASSERT_EQ(opener.opened.size(), 2);
  EXPECT_EQ(QUrl(opener.opened.last()).host(), "share.example");
  config->apply_override_set({{FriendsScreen::SHARE_URL_KEY, "http://share.example/send"}}, "3", "test", "test");
  screen->share_whatsapp();
  // Still two: the http address is refused and the default is not opened in its place.
  EXPECT_EQ(opener.opened.size(), 2);
}

// --- Invitations by number ---------------------------------------------------------

TEST_F(FriendsRoomTest, TheNumberFieldKeepsEightDigitsTypedOrPasted) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  ASSERT_TRUE(screen->invite_row()->is_visible_in_tree()) << "the host's";
  rt::LineEdit* field = screen->id_field();
  EXPECT_EQ(field->placeholder(), "ID do jogador (8 números)");
  EXPECT_EQ(field->keyboard_hint(), rt::TextInput::KeyboardHint::DIGITS);
  field->grab_focus();
  type("12a3");
  EXPECT_EQ(field->text(), "123");
  // "123" and seven more digits would make ten. The field stops at eight, giving 12345678, with
  // the caret at the end.
  type("4567890");
  EXPECT_EQ(field->text(), "12345678");
  EXPECT_EQ(field->caret(), 8);
  // A paste into the field keeps the first eight digits too.
  field->set_text(QString());
  field->insert_text_at_caret("ID: 98-76-54-32-10");  // what a paste inserts
  frame();
  EXPECT_EQ(field->text(), "98765432");
  EXPECT_EQ(field->caret(), 8);

  // "COLAR": the first eight digits of the clipboard, or a red toast with fewer than four.
  struct Case {
    const char* clip;
    const char* field;  // nullptr: refused
  };
  // Four digits is the lower limit, so "123" is refused. The seven digits of "4821-937" are
  // accepted with the dash removed, and ten digits are cut to the first eight.
  const Case cases[] = {
      {"o meu é 123", nullptr}, {"1234567890", "12345678"}, {"ID 4821-937", "4821937"}, {"sem números", nullptr}};
  for (const Case& c : cases) {
    // A known starting value shows whether the paste replaced the content, added to it or left it
    // alone.
    field->set_text("5");
    board.text = QString::fromUtf8(c.clip);
    // Toasts pile up over the cases, so the count before and after is compared instead of asking
    // whether the text is present.
    const int refusals = toasts().count("Não encontrei um ID no que copiaste");
    screen->paste_public_id();
    if (c.field) {
      EXPECT_EQ(field->text(), c.field) << c.clip;
      EXPECT_EQ(toasts().count("Não encontrei um ID no que copiaste"), refusals) << c.clip;
    } else {
      EXPECT_EQ(field->text(), "5") << c.clip << ": left as it was";
      EXPECT_EQ(toasts().count("Não encontrei um ID no que copiaste"), refusals + 1) << c.clip;
    }
  }
  EXPECT_TRUE(sent_of("room_invite").isEmpty()) << "a paste sends nothing";
}

TEST_F(FriendsRoomTest, ConvidarSendsTheDigitsAndAnEmptyFieldNothing) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  ASSERT_TRUE(find_control_by_text(screen->invite_row(), "CONVIDAR"));
  screen->invite_by_number();
  EXPECT_TRUE(sent_of("room_invite").isEmpty());
  EXPECT_TRUE(toasts().contains("Escreve ou cola o ID do jogador"));
  screen->id_field()->grab_focus();
  type("48213377");
  press_enter();
  const QList<QJsonObject> sent = sent_of("room_invite");
  ASSERT_EQ(sent.size(), 1);
  // The number goes out as a string, which would keep leading zeros. A JSON number would fail this
  // comparison.
  EXPECT_EQ(sent[0].value("public_id"), QJsonValue("48213377"));
  EXPECT_EQ(sent[0].size(), 3) << "type, public_id and the connection's seq";
  EXPECT_TRUE(screen->id_field()->text().isEmpty());
  // Not the host: no number field.
  push_room(table("AB3K9", {}, "P2"));
  EXPECT_FALSE(screen->invite_row()->is_visible_in_tree());
}

TEST_F(FriendsRoomTest, AnswersListTheSixNewestWithTheirStateAndToast) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  EXPECT_FALSE(screen->invite_status()->is_visible_in_tree()) << "nothing to list yet";
  struct Case {
    const char* id;
    const char* nickname;
    const char* state;
    const char* line;
    QColor colour;
    const char* toast;  // "" : none
    bool red;
  };
  // Covers each state with its line, colour and toast. Without a nickname the line begins with
  // "ID" and the toast uses the number alone. An accepted or expired answer changes the list
  // silently. An unknown state such as "lost" is shown by its raw name, muted and without a toast.
  const Case cases[] = {
      {"11111111", "Rui", "pending", "Rui · 11111111 — à espera de resposta", ui::UIKit::GOLD, "Convite enviado a Rui",
       false},
      {"22222222", "Marta", "accepted", "Marta · 22222222 — aceitou", ui::UIKit::GREEN, "", false},
      {"33333333", "Zé", "declined", "Zé · 33333333 — recusou", ui::UIKit::MUTED, "Zé recusou o convite", true},
      {"44444444", "", "offline", "ID 44444444 — não está ligado", ui::UIKit::MUTED, "44444444 não está ligado agora",
       true},
      {"55555555", "Bia", "busy", "Bia · 55555555 — está a jogar", ui::UIKit::MUTED, "Bia está a jogar uma partida",
       true},
      {"66666666", "Rita", "expired", "Rita · 66666666 — não respondeu", ui::UIKit::MUTED, "", false},
      {"77777777", "Olga", "lost", "Olga · 77777777 — lost", ui::UIKit::MUTED, "", false},
  };
  for (const Case& c : cases) {
    const int before = toasts().size();
    // Moves the clock one second per answer, so each is strictly newer than the one before and
    // must appear first.
    now += 1;
    answer(c.id, QString::fromUtf8(c.nickname), c.state);
    const QString first = status_texts().value(0);
    EXPECT_EQ(first, QString::fromUtf8(c.line)) << c.id;
    auto* l = qobject_cast<rt::Label*>(screen->invite_status()->child(0));
    EXPECT_EQ(l->theme_color("font_color"), c.colour) << c.id;
    EXPECT_FALSE(l->auto_translate()) << c.id;
    if (QString(c.toast).isEmpty()) {
      EXPECT_EQ(toasts().size(), before) << c.id;
    } else {
      EXPECT_EQ(toasts().value(toasts().size() - 1), QString::fromUtf8(c.toast)) << c.id;
    }
  }
  // The record and the list differ on purpose: seven answers are kept by number, and six are
  // drawn.
  EXPECT_EQ(screen->id_invites().size(), 7);
  EXPECT_EQ(status_texts().size(), 6) << "the six newest";
  EXPECT_FALSE(status_texts().join('|').contains("11111111")) << "the oldest is not listed";
  EXPECT_EQ(screen->id_invites().value("77777777").value("at").toDouble(), now);
  // A second answer for one number replaces its line and brings it to the top.
  now += 1;
  answer("33333333", "Zé", "pending");
  EXPECT_EQ(status_texts().value(0), "Zé · 33333333 — à espera de resposta");
  EXPECT_EQ(status_texts().filter("33333333").size(), 1);
  // Answers of the same second keep their order of arrival; a number sent as a number reads the same.
  server({{"type", "room_invite_status"}, {"public_id", 88888888}, {"nickname", "Nina"}, {"state", "accepted"}});
  EXPECT_EQ(status_texts().value(0), "Nina · 88888888 — aceitou");
  // They outlive the table.
  push_room(table("ZZ9ZZ"));
  // Seven numbers from the cases and one more make eight. The second answer for 33333333 replaced
  // its entry and added none.
  EXPECT_EQ(screen->id_invites().size(), 8);
  EXPECT_EQ(status_texts().size(), 6);
}

TEST_F(FriendsRoomTest, TheChosenFriendIsInvitedOnceAtTheFirstUpdateAsHost) {
  // The friend is handed over when the screen opens, before any table exists, so the invitation
  // has to wait.
  ASSERT_TRUE(open({{"invite_friend", QJsonObject{{"player_id", "PF"}, {"nickname", "Zé"}}}}));
  // Seated at someone else's table first: no invitation from here.
  push_room(table("GU3ST", {}, "P2"));
  EXPECT_TRUE(sent_of("friend_invite").isEmpty());
  screen->leave_table();
  // Pressing the button sends the request, but the invitation waits for the server's update, which
  // brings the code it must carry.
  ASSERT_TRUE(tap_control("CRIAR MESA"));
  push_room(table("AB3K9"));
  // A repeated update, as any change at the table would cause, must not send a second invitation.
  push_room(table("AB3K9"));
  const QList<QJsonObject> sent = sent_of("friend_invite");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].value("player_id").toString(), "PF");
  EXPECT_EQ(sent[0].value("code").toString(), "AB3K9");
  EXPECT_TRUE(toasts().contains("Convite enviado a Zé"));
  // The waiting friend is cleared once invited, so later updates have nobody left to invite.
  EXPECT_TRUE(screen->invite_friend.isEmpty());
}

// --- Voice -------------------------------------------------------------------------

TEST_F(FriendsRoomTest, TheVoiceChannelFollowsTheTable) {
  ASSERT_TRUE(open());
  EXPECT_FALSE(screen->voice());
  push_room(table("AB3K9"));
  ASSERT_TRUE(screen->voice());
  // The voice channel is named after the table's code with the prefix "room:", so another code
  // means another channel.
  EXPECT_EQ(screen->voice()->match_id, "room:AB3K9");
  ASSERT_EQ(relay.lines.size(), 1u);
  EXPECT_EQ(screen->voice_status()->text(), screen->voice()->status);
  // Another update of the same table keeps the channel.
  push_room(table("AB3K9"));
  // The count of relay lines shows whether a channel was reopened: an update with the same code
  // must not cut off a running conversation.
  EXPECT_EQ(relay.lines.size(), 1u);
  EXPECT_TRUE(relay.lines[0]->alive);
  // The row follows the voice.
  frame();
  relay.last().push(QJsonObject{{"type", "ready"}});
  frame();
  // Both platform permissions are granted, so the test does not depend on which one the voice asks
  // for.
  permission.grants << TableVoice::ANDROID_PERMISSION << TableVoice::IOS_PERMISSION;
  screen->mic_button()->pressed();
  frame();
  EXPECT_TRUE(screen->voice()->mic_on);
  EXPECT_EQ(screen->mic_button()->text(), "      DESLIGAR MIC");
  EXPECT_EQ(screen->mic_button()->icon_name(), "mic");
  screen->sound_button()->pressed();
  EXPECT_EQ(screen->sound_button()->text(), "      SEM SOM");
  EXPECT_EQ(screen->sound_button()->icon_name(), "speaker_off");

  // A table of another code: that channel ends and the new one begins.
  push_room(table("ZZ9ZZ"));
  ASSERT_EQ(relay.lines.size(), 2u);
  EXPECT_FALSE(relay.lines[0]->alive) << "the old channel closed";
  EXPECT_EQ(screen->voice()->match_id, "room:ZZ9ZZ");
  // The microphone was on and the sound off in the old channel. Neither carries over: the new
  // table starts with the microphone off and the sound on.
  EXPECT_EQ(screen->mic_button()->text(), "      MICROFONE");
  EXPECT_EQ(screen->sound_button()->text(), "      SOM");
  // The private match starts: the channel ends with the table.
  server(start_msg("private", "M9"));
  frame();
  EXPECT_FALSE(relay.lines[1]->alive);
}

TEST_F(FriendsRoomTest, LeavingTheScreenEndsTheChannelAndTheTableStays) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  ASSERT_EQ(relay.lines.size(), 1u);
  app->back();
  frame();
  // Closing the channel and leaving the table are separate: the voice ends with the screen, but no
  // room_leave goes out, so the seat is kept.
  EXPECT_FALSE(relay.lines[0]->alive);
  EXPECT_TRUE(sent_of("room_leave").isEmpty());
}

TEST_F(FriendsRoomTest, InsideTheLivePreviewNoVoiceIsMade) {
  // Set before the screen opens, so the preview state already holds when the table arrives. The
  // table is still accepted, but the voice factory leaves no trace: no voice object and no relay
  // line.
  config->enter_preview();
  ASSERT_TRUE(open());
  push_room(table("AB3K9"));
  EXPECT_FALSE(screen->voice());
  EXPECT_TRUE(relay.lines.empty());
  EXPECT_EQ(screen->mic_button()->text(), "      MICROFONE");
  EXPECT_EQ(screen->mic_button()->icon_name(), "mic_off");
  EXPECT_EQ(screen->sound_button()->text(), "      SOM");
  EXPECT_EQ(screen->sound_button()->icon_name(), "speaker");
  EXPECT_TRUE(screen->voice_status()->text().isEmpty());
  // With no voice object behind them the buttons must still take a press without effect, and the
  // labels stay in their resting state.
  screen->mic_button()->pressed();
  screen->sound_button()->pressed();
  EXPECT_EQ(screen->mic_button()->text(), "      MICROFONE") << "nothing to switch";
}

// --- Layout ------------------------------------------------------------------------

TEST_F(FriendsRoomTest, ALandscapeScreenPutsTheTalkBesideTheTable) {
  ASSERT_TRUE(open());
  push_room(table("AB3K9", {line("P2", "Bruno", "olá")}));
  EXPECT_FALSE(screen->wide_layout());
  // The viewport and the app are resized together, then two frames run so the new arrangement is
  // in place before rectangles are read.
  tree.set_viewport_size(QSizeF(1280, 720));
  app->set_size(QSizeF(1280, 720));
  frame();
  frame();
  ASSERT_TRUE(screen->wide_layout());
  const QRectF seats = screen->seat_list()->global_rect();
  const QRectF chat = screen->chat_scroll()->global_rect();
  EXPECT_LT(seats.right(), chat.left()) << "the chat right of the seats";
  EXPECT_LT(screen->id_field()->global_rect().bottom(),
            find_control_by_text(screen->invite_row(), "CONVIDAR")->global_rect().top())
      << "the number field above its buttons";
  // Changing the layout must not lose or double the chat already drawn.
  EXPECT_EQ(bubbles().size(), 1u);
  // And back.
  tree.set_viewport_size(QSizeF(720, 1280));
  app->set_size(QSizeF(720, 1280));
  frame();
  frame();
  EXPECT_FALSE(screen->wide_layout());
  EXPECT_LT(screen->seat_list()->global_rect().bottom(), screen->chat_scroll()->global_rect().top());
  // In portrait the field and its button share one parent again, so the number field has been
  // moved back from its own place above the buttons.
  EXPECT_EQ(screen->id_field()->parent(), find_control_by_text(screen->invite_row(), "CONVIDAR")->parent());
}

}  // namespace
}  // namespace zbk::test
