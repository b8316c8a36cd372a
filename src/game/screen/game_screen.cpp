// The screen's set-up: the HUD in drawing order, the ready and leave
// sequences, the per-frame work and the preview's live config.
#include "game/screen/game_screen.h"

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>

#include "ai/ai_manager.h"
#include "game/screen/player_card.h"
#include "game/sources/local_match_source.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/piece_view.h"
#include "kit/gradient_bg.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/check_box.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "services/audio_manager.h"
#include "services/build_info.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/server_link.h"
#include "services/settings.h"

namespace zbk {

using ui::UIKit;

namespace {

std::unique_ptr<ui::IconButton> bar_button(const QString& text, int font_size, const QString& icon, double min_w) {
  auto b = UIKit::button(text, ui::LobbyStyle::PLUM, 64, font_size, icon);
  b->set_custom_minimum_size(QSizeF(min_w, 64));
  return b;
}

}  // namespace

GameScreen::GameScreen(GameScreenServices services) : _services(std::move(services)) {
  set_process(true);
  // The board's pinch and pan see every touch before the controls.
  set_process_input(true);
  // F9 toggles the debug panel, in development builds only.
  debug_key = BuildInfo::current().development_enabled();
  set_process_unhandled_input(true);
}

GameScreen::~GameScreen() = default;

void GameScreen::setup(std::unique_ptr<MatchSource> src) {
  if (!src) return;
  source = add_child(std::move(src));
  local_arm = source->local_arm;
  connect(source, &MatchSource::events_received, this,
          [this](const QJsonArray&, const QJsonObject& state_dict, const RulesEvents& events) {
            _on_events(events, state_dict);
          });
  connect(source, &MatchSource::notice, this, &GameScreen::_on_notice);
}

GameConfig* GameScreen::config() const {
  return _services.config ? _services.config : GameConfig::instance();
}
Settings* GameScreen::settings() const {
  return _services.settings ? _services.settings : Settings::instance();
}
AudioManager* GameScreen::audio() const {
  return _services.audio ? _services.audio : AudioManager::instance();
}
GameFeel* GameScreen::feel() const {
  return _services.feel ? _services.feel : GameFeel::instance();
}

bool GameScreen::is_network() const {
  return source && source->is_network();
}
bool GameScreen::is_spectating() const {
  return source && source->spectating;
}

void GameScreen::_log(const QString& line) const {
  if (_services.log) {
    _services.log(line);
    return;
  }
  std::fprintf(stderr, "%s\n", qPrintable(line));
}

// ---- Entering and leaving the tree ----

void GameScreen::enter_tree() {
  rt::Control::enter_tree();
  if (top_bar) return;  // built once; a screen that comes back keeps its HUD
  GameConfig* cfg = config();
  const bool preview = cfg && cfg->is_preview();
  // 1. While a match screen is open, staged configuration waits.
  if (cfg) cfg->set_in_match(true);
  // 2-3. Fill the parent and build the HUD.
  set_anchors_and_offsets_preset(Preset::FULL_RECT);
  _build();
  // 4-6. Follow resizes, the preview's live configuration, and lay out once.
  connect(this, &rt::Control::resized, this, [this] { _layout(); });
  if (preview && cfg) connect(cfg, &GameConfig::config_applied, this, &GameScreen::_on_preview_config);
  if (CosmeticsManager* cm = CosmeticsManager::instance())
    connect(cm, &CosmeticsManager::skins_changed, this, &GameScreen::_own_cosmetics_changed_soon);
  _layout();
  // 7. The match camera.
  _setup_match_camera();
  // 8. Cover the board until every image of its skin is decoded (never in the preview).
  if (!preview && _services.board_ready && !_services.board_ready()) {
    auto cover = std::make_unique<rt::ColorRect>(rt::parse_color("#57174b"));
    cover->set_anchors_and_offsets_preset(Preset::FULL_RECT);
    cover->set_z_index(3900);
    cover->set_z_as_relative(false);
    auto text = UIKit::label(QStringLiteral("A preparar o tabuleiro..."), 24, UIKit::GOLD);
    text->set_anchors_and_offsets_preset(Preset::FULL_RECT);
    text->set_vertical_alignment(rt::Label::VAlign::CENTER);
    cover->add_child(std::move(text));
    board_loading = board_clip->add_child(std::move(cover));
  }
  // 9. The own cosmetics refresh comes with the player information.
  // 10. A network table sends its spectator list once.
  if (is_network()) source->request_spectators();
}

void GameScreen::exit_tree() {
  // 1. The performance report, unless the results sent it.
  _report_perf();
  // 2. A running playback stops after its current event.
  _queue_epoch += 1;
  // 3. A local match is closed and its checkpoint cleared.
  if (auto* local = qobject_cast<LocalMatchSource*>(source)) local->leave();
  // 4. The announcer's lab mode ends with the lab.
  if (is_sound_lab())
    if (GameFeel* f = feel()) f->set_lab(false);
  // 5. Music back to the menu, no ambience.
  _music(QStringLiteral("menu"));
  _ambience(false);
  // 6. Staged configuration may apply again.
  if (GameConfig* cfg = config()) cfg->set_in_match(false);
  rt::Control::exit_tree();
}

// ---- The HUD, in drawing order ----

void GameScreen::_build() {
  GameConfig* cfg = config();
  const bool preview = cfg && cfg->is_preview();

  // 1. Background. Its faint lattice is thousands of strokes: kept as a
  // picture, painted again only when it draws again.
  auto* bg = add_child(std::make_unique<ui::GradientBg>());
  bg->set_anchors_and_offsets_preset(Preset::FULL_RECT);
  bg->set_picture_cache(true);

  // 2. Top bar: menu, scoreboard, prize, spectators, then the mode badge.
  top_bar = add_child(UIKit::hbox(10));
  if (preview) top_bar->set_process_mode(ProcessMode::ALWAYS);
  ui::IconButton* menu_btn = top_bar->add_child(bar_button(QString(), 30, QStringLiteral("menu"), 64));
  ui::IconButton* chart_btn = top_bar->add_child(bar_button(QString(), 30, QStringLiteral("chart"), 64));
  ui::IconButton* prize_btn = top_bar->add_child(bar_button(QString(), 30, QStringLiteral("match_prize"), 64));
  menu_btn->set_name(QStringLiteral("menu_button"));
  chart_btn->set_name(QStringLiteral("scoreboard_button"));
  prize_btn->set_name(QStringLiteral("prize_button"));
  connect(menu_btn, &rt::BaseButton::pressed, this, &GameScreen::_open_match_menu);
  connect(chart_btn, &rt::BaseButton::pressed, this, &GameScreen::_open_scoreboard);
  connect(prize_btn, &rt::BaseButton::pressed, this, &GameScreen::_open_prize_info);
  spectators_button = top_bar->add_child(bar_button(QStringLiteral("0"), 24, QStringLiteral("match_spectators"), 84));
  connect(spectators_button, &rt::BaseButton::pressed, this, [this] { _open_spectators(); });
  if (!preview) _build_voice();
  auto badge = UIKit::label(QString(), 18, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT);
  badge->set_ellipsis(true);
  badge->set_custom_minimum_size(QSizeF(140, 0));
  badge->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  badge->set_vertical_alignment(rt::Label::VAlign::CENTER);
  mode_badge = top_bar->add_child(std::move(badge));

  // 3. Board holder and board.
  auto clip = std::make_unique<rt::Control>();
  clip->set_meta(QStringLiteral("design_role"), QStringLiteral("board_group"));
  clip->set_meta(QStringLiteral("design_element"), QStringLiteral("board_group"));
  clip->set_mouse_filter(MouseFilter::PASS);
  board_clip = add_child(std::move(clip));
  auto bv = std::make_unique<BoardView>(&engine.board());
  bv->cache_static = true;
  bv->set_view_arm(local_arm);
  bv->set_debug_view(false);
  board_view = board_clip->add_child(std::move(bv));
  connect(board_view, &BoardView::cell_tapped, this, &GameScreen::_on_board_tap);
  zoom_enabled = _is_phone();

  // 4. Status line (hidden) and choice bar.
  auto status = UIKit::label(QString(), 30, UIKit::TEXT, UIKit::title_font());
  status->hide();
  status_label = add_child(std::move(status));
  choice_bar = add_child(UIKit::hbox(12));
  choice_bar->set_alignment(rt::BoxContainer::Alignment::CENTER);

  // 5. Dice tray.
  tray = add_child(std::make_unique<DiceTray>());
  connect(tray, &DiceTray::roll_tapped, this, &GameScreen::_on_roll_pressed);
  connect(tray, &DiceTray::die_tapped, this, &GameScreen::_on_die_tapped);
  connect(tray, &DiceTray::prespin_timed_out, this, &GameScreen::_on_roll_no_reply);

  // 6. Automatic play.
  auto check = std::make_unique<rt::CheckBox>(QStringLiteral("AUTOMÁTICO"));
  check->add_theme_font_size_override(QStringLiteral("font_size"), 20);
  check->add_theme_font_override(QStringLiteral("font"), UIKit::bold_font());
  for (const char* k : {"font_color", "font_pressed_color", "font_hover_color", "font_focus_color"})
    check->add_theme_color_override(QString::fromLatin1(k), UIKit::INK);
  for (const char* k : {"normal", "hover", "pressed"})
    check->add_theme_stylebox_override(QString::fromLatin1(k), UIKit::box(UIKit::GOLD, 12));
  check->set_alignment(rt::HAlign::CENTER);
  check->hide();
  auto_check = add_child(std::move(check));
  connect(auto_check, &rt::BaseButton::toggled, this, &GameScreen::_on_auto_toggled);

  // 7. Roll button, off unless configured.
  const QString roll_label =
      cfg ? cfg->s(QStringLiteral("ui.roll_button.label"), QStringLiteral("GIRAR")) : QStringLiteral("GIRAR");
  auto roll = UIKit::button(roll_label, UIKit::GOLD, 120, 40, QStringLiteral("dice"));
  roll->add_theme_font_override(QStringLiteral("font"), UIKit::title_font());
  roll->set_visible(cfg && cfg->b(QStringLiteral("ui.roll_button.show"), false));
  roll_btn = add_child(std::move(roll));
  connect(roll_btn, &rt::BaseButton::pressed, this, &GameScreen::_on_roll_pressed);

  // 8. Banner.
  auto ban = UIKit::label(QString(), 64, UIKit::GOLD, UIKit::title_font());
  ban->add_theme_color_override(QStringLiteral("font_outline_color"), QColor(0, 0, 0, 230));
  ban->add_theme_constant_override(QStringLiteral("outline_size"), 4);
  ban->set_vertical_alignment(rt::Label::VAlign::CENTER);
  ban->set_autowrap(true);
  ban->set_mouse_filter(MouseFilter::IGNORE);
  ban->set_z_index(2500);
  ban->set_z_as_relative(false);
  ban->hide();
  banner = add_child(std::move(ban));

  // 9. Overlay.
  auto over = std::make_unique<rt::Control>();
  over->set_anchors_and_offsets_preset(Preset::FULL_RECT);
  over->set_mouse_filter(MouseFilter::IGNORE);
  over->set_z_index(3000);
  over->set_z_as_relative(false);
  if (preview) over->set_process_mode(ProcessMode::ALWAYS);
  overlay = add_child(std::move(over));
}

void GameScreen::_interaction_off() {
  _set_interaction(false);
}

// ---- Per frame ----

void GameScreen::_prepare_board(double delta) {
  Q_UNUSED(delta);
  if (!board_loading) return;
  if (_services.board_ready && !_services.board_ready()) return;
  board_loading->queue_free();
  board_loading = nullptr;
}

void GameScreen::_on_preview_config(const QString& version) {
  Q_UNUSED(version);
  GameConfig* cfg = config();
  if (roll_btn && cfg) roll_btn->set_visible(cfg->b(QStringLiteral("ui.roll_button.show"), false));
  _layout();
  if (board_view) board_view->queue_redraw();
  if (tray) tray->queue_redraw();
  if (!busy && !waiting_reply) _refresh_interaction();
}

}  // namespace zbk
