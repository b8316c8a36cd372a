#pragma once
// The two-step e-mail sign-in: the back end mails a 6-digit code to the
// address of step 1, the player types it in step 2. Opened by the sign-in
// gate and by the profile screen.
//
// The dialog is its modal layer; this object holds its state and lives as a
// child of that layer, so it goes when the layer goes. Every awaited request
// is guarded: an answer that arrives for a dialog that ended or is gone is
// dropped. `on_done(ok)` is called exactly once, when the dialog ends.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace zbk {

namespace rt {
class BaseButton;
class Button;
class Control;
class Label;
class LineEdit;
class Node;
}  // namespace rt
class AppUpdate;
class EventTracker;
class Settings;

struct EmailLoginDialogOptions {
  Settings* settings = nullptr;       // the process-wide one when null
  AppUpdate* update = nullptr;        // the sign-in flows; the process-wide one when null
  EventTracker* analytics = nullptr;  // none when null
  std::function<double()> now;        // unix seconds; the system's when empty
};

class EmailLoginDialog : public QObject {
  Q_OBJECT

 public:
  using Options = EmailLoginDialogOptions;

  static constexpr int RESEND_SECONDS = 60;
  static constexpr int CODE_DIGITS = 6;
  static constexpr int EMAIL_MAX = 254;
  static constexpr double COUNTDOWN_EVERY_S = 0.5;
  static constexpr double SUCCESS_HOLD_S = 0.6;
  static constexpr const char* TITLE = "ENTRAR COM E-MAIL";
  static constexpr const char* EXAMPLE_ADDRESS = "nome@exemplo.pt";

  // Opens the dialog on `parent` (at absolute depth z when z >= 0).
  static EmailLoginDialog* open(rt::Node* parent, std::function<void(bool ok)> on_done, int z = -1,
                                Options options = {});

  // The digits of a code edit, cut to CODE_DIGITS.
  static QString code_digits(const QString& text);

  // Per open dialog.
  QString request_id;
  QString email;  // trimmed, lower case
  bool busy = false;
  double resend_at = 0;  // unix seconds
  bool done = false;

  rt::Control* layer() const { return _dim; }
  int step() const { return _step; }
  QString status() const { return _status; }
  rt::LineEdit* email_field() const;
  rt::LineEdit* code_field() const;
  rt::Button* send_button() const;
  rt::Button* confirm_button() const;
  rt::Button* resend_button() const;

  void request_code();
  void confirm();
  void show_step(int step);
  // Step 2 for a code sent to `address` (trimmed, lower case), resendable in `resend_in` s.
  void show_code_step(const QString& address, const QString& id, double resend_in);
  void refresh_resend();
  // Ends the dialog once: removes it and calls on_done(ok).
  void finish(bool ok);

 private:
  EmailLoginDialog(rt::Control* dim, std::function<void(bool)> on_done, Options options);
  void _build();
  void _request(const QString& address);
  void _set_status(const QString& text, const QColor& color);
  void _on_code_edit(const QString& text);
  double _now() const;
  AppUpdate* _update() const;
  Settings* _settings() const;

  Options _options;
  rt::Control* _dim = nullptr;
  std::function<void(bool)> _on_done;
  int _step = 1;
  bool _linked = false;
  QString _status;
  QPointer<rt::Control> _step1;
  QPointer<rt::Control> _step2;
  QPointer<rt::Label> _sent_to;
  QPointer<rt::Label> _status_label;
  QPointer<rt::LineEdit> _email_field;
  QPointer<rt::LineEdit> _code_field;
  QPointer<rt::Button> _send;
  QPointer<rt::Button> _confirm;
  QPointer<rt::Button> _resend;
};

}  // namespace zbk
