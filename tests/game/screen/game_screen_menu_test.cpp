// The top bar's dialogs: the match menu and its ways out, the in-match
// settings stored as they change, the scoreboard's shares and lines, and the
// prize information of every kind of table.
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/economy_rules_config.h"
#include "game/screen/turn_fixture.h"
#include "game/sources/net_match_source.h"
#include "game/sources/tutorial_match_source.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "runtime/check_button.h"
#include "runtime/label.h"
#include "runtime/progress_bar.h"
#include "runtime/slider.h"

namespace zbk::test {
namespace {

// Builds one left-button event at `p`. `buttons` holds what is still down after the event, so a
// press carries the left button and a release carries none.
rt::InputEvent press_at(QPointF p, bool pressed) {
  rt::InputEvent e;
  e.kind = rt::InputKind::MOUSE_BUTTON;
  e.button = Qt::LeftButton;
  e.buttons = pressed ? Qt::LeftButton : Qt::NoButton;
  e.position = p;
  e.pressed = pressed;
  return e;
}

// Depth-first search that tests `n` itself before its children and returns the first button whose
// text matches exactly, or null. `n` must not be null, since its children are read without a
// check.
rt::Button* button_with_text(rt::Node* n, const QString& text) {
  if (auto* b = qobject_cast<rt::Button*>(n); b && b->text() == text) return b;
  for (rt::Node* c : n->children())
    if (rt::Button* b = button_with_text(c, text)) return b;
  return nullptr;
}

// Every label's text under `n`, in tree order.
void texts_under(rt::Node* n, QStringList& out) {
  // A node's own text is added before its children's, so a row's left label comes ahead of its
  // amount. `out` is appended to, never cleared.
  if (auto* l = qobject_cast<rt::Label*>(n)) out << l->text();
  for (rt::Node* c : n->children()) texts_under(c, out);
}

// The dialog carries its content box as an object under the meta key "body". The result is null if
// that entry is not a box container; `dlg` itself must exist.
rt::BoxContainer* body_of(rt::Control* dlg) {
  return qobject_cast<rt::BoxContainer*>(dlg->get_meta(QStringLiteral("body")).value<QObject*>());
}

// Writes all four fields, so a piece keeps nothing from an earlier state. The default captor is -1
// because arms count from 0, and 0 would name a real player.
void set_state(PieceData* p, int state, int progress = 0, int home_index = 0, int captor = -1) {
  p->state = state;
  p->progress = progress;
  p->home_index = home_index;
  p->captor = captor;
}

// Shared helpers for the dialog tests: they open a screen on a scripted or a server's table, find
// a dialog by name in the overlay, and press its controls through the tree's input.
class Menu : public TurnFixture {
 protected:
  // Null both when the screen has no overlay yet and when no such dialog is open, so a test can
  // use the result directly as "is it open".
  rt::Control* popup(const char* name) const {
    return screen->overlay ? qobject_cast<rt::Control*>(screen->overlay->find_child(QLatin1String(name), false))
                           : nullptr;
  }
  // An absent dialog gives an empty list, which fails the caller's comparison instead of
  // dereferencing null.
  QStringList body_texts(const char* name) const {
    QStringList out;
    if (rt::Control* dlg = popup(name)) texts_under(body_of(dlg), out);
    return out;
  }
  void click(rt::Control* c) {
    // A failed cast or lookup arrives here as null. The assertion leaves only this helper, so the
    // calling test still runs on to its own checks.
    ASSERT_TRUE(c);
    // The centre of the control's own rectangle is mapped to global coordinates. The event then
    // goes through the tree and not straight to the control, so anything lying over it can take
    // the press.
    const QPointF at = c->global_transform().map(QRectF(QPointF(), c->size()).center());
    tree.dispatch_input(press_at(at, true));
    tree.dispatch_input(press_at(at, false));
    step();
  }
  // A scripted table shown as the screen's first state.
  void open_with(const GameState& s, bool network = false, bool spectating = false) {
    auto src = std::make_unique<ScriptedSource>();
    src->network = network;
    src->spectating = spectating;
    // The plain pointer is taken before the move, because `src` is empty afterwards. Tests use
    // `scripted` later to change the source while the screen is running.
    scripted = src.get();
    open(std::move(src));
    // The table arrives as the state attached to a single sync event, and the steps that follow
    // let the screen take it in before `state` is checked.
    scripted->batch(QJsonArray{QJsonObject{{"type", "DEBUG_SYNC"}}}, s);
    step(3);
    ASSERT_TRUE(screen->state);
  }
  // A server's table begun from its start message, without a connection.
  NetMatchSource* open_net(const GameState& s, const QJsonObject& extra) {
    QJsonObject msg{
        {"type", "match_start"}, {"match_id", "m1"}, {"arm", 0}, {"mode", "online"}, {"state", s.to_dict()}};
    // Inserting an existing key replaces its value, so `extra` can override the defaults as well
    // as add to them: {"mode", "training"} takes the place of "online".
    for (auto it = extra.begin(); it != extra.end(); ++it) msg.insert(it.key(), it.value());
    auto src = std::make_unique<NetMatchSource>();
    // The start message is applied before the source is handed to the screen, so the screen opens
    // on a match that has already begun.
    src->begin(msg);
    NetMatchSource* raw = src.get();
    open(std::move(src));
    step(3);
    return raw;
  }
};

// ---- Before the first state ----

TEST_F(Menu, OnlyTheSettingsOpenBeforeTheFirstState) {
  // No batch is sent here, so the screen exists while its `state` is still empty.
  open_scripted();
  ASSERT_FALSE(screen->state);
  screen->_open_match_menu();
  screen->_open_scoreboard();
  screen->_open_prize_info();
  step();
  // One count covers all three calls: each must have returned without opening a dialog. The
  // settings below do not depend on a match state and open anyway.
  EXPECT_EQ(screen->popup_count(), 0);
  screen->_open_match_settings();
  step();
  EXPECT_EQ(screen->popup_count(), 1);
  EXPECT_TRUE(popup("match_settings"));
}

// ---- The match menu ----

TEST_F(Menu, TheTopBarOpensEachDialogAndEachClosesTheOther) {
  open_with(table({0, 2}));
  const struct {
    const char* button;
    const char* dialog;
  } cases[] = {{"menu_button", "match_menu"}, {"scoreboard_button", "scoreboard"}, {"prize_button", "prize_info"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // An open dialog's dim covers the bar: the table is bare before each press.
    screen->_close_popups();
    step();
    // The press goes through the real button in the bar, so this covers the button's wiring as
    // well as the dialog it opens.
    click(qobject_cast<rt::Control*>(screen->top_bar->find_child(QLatin1String(c.button), false)));
    step();
    EXPECT_TRUE(popup(c.dialog));
    EXPECT_EQ(screen->popup_count(), 1);
  }
  // Opened over another, a dialog replaces it.
  const std::function<void()> openers[] = {[this] { screen->_open_match_menu(); },
                                           [this] { screen->_open_match_settings(); },
                                           [this] { screen->_open_scoreboard(); }};
  // Nothing is closed between these calls. The first one replaces the prize dialog left by the
  // loop above, and the count has to stay at 1 throughout.
  for (const auto& open_one : openers) {
    open_one();
    step();
    EXPECT_EQ(screen->popup_count(), 1);
  }
  // The scoreboard was opened last, so it is the one that must remain.
  EXPECT_TRUE(popup("scoreboard"));
  EXPECT_FALSE(popup("prize_info"));
}

TEST_F(Menu, EveryTopBarIconIsOneTheKitDraws) {
  open_with(table({0, 2}));
  const std::vector<QString>& drawn = ui::Icons::builtin_names();
  int buttons = 0;
  for (rt::Node* n : screen->top_bar->children()) {
    auto* b = qobject_cast<ui::IconButton*>(n);
    // Children that are not icon buttons, and icon buttons without an icon, have no name to look
    // up.
    if (!b || !b->has_icon()) continue;
    buttons += 1;
    // An unknown name falls through to a plain dot.
    const QString icon = ui::Icons::icon_for_role(b->icon_name());
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), icon), drawn.end())
        << b->name().toStdString() << ": " << icon.toStdString();
  }
  // Without this floor the test would pass with nothing checked if the loop skipped every child.
  EXPECT_GE(buttons, 4);
}

TEST_F(Menu, TheRulesLinesFollowTheStatesRules) {
  struct Case {
    std::vector<int> arms;
    bool teams;
    bool world;
    const char* variant;
    const char* team;
  };
  const Case cases[] = {
      {{0, 1, 2, 3}, true, true, "Variação: Girar o Mundo", "Modo equipa: SIM"},
      // Team mode needs four players.
      {{0, 2}, true, false, "Variação: Clássico", "Modo equipa: NÃO"},
      {{0, 1, 2, 3}, false, true, "Variação: Girar o Mundo", "Modo equipa: NÃO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    GameState s = table(c.arms, 4, c.teams);
    // The variant line depends on this flag alone, while the team line needs both the team flag
    // and four players. The second case asks for teams with two arms and must still read NÃO.
    s.config->world_loop_enabled = c.world;
    open_with(s);
    screen->_open_match_menu();
    const QStringList texts = body_texts("match_menu");
    // The expected texts hold accented letters as UTF-8, so they are decoded as such; a Latin-1
    // reading would turn each accented letter into two characters.
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.variant))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8(c.team)));
    // `value(0)` gives an empty string on an empty list, so a missing dialog fails the comparison
    // without an out-of-range access.
    EXPECT_EQ(texts.value(0), QStringLiteral("REGRAS"));
    // Each round opens a new screen, so the old one is taken off the root first and cannot remain
    // in the tree beside it.
    tree.root()->remove_child(screen);
  }
}

TEST_F(Menu, TheReportEntryIsOnlyForAPlayerAtAServersTable) {
  struct Case {
    const char* what;
    bool network;
    bool spectating;
    bool report;
  };
  // The entry needs a network table and a player's seat together. The spectator row is a network
  // table too, which shows that the network flag alone is not enough.
  const Case cases[] = {
      {"local", false, false, false},
      {"network", true, false, true},
      {"spectator", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_with(table({0, 2}), c.network, c.spectating);
    screen->_open_match_menu();
    rt::Control* dlg = popup("match_menu");
    ASSERT_TRUE(dlg);
    EXPECT_EQ(dlg->find_child(QStringLiteral("menu_report"), true) != nullptr, c.report);
    // The exit has to be there in every case, whoever is looking at the table.
    EXPECT_TRUE(dlg->find_child(QStringLiteral("menu_exit"), true));
    tree.root()->remove_child(screen);
  }
  // The real sources: the server's table has it, the tutorial has none.
  open_net(table({0, 2}), {});
  screen->_open_match_menu();
  ASSERT_TRUE(popup("match_menu"));
  EXPECT_TRUE(popup("match_menu")->find_child(QStringLiteral("menu_report"), true));
  tree.root()->remove_child(screen);
  open(std::make_unique<TutorialMatchSource>());
  // The state is assigned by hand because the menu does not open without one, and this test does
  // not wait for the tutorial to supply its own.
  screen->state = table({0, 2});
  screen->_open_match_menu();
  ASSERT_TRUE(popup("match_menu"));
  EXPECT_FALSE(popup("match_menu")->find_child(QStringLiteral("menu_report"), true));
}

TEST_F(Menu, TheMenusButtonsLeadOn) {
  open_with(table({0, 2}));
  screen->_open_match_menu();
  // `click` reads the button's size and position, so the new dialog gets two steps before it is
  // measured.
  step(2);
  click(qobject_cast<rt::Control*>(popup("match_menu")->find_child(QStringLiteral("menu_settings"), true)));
  step();
  EXPECT_TRUE(popup("match_settings"));
  EXPECT_EQ(screen->popup_count(), 1);

  screen->_open_match_menu();
  step(2);
  click(qobject_cast<rt::Control*>(popup("match_menu")->find_child(QStringLiteral("menu_continue"), true)));
  step();
  EXPECT_EQ(screen->popup_count(), 0);

  screen->_open_match_menu();
  step(2);
  click(qobject_cast<rt::Control*>(popup("match_menu")->find_child(QStringLiteral("menu_exit"), true)));
  step();
  // Leaving takes a second answer: the exit button swaps the menu for a confirmation dialog.
  EXPECT_TRUE(popup("exit_confirm"));
  EXPECT_FALSE(popup("match_menu"));
}

// ---- The settings ----

TEST_F(Menu, TheSettingsShowWhatIsStoredAndTheirDefaults) {
  // These three values are stored before the dialog is built. The controls checked below that have
  // no stored value, such as `sfx` and `sfx_volume`, must show their defaults.
  settings->set_value(QStringLiteral("voice"), false);
  settings->set_value(QStringLiteral("master_volume"), 0.4);
  settings->set_value(QStringLiteral("effects_quality"), QStringLiteral("HIGH"));
  open_scripted();
  screen->_open_match_settings();
  step(2);
  rt::Control* dlg = popup("match_settings");
  ASSERT_TRUE(dlg);
  const auto toggle = [dlg](const char* k) {
    return qobject_cast<rt::CheckButton*>(dlg->find_child(QStringLiteral("switch_") + QLatin1String(k), true));
  };
  const auto slider = [dlg](const char* k) {
    return qobject_cast<rt::Slider*>(dlg->find_child(QStringLiteral("slider_") + QLatin1String(k), true));
  };
  ASSERT_TRUE(toggle("sfx") && toggle("voice") && toggle("vibration"));
  EXPECT_TRUE(toggle("sfx")->is_pressed());
  EXPECT_FALSE(toggle("voice")->is_pressed());
  EXPECT_TRUE(toggle("vibration")->is_pressed());
  ASSERT_TRUE(slider("master_volume") && slider("sfx_volume") && slider("voice_volume"));
  EXPECT_DOUBLE_EQ(slider("master_volume")->value(), 0.4);
  EXPECT_DOUBLE_EQ(slider("sfx_volume")->value(), 0.9);
  // With a step of 0.05 the values above fall on the slider's grid: 0.4 is 8 steps and 0.9 is 18,
  // so neither is moved by snapping.
  for (const char* k : {"master_volume", "sfx_volume", "voice_volume"}) {
    EXPECT_DOUBLE_EQ(slider(k)->step(), 0.05);
    EXPECT_DOUBLE_EQ(slider(k)->max_value(), 1.0);
    EXPECT_GE(slider(k)->size().height(), 40);
  }
  rt::Node* quality = dlg->find_child(QStringLiteral("choice_effects_quality"), true);
  rt::Node* speed = dlg->find_child(QStringLiteral("choice_anim_speed"), true);
  ASSERT_TRUE(quality && speed);
  // The store holds a code and the button shows a word: "HIGH" must light "Alta" and leave "Auto"
  // unlit.
  EXPECT_TRUE(button_with_text(quality, QStringLiteral("Alta"))->is_pressed());
  EXPECT_FALSE(button_with_text(quality, QStringLiteral("Auto"))->is_pressed());
  EXPECT_TRUE(button_with_text(speed, QStringLiteral("Rápida"))->is_pressed());
}

TEST_F(Menu, EachSettingsControlStoresItsKeyAtOnce) {
  open_scripted();
  screen->_open_match_settings();
  rt::Control* dlg = popup("match_settings");
  ASSERT_TRUE(dlg);
  for (const char* k : {"sfx", "voice", "vibration"}) {
    SCOPED_TRACE(k);
    auto* t = qobject_cast<rt::CheckButton*>(dlg->find_child(QStringLiteral("switch_") + QLatin1String(k), true));
    ASSERT_TRUE(t);
    // No step runs between the change and the read, so the value must be stored by the control's
    // own signal. Going off and then on makes both directions write.
    t->set_pressed(false);
    EXPECT_EQ(settings->get_value(QLatin1String(k)), QJsonValue(false));
    t->set_pressed(true);
    EXPECT_EQ(settings->get_value(QLatin1String(k)), QJsonValue(true));
  }
  for (const char* k : {"master_volume", "sfx_volume", "voice_volume"}) {
    SCOPED_TRACE(k);
    auto* s = qobject_cast<rt::Slider*>(dlg->find_child(QStringLiteral("slider_") + QLatin1String(k), true));
    ASSERT_TRUE(s);
    // 0.35 is seven steps of 0.05. Snapping can leave it a last binary digit away from the
    // literal, hence the tolerance below.
    s->set_value(0.35);
    EXPECT_NEAR(settings->get_value(QLatin1String(k)).toDouble(), 0.35, 1e-9);
  }
  rt::Node* quality = dlg->find_child(QStringLiteral("choice_effects_quality"), true);
  // Emitting the signal runs the choice's handler directly, with no pointer event and no need for
  // the button to be laid out.
  emit button_with_text(quality, QStringLiteral("Baixa"))->pressed();
  EXPECT_EQ(settings->get_value(QStringLiteral("effects_quality")).toString(), QStringLiteral("LOW"));
  // Every animation of the match divides by the multiplier, read afresh.
  const double before = screen->_multiplier();
  rt::Node* speed = dlg->find_child(QStringLiteral("choice_anim_speed"), true);
  emit button_with_text(speed, QStringLiteral("Muito rápida"))->pressed();
  EXPECT_EQ(settings->get_value(QStringLiteral("anim_speed")).toString(), QStringLiteral("VERY_FAST"));
  EXPECT_DOUBLE_EQ(screen->_multiplier(), settings->anim_multiplier());
  EXPECT_GT(screen->_multiplier(), before);
  // `before` was read at the default speed, "Rápida", which lies between the other two: "Muito
  // rápida" must give a larger multiplier and "Normal" a smaller one.
  emit button_with_text(speed, QStringLiteral("Normal"))->pressed();
  EXPECT_LT(screen->_multiplier(), before);
}

TEST_F(Menu, AVolumeAtZeroTurnsItsSwitchOffInTheStoreButNotInTheOpenDialog) {
  open_scripted();
  screen->_open_match_settings();
  rt::Control* dlg = popup("match_settings");
  ASSERT_TRUE(dlg);
  const struct {
    const char* slider;
    const char* toggle;
  } cases[] = {{"sfx_volume", "sfx"}, {"voice_volume", "voice"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slider);
    qobject_cast<rt::Slider*>(dlg->find_child(QStringLiteral("slider_") + QLatin1String(c.slider), true))
        ->set_value(0.0);
    // The fallback of -1 keeps a missing or non-numeric entry from passing as a stored zero.
    EXPECT_EQ(settings->get_value(QLatin1String(c.slider)).toDouble(-1), 0.0);
    EXPECT_EQ(settings->get_value(QLatin1String(c.toggle)), QJsonValue(false));
    // The store now says off while this dialog's switch still shows on. The open dialog is not
    // refreshed from the store.
    EXPECT_TRUE(
        qobject_cast<rt::CheckButton*>(dlg->find_child(QStringLiteral("switch_") + QLatin1String(c.toggle), true))
            ->is_pressed());
  }
  // The general volume has no switch of its own.
  const QStringList keys_before = settings->keys();
  qobject_cast<rt::Slider*>(dlg->find_child(QStringLiteral("slider_master_volume"), true))->set_value(0.0);
  EXPECT_EQ(settings->get_value(QStringLiteral("master_volume")).toDouble(-1), 0.0);
  // Dropping "_volume" turns `sfx_volume` into `sfx`, a real switch. The same rule would turn
  // `master_volume` into `master`, a key that must not appear in the store.
  EXPECT_FALSE(settings->has(QStringLiteral("master")));
  // Opened again, the dialog shows what the store holds.
  screen->_open_match_settings();
  step();
  // The reopened dialog is a new one, so the pointer has to be looked up again before its switches
  // are read.
  dlg = popup("match_settings");
  ASSERT_TRUE(dlg);
  EXPECT_FALSE(qobject_cast<rt::CheckButton*>(dlg->find_child(QStringLiteral("switch_sfx"), true))->is_pressed());
}

// ---- The scoreboard ----

TEST_F(Menu, ScoreLinesCountPiecesAndShareTheWay) {
  GameState s = table({0, 1, 2, 3});
  // `pieces_of` hands out pointers to the state's own pieces, so these edits change `s` itself.
  auto p0 = s.pieces_of(0);
  set_state(p0[0], FINISHED);
  set_state(p0[1], FINISHED);
  auto p1 = s.pieces_of(1);
  set_state(p1[0], HOME_PATH, 0, 3);
  auto p2 = s.pieces_of(2);
  set_state(p2[0], ACTIVE, 17);
  set_state(p2[1], ACTIVE, 200);  // past the entry: clamped to one piece's worth
  // One captured piece shows up in two lines: as "Presas 1" for its owner, arm 2, and as
  // "Prisioneiros 1" for its captor, arm 3.
  set_state(p2[2], PRISONER, 0, 0, 3);
  auto p3 = s.pieces_of(3);
  set_state(p3[0], ACTIVE, 40);

  struct Case {
    int arm;
    double share;
    const char* text;
  };
  // A share is the mean over four pieces, each worth at most 1. Arm 2 has 17/85 = 0.2 plus the
  // clamped 1.0, and 1.2 / 4 = 0.3. The captured piece and the one yet to enter add nothing.
  const Case cases[] = {
      {0, 0.5, "Em casa 2/4 · Reta final 0 · No tabuleiro 0 · Por entrar 2"},
      {1, 78.0 / 85 / 4, "Em casa 0/4 · Reta final 1 · No tabuleiro 0 · Por entrar 3"},
      {2, (17.0 / 85 + 1.0) / 4, "Em casa 0/4 · Reta final 0 · No tabuleiro 2 · Por entrar 1 · Presas 1"},
      {3, 40.0 / 85 / 4, "Em casa 0/4 · Reta final 0 · No tabuleiro 1 · Por entrar 3 · Prisioneiros 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arm);
    const GameScreen::ScoreLine line = GameScreen::_score_line(s, c.arm);
    EXPECT_NEAR(line.share, c.share, 1e-9);
    EXPECT_EQ(GameScreen::_score_text(line), QString::fromUtf8(c.text));
  }
  // The lines come sorted by falling share: 0.5 for arm 0, 0.3 for arm 2, about 0.229 for arm 1
  // and about 0.118 for arm 3.
  std::vector<int> order;
  for (const GameScreen::ScoreLine& l : GameScreen::_score_lines(s)) order.push_back(l.arm);
  EXPECT_EQ(order, (std::vector<int>{0, 2, 1, 3}));
}

TEST_F(Menu, TheScoreboardShowsPanelsInShareOrder) {
  GameState s = table({0, 1, 2, 3});
  // Four finished pieces give arm 2 a share of 1, shown as 100%. Its "1.º" comes from the rank set
  // on the next line.
  for (PieceData* p : s.pieces_of(2)) set_state(p, FINISHED);
  s.player_by_arm(2)->rank = 1;
  set_state(s.pieces_of(0)[0], ACTIVE, 34);
  s.turn_number = 7;
  s.current = 1;
  open_with(s);
  screen->_open_scoreboard();
  rt::Control* dlg = popup("scoreboard");
  ASSERT_TRUE(dlg);
  rt::BoxContainer* body = body_of(dlg);
  auto* head = qobject_cast<rt::Label*>(body->child(0));
  ASSERT_TRUE(head);
  EXPECT_EQ(head->text(), QStringLiteral("Jogada n.º 7 · vez de P1"));
  QStringList panels;
  // Child 0 is the heading with the turn, so the players' panels start at index 1.
  for (int i = 1; i < body->child_count(); ++i) panels << body->child(i)->name();
  ASSERT_EQ(panels.size(), 4);
  // Only the first two places are compared: arms 1 and 3 have not moved and tie at zero, so their
  // order is left open.
  EXPECT_EQ(panels.mid(0, 2), (QStringList{"score_2", "score_0"}));
  QStringList winner, mine;
  texts_under(body->child(1), winner);
  texts_under(body->child(2), mine);
  EXPECT_TRUE(winner.contains(QStringLiteral("P2  · 1.º")));
  EXPECT_TRUE(winner.contains(QStringLiteral("100%")));
  EXPECT_TRUE(mine.contains(QStringLiteral("P0  (tu)")));
  EXPECT_TRUE(mine.contains(QStringLiteral("10%")));  // 34 / 85 / 4
  auto* bar = qobject_cast<rt::ProgressBar*>(body->child(2)->find_child(QStringLiteral("bar"), true));
  ASSERT_TRUE(bar);
  EXPECT_NEAR(bar->value(), 0.1, 1e-9);
  EXPECT_FALSE(bar->show_percentage());
  // The bar runs on the 0 to 1 share and not on percent, so it needs a fine step: 0.1 is 100 steps
  // of 0.001. The percentage is a label of its own.
  EXPECT_DOUBLE_EQ(bar->step(), 0.001);
}

TEST_F(Menu, NoSeatIsMarkedAsOwnForASpectator) {
  open_with(table({0, 2}), true, true);
  screen->_open_scoreboard();
  const QStringList texts = body_texts("scoreboard");
  // `contains` on the list matches a whole label, so "P0" must stand without a suffix. The loop
  // below then looks for the mark inside every text.
  EXPECT_TRUE(texts.contains(QStringLiteral("P0")));
  for (const QString& t : texts) EXPECT_FALSE(t.contains(QStringLiteral("(tu)")));
}

// ---- The prize ----

// Each row's text and amount as "text = amount"; the notes as they are.
QStringList prize_lines(rt::Control* dlg) {
  QStringList out;
  if (!dlg) return out;
  for (rt::Node* row : body_of(dlg)->children()) {
    QStringList texts;
    texts_under(row, texts);
    if (texts.size() == 2)
      out << texts[0] + " = " + texts[1];
    else if (texts.size() == 1)
      out << texts[0];
  }
  return out;
}

TEST_F(Menu, ATeamTableShowsTheServersPrizeForEachWinner) {
  // Four stakes of 500 make the 2K total. The server's "first" of 1000 is what each of the two
  // winners receives, which together is the whole table.
  open_net(table({0, 1, 2, 3}, 4, true), {{"entry", 500}, {"prizes", QJsonObject{{"first", 1000}}}});
  ASSERT_TRUE(screen->state);
  screen->_open_prize_info();
  EXPECT_EQ(
      prize_lines(popup("prize_info")),
      (QStringList{"Aposta de cada jogador = 500", "Total na mesa (4 jogadores) = 2K",
                   "Cada vencedor da equipa recebe = 1K", "A equipa vencedora divide as apostas da equipa que perde.",
                   "Moedas virtuais do jogo, sem valor em dinheiro."}));
}

TEST_F(Menu, WithoutTheServersTableThePrizesComeFromTheRulesAndTheConfiguredRake) {
  // The start messages below carry no "prizes", so the dialog has to work out the amounts itself,
  // and it must use this configured rake to do so.
  config->apply_override_set(QJsonObject{{"economy.house_rake_pct", 10.0}}, "t", "t", "test");
  struct Case {
    std::vector<int> arms;
    QStringList tail;
  };
  EconomyRulesConfig rules;
  // This separate rules object gets the same 10 percent by hand, so the expected amounts come from
  // the payout rules and not from fixed numbers.
  rules.house_rake_pct = 10.0;
  const QMap<int, int64_t> two = rules.payouts(1000, {0, 2}, {0, 2});
  const QMap<int, int64_t> four = rules.payouts(1000, {0, 1, 2, 3}, {0, 1});
  // The rake is really taken: the winner gets less than without it.
  ASSERT_LT(two.value(0), EconomyRulesConfig().payouts(1000, {0, 2}, {0, 2}).value(0));
  const Case cases[] = {
      {{0, 2},
       {"1.º lugar recebe = " + EconomyRulesConfig::format_coins(two.value(0)), "Quem perde fica sem a aposta."}},
      {{0, 1, 2, 3},
       {"1.º lugar recebe = " + EconomyRulesConfig::format_coins(four.value(0)),
        "2.º lugar recebe = " + EconomyRulesConfig::format_coins(four.value(1)), "3.º e 4.º perdem a aposta."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arms.size());
    open_net(table(c.arms), {{"entry", 1000}});
    ASSERT_TRUE(screen->state);
    screen->_open_prize_info();
    const QStringList lines = prize_lines(popup("prize_info"));
    // Two lines come first, the stake and the total, and one closing note ends the list: 2 + 2 + 1
    // = 5 for two players and 2 + 3 + 1 = 6 for four. The size is asserted before the middle is
    // cut out.
    ASSERT_EQ(lines.size(), 2 + c.tail.size() + 1) << lines.join(" | ").toStdString();
    EXPECT_EQ(lines.mid(2, c.tail.size()), c.tail);
    tree.root()->remove_child(screen);
  }
}

TEST_F(Menu, TablesThatPayNothingShowOnlyTheirNote) {
  struct Case {
    const char* mode;
    int entry;
    const char* note;
  };
  // Training and tournament tables ignore their entry of 500, so the mode decides there. At an
  // online table it is the entry of 0 that leads to the note.
  const Case cases[] = {
      {"training", 500, "Modo treino: sem aposta e sem prémio em moedas. Serve para treinar à vontade."},
      {"tournament", 500, "Mesa de torneio: avançam o 1.º e o 2.º. Não usa moedas; os prémios são os do torneio."},
      {"online", 0, "Mesa sem aposta: ninguém ganha nem perde moedas."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    open_net(table({0, 2}), {{"mode", c.mode}, {"entry", c.entry}});
    ASSERT_TRUE(screen->state);
    screen->_open_prize_info();
    // The whole list is compared, so any extra row, even the closing note about virtual coins,
    // would fail.
    EXPECT_EQ(body_texts("prize_info"), QStringList{QString::fromUtf8(c.note)});
    tree.root()->remove_child(screen);
  }
  // A local match has no stake whatever its mode says.
  GameState s = table({0, 2});
  open_with(s);
  // The mode is changed on the running source just before the dialog opens. The table is still not
  // a network one, so "online" must not bring up a stake.
  scripted->mode = QStringLiteral("online");
  screen->_open_prize_info();
  EXPECT_EQ(body_texts("prize_info"), QStringList{QStringLiteral("Mesa sem aposta: ninguém ganha nem perde moedas.")});
}

}  // namespace
}  // namespace zbk::test
