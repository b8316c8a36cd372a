/*
 * Builds a column of debugging controls once, when the panel first enters the tree, and chooses
 * its rows by the kind of match source it finds. In a local match the buttons hand the source
 * forced dice or small functions that edit the GameState; otherwise a single button drops the
 * connection. Button handlers look up the game, source and settings again at the moment of the
 * press, because these may have gone since the build. Separately, a frame counter refreshes the
 * analytics text at a fixed interval.
 */
#include "game/screen/debug_panel.h"

#include <QJsonDocument>
#include <algorithm>

#include "core/board_definition.h"
#include "core/game_state.h"
#include "core/prison_manager.h"
#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/sources/match_source.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "runtime/number_field.h"
#include "runtime/panel_container.h"
#include "runtime/scroll_container.h"
#include "runtime/style_box_flat.h"
#include "services/analytics_manager.h"
#include "services/settings.h"

namespace zbk {

using ui::UIKit;

namespace {

constexpr int BUTTON_H = 56;
constexpr int PANEL_PAD = 14;

// Gives null when the arm has n pieces or fewer, so callers can pass the result straight to
// place(), which ignores null. The list holds pointers, so a change through the result changes the
// state itself.
PieceData* nth_piece(GameState& s, int arm, int n) {
  PieceList own = s.pieces_of(arm);
  return n < own.size() ? own[n] : nullptr;
}

// Null when every piece of the arm is finished or already a prisoner; the jail presets then leave
// the state alone.
PieceData* first_free(GameState& s, int arm) {
  for (PieceData* p : s.pieces_of(arm))
    if (p->state != FINISHED && p->state != PRISONER) return p;
  return nullptr;
}

// Puts a piece in play whatever it was doing before, so the fields of its former state are reset
// too: without captor = -1 a freed prisoner would still name its holder. The laps come from whole
// division by the track length, so a progress below TRACK_LEN is lap 0 and one equal to it is lap
// 1.
void place(PieceData* p, int progress) {
  if (!p) return;
  p->state = ACTIVE;
  p->progress = progress;
  p->world_laps = progress / BoardDefinition::TRACK_LEN;
  p->home_index = 0;
  p->captor = -1;
}

std::unique_ptr<rt::NumberField> number_field(double lo, double hi, double value) {
  auto f = std::make_unique<rt::NumberField>();
  f->set_range(lo, hi);
  f->set_value(value);
  f->set_custom_minimum_size(QSizeF(110, 50));
  f->add_theme_font_size_override(QStringLiteral("font_size"), 24);
  return f;
}

std::unique_ptr<rt::Label> caption(const QString& text, int size = 20, const QColor& color = UIKit::TEXT) {
  auto l = UIKit::label(text, size, color, UIKit::bold_font(), rt::HAlign::LEFT);
  l->set_vertical_alignment(rt::Label::VAlign::CENTER);
  return l;
}

}  // namespace

// The order is the cycle itself, and next_speed() also picks entries 0 and 1 by position, so
// reordering changes its answers for unset and unknown values.
const QStringList DebugPanel::SPEEDS{QStringLiteral("NORMAL"), QStringLiteral("FAST"), QStringLiteral("VERY_FAST")};

DebugPanel::DebugPanel() {
  set_process(true);
  set_mouse_filter(MouseFilter::STOP);
}

// ---- Rules of the controls ----

QString DebugPanel::next_speed(const QString& current) {
  if (current.isEmpty()) return SPEEDS.at(1);
  const qsizetype i = SPEEDS.indexOf(current);
  if (i < 0) return SPEEDS.at(0);
  // The remainder closes the cycle: VERY_FAST is at index 2, and (2 + 1) % 3 is 0, which is
  // NORMAL.
  return SPEEDS.at((i + 1) % SPEEDS.size());
}

QString DebugPanel::analytics_lines(const QList<QJsonObject>& recent) {
  QStringList lines;
  // Start of the tail to show: 30 records begin at index 18, while 5 records give -7, raised to 0.
  // The signed type matters, since an unsigned difference would wrap to a huge index.
  const qsizetype from = std::max<qsizetype>(0, recent.size() - ANALYTICS_LINES);
  for (qsizetype i = from; i < recent.size(); ++i) {
    const QJsonObject& r = recent.at(i);
    const QString props =
        QString::fromUtf8(QJsonDocument(r.value(QStringLiteral("props")).toObject()).toJson(QJsonDocument::Compact));
    // The cut is made on the serialized text, so a long record ends in the middle of its JSON and
    // is for reading, not parsing.
    lines << r.value(QStringLiteral("event")).toString() + QLatin1Char(' ') + props.left(70);
  }
  return lines.join(QLatin1Char('\n'));
}

int DebugPanel::first_opponent(const GameState& s, int local) {
  for (const PlayerData& p : s.players)
    if (p.arm != local) return p.arm;
  return local;
}

// Edits the state in place and touches only the pieces a preset names. A piece's progress counts
// from its own arm's start, so placing one relative to another arm needs the distance between the
// two starts, (target - own) * ARM, wrapped into the track.
void DebugPanel::apply_preset(GameState& s, int local, Position preset) {
  const int foe = first_opponent(s, local);
  constexpr int ARM = BoardDefinition::ARM_LEN;
  constexpr int TRACK = BoardDefinition::TRACK_LEN;
  switch (preset) {
    case Position::JAIL_MINE:
      if (PieceData* p = first_free(s, local)) PrisonManager::imprison(*p, foe);
      break;
    case Position::JAIL_FOE:
      if (PieceData* p = first_free(s, foe)) PrisonManager::imprison(*p, local);
      break;
    case Position::MY_BLOCK:
      place(nth_piece(s, local, 0), 0);
      place(nth_piece(s, local, 1), 0);
      break;
    case Position::BLOCK_AHEAD: {
      // The next arm round the board is preferred; when nobody sits there, as can happen with
      // fewer than four players, the first opponent takes its place.
      int side = (local + 1) % 4;
      if (!s.player_by_arm(side)) side = foe;
      place(nth_piece(s, side, 0), 0);
      place(nth_piece(s, side, 1), 0);
      // Three cells before that side's start, whichever arm is lower.
      place(nth_piece(s, local, 0), floor_mod(floor_mod((side - local) * ARM, TRACK) - 3, TRACK));
      break;
    }
    case Position::PRISON_AT_START:
      // Clears all the local pieces off the board first, so that only the one placed next stands
      // on the start cell.
      for (PieceData* p : s.pieces_of(local)) {
        p->state = OUTSIDE;
        p->progress = 0;
        p->world_laps = 0;
        p->home_index = 0;
        p->captor = -1;
      }
      place(nth_piece(s, local, 0), 0);
      // Lands the opponent on the same cell as the local piece, expressed in the opponent's own
      // progress: with local 0 and foe 1 the distance is -1 arm, wrapped to TRACK - ARM.
      if (foe != local) place(nth_piece(s, foe, 0), floor_mod((local - foe) * ARM, TRACK));
      break;
    case Position::NEAR_END:
      place(nth_piece(s, local, 0), 72);
      break;
    case Position::ALMOST_WON: {
      PieceList own = s.pieces_of(local);
      for (int i = 0; i < own.size(); ++i) {
        PieceData* p = own[i];
        // With four pieces, 0 to 2 become finished and piece 3 is the one left on the home path.
        const bool last = i == own.size() - 1;
        p->state = last ? HOME_PATH : FINISHED;
        p->home_index = last ? 8 : BoardDefinition::HOME_LEN;
        p->captor = -1;
      }
      break;
    }
  }
}

// ---- Building ----

void DebugPanel::enter_tree() {
  rt::Control::enter_tree();
  // _frame doubles as the built flag, so a panel that re-enters the tree keeps its controls. The
  // build must come before _place(), which uses _scroll without a check, and the unique connection
  // keeps a second entry from placing the panel twice per resize.
  if (!_frame) _build();
  if (game) connect(game, &rt::Control::resized, this, &DebugPanel::_place, Qt::UniqueConnection);
  _place();
}

void DebugPanel::_place() {
  if (!game) return;
  const QSizeF screen = game->size();
  // A screen 1280 high gives the 900 cap; one 800 high gives 600, and the panel is then 628 with
  // its padding above and below. Under 200 the difference is negative and is raised to 0 below.
  const double height = std::min(900.0, screen.height() - 200.0);
  _scroll->set_custom_minimum_size(QSizeF(0, std::max(0.0, height)));
  set_position(QPointF(10, 90));
  set_size(QSizeF(std::max(0.0, screen.width() - 20), std::max(0.0, height) + 2 * PANEL_PAD));
}

// The row owns the button; the returned pointer is only borrowed. Passing this as the connection's
// context ends the connection with the panel, so handlers that capture the panel cannot run after
// it is gone.
rt::Control* DebugPanel::_button(rt::BoxContainer* row, const QString& text, std::function<void()> on_press) {
  auto b = UIKit::button(text, UIKit::PURPLE, BUTTON_H, 22);
  b->set_custom_minimum_size(QSizeF(0, BUTTON_H));
  b->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  ui::IconButton* made = row->add_child(std::move(b));
  connect(made, &rt::BaseButton::pressed, this, std::move(on_press));
  return made;
}

void DebugPanel::_build() {
  // Opaque, unlike the kit's glass panels: the column is read over a busy board.
  auto frame = std::make_unique<rt::PanelContainer>();
  auto face = UIKit::box(UIKit::PANEL, 18, rt::parse_color("#3a4a7a"), 2);
  face->set_content_margin_all(PANEL_PAD);
  frame->add_theme_stylebox_override(QStringLiteral("panel"), face);
  frame->set_anchors_and_offsets_preset(rt::Control::Preset::FULL_RECT);
  _frame = add_child(std::move(frame));
  auto scroll = std::make_unique<rt::ScrollContainer>();
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  auto* sc = _frame->add_child(std::move(scroll));
  _scroll = sc;
  auto col = UIKit::vbox(10);
  col->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  rt::BoxContainer* column = sc->add_child(std::move(col));

  column->add_child(caption(QStringLiteral("DEBUG (apenas desenvolvimento)"), 26, UIKit::GOLD));
  MatchSource* src = game ? game->source : nullptr;
  // The cast also yields null for a null source, so a panel without a game or source gets the
  // online controls.
  if (auto* local = qobject_cast<LocalMatchSource*>(src)) {
    _local_controls(column, local, game->local_arm);
  } else {
    _online_controls(column);
  }
  _common_controls(column);
}

void DebugPanel::_local_controls(rt::BoxContainer* column, LocalMatchSource* local, int side) {
  // Handlers copy this guarded pointer rather than the raw one: it turns null when the source is
  // destroyed, and a later press does nothing.
  QPointer<LocalMatchSource> src(local);
  // Next dice.
  rt::BoxContainer* dice = column->add_child(UIKit::hbox(10));
  dice->add_child(caption(QStringLiteral("Próximos dados:")));
  dice_a = dice->add_child(number_field(1, 6, 6));
  dice_b = dice->add_child(number_field(1, 6, 6));
  _button(dice, QStringLiteral("Forçar"), [this, src] {
    if (src) src->debug_force_dice({static_cast<int>(dice_a->value()), static_cast<int>(dice_b->value())});
  });
  rt::BoxContainer* pairs = column->add_child(UIKit::hbox(8));
  for (const auto& [a, b] : std::vector<std::pair<int, int>>{{6, 6}, {6, 4}, {3, 5}, {6, 1}, {2, 2}}) {
    _button(pairs, QStringLiteral("%1+%2").arg(a).arg(b), [src, a, b] {
      if (src) src->debug_force_dice({a, b});
    });
  }
  // One piece anywhere.
  rt::BoxContainer* put = column->add_child(UIKit::hbox(10));
  put->add_child(caption(QStringLiteral("Peça id")));
  // Starts at the side's first id, counting four pieces to a side: side 2 opens at 8.
  piece_id = put->add_child(number_field(0, 15, side * 4));
  put->add_child(caption(QStringLiteral("progresso")));
  progress = put->add_child(number_field(0, 160, 10));
  _button(put, QStringLiteral("Colocar"), [this, src] {
    if (!src) return;
    const int id = static_cast<int>(piece_id->value());
    const int at = static_cast<int>(progress->value());
    // The numbers are read from the fields beforehand and captured by value, so the edit itself
    // does not depend on the panel.
    src->debug_apply([id, at](GameState& s) { place(s.piece(id), at); });
  });
  // The prepared positions.
  const std::vector<std::pair<QString, Position>> presets{
      {QStringLiteral("Prender peça minha"), Position::JAIL_MINE},
      {QStringLiteral("Prender adversária"), Position::JAIL_FOE},
      {QStringLiteral("Meu bloqueio"), Position::MY_BLOCK},
      {QStringLiteral("Bloqueio à frente"), Position::BLOCK_AHEAD},
      {QStringLiteral("Prisão no meu START"), Position::PRISON_AT_START},
      {QStringLiteral("Peça perto do fim"), Position::NEAR_END},
      {QStringLiteral("Quase a ganhar"), Position::ALMOST_WON},
  };
  for (const auto& [text, preset] : presets) {
    rt::BoxContainer* row = column->add_child(UIKit::hbox(0));
    _button(row, text, [src, side, preset] {
      if (src) src->debug_apply([side, preset](GameState& s) { apply_preset(s, side, preset); });
    });
  }
  rt::BoxContainer* skip = column->add_child(UIKit::hbox(0));
  _button(skip, QStringLiteral("Passar turno"), [src] {
    if (src) src->debug_skip_turn();
  });
  rt::BoxContainer* loop = column->add_child(UIKit::hbox(0));
  _button(loop, QStringLiteral("Girar o Mundo ON/OFF"), [this, src] {
    if (!src) return;
    bool on = false;
    // Captures on by reference and the toast reads it straight afterwards, so this relies on
    // debug_apply running the function before it returns.
    src->debug_apply([&on](GameState& s) {
      s.config->world_loop_enabled = !s.config->world_loop_enabled;
      on = s.config->world_loop_enabled;
    });
    _toast(on ? QStringLiteral("Girar o Mundo: ON") : QStringLiteral("Girar o Mundo: OFF"));
  });
}

void DebugPanel::_online_controls(rt::BoxContainer* column) {
  auto text = caption(QStringLiteral("Partida online: dados e posições só no servidor."), 20, UIKit::MUTED);
  text->set_autowrap(true);
  column->add_child(std::move(text));
  rt::BoxContainer* row = column->add_child(UIKit::hbox(0));
  _button(row, QStringLiteral("Simular desconexão (5 s)"), [this] {
    if (game && game->source) game->source->debug_drop_connection(5.0);
  });
}

void DebugPanel::_common_controls(rt::BoxContainer* column) {
  Settings* st = game ? game->settings() : Settings::instance();
  const QString speed = st ? st->get_value(QStringLiteral("anim_speed")).toString() : QString();
  // The caption keeps the value the panel was built with.
  rt::BoxContainer* anim = column->add_child(UIKit::hbox(0));
  _button(anim, QStringLiteral("Animações: ") + speed, [this] {
    Settings* s = game ? game->settings() : Settings::instance();
    if (!s) return;
    // Steps from the stored setting, not from the button's caption, so repeated presses keep
    // advancing through the cycle.
    const QString next = next_speed(s->get_value(QStringLiteral("anim_speed")).toString());
    s->set_value(QStringLiteral("anim_speed"), next);
    _toast(QStringLiteral("Velocidade: ") + next);
  });
  rt::BoxContainer* board = column->add_child(UIKit::hbox(0));
  _button(board, QStringLiteral("Board debug view"), [this] {
    if (game) game->set_board_debug(!game->board_debug);
  });
  column->add_child(caption(QStringLiteral("Analytics recentes:"), 20, UIKit::GOLD));
  auto text = caption(QString(), 15, UIKit::TEXT);
  text->set_autowrap(true);
  text->set_vertical_alignment(rt::Label::VAlign::TOP);
  text->set_custom_minimum_size(QSizeF(0, 24));
  analytics_text = column->add_child(std::move(text));
  const AnalyticsManager* a = _analytics();
  auto files = caption(QStringLiteral("Ficheiros: ") + (a ? a->log_dir_absolute() : QString()), 15, UIKit::MUTED);
  files->set_autowrap(true);
  column->add_child(std::move(files));
  rt::BoxContainer* close = column->add_child(UIKit::hbox(0));
  _button(close, QStringLiteral("Fechar"), [this] {
    // The toggle frees this panel, so nothing may use the panel's members after this call.
    if (game) game->_toggle_debug();
  });
}

// ---- Per frame ----

AnalyticsManager* DebugPanel::_analytics() const {
  return analytics ? analytics : AnalyticsManager::instance();
}

void DebugPanel::process(double dt) {
  Q_UNUSED(dt);
  // Counted before the test, so the first refresh comes on frame 30 and the analytics text stays
  // blank until then.
  _frames += 1;
  if (_frames % ANALYTICS_EVERY == 0) _refresh_analytics();
}

void DebugPanel::_refresh_analytics() {
  const AnalyticsManager* a = _analytics();
  if (analytics_text) analytics_text->set_text(a ? analytics_lines(a->recent()) : QString());
}

void DebugPanel::_toast(const QString& text) {
  // Takes the same path as a notice from the match source, so the screen shows the message; with
  // no game it is dropped.
  if (game) game->_on_notice(QStringLiteral("toast"), QJsonObject{{"text", text}});
}

}  // namespace zbk
