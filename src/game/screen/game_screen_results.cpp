// How a match ends and how the player gets out of it: the per-frame update
// with its performance sample, the results with their rewards line and the
// rematch, the board reset, the finish offer, the exit confirmation, the
// report, the hot-seat hand-over and the debug hooks.
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/screen/result_row.h"
#include "game/sources/local_match_source.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/fx.h"
#include "game/view/piece_view.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/device_info.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/server_link.h"
#include "services/settings.h"

namespace zbk {

using ui::UIKit;

namespace {

// The bytes are read as Latin-1, so this suits plain ASCII names; accented text has to go through
// QStringLiteral.
QString key(const char* k) {
  return QString::fromLatin1(k);
}

// One decimal for the report: 59.76 becomes 597.6, rounds to 598 and returns 59.8.
double round1(double v) {
  return std::round(v * 10.0) / 10.0;
}

std::unique_ptr<ui::IconButton> dialog_button(const QString& text, const QColor& color, int height, int font,
                                              const QString& name, const QString& icon = QString()) {
  auto b = UIKit::button(text, color, height, font, icon);
  b->set_name(name);
  return b;
}

std::unique_ptr<rt::Label> line_label(const QString& text, int size, const QColor& color) {
  auto l = UIKit::label(text, size, color);
  l->set_autowrap(true);
  return l;
}

}  // namespace

// ---- Per frame ----

void GameScreen::process(double dt) {
  _frame(dt);
}

// Runs every frame: it adds to the performance sample, moves the cover and shake on, and copies
// the turn clock to the cards. Sampling needs a state and stops once _report_perf sets "sent".
void GameScreen::_frame(double dt) {
  // 1. The performance sample.
  if (state && !_perf.value(key("sent")).toBool()) {
    // Missing keys read as 0, so the sample needs no set-up before the first frame.
    _perf[key("frames")] = _perf.value(key("frames")).toInt() + 1;
    _perf[key("time")] = _perf.value(key("time")).toDouble() + dt;
    // Counts frames longer than 50 ms, that is, slower than 20 per second.
    if (dt > 0.05) _perf[key("slow")] = _perf.value(key("slow")).toInt() + 1;
    _perf[key("worst")] = std::max(_perf.value(key("worst")).toDouble(), dt);
    // Off the network the value is -1, which the test below rejects, so local matches gather no
    // ping samples.
    const int rtt = is_network() && source ? source->ping_time_ms() : -1;
    // A ping time is taken once: the same value again is the same sample.
    if (rtt > 0 && rtt != _perf.value(key("rtt_last")).toInt()) {
      // Pings of 80, 80 and 120 on three frames give a sum of 200 from 2 samples and a maximum of
      // 120, so the report says 100 on average.
      _perf[key("rtt_last")] = rtt;
      _perf[key("rtt_sum")] = _perf.value(key("rtt_sum")).toInt() + rtt;
      _perf[key("rtt_n")] = _perf.value(key("rtt_n")).toInt() + 1;
      _perf[key("rtt_max")] = std::max(_perf.value(key("rtt_max")).toInt(), rtt);
    }
  }
  // 2-3. The board cover and the shake.
  _prepare_board(dt);
  _shake_step(dt);
  // 4. The turn timers.
  if (state && state->phase != MATCH_OVER && source) {
    const double f = source->turn_deadline_frac();
    const int c = state->current_arm();
    for (PlayerCard* card : cards) {
      // A value of -1 means no timer. Only the current arm's card gets the fraction, and not while
      // that seat is played automatically.
      const double want = card->arm == c && !source->is_auto(card->arm) ? f : -1.0;
      // Redraws just when the value changes, as this runs on every frame.
      if (card->timer_frac != want) {
        card->timer_frac = want;
        card->queue_redraw();
      }
    }
  } else {
    // With no state, no source or a finished match, a timer left on a card is taken off once.
    for (PlayerCard* card : cards) {
      if (card->timer_frac != -1.0) {
        card->timer_frac = -1.0;
        card->queue_redraw();
      }
    }
  }
}

// Sends the sample at most once. Under 120 frames nothing is sent and sampling goes on, which also
// keeps the division by frames below away from zero.
void GameScreen::_report_perf() {
  const int frames = _perf.value(key("frames")).toInt();
  if (_perf.value(key("sent")).toBool() || frames < 120 || !source) return;
  if (source->mode == QLatin1String("sound_lab")) return;
  // Set before the analytics test, so without that service the sampling stops as well.
  _perf[key("sent")] = true;
  if (!_services.analytics) return;
  const double time = _perf.value(key("time")).toDouble();
  const int rtt_n = _perf.value(key("rtt_n")).toInt();
  const DeviceInfo* device = _services.device ? _services.device : DeviceInfo::desktop();
  // 600 frames in 10.04 s report 59.8 fps, and 30 slow ones among them 5.0 percent. The floor of
  // 0.001 s guards the division when no time was measured, and -1 stands for no ping sample.
  _services.analytics->track(
      key("match_perf"),
      {{"mode", source->mode},
       {"online", is_network()},
       {"fps_avg", round1(frames / std::max(0.001, time))},
       {"slow_pct", round1(100.0 * _perf.value(key("slow")).toInt() / frames)},
       {"worst_ms", static_cast<int>(std::lround(_perf.value(key("worst")).toDouble() * 1000.0))},
       {"seconds", static_cast<int>(std::lround(time))},
       {"rtt_ms", rtt_n > 0 ? static_cast<int>(std::lround(double(_perf.value(key("rtt_sum")).toInt()) / rtt_n)) : -1},
       {"rtt_max_ms", _perf.value(key("rtt_max")).toInt()},
       {"device", device->model()},
       {"platform", device->platform()},
       {"friends", _hotseat()},
       {"renderer", device->renderer()}});
}

// ---- Results ----

int GameScreen::_progress_score(const GameState& s, int arm) {
  // Orders players who have no placement. One finished piece, one at home index 3 and one on the
  // track with progress 90 give 200 + 103 + 75 = 378. Pieces in other states add nothing.
  int score = 0;
  for (const PieceData* p : s.pieces_of(arm)) {
    if (p->state == FINISHED) {
      score += 200;
    } else if (p->state == HOME_PATH) {
      score += 100 + p->home_index;
    } else if (p->state == ACTIVE) {
      // The cap of 75 keeps a piece on the track below the 100 at which the home path starts,
      // however large its progress.
      score += std::min(p->progress, 75);
    }
  }
  return score;
}

// Works from the given state, not from the synced one. The other popups are closed before the
// panel is built, and results_opened goes out last, when the panel is filled and fitted.
void GameScreen::_show_results(const GameState& s) {
  // 1-2.
  _report_perf();
  const bool spectating = is_spectating();
  const bool hotseat = _hotseat();
  const bool team = s.is_team_match();
  // A negative winner_arm means no winner. Going through same_team lets a partner's win count as
  // the local player's.
  const bool won = !spectating && s.winner_arm >= 0 && s.same_team(s.winner_arm, local_arm);
  // 3-4.
  _close_popups();
  QString title = won ? (team ? QStringLiteral("VITÓRIA DA EQUIPA!") : QStringLiteral("VITÓRIA!"))
                      : QStringLiteral("FIM DA PARTIDA");
  // On a shared device there is no single local player to congratulate, so the title names the
  // winner instead.
  if (hotseat && s.winner_arm >= 0) {
    const PlayerData* w = s.player_by_arm(s.winner_arm);
    const QString name = w ? w->name.toUpper() : QString();
    title = team ? QStringLiteral("VENCEU A EQUIPA DE %1!").arg(name) : QStringLiteral("VENCEU %1!").arg(name);
  }
  // 5.
  if (results_panel) results_panel->queue_free();
  // _close_popups skips the results panel, so an earlier one had to be freed separately just above
  // before its replacement is made.
  rt::Control* dlg = ui::Dialogs::modal(overlay, title, false);
  dlg->set_name(key("results"));
  results_panel = _register_popup(dlg);
  results_title = title;
  rt::BoxContainer* col = ui::Dialogs::body_of(dlg);
  // 6. Placed players first, the rest by their progress.
  std::vector<int> order(s.placements.begin(), s.placements.end());
  // With placements [2] and scores of 378 for arm 0, 150 for arm 1 and 378 for arm 3, the rows
  // come out as 2, 0, 3, 1. The stable sort leaves equal scores in the order of s.players.
  std::vector<int> rest;
  for (const PlayerData& p : s.players)
    if (std::find(order.begin(), order.end(), p.arm) == order.end()) rest.push_back(p.arm);
  std::stable_sort(rest.begin(), rest.end(),
                   [&s](int a, int b) { return _progress_score(s, a) > _progress_score(s, b); });
  order.insert(order.end(), rest.begin(), rest.end());
  // 7. The rows.
  results_rows = QJsonArray();
  const int total = s.config->pieces_per_player;
  for (int arm : order) {
    const PlayerData* p = s.player_by_arm(arm);
    // A placed arm that has no player in the state gets no row.
    if (!p) continue;
    auto row = std::make_unique<ResultRow>();
    row->arm = arm;
    row->rank = p->rank;
    row->is_bot = p->is_bot;
    row->avatar = p->avatar;
    row->skins = p->skins;
    row->abandoned = p->abandoned;
    int finished = 0;
    for (const PieceData* pc : s.pieces_of(arm))
      if (pc->state == FINISHED) finished += 1;
    row->finished = finished;
    row->total = total;
    QString name = p->name;
    // The mark is left out in hot seat, where local_arm follows whoever is being shown.
    if (arm == local_arm && !spectating && !hotseat) name += QStringLiteral(" (tu)");
    if (team) name += QStringLiteral(" · equipa %1").arg(s.same_team(arm, local_arm) ? 1 : 2);
    row->player_name = name;
    row->set_custom_minimum_size(QSizeF(0, 74));
    // The same values as the row, kept as JSON in the same order, so the outcome can be read
    // without going through the controls.
    results_rows.append(QJsonObject{{"arm", arm},
                                    {"rank", p->rank},
                                    {"finished", finished},
                                    {"total", total},
                                    {"player_name", name},
                                    {"is_bot", p->is_bot},
                                    {"abandoned", p->abandoned}});
    col->add_child(std::move(row));
  }
  // 8. The rewards line.
  const QString mode = source ? source->mode : QString();
  // Placeholder for modes with rewards; _fill_rewards replaces it once the result data is there.
  QString rewards = QStringLiteral("A calcular recompensas...");
  if (spectating) {
    rewards = QStringLiteral("Assististe a esta partida. Sem aposta nem alterações às tuas estatísticas.");
  } else if (hotseat) {
    rewards = QStringLiteral(
        "JOGO COM AMIGOS — no mesmo telemóvel, sem internet. Não conta para o ranking nem dá recompensas.");
  } else if (mode == QLatin1String("training")) {
    rewards = QStringLiteral("MODO TREINO — esta partida não conta para o ranking nem dá recompensas.");
  }
  auto line = line_label(rewards, 24, UIKit::MUTED);
  // _rewards_label finds the line by this name, so the two must stay the same.
  line->set_name(key("Rewards"));
  col->add_child(std::move(line));
  // The data may have come before the panel was opened. If it has not, the placeholder stays for
  // now.
  if (!_result_data.isEmpty()) _fill_rewards(dlg, _result_data);
  // 9. The rematch.
  const GameConfig* cfg = config();
  const bool training = mode == QLatin1String("training");
  // Training offers another game whatever the flag says, and a missing config counts as enabled.
  // Spectators and tournament tables get no button.
  if (!spectating && mode != QLatin1String("tournament") && (training || !cfg || cfg->flag(key("enable_rematch")))) {
    auto b = dialog_button(training ? QStringLiteral("JOGAR NOVAMENTE") : QStringLiteral("      REVANCHE"), UIKit::GOLD,
                           92, 32, key("rematch"), key("dice"));
    ui::IconButton* btn = col->add_child(std::move(b));
    // The guarded pointer turns null when the dialog is deleted, and the queued test in the
    // handler covers the time between closing and deletion.
    QPointer<rt::Control> dialog(dlg);
    connect(btn, &rt::BaseButton::pressed, this, [this, btn, dialog, training] {
      if (!dialog || dialog->is_queued_for_deletion()) return;
      if (training) {
        ui::Dialogs::close(dialog);
        results_panel = nullptr;
        // The board is emptied before the source is asked for a new game; the other way round, a
        // batch delivered straight from rematch() would be wiped with the old queue.
        _reset_board();
        if (source) source->rematch();
      } else {
        // Against others the panel stays open and the board untouched, since the new game depends
        // on their answer.
        _rematch_waiting(btn);
        if (source) source->rematch();
      }
    });
  }
  // 10. Back to the menu.
  ui::IconButton* menu =
      col->add_child(dialog_button(QStringLiteral("MENU PRINCIPAL"), UIKit::PANEL_LIGHT, 80, 28, key("main_menu")));
  // Only a spectator leaves the source here; for players the button just asks for the exit.
  connect(menu, &rt::BaseButton::pressed, this, [this] {
    if (is_spectating() && source) source->leave();
    emit exit_requested();
  });
  ui::Dialogs::fit(dlg);
  emit results_opened();
}

void GameScreen::_rematch_waiting(ui::IconButton* btn) {
  // Disabled at once, so a second press cannot send another rematch request.
  btn->set_disabled(true);
  // The icon keeps its room left of the text.
  btn->set_text(QLatin1String(ui::IconButton::ICON_PREFIX) + QStringLiteral("À ESPERA DOS OUTROS..."));
}

// Gives null for a missing dialog, for one without the line, and for a control of that name that
// is not a label, so callers need a single test.
rt::Label* GameScreen::_rewards_label(rt::Control* dlg) {
  if (!dlg) return nullptr;
  return qobject_cast<rt::Label*>(dlg->find_child(key("Rewards"), true));
}

// Builds the whole text anew on each call, because note_pending_reward repeats it when a prize
// arrives later. Data marked as training leaves the line as it was.
void GameScreen::_fill_rewards(rt::Control* dlg, const QJsonObject& data) {
  rt::Label* label = _rewards_label(dlg);
  if (!label || data.value(key("training")).toBool()) return;
  const int coins = data.value(key("coins_delta")).toInt();
  // Coins or gems gained play the reward sound once per match, however often the text is refilled;
  // _reset_board rearms it.
  if (!_reward_sound_shown && (coins > 0 || data.value(key("gems_delta")).toInt() > 0)) {
    _reward_sound_shown = true;
    _fire(key("REWARD"), {{"no_voice", true}});
  }
  const QString mode = source ? source->mode : QString();
  QStringList lines;
  if (data.contains(key("coins_delta"))) {
    // Only the plus is added by hand, as a negative number brings its own sign: 50 shows +50, 0
    // shows +0 and -20 shows -20.
    lines << QStringLiteral("Moedas virtuais: %1%2  (saldo %3)")
                 .arg(coins >= 0 ? QStringLiteral("+") : QString())
                 .arg(coins)
                 .arg(data.value(key("balance")).toInt(0));
  }
  // A competitive result takes the place of the plain ranking points. If its text is empty or
  // there is no formatter, no points line appears in its stead.
  const bool competitive = data.contains(key("competitive_result"));
  if (competitive) {
    if (_services.competitive_text) {
      const Settings* st = settings();
      const QString country = st ? st->get_value(key("country"), key("AO")).toString(key("AO")) : key("AO");
      const QString text = _services.competitive_text(data.value(key("competitive_result")).toObject(), country);
      if (!text.isEmpty()) lines << text;
    }
  } else if (data.contains(key("points_delta")) && mode == QLatin1String("online")) {
    const int points = data.value(key("points_delta")).toInt();
    lines << QStringLiteral("Pontos de ranking: %1%2").arg(points >= 0 ? QStringLiteral("+") : QString()).arg(points);
  }
  // Assigns instead of appending, so coin and ranking lines gathered above are dropped. Pending
  // prizes are still added after it.
  if (mode == QLatin1String("tournament")) {
    lines = {QStringLiteral("Mesa de torneio: avançam o 1.º e o 2.º. Não conta para o ranking nem usa moedas.")};
  }
  if (mode == QLatin1String("private") && !competitive)
    lines << QStringLiteral("Mesa privada: não conta para o ranking.");
  // One prize reads "1 prémio" and two read "2 prémios", followed by the names separated by
  // commas.
  if (!_pending_rewards.isEmpty()) {
    const int n = static_cast<int>(_pending_rewards.size());
    lines << QStringLiteral("🎁 %1 prémio%2 por recolher: %3 — toca em RECOLHER no menu.")
                 .arg(n)
                 .arg(n == 1 ? QString() : QStringLiteral("s"))
                 .arg(_pending_rewards.join(QStringLiteral(", ")));
  }
  label->set_text(lines.join(QLatin1Char('\n')));
}

// A name already noted is ignored. The text is refreshed only if the panel is open and has its
// data; otherwise the prize shows when the line is next filled.
void GameScreen::note_pending_reward(const QString& name) {
  if (!_pending_rewards.contains(name)) _pending_rewards << name;
  if (results_panel && !_result_data.isEmpty()) _fill_rewards(results_panel, _result_data);
}

// ---- Board reset ----

void GameScreen::_reset_board() {
  // These flags hold back things that happen once per match, so a rematch has to start with them
  // lowered.
  _finish_offer_shown = false;
  _reward_sound_shown = false;
  _outcome_announced = false;
  // The nodes are deleted later, but the maps are emptied now, so no frame or sync in between
  // reaches a view that is on its way out.
  for (PieceView* pv : pieces) pv->queue_free();
  pieces.clear();
  for (PlayerCard* c : cards) c->queue_free();
  cards.clear();
  // Bubbles may already have gone by themselves, hence the test on each pointer.
  for (const auto& b : _bubbles)
    if (b) b->queue_free();
  _bubbles.clear();
  // Without a state, the next batch goes through _init_from_state, which builds the cards and
  // pieces again.
  state.reset();
  queue.clear();
  _result_data = {};
  // Skin and avatar changes belong to the old match; left in place, _sync would put them on the
  // new players.
  _cosmetics_by_arm.clear();
  _avatars_by_arm.clear();
  results_title.clear();
  results_rows = QJsonArray();
}

// ---- Finish offer ----

void GameScreen::_open_finish_offer(int rank) {
  start(_show_finish_offer(rank));
}

rt::Task<> GameScreen::_show_finish_offer(int rank) {
  co_await rt::seconds(1.8);
  // Everything is tested again after the wait: meanwhile the screen may have left the tree, the
  // board may have been reset, or the match may have ended, when the offer has no more use.
  if (!is_inside_tree() || !state || state->phase == MATCH_OVER) co_return;
  _close_popups();
  rt::Control* dlg = ui::Dialogs::modal(overlay, QStringLiteral("TERMINASTE EM %1.º LUGAR!").arg(rank));
  dlg->set_name(key("finish_offer"));
  _register_popup(dlg);
  rt::BoxContainer* col = ui::Dialogs::body_of(dlg);
  col->add_child(line_label(QStringLiteral("O teu lugar e o prémio já estão garantidos. Podes sair agora sem perder "
                                           "nada (não conta como abandono), ou continuar a ver a partida até ao fim."),
                            26, UIKit::TEXT));
  QPointer<rt::Control> dialog(dlg);
  ui::IconButton* leave_btn = col->add_child(
      dialog_button(QStringLiteral("SAIR · PRÉMIO GARANTIDO"), UIKit::GREEN, 84, 28, key("finish_leave")));
  connect(leave_btn, &rt::BaseButton::pressed, this, [this, dialog] {
    if (!dialog || dialog->is_queued_for_deletion()) return;
    ui::Dialogs::close(dialog);
    // The source is left before the exit signal, while the screen that receives the click is still
    // in place.
    if (source) source->leave();
    emit exit_requested();
  });
  ui::IconButton* stay =
      col->add_child(dialog_button(QStringLiteral("CONTINUAR A VER"), UIKit::PANEL_LIGHT, 76, 26, key("finish_stay")));
  connect(stay, &rt::BaseButton::pressed, this, [dialog] {
    if (dialog && !dialog->is_queued_for_deletion()) ui::Dialogs::close(dialog);
  });
  ui::Dialogs::fit(dlg);
}

// ---- Exit and report ----

void GameScreen::_confirm_exit() {
  const PlayerData* me = state ? state->player_by_arm(local_arm) : nullptr;
  // Spectators and placed players leave without being asked. This comes before the match-over
  // test, so the source is told for them even after the end.
  if (is_spectating() || (me && me->rank > 0)) {
    if (source) source->leave();
    emit exit_requested();
    return;
  }
  // Before the first state or after the end there is nothing to forfeit, so no question is asked
  // and leave() is not called.
  if (!state || state->phase == MATCH_OVER) {
    emit exit_requested();
    return;
  }
  _close_popups();
  rt::Control* dlg = ui::Dialogs::modal(overlay, QStringLiteral("Sair da partida?"));
  dlg->set_name(key("exit_confirm"));
  _register_popup(dlg);
  rt::BoxContainer* col = ui::Dialogs::body_of(dlg);
  const QString mode = source ? source->mode : QString();
  // Training and tournament have their own warning; every other mode falls to the one about losing
  // the entry.
  const QString text = mode == QLatin1String("training") ? QStringLiteral("A partida em modo treino será perdida.")
                       : mode == QLatin1String("tournament")
                           ? QStringLiteral("Sair conta como ABANDONO e ficas eliminado do torneio.")
                           : QStringLiteral("Sair conta como ABANDONO e perdes a entrada.");
  col->add_child(line_label(text, 26, UIKit::TEXT));
  QPointer<rt::Control> dialog(dlg);
  ui::IconButton* out = col->add_child(dialog_button(QStringLiteral("SAIR"), UIKit::RED, 84, 30, key("exit_leave")));
  connect(out, &rt::BaseButton::pressed, this, [this, dialog] {
    if (!dialog || dialog->is_queued_for_deletion()) return;
    ui::Dialogs::close(dialog);
    if (source) source->leave();
    emit exit_requested();
  });
  ui::IconButton* stay =
      col->add_child(dialog_button(QStringLiteral("CONTINUAR A JOGAR"), UIKit::GOLD, 84, 30, key("exit_stay")));
  connect(stay, &rt::BaseButton::pressed, this, [dialog] {
    if (dialog && !dialog->is_queued_for_deletion()) ui::Dialogs::close(dialog);
  });
  ui::Dialogs::fit(dlg);
}

void GameScreen::_open_report() {
  _close_popups();
  // Everyone but the local arm can be reported. Before the first state the list is empty and the
  // dialog opens without targets.
  ui::Dialogs::Targets targets;
  if (state) {
    for (const PlayerData& p : state->players)
      if (p.arm != local_arm) targets << qMakePair(p.arm, p.name);
  }
  // The dialog keeps the callback, so it holds a guarded pointer to the screen and does nothing if
  // the screen has gone.
  QPointer<GameScreen> self(this);
  rt::Control* dlg = ui::Dialogs::report(
      overlay,
      [self](const QString& reason, bool leave, int target_arm) {
        if (self) self->_send_report(reason, leave, target_arm);
      },
      targets);
  if (dlg) {
    dlg->set_name(key("report"));
    _register_popup(dlg);
  }
}

void GameScreen::_send_report(const QString& reason, bool leave, int target_arm) {
  const QString mode = source ? source->mode : QString();
  if (_services.analytics)
    _services.analytics->track(key("report"), {{"reason", reason}, {"mode", mode}, {"leave", leave}});
  // The report goes out before leave() below, while the source is still in the match. Its last two
  // arguments are in the opposite order to this method's, and as bool and int convert silently, a
  // swap would still compile.
  const bool sent = source && source->report(reason, target_arm, leave);
  // Centred and 30 percent down: on a 720 by 1280 screen the text starts at (360, 384).
  const QPointF at(size().width() / 2, size().height() * 0.3);
  if (!sent) {
    // Nothing reached the server: the player is told so, not thanked.
    if (AudioManager* a = audio()) a->play(key("denied"));
    Fx::float_text(overlay, at, QStringLiteral("Sem ligação ao servidor"), rt::parse_color("#ff8a80"), 28);
  }
  // The player leaves even if the report failed; the thanks are shown only to one who stays.
  if (leave) {
    if (source) source->leave();
    emit exit_requested();
  } else if (sent) {
    Fx::float_text(overlay, at, QStringLiteral("Denúncia enviada. Obrigado."), UIKit::GOLD, 28);
  }
}

// ---- Hot seat ----

bool GameScreen::_hotseat() const {
  // The cast gives null for any other kind of source and for none at all, so both count as not hot
  // seat.
  const auto* local = qobject_cast<const LocalMatchSource*>(source);
  return local && local->hotseat;
}

void GameScreen::set_view_arm(int arm) {
  // An arm without a card is refused, which also covers calls before the cards have been built.
  if (!state || arm == local_arm || !cards.contains(arm)) return;
  // Remembers the original seat once. Going from arm 0 to 1 and then to 2 leaves seat_arm at 0
  // while local_arm ends at 2.
  if (seat_arm < 0) seat_arm = local_arm;
  local_arm = arm;
  const PlayerData* p = state->player_by_arm(arm);
  const QString dice = p ? p->skins.value(key("dice")).toString() : QString();
  tray->set_player_skin(dice.isEmpty() ? key("classic") : dice);
  // The tray is that player's to roll now; until their first roll it would keep the last roller's colour.
  tray->accent = CosmeticsManager::color_of(arm);
  tray->queue_redraw();
  // Has to follow the change of local_arm: the layout syncs the views again, and the sync decides
  // by it whether dice go on the tray or on a card.
  _layout();
  _refresh_interaction();
}

// ---- Debug hooks ----

void GameScreen::_toggle_debug() {
  if (debug_panel) {
    debug_panel->queue_free();
    // Cleared at once although the node is deleted later, so the next toggle opens a new panel.
    debug_panel = nullptr;
    return;
  }
  debug_panel = _open_debug_panel();
}

// The flag and the setting are stored even when there is no board view to apply them to.
void GameScreen::set_board_debug(bool on) {
  board_debug = on;
  if (board_view) {
    board_view->set_debug_view(on);
    board_view->queue_redraw();
  }
  if (Settings* st = settings()) st->set_value(key("board_debug"), on);
}

}  // namespace zbk
