// The App's handler of the server messages that concern the whole app: match
// starts and resumes that no screen took, account, version and login cards,
// friend requests and fair-play notices held while a match is on screen, and
// table invitations. Screens handle their own messages besides.
#include <QJsonArray>
#include <utility>

#include "core/economy_rules_config.h"
#include "game/screen/game_screen.h"
#include "game/sources/local_match_source.h"
#include "game/sources/net_match_source.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/screen.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/errors.h"
#include "protocol/lobby_requests.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/label.h"
#include "services/app_update_view.h"
#include "services/audio_manager.h"
#include "services/settings.h"
#include "ui/screens/tournament/tournament_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

// Turns server messages into something the player sees: on_server_message compares the type and
// calls a match opener, a card or a toast. Ordinary match starts wait in _frame_starts until the
// frame ends, so that a screen can claim them first; tournament starts and resumes act at once.
// Friend requests and fair-play notices queue in _held_friends and _held_notices until the top
// screen is not a match. A welcome opens a short window for room updates and arms the resume
// check, which a later start or resume cancels by raising _resume_counter.
QString text_of(const QJsonObject& msg, const QString& key, const QString& fallback = QString()) {
  const QJsonValue v = msg.value(key);
  // An empty string counts as present and is returned as it is, so callers that need a visible
  // name test for empty again.
  if (v.isString()) return v.toString();
  // Ids may arrive as JSON numbers: 42 becomes "42".
  if (v.isDouble()) return QString::number(v.toInteger());
  return fallback;
}

// A line of plain text for a dialog body: peer-supplied words are never markup.
void add_line(rt::BoxContainer* body, const QString& text) {
  auto l = ui::UIKit::label(text, 24);
  l->set_autowrap(true);
  body->add_child(std::move(l));
}

}  // namespace

// True for a match of any source, offline ones included. With no top screen the cast gives null
// and the answer is false, so callers that need a screen test top_screen() as well.
bool App::_top_is_game_screen() const {
  return qobject_cast<GameScreen*>(top_screen()) != nullptr;
}

// Searches the whole stack, so a match covered by another screen still counts as open. Offline
// matches are passed over, whatever their id.
GameScreen* App::_match_screen_for(const QString& match_id) const {
  // Without this, a message with no id would match a network source whose own match_id is still
  // empty.
  if (match_id.isEmpty()) return nullptr;
  for (rt::Node* n : stack()) {
    auto* screen = qobject_cast<GameScreen*>(n);
    if (screen && screen->source && screen->source->is_network() && screen->source->match_id == match_id) {
      return screen;
    }
  }
  return nullptr;
}

// Opens a match screen for a start, a resume or a watch alike; the message itself tells the source
// which it is.
void App::start_net_match(const QJsonObject& msg) {
  NetMatchSourceOptions o;
  o.services.analytics = _options.analytics;
  o.services.settings = settings();
  o.services.config = config();
  o.net = _options.net;
  auto src = std::make_unique<NetMatchSource>(o);
  // The source takes in the message before start_game receives it, and ownership moves with it.
  src->begin(msg);
  start_game(std::move(src));
}

void App::show_login_gate() {
  // The gate's close runs the entry: a held one need not run as well.
  _entry_held = false;
  // The menu comes first, so the gate lies over it and not over a screen of the session that
  // ended. _open_gate does nothing if a gate is already up.
  home();
  _open_gate();
}

// --- Dispatch ------------------------------------------------------------------------

void App::on_server_message(const QJsonObject& msg) {
  const QString type = msg.value(protocol::field::TYPE).toString();
  if (type == protocol::msg::WELCOME) {
    // The room-check window, and the resume check 0.4 s on.
    _room_check = true;
    // Each welcome takes a new generation, so the timer of an earlier one cannot close a later
    // window. If a reconnect raises it from 1 to 2, the first timer finds 1 != 2 and leaves
    // _room_check alone.
    const int generation = ++_room_check_generation;
    create_timer(ROOM_CHECK_S)->on_timeout([this, generation] {
      if (generation == _room_check_generation) _room_check = false;
    });
    // Copied at the welcome: a start or resume that comes before the timer fires raises
    // _resume_counter, and the check then does nothing.
    const int counter = _resume_counter;
    create_timer(RESUME_CHECK_S)->on_timeout([this, counter] { _resume_check(counter); });
  } else if (type == protocol::msg::ROOM_UPDATE) {
    if (!_room_check) return;
    // Only the first room update in the window can offer the table; later ones are ordinary
    // traffic and must not open a dialog.
    _room_check = false;
    _offer_open_table(msg.value(QStringLiteral("room")).toObject());
  } else if (type == protocol::msg::VERSION_WARNING) {
    _show_version_warning(text_of(msg, "message"));
  } else if (type == protocol::msg::COUNTRY_REQUIRED) {
    const QString code = text_of(msg, "country");
    // Deferred, so the question opens after this message has been dispatched and not in the middle
    // of it.
    call_deferred([this, code] { ask_country(code); });
  } else if (type == protocol::msg::COUNTRY_CONFIRMED) {
    _country_asked = false;
    const QString code = text_of(msg, "country");
    const QString name = settings() ? settings()->country_name(code) : code;
    toast(QStringLiteral("País guardado: %1.").arg(name), ui::UIKit::GREEN);
  } else if (type == protocol::msg::FRIEND_INVITE) {
    show_friend_invite(msg);
  } else if (type == protocol::msg::CLUB_REQUEST) {
    toast(QStringLiteral("%1 pediu para entrar no teu clube (Clubes → PEDIDOS)").arg(text_of(msg, "from")));
  } else if (type == protocol::msg::CLUB_APPROVED) {
    toast(QStringLiteral("Entraste no clube %1!").arg(text_of(msg, "name")), ui::UIKit::GREEN);
  } else if (type == protocol::msg::MATCH_START) {
    _on_match_start(msg);
  } else if (type == protocol::msg::MATCH_RESUME || type == protocol::msg::WATCH_START ||
             type == protocol::msg::WATCH_RESUME) {
    _on_match_resume(msg);
  } else if (type == protocol::msg::FRIEND_REQUEST_RECEIVED) {
    // Queue first, then show: the show method takes from the queue, or leaves it untouched while a
    // match is on top.
    _held_friends.append(msg);
    show_friend_requests();
  } else if (type == protocol::msg::FAIR_PLAY_NOTICE) {
    _held_notices.append(msg);
    show_fair_play_notices();
  } else if (type == protocol::msg::TUTORIAL_REWARD) {
    const int64_t coins = msg.value(QStringLiteral("coins")).toInteger(0);
    // A missing, zero or negative amount changes neither the stored balance nor the screen.
    if (coins <= 0) return;
    if (Settings* s = settings()) {
      // The server's balance replaces the stored one; the coins are not added here. With 500
      // stored, coins 50 and balance 550, this writes 550. Without a balance field it writes 500
      // again.
      s->set_value(QStringLiteral("coins"),
                   msg.value(QStringLiteral("balance")).toInteger(s->get_value(QStringLiteral("coins")).toInteger(0)));
    }
    toast(
        QStringLiteral("🎉 +%1 moedas por terminares o guia das regras!").arg(EconomyRulesConfig::format_coins(coins)));
  } else if (type == protocol::msg::REWARD_GRANTED) {
    if (msg.value(QStringLiteral("pending")).toBool()) {
      const QJsonObject names = msg.value(QStringLiteral("name")).toObject();
      // Portuguese first, else the first entry in key order, else empty. With only "en" and "es"
      // present the English name is used.
      const QString name =
          names.value(QStringLiteral("pt")).toString(names.isEmpty() ? QString() : names.begin()->toString());
      if (auto* game = qobject_cast<GameScreen*>(top_screen())) {
        game->note_pending_reward(name);  // shown with the match's results
        return;
      }
      toast(QStringLiteral("🎁 Prémio pronto a recolher: %1").arg(name));
    } else {
      QStringList rewards;
      for (const QJsonValue& v : msg.value(QStringLiteral("rewards")).toArray()) rewards << v.toString();
      toast(QStringLiteral("Recompensa recebida: %1").arg(rewards.join(QStringLiteral(", "))));
    }
  } else if (type == protocol::msg::TOURNAMENT_CHECKIN_OPEN || type == protocol::msg::TOURNAMENT_YOUR_TABLE ||
             type == protocol::msg::TOURNAMENT_QUALIFIED || type == protocol::msg::TOURNAMENT_ELIMINATED ||
             type == protocol::msg::TOURNAMENT_CANCELLED || type == protocol::msg::TOURNAMENT_FINISHED) {
    TournamentScreen::notice(this, msg);
    _raise_toasts();
  } else if (type == protocol::msg::ERROR) {
    _on_server_error(msg);
  }
}

// --- Matches -------------------------------------------------------------------------

void App::_on_match_start(const QJsonObject& msg) {
  // Cancels the pending resume check, which would otherwise take this new match for a dead one and
  // send the player home.
  ++_resume_counter;
  if (msg.value(QStringLiteral("mode")).toString() == QLatin1String("tournament")) {
    // A repeated start for a match that already has a screen is dropped.
    if (_match_screen_for(text_of(msg, protocol::field::MATCH_ID))) return;
    // A tournament table replaces whatever match is in the stack, offline or covered ones too. One
    // home() is enough, however many match screens there are.
    for (rt::Node* n : stack()) {
      if (qobject_cast<GameScreen*>(n)) {
        home();
        break;
      }
    }
    // Opened at once, without going through _frame_starts: no other screen is expected to claim a
    // tournament match.
    start_net_match(msg);
    return;
  }
  // A start whose screen is gone (a search cancelled in its last moment, a
  // private table closed while seated) would leave the player in a match
  // without a screen: at the end of the frame the App opens what nobody took.
  if (_frame_starts.isEmpty()) call_deferred([this] { _check_unclaimed_starts(); });
  // Appended after the empty test above, so only the first start of a frame schedules the check
  // and the others share it.
  _frame_starts.append(msg);
}

void App::_check_unclaimed_starts() {
  // Emptied before the loop, so a start that arrives while these are being opened finds an empty
  // list and schedules a check of its own.
  const QList<QJsonObject> starts = std::exchange(_frame_starts, {});
  for (const QJsonObject& msg : starts) {
    const QString id = text_of(msg, protocol::field::MATCH_ID);
    // By now a screen that wanted the match has opened it and is found in the stack.
    if (id.isEmpty() || _match_screen_for(id)) continue;
    // A rematch is switched in place by the match screen that played the match before.
    const QString of = text_of(msg, "rematch_of");
    // If match B names A in rematch_of and the screen of A is still in the stack, B is left to
    // that screen. If that screen is gone, B is opened here.
    if (!of.isEmpty() && _match_screen_for(of)) continue;
    log(QStringLiteral("[App] opening match %1 that no screen took").arg(id));
    start_net_match(msg);
  }
}

void App::_on_match_resume(const QJsonObject& msg) {
  // Raised before the early returns: even a resume that opens nothing is an answer from the
  // server, so _resume_check must not wipe the stored match id.
  ++_resume_counter;
  // The whole stack is searched, so an offline match lying under another screen also stops the
  // resume.
  for (rt::Node* n : stack()) {
    auto* screen = qobject_cast<GameScreen*>(n);
    if (screen && qobject_cast<LocalMatchSource*>(screen->source)) return;  // an offline match is being played
  }
  if (_match_screen_for(text_of(msg, protocol::field::MATCH_ID))) return;
  start_net_match(msg);
}

// Runs a moment after a welcome and takes silence as the answer. If the counter was 3 at the
// welcome and a resume made it 4, then 3 != 4 and nothing is cleared.
void App::_resume_check(int counter) {
  if (counter != _resume_counter) return;
  // The server holds no seat for this client.
  if (Settings* s = settings()) {
    // Settings are written to disk only when there is an id to clear, not on each connection.
    if (!s->get_value(QStringLiteral("resume_match_id")).toString().isEmpty()) {
      s->set_value(QStringLiteral("resume_match_id"), QString());
      s->save_settings();
    }
  }
  // A launch screen that waits only for a resume is released here, since none is coming. Other
  // launch screens are not affected.
  _tell_launch_screen_ready();
  for (rt::Node* n : stack()) {
    auto* screen = qobject_cast<GameScreen*>(n);
    // Only a played network match is closed. Spectated matches hold no seat and offline ones do
    // not depend on the server, so both stay.
    if (screen && screen->source && screen->source->is_network() && !screen->source->spectating) {
      if (_options.net) _options.net->active_match_id.clear();
      home();
      break;
    }
  }
}

// --- Open table ------------------------------------------------------------------------

void App::_offer_open_table(const QJsonObject& room) {
  rt::Node* top = top_screen();
  // Nothing is offered over a match or without a screen, and the offer is not kept for later:
  // _room_check is already cleared.
  if (!top || _top_is_game_screen()) return;
  // This is the screen that the dialog's first button would open.
  if (auto* s = qobject_cast<ui::Screen*>(top); s && s->screen_key() == QLatin1String("friends")) return;
  const QString code = text_of(room, "code");
  const int members = static_cast<int>(room.value(QStringLiteral("members")).toArray().size());
  // A message without players_max counts as a table for two, so one member reads "1/2".
  const int max = room.value(QStringLiteral("players_max")).toInt(2);
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("A TUA MESA CONTINUA ABERTA"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  add_line(
      body,
      QStringLiteral("Mesa %1 · %2/%3 jogadores. Queres voltar à sala de espera?").arg(code).arg(members).arg(max));
  auto back_btn = ui::UIKit::button(QStringLiteral("VOLTAR À MESA"), ui::UIKit::GREEN, 72, 26);
  connect(back_btn.get(), &rt::BaseButton::pressed, this, [this, dim] {
    ui::Dialogs::close(dim);
    open_screen(QStringLiteral("friends"));
  });
  body->add_child(std::move(back_btn));
  auto leave = ui::UIKit::button(QStringLiteral("SAIR DA MESA"), ui::UIKit::RED, 64, 24);
  // The code is captured by value, because the room message is gone by the time the button is
  // pressed.
  connect(leave.get(), &rt::BaseButton::pressed, this, [this, dim, code] {
    ui::Dialogs::close(dim);
    if (_options.net) _options.net->send(protocol::RoomLeaveRequest{code}.to_json());
    toast(QStringLiteral("Saíste da mesa %1").arg(code));
  });
  body->add_child(std::move(leave));
  auto later = ui::UIKit::button(QStringLiteral("DEPOIS"), ui::UIKit::PANEL_LIGHT, 64, 24);
  // Sends nothing, so this choice leaves the table as it is on the server.
  connect(later.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(later));
  ui::Dialogs::fit(dim);
  _raise_toasts();
}

// --- Friend requests and fair play -------------------------------------------------------

void App::show_friend_requests() {
  // Shows one request per call, the oldest first; each answer calls this again until the queue is
  // empty.
  if (_held_friends.isEmpty()) return;
  if (_stack.empty() || !top_screen() || _top_is_game_screen()) {
    // One retry timer at a time: requests that come while it runs are only queued, with no further
    // toast.
    if (_friend_wait) return;
    toast(QStringLiteral("%1 quer ser teu amigo").arg(text_of(_held_friends.last(), "from")));
    _friend_wait = true;
    create_timer(NOTICE_RETRY_S)->on_timeout([this] {
      // Cleared before the call, or the method would stop at its own wait test and the queue would
      // never be shown.
      _friend_wait = false;
      show_friend_requests();
    });
    return;
  }
  const QJsonObject req = _held_friends.takeFirst();
  const QString from = text_of(req, "from", QStringLiteral("Um jogador"));
  const QString from_id = text_of(req, "from_id");
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("PEDIDO DE AMIZADE"));
  dim->set_meta(QStringLiteral("design_element"), QStringLiteral("dialog_friend_request"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  // The fallback in text_of covers a missing name; an empty one is caught here.
  add_line(body, QStringLiteral("%1 quer ser teu amigo.").arg(from.isEmpty() ? QStringLiteral("Um jogador") : from));
  // Shared by both buttons. It holds copies of the dialog pointer and the sender's id, since the
  // request has already left the queue.
  const auto answer = [this, dim, from_id](bool accept) {
    if (_options.net) {
      _options.net->send(
          protocol::FriendActionRequest{accept ? protocol::msg::FRIEND_ACCEPT : protocol::msg::FRIEND_DECLINE, from_id}
              .to_json());
    }
    if (accept) toast(QStringLiteral("Agora são amigos"));
    ui::Dialogs::close(dim);
    // Deferred, so the next card opens after this button's handler has returned. Three held
    // requests give three cards, one after another.
    call_deferred([this] { show_friend_requests(); });
  };
  auto yes = ui::UIKit::button(QStringLiteral("ACEITAR"), ui::UIKit::GREEN, 72, 26);
  connect(yes.get(), &rt::BaseButton::pressed, this, [answer] { answer(true); });
  body->add_child(std::move(yes));
  auto no = ui::UIKit::button(QStringLiteral("RECUSAR"), ui::UIKit::RED, 64, 24);
  connect(no.get(), &rt::BaseButton::pressed, this, [answer] { answer(false); });
  body->add_child(std::move(no));
  ui::Dialogs::fit(dim);
  _raise_toasts();
}

void App::show_fair_play_notices() {
  if (_held_notices.isEmpty()) return;
  if (_stack.empty() || !top_screen() || _top_is_game_screen()) {
    // Same retry scheme as for friend requests, but silent: no toast tells the player that a
    // notice is waiting.
    if (_notice_wait) return;
    _notice_wait = true;
    create_timer(NOTICE_RETRY_S)->on_timeout([this] {
      _notice_wait = false;
      show_fair_play_notices();
    });
    return;
  }
  // Unlike friend requests, all held notices open in one go. The list is emptied first, so none is
  // shown twice.
  const QList<QJsonObject> notices = std::exchange(_held_notices, {});
  for (const QJsonObject& n : notices) {
    ui::Dialogs::info(this, text_of(n, "title", QStringLiteral("FAIR PLAY PROTECTION")), text_of(n, "message"));
  }
  _raise_toasts();
}

// --- Cards ---------------------------------------------------------------------------

void App::_show_version_warning(const QString& message) {
  // A warning without text has nothing to show, and the card for a retired client takes precedence
  // over this one.
  if (message.isEmpty() || _retired_dlg) return;
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("Atualiza o jogo"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  add_line(body, message);
  auto now_btn = ui::UIKit::button(QStringLiteral("ATUALIZAR AGORA"), ui::UIKit::GREEN, 72, 26);
  connect(now_btn.get(), &rt::BaseButton::pressed, this, [this, dim] {
    ui::Dialogs::close(dim);
    _update->open_download();
  });
  body->add_child(std::move(now_btn));
  auto later = ui::UIKit::button(QStringLiteral("MAIS TARDE"), ui::UIKit::PANEL_LIGHT, 64, 24);
  // The choice is not stored, so the next warning brings the card back.
  connect(later.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(later));
  ui::Dialogs::fit(dim);
  _raise_toasts();
}

void App::_show_invalid_session() {
  // Done before the dialog test, so a repeated error still cuts the connection even when the card
  // is already up.
  if (_options.net) _options.net->disconnect_from_server();
  // _invalid_session_dlg is set at the end of this method, so repeated errors do not pile up
  // cards.
  if (_invalid_session_dlg) return;
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("SESSÃO TERMINADA"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  add_line(body, QStringLiteral("A sessão guardada neste telemóvel já não é válida (por exemplo, a conta foi apagada). "
                                "Entra outra vez: com a tua conta Google voltas ao teu progresso."));
  auto enter = ui::UIKit::button(QStringLiteral("ENTRAR"), ui::UIKit::GREEN, 72, 26);
  connect(enter.get(), &rt::BaseButton::pressed, this, [this, dim] {
    ui::Dialogs::close(dim);
    // Log out before the gate opens, so the gate does not start from the account whose session was
    // refused.
    if (_options.net) _options.net->logout_account();
    show_login_gate();
  });
  body->add_child(std::move(enter));
  ui::Dialogs::fit(dim);
  _invalid_session_dlg = dim;
  _raise_toasts();
}

// Acts only on the codes that concern the whole app; any other code falls through without effect
// here.
void App::_on_server_error(const QJsonObject& msg) {
  const QString code = text_of(msg, "code");
  const QString message = text_of(msg, "message");
  if (code == QLatin1String("banned")) {
    ui::Dialogs::info(this, QStringLiteral("Conta suspensa"), message);
    _raise_toasts();
  } else if (code == QLatin1String("client_retired")) {
    _show_retired(message);
  } else if (code == QLatin1String("in_match") || code == QLatin1String("confirm_required") ||
             code == protocol::err::INVALID_FEEDBACK || code == protocol::err::FEEDBACK_LIMIT) {
    // A refused note arrives after the thank-you: it must not pass for sent.
    // An empty message shows the code, never an empty toast.
    toast(message.isEmpty() ? code : message, ui::UIKit::RED);
  } else if (code == QLatin1String("invalid_session")) {
    _show_invalid_session();
  } else if (code == QLatin1String("client_outdated")) {
    // The wording is fixed and the server's message is not used, unlike for a suspended account.
    ui::Dialogs::info(this, QStringLiteral("Atualização necessária"),
                      QStringLiteral("Esta versão do jogo é antiga demais para jogar online. Atualiza a app."));
    _raise_toasts();
  }
}

// --- Invitations ------------------------------------------------------------------------

void App::show_friend_invite(const QJsonObject& msg) {
  const QString code = text_of(msg, "code");
  // 1. Invite codes are exactly five characters.
  if (code.size() != 5) return;
  const QString from = text_of(msg, "from", QStringLiteral("Um amigo"));
  // text_of returns an empty name as it is, so the fallback is applied a second time here.
  const QString shown = from.isEmpty() ? QStringLiteral("Um amigo") : from;
  const QString from_id = text_of(msg, "from_id");
  const bool by_id = msg.value(QStringLiteral("by_id")).toBool();
  // 2. Over a match only a word, and the invitation is not kept.
  if (_top_is_game_screen()) {
    // Both values go into a single arg call: a name that contains "%2" stays as typed, where
    // chained calls would put the table code into it.
    toast(QStringLiteral("%1 convidou-te para jogar (mesa %2)").arg(shown, code));
    return;
  }
  // 3.
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("CONVITE PARA JOGAR"));
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  add_line(
      body,
      by_id ? QStringLiteral("%1 (ID %2) convida-te para uma mesa privada.").arg(shown, text_of(msg, "from_public_id"))
            : QStringLiteral("%1 convida-te para uma mesa privada.").arg(shown));
  // The expiry timer can outlive the dialog. This pointer turns null when the dialog is destroyed,
  // where the raw one would dangle.
  QPointer<rt::Control> card = dim;
  // The buttons use three pairs: accept is (true, false), refuse is (false, false) and block is
  // (false, true), a refusal that also blocks.
  const auto reply = [this, code, from_id](bool accept, bool block) {
    if (_options.net) {
      _options.net->send(protocol::RoomInviteReplyRequest{code, from_id, accept, block}.to_json());
    }
  };
  // 4.
  auto accept = ui::UIKit::button(QStringLiteral("ACEITAR E ENTRAR"), ui::UIKit::GREEN, 72, 26);
  connect(accept.get(), &rt::BaseButton::pressed, this, [this, dim, reply, code] {
    ui::Dialogs::close(dim);
    // The reply is sent before the screen opens, so it goes out ahead of any request that the
    // screen makes to join.
    reply(true, false);
    // Joining the table by its code comes with the private-table screen.
    open_screen(QStringLiteral("friends"), {{"join_code", code}});
  });
  body->add_child(std::move(accept));
  // 5.
  auto refuse = ui::UIKit::button(by_id ? QStringLiteral("RECUSAR") : QStringLiteral("AGORA NÃO"),
                                  ui::UIKit::PANEL_LIGHT, 64, 24);
  // Refusing tells the server, whereas letting the card expire does not.
  connect(refuse.get(), &rt::BaseButton::pressed, this, [dim, reply] {
    ui::Dialogs::close(dim);
    reply(false, false);
  });
  body->add_child(std::move(refuse));
  // 6. Invitations by number can be blocked, and expire.
  if (by_id) {
    auto block = ui::UIKit::button(QStringLiteral("NÃO ACEITAR CONVITES DESTA PESSOA"), ui::UIKit::RED, 64, 22);
    connect(block.get(), &rt::BaseButton::pressed, this, [this, dim, reply, shown] {
      ui::Dialogs::close(dim);
      reply(false, true);
      toast(QStringLiteral("Já não recebes convites de %1").arg(shown));
    });
    body->add_child(std::move(block));
    // In seconds; a message without the field gives the card 60.
    const double expires = msg.value(QStringLiteral("expires_in")).toDouble(60);
    // An unanswered expiry sends nothing.
    create_timer(expires)->on_timeout([card] {
      // The card may be gone, or answered and hidden but not yet destroyed; in both cases there is
      // nothing left to close.
      if (card && card->is_visible()) ui::Dialogs::close(card);
    });
  }
  ui::Dialogs::fit(dim);
  // The dialog opened after the toast layer was placed, so the toasts are lifted above it again.
  _raise_toasts();
  // 7.
  AudioManager::click();
}

}  // namespace zbk
