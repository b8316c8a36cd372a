// Everything a source reports besides rule events, one table from kind to
// reaction; the chat log with its unread counts; opening the chat widgets;
// the automatic-play box.
#include <QHash>
#include <functional>

#include "core/chat_catalog.h"
#include "game/screen/game_screen.h"
#include "game/screen/player_card.h"
#include "game/sources/match_source.h"
#include "game/view/dice_tray.h"
#include "game/view/fx.h"
#include "runtime/check_box.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "services/action_metrics.h"
#include "services/audio_manager.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"

namespace zbk {

using ui::UIKit;

namespace {

// Shared by the refused move, the chat errors and the gift errors, so refusals look alike.
const QColor REFUSAL_RED = rt::parse_color("#ff8a80");

QString key(const char* k) {
  return QString::fromLatin1(k);
}

}  // namespace

// Turns an error code into the text shown to the player. The table is built on the first call and
// kept. A code it does not know, or an empty one, gets the general sentence, so a refusal never
// shows blank.
QString GameScreen::chat_error_text(const QString& code) {
  static const QHash<QString, QString> texts{
      {key("no_team"), QStringLiteral("Não há parceiro de equipa nesta partida")},
      {key("content_unavailable"), QStringLiteral("Emoji retirado ou catálogo diferente no servidor")},
      {key("catalog_unavailable"), QStringLiteral("Catálogo do servidor ainda indisponível")},
      {key("catalog_mismatch"), QStringLiteral("O jogo e o servidor usam painéis diferentes")},
      {key("too_fast"), QStringLiteral("Espera um pouco para enviar outra mensagem")},
      {key("invalid_message"), QStringLiteral("Mensagem retirada do painel")},
  };
  return texts.value(code, QStringLiteral("Mensagem não enviada"));
}

// Kept apart from the chat texts because the same code needs other words here: "too_fast" speaks
// of another gift, not another message. Unknown codes fall back to a general refusal.
QString GameScreen::gift_error_text(const QString& code) {
  static const QHash<QString, QString> texts{
      {key("hotseat"), QStringLiteral("Sem presentes no jogo com amigos")},
      {key("insufficient_coins"), QStringLiteral("Moedas insuficientes")},
      {key("too_fast"), QStringLiteral("Espera um pouco para enviar outro")},
      {key("offline"), QStringLiteral("Sem ligação ao servidor")},
      {key("catalog_unavailable"), QStringLiteral("Catálogo do servidor ainda indisponível")},
      {key("catalog_mismatch"), QStringLiteral("O jogo e o servidor usam painéis diferentes")},
      {key("content_unavailable"), QStringLiteral("Presente retirado ou catálogo diferente no servidor")},
      {key("invalid_gift"), QStringLiteral("Servidor sem este presente ou destinatário inválido")},
      {key("invalid_target"), QStringLiteral("Destinatário indisponível")},
  };
  return texts.value(code, QStringLiteral("Presente recusado"));
}

// ---- The table ----

void GameScreen::_on_notice(const QString& kind, const QJsonObject& data) {
  using Handler = std::function<void(GameScreen*, const QJsonObject&)>;
  // This helper and the next work out the position from the screen passed in at the moment of the
  // notice, so the text lands correctly after a resize.
  const auto status_at = [](GameScreen* g) { return g->status_label->rect().center(); };
  const auto high_centre = [](GameScreen* g) { return QPointF(g->size().width() / 2, g->size().height() * 0.3); };
  const auto denied = [](GameScreen* g) {
    if (AudioManager* a = g->audio()) a->play(key("denied"));
  };
  const auto check_box_from_source = [](GameScreen* g) {
    const bool on = g->source && g->source->is_auto(g->local_arm);
    g->auto_check->set_pressed_no_signal(on);
    g->auto_check->set_visible(on && !g->is_spectating());
  };
  // Built once, on the first notice, and shared by all screens for the life of the program.
  // Handlers must therefore reach the screen through their argument g; capturing this would leave
  // them with the first screen, even after it is gone.
  static const QHash<QString, Handler> table{
      {key("error"),
       [status_at, denied](GameScreen* g, const QJsonObject&) {
         if (g->source) g->_mark(g->source->telemetry_action, key("rejected"));
         // A refused request must never leave the turn frozen.
         g->waiting_reply = false;
         // Stops the dice animation that was started ahead of the answer, as no roll will follow a
         // refused request.
         if (g->tray) g->tray->cancel_prespin();
         denied(g);
         g->_float_screen_text(status_at(g), QStringLiteral("Jogada recusada"), REFUSAL_RED, 28);
         // Comes after waiting_reply is cleared, so the interaction is rebuilt from a state that
         // no longer waits for a reply.
         if (!g->busy) g->_refresh_interaction();
       }},
      {key("match_result"),
       [](GameScreen* g, const QJsonObject& d) {
         // The result is kept even when no results panel is up; if one is already showing, its
         // rewards are filled in at once.
         g->_result_data = d;
         if (g->results_panel) g->_fill_rewards(g->results_panel, d);
       }},
      {key("fair_play"),
       [](GameScreen* g, const QJsonObject& d) {
         g->_close_popups();
         g->_register_popup(
             ui::Dialogs::info(g->overlay, QStringLiteral("FAIR PLAY PROTECTION"), d.value(key("message")).toString()));
       }},
      {key("toast"),
       [high_centre](GameScreen* g, const QJsonObject& d) {
         g->_float_screen_text(high_centre(g), d.value(key("text")).toString(), UIKit::GOLD, 30);
       }},
      {key("hotseat_turn"),
       [](GameScreen* g, const QJsonObject& d) {
         const int arm = d.value(key("arm")).toInt(-1);
         // Deferred so that the view turns only after the current notice has been handled. The
         // source is told it may go on after the turn, not before, so that it continues with the
         // new player's view in place.
         g->call_deferred([g, arm] {
           g->set_view_arm(arm);
           if (g->source) g->source->notify_idle();
         });
       }},
      {key("resync"), [](GameScreen* g, const QJsonObject& d) { g->_resync(d.value(key("state")).toObject()); }},
      {key("spectators"),
       [](GameScreen* g, const QJsonObject&) {
         const int n = g->source ? static_cast<int>(g->source->spectators.size()) : 0;
         if (g->spectators_button) g->spectators_button->set_text(QStringLiteral("      %1").arg(n));
         g->_refresh_spectators();
       }},
      {key("cosmetics"),
       [](GameScreen* g, const QJsonObject& d) {
         const int arm = d.value(key("arm")).toInt(-1);
         PlayerData* p = g->state ? g->state->player_by_arm(arm) : nullptr;
         // A notice without an avatar keeps the one the player has, so a change of skins alone
         // does not reset it; 0 is used only when there is no such player. The value then goes to
         // the map, the player and the card, which must agree.
         const int avatar = d.value(key("avatar")).toInt(p ? p->avatar : 0);
         g->_avatars_by_arm.insert(arm, avatar);
         if (p) p->avatar = avatar;
         if (PlayerCard* c = g->cards.value(arm)) {
           c->avatar = avatar;
           c->queue_redraw();
         }
         g->_apply_player_cosmetics(arm, d.value(key("skins")).toObject());
       }},
      {key("watch_ended"),
       [](GameScreen* g, const QJsonObject&) {
         // The source is left first, and only then is the exit announced to whoever listens.
         if (g->source) g->source->leave();
         emit g->exit_requested();
       }},
      {key("auto_mode"),
       [status_at](GameScreen* g, const QJsonObject& d) {
         const int arm = d.value(key("arm")).toInt(-1);
         const bool on = d.value(key("on")).toBool();
         if (PlayerCard* c = g->cards.value(arm)) {
           c->auto_mode = on;
           c->queue_redraw();
         }
         // The card of any arm shows its automatic mode, but what follows is about the check box
         // and choices of the local player only.
         if (arm != g->local_arm) return;
         // Set without a signal: otherwise _on_auto_toggled would run and send the mode straight
         // back to the source that has just reported it.
         g->auto_check->set_pressed_no_signal(on);
         g->auto_check->set_visible(on && !g->is_spectating());
         if (on) {
           // A route choice left open would wait for an answer that automatic play makes
           // pointless. The pointer is cleared at once because queue_free deletes later.
           if (g->_route_dlg) {
             g->_route_dlg->queue_free();
             g->_route_dlg = nullptr;
           }
           g->_float_screen_text(status_at(g), QStringLiteral("MODO AUTOMÁTICO"), UIKit::GOLD, 30);
         }
         if (!g->busy && !g->waiting_reply) g->_refresh_interaction();
       }},
      {key("gift"),
       [](GameScreen* g, const QJsonObject& d) {
         g->_animate_gift(d.value(key("from")).toInt(-1), d.value(key("to")).toInt(-1),
                          d.value(key("gift")).toString());
       }},
      {key("chat"), [](GameScreen* g, const QJsonObject& d) { g->_on_chat(d); }},
      {key("chat_error"),
       [high_centre, denied](GameScreen* g, const QJsonObject& d) {
         denied(g);
         g->_float_screen_text(high_centre(g), chat_error_text(d.value(key("code")).toString()), REFUSAL_RED, 28);
       }},
      {key("gift_error"),
       [high_centre, denied](GameScreen* g, const QJsonObject& d) {
         denied(g);
         g->_float_screen_text(high_centre(g), gift_error_text(d.value(key("code")).toString()), REFUSAL_RED, 28);
       }},
      {key("extras"),
       [check_box_from_source](GameScreen* g, const QJsonObject&) {
         // Takes nothing from the notice itself: automatic mode and gifts are read again from the
         // source for each card, and without a source they are cleared.
         for (PlayerCard* c : g->cards) {
           c->auto_mode = g->source && g->source->is_auto(c->arm);
           c->set_gift(g->source ? g->source->gifts.value(c->arm) : QString(), false);
           c->queue_redraw();
         }
         check_box_from_source(g);
       }},
      {key("new_match"),
       [](GameScreen* g, const QJsonObject&) {
         // Configuration staged during the match applies between the two.
         if (GameConfig* cfg = g->config()) {
           cfg->set_in_match(false);
           cfg->set_in_match(true);
         }
         g->_setup_match_camera();
         if (g->results_panel) {
           // Hidden right away, since queue_free removes the panel later and it would otherwise
           // cover the new match until then.
           g->results_panel->hide();
           g->results_panel->queue_free();
           g->results_panel = nullptr;
         }
         g->_reset_board();
       }},
  };
  const auto it = table.constFind(kind);
  // Unknown kinds are ignored. Looking the entry up first also avoids calling an empty
  // std::function, which would throw.
  if (it != table.constEnd()) (*it)(this, data);
}

// ---- Chat ----

void GameScreen::_on_chat(const QJsonObject& data) {
  const int arm = data.value(key("arm")).toInt(-1);
  PlayerCard* card = cards.value(arm);
  const QString kind = data.value(key("kind")).toString();
  // Muting comes before everything else, so a muted arm leaves no sound, bubble, log entry or
  // unread count. An arm with no entry counts as not muted.
  if (_muted_arms.value(arm)) return;
  const QString channel = data.value(key("channel")).toString(key("all"));
  const QString name = data.value(key("name")).toString();
  const bool mine = data.value(key("mine")).toBool();
  // Spectators have no card to hang a bubble on, so only their text is kept, in the log, and
  // anything else they send is dropped.
  if (channel == QLatin1String("spectators") || arm < 0) {
    if (kind == QLatin1String("text"))
      _log_chat(arm, ChatCatalog::clean_text(data.value(key("id")).toString()), key("spectators"), name, mine);
    return;
  }
  const QJsonValue id = data.value(key("id"));
  // Emoji skip the catalogue check; all other kinds must pass it. A message from an arm without a
  // card is dropped too.
  if (!card || (kind != QLatin1String("emoji") && !ChatCatalog::valid(kind, id))) return;
  if (kind == QLatin1String("emoji")) _fire(key("EMOJI_SENT"), {{"no_voice", true}, {"volume", 0.5}});
  if (AudioManager* a = audio()) a->play(key("ui_click"), 1.3, 0.6);
  // The id can arrive as a string or a number; a numeric 12 becomes "12", so the code below deals
  // with strings only.
  QString content = kind == QLatin1String("text") ? ChatCatalog::clean_text(id.toString())
                                                  : (id.isString() ? id.toString() : QString::number(id.toInteger()));
  const bool preset = data.value(key("preset")).toBool();
  if (kind == QLatin1String("text") && preset) {
    // A preset phrase is looked up by its id in the local catalogue, so it shows in this game's
    // own wording. If the id is not known here, the text that was sent is kept.
    const QString local = ChatCatalog::phrase(data.value(key("phrase_id")).toInteger(-1));
    if (!local.isEmpty()) content = local;
  }
  // Typed text goes to the log and stops here. Emoji and preset phrases go on to become bubbles
  // and are not logged.
  if (kind == QLatin1String("text") && !preset) {
    _log_chat(arm, content, channel, name, mine);
    return;
  }
  if (rt::Control* old = _bubbles.value(arm)) {
    old->hide();
    old->queue_free();
  }
  // Removed before the new bubble is made, because _show_bubble can return null and the map must
  // not keep the old one in that case.
  _bubbles.remove(arm);
  // Takes the avatar's centre to global coordinates and subtracts the screen's own origin. A
  // centre at (500, 300) with the screen at (20, 10) gives (480, 290).
  const QPointF at = card->global_transform().map(card->avatar_center()) - global_transform().map(QPointF());
  // Cards can be scaled, so the radius is scaled as well: 40 at a scale of 1.5 is 60 on screen.
  const double radius = card->avatar_radius() * card->scale().width();
  if (rt::Control* b = _show_bubble(arm, kind, content, at, radius, CosmeticsManager::color_of(arm)))
    _bubbles.insert(arm, b);
}

void GameScreen::_log_chat(int arm, const QString& text, const QString& channel, const QString& name, bool from_me) {
  const PlayerData* p = state && arm >= 0 ? state->player_by_arm(arm) : nullptr;
  ChatLogEntry e;
  e.arm = arm;
  // For a seated player the name in the match state wins over the one in the message. The sent
  // name serves for the rest, and an empty one becomes "Espectador".
  e.name = p ? p->name : (name.isEmpty() ? QStringLiteral("Espectador") : name);
  e.text = text;
  e.channel = channel;
  // Also counts as own when the arm is the local one, even if the message did not say so.
  // Spectators are excluded, as the local arm is not their seat.
  e.mine = from_me || (arm == local_arm && arm >= 0 && !is_spectating());
  e.spectator = arm < 0;
  _chat_log.append(e);
  while (_chat_log.size() > CHAT_LOG_MAX) _chat_log.removeFirst();
  // With the panel open the line is added to it directly and nothing counts as unread. A panel
  // that is closing is treated as closed.
  if (_chat_panel && !_is_closing(_chat_panel)) {
    _chat_panel_add(e);
    return;
  }
  if (e.mine) return;
  // A seated player sees the unread count on their own card; a spectator has none, so the count
  // goes to the chat button instead.
  if (PlayerCard* own = cards.value(local_arm); own && !is_spectating()) {
    own->unread += 1;
    own->queue_redraw();
  }
  _spectator_unread += 1;
  _refresh_spectator_chat();
}

bool GameScreen::_has_team() const {
  return state && state->is_team_match();
}

void GameScreen::_open_chat(const QString& kind) {
  AudioManager::click();
  if (kind == QLatin1String("emoji")) {
    _close_popups();
    _open_picker();
    return;
  }
  // A panel still on its way out does not count as open, so a press during closing opens a new one
  // instead of closing again.
  if (_chat_panel && !_is_closing(_chat_panel)) {
    _close_popups();  // the button toggles the panel
    return;
  }
  _close_popups();
  // The panel gets a pointer to the log, not the entries one by one; later lines reach it through
  // _log_chat while it stays open.
  rt::Control* panel = _open_chat_panel(&_chat_log);
  _spectator_unread = 0;
  _refresh_spectator_chat();
  if (panel) _chat_panel = _register_popup(panel);
  // Opening the panel counts as reading, so the count on the player's card is cleared along with
  // the spectator's above.
  if (PlayerCard* own = cards.value(local_arm)) {
    own->unread = 0;
    own->queue_redraw();
  }
}

// Only spectators of a network match get this button. It is created the first time it is needed
// and afterwards only its caption changes.
void GameScreen::_refresh_spectator_chat() {
  if (!is_network() || !is_spectating() || !overlay) return;
  if (!_spectator_chat_btn) {
    auto b = UIKit::button(QStringLiteral("CHAT"), UIKit::PANEL_LIGHT, 64, 24);
    b->set_custom_minimum_size(QSizeF(190, 64));
    b->set_name(QStringLiteral("spectator_chat"));
    _spectator_chat_btn = overlay->add_child(std::move(b));
    connect(_spectator_chat_btn, &rt::BaseButton::pressed, this, [this] { _open_chat(key("phrase")); });
    const auto place = [this] {
      if (_spectator_chat_btn)
        _spectator_chat_btn->set_position(QPointF(overlay->size().width() - 220, overlay->size().height() - 150));
    };
    // The button is the context of this connection, so the link ends with it. The direct call that
    // follows gives the first position, as no resize may come. In an overlay of 1280 x 720 the
    // button sits at (1060, 570), 30 px from the right edge and 86 px from the bottom.
    connect(overlay, &rt::Control::resized, _spectator_chat_btn, place);
    place();
  }
  QString text = QStringLiteral("CHAT");
  if (_spectator_unread > 0) text += QStringLiteral(" (%1)").arg(_spectator_unread);
  _spectator_chat_btn->set_text(text);
}

// Runs for the player's own clicks; the notices set the box without a signal. Switching off also
// hides the box, because it serves to leave automatic play and not to enter it.
void GameScreen::_on_auto_toggled(bool on) {
  AudioManager::click();
  if (source) source->set_auto(on);
  if (!on) auto_check->hide();
}

}  // namespace zbk
