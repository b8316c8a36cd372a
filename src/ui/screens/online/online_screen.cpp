/*
 * Takes the player from choosing a table, through the server's queue, into a match. The flag
 * `searching` drives it: `start_search` sets it and sends the join request, `process` runs the
 * wait clock and its deadlines, and `on_message` applies the server's replies. A search ends in
 * `cancel`, `_start_alternative` or `_on_match_start`, or when the screen leaves the tree. Leaving
 * the queue takes a round trip, so `leaving` and `alternative` remember what was wanted until the
 * server answers. After each change of `searching` or of the connection, `_refresh_views` picks
 * the view to show.
 */
#include "ui/screens/online/online_screen.h"

#include <QJsonDocument>
#include <algorithm>
#include <cmath>

#include "core/economy_rules_config.h"
#include "game/sources/net_match_source.h"
#include "kit/icon_button.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/lobby_requests.h"
#include "protocol/messages.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/screens/online/table_lobby.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

QString type_of(const QJsonObject& msg) {
  return msg.value(protocol::field::TYPE).toString();
}

}  // namespace

OnlineScreen::OnlineScreen() {
  set_name(QStringLiteral("OnlineScreen"));
  set_process(true);
}

OnlineScreen::~OnlineScreen() = default;

QJsonObject OnlineScreen::carried_fields() const {
  // A team table travels as 22 in "players"; `_build` turns it back into four players with the
  // team flag set.
  return {{"players", _team_on() ? 22 : players}, {"pieces", pieces}, {"stake", static_cast<qint64>(stake)}};
}

// A field that is absent or of the wrong type leaves the current value. The values are not checked
// here: `_build` corrects players, pieces and stake, so fields are to be handed over before the
// screen enters the tree.
void OnlineScreen::take_fields(const QJsonObject& f) {
  if (f.contains("competition")) competition = f.value("competition").toString(competition);
  if (f.contains("players")) players = f.value("players").toInt(players);
  if (f.contains("pieces")) pieces = f.value("pieces").toInt(pieces);
  if (f.contains("stake")) stake = f.value("stake").toInteger(stake);
  if (f.contains("auto_search")) auto_search = f.value("auto_search").toBool(auto_search);
}

App* OnlineScreen::_app() const {
  // Null when the host is not an `App`, which is why callers test the result before a toast or a
  // match start.
  return dynamic_cast<App*>(app);
}

Settings* OnlineScreen::_settings() const {
  return resolved_services().settings;
}

GameConfig* OnlineScreen::_config() const {
  App* a = _app();
  return a ? a->config() : GameConfig::instance();
}

PlayerConnection* OnlineScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

bool OnlineScreen::_online() const {
  // A given check replaces the connection's own state, while `_send` still goes through the
  // connection.
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

bool OnlineScreen::_send(const QJsonObject& msg) {
  PlayerConnection* n = _net();
  return n && n->send(msg);
}

void OnlineScreen::_track(const QString& event, const QJsonObject& props) {
  if (EventTracker* analytics = resolved_services().analytics) analytics->track(event, props);
}

int64_t OnlineScreen::_now_ms() const {
  return tree() ? tree()->clock().now_ms() : 0;
}

// The wait time comes from `elapsed`, which is reset by `start_search` and not by `cancel`, so the
// figures still hold just after a search has ended. 12.5 s waited is reported as 12500.
QJsonObject OnlineScreen::metric() const {
  Settings* s = _settings();
  GameConfig* c = _config();
  PlayerConnection* n = _net();
  return {{"queue_type", "online"},
          {"mode", "online"},
          {"player_count", players},
          {"piece_count", pieces},
          {"stake_level", static_cast<qint64>(stake)},
          {"wait_time_ms", static_cast<qint64>(elapsed * 1000.0)},
          {"country", s ? s->get_value("country", "XX").toString() : QStringLiteral("XX")},
          {"app_version", n ? n->app_version() : QString()},
          {"camera_mode", c ? c->s("camera.mode", "classic") : QStringLiteral("classic")}};
}

// --- Build ---------------------------------------------------------------------------

void OnlineScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Entering the tree a second time keeps the views and their state; building again would double
  // the children and the listeners.
  if (_built) return;
  _built = true;
  _build();
}

void OnlineScreen::exit_tree() {
  // Removed while the server still queues the player: take the seat back.
  if (searching) {
    _send(protocol::QueueLeaveRequest{}.to_json());
    searching = false;
  }
  ui::Screen::exit_tree();
}

void OnlineScreen::_build() {
  // 1. The frame.
  rt::BoxContainer* column = build_frame(QStringLiteral("JOGAR ONLINE"));
  Settings* s = _settings();
  // 2. The stake handed to the picker.
  const int64_t smallest = EconomyRulesConfig::STAKES[0];
  const int64_t last = s ? s->get_value("last_stake", static_cast<qint64>(smallest)).toInteger(smallest) : smallest;
  // A remembered stake below the smallest level is raised to it. An automatic search starts from
  // the smallest and ignores the remembered one.
  stake = auto_search ? smallest : std::max(smallest, last);
  // 3. Players and pieces made sound.
  if (players == 22) {
    team = true;
    // From here on `players` is 2 or 4 and the teams live in the flag alone; the labels, the seat
    // list and the requests count on that.
    players = 4;
  } else if (players != 2 && players != 4) {
    players = 2;
  }
  if (pieces != 3 && pieces != 4) pieces = 4;
  // 4.-6. The three views.
  _build_setup(column);
  _build_wait(column);
  _build_offline(column);
  // The countdown number over everything of the screen.
  auto cd = std::make_unique<Countdown>();
  cd->hide();
  _countdown = add_child(std::move(cd));
  // 7. The connection.
  if (PlayerConnection* n = _net()) {
    // Listening starts before `ask_counts` below sends its request, so the reply finds a handler.
    n->listen(this, [this](const QJsonObject& msg) { on_message(msg); });
    n->listen_status(this, [this](int) { _refresh_views(); });
  }
  if (s) {
    // The balance may arrive after the screen (the first "welcome").
    _settings_link = connect(s, &Settings::changed, this, [this] {
      Settings* st = _settings();
      if (!_picker || !st) return;
      const int64_t coins = st->get_value("coins").toInteger(0);
      // The picker is rebuilt when the number of stakes the balance covers differs from the number
      // it lists. If stakes were 100, 500 and 1000, going from 600 to 900 coins would keep two
      // levels and leave the selection alone.
      const auto affordable = std::count_if(EconomyRulesConfig::STAKES.begin(), EconomyRulesConfig::STAKES.end(),
                                            [coins](int64_t v) { return v <= coins; });
      if (static_cast<size_t>(affordable) != _picker->levels.size()) {
        // Read before the refresh, which fills the list and would hide that it had been empty.
        const bool first_levels = _picker->levels.empty();
        _picker->refresh();
        // The first balance that covers a stake opens on the stake worked out at build.
        if (first_levels) _select_wanted_stake();
        if (_picker->value >= 0) stake = _picker->value;
        if (_play) _play->set_disabled(_picker->levels.empty());
        _redraw_counts();
      }
      if (_balance_label) {
        _balance_label->set_text(QStringLiteral("Contra jogadores reais · conta para o ranking · saldo %1")
                                     .arg(EconomyRulesConfig::format_coins(coins)));
      }
    });
  }
  _refresh_views();
  ask_counts();
  if (auto_search) {
    // Deferred so that the search starts after the build and the tree entry have returned.
    call_deferred([this] { start_search(); });
  }
}

void OnlineScreen::_build_setup(rt::BoxContainer* column) {
  Settings* s = _settings();
  // In the tree before the picker is placed, so its first refresh has run when it is read.
  auto own_view = ui::UIKit::vbox(18);
  own_view->set_name(QStringLiteral("SetupView"));
  own_view->set_size_flags_vertical(SIZE_EXPAND_FILL);
  rt::BoxContainer* view = column->add_child(std::move(own_view));
  _setup = view;
  view->add_child(
      ui::UIKit::label(QStringLiteral("%1 JOGADORES").arg(players), 40, ui::UIKit::GOLD, ui::UIKit::title_font()));
  const int64_t coins = s ? s->get_value("coins").toInteger(0) : 0;
  auto balance = ui::UIKit::label(QStringLiteral("Contra jogadores reais · conta para o ranking · saldo %1")
                                      .arg(EconomyRulesConfig::format_coins(coins)),
                                  22, ui::UIKit::MUTED);
  balance->set_autowrap(true);
  _balance_label = view->add_child(std::move(balance));
  // Teams need four players, so a table of two gets no choice and keeps the flag as it was.
  if (players == 4) {
    view->add_child(ui::UIKit::segmented({QStringLiteral("SEM EQUIPAS"), QStringLiteral("2 x 2 EQUIPAS")},
                                         {false, true}, team, [this](const QVariant& v) {
                                           team = v.toBool();
                                           ask_counts();
                                         }));
  }
  view->add_child(ui::UIKit::segmented({QStringLiteral("4 peças"), QStringLiteral("3 peças")}, {4, 3}, pieces,
                                       [this](const QVariant& v) {
                                         pieces = v.toInt();
                                         ask_counts();
                                       }));
  auto picker = std::make_unique<StakePicker>(stake, false);
  picker->settings = s;
  picker->set_custom_minimum_size(QSizeF(0, 300));
  _picker = view->add_child(std::move(picker));
  if (!_picker->is_inside_tree()) _picker->refresh();  // a screen built outside a tree
  // Placed: the first refresh has run. The stake the screen worked out is
  // honoured (a remembered one, or the smallest for an automatic search),
  // kept to what the balance covers.
  _wanted_stake = stake;
  _select_wanted_stake();
  if (_picker->value >= 0) stake = _picker->value;
  // A choice is stored at once as the stake for the next visit. The counts already received are
  // keyed by stake, so they are just drawn again; players, pieces and teams change the table asked
  // about and need a new request.
  connect(_picker.data(), &StakePicker::changed, this, [this](qint64 v) {
    stake = v;
    if (Settings* st = _settings()) {
      st->set_value("last_stake", v);
      st->save_settings();
    }
    _redraw_counts();
  });
  _count_label = view->add_child(ui::UIKit::label(QString(), 24, ui::UIKit::MUTED));
  auto play = ui::UIKit::button(QStringLiteral("JOGAR AGORA"), ui::UIKit::GREEN, 92, 32, QStringLiteral("dice"));
  play->set_disabled(_picker->levels.empty());
  connect(play.get(), &rt::BaseButton::pressed, this, [this] { start_search(); });
  _play = view->add_child(std::move(play));
}

// Picks the highest level not above the wanted stake, relying on levels in rising order. With
// levels 100, 200 and 1000 and 500 wanted, the index is 1; when all are above it, the first is
// taken.
void OnlineScreen::_select_wanted_stake() {
  if (!_picker || _picker->levels.empty()) return;
  int want = 0;
  for (size_t i = 0; i < _picker->levels.size(); ++i) {
    if (_picker->levels[i] <= _wanted_stake) want = static_cast<int>(i);
  }
  // Taken over silently: the player chose nothing.
  QSignalBlocker quiet(_picker.data());
  // With signals live, the call from the balance handler would reach the `changed` handler and
  // store this stake as the player's own choice. Callers read the picker's value afterwards
  // instead.
  _picker->select(want);
}

void OnlineScreen::_build_wait(rt::BoxContainer* column) {
  GameConfig* c = _config();
  auto view = ui::UIKit::vbox(14);
  view->set_name(QStringLiteral("WaitView"));
  view->set_size_flags_vertical(SIZE_EXPAND_FILL);
  _spinner = view->add_child(std::make_unique<Spinner>());
  auto wait = ui::UIKit::label(QString::fromUtf8(SEARCH_TEXT), 26);
  wait->set_autowrap(true);
  _wait_label = view->add_child(std::move(wait));
  _lobby = view->add_child(std::make_unique<TableLobby>());
  _clock_label = view->add_child(ui::UIKit::label(QStringLiteral("0:00"), 30, ui::UIKit::GOLD));
  auto offer = ui::UIKit::vbox(10);
  offer->set_name(QStringLiteral("FallbackOffer"));
  auto line = ui::UIKit::label(QString::fromUtf8(KEEP_SEARCHING_TEXT), 22, ui::UIKit::MUTED);
  line->set_autowrap(true);
  offer->add_child(std::move(line));
  auto keep = ui::UIKit::button(QStringLiteral("CONTINUAR ESPERANDO"), ui::UIKit::PANEL_LIGHT, 68, 24);
  connect(keep.get(), &rt::BaseButton::pressed, this, [this] { keep_waiting(); });
  offer->add_child(std::move(keep));
  auto ai =
      ui::UIKit::button(QStringLiteral("JOGAR AGORA CONTRA IA"), ui::UIKit::BLUE, 68, 24, QStringLiteral("robot"));
  connect(ai.get(), &rt::BaseButton::pressed, this, [this] { choose_alternative(QStringLiteral("ai")); });
  // The configuration can take the AI button out of the offer; the invitation and the button to go
  // on waiting remain.
  ai->set_visible(!c || c->b("launch.ai_fallback_enabled", true));
  _offer_ai = offer->add_child(std::move(ai));
  auto invite = ui::UIKit::button(QStringLiteral("CONVIDAR AMIGOS"), ui::UIKit::PURPLE, 68, 24);
  connect(invite.get(), &rt::BaseButton::pressed, this, [this] { choose_alternative(QStringLiteral("invite")); });
  offer->add_child(std::move(invite));
  offer->hide();
  _offer = view->add_child(std::move(offer));
  auto cancel_btn = ui::UIKit::button(QStringLiteral("CANCELAR"), ui::UIKit::RED, 72, 26);
  connect(cancel_btn.get(), &rt::BaseButton::pressed, this, [this] { cancel(); });
  _cancel = view->add_child(std::move(cancel_btn));
  // A landscape screen is too short for the seats above the offer: the seats go on the left.
  auto columns = ui::UIKit::hbox(24);
  columns->set_name(QStringLiteral("WaitColumns"));
  for (QPointer<rt::BoxContainer>* side : {&_wait_left, &_wait_right}) {
    auto col = ui::UIKit::vbox(14);
    col->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    col->set_stretch_ratio(1);
    *side = columns->add_child(std::move(col));
  }
  columns->hide();
  _wait_columns = view->add_child(std::move(columns));
  // Kept before the view is moved into the scroll area below, which leaves `view` empty.
  _wait_view = view.get();
  connect(this, &rt::Control::resized, this, [this] { _arrange_wait(size().width() > size().height()); });
  // Whatever still does not fit scrolls.
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("WaitScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  view->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  scroll->add_child(std::move(view));
  scroll->hide();
  _wait = column->add_child(std::move(scroll));
  // The connection above reports later size changes, so the present size is applied once here.
  _arrange_wait(size().width() > size().height());
}

// Moves the same six controls between one column and two, so texts, seats and the offer's
// visibility survive a rotation. A size change that keeps the orientation returns at once.
void OnlineScreen::_arrange_wait(bool wide) {
  if (!_wait_view || !_wait_columns || wide == _wait_wide) return;
  _wait_wide = wide;
  using Place = std::pair<rt::Control*, rt::BoxContainer*>;
  rt::BoxContainer* view = _wait_view;
  // Top to bottom, in the order each column reads.
  const std::vector<Place> order =
      wide ? std::vector<Place>{{_wait_label, _wait_left},   {_lobby, _wait_left},  {_spinner, _wait_right},
                                {_clock_label, _wait_right}, {_offer, _wait_right}, {_cancel, _wait_right}}
           : std::vector<Place>{{_spinner, view},     {_wait_label, view}, {_lobby, view},
                                {_clock_label, view}, {_offer, view},      {_cancel, view}};
  // Going through the list and putting each part last in its target leaves the parts in list
  // order, wherever they were before.
  for (const auto& [part, target] : order) {
    if (!part || !target) continue;
    rt::Node* from = part->parent();
    if (from == target) {
      target->move_child(part, -1);
    } else if (std::unique_ptr<rt::Node> owned = from ? from->remove_child(part) : nullptr) {
      target->add_child(std::move(owned));
    }
  }
  // The loop leaves the parts behind the columns; this puts the columns first again and shows them
  // in the wide layout alone.
  view->move_child(_wait_columns, 0);
  _wait_columns->set_visible(wide);
}

void OnlineScreen::_build_offline(rt::BoxContainer* column) {
  auto view = ui::UIKit::vbox(16);
  view->set_name(QStringLiteral("OfflineView"));
  auto text = ui::UIKit::label(QString::fromUtf8(OFFLINE_TEXT), 24);
  text->set_autowrap(true);
  view->add_child(std::move(text));
  auto ai = ui::UIKit::button(QStringLiteral("JOGAR CONTRA IA (TREINO)"), ui::UIKit::BLUE, 76, 26);
  connect(ai.get(), &rt::BaseButton::pressed, this, [this] { choose_alternative(QStringLiteral("ai")); });
  view->add_child(std::move(ai));
  auto friends = ui::UIKit::button(QStringLiteral("JOGAR COM AMIGOS (MESMO TELEMÓVEL)"), ui::UIKit::PURPLE, 76, 24);
  connect(friends.get(), &rt::BaseButton::pressed, this, [this] {
    if (app) app->open_screen(QStringLiteral("ai"), {{"kind", "friends"}});
  });
  view->add_child(std::move(friends));
  auto retry = ui::UIKit::button(QStringLiteral("TENTAR LIGAR"), ui::UIKit::GREEN, 76, 26);
  connect(retry.get(), &rt::BaseButton::pressed, this, [this] {
    // Nothing is switched here: the status listener set up in `_build` refreshes the views when
    // the connection changes.
    if (PlayerConnection* n = _net()) n->connect_to_server();
  });
  view->add_child(std::move(retry));
  view->hide();
  _offline = column->add_child(std::move(view));
}

// Shows exactly one of the three views: the wait while searching, even if the connection drops,
// else the set-up or the offline view. They are built together, so testing one pointer covers all
// three.
void OnlineScreen::_refresh_views() {
  if (!_setup) return;
  const bool on = _online();
  _wait->set_visible(searching);
  _setup->set_visible(!searching && on);
  _offline->set_visible(!searching && !on);
}

// --- Counts --------------------------------------------------------------------------

void OnlineScreen::ask_counts() {
  // Reset on every call, offline too, so a request made by a changed choice also puts off the
  // periodic one by a full interval.
  _counts_timer = 0;
  if (_online()) {
    _send(protocol::TableCountsRequest{players, pieces, _team_on()}.to_json());
  }
  _redraw_counts();
}

void OnlineScreen::_redraw_counts() {
  if (!_count_label) return;
  // The counts are keyed by the stake as text: with {"500": 3} a stake of 500 shows 3 online. A
  // missing stake counts as 0 and gets the muted line.
  const int n = counts.value(QString::number(stake)).toInt(0);
  if (n > 0) {
    _count_label->set_text(QStringLiteral("● %1 online nesta mesa").arg(n));
    _count_label->add_theme_color_override(QStringLiteral("font_color"), ui::UIKit::GREEN);
  } else {
    _count_label->set_text(QStringLiteral("Nenhum online · só jogadores IA"));
    _count_label->add_theme_color_override(QStringLiteral("font_color"), ui::UIKit::MUTED);
  }
}

// --- Search --------------------------------------------------------------------------

void OnlineScreen::start_search() {
  // 1.
  _clear_countdown();
  // Offline nothing is queued or recorded; the refresh brings up the offline view instead.
  if (!_online()) {
    _refresh_views();
    return;
  }
  // 2. Maintenance.
  GameConfig* c = _config();
  // Checked before any search state changes, so during maintenance the set-up view stays and no
  // request goes out.
  if (c && c->b("launch.maintenance_mode", false)) {
    if (App* a = _app()) a->toast(c->s("launch.maintenance_message", "Servidor em manutenção."), ui::UIKit::RED);
    return;
  }
  // 3.
  searching = true;
  // Clears what an earlier search left. An old `offer_block` would hold back the offer, and
  // `wait_reports` still at 3 would suppress the reports until 40 s.
  leaving = false;
  elapsed = 0;
  offer_block = 0;
  fallback_shown = false;
  long_wait = false;
  wait_reports = 0;
  alternative.clear();
  if (_offer) _offer->hide();
  if (_wait_label) _wait_label->set_text(QString::fromUtf8(SEARCH_TEXT));
  if (_clock_label) _clock_label->set_text(QStringLiteral("0:00"));
  _refresh_views();
  // 4. The seat list with the player's own record.
  Settings* s = _settings();
  PlayerConnection* n = _net();
  CosmeticsManager* cosmetics = resolved_services().cosmetics;
  const QJsonObject skins = cosmetics ? cosmetics->my_skins() : QJsonObject();
  // Finished matches, training included, give the level shown at the seat: one level per five
  // matches by whole division, so 0 to 4 matches give level 1 and 12 give level 3.
  const int64_t played = s ? s->stats().competitive.matches + s->stats().training.matches : 0;
  const QJsonObject own{{"player_id", n ? n->account_id() : QString()},
                        {"name", s ? s->get_value("nickname", "").toString() : QString()},
                        {"country", s ? s->get_value("country", "").toString() : QString()},
                        {"avatar", s ? s->get_value("avatar", 0).toInt() : 0},
                        {"skins", skins},
                        {"level", static_cast<int>(1 + played / 5)},
                        {"bot", false}};
  if (_lobby) _lobby->start(players, own);
  // 5.
  _track("mode_selected", {{"mode", "online"}, {"players", players}, {"pieces", pieces}});
  // `searching` is already true before the join request goes out, because the handlers for a
  // countdown, a time-out, an error and a match start drop messages that arrive outside a search.
  _track("matchmaking_started", {{"players", players}, {"pieces", pieces}});
  // 6.
  _send(protocol::QueueJoinRequest{players, pieces, _team_on(), competition, static_cast<qint64>(stake),
                                   c ? c->s("camera.mode", "classic") : QStringLiteral("classic"), skins}
            .to_json());
}

// Shared by the cancel button, both time-outs and server errors. The leave request and the events
// depend on `searching`, so calling it again sends nothing more.
void OnlineScreen::cancel() {
  _clear_countdown();
  // Forgets a pending choice, so the coming "queue_left" does not open training or the friends
  // screen after a plain cancel.
  alternative.clear();
  if (searching) {
    _send(protocol::QueueLeaveRequest{}.to_json());
    _track("matchmaking_wait", {{"seconds", static_cast<int>(elapsed)}, {"outcome", "cancel"}});
    _track("matchmaking_cancelled", metric());
    // The server may have seated the player already: its "queue_left" says.
    leaving = true;
  }
  searching = false;
  if (_wait) _wait->hide();
  if (_offer) _offer->hide();
  _refresh_views();
}

void OnlineScreen::keep_waiting() {
  if (_offer) _offer->hide();
  GameConfig* c = _config();
  // Pressed at 14 s with the default of 20, this holds the offer back until 34 s. `process` then
  // shows it again without recording it a second time.
  offer_block = elapsed + (c ? c->f("matchmaking.continue_reminder_seconds", 20) : 20);
}

void OnlineScreen::choose_alternative(const QString& choice) {
  _track(choice == QLatin1String("ai") ? QStringLiteral("matchmaking_ai_selected")
                                       : QStringLiteral("matchmaking_invite_selected"),
         metric());
  // While queued, the choice is remembered and starts when the server confirms the leave;
  // `searching` stays true, so if the player is being seated instead, the match start is still
  // accepted. Outside a search, or offline, there is nothing to wait for.
  if (searching && _online()) {
    alternative = choice;
    _send(protocol::QueueLeaveRequest{choice}.to_json());
    return;
  }
  _start_alternative(choice);
}

void OnlineScreen::_start_alternative(const QString& choice) {
  // Cleared before another screen opens: if that takes this one out of the tree, `exit_tree` would
  // otherwise send a second leave request.
  searching = false;
  alternative.clear();
  _clear_countdown();
  _refresh_views();
  if (choice == QLatin1String("invite")) {
    if (app) app->open_screen(QStringLiteral("friends"));
    return;
  }
  App* a = _app();
  if (!a) return;
  Settings* s = _settings();
  const int difficulty = s ? s->get_value("ai_difficulty", 1).toInt(1) : 1;
  a->start_training(players, pieces, true, difficulty, true, _team_on());
}

// --- Frame ---------------------------------------------------------------------------

void OnlineScreen::process(double dt) {
  // Processing is switched on in the constructor, so frames may come before the views exist.
  if (!_built) return;
  if (!searching) {
    // The counts are asked again every 5 s while the set-up view shows.
    _counts_timer += dt;
    // The timer also runs while the offline view shows, so after a longer break the counts are
    // asked for in the first frame the set-up view is back.
    if (_counts_timer >= COUNTS_EVERY_S && _setup && _setup->is_visible()) ask_counts();
    return;
  }
  GameConfig* c = _config();
  const auto key = [c](const char* k, double fallback) {
    return c ? c->f(QString::fromLatin1(k), fallback) : fallback;
  };
  // 1. The wait clock.
  elapsed += dt;
  const int whole = static_cast<int>(elapsed);
  // Seconds are padded to two digits: 65 s reads 1:05.
  if (_clock_label) _clock_label->set_text(QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QChar('0')));
  // 2. A countdown freezes everything else.
  if (countdown_end > 0) {
    // The deadlines below wait as well, so a countdown that begins at 89 s is not cut off by the
    // 90 s time-out. The wait clock above keeps running.
    _update_countdown();
    return;
  }
  // 3. The fallback offer.
  const bool fallback_on = !c || c->b("launch.matchmaking_fallback_enabled", true);
  // Both limits must have passed: the general delay, 12 s by default, and the block set by
  // `keep_waiting`, which is 0 in a new search.
  if (fallback_on && elapsed > key("matchmaking.fallback_offer_seconds", 12) && elapsed > offer_block && _offer &&
      !_offer->is_visible()) {
    _offer->show();
    if (!fallback_shown) {
      fallback_shown = true;
      _track("matchmaking_fallback_shown", metric());
    }
  }
  // 4. / 5. The wait texts.
  const double long_at = key("matchmaking.long_wait_warning_seconds", 30);
  // By default the text changes at 8 s and again at 30 s. The flag makes the second change happen
  // once and keeps the earlier text from coming back.
  if (!long_wait && elapsed >= long_at) {
    long_wait = true;
    if (_wait_label) _wait_label->set_text(QString::fromUtf8(LONG_WAIT_TEXT));
  } else if (!long_wait && elapsed >= key("matchmaking.initial_search_seconds", 8)) {
    if (_wait_label) _wait_label->set_text(QString::fromUtf8(KEEP_SEARCHING_TEXT));
  }
  // 6. The client's own time-out.
  if (elapsed >= key("matchmaking.maximum_search_seconds", 90)) {
    // Recorded before `cancel`, which adds its own cancel events, so a time-out appears in both.
    // The return skips the reports for a search that is over.
    _track("matchmaking_timeout", metric());
    cancel();
    if (App* a = _app()) a->toast(QString::fromUtf8(TIMEOUT_TOAST), ui::UIKit::MUTED);
    return;
  }
  // 7. A report every ten seconds waited.
  while (whole / 10 > wait_reports) {
    ++wait_reports;
    _track("matchmaking_wait", {{"seconds", whole}});
  }
}

// An end of 0 means no countdown is running; `process` and the queue status handler both test it.
void OnlineScreen::_clear_countdown() {
  countdown_end = 0;
  countdown_shown = 0;
  if (_countdown) _countdown->hide();
}

void OnlineScreen::_update_countdown() {
  const int64_t left = countdown_end - _now_ms();
  // Rounded up to whole seconds: 2400 ms left shows 3 and 2000 ms shows 2. Once the end has passed
  // it stays at 1 until the server starts or cancels the match.
  const int number = std::max<int64_t>(1, (left + 999) / 1000);
  // Called every frame, so the sound and the text are tied to a new number.
  if (number != countdown_shown) {
    countdown_shown = number;
    if (AudioManager* audio = resolved_services().audio) audio->play(QStringLiteral("ui_click"), 1.2, 0.7);
    if (_wait_label) _wait_label->set_text(QStringLiteral("Todos os jogadores ligados!"));
  }
  if (!_countdown) return;
  // The number falls from 1.35 to 1 in the first quarter of each second.
  const double into = left > 0 ? 1.0 - std::fmod(static_cast<double>(left), 1000.0) / 1000.0 : 1.0;
  // With 2900 ms left, 0.1 s of the second has gone, so `fall` is 0.4 and the scale 1.21; from
  // 2750 ms on it rests at 1.
  const double fall = std::clamp(into / 0.25, 0.0, 1.0);
  _countdown->number = number;
  _countdown->scale = 1.35 - 0.35 * fall;
  // The number covers the seat list. It is a child of the screen, so the list's global corner is
  // made relative to the screen's; doing this every frame follows scrolling and rotation.
  if (_lobby) {
    const QRectF r = _lobby->global_rect();
    const QRectF mine = global_rect();
    _countdown->set_position(r.topLeft() - mine.topLeft());
    _countdown->set_size(r.size());
  }
  _countdown->show();
  _countdown->queue_redraw();
}

// --- Replies -------------------------------------------------------------------------

void OnlineScreen::on_message(const QJsonObject& msg) {
  // The listener stays for the whole life of the screen, so replies can arrive after the state
  // they belong to has gone. The branches that would act on a search check for that first.
  const QString type = type_of(msg);
  if (type == protocol::msg::TABLE_COUNTS) {
    // The team flag is not compared.
    if (msg.value("players").toInt() != players || msg.value("pieces").toInt() != pieces) return;
    counts = msg.value("counts").toObject();
    _redraw_counts();
  } else if (type == protocol::msg::QUEUE_STATUS) {
    // A status that arrives during a countdown leaves its text alone, though the seats below are
    // still updated.
    if (countdown_end == 0 && _wait_label) {
      // The queue may hold more players than the table seats: 5 waiting for a table of 4 reads
      // 4/4.
      const int waiting = msg.value("waiting").toInt(1);
      _wait_label->set_text(QStringLiteral("%1\n%2/%3 na mesa")
                                .arg(QString::fromUtf8(SEARCH_TEXT))
                                .arg(std::min(waiting, players))
                                .arg(players));
    }
    if (msg.contains("players") && _lobby) {
      // The seat list returns the names that are no longer at the table, and each gets its own
      // toast.
      const QStringList left = _lobby->update(msg.value("players").toArray(), players);
      App* a = _app();
      for (const QString& name : left) {
        if (a) a->toast(QStringLiteral("%1 saiu da mesa").arg(name), ui::UIKit::MUTED);
      }
    }
  } else if (type == protocol::msg::MATCH_COUNTDOWN) {
    // After a cancel a late countdown must not cover the set-up view.
    if (!searching) return;
    // The end is fixed on the local clock, so the number does not drift with the frame rate: 3 s
    // received at 10000 ms ends at 13000.
    countdown_end = _now_ms() + static_cast<int64_t>(msg.value("seconds").toDouble(3) * 1000.0);
    // No number matches 0, so the first one counts as new and plays its sound.
    countdown_shown = 0;
    if (_offer) _offer->hide();
    _update_countdown();
  } else if (type == protocol::msg::MATCH_COUNTDOWN_CANCEL) {
    // The search itself goes on: with the end back at 0, `process` takes up the offer and the
    // time-out again, counting from the original start.
    _clear_countdown();
    if (_wait_label) _wait_label->set_text(QStringLiteral("Um jogador saiu. A procurar jogadores..."));
  } else if (type == protocol::msg::QUEUE_LEFT) {
    leaving = false;
    // A copy is needed: `_start_alternative` takes its argument by reference and clears
    // `alternative`, so passing the member itself would empty the choice before it is read.
    const QString choice = alternative;
    if (!msg.value("cancelled").toBool()) return;  // being seated: the match start follows
    if (!choice.isEmpty()) _start_alternative(choice);
  } else if (type == protocol::msg::QUEUE_TIMEOUT) {
    // The client's own time-out may have ended the search already; this avoids a second toast.
    if (!searching) return;
    cancel();
    if (App* a = _app())
      a->toast(msg.value("message").toString(QStringLiteral("A procura terminou.")), ui::UIKit::MUTED);
  } else if (type == protocol::msg::MATCH_START) {
    _on_match_start(msg);
  } else if (type == protocol::msg::ERROR) {
    if (!searching) return;
    // The server's message comes first, then its error code, then a general word, so the toast is
    // not blank.
    QString text = msg.value("message").toString();
    if (text.isEmpty()) text = msg.value("code").toString();
    if (text.isEmpty()) text = QStringLiteral("Erro");
    if (App* a = _app()) a->toast(text, ui::UIKit::RED);
    cancel();
  }
}

void OnlineScreen::_on_match_start(const QJsonObject& msg) {
  // Starts of other modes are not this screen's to handle.
  if (msg.value("mode").toString() != QLatin1String("online")) return;
  // `leaving` is accepted too: a cancel can cross with the server seating the player, and that
  // match has then begun with the player in it.
  if (!searching && !leaving) return;
  App* a = _app();
  // Set before the match opens, so that leaving the tree for it does not send a queue leave
  // request.
  searching = false;
  leaving = false;
  alternative.clear();
  _track("matchmaking_found", metric());
  _track("match_found", {{"seconds", static_cast<int>(elapsed)}, {"players", players}});
  _track("match_started", {{"mode", "online"}, {"players", players}, {"pieces", pieces}, {"world_loop", false}});
  _clear_countdown();
  if (_wait) _wait->hide();
  _refresh_views();
  if (a) a->start_net_match(msg);
}

// --- Countdown number ----------------------------------------------------------------

OnlineScreen::Countdown::Countdown() {
  set_name(QStringLiteral("Countdown"));
  // The number lies over the wait view, so it lets presses through to the buttons beneath.
  set_mouse_filter(MouseFilter::IGNORE);
  // The index counts from the root and not from the parent, which puts the number above the
  // controls with lower indexes wherever the screen sits.
  set_z_as_relative(false);
  set_z_index(900);
}

void OnlineScreen::Countdown::draw(rt::Canvas& canvas) {
  if (number <= 0) return;
  const QFont font = ui::UIKit::title_font();
  const int fs = static_cast<int>(std::lround(220 * scale));
  const QString text = QString::number(number);
  // Half the ascent below the middle would centre the full ascent; the number is then raised by 8%
  // of its font size, 17.6 at the resting size of 220.
  const double base = size().height() / 2 + rt::Canvas::ascent(font, fs) / 2 - fs * 0.08;
  // The dark outline goes first so that the gold fill covers its inner half.
  canvas.draw_string_outline(font, QPointF(0, base), text, rt::HAlign::CENTER, size().width(), fs, 14,
                             QColor(20, 14, 4, 230));
  canvas.draw_string(font, QPointF(0, base), text, rt::HAlign::CENTER, size().width(), fs, ui::UIKit::GOLD);
}

}  // namespace zbk
