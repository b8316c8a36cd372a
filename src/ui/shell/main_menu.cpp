/*
 * Builds the home screen once, on first entering the tree, and afterwards only refreshes the parts
 * that change. _build() stacks the rows in display order, connects the buttons to screens of the
 * app, and subscribes to connection, settings, launch and content signals. Those signals and
 * on_resume() lead to the refresh methods, which update the existing widgets in place. Services
 * passed in through the screen take precedence over the process-wide connection.
 */
#include "ui/shell/main_menu.h"

#include "core/economy_rules_config.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/mode_card.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "services/app_update_view.h"
#include "services/audio_manager.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/launch_manager.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/liveops/live_ops_buttons.h"
#include "ui/screens/liveops/live_ops_glow_layer.h"
#include "ui/shell/app.h"
#include "ui/shell/logo.h"
#include "ui/shell/profile_chip.h"
#include "ui/shell/status_dot.h"

namespace zbk {

namespace {

// Gives null when the screen has no app or the app is of another type, so callers check the
// result. Handlers that only open a screen use the app member directly.
App* app_of(const ui::Screen* s) {
  return dynamic_cast<App*>(s->app);
}

}  // namespace

MainMenu::MainMenu() {
  set_name(QStringLiteral("MainMenu"));
  design_role = QStringLiteral("menu");
}

// Statuses not listed fall to the offline case. status_color() groups the same values, so a new
// status has to be added to both.
QString MainMenu::status_text(int status) {
  switch (status) {
    case NetworkManager::ONLINE:
      return QStringLiteral("Online");
    case NetworkManager::CONNECTING:
    case NetworkManager::RECONNECTING:
      return QStringLiteral("A ligar…");
    default:
      return QStringLiteral("Offline");
  }
}

QColor MainMenu::status_color(int status) {
  switch (status) {
    case NetworkManager::ONLINE:
      return ui::UIKit::GREEN;
    case NetworkManager::CONNECTING:
    case NetworkManager::RECONNECTING:
      return ui::UIKit::GOLD;
    default:
      return OFFLINE_RED;
  }
}

AppUpdateView* MainMenu::_update() const {
  const App* a = app_of(this);
  return a ? a->update_view() : nullptr;
}

void MainMenu::enter_tree() {
  ui::Screen::enter_tree();
  // A node can enter the tree more than once; a second build would double every row and
  // connection.
  if (_built) return;
  _built = true;
  _build();
}

void MainMenu::_build() {
  // Counted when the menu is built, not on each return to it.
  if (const App* a = app_of(this); a && a->analytics()) a->analytics()->track("menu_opened", {{"entry", "main"}});
  // 1. Frame, top row, body.
  rt::BoxContainer* outer = ui::LobbyStyle::frame(this);
  auto top = ui::UIKit::hbox(12);
  auto chip = std::make_unique<ProfileChip>();
  connect(chip.get(), &rt::BaseButton::pressed, this, [this] {
    // The app is read at the press, not when the button is built.
    if (app) app->open_screen(QStringLiteral("profile"));
  });
  profile_chip = top->add_child(std::move(chip));
  auto gear = ui::UIKit::button(QString(), GEAR_COLOR, 82, 28, QStringLiteral("gear"));
  gear->set_name(QStringLiteral("settings_button"));
  gear->set_tooltip_text(QStringLiteral("Definições"));
  gear->set_custom_minimum_size(QSizeF(80, 82));
  gear->set_size_flags_vertical(SIZE_SHRINK_CENTER);
  connect(gear.get(), &rt::BaseButton::pressed, this, [this] {
    if (app) app->open_screen(QStringLiteral("settings"));
  });
  top->add_child(std::move(gear));
  outer->add_child(std::move(top));
  // Rows added to body scroll, while rows added to outer stay fixed in the frame.
  rt::BoxContainer* body = ui::LobbyStyle::scroll_body(this, outer);
  // 2. The live-ops band, 3. the banner strip, 4. the links.
  _build_band(body);
  _build_banners(body);
  _build_links(body);
  // 5. The title.
  body->add_child(
      ui::UIKit::label(QStringLiteral("ESCOLHE A TUA MESA"), 30, ui::LobbyStyle::CREAM, ui::UIKit::title_font()));
  // 6. The online mode cards.
  auto modes = ui::UIKit::hbox(18);
  modes->set_size_flags_vertical(SIZE_EXPAND_FILL);
  modes->set_stretch_ratio(1.3);
  for (int players : {2, 4}) {
    auto card = std::make_unique<ui::ModeCard>(QStringLiteral("%1 JOGADORES").arg(players),
                                               QStringLiteral("Partida online"), players);
    card->color = players == 2 ? TWO_COLOR : FOUR_COLOR;
    card->set_custom_minimum_size(QSizeF(0, 190));
    card->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    connect(card.get(), &rt::BaseButton::pressed, this, [this, players] {
      AudioManager::click();
      // Only the four-player card leads to a pending tutorial; the two-player card opens the
      // online screen regardless.
      if (App* a = app_of(this); a && players == 4 && a->tutorial_pending()) {
        // The pointer is cleared along with the queued deletion, so a later press cannot reach the
        // freed node.
        if (_spotlight) _spotlight->queue_free();
        _spotlight = nullptr;
        a->start_tutorial();
      } else if (app) {
        // Opens with the chosen player count, 4 pieces and the first entry of STAKES.
        app->open_screen(
            QStringLiteral("online"),
            {{"players", players}, {"pieces", 4}, {"stake", static_cast<qint64>(EconomyRulesConfig::STAKES[0])}});
      }
    });
    ui::ModeCard* raw = modes->add_child(std::move(card));
    if (players == 4) _four_card = raw;
  }
  body->add_child(std::move(modes));
  // 7. Private table and training.
  auto second = ui::UIKit::hbox(14);
  // element is the tag for the design metadata and key is the screen to open. They can differ: the
  // private table is "private" in the design but opens "friends".
  struct Entry {
    const char* title;
    const char* subtitle;
    const char* icon;
    QColor color;
    const char* element;
    const char* key;
  };
  for (const Entry& e : {Entry{"MESA PRIVADA", "Com amigos", "people", PRIVATE_COLOR, "private", "friends"},
                         Entry{"TREINO", "IA ou amigos", "robot", TRAINING_COLOR, "ai", "ai"}}) {
    auto card = std::make_unique<ui::ModeCard>(QString::fromUtf8(e.title), QString::fromUtf8(e.subtitle), 0);
    card->icon_name = QString::fromLatin1(e.icon);
    card->color = e.color;
    card->set_meta(QStringLiteral("design_element"), QString::fromLatin1(e.element));
    card->set_custom_minimum_size(QSizeF(0, 140));
    card->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // Copied into a string the handler captures by value, because e ends with the loop and the
    // press comes later.
    const QString key = QString::fromLatin1(e.key);
    connect(card.get(), &rt::BaseButton::pressed, this, [this, key] {
      AudioManager::click();
      if (app) app->open_screen(key);
    });
    second->add_child(std::move(card));
  }
  body->add_child(std::move(second));
  // 8. The connection status.
  auto status = ui::UIKit::hbox(8);
  status->set_alignment(rt::BoxContainer::Alignment::CENTER);
  // Dot and label start without a state; refresh_status() fills them at the end of the build.
  conn_dot = status->add_child(std::make_unique<StatusDot>());
  conn_label = status->add_child(ui::UIKit::label(QString(), 20));
  body->add_child(std::move(status));
  // 9. The launch card.
  _build_launch_card(body);
  // 10. The update notice and the bottom navigation, in the frame itself.
  auto notice = ui::UIKit::hbox(8);
  notice->set_alignment(rt::BoxContainer::Alignment::END);
  auto button = ui::UIKit::button(QString(), ui::LobbyStyle::PLUM, 44, 18);
  button->set_custom_minimum_size(QSizeF(300, 44));
  connect(button.get(), &rt::BaseButton::pressed, this, [this] {
    // The view and its latest() are read at the press, so the dialog shows what is known then, not
    // what was known at build time.
    App* a = app_of(this);
    if (a && a->update_view()) a->show_app_update(a->update_view()->latest());
  });
  update_button = notice->add_child(std::move(button));
  update_notice = outer->add_child(std::move(notice));
  // Added after the notice, so the notice comes between the scrolling body and the navigation.
  ui::LobbyStyle::bottom_nav(this, outer, QStringLiteral("Início"));
  // The row's glow sits between the backdrop and the content.
  if (liveops_glow) move_child(liveops_glow, 1);

  if (PlayerConnection* net = _connection()) net->listen_status(this, [this](int) { refresh_status(); });
  // The menu is the context object, so Qt drops these connections when it is destroyed. A settings
  // change goes through refresh_status() because that also refreshes the profile chip.
  if (Settings* s = resolved_services().settings) connect(s, &Settings::changed, this, [this] { refresh_status(); });
  if (LaunchManager* l = _launch()) connect(l, &LaunchManager::updated, this, [this] { _refresh_launch(); });
  if (RemoteContent* c = _content())
    connect(c, &RemoteContent::asset_ready, this, [this](const QString&) { _refresh_launch_image(); });
  // Signals tell only of later changes, so the first state has to be drawn here, after all widgets
  // exist.
  refresh_status();
  refresh_update_notice();
  _refresh_launch();
  set_process(true);
}

PlayerConnection* MainMenu::_connection() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

void MainMenu::refresh_status() {
  const PlayerConnection* net = _connection();
  // The connection_status callback wins when set, then the connection's own status; with neither
  // the menu shows offline.
  const int status = connection_status ? connection_status() : net ? net->status() : PlayerConnection::OFFLINE;
  const QColor col = status_color(status);
  if (conn_label) {
    conn_label->set_text(status_text(status));
    conn_label->add_theme_color_override(QStringLiteral("font_color"), col);
  }
  if (conn_dot) conn_dot->set_color(col);
  // The chip is refreshed on every call, even when the status itself has not changed.
  if (profile_chip) profile_chip->refresh();
}

void MainMenu::refresh_update_notice() {
  if (!update_notice) return;
  const AppUpdateView* u = _update();
  const GameConfig* cfg = GameConfig::instance();
  // Hidden without an app, without an update or in a preview configuration. A missing
  // configuration does not count as a preview.
  const bool visible = u && u->has_update() && !(cfg && cfg->is_preview());
  update_notice->set_visible(visible);
  // A hidden button keeps its old text, which is written again before it is next used.
  if (!visible || !update_button) return;
  // The button shows app_version(), while the tooltip names the version found in latest().
  update_button->set_text(QStringLiteral("v%1 · ATUALIZAR").arg(u->app_version()));
  update_button->set_tooltip_text(
      QStringLiteral("Nova versão %1 disponível").arg(u->latest().value("version").toString()));
}

void MainMenu::on_resume() {
  refresh_status();
  // _build() connects nothing to the update view, so an update found after the build appears
  // through calls like this one.
  refresh_update_notice();
  _refresh_launch();
  _check_chime();
}

}  // namespace zbk
