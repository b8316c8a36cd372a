// Bringing players to the table: the share row (a WhatsApp link and a copied
// invite text, for every member), the host's invitation by public player
// number with the server's answers in a short list, and the one invitation
// of the friend chosen in the friends list.
#include <QJsonArray>
#include <QUrlQuery>
#include <algorithm>

#include "kit/icon_button.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/clipboard.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "services/url_opener.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

}  // namespace

// --- Pure rules --------------------------------------------------------------------

QString FriendsScreen::invite_link(const QString& c) {
  // The code is appended as it stands, without encoding: "ABCD" gives a link ending in
  // "/mesa/ABCD".
  return QString::fromLatin1(Settings::DEFAULT_CONTENT_URL) + QStringLiteral("/mesa/") + c;
}

QString FriendsScreen::invite_text(const QString& c) {
  // The six items become six lines, two of them blank, with the link alone on the last.
  // share_url() later encodes the line breaks.
  return QStringList{
      QStringLiteral("🎲 Vem jogar Zembrik comigo!"), QString(),     QStringLiteral("Mesa: %1").arg(c), QString(),
      QStringLiteral("Entrar na partida:"),          invite_link(c)}
      .join(QLatin1Char('\n'));
}

QUrl FriendsScreen::share_url(const QString& address, const QString& text) {
  QUrl url(address.trimmed(), QUrl::StrictMode);
  // An empty QUrl is the refusal, and share_whatsapp() tests for it. A relative address, another
  // scheme or a missing host all end here.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty()) return {};
  // One component: every "&", "#", "+", "%" and line break of the text is
  // encoded, so none of it can end the parameter or start another.
  QString query = url.query(QUrl::FullyEncoded);
  // A query already in the address is kept and the text goes after it: "a=1" becomes
  // "a=1&text=...".
  if (!query.isEmpty()) query += QLatin1Char('&');
  query += QStringLiteral("text=") + QString::fromLatin1(QUrl::toPercentEncoding(text));
  url.setQuery(query, QUrl::StrictMode);
  // Strict parsing makes the whole URL invalid if the joined query is malformed, and the caller
  // then gets the same empty QUrl.
  return url.isValid() ? url : QUrl();
}

QString FriendsScreen::id_digits(const QString& text) {
  QString out;
  for (const QChar ch : text) {
    // Only ASCII 0 to 9 pass; digits of other scripts, which QChar::isDigit() would accept, are
    // dropped. Whatever separates the digits is skipped and the groups are joined, so "ID 12
    // 34-5678" gives "12345678".
    if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) out += ch;
    // Digits past ID_DIGITS are ignored, and a shorter result is returned as it is. Callers decide
    // what is too short.
    if (out.size() == ID_DIGITS) break;
  }
  return out;
}

QString FriendsScreen::invite_state_text(const QString& state) {
  static const QHash<QString, QString> texts = {
      {QStringLiteral("pending"), QStringLiteral("à espera de resposta")},
      {QStringLiteral("accepted"), QStringLiteral("aceitou")},
      {QStringLiteral("declined"), QStringLiteral("recusou")},
      {QStringLiteral("offline"), QStringLiteral("não está ligado")},
      {QStringLiteral("busy"), QStringLiteral("está a jogar")},
      {QStringLiteral("expired"), QStringLiteral("não respondeu")},
  };
  // A state missing from the table is shown as the server wrote it, rather than as a blank.
  return texts.value(state, state);
}

QString FriendsScreen::invite_line(const QString& public_id, const QJsonObject& answer) {
  const QString nickname = answer.value(field::NICKNAME).toString();
  // For "Ana" with 12345678 and "accepted" the line reads "Ana · 12345678 — aceitou"; without a
  // nickname it starts "ID 12345678". The two-argument arg() fills both places in one pass, so a
  // "%1" or "%2" inside a nickname is left alone.
  const QString who =
      nickname.isEmpty() ? QStringLiteral("ID ") + public_id : QStringLiteral("%1 · %2").arg(nickname, public_id);
  return QStringLiteral("%1 — %2").arg(who, invite_state_text(answer.value(field::STATE).toString()));
}

// --- Building ----------------------------------------------------------------------

void FriendsScreen::_build_share(rt::BoxContainer* box) {
  auto row = UIKit::hbox(10);
  row->set_name(QStringLiteral("ShareRow"));
  auto whatsapp = UIKit::button(QStringLiteral("WHATSAPP"), WHATSAPP_GREEN, 54, 20, QStringLiteral("whatsapp"));
  whatsapp->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // The buttons stay connected whatever the table's state; share_whatsapp() and copy_invite()
  // check in_table() themselves.
  connect(whatsapp.get(), &rt::BaseButton::pressed, this, [this] { share_whatsapp(); });
  row->add_child(std::move(whatsapp));
  auto copy = UIKit::button(QStringLiteral("COPIAR CONVITE"), UIKit::PANEL_LIGHT, 54, 20);
  copy->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(copy.get(), &rt::BaseButton::pressed, this, [this] { copy_invite(); });
  row->add_child(std::move(copy));
  auto rules = UIKit::button(QStringLiteral("REGRAS"), UIKit::PANEL_LIGHT, 54, 20);
  rules->set_custom_minimum_size(QSizeF(140, 0));
  connect(rules.get(), &rt::BaseButton::pressed, this, [this] { open_rules(); });
  _rules = row->add_child(std::move(rules));
  _share_row = box->add_child(std::move(row));
}

void FriendsScreen::_build_invite(rt::BoxContainer* box) {
  auto own = UIKit::vbox(6);
  own->set_name(QStringLiteral("InviteRow"));
  rt::BoxContainer* invite = box->add_child(std::move(own));
  _host_invite = invite;
  auto row = UIKit::hbox(10);
  auto input = std::make_unique<rt::LineEdit>();
  input->set_name(QStringLiteral("IdField"));
  input->set_placeholder(QString::fromUtf8(ID_PLACEHOLDER));
  // This limit is separate from ID_DIGITS. The cut to the length of a number is made in the
  // text_changed handler below.
  input->set_max_length(ID_FIELD_MAX);
  input->set_keyboard_hint(rt::TextInput::KeyboardHint::DIGITS);
  input->set_custom_minimum_size(QSizeF(0, 54));
  input->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  input->add_theme_font_size_override(QStringLiteral("font_size"), 22);
  // Typed or pasted, only digits go in; the field keeps the first eight.
  input->set_input_filter([](const QString& s) {
    QString digits;
    for (const QChar ch : s)
      if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) digits += ch;
    return digits;
  });
  connect(input.get(), &rt::TextInput::text_changed, this, [this](const QString& t) {
    // _id_field is set only when the input joins the row further down, so a change reported before
    // that is ignored.
    if (!_id_field) return;
    const QString kept = id_digits(t);
    // A ninth digit, as in "123456789", is cut back to "12345678". The text is also set again when
    // only the caret is out of place. Once the text is its own digits and the caret stands at the
    // end, nothing more is set, so a repeated signal cannot loop.
    if (kept != t || _id_field->caret() != kept.size()) _id_field->set_text(kept);  // the caret at the end
  });
  connect(input.get(), &rt::TextInput::text_submitted, this, [this](const QString&) { invite_by_number(); });
  _id_field = row->add_child(std::move(input));
  auto paste = UIKit::button(QStringLiteral("COLAR"), UIKit::PANEL_LIGHT, 54, 20, QStringLiteral("paste"));
  paste->set_custom_minimum_size(QSizeF(130, 0));
  connect(paste.get(), &rt::BaseButton::pressed, this, [this] { paste_public_id(); });
  row->add_child(std::move(paste));
  auto send = UIKit::button(QStringLiteral("CONVIDAR"), UIKit::GOLD, 54, 20);
  send->set_custom_minimum_size(QSizeF(150, 0));
  connect(send.get(), &rt::BaseButton::pressed, this, [this] { invite_by_number(); });
  row->add_child(std::move(send));
  _id_row = invite->add_child(std::move(row));
  auto status = UIKit::vbox(2);
  status->set_name(QStringLiteral("InviteStatus"));
  _invite_status = invite->add_child(std::move(status));
  // The list stays hidden until _draw_invite_status() has an answer to show.
  _invite_status->hide();
}

// --- The share row -----------------------------------------------------------------

void FriendsScreen::copy_invite() {
  if (!in_table()) return;
  // The clipboard and the shell must get the very same string, since the shell has to recognise
  // this text as the player's own.
  const QString text = invite_text(code());
  _clipboard().write_text(text);
  // The shell's clipboard check must not offer the player its own table.
  if (App* a = _app()) a->note_own_clipboard(text);
  _toast(QStringLiteral("Convite copiado"), false);
}

void FriendsScreen::share_whatsapp() {
  if (!in_table()) return;
  // Both events are recorded on the press, before the address is checked.
  _track(QStringLiteral("invite_sent"), {{"source", "private_room"}});
  _track(QStringLiteral("whatsapp_invite"), {{field::CODE, code()}});
  GameConfig* cfg = _config();
  // The configuration may replace the share address; without one the built-in default is used.
  // Either way it passes through share_url().
  const QString address = cfg ? cfg->s(QString::fromLatin1(SHARE_URL_KEY), QString::fromLatin1(SHARE_URL_DEFAULT))
                              : QString::fromLatin1(SHARE_URL_DEFAULT);
  const QUrl url = share_url(address, invite_text(code()));
  if (url.isEmpty()) return;  // only an https address leaves the app
  if (App* a = _app()) {
    // The fully encoded form keeps the escapes made in share_url() when the URL turns into a
    // string. Without a shell, the URL goes straight to UrlOpener.
    a->open_address(url.toString(QUrl::FullyEncoded));
  } else {
    UrlOpener::instance()->open_url(url);
  }
}

// --- Invitation by number ----------------------------------------------------------

void FriendsScreen::paste_public_id() {
  // The text comes through a callback, which may run after this screen is destroyed. The QPointer
  // is null by then and the answer is dropped.
  QPointer<FriendsScreen> self = this;
  _clipboard().read_text([self](const QString& text) {
    if (self) self->apply_pasted_id(text);
  });
}

void FriendsScreen::apply_pasted_id(const QString& text) {
  // The clipboard's text goes nowhere but into the field, as its digits.
  const QString digits = id_digits(text);
  // With too few digits the field keeps what it had.
  if (digits.size() < ID_PASTE_MIN) {
    _toast(QStringLiteral("Não encontrei um ID no que copiaste"));
    return;
  }
  // Pasting only fills the field; the invitation still waits for the button or the enter key.
  if (_id_field) _id_field->set_text(digits);
}

void FriendsScreen::invite_by_number() {
  const QString digits = _id_field ? id_digits(_id_field->text()) : QString();
  // A missing field also gives no digits, so past this check _id_field is known to exist. Only
  // emptiness is refused: a number shorter than ID_DIGITS is sent as typed.
  if (digits.isEmpty()) {
    _toast(QStringLiteral("Escreve ou cola o ID do jogador"));
    return;
  }
  _send(msg::make(msg::ROOM_INVITE, {{field::PUBLIC_ID, digits}}));
  _id_field->set_text(QString());
}

void FriendsScreen::_on_invite_status(const QJsonObject& m) {
  const QJsonValue raw = m.value(field::PUBLIC_ID);
  // The id may come as a JSON number or as a string, and both must give the same key. Going
  // through an integer keeps 12345678 as those digits, where formatting the double by default
  // would give "1.23457e+07".
  const QString id = raw.isDouble() ? QString::number(raw.toInteger()) : raw.toString();
  const QString nickname = m.value(field::NICKNAME).toString();
  const QString state = m.value(field::STATE).toString();
  // There is one entry per id. When "accepted" follows "pending" it replaces it, and the new time
  // moves that player up the list.
  _id_invites.insert(id, QJsonObject{{field::NICKNAME, nickname}, {field::STATE, state}, {"at", _now()}});
  _invite_arrival.insert(id, ++_arrivals);
  _draw_invite_status();
  const QString who = nickname.isEmpty() ? id : nickname;
  // Other states, such as "accepted" and "expired", raise no toast and show only in the list.
  if (state == QLatin1String("pending")) {
    _toast(QStringLiteral("Convite enviado a %1").arg(who), false);
  } else if (state == QLatin1String("declined")) {
    _toast(QStringLiteral("%1 recusou o convite").arg(who));
  } else if (state == QLatin1String("offline")) {
    _toast(QStringLiteral("%1 não está ligado agora").arg(who));
  } else if (state == QLatin1String("busy")) {
    _toast(QStringLiteral("%1 está a jogar uma partida").arg(who));
  }
}

QStringList FriendsScreen::invite_status_lines() const {
  QStringList ids = _id_invites.keys();
  // Newest first by the time of receipt; answers of one second by arrival.
  std::sort(ids.begin(), ids.end(), [this](const QString& a, const QString& b) {
    const double ta = _id_invites.value(a).value("at").toDouble();
    const double tb = _id_invites.value(b).value("at").toDouble();
    // Arrival numbers are unique, so the order is fixed even when times are equal. With A and B
    // both at 100, arriving in that order, and C at 101, the result is C, B, A.
    if (ta != tb) return ta > tb;
    return _invite_arrival.value(a) > _invite_arrival.value(b);
  });
  // Only the returned list is cut. Older answers stay in _id_invites, and one comes back into view
  // when a new answer for its id arrives.
  if (ids.size() > INVITE_LINES) ids.resize(INVITE_LINES);
  return ids;
}

void FriendsScreen::_draw_invite_status() {
  if (!_invite_status) return;
  // The labels are rebuilt from the stored answers each time, so a changed state or order leaves
  // no stale line.
  _clear_children(_invite_status);
  for (const QString& id : invite_status_lines()) {
    const QJsonObject answer = _id_invites.value(id);
    const QString state = answer.value(field::STATE).toString();
    const QColor ink = state == QLatin1String("accepted")  ? UIKit::GREEN
                       : state == QLatin1String("pending") ? UIKit::GOLD
                                                           : UIKit::MUTED;
    auto l = UIKit::label(invite_line(id, answer), 20, ink, std::nullopt, rt::HAlign::LEFT);
    l->set_auto_translate(false);  // a peer's nickname
    l->set_ellipsis(true);
    l->set_clip_text(true);
    l->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    l->set_meta(QStringLiteral("public_id"), id);
    _invite_status->add_child(std::move(l));
  }
  _invite_status->set_visible(!_id_invites.isEmpty());
}

// --- The chosen friend -------------------------------------------------------------

void FriendsScreen::_invite_chosen_friend() {
  // When the player is not the host, the chosen friend is kept, so a later call can still send the
  // invitation.
  if (invite_friend.isEmpty() || !is_host()) return;
  // This invitation names the friend by player id and carries the table's code, unlike
  // invite_by_number(), which sends only the public number.
  _send(msg::make(msg::FRIEND_INVITE,
                  {{field::PLAYER_ID, invite_friend.value(field::PLAYER_ID).toString()}, {field::CODE, code()}}));
  _toast(QStringLiteral("Convite enviado a %1").arg(invite_friend.value(field::NICKNAME).toString()), false);
  // Once: later updates of the table invite nobody.
  invite_friend = QJsonObject();
}

}  // namespace zbk
