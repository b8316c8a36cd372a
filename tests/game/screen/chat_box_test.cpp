// The text chat panel: its tabs for each kind of viewer, rows only from the
// log, the placement over the on-screen keyboard, the text rules and the keys,
// sending and the draft the screen keeps.
#include "game/screen/chat_box.h"

#include "core/chat_catalog.h"
#include "core/text_util.h"
#include "game/screen/screen_fixture.h"
#include "kit/icon_button.h"
#include "kit/touch_scroll.h"
#include "runtime/box_container.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/soft_keyboard.h"
#include "runtime/text_edit.h"

namespace zbk::test {
namespace {

// A negative arm marks a spectator, so entry(-1, ...) is a message from someone without a seat.
ChatLogEntry entry(int arm, const char* text, const char* channel = "all", bool mine = false) {
  ChatLogEntry e;
  e.arm = arm;
  e.name = QStringLiteral("P%1").arg(arm);
  e.text = QString::fromUtf8(text);
  e.channel = QLatin1String(channel);
  e.mine = mine;
  e.spectator = arm < 0;
  return e;
}

// The rows' texts, top to bottom.
QStringList row_texts(const ChatBox* box) {
  QStringList out;
  for (rt::Node* row : box->rows()->children()) {
    // A removed row stays among the children until the end of the frame, so rows waiting for
    // deletion are skipped, as are children that are not rows.
    if (row->is_queued_for_deletion() || row->name() != QLatin1String("chat_row")) continue;
    // The lambda calls itself to reach texts nested at any depth, which is why it is held in a
    // std::function.
    std::function<void(rt::Node*)> find = [&](rt::Node* n) {
      if (n->name() == QLatin1String("chat_text")) out << qobject_cast<rt::Label*>(n)->text();
      for (rt::Node* c : n->children()) find(c);
    };
    find(row);
  }
  return out;
}

// Opens a chat box on its own in the tree and records what it gives out: sounds, sent messages and
// draft changes. Tests feed it through log_entries and through input events sent to the tree.
class ChatPanel : public ScreenFixture {
 protected:
  void TearDown() override {
    // The keyboard is one shared instance. A fake height left behind would move the panels of the
    // next test.
    rt::SoftKeyboard::instance().hide();
    rt::SoftKeyboard::instance().set_fake_height(-1);
    ScreenFixture::TearDown();
  }
  // The tree owns the box, and the box reads log_entries through a pointer, so a test can change
  // the log after opening. The draft and the sound hook are set before the box joins the tree, so
  // nothing it does on entering can miss them.
  ChatBox* open_box(bool team, bool spectating, bool online, const QString& draft = {}) {
    auto made = std::make_unique<ChatBox>(
        &log_entries, QMap<int, QColor>{{0, QColor(Qt::red)}, {2, QColor(Qt::yellow)}}, team, spectating, online);
    made->draft = draft;
    made->play_sound = [this](const QString& name, double pitch, double volume) {
      sounds << QStringLiteral("%1 %2 %3").arg(name).arg(pitch).arg(volume);
    };
    box = tree.root()->add_child(std::move(made));
    // The box is also the context object, so the connection ends with it and a later box does not
    // record twice.
    QObject::connect(box, &ChatBox::send_requested, box,
                     [this](const QString& t, const QString& ch) { sent << ch + QStringLiteral(": ") + t; });
    QObject::connect(box, &ChatBox::draft_changed, box, [this](const QString& t) { drafts << t; });
    step(2);
    return box;
  }
  // Sent through the tree, so the field has to hold the focus to receive it.
  void key(int k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    rt::InputEvent e;
    e.kind = rt::InputKind::KEY;
    e.key = k;
    e.pressed = true;
    e.modifiers = mods;
    tree.dispatch_input(e);
  }
  // A full click: press and release at the same point of the viewport.
  void press(QPointF at) {
    rt::InputEvent e;
    e.kind = rt::InputKind::MOUSE_BUTTON;
    e.button = Qt::LeftButton;
    e.position = at;
    e.pressed = true;
    tree.dispatch_input(e);
    e.pressed = false;
    tree.dispatch_input(e);
  }

  QList<ChatLogEntry> log_entries;
  // Not owned. The pointer is stale once the box is closed and a frame has passed.
  ChatBox* box = nullptr;
  QStringList sounds, sent, drafts;
};

TEST_F(ChatPanel, TabsFollowTheViewerAndTheMatch) {
  struct Case {
    const char* what;
    bool team, spectating, online;
    // The state of the tabs "team", "all", "spectators": "-" absent, "x" disabled, "o" enabled.
    const char* tabs;
    const char* tooltip;  // of the disabled tabs
    const char* asked;    // the channel a press asks for
    const char* channel;  // what is selected then
    const char* placeholder;
  };
  // The first two rows ask for a disabled tab and must stay where they were: the spectator on
  // "spectators", the offline player on "all". The last two ask for an enabled tab and must
  // change.
  const Case cases[] = {
      {"a spectator", true, true, false, "xxo", "Quem assiste escreve em Espectadores", "all", "spectators",
       "Mensagem para jogadores e espectadores…"},
      {"an offline table without a team", false, false, false, "xo-", "Só em partidas de equipa", "team", "all",
       "Mensagem para os jogadores…"},
      {"an online team match", true, false, true, "ooo", "", "team", "team", "Mensagem para o parceiro…"},
      {"an online duel", false, false, true, "xoo", "Só em partidas de equipa", "spectators", "spectators",
       "Mensagem para jogadores e espectadores…"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_box(c.team, c.spectating, c.online);
    EXPECT_EQ(box->channel, c.spectating ? QStringLiteral("spectators") : QStringLiteral("all"));
    const char* names[] = {"team", "all", "spectators"};
    for (int i = 0; i < 3; ++i) {
      rt::BaseButton* b = box->tab(QLatin1String(names[i]));
      // A tab that does not apply is not built at all, so the lookup gives null; a disabled one
      // exists and explains itself in its tooltip.
      if (c.tabs[i] == '-') {
        EXPECT_EQ(b, nullptr) << names[i];
        continue;
      }
      ASSERT_NE(b, nullptr) << names[i];
      EXPECT_EQ(b->disabled(), c.tabs[i] == 'x') << names[i];
      EXPECT_EQ(b->tooltip_text(), c.tabs[i] == 'x' ? QString::fromUtf8(c.tooltip) : QString()) << names[i];
    }
    // Called directly because the refusal has to hold in the channel change itself, not just in
    // the disabled button.
    box->_set_channel(QLatin1String(c.asked));
    EXPECT_EQ(box->channel, QLatin1String(c.channel));
    EXPECT_EQ(box->field()->placeholder(), QString::fromUtf8(c.placeholder));
    EXPECT_TRUE(box->tab(box->channel)->is_pressed());
    // The step frees the closed box before the next row of the table opens its own.
    box->close();
    step();
  }
}

TEST_F(ChatPanel, RowsComeFromTheLogOfTheSelectedChannelOnly) {
  log_entries = {entry(0, "olá", "all", true), entry(2, "para a equipa", "team"), entry(2, "boa jogada")};
  open_box(true, false, true);
  EXPECT_EQ(row_texts(box), (QStringList{"olá", "boa jogada"}));
  EXPECT_EQ(box->empty_label(), nullptr);
  // Another channel's entry adds nothing until its tab is chosen.
  log_entries.append(entry(2, "só nós", "team"));
  // A live message takes two steps: it goes into the log, from which a tab change rebuilds the
  // rows, and to add_message, which updates the open tab.
  box->add_message(log_entries.back());
  step();
  EXPECT_EQ(row_texts(box), (QStringList{"olá", "boa jogada"}));
  // Emitting the signal stands for a press on the tab, without depending on its position.
  emit box->tab(QStringLiteral("team"))->pressed();
  step();
  EXPECT_EQ(box->channel, QStringLiteral("team"));
  EXPECT_EQ(row_texts(box), (QStringList{"para a equipa", "só nós"}));
  // An empty channel says so, and its first message takes the label's place.
  emit box->tab(QStringLiteral("spectators"))->pressed();
  step();
  ASSERT_NE(box->empty_label(), nullptr);
  EXPECT_EQ(box->empty_label()->text(), QStringLiteral("Ainda não há mensagens."));
  // This entry is not put in log_entries, so its row can only come from the argument.
  box->add_message(entry(-1, "a ver", "spectators"));
  step();
  EXPECT_EQ(box->empty_label(), nullptr);
  EXPECT_EQ(row_texts(box), QStringList{"a ver"});
}

TEST_F(ChatPanel, OwnMessagesLeanRightAndTheListEndsAtTheNewest) {
  // Even entries are the viewer's own and odd ones another player's, so rows 0 and 1 below are one
  // of each.
  for (int i = 0; i < 20; ++i) log_entries.append(entry(i % 2 ? 2 : 0, "uma mensagem", "all", i % 2 == 0));
  open_box(false, false, true);
  step(2);
  const auto rows = box->rows()->children();
  ASSERT_EQ(rows.size(), 20u);
  const auto* own = qobject_cast<rt::Control*>(rows[0]->children()[0]);
  const auto* other = qobject_cast<rt::Control*>(rows[1]->children()[0]);
  // Both edges are compared: an own row starts further right and also ends further right, so it is
  // shifted and not just narrower.
  EXPECT_GT(own->global_rect().left(), other->global_rect().left());
  EXPECT_LT(other->global_rect().right(), own->global_rect().right());
  // Without overflow the next check would compare 0 with 0 and prove nothing.
  EXPECT_GT(box->scroll()->max_scroll().height(), 0);
  EXPECT_DOUBLE_EQ(box->scroll()->scroll_vertical(), box->scroll()->max_scroll().height());
  // A new row scrolls one frame later, once it has its size.
  const double before = box->scroll()->max_scroll().height();
  box->add_message(entry(2, "a última"));
  step(2);
  EXPECT_GT(box->scroll()->max_scroll().height(), before);
  EXPECT_DOUBLE_EQ(box->scroll()->scroll_vertical(), box->scroll()->max_scroll().height());
}

// A wrapped label knows its height only after it has been given a width. Scrolling to the end
// before that would stop short of the last row.
TEST_F(ChatPanel, WrappedRowsStillEndTheListAtTheNewest) {
  const char* long_text =
      "Esta jogada foi incrível, nunca pensei que conseguisses sair da prisão com um seis logo à primeira";
  log_entries = {entry(2, "Boa sorte a todos!"), entry(0, "Obrigado", "all", true), entry(2, long_text),
                 entry(2, "ahah"), entry(2, long_text)};
  open_box(false, false, true);
  step(2);
  ASSERT_GT(box->scroll()->max_scroll().height(), 0);
  EXPECT_DOUBLE_EQ(box->scroll()->scroll_vertical(), box->scroll()->max_scroll().height());
}

TEST_F(ChatPanel, TheCompactPanelSitsAboveTheKeyboard) {
  struct Case {
    int keyboard;  // window pixels
    double scale;  // window pixels per viewport unit
  };
  // With 1280 units of height, 900 pixels at scale 1 leave 380, so the bottom goes to 368. 1000
  // pixels at scale 2 cover 500 units and leave 780, so the limit 0.4 * 1280 = 512 applies. 1260
  // pixels leave 20, too little for the panel.
  const Case cases[] = {{0, 1.0}, {300, 1.0}, {900, 1.0}, {1000, 2.0}, {1260, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyboard);
    tree.set_content_scale(c.scale);
    rt::SoftKeyboard::instance().set_fake_height(c.keyboard);
    open_box(false, false, true);
    // Taken before the field has the focus, to compare the compact height with.
    const QRectF full = box->panel()->rect();
    EXPECT_DOUBLE_EQ(full.width(), 688);
    EXPECT_DOUBLE_EQ(full.left(), 16);
    // Focus is what switches to the compact form: the list is hidden, the dim changes and the
    // panel shrinks. Releasing it below has to undo all three.
    box->field()->grab_focus();
    step(2);
    ASSERT_TRUE(box->compact());
    EXPECT_FALSE(box->scroll()->is_visible_in_tree());
    EXPECT_NEAR(box->color().alphaF(), ChatBox::COMPACT_DIM_ALPHA, 1e-3);
    // The keyboard reports window pixels while the panel is placed in viewport units, hence the
    // division.
    const double available = 1280 - c.keyboard / c.scale;
    const QRectF r = box->panel()->rect();
    EXPECT_LT(r.height(), full.height());
    const double bottom = std::min(available - 12, 0.4 * 1280);
    // The bottom edge is kept as long as the top stays at 16 or lower down; otherwise the top wins
    // and the panel runs below the free space.
    if (bottom - r.height() >= 16) {
      EXPECT_NEAR(r.bottom(), bottom, 0.5);
    } else {
      EXPECT_DOUBLE_EQ(r.top(), 16) << "a panel taller than the room keeps its top at 16";
    }
    box->field()->release_focus();
    step();
    EXPECT_FALSE(box->compact());
    EXPECT_TRUE(box->scroll()->is_visible_in_tree());
    EXPECT_NEAR(box->color().alphaF(), ChatBox::DIM_ALPHA, 1e-3);
    box->close();
    step();
  }
}

TEST_F(ChatPanel, PlacementFormulas) {
  // Full: min(max(260, 0.62 vh), max(120, available - 32)), centred in what is left.
  EXPECT_EQ(ChatBox::placement(QSizeF(720, 1280), 0, false, 100), QRectF(16, (1280 - 793.6) / 2, 688, 793.6));
  // 280 units are left, so the height is 280 - 32 = 248 and the top is (280 - 248) / 2 = 16.
  EXPECT_EQ(ChatBox::placement(QSizeF(720, 1280), 1000, false, 100), QRectF(16, 16, 688, 248));
  // On a wide screen the width stops at 720, which leaves (1600 - 720) / 2 = 440 on each side.
  EXPECT_EQ(ChatBox::placement(QSizeF(1600, 900), 0, false, 100).width(), 720);
  EXPECT_EQ(ChatBox::placement(QSizeF(1600, 900), 0, false, 100).left(), 440);
  // Compact: the bottom at min(available - 12, 0.4 vh), the top never above 16.
  EXPECT_EQ(ChatBox::placement(QSizeF(720, 1280), 0, true, 100), QRectF(16, 412, 688, 100));
}

TEST_F(ChatPanel, TheFieldKeepsTheFirst120CharactersAndTheCaret) {
  open_box(false, false, true);
  rt::TextEdit* f = box->field();
  // A paste of 200.
  f->insert_text_at_caret(QString(200, QLatin1Char('a')));
  EXPECT_EQ(f->text(), QString(120, QLatin1Char('a')));
  EXPECT_EQ(f->caret(), 120);
  // The draft and its signal carry the text after the cut, not the 200 characters pasted.
  EXPECT_EQ(box->draft, f->text());
  EXPECT_EQ(drafts.back(), f->text());
  // Typed in the middle: the caret stays where the typing left it.
  f->set_text(QString(100, QLatin1Char('b')));
  f->set_caret(50);
  // 50 b, 30 c and 50 b make 130, so the last 10 b are dropped from the end. The caret stays at 50
  // + 30 = 80, and what was just typed is kept.
  f->insert_text_at_caret(QString(30, QLatin1Char('c')));
  EXPECT_EQ(text::length(f->text()), 120);
  EXPECT_EQ(f->caret(), 80);
  EXPECT_TRUE(f->text().startsWith(QString(50, QLatin1Char('b')) + QString(30, QLatin1Char('c'))));
  // Characters outside the basic plane count once and are never split.
  const QString star = QString::fromUtf8("⭐🎲");
  f->set_text(QString(118, QLatin1Char('d')));
  // The two symbols count as one character each, though the second takes two UTF-16 units. Four
  // are inserted after 118, so the first two fit.
  f->insert_text_at_caret(star + star);
  EXPECT_EQ(text::length(f->text()), 120);
  EXPECT_EQ(f->text(), QString(118, QLatin1Char('d')) + star);
  EXPECT_FALSE(f->text().back().isHighSurrogate());
}

TEST_F(ChatPanel, CutTextTable) {
  struct Case {
    QString text;
    int caret;  // UTF-16 units
    int limit;  // code points
    QString kept;
    int at;
  };
  const QString die = QString::fromUtf8("🎲");
  // The caret is in UTF-16 units but the limit in code points. In the last row 5 units are 3 code
  // points; the limit of 2 keeps the letter and one die, which is 3 units, so the caret moves from
  // 5 to 3. The fourth row shows that a line break counts as a character.
  const Case cases[] = {
      {"abc", 1, 4, "abc", 1},                // short enough: untouched
      {"abcdef", 2, 4, "abcd", 2},            // the caret inside the kept text stays
      {"abcdef", 6, 4, "abcd", 4},            // past the cut: the new end
      {"ab\ncdef", 5, 4, "ab\nc", 4},         // on a later line too
      {"a" + die + die, 5, 2, "a" + die, 3},  // a pair counts once and stays whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    const ChatBox::Cut cut = ChatBox::cut_text(c.text, c.caret, c.limit);
    EXPECT_EQ(cut.text, c.kept);
    EXPECT_EQ(cut.caret, c.at);
  }
}

TEST_F(ChatPanel, EnterSendsAndShiftEnterBreaksTheLine) {
  open_box(false, false, true);
  rt::TextEdit* f = box->field();
  // The key events reach the field only while it has the focus.
  f->grab_focus();
  f->insert_text_at_caret(QStringLiteral("olá"));
  key(Qt::Key_Return, Qt::ShiftModifier);
  f->insert_text_at_caret(QStringLiteral("mesa"));
  EXPECT_EQ(f->text(), QStringLiteral("olá\nmesa"));
  EXPECT_TRUE(sent.isEmpty());
  key(Qt::Key_Return);
  EXPECT_EQ(sent, QStringList{"all: olá mesa"}) << "a line break is sent as a space";
  EXPECT_EQ(f->text(), QString());
  f->insert_text_at_caret(QStringLiteral("outra"));
  // The Enter of the number pad has its own key code and brings its own modifier, which must not
  // be taken for Shift.
  key(Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(sent.size(), 2);
  EXPECT_EQ(sent.back(), QStringLiteral("all: outra"));
}

TEST_F(ChatPanel, SendingCleansEmptiesAndStaysOpenWithoutShowingTheText) {
  open_box(false, false, true);
  rt::TextEdit* f = box->field();
  // Nothing but markup and space: refused, kept.
  f->insert_text_at_caret(QStringLiteral(" [<>] "));
  // The insertion itself reported a draft; it is dropped here so that the check below sees only
  // what _send does.
  drafts.clear();
  box->_send();
  EXPECT_EQ(sounds, QStringList{"denied 1 0.5"});
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(f->text(), QStringLiteral(" [<>] "));
  EXPECT_TRUE(drafts.isEmpty());
  // A real text: emptied, the draft cleared first, then sent on the channel.
  f->set_text(QStringLiteral("<b>boa</b>   sorte"));
  // Connected after set_text, so the draft signal of that call is not in the list.
  QStringList order;
  QObject::connect(box, &ChatBox::draft_changed, box, [&](const QString& t) { order << "draft:" + t; });
  QObject::connect(box, &ChatBox::send_requested, box, [&](const QString& t, const QString&) { order << "send:" + t; });
  emit box->send_button()->pressed();
  // The draft is emptied before the message goes out, so a listener to send_requested no longer
  // finds the sent text as a draft.
  EXPECT_EQ(order, (QStringList{"draft:", "send:b boa /b sorte"}));
  EXPECT_EQ(f->text(), QString());
  EXPECT_EQ(box->draft, QString());
  step();
  EXPECT_FALSE(box->closing());
  EXPECT_TRUE(box->is_inside_tree());
  EXPECT_TRUE(row_texts(box).isEmpty()) << "only the log shows messages";
}

TEST_F(ChatPanel, APressOnTheDimClosesAndOneOnThePanelDoesNot) {
  // Gives the keyboard a height, so that focusing the field shows it and closing has something to
  // hide.
  rt::SoftKeyboard::instance().set_fake_height(400);
  open_box(false, false, true);
  int closed = 0;
  QObject::connect(box, &ChatBox::closed, box, [&] { closed += 1; });
  const QRectF r = box->panel()->global_rect();
  press(QPointF(r.center().x(), r.top() + 40));  // the head, not a button
  step();
  EXPECT_EQ(closed, 0);
  box->field()->grab_focus();
  EXPECT_TRUE(rt::SoftKeyboard::instance().is_visible());
  step();
  // y = 8 is above the panel, whose top is never less than 16, so the press lands on the dim.
  press(QPointF(360, 8));
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(box->closing());
  EXPECT_FALSE(rt::SoftKeyboard::instance().is_visible());
  // Closing again before the box is freed must not emit closed a second time.
  box->close();
  EXPECT_EQ(closed, 1);
  // QPointer turns null when the object is deleted, so it can be tested after the step, when box
  // itself is stale.
  QPointer<ChatBox> gone(box);
  step();
  EXPECT_FALSE(gone) << "freed at the end of the frame";
}

// ---- On the match screen ----

class ChatSource : public ScriptedSource {
 public:
  // Only records the call. Nothing is echoed into the log, so a sent message gets no row by
  // itself. For a typed text, id carries the message.
  void send_chat(const QString& kind, const QJsonValue& id, const QString& channel) override {
    chats << kind + QStringLiteral(" ") + channel + QStringLiteral(" ") + id.toString();
  }
  QStringList chats;
};

TEST_F(ChatPanel, TheScreenKeepsTheDraftAndSendsThroughTheSource) {
  auto src = std::make_unique<ChatSource>();
  // The raw pointers are taken before the move; moving a unique_ptr leaves the object where it is,
  // so they stay valid while the screen holds the source.
  ChatSource* chat = src.get();
  scripted = src.get();
  open(std::move(src));
  scripted->batch({}, table({0, 2}));
  step(2);
  // Twelve messages overflow the list, so the scroll check below has something to measure.
  for (int i = 0; i < 12; ++i) screen->_log_chat(2, QStringLiteral("mensagem %1").arg(i), QStringLiteral("all"));
  screen->_open_chat(QStringLiteral("phrase"));
  step(2);
  ChatBox* panel = screen->chat_box();
  ASSERT_NE(panel, nullptr);
  EXPECT_GT(panel->scroll()->max_scroll().height(), 0);
  EXPECT_DOUBLE_EQ(panel->scroll()->scroll_vertical(), panel->scroll()->max_scroll().height());
  // The panel points at the screen's own log and keeps no copy, so both see the same messages.
  EXPECT_EQ(panel->log_ref, &screen->_chat_log);
  EXPECT_EQ(panel->global_rect(), QRectF(0, 0, 720, 1280)) << "the dim covers the screen";
  EXPECT_TRUE(panel->is_visible_in_tree());
  panel->field()->insert_text_at_caret(QStringLiteral("até já"));
  // The button toggles the panel; the draft stays with the screen.
  screen->_open_chat(QStringLiteral("phrase"));
  step();
  EXPECT_EQ(screen->chat_box(), nullptr);
  EXPECT_EQ(screen->_chat_draft, QStringLiteral("até já"));
  screen->_open_chat(QStringLiteral("phrase"));
  step();
  // Fetched again, because the toggle freed the first panel and this is a new one.
  panel = screen->chat_box();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->field()->text(), QStringLiteral("até já"));
  // The caret goes to the end of the restored draft, so typing carries on where it stopped.
  EXPECT_EQ(panel->field()->caret(), panel->field()->text().size());
  panel->_send();
  EXPECT_EQ(chat->chats, QStringList{"text all até já"});
  // The panel clears its draft on sending, and the screen's copy has to follow; otherwise the sent
  // text would be back at the next opening.
  EXPECT_EQ(screen->_chat_draft, QString());
  // What the source logs reaches the open panel.
  screen->_log_chat(0, QStringLiteral("até já"), QStringLiteral("all"));
  step();
  // The 12 from before plus this one: the message sent above added no row of its own.
  EXPECT_EQ(row_texts(panel).size(), 13);
  EXPECT_EQ(row_texts(panel).back(), QStringLiteral("até já"));
}

}  // namespace
}  // namespace zbk::test
