// The scripted demo scenes of the debug table: local matches put into a
// given position through the source's debug operations, then played through
// the tree's input as a player would. Each step is a timer of the match
// screen, counted from the end of the step before, so a scene ends with its
// screen.
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <functional>
#include <memory>
#include <vector>

#include "core/game_state.h"
#include "core/rules_config.h"
#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/sources/local_match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "kit/country_picker.h"
#include "kit/icon_button.h"
#include "runtime/base_button.h"
#include "runtime/frame_clock.h"
#include "runtime/input_event.h"
#include "runtime/scene_timer.h"
#include "runtime/scene_tree.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

// One entry of a scene's script. `after` is in seconds and starts counting once the step before
// has run, so delays add up: 1.5, 0.5 and 2.5 put the third step about 4.5 s after the chain
// began. An empty `run` is allowed and makes the step a pure wait.
struct Step {
  double after = 0;
  std::function<void(GameScreen*)> run;
};

// Runs the steps in order on the screen's own timers; nothing once it is gone.
void run_steps(GameScreen* screen, std::shared_ptr<std::vector<Step>> steps, size_t at = 0) {
  // This single test ends the recursion in both cases: a screen that is null and a list that is
  // used up, which includes a list that was empty from the start.
  if (!screen || at >= steps->size()) return;
  // The timer's handler must not keep a raw pointer, because the player can leave the match
  // between two steps. The QPointer turns null when the screen is deleted. The shared vector is
  // held by the handler too, so the steps outlive the function that built them.
  QPointer<GameScreen> g = screen;
  screen->create_timer((*steps)[at].after)->on_timeout([g, steps, at] {
    if (!g) return;
    if ((*steps)[at].run) (*steps)[at].run(g);
    // `g` is read again here, after the step has run. A step that destroyed the screen therefore
    // hands null on, and the chain stops at the first test.
    run_steps(g, steps, at + 1);
  });
}

// Accepts a null screen, so callers can pass the result of `_start_demo_match` straight in without
// testing it; the steps are then dropped.
void chain(GameScreen* screen, std::vector<Step> steps) {
  run_steps(screen, std::make_shared<std::vector<Step>>(std::move(steps)));
}

// Gives null for a missing screen as well as for a match whose source is of another kind. Callers
// must test the result before using the debug operations.
LocalMatchSource* local_of(GameScreen* g) {
  return g ? qobject_cast<LocalMatchSource*>(g->source) : nullptr;
}

void click_at(GameScreen* g, QPointF at) {
  if (!g || !g->tree()) return;
  // Press and release go through the tree's own input at one point, so the click is handled like a
  // player's rather than by calling the target directly.
  g->tree()->push_input(rt::InputEvent::mouse_button(at, true));
  g->tree()->push_input(rt::InputEvent::mouse_button(at, false));
}

// Hidden or null controls are skipped, so a step that comes at the wrong moment does nothing
// instead of clicking whatever lies at that spot.
void press_control(GameScreen* g, rt::Control* c) {
  if (c && c->is_visible_in_tree()) click_at(g, c->global_rect().center());
}

void tap_piece(GameScreen* g, int id) {
  // An id without a view gives null from `value` and no tap. The mapped point is the piece's own
  // origin, taken through its global transform, so it follows the piece wherever the board has put
  // it.
  if (PieceView* pv = g ? g->pieces.value(id) : nullptr) click_at(g, pv->global_transform().map(QPointF()));
}

// The roll button when it shows, else a tap on the dice tray's box, as a player rolls.
void roll(GameScreen* g) {
  // Takes the same argument as a step's `run`, so scenes list `roll` itself as a step. With
  // neither the button nor the tray visible, nothing is rolled and the chain simply goes on.
  if (!g) return;
  if (g->roll_btn && g->roll_btn->is_visible_in_tree()) {
    press_control(g, g->roll_btn);
  } else if (g->tray && g->tray->is_visible_in_tree()) {
    click_at(g, g->tray->global_transform().map(g->tray->box_rect().center()));
  }
}

// Places pieces, then forces the next dice.
void place(GameScreen* g, std::vector<std::tuple<int, int, int>> pieces, std::vector<int> dice) {
  // Each tuple is id, state, position. The position goes to `home_index` when the state is
  // HOME_PATH and to `progress` otherwise; the other field keeps what it had. Entries are applied
  // in order, so a later one for the same id wins, and unknown ids are skipped.
  LocalMatchSource* src = local_of(g);
  if (!src) return;
  src->debug_apply([pieces](GameState& s) {
    for (const auto& [id, state, progress] : pieces) {
      if (PieceData* p = s.piece(id)) {
        p->state = state;
        if (state == HOME_PATH) {
          p->home_index = progress;
        } else {
          p->progress = progress;
        }
      }
    }
  });
  // The dice are forced only after the pieces stand in place, so the next roll is played from the
  // new position.
  src->debug_force_dice(dice);
}

// Hands a made-up chat notice directly to the screen's handler, so the match source takes no part
// and another arm can seem to speak. `id` is a JSON value because phrases use a number here while
// emojis and texts use a string.
void chat_notice(GameScreen* g, int arm, const QString& kind, const QJsonValue& id, bool mine = false) {
  QJsonObject data{{"arm", arm}, {"kind", kind}, {"id", id}, {"channel", "all"}};
  // The key is added only when true; for other arms it is absent, not false.
  if (mine) data.insert(QStringLiteral("mine"), true);
  g->_on_notice(QStringLiteral("chat"), data);
}

// Walks the tree depth first, a node before its children, and adds to `out` and `first` without
// resetting them. The caller must start them at 0 and null. `first` ends as the earliest visible
// button in tree order.
void count_buttons(rt::Node* n, int& out, rt::BaseButton** first) {
  if (auto* b = qobject_cast<rt::BaseButton*>(n); b && b->is_visible_in_tree()) {
    ++out;
    if (!*first) *first = b;
  }
  for (rt::Node* c : n->children()) count_buttons(c, out, first);
}

// Six plain faces in evenly spaced hues.
std::array<skins::Tex, 6> plain_faces() {
  std::array<skins::Tex, 6> faces;
  for (int i = 0; i < 6; ++i) {
    QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
    // Dividing by 6 and not by 5 keeps the hues apart: they run 0, 1/6 up to 5/6. Hue 1.0 would be
    // the same red as hue 0.
    img.fill(QColor::fromHsvF(i / 6.0, 0.7, 0.95));
    faces[static_cast<size_t>(i)].image = img;
    // Named, so the dice draw the picture; no asset behind it is ever fetched.
    faces[static_cast<size_t>(i)].ref = QStringLiteral("test_faces_%1").arg(i + 1);
  }
  return faces;
}

}  // namespace

// Opens a local match and returns its screen, or null when no source factory is set or the top
// screen is not a GameScreen afterwards.
GameScreen* App::_start_demo_match(int players, bool team, double turn_seconds) {
  if (!_options.make_local_source) {
    log(QStringLiteral("[App] no local match source"));
    return nullptr;
  }
  RulesConfig cfg;
  cfg.pieces_per_player = 4;
  cfg.world_loop_enabled = true;
  // Team play needs all four arms, so the request is ignored for other player counts.
  cfg.team_mode = team && players == 4;
  cfg.turn_time_seconds = turn_seconds;
  std::unique_ptr<LocalMatchSource> src = _options.make_local_source();
  src->local_arm = 0;
  // The source is set up and started while this function still owns it; `start_game` then takes it
  // over and `src` is empty from there on.
  src->start(cfg, players, static_cast<Difficulty>(1));
  start_game(std::move(src));
  return qobject_cast<GameScreen*>(top_screen());
}

// Returns true for a known key, even when its scene could not open, and false only for a key that
// matches none of the branches.
bool App::_open_demo(const QString& key) {
  const auto normal_speed = [this] {
    // Step delays are fixed numbers, so scenes that call this first play at one known animation
    // speed, whatever the player had chosen.
    if (Settings* s = settings()) s->set_value(QStringLiteral("anim_speed"), QStringLiteral("NORMAL"));
  };
  if (key == QLatin1String("route")) {
    chain(_start_demo_match(2), {{1.5,
                                  [](GameScreen* g) {
                                    place(g, {{0, ACTIVE, 73}, {1, ACTIVE, 30}}, {4, 2});
                                  }},
                                 {0.5, roll},
                                 {2.5, [](GameScreen* g) { tap_piece(g, 0); }}});
    return true;
  }
  if (key == QLatin1String("chatpick")) {
    chain(_start_demo_match(2),
          {{1.0,
            [](GameScreen* g) {
              // What the local card's emoji pill opens.
              g->_open_chat(QStringLiteral("emoji"));
            }},
           {0.4,
            [this](GameScreen* g) {
              // Both start values matter, since `count_buttons` only adds to them. Without an
              // overlay the log shows 0 and nothing is pressed.
              int buttons = 0;
              rt::BaseButton* first = nullptr;
              if (g->overlay) count_buttons(g->overlay, buttons, &first);
              log(QStringLiteral("CHATPICK buttons=%1").arg(buttons));
              if (first) press_control(g, first);
            }},
           {4.8, [this](GameScreen* g) {
              if (LocalMatchSource* src = local_of(g)) {
                // The interval is reset before the send, so that this message does not depend on
                // how long ago the first one went out.
                src->debug_reset_chat_interval();
                src->send_chat(QStringLiteral("emoji"), QStringLiteral("cool"));
              }
              log(QStringLiteral("CHATPICK second bubble=%1").arg(g->_bubbles.value(g->local_arm) ? 1 : 0));
              log(QStringLiteral("CHATPICK overlay children=%1").arg(g->overlay ? g->overlay->child_count() : 0));
            }}});
    return true;
  }
  if (key == QLatin1String("team") || key == QLatin1String("team_gift")) {
    normal_speed();
    const bool gift = key == QLatin1String("team_gift");
    std::vector<Step> steps{{1.0, [gift](GameScreen* g) {
                               chat_notice(g, 1, QStringLiteral("phrase"), 3);
                               chat_notice(g, 0, QStringLiteral("emoji"), QStringLiteral("laugh"));
                               if (gift) g->_animate_gift(1, 0, QStringLiteral("crown"));
                             }}};
    // Only the gift variant gets this second step, 0.3 s after the crown's animation has been
    // started.
    if (gift)
      steps.push_back({0.3, [](GameScreen* g) {
                         if (PlayerCard* c = g->cards.value(2)) c->set_gift(QStringLiteral("heart"), true);
                       }});
    chain(_start_demo_match(4, true), std::move(steps));
    return true;
  }
  if (key == QLatin1String("boardart")) {
    CosmeticsManager* cosmetics =
        _options.screens.cosmetics ? _options.screens.cosmetics : CosmeticsManager::instance();
    // The fallback path is resolved from the working directory, not from the program's own place,
    // so it depends on where the app was started.
    const QString path = !_options.board_art_path.isEmpty()
                             ? _options.board_art_path
                             : QDir(QDir::currentPath())
                                   .absoluteFilePath(QStringLiteral("../admin/server/templates/board_template.png"));
    QImageReader reader(path);
    const QImage art = reader.read();
    // An unreadable picture is only logged. The match at the end of this branch opens in either
    // case, then without the test skins.
    if (art.isNull()) {
      log(QStringLiteral("[App] boardart: no picture at %1 (%2)").arg(path, reader.errorString()));
    } else if (cosmetics) {
      // The classic skins serve as a base, so only the fields set below differ from them.
      skins::BoardSkin board = skins::classic_board();
      board.id = QStringLiteral("test_art");
      board.name = QStringLiteral("Arte");
      board.art.image = art;
      skins::DiceSkin dice = skins::classic_dice();
      dice.id = QStringLiteral("test_faces");
      dice.faces = plain_faces();
      if (Settings* s = settings()) {
        // The settings take the same ids the skins are registered under a few lines below. Both
        // must be done before the match starts, as its screen is built then.
        s->set_value(QStringLiteral("skin_board"), board.id);
        s->set_value(QStringLiteral("skin_dice"), dice.id);
      }
      cosmetics->register_test_skins(board, dice);
    }
    _start_demo_match(4);
    return true;
  }
  if (key == QLatin1String("countries")) {
    if (!open_screen(QStringLiteral("profile"))) return true;
    // The timer here belongs to the App and can outlive the profile screen, so the screen is held
    // weakly and tested when the timer fires.
    QPointer<rt::Node> screen = top_screen();
    create_timer(0.5)->on_timeout([screen] {
      if (screen) ui::CountryPicker::open(screen, QStringLiteral("AO"), [](const QString&) {});
    });
    return true;
  }
  if (key == QLatin1String("emojis") || key == QLatin1String("gifts")) {
    const bool emojis = key == QLatin1String("emojis");
    chain(_start_demo_match(4), {{1.0, [emojis](GameScreen* g) {
                                    if (emojis) {
                                      chat_notice(g, 1, QStringLiteral("emoji"), QStringLiteral("party"));
                                      g->_open_chat(QStringLiteral("emoji"));
                                      return;
                                    }
                                    const QStringList gifts{"crown", "heart", "rose", "bomb"};
                                    int i = 0;
                                    // The names repeat after four cards: index 4 would give `4 % 4
                                    // = 0`, the crown again.
                                    for (PlayerCard* c : g->cards) c->set_gift(gifts.at(i++ % gifts.size()), true);
                                    g->_animate_gift(1, g->local_arm, QStringLiteral("crown"));
                                  }}});
    return true;
  }
  if (key == QLatin1String("balloon") || key == QLatin1String("chatbox")) {
    normal_speed();
    if (key == QLatin1String("chatbox")) {
      chain(_start_demo_match(2), {{1.2,
                                    [](GameScreen* g) {
                                      // Two-player scenes use arms 0 and 2, so the other side is
                                      // whichever of the two is not local.
                                      const int other = g->local_arm == 0 ? 2 : 0;
                                      chat_notice(g, other, QStringLiteral("text"), QStringLiteral("Olá a todos!"));
                                      chat_notice(g, g->local_arm, QStringLiteral("text"),
                                                  QString::fromUtf8("Boa sorte, vais precisar 😄"), true);
                                      chat_notice(g, other, QStringLiteral("text"),
                                                  QStringLiteral("Vamos lá ver quem ganha esta"));
                                    }},
                                   {0.3, [](GameScreen* g) { g->_open_chat(QStringLiteral("phrase")); }}});
    } else {
      chain(_start_demo_match(2), {{1.2,
                                    [](GameScreen* g) {
                                      place(g, {{0, ACTIVE, 20}, {1, ACTIVE, 34}}, {5, 2});
                                    }},
                                   {0.4, roll},
                                   {2.6, [](GameScreen* g) { tap_piece(g, 0); }}});
    }
    return true;
  }
  if (key == QLatin1String("fx_capture") || key == QLatin1String("fx_finish") || key == QLatin1String("pool")) {
    normal_speed();
    const bool pool = key == QLatin1String("pool");
    const bool finish = key == QLatin1String("fx_finish");
    // The opening steps are shared by all three keys; only the position, the dice and what follows
    // the first roll differ.
    std::vector<Step> steps{{1.2,
                             [pool, finish](GameScreen* g) {
                               std::vector<std::tuple<int, int, int>> at;
                               // Puts pieces 0 to 3 at 40, 47, 54 and 61.
                               for (int i = 0; i < 4; ++i) at.emplace_back(i, ACTIVE, 40 + 7 * i);
                               // Piece 0 is listed a second time on purpose of the order in
                               // `place`: this entry replaces its 40 with 10, or moves it to index
                               // 7 of the home path for `fx_finish`.
                               at.emplace_back(0, finish ? HOME_PATH : ACTIVE, finish ? 7 : 10);
                               at.emplace_back(8, ACTIVE, 53);
                               place(g, at, pool ? std::vector<int>{4, 4, 6, 2, 1} : std::vector<int>{3, 1});
                             }},
                            {0.4, roll}};
    if (pool) {
      // Together with the shared first roll this makes three, at about 1.6, 3.8 and 6.0 s, with no
      // piece tapped between them.
      steps.push_back({2.2, roll});
      steps.push_back({2.2, roll});
    } else {
      steps.push_back({2.4, [](GameScreen* g) {
                         // The die is chosen before the piece is tapped, so the tap applies to
                         // that die.
                         g->_on_die_tapped(0);
                         tap_piece(g, 0);
                       }});
    }
    chain(_start_demo_match(2), std::move(steps));
    return true;
  }
  if (key == QLatin1String("gift") || key == QLatin1String("face") || key == QLatin1String("autotimer") ||
      key == QLatin1String("zoom") || key == QLatin1String("landscape")) {
    normal_speed();
    // Kept as a lambda because the landscape scene starts it later from a timer. `key` is captured
    // by copy, since the parameter is a reference that may be gone by then.
    const auto begin = [this, key] {
      const bool landscape = key == QLatin1String("landscape");
      GameScreen* g = _start_demo_match(landscape ? 4 : 2, false, key == QLatin1String("autotimer") ? 2.5 : 20.0);
      // Stays empty for `autotimer` and `landscape`; `chain` then does nothing, and with
      // `autotimer` the 2.5 s turn runs out without a move from the script.
      std::vector<Step> steps;
      if (key == QLatin1String("gift")) {
        steps = {{1.2,
                  [this](GameScreen* g) {
                    // The balance is set before the gift is sent, so the scene does not depend on
                    // the coins the player happens to have.
                    if (Settings* s = settings()) s->set_value(QStringLiteral("coins"), 500);
                    if (g->source) g->source->send_gift(2, QStringLiteral("donkey"));
                  }},
                 {1.6,
                  [](GameScreen* g) {
                    if (g->source) g->source->send_gift(0, QStringLiteral("crown"));
                  }},
                 {1.4, [](GameScreen* g) { g->_open_gift_box(2); }}};
      } else if (key == QLatin1String("face")) {
        steps = {{1.2, [](GameScreen* g) { place(g, {{0, ACTIVE, 12}}, {3, 1}); }}, {0.4, roll}};
      } else if (key == QLatin1String("zoom")) {
        steps = {{1.2, [](GameScreen* g) {
                    g->zoom_enabled = true;
                    rt::Control* board = g->board_clip ? g->board_clip : g->board_view;
                    if (!board || !g->tree()) return;
                    const QRectF r = board->global_rect();
                    // For a 1000 by 1000 board at the origin the fingers start at (450, 600) and
                    // (510, 600), 60 apart.
                    const QPointF a(r.x() + 0.45 * r.width(), r.y() + 0.6 * r.height());
                    auto b = std::make_shared<QPointF>(a + QPointF(60, 0));
                    g->tree()->push_input(rt::InputEvent::touch(0, a, true));
                    g->tree()->push_input(rt::InputEvent::touch(1, *b, true));
                    auto frames = std::make_shared<int>(0);
                    QPointer<GameScreen> self = g;
                    rt::TimerRef t = g->create_timer(1.0 / 60.0, true);
                    // The handler holds its own timer weakly; a strong reference would make the
                    // two keep each other alive.
                    std::weak_ptr<rt::SceneTimer> weak = t;
                    t->on_timeout([self, a, b, frames, weak] {
                      if (!self || !self->tree()) return;
                      // Ticks 1 to 12 move the second finger by 18 each, which widens the gap from
                      // 60 to 276. Tick 13 lifts both fingers and stops the timer.
                      if (++*frames > 12) {
                        self->tree()->push_input(rt::InputEvent::touch(1, *b, false));
                        self->tree()->push_input(rt::InputEvent::touch(0, a, false));
                        if (auto timer = weak.lock()) timer->stop();
                        return;
                      }
                      *b += QPointF(18, 0);
                      self->tree()->push_input(rt::InputEvent::drag(1, *b, QPointF(18, 0)));
                    });
                  }}};
      }
      chain(g, std::move(steps));
    };
    if (key == QLatin1String("landscape")) {
      const QSize wide(1600, 900);
      // The view is resized first and the match starts 0.3 s later, so its screen is built in the
      // wide layout. The host's hook is preferred; otherwise only the tree's viewport changes.
      if (_options.resize_view) {
        _options.resize_view(wide);
      } else if (tree()) {
        tree()->set_viewport_size(QSizeF(wide));
      }
      create_timer(0.3)->on_timeout(begin);
    } else {
      begin();
    }
    return true;
  }
  if (key == QLatin1String("auto4") || key == QLatin1String("auto2")) {
    start_training(key == QLatin1String("auto4") ? 4 : 2, 4, true, 1, false);
    auto* g = qobject_cast<GameScreen*>(top_screen());
    // The training match may not have opened; the key still counts as handled, and the clock keeps
    // its speed.
    if (!g || !tree()) return true;
    g->autoplay = true;
    if (g->source) g->source->set_auto(true);
    rt::FrameClock& clock = tree()->clock();
    clock.set_time_scale(DEMO_TIME_SCALE);
    // The whole app runs faster only while this match shows.
    connect(g, &rt::Node::tree_exiting, this, [this] {
      // This is the App's own tree, which may already be gone during shutdown. The speed returns
      // to exactly 1.0, not to a remembered value.
      if (tree()) tree()->clock().set_time_scale(1.0);
    });
    return true;
  }
  if (key == QLatin1String("pass")) {
    QJsonObject event{
        {"id", "preview_pass"}, {"name", QJsonObject{{"pt", "Passe"}}}, {"pass", QJsonObject{{"tiers", QJsonArray()}}}};
    RemoteContent* content = _options.screens.content ? _options.screens.content : RemoteContent::instance();
    if (content) {
      const QJsonArray active = content->active_of(QStringLiteral("PASS"));
      if (!active.isEmpty() && active.first().isObject()) event = active.first().toObject();
    }
    open_screen(QStringLiteral("pass"), {{"event", event}});
    return true;
  }
  return false;
}

}  // namespace zbk
