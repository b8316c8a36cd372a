#pragma once
// The settings page: audio and vibration, effects quality and animation
// speed, the update check, tester feedback, the rules and the tutorial
// replay, the privacy page and the deletion of the account; development
// builds add the server and back-end addresses and the diagnostics, builds
// with client metrics their local export. Its companion RulesScreen is the
// rules summary.
//
// Settings persist through the store, which couples each volume with its
// on-flag; the page shows those couplings by re-reading every slider and
// toggle at the end of a frame in which the store changed. The feedback
// dialog lives on the App (it stays open with its text when sending fails);
// the deletion dialog lives on the page.
#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "kit/screen.h"
#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/scene_timer.h"
#include "services/build_info.h"

namespace zbk {

namespace rt {
class BoxContainer;
class Button;
class CheckButton;
class Control;
class Label;
class LineEdit;
class Range;
class TextEdit;
}  // namespace rt
class AnalyticsManager;
class App;
class AppUpdate;
class ClientMetrics;
class DeviceInfo;
class GameConfig;
class NetworkManager;
class PlayerConnection;
class RemoteContent;
class Settings;

// What the page reaches beyond the lobby services; each empty one is the
// shell's own or the process-wide service.
struct SettingsScreenServices {
  std::optional<BuildInfo> build;           // the settings store's build when empty
  AppUpdate* update = nullptr;              // version, update check, diagnostics
  GameConfig* config = nullptr;             // remote configuration and the test device
  NetworkManager* net = nullptr;            // reconnecting to another server (development)
  ClientMetrics* metrics = nullptr;         // the local export
  AnalyticsManager* local_files = nullptr;  // where the local analytics are kept
  DeviceInfo* device = nullptr;             // the model named with feedback; the desktop answer when null
};

class SettingsScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "DEFINIÇÕES";
  static constexpr double UPDATE_WAIT_S = 3.0;
  static constexpr double INFO_REFRESH_S = 2.5;
  static constexpr int FEEDBACK_MAX = 1000;
  static constexpr int FEEDBACK_MIN = 3;
  static constexpr int SLIDER_H = 50;
  static constexpr double SLIDER_STEP = 0.05;
  static constexpr const char* DELETE_WORD = "APAGAR";
  static constexpr const char* PRIVACY_PATH = "/privacidade/";
  static constexpr const char* QUALITY_NOTE =
      "Baixa: menos partículas e brilhos (aparelhos mais fracos). O aspeto do jogo mantém-se.";
  static constexpr const char* FEEDBACK_HINT =
      "Conta-nos o que correu bem, o que falhou ou o que mudavas. Vai com a versão do jogo e o modelo do telemóvel.";
  static constexpr const char* DELETE_WARNING =
      "Isto apaga de vez a tua conta: moedas, gemas, coleções, amigos, clube e ranking. Não pode ser desfeito. A app "
      "volta a entrar como visitante novo.";

  // Pure rules.
  // The note as sent: trimmed, then its first 1000 code points.
  static QString feedback_text(const QString& typed);
  // The typed word, trimmed and upper-cased, is the confirmation word.
  static bool confirms_deletion(const QString& typed);
  // The test-device status as the info block reads it.
  static QString device_status_text(const QString& status);
  // The content field's hint: the derived base, else an example address.
  static QString content_placeholder(const QString& derived);
  // The privacy page on a site address (a trailing slash is not doubled).
  static QString privacy_address(const QString& site);
  // "ID anónimo: …" and the local analytics folder.
  static QString identity_text(const QString& install_id, const QString& analytics_folder);

  SettingsScreen();
  ~SettingsScreen() override;
  QString kind() const override { return QStringLiteral("SettingsScreen"); }
  QString screen_key() const override { return QStringLiteral("settings"); }

  // Set by the shell (or a test) before the page enters the tree.
  SettingsScreenServices extra;
  // The game's web site, which serves the privacy page.
  QString site_url;

  // Actions, as the buttons run them.
  void check_for_update();
  rt::Control* open_feedback();
  rt::Control* open_deletion();
  void confirm_deletion(const QString& typed);
  void open_privacy();
  void open_rules();
  void replay_tutorial();
  void connect_server(const QString& address);
  void refresh_content_now();
  void request_test_mode();
  void run_connection_test();
  void send_diagnostics();
  void export_metrics();
  void refresh_content_info();

  // The parts, for the gallery and tests.
  const QStringList& section_titles() const { return _sections; }
  rt::Range* slider_of(const QString& key) const;
  rt::CheckButton* toggle_of(const QString& key) const;
  rt::Control* deletion_dialog() const { return _delete_dlg; }
  rt::Label* content_info() const { return _content_info; }
  rt::BoxContainer* test_results() const { return _test_results; }
  rt::Button* test_button() const { return _test_button; }
  bool sync_queued() const { return _sync_queued; }
  // The settings store was written: one re-sync at the end of this frame.
  void queue_sync();
  // Every registered slider and toggle set to the stored value, no handler fired.
  void sync_controls();

  void on_leave() override;

 protected:
  void enter_tree() override;

 private:
  void _build();
  void _build_audio();
  void _build_choices();
  void _build_server();
  void _build_content();
  void _build_diagnostics();
  void _add_section(const QString& text);
  void _add_slider(const QString& key, double fallback);
  void _add_toggle(const QString& key, const QString& caption);
  rt::Button* _add_button(const QString& text, const QColor& color);
  void _add_note(const QString& text, int size = 18);
  void _toast(const QString& text, const QColor& color);
  bool _shown() const;
  BuildInfo _build_info() const;
  App* _app() const;
  Settings* _settings() const;
  PlayerConnection* _connection() const;
  AppUpdate* _update() const;
  GameConfig* _config() const;
  NetworkManager* _net() const;
  RemoteContent* _content() const;
  ClientMetrics* _metrics() const;
  DeviceInfo* _device() const;

  QHash<QString, QPointer<rt::Control>> _settings_controls;
  bool _sync_queued = false;
  bool _built = false;
  QStringList _sections;
  rt::TimerRef _update_wait;
  QPointer<rt::Control> _delete_dlg;
  QPointer<rt::LineEdit> _server_field;
  QPointer<rt::LineEdit> _content_field;
  QPointer<rt::Label> _content_info;
  QPointer<rt::BoxContainer> _test_results;
  QPointer<rt::Button> _test_button;
};

// The rules summary: thirteen paragraphs, each a bold heading and its sentences.
class RulesScreen : public ui::Screen {
  Q_OBJECT

 public:
  static constexpr const char* TITLE = "REGRAS";
  static constexpr int TEXT_SIZE = 26;
  struct Paragraph {
    const char* heading;
    const char* text;
  };
  static const std::array<Paragraph, 13>& PARAGRAPHS();

  RulesScreen();
  QString kind() const override { return QStringLiteral("RulesScreen"); }
  QString screen_key() const override { return QStringLiteral("rules"); }
  // The heading labels in order, for the gallery and tests.
  const QList<QPointer<rt::Label>>& headings() const { return _headings; }

 protected:
  void enter_tree() override;

 private:
  bool _built = false;
  QList<QPointer<rt::Label>> _headings;
};

}  // namespace zbk
