// The creation dialog, and the tournament pushes the shell shows wherever
// the player is: the presence check and the table call as modals that wait
// for their answer, the toasts of a qualification, an elimination or a
// cancellation, and the two dialogs of the end.
#include <QJsonArray>

#include "kit/dialogs.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/tournament_keys.h"
#include "protocol/tournament_requests.h"
#include "runtime/box_container.h"
#include "runtime/check_button.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/player_connection.h"
#include "services/settings.h"
#include "ui/screens/tournament/tournament_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;
namespace tkey = protocol::tkey;

// Ids and table numbers may arrive as a JSON number or as a string, and both come out as text: 7
// and "7" read the same. A missing key, a null, a bool or an array gives an empty string, and a
// number with a fraction gives "0", since toInteger() then falls back to its default.
QString text_of(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return QString::number(v.toInteger());
  return v.toString();
}

// A line of a dialog: the name in it is a peer's, drawn as plain text.
void add_line(rt::BoxContainer* body, const QString& text) {
  auto l = UIKit::label(text, 24);
  // Auto-translation is off so that a nickname or tournament name that happens to equal a
  // translation key is still shown as it was sent.
  l->set_auto_translate(false);
  l->set_autowrap(true);
  body->add_child(std::move(l));
}

// Seconds of a millisecond value, truncated.
qint64 whole_seconds(const QJsonObject& m, const QString& key) {
  // A missing or non-numeric value counts as 0. 29999 ms gives 29, so the text does not announce
  // more time than the message granted.
  return static_cast<qint64>(m.value(key).toDouble(0)) / 1000;
}

}  // namespace

// --- Creation ----------------------------------------------------------------------

void TournamentScreen::open_create_dialog() {
  // The dialog hangs on the app when the screen has one and on the screen itself otherwise. The
  // cast gives both branches of the conditional the same type.
  rt::Node* parent = _app() ? static_cast<rt::Node*>(_app()) : this;
  // Only its buttons close it: a stray tap beside it keeps what was typed.
  rt::Control* dim = ui::Dialogs::modal(parent, QStringLiteral("CRIAR TORNEIO"), false);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  struct Choice {
    int size = 16;
    bool is_public = false;
    bool play = true;
  };
  // The lambdas below each hold a copy of this pointer, so the choices outlive this function and
  // go away with the last connection that uses them. The name is not kept here; it is read from
  // its field when the create button is pressed.
  auto choice = std::make_shared<Choice>();
  // The first offered size is preselected. The 16 used for an empty list has to match the single
  // caption added further down, or the row would start with no choice marked.
  choice->size = _sizes.isEmpty() ? 16 : _sizes.first();
  auto name = std::make_unique<rt::LineEdit>();
  name->set_name(QStringLiteral("TournamentName"));
  name->set_placeholder(QStringLiteral("Nome do torneio"));
  name->set_max_length(NAME_CHARS);
  name->set_custom_minimum_size(QSizeF(0, 64));
  name->add_theme_font_size_override(QStringLiteral("font_size"), 26);
  // add_child takes the field over and hands back a plain pointer. The QPointer turns null if the
  // field is destroyed first, and the create button then sends an empty name.
  QPointer<rt::LineEdit> name_field = body->add_child(std::move(name));
  auto players = UIKit::label(QStringLiteral("Jogadores (mesas de 4, avançam os 2 primeiros)"), 20, UIKit::MUTED);
  players->set_autowrap(true);
  body->add_child(std::move(players));
  QStringList captions;
  QVariantList values;
  for (int s : _sizes) {
    captions << QString::number(s);
    values << s;
  }
  if (captions.isEmpty()) {
    captions << QStringLiteral("16");
    values << 16;
  }
  auto sizes =
      UIKit::segmented(captions, values, choice->size, [choice](const QVariant& v) { choice->size = v.toInt(); });
  sizes->set_name(QStringLiteral("SizeRow"));
  body->add_child(std::move(sizes));
  auto open = UIKit::toggle(QString::fromUtf8(PUBLIC_SWITCH), false);
  open->set_name(QStringLiteral("PublicSwitch"));
  open->add_theme_font_size_override(QStringLiteral("font_size"), 20);
  connect(open.get(), &rt::BaseButton::toggled, this, [choice](bool on) { choice->is_public = on; });
  body->add_child(std::move(open));
  auto play = UIKit::toggle(QStringLiteral("Eu também jogo"), true);
  play->set_name(QStringLiteral("PlaySwitch"));
  play->add_theme_font_size_override(QStringLiteral("font_size"), 22);
  connect(play.get(), &rt::BaseButton::toggled, this, [choice](bool on) { choice->play = on; });
  body->add_child(std::move(play));
  auto note = UIKit::label(QStringLiteral("Sem apostas nem dinheiro: o campeão e o vice ganham troféu e XP."), 20,
                           UIKit::MUTED);
  note->set_autowrap(true);
  body->add_child(std::move(note));
  auto create = UIKit::button(QStringLiteral("CRIAR"), UIKit::GOLD, 72, 26);
  connect(create.get(), &rt::BaseButton::pressed, this, [this, dim, choice, name_field] {
    // The text is copied out before the dialog that holds the field is closed.
    const QString text = name_field ? name_field->text() : QString();
    ui::Dialogs::close(dim);
    _send(protocol::TournamentCreateRequest{text, choice->size, choice->is_public, choice->play}.to_json());
  });
  body->add_child(std::move(create));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 24);
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(cancel));
  ui::Dialogs::fit(dim);
  _create_dlg = dim;
}

// --- The shell's pushes ------------------------------------------------------------

void TournamentScreen::notice(App* app, const QJsonObject& m) {
  // Works from the app it is given and touches no field of the screen, so it can serve while
  // another page is on top. The types are compared in turn, and one that matches none of them has
  // no effect.
  if (!app) return;
  const QString type = m.value(field::TYPE).toString();
  PlayerConnection* net = app->screen_services().connection;
  const QString id = text_of(m, field::ID);
  // The buttons keep copies of this lambda, so the connection has to live as long as their
  // dialogs. With no connection the request is dropped and the dialog still closes.
  const auto send = [net](const QJsonObject& request) {
    if (net) net->send(request);
  };
  if (type == msg::TOURNAMENT_CHECKIN_OPEN) {
    const QString name = text_of(m, field::NAME);
    rt::Control* dim = ui::Dialogs::modal(app, QStringLiteral("TORNEIO: CONFIRMA A PRESENÇA"));
    rt::BoxContainer* body = ui::Dialogs::body_of(dim);
    // A tournament without a name is called "O torneio". The seconds are filled in once, 45500 ms
    // as 45, and the text does not count down while the dialog is open.
    add_line(body, QStringLiteral("%1 vai começar. Tens %2 s para confirmar.")
                       .arg(name.isEmpty() ? QStringLiteral("O torneio") : name)
                       .arg(whole_seconds(m, tkey::DEADLINE_IN_MS)));
    auto here = UIKit::button(QStringLiteral("ESTOU PRESENTE"), UIKit::GOLD, 72, 26);
    // Everything is captured by value because the press comes long after this method has returned.
    // With the app as context, the connection ends when the app does.
    QObject::connect(here.get(), &rt::BaseButton::pressed, app, [dim, send, id] {
      send(protocol::TournamentActionRequest{msg::TOURNAMENT_CHECKIN, id}.to_json());
      ui::Dialogs::close(dim);
    });
    body->add_child(std::move(here));
    ui::Dialogs::fit(dim);
  } else if (type == msg::TOURNAMENT_YOUR_TABLE) {
    QStringList names;
    // An entry that is no object or has no nickname still adds an empty name, so the list keeps
    // one place for each player sent.
    for (const QJsonValue& v : m.value(tkey::PLAYERS).toArray()) names << text_of(v.toObject(), field::NICKNAME);
    rt::Control* dim = ui::Dialogs::modal(app, QStringLiteral("A TUA MESA ESTÁ PRONTA"));
    rt::BoxContainer* body = ui::Dialogs::body_of(dim);
    add_line(body, QStringLiteral("Mesa %1 com %2.\nConfirma em %3 s ou ficas eliminado.")
                       .arg(text_of(m, tkey::TABLE), names.join(QStringLiteral(", ")))
                       .arg(whole_seconds(m, tkey::CONFIRM_IN_MS)));
    auto go = UIKit::button(QStringLiteral("IR PARA A MINHA MESA"), UIKit::GOLD, 72, 26, QStringLiteral("play"));
    QObject::connect(go.get(), &rt::BaseButton::pressed, app, [dim, send, id] {
      // The press only reports that the player is ready. No table is opened here.
      send(protocol::TournamentActionRequest{msg::TOURNAMENT_READY, id}.to_json());
      ui::Dialogs::close(dim);
    });
    body->add_child(std::move(go));
    ui::Dialogs::fit(dim);
  } else if (type == msg::TOURNAMENT_QUALIFIED) {
    app->toast(QStringLiteral("Apurado! Pausa de %1 s antes da próxima mesa.").arg(whole_seconds(m, tkey::REST_IN_MS)),
               UIKit::GREEN);
  } else if (type == msg::TOURNAMENT_ELIMINATED) {
    const QString reason = text_of(m, tkey::REASON);
    // This text stands for a lost table and also for a reason that is not one of the three below,
    // including a missing one.
    QString text = QStringLiteral("Ficaste eliminado do torneio. Podes assistir às outras mesas.");
    if (reason == QLatin1String("no_checkin")) {
      text = QStringLiteral("Não confirmaste a presença: ficaste fora do torneio.");
    } else if (reason == QLatin1String("no_confirm")) {
      text = QStringLiteral("Não confirmaste a mesa a tempo: eliminado.");
    } else if (reason == QLatin1String("busy")) {
      text = QStringLiteral("Estavas noutra partida quando a tua mesa começou: eliminado.");
    }
    app->toast(text, UIKit::RED);
  } else if (type == msg::TOURNAMENT_CANCELLED) {
    app->toast(QStringLiteral("O torneio foi cancelado."), UIKit::RED);
  } else if (type == msg::TOURNAMENT_FINISHED) {
    QString me = net ? net->account_id() : QString();
    // The stored id steps in when there is no connection or it has no account id yet.
    if (me.isEmpty() && app->settings()) me = app->settings()->get_value(QStringLiteral("player_id")).toString();
    const QString champion = text_of(m, tkey::CHAMPION);
    // The emptiness test matters: with an unknown own id and a message that names no champion, two
    // empty strings would compare equal and congratulate the wrong player.
    if (!me.isEmpty() && champion == me) {
      ui::Dialogs::info(app, QStringLiteral("CAMPEÃO DO TORNEIO"), QStringLiteral("Parabéns! Ganhaste o torneio."));
    } else {
      const QJsonArray names = m.value(tkey::NAMES).toArray();
      // The first entry of the list is shown as the champion. A dash replaces it both when the
      // list is empty and, below, when that entry has no nickname.
      const QString first = names.isEmpty() ? QStringLiteral("—") : text_of(names.first().toObject(), field::NICKNAME);
      ui::Dialogs::info(
          app, QStringLiteral("TORNEIO TERMINADO"),
          QStringLiteral("%1 é o campeão do torneio.").arg(first.isEmpty() ? QStringLiteral("—") : first));
    }
  }
}

}  // namespace zbk
