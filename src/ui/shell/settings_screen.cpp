/*
 * Fills the settings page and the rules page with controls the first time each enters the tree,
 * and carries out what the settings controls ask for. Sliders, toggles and choices write straight
 * to the Settings store under their key; the store's changed signal then queues one deferred pass
 * that puts the stored values back into the sliders and toggles without signalling, so the two
 * directions do not feed each other. Services are looked up when needed through small getters,
 * several of which prefer an injected object to the global one. Development builds get extra
 * sections for the server, remote content and diagnostics. Work that can finish after the page has
 * gone relies on guarded pointers, and the update check also asks whether the page is still shown.
 */
#include "ui/shell/settings_screen.h"

#include <QUrl>

#include "core/haptic_system.h"
#include "core/json_util.h"
#include "core/text_util.h"
#include "kit/dialogs.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/social_requests.h"
#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/check_button.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/slider.h"
#include "runtime/text_edit.h"
#include "services/analytics_manager.h"
#include "services/app_update.h"
#include "services/client_metrics.h"
#include "services/device_info.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;

// Keys into the Settings store. Each slider, toggle and choice key is also the tail of its
// control's node name, as in slider_master_volume or choice_effects_quality, so renaming one loses
// the stored value and breaks lookups by name.
const QString K_MASTER = QStringLiteral("master_volume");
const QString K_SFX = QStringLiteral("sfx");
const QString K_SFX_VOLUME = QStringLiteral("sfx_volume");
const QString K_VOICE = QStringLiteral("voice");
const QString K_VOICE_VOLUME = QStringLiteral("voice_volume");
const QString K_VIBRATION = QStringLiteral("vibration");
const QString K_QUALITY = QStringLiteral("effects_quality");
const QString K_SPEED = QStringLiteral("anim_speed");
const QString K_BOARD_DEBUG = QStringLiteral("board_debug");
const QString K_SERVER_URL = QStringLiteral("server_url");
const QString K_CONTENT_URL = QStringLiteral("content_url");

// The minimum width is 0 because the expand flag takes the width from the row; only the height is
// fixed.
std::unique_ptr<rt::LineEdit> one_line_field(const QString& text, const QString& placeholder) {
  auto f = std::make_unique<rt::LineEdit>();
  f->set_text(text);
  f->set_placeholder(placeholder);
  f->add_theme_font_size_override(QStringLiteral("font_size"), 24);
  f->set_custom_minimum_size(QSizeF(0, 70));
  f->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  return f;
}

// Wrapping needs a width to wrap in, which the expand flag gets from the parent box.
std::unique_ptr<rt::Label> wrapped(const QString& text, int size, const QColor& color) {
  auto l = UIKit::label(text, size, color, std::nullopt, rt::HAlign::LEFT);
  l->set_autowrap(true);
  l->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  return l;
}

// The App's coloured toast, or the shell's plain one.
void toast_on(AppShell* shell, const QString& text, const QColor& color) {
  // A dynamic_cast of a null shell gives null, so both branches are skipped and the message is
  // dropped. On a shell that is not an App the colour is lost.
  if (auto* a = dynamic_cast<App*>(shell)) {
    a->toast(text, color);
  } else if (shell) {
    shell->toast(text);
  }
}

}  // namespace

// --- Pure rules --------------------------------------------------------------------

QString SettingsScreen::feedback_text(const QString& typed) {
  // Trimming comes before the cut, so blanks around the note do not use up FEEDBACK_MAX. A note
  // made only of blanks comes out empty, and that is the length open_feedback compares with
  // FEEDBACK_MIN.
  return text::left(typed.trimmed(), FEEDBACK_MAX);
}

// Case and outer blanks are forgiven, nothing else: with APAGAR as the word, " apagar " passes and
// "apaga" does not. Only the typed side is raised to capitals, so DELETE_WORD itself has to be in
// capitals.
bool SettingsScreen::confirms_deletion(const QString& typed) {
  return typed.trimmed().toUpper() == QLatin1String(DELETE_WORD);
}

// An empty status also stands for having no config at all, since refresh_content_info passes an
// empty string then. A status not listed here is shown as it came, so a new one is still visible.
QString SettingsScreen::device_status_text(const QString& status) {
  if (status.isEmpty()) return QStringLiteral("não registado");
  if (status == QLatin1String("pending")) return QStringLiteral("PEDIDO ENVIADO — aprovar no Admin");
  if (status == QLatin1String("approved")) return QStringLiteral("DISPOSITIVO DE TESTE ✓");
  return status;
}

// _build_content passes the address GameConfig reports while the page is being built; the field
// keeps that hint afterwards.
QString SettingsScreen::content_placeholder(const QString& derived) {
  // The example is a development address: those may be unencrypted.
  return QStringLiteral("automático: ") + (derived.isEmpty() ? QStringLiteral("http://IP-DO-SERVIDOR:8920") : derived);
}

// Strips every trailing slash, so a site ending in none, one or two of them gives the same result.
// PRIVACY_PATH therefore has to bring its own leading slash. An empty site leaves just the path.
QString SettingsScreen::privacy_address(const QString& site) {
  QString base = site.trimmed();
  while (base.endsWith('/')) base.chop(1);
  return base + QLatin1String(PRIVACY_PATH);
}

// Shows at most the first 12 characters of the id; the ellipsis is there even when the id is
// shorter or empty. The two-value arg() fills both places in one pass, so a percent sign and digit
// inside the folder name are not taken for a placeholder.
QString SettingsScreen::identity_text(const QString& install_id, const QString& analytics_folder) {
  return QStringLiteral("ID anónimo: %1…\nAnalytics locais: %2").arg(text::left(install_id, 12), analytics_folder);
}

// --- Services ----------------------------------------------------------------------

SettingsScreen::SettingsScreen() : site_url(QString::fromLatin1(Settings::DEFAULT_CONTENT_URL)) {
  set_name(QStringLiteral("SettingsScreen"));
}

SettingsScreen::~SettingsScreen() = default;

// Null when the page has no shell or sits in one that is not an App. Callers then fall back to
// another source or do nothing.
App* SettingsScreen::_app() const {
  return dynamic_cast<App*>(app);
}

// May be null. The controls are still built in that case, showing their fallbacks, and their
// handlers write nothing.
Settings* SettingsScreen::_settings() const {
  return resolved_services().settings;
}

PlayerConnection* SettingsScreen::_connection() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

AppUpdate* SettingsScreen::_update() const {
  return extra.update ? extra.update : AppUpdate::instance();
}

// When there is an App, its config() is the answer even if that is null; the global instance is
// used only without an App. _net() differs: there an App with no network manager still falls
// through to the global one.
GameConfig* SettingsScreen::_config() const {
  if (extra.config) return extra.config;
  if (App* a = _app()) return a->config();
  return GameConfig::instance();
}

// Used by connect_server for reconnect_to. Feedback and deletion go through _connection() instead,
// and the two can be different objects when only one of them is injected.
NetworkManager* SettingsScreen::_net() const {
  if (extra.net) return extra.net;
  if (App* a = _app(); a && a->net()) return a->net();
  return NetworkManager::instance();
}

RemoteContent* SettingsScreen::_content() const {
  return resolved_services().content;
}

ClientMetrics* SettingsScreen::_metrics() const {
  return extra.metrics ? extra.metrics : ClientMetrics::instance();
}

// open_feedback and request_test_mode call model() on the result without a null check, so the
// fallback must always yield an object.
DeviceInfo* SettingsScreen::_device() const {
  return extra.device ? extra.device : DeviceInfo::desktop();
}

// _build reads this once, so which sections exist is settled for the life of the page; a later
// change of build info does not add or remove any.
BuildInfo SettingsScreen::_build_info() const {
  if (extra.build) return *extra.build;
  if (Settings* s = _settings()) return s->build();
  return BuildInfo::current();
}

// Being the top screen is not enough: the page can be hidden, or already queued for deletion while
// it still exists.
bool SettingsScreen::_shown() const {
  return app && app->top_screen() == this && is_visible_in_tree() && !is_queued_for_deletion();
}

void SettingsScreen::_toast(const QString& text, const QColor& color) {
  toast_on(app, text, color);
}

// Null for a key that was never added and also for a key of the other kind: "sfx" names a toggle,
// so slider_of finds it in the map but the cast fails.
rt::Range* SettingsScreen::slider_of(const QString& key) const {
  return qobject_cast<rt::Range*>(_settings_controls.value(key).data());
}

rt::CheckButton* SettingsScreen::toggle_of(const QString& key) const {
  return qobject_cast<rt::CheckButton*>(_settings_controls.value(key).data());
}

// --- Build -------------------------------------------------------------------------

void SettingsScreen::enter_tree() {
  ui::Screen::enter_tree();
  // The tree can be entered more than once. The base class runs each time, but a second _build
  // would add every control and every connection again.
  if (_built) return;
  _built = true;
  _build();
}

void SettingsScreen::_add_section(const QString& text) {
  _sections << text;
  section(text);
}

void SettingsScreen::_add_note(const QString& text, int size) {
  body->add_child(wrapped(text, size, UIKit::MUTED));
}

// The list takes ownership; the returned pointer is there for connecting signals, and must not be
// deleted by the caller.
rt::Button* SettingsScreen::_add_button(const QString& text, const QColor& color) {
  auto b = UIKit::button(text, color, 72, 26);
  return body->add_child(std::move(b));
}

void SettingsScreen::_add_slider(const QString& key, double fallback) {
  Settings* s = _settings();
  auto slider = std::make_unique<rt::Slider>();
  slider->set_name(QStringLiteral("slider_") + key);
  slider->set_min(0.0);
  slider->set_max(1.0);
  slider->set_step(SLIDER_STEP);
  // The range and step are in place before the value. The value goes in silently and the handler
  // is connected afterwards, so building the page writes nothing to the store.
  slider->set_value_no_signal(s ? json::to_double(s->get_value(key, fallback), fallback) : fallback);
  slider->set_custom_minimum_size(QSizeF(0, SLIDER_H));
  slider->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // There is no apply step: each change is stored at once, and the store is looked up again every
  // time. With the page as context object, the connection ends when the page is destroyed.
  connect(slider.get(), &rt::Range::value_changed, this, [this, key](double v) {
    if (Settings* st = _settings()) st->set_value(key, v);
  });
  // The settings key doubles as the map key, which lets sync_controls read the right value for
  // each control without a table of its own.
  _settings_controls.insert(key, body->add_child(std::move(slider)));
}

void SettingsScreen::_add_toggle(const QString& key, const QString& caption) {
  Settings* s = _settings();
  // With no stored value, or no store, the toggle shows as on.
  auto t = UIKit::toggle(caption, s ? json::to_bool(s->get_value(key, true), true) : true);
  t->set_name(QStringLiteral("toggle_") + key);
  connect(t.get(), &rt::BaseButton::toggled, this, [this, key](bool on) {
    // Stored before the sample plays, so whatever consults the setting during playback already
    // finds it on.
    if (Settings* st = _settings()) st->set_value(key, on);
    // A sample of what the switch brings back.
    if (on && key == K_VIBRATION) HapticSystem::play(QStringLiteral("MEDIUM"));
  });
  _settings_controls.insert(key, body->add_child(std::move(t)));
}

// The order of the calls here is the order on the page. The numbered remarks mark the blocks; the
// ones that depend on the build are skipped whole, heading included.
void SettingsScreen::_build() {
  rt::BoxContainer* frame_body = build_frame(QString::fromUtf8(TITLE));
  body = ui::SafeLayout::list_box(frame_body, 240, 18);
  const BuildInfo b = _build_info();
  const bool development = b.development_enabled();

  // 1-3.
  _build_audio();
  _build_choices();
  // 4.
  if (development) {
    _build_server();
    _build_content();
  }
  // 5.
  _add_section(QStringLiteral("ATUALIZAÇÃO E DIAGNÓSTICO"));
  AppUpdate* up = _update();
  // Without an update service the version compiled into the build is shown, so the line is not
  // left blank.
  const QString version = up ? up->app_version() : AppUpdate::build_version();
  body->add_child(wrapped(QStringLiteral("Versão instalada: %1").arg(version), 22, UIKit::TEXT));
  connect(_add_button(QStringLiteral("PROCURAR ATUALIZAÇÃO"), UIKit::GOLD), &rt::BaseButton::pressed, this,
          &SettingsScreen::check_for_update);
  connect(_add_button(QStringLiteral("ENVIAR OPINIÃO"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          [this] { open_feedback(); });
  // 6.
  if (development) {
    // This section brings its own export button, which is why the instrumented case below is an
    // else: a build that is both development and instrumented gets one export button, not two.
    _build_diagnostics();
  } else if (b.instrumented) {
    _add_section(QStringLiteral("MEDIÇÕES DA VERSÃO DE TESTE"));
    connect(_add_button(QStringLiteral("EXPORTAR MEDIÇÕES LOCAIS"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
            &SettingsScreen::export_metrics);
  }
  // 7.
  connect(_add_button(QStringLiteral("REGRAS DO JOGO"), UIKit::GOLD), &rt::BaseButton::pressed, this,
          &SettingsScreen::open_rules);
  connect(_add_button(QStringLiteral("VER O GUIA DAS REGRAS"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          &SettingsScreen::replay_tutorial);
  // 8.
  _add_section(QStringLiteral("CONTA"));
  connect(_add_button(QStringLiteral("POLÍTICA DE PRIVACIDADE"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          &SettingsScreen::open_privacy);
  connect(_add_button(QStringLiteral("APAGAR A MINHA CONTA"), UIKit::RED), &rt::BaseButton::pressed, this,
          [this] { open_deletion(); });

  // Connected last, when the controls to be synced exist. It reacts to any change in the store,
  // including those made by this page's own controls.
  if (Settings* s = _settings()) connect(s, &Settings::changed, this, &SettingsScreen::queue_sync);
}

void SettingsScreen::_build_audio() {
  _add_section(QStringLiteral("ÁUDIO E VIBRAÇÃO"));
  body->add_child(UIKit::label(QStringLiteral("Volume geral"), 24, UIKit::TEXT, std::nullopt, rt::HAlign::LEFT));
  _add_slider(K_MASTER, 1.0);
  _add_toggle(K_SFX, QStringLiteral("Efeitos sonoros"));
  _add_slider(K_SFX_VOLUME, 0.9);
  GameConfig* c = _config();
  // The flag is read only while building. With it off, the voice toggle and slider do not exist,
  // and toggle_of and slider_of return null for their keys.
  if (c && c->b(QStringLiteral("audio.announcer.enabled"), false)) {
    _add_toggle(K_VOICE, QStringLiteral("Voz (announcer)"));
    _add_slider(K_VOICE_VOLUME, 0.9);
  }
  _add_toggle(K_VIBRATION, QStringLiteral("Vibração"));
}

void SettingsScreen::_build_choices() {
  Settings* s = _settings();
  // One row of options. Labels and values are paired by position: the third quality label,
  // "Média", stores "MEDIUM". The two lists must keep the same length and order, and the fallback
  // must be one of the values, not a label.
  struct Choice {
    const char* section;
    QString key;
    QStringList labels;
    QStringList values;
    const char* fallback;
  };
  const Choice choices[] = {
      {"QUALIDADE DOS EFEITOS",
       K_QUALITY,
       {QStringLiteral("Auto"), QStringLiteral("Baixa"), QStringLiteral("Média"), QStringLiteral("Alta")},
       {QStringLiteral("AUTO"), QStringLiteral("LOW"), QStringLiteral("MEDIUM"), QStringLiteral("HIGH")},
       "AUTO"},
      {"VELOCIDADE DAS ANIMAÇÕES",
       K_SPEED,
       {QStringLiteral("Normal"), QStringLiteral("Rápida"), QStringLiteral("Muito rápida")},
       {QStringLiteral("NORMAL"), QStringLiteral("FAST"), QStringLiteral("VERY_FAST")},
       "FAST"},
  };
  for (const Choice& c : choices) {
    _add_section(QString::fromUtf8(c.section));
    QVariantList values;
    for (const QString& v : c.values) values << v;
    const QString fallback = QString::fromLatin1(c.fallback);
    const QString current = s ? json::to_string(s->get_value(c.key, fallback), fallback) : fallback;
    // The segmented control takes a plain callback and not a signal connection, so no context
    // object cuts it off when the page dies. The guarded pointer does that job.
    QPointer<SettingsScreen> self(this);
    const QString key = c.key;
    auto seg = UIKit::segmented(c.labels, values, current, [self, key](const QVariant& v) {
      if (!self) return;
      if (Settings* st = self->_settings()) st->set_value(key, v.toString());
    });
    seg->set_name(QStringLiteral("choice_") + key);
    body->add_child(std::move(seg));
    if (c.key == K_QUALITY) _add_note(QString::fromUtf8(QUALITY_NOTE));
  }
}

void SettingsScreen::_build_server() {
  Settings* s = _settings();
  _add_section(QStringLiteral("SERVIDOR ONLINE"));
  auto field =
      one_line_field(s ? s->get_value(K_SERVER_URL).toString() : QString(), QStringLiteral("ws://IP-DO-SERVIDOR:8910"));
  field->set_name(QStringLiteral("ServerField"));
  _server_field = body->add_child(std::move(field));
  connect(_add_button(QStringLiteral("LIGAR A ESTE SERVIDOR"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          [this] { connect_server(_server_field ? _server_field->text() : QString()); });
  connect(_add_button(QStringLiteral("USAR O SERVIDOR DE TESTES"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          [this] {
            // The field is changed too, so that it shows the same address that connect_server
            // stores and uses.
            const QString def = QString::fromLatin1(Settings::DEFAULT_SERVER_URL);
            if (_server_field) _server_field->set_text(def);
            connect_server(def);
          });
}

void SettingsScreen::_build_content() {
  Settings* s = _settings();
  GameConfig* c = _config();
  _add_section(QStringLiteral("CONTEÚDO REMOTO (ADMIN STUDIO)"));
  auto field = one_line_field(s ? s->get_value(K_CONTENT_URL).toString() : QString(),
                              content_placeholder(c ? c->content_url() : QString()));
  field->set_name(QStringLiteral("ContentField"));
  _content_field = body->add_child(std::move(field));
  auto info = wrapped(QString(), 20, UIKit::MUTED);
  info->set_name(QStringLiteral("ContentInfo"));
  _content_info = body->add_child(std::move(info));
  // Must follow the assignment of _content_info, since the refresh returns at once while that is
  // null. Calling it here gives the label its first text.
  refresh_content_info();
  connect(_add_button(QStringLiteral("ATUALIZAR AGORA"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          &SettingsScreen::refresh_content_now);
  connect(_add_button(QStringLiteral("PEDIR MODO TESTE"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          &SettingsScreen::request_test_mode);
}

void SettingsScreen::_build_diagnostics() {
  Settings* s = _settings();
  // Kept as a member because run_connection_test disables it while a test is running and enables
  // it again at the end.
  _test_button = _add_button(QStringLiteral("TESTAR LIGAÇÃO"), UIKit::PANEL_LIGHT);
  connect(_test_button, &rt::BaseButton::pressed, this, &SettingsScreen::run_connection_test);
  auto results = UIKit::vbox(6);
  results->set_name(QStringLiteral("TestResults"));
  results->hide();  // no gap in the list until the first result
  _test_results = body->add_child(std::move(results));
  connect(_add_button(QStringLiteral("ENVIAR DIAGNÓSTICO"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          &SettingsScreen::send_diagnostics);
  _add_section(QStringLiteral("DESENVOLVIMENTO"));
  _add_toggle(K_BOARD_DEBUG, QStringLiteral("Board debug view (IDs das casas)"));
  AnalyticsManager* files = extra.local_files ? extra.local_files : AnalyticsManager::instance();
  const QString install_id = s ? s->get_value(QStringLiteral("install_id")).toString() : QString();
  // Worked out once; with no stored id the line reads just "ID anónimo: …", and with no analytics
  // service the folder is blank.
  _add_note(identity_text(install_id, files ? files->log_dir_absolute() : QString()), 20);
  connect(_add_button(QStringLiteral("EXPORTAR MEDICOES LOCAIS"), UIKit::PANEL_LIGHT), &rt::BaseButton::pressed, this,
          &SettingsScreen::export_metrics);
}

// --- The store ---------------------------------------------------------------------

void SettingsScreen::queue_sync() {
  // Gathers bursts: if three settings change before the deferred call runs, the first queues a
  // pass and the other two return here, yet that one pass reads all three new values.
  if (_sync_queued) return;
  _sync_queued = true;
  call_deferred([this] { sync_controls(); });
}

void SettingsScreen::sync_controls() {
  // Cleared first, ahead of the early return below. Left set, it would make queue_sync ignore
  // every later change; cleared now, a change arriving during the pass can queue another.
  _sync_queued = false;
  Settings* s = _settings();
  if (!s) return;
  // The kind of control decides how its value is read. An entry whose control has been deleted
  // fails both casts and is passed over. The setters without signal matter: the ordinary ones
  // would run the handlers, which write to the store and would queue this pass again.
  for (auto it = _settings_controls.cbegin(); it != _settings_controls.cend(); ++it) {
    if (auto* r = qobject_cast<rt::Range*>(it.value().data())) {
      r->set_value_no_signal(json::to_double(s->get_value(it.key(), 0.8), 0.8));
    } else if (auto* t = qobject_cast<rt::CheckButton*>(it.value().data())) {
      t->set_pressed_no_signal(json::to_bool(s->get_value(it.key(), true), true));
    }
  }
}

// --- Update check ------------------------------------------------------------------

void SettingsScreen::check_for_update() {
  AppUpdate* up = _update();
  if (!up) return;
  // A newer version found now is announced to the App again.
  up->clear_offered();
  up->check_update();
  // A second press replaces the wait of the first, so two quick presses end in one toast.
  if (_update_wait) _update_wait->stop();
  _update_wait = create_timer(UPDATE_WAIT_S);
  // Guarded because the service could go away before the wait is over; the handler then ends
  // without a message.
  QPointer<AppUpdate> service(up);
  _update_wait->on_timeout([this, service] {
    if (!_shown() || !service) return;
    // Three outcomes. No version known means no answer came. A known version that is not newer,
    // such as the installed one itself, gives the "already latest" toast. A newer one gives no
    // toast here, because the App announces it.
    const QString known = service->latest().value(QStringLiteral("version")).toString();
    if (known.isEmpty()) {
      _toast(QStringLiteral("Sem resposta do servidor (está ligado?)"), UIKit::RED);
    } else if (!service->is_newer(known, service->app_version())) {
      _toast(QStringLiteral("Já tens a versão mais recente (%1)").arg(service->app_version()), UIKit::GOLD);
    }
  });
}

void SettingsScreen::on_leave() {
  // The wait ends quietly once the page is left.
  if (_update_wait) _update_wait->stop();
  _update_wait.reset();
}

// --- Feedback ----------------------------------------------------------------------

rt::Control* SettingsScreen::open_feedback() {
  App* shell = _app();
  // The casts are needed: App and SettingsScreen pointers do not convert to each other, so the
  // conditional has no common type without them.
  rt::Node* parent = shell ? static_cast<rt::Node*>(shell) : static_cast<rt::Node*>(this);
  rt::Control* dim = ui::Dialogs::modal(parent, QStringLiteral("Enviar opinião"), true);
  rt::BoxContainer* box = ui::Dialogs::body_of(dim);
  box->add_child(wrapped(QString::fromUtf8(FEEDBACK_HINT), 22, UIKit::MUTED));
  auto field = std::make_unique<rt::TextEdit>();
  field->set_name(QStringLiteral("FeedbackField"));
  field->set_placeholder(QStringLiteral("A tua opinião"));
  // Enter starts a new line in the note; sending happens through the button alone.
  field->set_enter_submits(false);
  field->set_line_limits(5, 5);
  field->add_theme_font_size_override(QStringLiteral("font_size"), 24);
  field->set_custom_minimum_size(QSizeF(0, 220));
  field->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  QPointer<rt::TextEdit> text_box = box->add_child(std::move(field));
  auto send = UIKit::button(QStringLiteral("ENVIAR"), UIKit::GOLD, 72, 26);
  // The dialog outlives the page (it is the App's): it keeps the services, not the page.
  QPointer<App> app_ref(shell);
  // Used only when there is no App. The connection and the analytics tracker are likewise held as
  // plain pointers, so they have to outlive the dialog.
  AppShell* plain_shell = app;
  PlayerConnection* conn = _connection();
  EventTracker* analytics = resolved_services().analytics;
  AppUpdate* up = _update();
  // Version and device model are copied when the dialog opens, so the handler needs neither the
  // update service nor the page later on.
  const QString version = up ? up->app_version() : AppUpdate::build_version();
  const QString device = _device()->model();
  QPointer<rt::Control> dlg(dim);
  // The context object is the dialog and not the page. With the page as context, the send button
  // would go dead as soon as the page was destroyed under a dialog that belongs to the App.
  connect(send.get(), &rt::BaseButton::pressed, dim,
          [app_ref, plain_shell, conn, analytics, version, device, text_box, dlg] {
            // With an App, the guarded pointer tells whether it is still there. Without one the
            // dialog is a child of the page, so the plain shell pointer is used only while the
            // dialog lives.
            AppShell* sh = app_ref ? static_cast<AppShell*>(app_ref.data()) : (dlg ? plain_shell : nullptr);
            const QString text = feedback_text(text_box ? text_box->text() : QString());
            // Measured after trimming, so blanks cannot make up the minimum. The dialog stays open
            // for another try.
            if (text::length(text) < FEEDBACK_MIN) {
              toast_on(sh, QStringLiteral("Escreve a tua opinião"), UIKit::RED);
              return;
            }
            // No connection and a refused send are treated alike. Only a send reported as
            // successful goes on to the thanks, the event and the closing.
            const bool sent = conn && conn->send(protocol::TesterFeedbackRequest{text, version, device}.to_json());
            if (!sent) {
              // The note stays, to be sent once the connection is back.
              toast_on(sh, QStringLiteral("Sem ligação ao servidor: tenta mais tarde"), UIKit::RED);
              return;
            }
            toast_on(sh, QStringLiteral("Obrigado! Opinião enviada"), UIKit::GOLD);
            // The event carries the length of the note, not its text.
            if (analytics) analytics->track(QStringLiteral("tester_feedback"), {{"chars", text::length(text)}});
            if (dlg) ui::Dialogs::close(dlg);
          });
  box->add_child(std::move(send));
  ui::Dialogs::fit(dim);
  // The toast layer stays the App's last child.
  if (shell && shell->toast_layer && shell->toast_layer->parent() == shell)
    shell->move_child(shell->toast_layer, shell->child_count() - 1);
  return dim;
}

// --- Account deletion --------------------------------------------------------------

rt::Control* SettingsScreen::open_deletion() {
  // Pressing the button again returns the open dialog instead of stacking a second one. A dialog
  // that is closing can still exist while it waits to be deleted; that one does not count, and a
  // fresh one is built.
  if (_delete_dlg && !_delete_dlg->is_queued_for_deletion()) return _delete_dlg;
  // A child of the page, unlike the feedback dialog, so it goes when the page goes. That is why
  // its handlers may use the page directly.
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("APAGAR A CONTA"), false);
  rt::BoxContainer* box = ui::Dialogs::body_of(dim);
  box->add_child(wrapped(QString::fromUtf8(DELETE_WARNING) + QStringLiteral("\n\nEscreve APAGAR para confirmar."), 22,
                         UIKit::TEXT));
  auto field = one_line_field(QString(), QString::fromLatin1(DELETE_WORD));
  field->set_name(QStringLiteral("DeleteField"));
  QPointer<rt::LineEdit> word = box->add_child(std::move(field));
  auto erase = UIKit::button(QStringLiteral("APAGAR DE VEZ"), UIKit::RED, 72, 26);
  connect(erase.get(), &rt::BaseButton::pressed, this,
          [this, word] { confirm_deletion(word ? word->text() : QString()); });
  box->add_child(std::move(erase));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 24);
  // The button sits inside this dialog, so the dialog exists whenever the button can be pressed
  // and the plain pointer holds.
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  box->add_child(std::move(cancel));
  ui::Dialogs::fit(dim);
  _delete_dlg = dim;
  return dim;
}

void SettingsScreen::confirm_deletion(const QString& typed) {
  // The word is checked before the connection, and either failure leaves the dialog open with the
  // typed text, so the player can correct it or try again.
  if (!confirms_deletion(typed)) {
    _toast(QStringLiteral("Escreve APAGAR para confirmar."), UIKit::RED);
    return;
  }
  PlayerConnection* conn = _connection();
  // Being online is checked beforehand because the result of the send below is not looked at.
  if (!conn || !conn->is_online()) {
    _toast(QStringLiteral("Precisas de estar ligado à internet."), UIKit::RED);
    return;
  }
  // The server wants the word exactly; what was typed only had to mean it.
  conn->send(protocol::AccountDeleteRequest{QString::fromLatin1(DELETE_WORD)}.to_json());
  // Closes as soon as the request is handed over. The server's answer is not awaited here, so a
  // closed dialog does not mean the account is gone.
  if (_delete_dlg) ui::Dialogs::close(_delete_dlg);
}

// --- Links, rules and the tutorial ---------------------------------------------------

void SettingsScreen::open_privacy() {
  // The constructor sets site_url to the default content address, so the policy does not follow
  // what is typed in the development content field. Without an App nothing opens.
  if (App* a = _app()) a->open_address(privacy_address(site_url));
}

void SettingsScreen::open_rules() {
  if (app) app->open(std::make_unique<RulesScreen>());
}

void SettingsScreen::replay_tutorial() {
  if (App* a = _app()) a->start_tutorial(true);
}

// --- Development: server and remote content -----------------------------------------

void SettingsScreen::connect_server(const QString& address) {
  // Only trimmed, not checked: an empty or malformed address is stored and passed on as it is.
  const QString a = address.trimmed();
  if (Settings* s = _settings()) s->set_value(K_SERVER_URL, a);
  if (NetworkManager* n = _net()) n->reconnect_to(a);
  // Does not wait for the connection; it appears whatever becomes of the attempt.
  _toast(QStringLiteral("A ligar a ") + a, UIKit::GOLD);
}

void SettingsScreen::refresh_content_info() {
  // The label exists only on pages built with the development sections, and may already have been
  // deleted when a delayed call arrives.
  if (!_content_info) return;
  GameConfig* c = _config();
  RemoteContent* rc = _content();
  QStringList lines;
  // Missing services leave blanks or zeros, so the block keeps its first three lines in place and
  // stays readable without a config or content service.
  lines << QStringLiteral("Config: %1 (%2)  ·  Catálogo: v%3")
               .arg(c ? c->version() : QString(), c ? c->channel() : QString())
               .arg(rc ? rc->catalog_version : 0);
  lines << QStringLiteral("Código deste dispositivo: %1  ·  %2")
               .arg(c ? c->short_device_code() : QString(), device_status_text(c ? c->device_status() : QString()));
  // Bytes to mebibytes, shown with one decimal: 3670016 / 1048576 gives 3.5.
  const double mb = rc ? static_cast<double>(rc->cache_size_bytes()) / 1048576.0 : 0.0;
  lines << QStringLiteral("Cache: %1 MB").arg(mb, 0, 'f', 1);
  // A fourth line appears only while there is an error to show.
  if (c && !c->last_error().isEmpty()) lines << QStringLiteral("Último erro: ") + c->last_error();
  _content_info->set_text(lines.join('\n'));
}

void SettingsScreen::refresh_content_now() {
  // Stored ahead of the fetch below, so a fetch that reads the setting uses the address now in the
  // field.
  if (Settings* s = _settings()) s->set_value(K_CONTENT_URL, _content_field ? _content_field->text().trimmed() : "");
  if (GameConfig* c = _config()) {
    // The next fetch is unconditional.
    c->clear_etag();
    c->fetch_remote_config();
  }
  _toast(QStringLiteral("A consultar o Admin..."), UIKit::GOLD);
  // A fixed delay and not the reply triggers this refresh, so INFO_REFRESH_S has to leave the
  // fetch time to finish.
  create_timer(INFO_REFRESH_S)->on_timeout([this] { refresh_content_info(); });
}

void SettingsScreen::request_test_mode() {
  Settings* s = _settings();
  // The address is kept even when there is no config and the request cannot be made.
  if (s) s->set_value(K_CONTENT_URL, _content_field ? _content_field->text().trimmed() : "");
  GameConfig* c = _config();
  if (!c) return;
  const QString nickname = s ? s->get_value(QStringLiteral("nickname")).toString() : QString();
  // The reply may come after the page is gone; the callback then does nothing, toast included.
  QPointer<SettingsScreen> self(this);
  // The device is announced as nickname, dot, model. With no nickname stored, the text starts with
  // the dot.
  c->request_test_device(nickname + QStringLiteral(" · ") + _device()->model(),
                         [self](bool ok, const QString& message) {
                           if (!self) return;
                           if (ok) {
                             self->_toast(QStringLiteral("Pedido enviado: aprova no Admin → Testes"), UIKit::GOLD);
                           } else {
                             self->_toast(message, UIKit::RED);
                           }
                           // Runs after a refusal as well, so the status and last error lines
                           // reflect what the request left behind.
                           self->refresh_content_info();
                         });
}

// --- Development: diagnostics --------------------------------------------------------

void SettingsScreen::run_connection_test() {
  AppUpdate* up = _update();
  // The test's flow runs on the service's frame clock; without one nothing would end it.
  if (!up || !up->options().scheduler || !_test_button) return;
  // Stays disabled until the completion callback, so a second press cannot start another test that
  // mixes its rows with these.
  _test_button->set_disabled(true);
  if (_test_results) {
    // queue_free puts the deletion off, so the children being walked are not destroyed in the
    // middle of the loop.
    for (rt::Node* c : _test_results->children()) c->queue_free();
    _test_results->show();
  }
  QPointer<SettingsScreen> self(this);
  QPointer<AppUpdate> service(up);
  // Called once for each result, and each adds a row below the earlier ones, so the list fills in
  // the order the checks report. If the page has gone, the rows are dropped but the test runs on.
  up->run(up->connection_test([self](const QString& text, bool ok) {
    if (!self || !self->_test_results) return;
    self->_test_results->add_child(
        wrapped((ok ? QStringLiteral("✔ ") : QStringLiteral("✖ ")) + text, 20, ok ? UIKit::GREEN : UIKit::RED));
  }),
          [self, service] {
            // The two guards are separate on purpose of effect: leaving the page skips the button,
            // but the log is still sent as long as the service exists.
            if (self && self->_test_button) self->_test_button->set_disabled(false);
            if (service) service->send_log(QStringLiteral("conn_test"));
          });
}

void SettingsScreen::send_diagnostics() {
  AppUpdate* up = _update();
  // A missing service and a refused log both end in the "no connection" message.
  const bool started = up && up->send_log(QStringLiteral("manual"));
  _toast(started ? QStringLiteral("Diagnóstico enviado") : QStringLiteral("Sem ligação ao servidor"), UIKit::GOLD);
}

void SettingsScreen::export_metrics() {
  ClientMetrics* m = _metrics();
  // The text returned by export_local is itself the message to the player.
  _toast(m ? m->export_local() : QString(), UIKit::GOLD);
}

// --- Rules ---------------------------------------------------------------------------

const std::array<RulesScreen::Paragraph, 13>& RulesScreen::PARAGRAPHS() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid. The size is fixed at 13 in the type: an extra entry fails to compile, but a missing one
  // compiles and leaves an empty paragraph at the end, so change the number together with the
  // list.
  static const std::array<Paragraph, 13> paragraphs = {{
      {"Objetivo", "Leva todas as tuas fichas até à meta X, pelo corredor de casa numerado de I a X."},
      {"Dois dados",
       "Cada dado é um movimento à parte: os valores não se somam. Escolhes a ordem e as fichas, e podes usar os dois "
       "na mesma ficha."},
      {"Entrar",
       "Uma ficha só sai da base com um 6, para a casa de saída da tua cor. Enquanto tiveres fichas na base, um 6 "
       "serve para entrar."},
      {"Repetir",
       "Um duplo volta a lançar os dois dados e cada 6 volta a lançar esse dado. Lança-se até nada se repetir; depois "
       "jogam-se todos os valores, pela ordem que quiseres."},
      {"Bónus", "Uma captura dá +20 casas e uma ficha que chega ao fim dá +10, para jogar com qualquer ficha."},
      {"Casas normais",
       "Cabe uma ficha por casa. Se terminares numa casa com uma ficha adversária, captura-la e ela volta à base."},
      {"Fichas",
       "As casas seguras (a casa de saída, a casa 10 e a casa 15) levam até 2 fichas e nelas ninguém é capturado. "
       "Numa casa segura cheia não se pode terminar."},
      {"Bloqueio",
       "Duas fichas tuas na tua casa de saída formam um bloqueio que fecha a passagem. Só se atravessa com um duplo "
       "seis jogado junto (12 casas com uma só ficha). Com um bloqueio e um 6, tens de o abrir."},
      {"Tempo",
       "Tens 20 s por jogada, mostrados como água a encher o avatar. Quando o tempo acaba, o AUTOMÁTICO joga por ti "
       "até o desligares."},
      {"Presentes",
       "Toca no círculo junto a um avatar para lhe colar um presente, pago com moedas virtuais. Fica lá até alguém o "
       "substituir."},
      {"Prisão",
       "Se entrares com um 6 na tua casa de saída quando lá estão uma ficha tua e uma adversária, a adversária fica "
       "presa. Para a libertar precisas de um 6 (para libertar ou para entrar)."},
      {"Girar o Mundo",
       "Opcional: na casa de entrada, uma ficha pode entrar no corredor ou dar mais uma volta ao tabuleiro, quantas "
       "vezes quiseres, e continua a poder ser capturada."},
      {"Concluir",
       "Chegar ao X ou passar dele conclui a ficha. Numa partida de 4 jogadores joga-se até estarem decididos o 1.º e "
       "o 2.º lugar."},
  }};
  return paragraphs;
}

RulesScreen::RulesScreen() {
  set_name(QStringLiteral("RulesScreen"));
}

void RulesScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Keeps a return to the page from adding the paragraphs a second time.
  if (_built) return;
  _built = true;
  rt::BoxContainer* frame_body = build_frame(QString::fromUtf8(TITLE));
  body = ui::SafeLayout::list_box(frame_body, 240, 18);
  // A heading label and a text label a paragraph: labels draw their text as it
  // stands, so no markup is needed for the bold face.
  for (const Paragraph& p : PARAGRAPHS()) {
    // Heading and text share a box of their own, so their spacing is independent of the gap
    // between paragraphs in the list.
    auto block = UIKit::vbox(2);
    block->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    auto heading =
        UIKit::label(QString::fromUtf8(p.heading), TEXT_SIZE, UIKit::TEXT, UIKit::bold_font(), rt::HAlign::LEFT);
    heading->set_name(QStringLiteral("RuleHeading"));
    // The headings all carry the same node name, so this list, in paragraph order, is what tells
    // them apart.
    _headings << block->add_child(std::move(heading));
    block->add_child(wrapped(QString::fromUtf8(p.text), TEXT_SIZE, UIKit::TEXT));
    body->add_child(std::move(block));
  }
}

}  // namespace zbk
