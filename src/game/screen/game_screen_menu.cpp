// The three information dialogs of the top bar and the in-match settings:
// the match menu with the rules in force and the ways out, the settings that
// are stored the moment they change, the scoreboard of every player's way
// covered, and the stake and payouts of the table.
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "core/board_definition.h"
#include "core/economy_rules_config.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_dialogs.h"
#include "game/sources/match_source.h"
#include "game/sources/net_match_source.h"
#include "runtime/box_container.h"
#include "runtime/check_button.h"
#include "runtime/color.h"
#include "runtime/color_rect.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/progress_bar.h"
#include "runtime/slider.h"
#include "runtime/style_box_flat.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

namespace {

// Decoded as Latin-1, so only plain ASCII identifiers belong here; captions with accents go
// through QStringLiteral or fromUtf8 instead.
QString key(const char* k) {
  return QString::fromLatin1(k);
}

// Reads the content box that the dialog carries in its "body" metadata. The cast yields null when
// the entry is absent or of another type, and the callers add children without checking, so pass
// only dialogs that carry it.
rt::BoxContainer* body_of(rt::Control* dlg) {
  return qobject_cast<rt::BoxContainer*>(dlg->get_meta(QStringLiteral("body")).value<QObject*>());
}

// The label takes the spare width of its row, which is what pushes a coin, a figure or a
// percentage after it to the right edge. Turn wrap off where the text must stay on one line.
std::unique_ptr<rt::Label> text_line(const QString& text, int size, const QColor& color, bool wrap = true,
                                     const std::optional<QFont>& font = std::nullopt) {
  auto l = UIKit::label(text, size, color, font, rt::HAlign::LEFT);
  l->set_autowrap(wrap);
  l->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  return l;
}

std::unique_ptr<rt::Control> gap(double h) {
  auto g = std::make_unique<rt::Control>();
  g->set_custom_minimum_size(QSizeF(0, h));
  // An empty spacer still covers an area, so it is told to let the mouse through.
  g->set_mouse_filter(rt::Control::MouseFilter::IGNORE);
  return g;
}

// The colour is taken by value, so the caller's own stays as it was. The alpha replaces the old
// one and is not multiplied with it.
QColor with_alpha(QColor c, double a) {
  c.setAlphaF(static_cast<float>(a));
  return c;
}

std::shared_ptr<rt::StyleBoxFlat> bar_box(const QColor& color) {
  auto b = UIKit::box(color, 6);
  // With all four content margins at zero the box adds no padding of its own, which keeps the thin
  // scoreboard bar thin.
  for (rt::Side side : {rt::SIDE_LEFT, rt::SIDE_RIGHT, rt::SIDE_TOP, rt::SIDE_BOTTOM}) b->set_content_margin(side, 0);
  return b;
}

// A player's colour disc of radius 14 in a 34 x 34 box.
class SeatDisc : public rt::Control {
 public:
  explicit SeatDisc(const QColor& color) : _color(color) {
    set_custom_minimum_size(QSizeF(34, 34));
    set_mouse_filter(MouseFilter::IGNORE);
    // Without this a row taller than 34 px could stretch the box; shrinking to the centre keeps
    // the disc level with the name beside it.
    set_size_flags_vertical(SIZE_SHRINK_CENTER);
  }
  QString kind() const override { return QStringLiteral("SeatDisc"); }

 protected:
  // The centre follows the actual size, so the disc stays in the middle if the layout gives more
  // room. At the minimum of 34 px, the diameter of 28 leaves 3 px on each side.
  void draw(rt::Canvas& c) override { c.draw_circle(QPointF(size().width() / 2, size().height() / 2), 14, _color); }

 private:
  QColor _color;
};

// The gold coin of a prize line, 30 px in a 34 x 34 box.
class CoinMark : public rt::Control {
 public:
  CoinMark() {
    set_custom_minimum_size(QSizeF(34, 34));
    set_mouse_filter(MouseFilter::IGNORE);
    set_size_flags_vertical(SIZE_SHRINK_CENTER);
  }
  QString kind() const override { return QStringLiteral("CoinMark"); }

 protected:
  void draw(rt::Canvas& c) override {
    ui::Icons::draw(*this, c, QStringLiteral("coin"), QPointF(size().width() / 2, size().height() / 2), 30,
                    UIKit::GOLD);
  }
};

}  // namespace

// ---- Match menu ----

void GameScreen::_open_match_menu() {
  // The overlay is the parent of the dialog and the state supplies the rules shown, so without
  // either one nothing opens.
  if (!state || !overlay) return;
  // Closing comes before registering: the other way round, this call would also close the dialog
  // just opened. Registering it then lets the next _close_popups find it.
  _close_popups();
  rt::Control* dlg = MatchDialogs::modal(overlay, QStringLiteral("PARTIDA"), 0.48);
  dlg->set_name(key("match_menu"));
  _register_popup(dlg);
  rt::BoxContainer* body = body_of(dlg);
  // 1-3. The rules in force.
  body->add_child(text_line(QStringLiteral("REGRAS"), 28, UIKit::GOLD, false, UIKit::bold_font()));
  // A state without a configuration reads as the classic variation.
  const bool world = state->config && state->config->world_loop_enabled;
  body->add_child(
      text_line(QStringLiteral("Variação: ") + (world ? QStringLiteral("Girar o Mundo") : QStringLiteral("Clássico")),
                24, UIKit::TEXT));
  body->add_child(text_line(
      QStringLiteral("Modo equipa: ") + (state->is_team_match() ? QStringLiteral("SIM") : QStringLiteral("NÃO")), 24,
      UIKit::TEXT));
  // 4. The house rules.
  body->add_child(text_line(QStringLiteral("Com 6, a entrada é obrigatória quando legal. É possível capturar e "
                                           "aprisionar o parceiro. Na ficha inicial, fica preso quem chegou primeiro. "
                                           "Uma jogada única não pode ser recusada."),
                            21, UIKit::MUTED));
  // 5-6. Back to the table, or on to the settings.
  auto go_on = UIKit::button(QStringLiteral("CONTINUAR A JOGAR"), UIKit::GREEN, 76, 26, key("play"));
  go_on->set_name(key("menu_continue"));
  connect(go_on.get(), &rt::BaseButton::pressed, this, [this] { _close_popups(); });
  // Name and connection have to be set before this point, because the move leaves go_on null and
  // hands the button to the body.
  body->add_child(std::move(go_on));
  auto settings_btn = UIKit::button(QStringLiteral("DEFINIÇÕES"), rt::parse_color("#329fd0"), 70, 25, key("gear"));
  settings_btn->set_name(key("menu_settings"));
  // The settings dialog closes the open popups itself, so it takes the place of this menu instead
  // of stacking on top of it.
  connect(settings_btn.get(), &rt::BaseButton::pressed, this, [this] { _open_match_settings(); });
  body->add_child(std::move(settings_btn));
  // 7. The way out.
  body->add_child(gap(26));
  auto leave = UIKit::button(QStringLiteral("SAIR DA PARTIDA"), UIKit::RED, 64, 23, key("back"));
  leave->set_name(key("menu_exit"));
  connect(leave.get(), &rt::BaseButton::pressed, this, [this] { _confirm_exit(); });
  body->add_child(std::move(leave));
  // 8. A report goes to the game server: only a player seated at a server's table has one to send.
  if (is_network() && !is_spectating()) {
    body->add_child(gap(14));
    auto report = UIKit::button(QStringLiteral("Denunciar um jogador"), UIKit::PANEL_LIGHT, 54, 20, key("flag"));
    report->set_name(key("menu_report"));
    connect(report.get(), &rt::BaseButton::pressed, this, [this] { _open_report(); });
    body->add_child(std::move(report));
  }
}

// ---- In-match settings ----

void GameScreen::_set_match_setting(bool on, const QString& setting) {
  // With no settings service the switch still moves on screen, but nothing is stored.
  if (Settings* st = settings()) st->set_value(setting, on);
}

// Needs only the overlay, not a state, since nothing here depends on the match. Each control
// starts from the stored value and writes its own key when it changes, so there is no confirm step
// and closing the dialog loses nothing.
void GameScreen::_open_match_settings() {
  if (!overlay) return;
  _close_popups();
  rt::Control* dlg = MatchDialogs::modal(overlay, QStringLiteral("DEFINIÇÕES"), 0.46);
  dlg->set_name(key("match_settings"));
  _register_popup(dlg);
  rt::BoxContainer* body = body_of(dlg);
  Settings* st = settings();
  // Used only while the dialog is being built. The handlers below ask for the settings service
  // again when they fire, so they never hold on to this pointer.
  const auto stored = [st](const QString& k, const QJsonValue& fallback) {
    return st ? st->get_value(k, fallback) : fallback;
  };
  // 1. The switches.
  const std::pair<const char*, const char*> switches[] = {
      {"Efeitos sonoros", "sfx"}, {"Voz", "voice"}, {"Vibração", "vibration"}};
  for (const auto& [caption, k] : switches) {
    const QString setting = key(k);
    // The default is given twice on purpose: once for a key that is not stored, and once in toBool
    // for a stored value that is not a boolean.
    auto t = UIKit::toggle(QString::fromUtf8(caption), stored(setting, true).toBool(true));
    t->set_name(QStringLiteral("switch_") + setting);
    // The key is captured by copy, as the loop variable is gone long before the switch is used.
    connect(t.get(), &rt::BaseButton::toggled, this, [this, setting](bool on) { _set_match_setting(on, setting); });
    body->add_child(std::move(t));
  }
  // 2. The volumes, stored as they move.
  const std::pair<const char*, const char*> volumes[] = {
      {"Geral", "master_volume"}, {"Efeitos", "sfx_volume"}, {"Voz", "voice_volume"}};
  for (const auto& [caption, k] : volumes) {
    const QString setting = key(k);
    body->add_child(text_line(QString::fromUtf8(caption), 20, UIKit::TEXT, false));
    auto s = std::make_unique<rt::Slider>();
    s->set_name(QStringLiteral("slider_") + setting);
    s->set_min(0.0);
    s->set_max(1.0);
    s->set_step(0.05);
    // Range and step are set first so that the value lands on the right scale: 0.9 is step 18 of
    // the 20 between 0 and 1. Loading it sends no signal, because showing a stored volume is not a
    // change.
    s->set_value_no_signal(stored(setting, 0.9).toDouble(0.9));
    s->set_custom_minimum_size(QSizeF(0, 40));
    s->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    // Written on each change of value, so a drag across several steps stores several times and the
    // last one stands.
    connect(s.get(), &rt::Range::value_changed, this, [this, setting](double v) {
      if (Settings* store = settings()) store->set_value(setting, v);
    });
    body->add_child(std::move(s));
  }
  // 3-4. The two choices.
  struct Choice {
    const char* caption;
    const char* setting;
    // Labels and values are parallel lists: picking the label at one index stores the value at the
    // same index, so "Baixa" stores "LOW". Add, remove or reorder entries in both together.
    QStringList labels;
    QStringList values;
    // Has to be one of the values above, since it becomes the current selection when nothing is
    // stored. A player with no stored speed therefore sees "Rápida", the label of "FAST".
    const char* fallback;
  };
  const Choice choices[] = {
      {"Qualidade dos efeitos",
       "effects_quality",
       {QStringLiteral("Auto"), QStringLiteral("Baixa"), QStringLiteral("Média"), QStringLiteral("Alta")},
       {QStringLiteral("AUTO"), QStringLiteral("LOW"), QStringLiteral("MEDIUM"), QStringLiteral("HIGH")},
       "AUTO"},
      {"Velocidade das animações",
       "anim_speed",
       {QStringLiteral("Normal"), QStringLiteral("Rápida"), QStringLiteral("Muito rápida")},
       {QStringLiteral("NORMAL"), QStringLiteral("FAST"), QStringLiteral("VERY_FAST")},
       "FAST"},
  };
  for (const Choice& c : choices) {
    const QString setting = key(c.setting);
    body->add_child(text_line(QString::fromUtf8(c.caption), 24, UIKit::GOLD, false));
    QVariantList values;
    for (const QString& v : c.values) values << v;
    // As with the switches, the fallback covers both a missing key and a stored value that is not
    // a string.
    const QString current = stored(setting, key(c.fallback)).toString(key(c.fallback));
    // This callback is handed over as a plain function, not through connect with the screen as
    // context, so Qt does not drop it when the screen dies. The QPointer turns null then and the
    // callback returns early.
    QPointer<GameScreen> self(this);
    auto seg = UIKit::segmented(c.labels, values, current, [self, setting](const QVariant& v) {
      if (!self) return;
      if (Settings* store = self->settings()) store->set_value(setting, v.toString());
    });
    seg->set_name(QStringLiteral("choice_") + setting);
    body->add_child(std::move(seg));
  }
}

// ---- Scoreboard ----

GameScreen::ScoreLine GameScreen::_score_line(const GameState& s, int arm) {
  // The whole way of one piece: the progress up to the home entry plus the home lane. It is a
  // double so that the divisions below keep their fraction instead of truncating to 0.
  constexpr double T = BoardDefinition::ENTRY_PROGRESS + BoardDefinition::HOME_LEN;
  ScoreLine line;
  line.arm = arm;
  double sum = 0.0;
  for (const PieceData* p : s.pieces_of(arm)) {
    line.pieces += 1;
    switch (p->state) {
      case FINISHED:
        line.home += 1;
        sum += 1.0;
        break;
      case HOME_PATH:
        line.path += 1;
        // The home index is counted on top of the full board way, so a piece in the home lane
        // never scores less than one that has just reached the entry.
        sum += (BoardDefinition::ENTRY_PROGRESS + p->home_index) / T;
        break;
      case ACTIVE:
        line.board += 1;
        // The clamp keeps a progress outside the way from adding less than nothing or more than a
        // finished piece.
        sum += std::clamp(p->progress / T, 0.0, 1.0);
        break;
      case PRISONER:
        // A captive piece adds nothing to the sum but still counts in the number of pieces, so
        // being captured lowers the share. Pieces that have not entered are treated the same way.
        line.prisoner += 1;
        break;
      default:
        line.out += 1;
        break;
    }
  }
  // The mean over all the arm's pieces. With four pieces, one home (1.0), one halfway (0.5) and
  // two not entered, it is 1.5 / 4 = 0.375. The lower bound of 1 avoids dividing by zero, and an
  // arm without pieces gets 0.
  line.share = sum / std::max(1, line.pieces);
  // The captives this arm keeps, as opposed to line.prisoner, which counts its own pieces in
  // captivity.
  line.held = s.prisoners_held_by(arm).size();
  return line;
}

std::vector<GameScreen::ScoreLine> GameScreen::_score_lines(const GameState& s) {
  std::vector<ScoreLine> lines;
  for (const PlayerData& p : s.players) lines.push_back(_score_line(s, p.arm));
  // The stable sort leaves players with equal shares in the order of the state's player list, so
  // tied players do not swap places from one opening to the next. The comparison must stay strict,
  // as the algorithm requires.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const ScoreLine& a, const ScoreLine& b) { return a.share > b.share; });
  return lines;
}

// The first four counts are shown even at zero, while the two about captives appear only when
// there are some. One piece home, one on the board and two waiting gives "Em casa 1/4 · Reta final
// 0 · No tabuleiro 1 · Por entrar 2".
QString GameScreen::_score_text(const ScoreLine& line) {
  QStringList parts{QStringLiteral("Em casa %1/%2").arg(line.home).arg(line.pieces),
                    QStringLiteral("Reta final %1").arg(line.path), QStringLiteral("No tabuleiro %1").arg(line.board),
                    QStringLiteral("Por entrar %1").arg(line.out)};
  if (line.prisoner > 0) parts << QStringLiteral("Presas %1").arg(line.prisoner);
  if (line.held > 0) parts << QStringLiteral("Prisioneiros %1").arg(line.held);
  return parts.join(QStringLiteral(" · "));
}

void GameScreen::_open_scoreboard() {
  if (!state || !overlay) return;
  _close_popups();
  rt::Control* dlg = MatchDialogs::modal(overlay, QStringLiteral("PLACAR DA PARTIDA"), 0.62);
  dlg->set_name(key("scoreboard"));
  _register_popup(dlg);
  rt::BoxContainer* body = body_of(dlg);
  // 3. Whose turn it is.
  const PlayerData* current = state->current_player();
  // The name is filled in last, so a percent sign followed by a digit inside it is not taken for a
  // place marker. A state with no current player shows a dash.
  body->add_child(text_line(QStringLiteral("Jogada n.º %1 · vez de %2")
                                .arg(state->turn_number)
                                .arg(current ? current->name : QStringLiteral("—")),
                            20, UIKit::MUTED));
  // 4. One panel per player, the furthest first.
  const bool mark_me = !is_spectating() && !_hotseat();
  // The lines are worked out once, on opening. Nothing here refreshes the panels while the match
  // goes on, so new figures appear when the scoreboard is opened again.
  for (const ScoreLine& line : _score_lines(*state)) {
    const PlayerData* p = state->player_by_arm(line.arm);
    if (!p) continue;
    const QColor color = CosmeticsManager::color_of(line.arm);
    auto panel = std::make_unique<rt::PanelContainer>();
    panel->set_name(QStringLiteral("score_%1").arg(line.arm));
    auto face = UIKit::box(with_alpha(color, 0.16), 16, with_alpha(color, 0.55), 2);
    panel->add_theme_stylebox_override(QStringLiteral("panel"), face);
    auto col = UIKit::vbox(8);
    // The head row: disc, name, share.
    auto head = UIKit::hbox(10);
    head->add_child(std::make_unique<SeatDisc>(color));
    QString name = p->name;
    // Spectators have no seat and a shared screen has no single "you", so mark_me is off in both
    // cases and no line gets the mark.
    if (mark_me && line.arm == _seat()) name += QStringLiteral("  (tu)");
    // A rank of 0 means no placement to show yet, so the suffix is left out.
    if (p->rank > 0) name += QStringLiteral("  · %1.º").arg(p->rank);
    auto name_label = text_line(name, 24, Qt::white, false, UIKit::bold_font());
    name_label->set_ellipsis(true);
    // A minimum width of zero together with the ellipsis lets a long name shrink, instead of
    // pushing the percentage out of the panel.
    name_label->set_custom_minimum_size(QSizeF(0, 0));
    name_label->set_vertical_alignment(rt::Label::VAlign::CENTER);
    head->add_child(std::move(name_label));
    // Rounded to a whole percent, halves upwards: a share of 0.375 is shown as 38%. The bar below
    // gets the unrounded share.
    auto pct = UIKit::label(QStringLiteral("%1%").arg(static_cast<int>(std::lround(line.share * 100))), 26, UIKit::GOLD,
                            UIKit::title_font(), rt::HAlign::RIGHT);
    // The names "share", "bar" and "counts" repeat in each panel, so look them up inside one score
    // panel, not across the whole dialog.
    pct->set_name(key("share"));
    pct->set_vertical_alignment(rt::Label::VAlign::CENTER);
    head->add_child(std::move(pct));
    col->add_child(std::move(head));
    // The bar: its font is only what its minimum height reserves for a text it never shows.
    auto bar = std::make_unique<rt::ProgressBar>();
    bar->set_name(key("bar"));
    bar->set_min(0.0);
    bar->set_max(1.0);
    // The step is set before the value and is fine enough for tenths of a percent, so the bar can
    // move while the rounded figure stays the same.
    bar->set_step(0.001);
    bar->set_value(line.share);
    bar->set_show_percentage(false);
    bar->add_theme_font_size_override(QStringLiteral("font_size"), 6);
    bar->add_theme_stylebox_override(QStringLiteral("background"), bar_box(rt::rgba(0, 0, 0, 0.35)));
    bar->add_theme_stylebox_override(QStringLiteral("fill"), bar_box(color));
    bar->set_custom_minimum_size(QSizeF(0, 12));
    bar->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    col->add_child(std::move(bar));
    auto counts = text_line(_score_text(line), 19, UIKit::TEXT);
    counts->set_name(key("counts"));
    col->add_child(std::move(counts));
    panel->add_child(std::move(col));
    body->add_child(std::move(panel));
  }
}

// ---- Prize information ----

int GameScreen::_match_stake() const {
  // The cast gives null for a local source and for no source at all. Both count as a stake of 0,
  // which the prize dialog treats as a table without stakes.
  const auto* net = qobject_cast<const NetMatchSource*>(source);
  return net ? net->entry : 0;
}

// Prizes announced by the network source win over anything computed here. Otherwise the payouts
// come from the economy rules with an assumed placement, and the result has both keys, at 0 where
// nothing applies.
QJsonObject GameScreen::_match_prizes(int stake) const {
  if (const auto* net = qobject_cast<const NetMatchSource*>(source); net && !net->prizes.isEmpty()) return net->prizes;
  QJsonObject out{{"first", 0}, {"second", 0}};
  if (!state || state->players.empty()) return out;
  EconomyRulesConfig rules;
  if (const GameConfig* cfg = config()) {
    // The values already in the rules serve as fallbacks, so a missing configuration or a missing
    // key leaves the built-in percentages in force.
    rules.second_refund_pct = cfg->f(QStringLiteral("economy.second_refund_pct"), rules.second_refund_pct);
    rules.house_rake_pct = cfg->f(QStringLiteral("economy.house_rake_pct"), rules.house_rake_pct);
  }
  // The seat order stands in for the placement.
  QList<int> arms;
  for (const PlayerData& p : state->players) arms << p.arm;
  if (state->is_team_match()) {
    // The first seat and its partner stand in as the winning pair. Only "first" is filled, because
    // the dialog prints that one figure as what each winner receives; "second" stays 0.
    const QMap<int, int64_t> pay = rules.team_payouts(stake, arms, {arms[0], state->partner_of(arms[0])});
    out.insert(key("first"), static_cast<qint64>(pay.value(arms[0])));
    return out;
  }
  // The early return on an empty player list guarantees arms[0]; arms[1] is read only when a
  // second player exists.
  const QList<int> placed = arms.size() > 1 ? QList<int>{arms[0], arms[1]} : QList<int>{arms[0]};
  const QMap<int, int64_t> pay = rules.payouts(stake, arms, placed);
  out.insert(key("first"), static_cast<qint64>(pay.value(arms[0])));
  // The same limit as in the dialog, which has a line for second place only with more than two
  // players. At a table of two, "second" stays 0.
  if (arms.size() > 2) out.insert(key("second"), static_cast<qint64>(pay.value(arms[1])));
  return out;
}

// One line of the prize dialog: caption on the left, coin and amount on the right. The large form
// marks what a player receives, the small one the stakes going in.
void GameScreen::_prize_row(rt::BoxContainer* body, const QString& text, qint64 amount, bool big) {
  if (!body) return;
  auto row = UIKit::hbox(10);
  auto caption = big ? text_line(text, 26, Qt::white, true, UIKit::bold_font()) : text_line(text, 22, UIKit::TEXT);
  caption->set_vertical_alignment(rt::Label::VAlign::CENTER);
  row->add_child(std::move(caption));
  row->add_child(std::make_unique<CoinMark>());
  auto figure = UIKit::label(EconomyRulesConfig::format_coins(amount), big ? 34 : 26, UIKit::GOLD, UIKit::title_font(),
                             rt::HAlign::RIGHT);
  figure->set_name(key("amount"));
  figure->set_vertical_alignment(rt::Label::VAlign::CENTER);
  row->add_child(std::move(figure));
  body->add_child(std::move(row));
}

void GameScreen::_open_prize_info() {
  if (!state || !overlay) return;
  _close_popups();
  rt::Control* dlg = MatchDialogs::modal(overlay, QStringLiteral("PRÉMIO DA PARTIDA"), 0.5);
  dlg->set_name(key("prize_info"));
  _register_popup(dlg);
  rt::BoxContainer* body = body_of(dlg);
  // 1. The stake.
  const int stake = _match_stake();
  // 2. A match that pays nothing says why, and no more.
  const QString mode = source ? source->mode : QString();
  QString note;
  // The order matters: training and tournament are tested before the stake, so a training table
  // with a stake of 0 gets its own explanation and not the general one.
  if (mode == QLatin1String("training"))
    note = QStringLiteral("Modo treino: sem aposta e sem prémio em moedas. Serve para treinar à vontade.");
  else if (mode == QLatin1String("tournament"))
    note = QStringLiteral("Mesa de torneio: avançam o 1.º e o 2.º. Não usa moedas; os prémios são os do torneio.");
  else if (stake <= 0)
    note = QStringLiteral("Mesa sem aposta: ninguém ganha nem perde moedas.");
  if (!note.isEmpty()) {
    body->add_child(text_line(note, 24, UIKit::TEXT));
    return;
  }
  // 3. The payouts.
  const QJsonObject prizes = _match_prizes(stake);
  // A key that is missing or not a number reads as 0, so incomplete prizes still give a complete
  // dialog.
  const qint64 first = prizes.value(key("first")).toInteger();
  const qint64 second = prizes.value(key("second")).toInteger();
  const int n = static_cast<int>(state->players.size());
  // 4. The lines.
  _prize_row(body, QStringLiteral("Aposta de cada jogador"), stake, false);
  // The stake is widened before the multiplication, not after. A stake of 1,000,000,000 with 4
  // players makes 4,000,000,000, which does not fit in a 32-bit int.
  _prize_row(body, QStringLiteral("Total na mesa (%1 jogadores)").arg(n), static_cast<qint64>(stake) * n, false);
  auto rule = std::make_unique<rt::ColorRect>(rt::rgba(1, 1, 1, 0.15));
  rule->set_custom_minimum_size(QSizeF(0, 2));
  body->add_child(std::move(rule));
  if (state->is_team_match()) {
    _prize_row(body, QStringLiteral("Cada vencedor da equipa recebe"), first, true);
    body->add_child(
        text_line(QStringLiteral("A equipa vencedora divide as apostas da equipa que perde."), 19, UIKit::MUTED));
  } else {
    _prize_row(body, QStringLiteral("1.º lugar recebe"), first, true);
    // With two players there is only a winner and a loser, so the line for second place gives way
    // to a sentence about losing the stake.
    if (n > 2) {
      _prize_row(body, QStringLiteral("2.º lugar recebe"), second, true);
      body->add_child(text_line(QStringLiteral("3.º e 4.º perdem a aposta."), 19, UIKit::MUTED));
    } else {
      body->add_child(text_line(QStringLiteral("Quem perde fica sem a aposta."), 19, UIKit::MUTED));
    }
  }
  body->add_child(text_line(QStringLiteral("Moedas virtuais do jogo, sem valor em dinheiro."), 18, UIKit::MUTED));
}

}  // namespace zbk
