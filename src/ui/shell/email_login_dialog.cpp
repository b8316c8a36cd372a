/*
 * Runs an e-mail sign-in in two steps inside one modal layer: ask for a code, then verify it.
 * open() builds both steps and shows the first; a successful request passes through
 * show_code_step(), which stores the request id and the resend deadline that confirm() and
 * refresh_resend() later read. The busy flag is shared by both steps, so a code request, a resend
 * and a verification never overlap. Replies are handled in callbacks that first check that the
 * dialog still exists and has not ended. The endings handled here, success and cancel, go through
 * finish().
 */
#include "ui/shell/email_login_dialog.h"

#include <QDateTime>
#include <QJsonObject>
#include <cmath>

#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/app_update.h"
#include "services/event_tracker.h"
#include "services/settings.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/ui_kit.h"

namespace zbk {

namespace {

// The minimum width is zero because the expand-fill flag gives the field its width; only the
// height is fixed.
std::unique_ptr<rt::LineEdit> field(const QString& name, const QString& placeholder, int font_size) {
  auto f = std::make_unique<rt::LineEdit>();
  f->set_name(name);
  f->set_placeholder(placeholder);
  f->set_alignment(rt::HAlign::CENTER);
  f->add_theme_font_size_override(QStringLiteral("font_size"), font_size);
  f->set_custom_minimum_size(QSizeF(0, 76));
  f->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  return f;
}

std::unique_ptr<rt::Label> wrapped(const QString& text, int size = 24, const QColor& color = ui::UIKit::TEXT) {
  auto l = ui::UIKit::label(text, size, color);
  l->set_autowrap(true);
  return l;
}

}  // namespace

EmailLoginDialog::EmailLoginDialog(rt::Control* dim, std::function<void(bool)> on_done, Options options)
    : _options(std::move(options)), _dim(dim), _on_done(std::move(on_done)) {
  // Lives and dies with its layer.
  setParent(dim);
}

EmailLoginDialog* EmailLoginDialog::open(rt::Node* parent, std::function<void(bool ok)> on_done, int z,
                                         Options options) {
  // Without a parent nothing is opened and on_done is not called, so the caller must check for
  // null.
  if (!parent) return nullptr;
  rt::Control* dim = ui::Dialogs::modal(parent, QLatin1String(TITLE));
  // A negative z keeps the depth the modal layer already has.
  if (z >= 0) dim->set_z_index(z);
  auto* dialog = new EmailLoginDialog(dim, std::move(on_done), std::move(options));
  // The widgets must exist before show_step(), which sets their visibility and refreshes the
  // resend button.
  dialog->_build();
  dialog->show_step(1);
  ui::Dialogs::fit(dim);
  // The resend countdown runs on the layer's clock and stops with it.
  QPointer<EmailLoginDialog> self(dialog);
  // Ticking twice a second keeps the shown whole seconds at most about half a second late.
  dim->create_timer(COUNTDOWN_EVERY_S, true)->on_timeout([self] {
    if (self && !self->done) self->refresh_resend();
  });
  return dialog;
}

// The widget accessors read QPointers, so each gives null once its widget has been destroyed.
rt::LineEdit* EmailLoginDialog::email_field() const {
  return _email_field;
}
rt::LineEdit* EmailLoginDialog::code_field() const {
  return _code_field;
}
rt::Button* EmailLoginDialog::send_button() const {
  return _send;
}
rt::Button* EmailLoginDialog::confirm_button() const {
  return _confirm;
}
rt::Button* EmailLoginDialog::resend_button() const {
  return _resend;
}

// Compares with '0' to '9' because QChar::isDigit() would also accept digits of other scripts.
// "12a3-4567" becomes "1234567" and is then cut to "123456".
QString EmailLoginDialog::code_digits(const QString& text) {
  QString out;
  for (const QChar c : text) {
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
  }
  return out.left(CODE_DIGITS);
}

// Keeps fractions of a second; the resend countdown rounds them up itself.
double EmailLoginDialog::_now() const {
  return _options.now ? _options.now() : QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

AppUpdate* EmailLoginDialog::_update() const {
  return _options.update ? _options.update : AppUpdate::instance();
}

Settings* EmailLoginDialog::_settings() const {
  return _options.settings ? _options.settings : Settings::instance();
}

// --- Layout ----------------------------------------------------------------------

void EmailLoginDialog::_build() {
  rt::BoxContainer* body = ui::Dialogs::body_of(_dim);

  // Step 1: the address.
  auto step1 = ui::UIKit::vbox(14);
  step1->set_name(QStringLiteral("email_step1"));
  step1->add_child(
      wrapped(QStringLiteral("Escreve o teu e-mail. Vamos enviar-te um código de 6 algarismos para entrares.")));
  auto email_owned = field(QStringLiteral("email_field"), QLatin1String(EXAMPLE_ADDRESS), 28);
  email_owned->set_max_length(EMAIL_MAX);
  email_owned->set_keyboard_hint(rt::TextInput::KeyboardHint::EMAIL);
  // Enter and the send button share one path, so the busy check in _request() covers both.
  connect(email_owned.get(), &rt::TextInput::text_submitted, this, [this] { request_code(); });
  _email_field = step1->add_child(std::move(email_owned));
  auto send = ui::UIKit::button(QStringLiteral("ENVIAR CÓDIGO"), ui::UIKit::GOLD, 76, 26);
  send->set_name(QStringLiteral("email_send"));
  connect(send.get(), &rt::BaseButton::pressed, this, [this] { request_code(); });
  _send = step1->add_child(std::move(send));
  _step1 = body->add_child(std::move(step1));

  // Step 2: the code.
  auto step2 = ui::UIKit::vbox(14);
  step2->set_name(QStringLiteral("email_step2"));
  _sent_to = step2->add_child(wrapped(QString()));
  auto code_owned = field(QStringLiteral("code_field"), QStringLiteral("000000"), 44);
  code_owned->add_theme_font_override(QStringLiteral("font"), ui::UIKit::title_font());
  code_owned->set_max_length(CODE_DIGITS);
  code_owned->set_keyboard_hint(rt::TextInput::KeyboardHint::DIGITS);
  // Each insertion keeps its digits before the length limit cuts, so a pasted
  // "1 2 3 4 5 6" is six digits, not "1 2 3".
  code_owned->set_input_filter([](const QString& s) {
    // Unlike code_digits(), nothing is cut here: the filter sees one insertion, while the length
    // limit applies to the whole field.
    QString out;
    for (const QChar c : s) {
      if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) out.append(c);
    }
    return out;
  });
  connect(code_owned.get(), &rt::TextInput::text_changed, this, [this](const QString& t) { _on_code_edit(t); });
  connect(code_owned.get(), &rt::TextInput::text_submitted, this, [this] { confirm(); });
  _code_field = step2->add_child(std::move(code_owned));
  auto confirm_btn = ui::UIKit::button(QStringLiteral("CONFIRMAR"), ui::UIKit::GREEN, 76, 26);
  confirm_btn->set_name(QStringLiteral("email_confirm"));
  connect(confirm_btn.get(), &rt::BaseButton::pressed, this, [this] { confirm(); });
  _confirm = step2->add_child(std::move(confirm_btn));
  auto row = ui::UIKit::hbox(12);
  auto resend = ui::UIKit::button(QStringLiteral("REENVIAR"), ui::UIKit::PANEL_LIGHT, 68, 24);
  resend->set_name(QStringLiteral("email_resend"));
  resend->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  connect(resend.get(), &rt::BaseButton::pressed, this, [this] {
    // Resends to the address of the last successful request; email stays empty until
    // show_code_step() has run.
    if (!email.isEmpty()) _request(email);
  });
  _resend = row->add_child(std::move(resend));
  auto change = ui::UIKit::button(QStringLiteral("MUDAR E-MAIL"), ui::UIKit::PANEL_LIGHT, 68, 24);
  change->set_name(QStringLiteral("email_change"));
  change->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // Going back keeps request_id and resend_at; the next successful request overwrites them.
  connect(change.get(), &rt::BaseButton::pressed, this, [this] {
    show_step(1);
    _set_status(QString(), ui::UIKit::MUTED);
    if (_email_field) _email_field->grab_focus();
  });
  row->add_child(std::move(change));
  step2->add_child(std::move(row));
  _step2 = body->add_child(std::move(step2));

  auto status = wrapped(QString(), 24, ui::UIKit::MUTED);
  status->set_name(QStringLiteral("email_status"));
  _status_label = body->add_child(std::move(status));

  auto cancel = ui::UIKit::button(QStringLiteral("CANCELAR"), ui::UIKit::PANEL_LIGHT, 64, 24);
  cancel->set_name(QStringLiteral("email_cancel"));
  // A cancel while the success shows still reports the linked account.
  connect(cancel.get(), &rt::BaseButton::pressed, this, [this] { finish(_linked); });
  body->add_child(std::move(cancel));
}

// Both steps stay built and only their visibility changes, so the address typed in step 1 is still
// there on the way back.
void EmailLoginDialog::show_step(int step) {
  _step = step;
  if (_step1) _step1->set_visible(step == 1);
  if (_step2) _step2->set_visible(step == 2);
  refresh_resend();
}

void EmailLoginDialog::_set_status(const QString& text, const QColor& color) {
  _status = text;
  if (!_status_label) return;
  _status_label->set_text(text);
  _status_label->add_theme_color_override(QStringLiteral("font_color"), color);
}

void EmailLoginDialog::refresh_resend() {
  if (!_resend) return;
  // Rounding up keeps the number at 1 or more for as long as the button is locked: 59.6 seconds
  // left shows 60, and 0.3 shows 1. A deadline already past gives a negative difference, which max
  // turns into 0.
  const int left = std::max(0, static_cast<int>(std::ceil(resend_at - _now())));
  _resend->set_disabled(left > 0 || busy);
  _resend->set_text(left > 0 ? QStringLiteral("REENVIAR (%1)").arg(left) : QStringLiteral("REENVIAR"));
}

// --- Step 1: the code request --------------------------------------------------------

void EmailLoginDialog::request_code() {
  if (_email_field) _request(_email_field->text());
}

void EmailLoginDialog::_request(const QString& address) {
  // A press during a running request is dropped, not queued.
  if (busy || done) return;
  if (!AppUpdate::valid_email(address)) {
    _set_status(QStringLiteral("Escreve um e-mail válido (%1).").arg(QLatin1String(EXAMPLE_ADDRESS)), ui::UIKit::RED);
    return;
  }
  AppUpdate* update = _update();
  // Checked before busy is set, since a return after that point would leave the dialog locked.
  if (!update) return;
  busy = true;
  if (_send) _send->set_disabled(true);
  refresh_resend();
  _set_status(QStringLiteral("A enviar o código…"), ui::UIKit::GOLD);
  const QString kept = address.trimmed().toLower();
  // The callback holds a QPointer because it can run after the dialog is destroyed, when a
  // captured this would dangle.
  QPointer<EmailLoginDialog> self(this);
  // The address goes as typed (trimmed by the request); it is kept in lower case.
  update->run(update->email_start(address), [self, kept](const QJsonObject& r) {
    // The dialog may have ended, or its layer been freed, while the request ran.
    if (!self || self->done) return;
    // Unlocked on success and failure alike, so a refused request can be tried again at once.
    self->busy = false;
    if (self->_send) self->_send->set_disabled(false);
    // A reply without a boolean ok counts as a failure.
    if (!r.value(QStringLiteral("ok")).toBool(false)) {
      self->_set_status(r.value(QStringLiteral("text")).toString(), ui::UIKit::RED);
      // The button was locked by busy and needs a refresh here; on success show_step() does it.
      // request_id and resend_at stay as they were, so a failed resend does not discard the
      // earlier request.
      self->refresh_resend();
      return;
    }
    // A missing or non-numeric resend_in falls back to RESEND_SECONDS.
    const QJsonValue resend = r.value(QStringLiteral("resend_in"));
    self->show_code_step(kept, r.value(QStringLiteral("request_id")).toString(),
                         resend.isDouble() ? resend.toDouble() : RESEND_SECONDS);
  });
}

// --- Step 2: the code ------------------------------------------------------------------

void EmailLoginDialog::show_code_step(const QString& address, const QString& id, double resend_in) {
  request_id = id;
  email = address;
  // Must be set before show_step(2), which draws the countdown from it. Keeping a deadline instead
  // of a counter means late timer ticks add no drift.
  resend_at = _now() + resend_in;
  if (_sent_to)
    _sent_to->set_text(QStringLiteral("Enviámos um código para %1. Pode demorar até 1 minuto: se não aparecer, "
                                      "vê também a pasta Spam ou Lixo.")
                           .arg(address));
  // Digits typed for an earlier request do not belong to the new request_id.
  if (_code_field) _code_field->set_text(QString());
  show_step(2);
  if (_code_field) _code_field->grab_focus();
  _set_status(QStringLiteral("O código vale 10 minutos."), ui::UIKit::MUTED);
}

void EmailLoginDialog::_on_code_edit(const QString& text) {
  if (!_code_field) return;
  // Whatever reached the text otherwise is cleaned the same way.
  const QString digits = code_digits(text);
  // Writing only when the text differs ends any repeat: if set_text() reports a change again, the
  // second pass finds clean digits and leaves them alone.
  if (digits != text) {
    _code_field->set_text(digits);
    _code_field->set_caret(static_cast<int>(digits.size()));
  }
  // The last digit submits the code without a press. Should Enter or the button follow, confirm()
  // turns them away while busy is set.
  if (digits.size() == CODE_DIGITS) confirm();
}

void EmailLoginDialog::confirm() {
  if (busy || done || !_code_field) return;
  const QString code = _code_field->text().trimmed();
  bool number = false;
  code.toLongLong(&number);
  // The number test alone would let a sign through: "-12345" has six characters and parses, but
  // code_digits() gives "12345", which differs, so it is refused.
  if (code.size() != CODE_DIGITS || !number || code_digits(code) != code) {
    _set_status(QStringLiteral("O código tem 6 algarismos."), ui::UIKit::RED);
    return;
  }
  AppUpdate* update = _update();
  if (!update) return;
  busy = true;
  if (_confirm) _confirm->set_disabled(true);
  refresh_resend();
  _set_status(QStringLiteral("A confirmar o código…"), ui::UIKit::GOLD);
  QPointer<EmailLoginDialog> self(this);
  // Progress texts reach the status line only while the dialog is running; a late one is dropped.
  AppUpdate::StatusSink progress(
      [self](const QString& text, bool, bool) {
        if (self && !self->done) self->_set_status(text, ui::UIKit::GOLD);
      },
      this);
  update->run(update->email_verify(request_id, code, progress), [self](const QJsonObject& r) {
    if (!self || self->done) return;
    self->busy = false;
    if (self->_confirm) self->_confirm->set_disabled(false);
    self->refresh_resend();
    const QString status = r.value(QStringLiteral("status")).toString();
    if (status == QLatin1String("ok")) {
      // Saved before the success hold, so a cancel during that time cannot skip it.
      if (Settings* s = self->_settings()) {
        s->set_value(QStringLiteral("account_linked"), true);
        s->save_settings();
      }
      // Analytics has no process-wide fallback here, unlike settings and the update service: null
      // means no event.
      if (self->_options.analytics)
        self->_options.analytics->track(QStringLiteral("onboarding_completed"), {{"choice", "email"}});
      // From here on the cancel button reports success through finish(_linked).
      self->_linked = true;
      self->_set_status(QStringLiteral("Conta ligada ao jogo."), ui::UIKit::GREEN);
      if (self->_confirm) self->_confirm->set_disabled(true);
      self->busy = true;  // nothing more is asked while the success shows
      // If a cancel ends the dialog first, the timer's call finds done set and does nothing.
      self->_dim->create_timer(SUCCESS_HOLD_S)->on_timeout([self] {
        if (self) self->finish(true);
      });
    } else if (status == QLatin1String("wrong")) {
      // The field is full at CODE_DIGITS, so it must be emptied before another code can be typed.
      if (self->_code_field) self->_code_field->set_text(QString());
      // Without a numeric attempts_left the message shows 0.
      const QJsonValue left = r.value(QStringLiteral("attempts_left"));
      self->_set_status(
          QStringLiteral("Código errado. Tens mais %1 tentativas.").arg(left.isDouble() ? left.toInt() : 0),
          ui::UIKit::RED);
    } else if (status == QLatin1String("expired")) {
      // The dialog stays on step 2, where a resend brings a new request_id through
      // show_code_step().
      if (self->_code_field) self->_code_field->set_text(QString());
      self->_set_status(
          QStringLiteral("O código expirou ou foi tentado vezes demais. Carrega em REENVIAR para receber outro."),
          ui::UIKit::RED);
    } else {
      // For any other status the code stays in the field, so the confirm button can send it again
      // without retyping.
      self->_set_status(QStringLiteral("Não foi possível confirmar. Verifica a ligação e tenta novamente."),
                        ui::UIKit::RED);
    }
  });
}

// --- Ending ------------------------------------------------------------------------------

void EmailLoginDialog::finish(bool ok) {
  // Set before the layer closes and the callback runs, so a second call, from the success timer or
  // from the callback itself, returns here and on_done runs once.
  if (done) return;
  done = true;
  ui::Dialogs::close(_dim);
  // The caller's callback may free what owns this dialog: nothing of it is touched after.
  std::function<void(bool)> on_done = std::move(_on_done);
  // A moved-from std::function has an unspecified value, so the member is emptied explicitly.
  _on_done = nullptr;
  if (on_done) on_done(ok);
}

}  // namespace zbk
