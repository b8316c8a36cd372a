#pragma once
// Where a player enters the code of a creator or of the friend who invited
// them (once per account; the server judges the code and answers in words),
// and, while player referrals run, finds their own code to share.
//
// The result line shows every "acquisition_result" that arrives while the
// screen is open, also the answer to the code the client sends by itself
// after an invite link. Nothing is kept between openings.
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <functional>

#include "kit/screen.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"

namespace zbk {

class App;
class GameConfig;
class LaunchManager;
class PlayerConnection;

class AcquisitionScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "CÓDIGO DO CRIADOR / AMIGO";
  static constexpr const char* HELP_TEXT =
      "Recebeste um código? Indica-o aqui. A origem é registada uma única vez. Instalar não dá recompensas: os "
      "convites exigem partidas online concluídas e atividade em dias diferentes.";
  static constexpr const char* HELP_IDENTITY = "Label:code_help";
  static constexpr const char* OFFLINE_TEXT = "Liga-te ao servidor para validar o código.";
  static constexpr const char* CODE_PREFIX = "O teu código de convite: ";
  static constexpr const char* SHARE_TEXT = "Joga Zembrik comigo! Código do amigo: ";
  static constexpr const char* APK_PATH = "/api/client/app/apk";
  static constexpr int CODE_FIELD_MAX = 40;

  // The code as sent: trimmed and in upper case.
  static QString code_to_send(const QString& typed);
  // The share text of the own code: the code, a line break, the app's download link.
  static QString share_text(const QString& code, const QString& content_url);

  AcquisitionScreen();
  ~AcquisitionScreen() override;
  QString kind() const override { return QStringLiteral("AcquisitionScreen"); }
  QString screen_key() const override { return QStringLiteral("acquisition"); }
  // initial_code.
  void take_fields(const QJsonObject& fields);

  // The code placed in the field when the screen is built.
  QString initial_code;
  // Where the connection state is read; the connection's own when empty.
  std::function<bool()> online_check;
  // Where the own code is read; the process-wide launch service when null.
  LaunchManager* launch = nullptr;

  // Actions.
  void validate();
  void share();
  void on_message(const QJsonObject& msg);
  // The player's own invite code ("" before the first launch information).
  QString own_code() const;

  // The parts, for the gallery and tests.
  rt::LineEdit* code_field() const { return _field; }
  rt::Label* result_line() const { return _result; }
  rt::Label* help_label() const { return _help; }
  rt::Label* own_code_label() const { return _own; }

 protected:
  void enter_tree() override;

 private:
  void _build();
  bool _online() const;
  App* _app() const;
  PlayerConnection* _net() const;
  GameConfig* _config() const;

  QPointer<rt::LineEdit> _field;
  QPointer<rt::Label> _result;
  QPointer<rt::Label> _help;
  QPointer<rt::Label> _own;
  bool _built = false;
};

}  // namespace zbk
