/*
 * Shows either the list of tournaments or the detail of one, both in the same column under a
 * shared status line. `tournament_id` says which: empty means the list, otherwise it names the
 * tournament whose records are accepted. Requests go out through _send and the answers come back
 * through on_message, which rebuilds the list or hands a record to _on_update. A record is kept
 * whole in `_view`, and the pure functions at the top turn it into texts, buttons and seat lines.
 * Countdowns run between records on a clock that process() advances, measured from the moment the
 * record arrived.
 */
#include "ui/screens/tournament/tournament_screen.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "core/invite_code.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/tournament_keys.h"
#include "protocol/tournament_requests.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/clipboard.h"
#include "services/settings.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;
namespace tkey = protocol::tkey;

// Ids may come as numbers or as strings; both become text here, so 7 and "7" compare equal. A
// missing key, null, a boolean or an object gives an empty string.
QString text_of(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return QString::number(v.toInteger());
  return v.toString();
}

}  // namespace

// --- Pure rules --------------------------------------------------------------------

QString TournamentScreen::status_text(const QString& status) {
  // A status that is not in the table is shown as the server sent it, so a new one appears raw
  // instead of leaving a gap.
  static const QHash<QString, QString> texts = {
      {QStringLiteral("REGISTRATION"), QStringLiteral("Inscrições abertas")},
      {QStringLiteral("CHECK_IN"), QStringLiteral("Confirmação de presença")},
      {QStringLiteral("RUNNING"), QStringLiteral("A decorrer")},
      {QStringLiteral("FINISHED"), QStringLiteral("Terminado")},
      {QStringLiteral("CANCELLED"), QStringLiteral("Cancelado")},
  };
  return texts.value(status, status);
}

QString TournamentScreen::table_text(const QString& status) {
  // These are the states of a single table, not of the tournament; "FINISHED" occurs in both sets
  // with a different wording. Unknown states pass through unchanged.
  static const QHash<QString, QString> texts = {
      {QStringLiteral("WAITING"), QStringLiteral("À espera das mesas anteriores")},
      {QStringLiteral("RESTING"), QStringLiteral("Pausa dos apurados")},
      {QStringLiteral("READY_CHECK"), QStringLiteral("A confirmar presenças")},
      {QStringLiteral("COUNTDOWN"), QStringLiteral("Começa já")},
      {QStringLiteral("PLAYING"), QStringLiteral("A jogar")},
      {QStringLiteral("FINISHED"), QStringLiteral("Terminada")},
      {QStringLiteral("INTERRUPTED"), QStringLiteral("Vai recomeçar")},
  };
  return texts.value(status, status);
}

// An empty result means that the error does not concern this screen and is not toasted. For its
// own errors the server's message comes first, then the text known here, then a general sentence
// with the code in it.
QString TournamentScreen::error_toast(const QJsonObject& error) {
  const QString code = text_of(error, field::CODE);
  static const QStringList others = {protocol::err::NOT_ORGANIZER, protocol::err::IN_TOURNAMENT,
                                     protocol::err::WATCH_UNAVAILABLE, protocol::err::WATCH_FORBIDDEN};
  // Codes are accepted by the prefix "tournament" or by being in the list. A code without that
  // prefix must be added to `others`, or its text in the table below is never reached.
  if (!code.startsWith(QLatin1String("tournament")) && !others.contains(code)) return {};
  const QString message = text_of(error, field::MESSAGE);
  if (!message.isEmpty()) return message;
  static const QHash<QString, QString> texts = {
      {QStringLiteral("tournament_full"), QStringLiteral("Torneio cheio.")},
      {QStringLiteral("tournament_closed"), QStringLiteral("As inscrições estão fechadas.")},
      {QStringLiteral("not_organizer"), QStringLiteral("Só o organizador pode fazer isto.")},
      {QStringLiteral("tournament_locked"), QStringLiteral("O torneio já começou.")},
      {QStringLiteral("watch_forbidden"), QStringLiteral("Este torneio é privado: só os participantes assistem.")},
      {QStringLiteral("tournament_update_required"), QStringLiteral("Atualiza o jogo para jogar torneios.")},
  };
  return texts.value(code, QStringLiteral("Não foi possível. (%1)").arg(code));
}

QString TournamentScreen::code_from_text(const QString& text) {
  const QString alphabet = QString::fromLatin1(InviteCode::CODE_CHARS);
  // A character class of the code alphabet; both patterns below repeat it six times.
  const QString chars = QStringLiteral("[%1]").arg(alphabet);
  // The app's own invite names its code on a line of its own; a word of the
  // tournament's name ("GRANDE") would otherwise come first.
  static const QRegularExpression own(
      QStringLiteral("Código do torneio:\\s*(%1{6})(?![%2])").arg(chars, alphabet),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
  // The labelled form is tried first and ignores case, so the result is put in upper case. The
  // lookahead after the six characters rejects a longer run instead of cutting its first six out.
  const QRegularExpressionMatch m = own.match(text);
  if (m.hasMatch()) return m.captured(1).toUpper();
  // The first standalone run of exactly six code characters.
  static const QRegularExpression word(QStringLiteral("(?<![\\w])(%1{6})(?![\\w])").arg(chars),
                                       QRegularExpression::UseUnicodePropertiesOption);
  // The text is put in upper case first, so a code typed in small letters is found too. Letters,
  // digits or underscores on either side rule a match out, accented letters included; hence no
  // piece of a longer word is taken. Among several candidates the first wins.
  const QRegularExpressionMatch w = word.match(text.toUpper());
  return w.hasMatch() ? w.captured(1) : QString();
}

QString TournamentScreen::invite_text(const QString& name, const QString& code) {
  // The label "Código do torneio:" must stay the same as in code_from_text, which looks for it
  // when the invitation is pasted back. The name and the code are filled into separate strings, so
  // a "%1" inside a name stays as it is.
  return QStringList{QStringLiteral("🏆 Vem jogar o torneio \"%1\" no Zembrik!").arg(name), QString(),
                     QStringLiteral("Código do torneio: %1").arg(code), QString(),
                     QStringLiteral("Abre o jogo → TORNEIOS → ENTRAR COM CÓDIGO.")}
      .join(QLatin1Char('\n'));
}

qint64 TournamentScreen::remaining_ms(const QJsonObject& record, const QString& key, qint64 elapsed_ms) {
  // The record holds the time left when it was received, and `elapsed_ms` is its age. With 30000
  // in the record and an age of 12500, 17500 remain; at an age of 40000 the result is 0. A
  // negative age counts as none, and a missing key as no time left.
  const qint64 value = static_cast<qint64>(record.value(key).toDouble(0));
  return std::max<qint64>(0, value - std::max<qint64>(0, elapsed_ms));
}

int TournamentScreen::seconds_up(qint64 ms) {
  // Rounds up, so a countdown shows 0 only once the time is over: 1 ms and 1000 ms give 1, 1001 ms
  // gives 2.
  if (ms <= 0) return 0;
  return static_cast<int>((ms + 999) / 1000);
}

// Searches all rounds for the table named in the view. The rounds are an array of arrays of
// tables. An empty object means that the player has no table, or that the named one is not in the
// record; callers test for that.
QJsonObject TournamentScreen::own_table(const QJsonObject& view) {
  const QString mine = text_of(view, tkey::MY_TABLE);
  if (mine.isEmpty()) return {};
  for (const QJsonValue& round : view.value(tkey::ROUNDS).toArray()) {
    for (const QJsonValue& t : round.toArray()) {
      const QJsonObject table = t.toObject();
      if (text_of(table, field::ID) == mine) return table;
    }
  }
  return {};
}

// Builds the status line from the record and its age alone, so it can be drawn again at any time
// without asking the server. In the presence check, with 17500 ms left, it reads "Confirmação de
// presença · 5/8 jogadores · público · confirma em 18 s".
QString TournamentScreen::status_line(const QJsonObject& view, qint64 elapsed_ms) {
  const QString status = text_of(view, tkey::STATUS);
  QStringList parts;
  // 1. Status, places and openness.
  parts << status_text(status);
  parts << QStringLiteral("%1/%2 jogadores")
               .arg(view.value(tkey::REGISTERED).toInt(0))
               .arg(view.value(tkey::SIZE).toInt(0));
  parts << (view.value(tkey::PUBLIC).toBool(false) ? QStringLiteral("público") : QStringLiteral("privado"));
  // 2. The presence check.
  if (status == QLatin1String("CHECK_IN")) {
    parts << QStringLiteral("confirma em %1 s").arg(seconds_up(remaining_ms(view, tkey::CHECKIN_IN_MS, elapsed_ms)));
    if (view.value(tkey::CHECKED).toBool(false)) parts << QStringLiteral("presença confirmada ✔");
  }
  // 3. The player's part while it runs.
  if (status == QLatin1String("RUNNING")) {
    // A missing flag counts as being out of play, so someone who only looks on gets this text as
    // well.
    if (!view.value(tkey::STILL_IN).toBool(false)) {
      parts << QStringLiteral("já não estás em jogo: podes assistir às mesas");
    } else {
      const QJsonObject table = own_table(view);
      if (!table.isEmpty()) {
        // The pause is counted down here while the table's state comes from the record. Once the
        // countdown reaches zero and no newer record has come, the table's own state text takes
        // its place.
        const qint64 rest = remaining_ms(view, tkey::REST_IN_MS, elapsed_ms);
        const QString table_status = text_of(table, tkey::STATUS);
        if (table_status == QLatin1String("RESTING") && rest > 0) {
          parts << QStringLiteral("pausa: %1 s").arg(seconds_up(rest));
        } else {
          parts << QStringLiteral("a tua mesa %1: %2").arg(text_of(table, field::ID), table_text(table_status));
        }
      }
    }
  }
  // 4. The podium.
  if (status == QLatin1String("FINISHED")) {
    const QJsonObject podium = view.value(tkey::PODIUM).toObject();
    // Finds the nickname behind an id in the record's player list. An empty id or a player not
    // listed gives a dash, so the line still reads well without a runner-up.
    const auto nickname = [&view](const QString& id) {
      if (!id.isEmpty()) {
        for (const QJsonValue& p : view.value(tkey::PLAYERS).toArray()) {
          const QJsonObject player = p.toObject();
          if (text_of(player, field::PLAYER_ID) == id) return text_of(player, field::NICKNAME);
        }
      }
      return QStringLiteral("—");
    };
    // Both names go into one arg() call: with two calls, a "%2" inside the first nickname would be
    // taken for the second placeholder.
    parts << QStringLiteral("campeão: %1 · vice: %2")
                 .arg(nickname(text_of(podium, tkey::CHAMPION)), nickname(text_of(podium, tkey::RUNNER_UP)));
  }
  return parts.join(QStringLiteral(" · "));
}

QString TournamentScreen::list_line(const QJsonObject& entry) {
  // A complete line reads "Inscrições abertas · 5/8 jogadores · público · inscrito". The last part
  // brings its own separator, so nothing trails when the player is not registered.
  return QStringLiteral("%1 · %2/%3 jogadores · %4%5")
      .arg(status_text(text_of(entry, tkey::STATUS)))
      .arg(entry.value(tkey::REGISTERED).toInt(0))
      .arg(entry.value(tkey::SIZE).toInt(0))
      .arg(entry.value(tkey::PUBLIC).toBool(false) ? QStringLiteral("público") : QStringLiteral("privado"),
           entry.value(tkey::JOINED).toBool(false) ? QStringLiteral(" · inscrito") : QString());
}

// Works out the buttons from the record; their order here is the order of the result. `me` serves
// only to see whether the player has already confirmed at the table. An organizer who is
// registered gets SAIR, INICIAR and CANCELAR while registration is open.
QList<TournamentScreen::Action> TournamentScreen::actions(const QJsonObject& view, const QString& me) {
  QList<Action> out;
  const QString status = text_of(view, tkey::STATUS);
  const bool organizer = view.value(tkey::IS_ORGANIZER).toBool(false);
  const bool joined = view.value(tkey::JOINED).toBool(false);
  if (status == QLatin1String("REGISTRATION")) {
    if (!joined) {
      out << Action{QStringLiteral("INSCREVER-ME"), msg::TOURNAMENT_REGISTER, UIKit::GOLD, QString()};
    } else {
      out << Action{QStringLiteral("SAIR"), msg::TOURNAMENT_UNREGISTER, UIKit::PANEL_LIGHT, QString()};
    }
    if (organizer) out << Action{QStringLiteral("INICIAR"), msg::TOURNAMENT_START, UIKit::GREEN, QString()};
  }
  // Cancelling stays possible through the presence check, whereas starting is offered only during
  // registration.
  if (organizer && (status == QLatin1String("REGISTRATION") || status == QLatin1String("CHECK_IN"))) {
    out << Action{QStringLiteral("CANCELAR"), msg::TOURNAMENT_CANCEL, UIKit::RED, QString()};
  }
  if (status == QLatin1String("CHECK_IN") && joined && !view.value(tkey::CHECKED).toBool(false)) {
    out << Action{QStringLiteral("ESTOU PRESENTE"), msg::TOURNAMENT_CHECKIN, UIKit::GOLD, QString()};
  }
  // The table buttons depend on the table's own state and not on that of the tournament.
  const QJsonObject table = own_table(view);
  if (!table.isEmpty()) {
    const QString table_status = text_of(table, tkey::STATUS);
    // An unknown own id never counts as confirmed, so the button is still offered in that case.
    bool ready = false;
    for (const QJsonValue& v : table.value(tkey::READY).toArray())
      ready = ready || (!me.isEmpty() && v.toString() == me);
    if (table_status == QLatin1String("READY_CHECK") && !ready) {
      out << Action{QStringLiteral("IR PARA A MINHA MESA"), msg::TOURNAMENT_READY, UIKit::GOLD, QString()};
    }
    // Going back to a running match sends the same message as confirming presence; only the label
    // differs.
    if (table_status == QLatin1String("PLAYING") && view.value(tkey::STILL_IN).toBool(false)) {
      out << Action{QStringLiteral("VOLTAR À MINHA MESA"), msg::TOURNAMENT_READY, UIKit::GOLD, QString()};
    }
  }
  return out;
}

// Gives one line per seat, in the order of the players. The flag is true for the placeholder of a
// table without players and for those who did not qualify.
QList<TournamentScreen::SeatLine> TournamentScreen::seat_lines(const QJsonObject& table, bool final_round) {
  QList<SeatLine> out;
  const QJsonArray players = table.value(tkey::PLAYERS).toArray();
  if (players.isEmpty()) {
    out << SeatLine{QStringLiteral("—"), true};
    return out;
  }
  const QJsonObject result = table.value(tkey::RESULT).toObject();
  QStringList qualified;
  for (const QJsonValue& v : result.value(tkey::QUALIFIED).toArray()) qualified << v.toString();
  // Without a result nobody has won or lost yet, so the names stand without a mark.
  const bool decided = !result.isEmpty();
  for (const QJsonValue& v : players) {
    const QJsonObject p = v.toObject();
    const QString name = text_of(p, field::NICKNAME);
    if (!decided) {
      out << SeatLine{name, false};
      continue;
    }
    // The position in the list of qualified players is also the place. With ["b", "a"] in the
    // final, b gets the trophy and a the silver medal; in an earlier round both get a tick. A
    // player not in the list has -1 and counts as eliminated.
    const int place = static_cast<int>(qualified.indexOf(text_of(p, field::PLAYER_ID)));
    if (place < 0) {
      out << SeatLine{QStringLiteral("✖ ") + name, true};
    } else if (final_round) {
      out << SeatLine{(place == 0 ? QStringLiteral("🏆 ") : QStringLiteral("🥈 ")) + name, false};
    } else {
      out << SeatLine{QStringLiteral("✔ ") + name, false};
    }
  }
  return out;
}

QStringList TournamentScreen::audit_lines(const QJsonObject& view) {
  QStringList out;
  // The commitment is shown from the start, and the seed only once the record carries a draw. Both
  // are cut to 16 characters for display.
  out << QStringLiteral("Sorteio verificável · compromisso: %1…").arg(text_of(view, tkey::SEED_HASH).left(16));
  const QJsonObject draw = view.value(tkey::DRAW).toObject();
  if (!draw.isEmpty()) {
    out << QStringLiteral("semente revelada: %1…  (sha256 da semente = compromisso)")
               .arg(text_of(draw, tkey::SEED).left(16));
  }
  return out;
}

double TournamentScreen::stepped_zoom(double zoom, int direction) {
  // Only the sign of `direction` matters: negative zooms out, zero and positive zoom in by one
  // step.
  const double next = zoom + ZOOM_STEP * (direction < 0 ? -1 : 1);
  // Rounded to the step's hundredths, so repeated steps land on the bounds exactly.
  return std::clamp(std::round(next * 100.0) / 100.0, ZOOM_MIN, ZOOM_MAX);
}

// --- Services ----------------------------------------------------------------------

TournamentScreen::TournamentScreen() {
  set_name(QStringLiteral("TournamentScreen"));
  // process() has to run on every frame, since it advances the clock behind the countdowns.
  set_process(true);
}

TournamentScreen::~TournamentScreen() = default;

App* TournamentScreen::_app() const {
  // Null when the host of this screen is not an App; callers have to allow for that.
  return dynamic_cast<App*>(app);
}

PlayerConnection* TournamentScreen::_net() const {
  // A connection given to the screen goes before the process-wide one.
  return services.connection ? services.connection : NetworkManager::instance();
}

Clipboard& TournamentScreen::_clipboard() const {
  return clipboard ? *clipboard : Clipboard::instance();
}

bool TournamentScreen::_online() const {
  // A check set from outside replaces the connection's own state entirely.
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

QString TournamentScreen::_my_id() const {
  // The id of the connection comes first; the one in the settings serves until the connection
  // knows its account. Empty when neither is available.
  if (PlayerConnection* n = _net(); n && !n->account_id().isEmpty()) return n->account_id();
  Settings* s = resolved_services().settings;
  return s ? s->get_value(QStringLiteral("player_id")).toString() : QString();
}

bool TournamentScreen::_send(const QJsonObject& m) {
  PlayerConnection* n = _net();
  // False without a connection, as well as when the connection reports that it did not send.
  return n && n->send(m);
}

void TournamentScreen::_toast(const QString& text, bool red) {
  // The shell remembered on entering the tree stands in when `app` gives none; with neither the
  // toast is dropped.
  App* a = _app() ? _app() : _shell.data();
  if (a) a->toast(text, red ? UIKit::RED : UIKit::GREEN);
}

// --- Build -------------------------------------------------------------------------

void TournamentScreen::enter_tree() {
  ui::Screen::enter_tree();
  if (App* a = _app()) _shell = a;
  // The parts and the listeners are made once. A second pass would add another set of both, and
  // each message would then be handled twice.
  if (_built) return;
  _built = true;
  _build();
}

void TournamentScreen::exit_tree() {
  // Leaving the screen ends the open tournament's subscription.
  _unsubscribe();
  ui::Screen::exit_tree();
}

// The order matters: the parts exist before the listeners are registered, and show_list comes last
// because it needs the status line and both boxes.
void TournamentScreen::_build() {
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  auto status = UIKit::label(QString(), 22, UIKit::MUTED);
  status->set_name(QStringLiteral("TournamentStatus"));
  status->set_autowrap(true);
  status->set_auto_translate(false);  // names and counts of the record
  _status = column->add_child(std::move(status));
  auto list = UIKit::vbox(14);
  list->set_name(QStringLiteral("TournamentList"));
  list->set_size_flags_vertical(SIZE_EXPAND_FILL);
  _list_box = column->add_child(std::move(list));
  auto detail = UIKit::vbox(12);
  detail->set_name(QStringLiteral("TournamentDetail"));
  detail->set_size_flags_vertical(SIZE_EXPAND_FILL);
  // The list and the detail share the column, and only one of them is visible at a time.
  detail->hide();
  _detail_box = column->add_child(std::move(detail));
  if (PlayerConnection* n = _net()) {
    n->listen(this, [this](const QJsonObject& m) { on_message(m); });
    // Each change of the connection that leaves it online asks again for what is on screen; going
    // offline leaves the last content standing.
    n->listen_status(this, [this](int) {
      if (_online()) _request_again();
    });
  }
  show_list();
}

void TournamentScreen::_request_again() {
  // An open tournament is asked for by its id, which also brings its record up to date after a
  // break; otherwise the list is loaded anew.
  if (!tournament_id.isEmpty()) {
    _send(protocol::TournamentActionRequest{msg::TOURNAMENT_GET, tournament_id}.to_json());
  } else {
    show_list();
  }
}

void TournamentScreen::_unsubscribe() {
  // Does nothing while the list is shown. The id is left in place, so the caller clears or
  // replaces it afterwards.
  if (tournament_id.isEmpty()) return;
  _send(protocol::TournamentActionRequest{msg::TOURNAMENT_UNSUBSCRIBE, tournament_id}.to_json());
}

// --- The list ----------------------------------------------------------------------

void TournamentScreen::show_list() {
  // Has to come before the id is cleared, since the message is built from it.
  _unsubscribe();
  tournament_id.clear();
  // With an empty view process() stops refreshing, so an old countdown cannot overwrite the status
  // of the list.
  _view = QJsonObject();
  if (_detail_box) _detail_box->hide();
  if (_list_box) _list_box->show();
  if (!_status) return;
  // Nothing is asked while offline; the status listener set up in _build calls this again once the
  // connection is back.
  if (!_online()) {
    _set_status(QString::fromUtf8(OFFLINE_TEXT));
    return;
  }
  _set_status(QStringLiteral("A carregar…"));
  _send(protocol::TournamentListRequest{}.to_json());
}

void TournamentScreen::_draw_list(const QJsonArray& tournaments) {
  // The content is rebuilt in full with each list reply, the code field and the buttons included.
  if (!_list_box) return;
  for (rt::Node* c : _list_box->children()) c->queue_free();
  // 1. The status.
  _set_status(tournaments.isEmpty() ? QString::fromUtf8(EMPTY_TEXT) : QString());
  // 2. The join by code.
  _list_box->add_child(UIKit::label(QStringLiteral("ENTRAR COM CÓDIGO"), 22, UIKit::MUTED, UIKit::bold_font()));
  auto row = UIKit::hbox(12);
  auto field = std::make_unique<rt::LineEdit>();
  field->set_name(QStringLiteral("TournamentCode"));
  field->set_placeholder(QStringLiteral("CÓDIGO"));
  field->set_max_length(CODE_LENGTH);
  field->set_alignment(rt::HAlign::CENTER);
  field->add_theme_font_override(QStringLiteral("font"), UIKit::title_font());
  field->add_theme_font_size_override(QStringLiteral("font_size"), 38);
  field->set_custom_minimum_size(QSizeF(0, 72));
  field->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  field->set_input_filter([](const QString& s) { return s.toUpper(); });
  connect(field.get(), &rt::TextInput::text_changed, this, [this](const QString& t) {
    // The pointer is set only after the field has joined the row, further down, so a change before
    // that is ignored.
    if (!_code_field) return;
    const QString up = t.toUpper();
    // set_text can raise this signal again. The second pass finds the text already in upper case
    // and ends there. The caret goes to the end.
    if (up != t) {
      _code_field->set_text(up);
      _code_field->set_caret(static_cast<int>(up.size()));
    }
  });
  // Submitting the field and pressing ENTRAR take the same way through join_code.
  connect(field.get(), &rt::TextInput::text_submitted, this, [this](const QString& t) { join_code(t); });
  _code_field = row->add_child(std::move(field));
  auto paste = UIKit::button(QStringLiteral("COLAR"), UIKit::PANEL_LIGHT, 72, 24, QStringLiteral("paste"));
  paste->set_custom_minimum_size(QSizeF(170, 0));
  connect(paste.get(), &rt::BaseButton::pressed, this, [this] { paste_code(); });
  row->add_child(std::move(paste));
  auto enter = UIKit::button(QStringLiteral("ENTRAR"), UIKit::GREEN, 72, 24, QStringLiteral("code"));
  enter->set_custom_minimum_size(QSizeF(190, 0));
  connect(enter.get(), &rt::BaseButton::pressed, this, [this] {
    if (_code_field) join_code(_code_field->text());
  });
  row->add_child(std::move(enter));
  _list_box->add_child(std::move(row));
  // 3. Creation, for those allowed.
  if (_can_create) {
    // The permission comes with each list reply, so the button follows the server's latest word.
    auto create = UIKit::button(QStringLiteral("CRIAR TORNEIO"), UIKit::GOLD, 76, 28, QStringLiteral("plus"));
    connect(create.get(), &rt::BaseButton::pressed, this, [this] { open_create_dialog(); });
    _list_box->add_child(std::move(create));
  }
  // 4. One card per tournament, as received (newest first).
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("TournamentCards"));
  // Scrolling is vertical only: the cards take the width available and long texts are wrapped or
  // cut.
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto cards = UIKit::vbox(12);
  cards->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  for (const QJsonValue& v : tournaments) {
    const QJsonObject t = v.toObject();
    auto card = UIKit::panel(UIKit::PANEL, 20, 18);
    card->set_name(QStringLiteral("TournamentCard"));
    auto line = UIKit::hbox(14);
    auto texts = UIKit::vbox(2);
    texts->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    auto name = UIKit::label(text_of(t, field::NAME), 26, UIKit::TEXT, UIKit::bold_font(), rt::HAlign::LEFT);
    name->set_auto_translate(false);
    name->set_ellipsis(true);
    name->set_clip_text(true);
    texts->add_child(std::move(name));
    auto info = UIKit::label(list_line(t), 20, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
    info->set_auto_translate(false);
    info->set_autowrap(true);
    texts->add_child(std::move(info));
    auto organizer = UIKit::label(QStringLiteral("Organizador: ") + text_of(t, tkey::ORGANIZER_NAME), 20, UIKit::MUTED,
                                  std::nullopt, rt::HAlign::LEFT);
    organizer->set_auto_translate(false);
    organizer->set_ellipsis(true);
    organizer->set_clip_text(true);
    texts->add_child(std::move(organizer));
    line->add_child(std::move(texts));
    auto open = UIKit::button(QStringLiteral("ABRIR"), UIKit::BLUE, 60, 22);
    open->set_custom_minimum_size(QSizeF(150, 0));
    open->set_size_flags_vertical(SIZE_SHRINK_CENTER);
    // The button keeps its own copy of the id, because the record lives only for this turn of the
    // loop.
    const QString id = text_of(t, field::ID);
    connect(open.get(), &rt::BaseButton::pressed, this, [this, id] { open_tournament(id); });
    line->add_child(std::move(open));
    card->add_child(std::move(line));
    cards->add_child(std::move(card));
  }
  scroll->add_child(std::move(cards));
  _list_box->add_child(std::move(scroll));
}

// --- Opening and joining -----------------------------------------------------------

void TournamentScreen::open_tournament(const QString& id) {
  if (id.isEmpty()) return;
  // Leaves the former tournament first, while its id is still known. Opening the same one again
  // keeps its subscription.
  if (!tournament_id.isEmpty() && tournament_id != id) _unsubscribe();
  if (tournament_id != id) {
    // Another tournament's detail is not shown while this one's record is on its way.
    _view = QJsonObject();
    if (_detail_box) {
      for (rt::Node* c : _detail_box->children()) c->queue_free();
    }
  }
  // Set before the request, since _on_update drops each record whose id is not this one.
  tournament_id = id;
  if (_list_box) _list_box->hide();
  if (_detail_box) _detail_box->show();
  _send(protocol::TournamentActionRequest{msg::TOURNAMENT_GET, id}.to_json());
}

void TournamentScreen::join_code(const QString& text) {
  const QString code = text.trimmed().toUpper();
  // Counts whole characters rather than UTF-16 units. Only the length is checked here; whether
  // such a code exists is for the server to say.
  if (code.toUcs4().size() != CODE_LENGTH) {
    _toast(QString::fromUtf8(BAD_CODE_TOAST));
    return;
  }
  // Noted before sending, so that an immediate answer already finds the pending join. It ends with
  // the record of this code or with a tournament error.
  _joining = true;
  _join_sent = code;
  _send(protocol::TournamentJoinCodeRequest{code}.to_json());
}

void TournamentScreen::paste_code() {
  // The clipboard may answer after this screen is gone; the guarded pointer then turns the answer
  // into nothing.
  QPointer<TournamentScreen> self = this;
  _clipboard().read_text([self](const QString& text) {
    if (self) self->apply_pasted(text);
  });
}

void TournamentScreen::apply_pasted(const QString& text) {
  // Pasting only fills the field. Joining stays a separate press, so the player sees which code
  // was found in the text.
  const QString code = code_from_text(text);
  if (code.isEmpty()) {
    _toast(QStringLiteral("Não encontrei um código de torneio no que copiaste"));
    return;
  }
  if (_code_field) {
    _code_field->set_text(code);
    _code_field->set_caret(static_cast<int>(code.size()));
  }
  _toast(QStringLiteral("Código colado: carrega em ENTRAR"), false);
}

// --- Messages ----------------------------------------------------------------------

void TournamentScreen::_on_update(const QJsonObject& record) {
  const QString id = text_of(record, field::ID);
  // A pending join takes only the record of the code it sent: the server also
  // pushes the records of every other tournament the player is in.
  if (_joining && !id.isEmpty() && text_of(record, field::CODE).toUpper() == _join_sent) {
    _joining = false;
    _join_sent.clear();
    // The former tournament is left before its id is overwritten, as _unsubscribe works on the
    // current one.
    if (!tournament_id.isEmpty() && tournament_id != id) _unsubscribe();
    tournament_id = id;
    if (_list_box) _list_box->hide();
    if (_detail_box) _detail_box->show();
  }
  // Records of other tournaments end here. After a matching join the id has just been set, so that
  // record passes.
  if (id.isEmpty() || id != tournament_id) return;
  _view = record;
  // The starting point of the countdowns. If a record with 30000 ms left arrives at clock 40000,
  // then at 52500 it is 12500 old, 17500 remain and the line shows 18 s.
  _received_at = _clock_ms;
  _draw_detail();
}

void TournamentScreen::on_message(const QJsonObject& m) {
  const QString type = m.value(field::TYPE).toString();
  if (type == msg::TOURNAMENT_LIST) {
    // A reply without sizes keeps the ones known before; entries that are not numbers are skipped.
    if (m.contains(tkey::SIZES)) {
      _sizes.clear();
      for (const QJsonValue& v : m.value(tkey::SIZES).toArray()) {
        if (v.isDouble()) _sizes << v.toInt();
      }
    }
    // Taken over even when the list is not drawn because a tournament is open.
    _can_create = m.value(tkey::CAN_CREATE).toBool(false);
    // A late list reply does not cover an open tournament.
    if (tournament_id.isEmpty()) _draw_list(m.value(tkey::TOURNAMENTS).toArray());
  } else if (type == msg::TOURNAMENT_CREATED) {
    // A tournament just created is opened at once, which also leaves any other that was open.
    open_tournament(text_of(m, field::ID));
  } else if (type == msg::TOURNAMENT_UPDATE) {
    _on_update(m.value(tkey::TOURNAMENT).toObject());
  } else if (type == msg::TOURNAMENT_CANCELLED || type == msg::TOURNAMENT_FINISHED ||
             type == msg::TOURNAMENT_QUALIFIED || type == msg::TOURNAMENT_ELIMINATED) {
    // These notices are not worked into the view. The full record is asked for instead, and only
    // when the notice concerns the open tournament.
    if (!tournament_id.isEmpty() && text_of(m, field::ID) == tournament_id) {
      _send(protocol::TournamentActionRequest{msg::TOURNAMENT_GET, tournament_id}.to_json());
    }
  } else if (type == msg::ERROR) {
    const QString code = text_of(m, field::CODE);
    // A refused join must not stay pending: a later record with that code would otherwise open its
    // tournament without a request. Errors of other kinds leave the join waiting.
    if (code.startsWith(QLatin1String("tournament"))) {
      _joining = false;
      _join_sent.clear();
    }
    // Also while another screen lies above: the refusal may answer a request made there.
    const QString toast = error_toast(m);
    if (!toast.isEmpty()) _toast(toast);
  }
}

// --- Frame -------------------------------------------------------------------------

void TournamentScreen::process(double dt) {
  // The clock also runs while the list is shown, so the age of a record stays right however long
  // the detail is hidden.
  _clock_ms += static_cast<qint64>(std::llround(dt * 1000.0));
  if (!_detail_box || !_detail_box->is_visible() || _view.isEmpty()) {
    // Starting from zero gives the detail a full interval before its first refresh when it is
    // shown again.
    _refresh = 0;
    return;
  }
  _refresh += dt;
  if (_refresh >= STATUS_REFRESH_S) {
    _refresh = 0;
    redraw_status();
  }
}

void TournamentScreen::redraw_status() {
  // Without a record the status line belongs to the list and its messages, and is left alone.
  if (!_view.isEmpty()) _set_status(status_line(_view, _clock_ms - _received_at));
}

void TournamentScreen::_set_status(const QString& text) {
  // The line is built in _build and may be missing before that or after it was deleted; the text
  // is then dropped.
  if (!_status) return;
  _status->set_text(text);
  // An empty line takes no room above the boxes.
  _status->set_visible(!text.isEmpty());
}

}  // namespace zbk
