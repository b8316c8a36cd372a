// The settings page and the rules page on a real App and connection over a
// scripted socket: the sections each kind of build shows, the controls and
// the store's audio couplings, the update check's wait, the feedback and
// deletion dialogs with what they send, the privacy page and the tutorial
// replay.
#include "ui/shell/settings_screen.h"

#include <QJsonArray>

#include "core/haptic_system.h"
#include "core/text_util.h"
#include "core/vibrator.h"
#include "game/screen/game_screen.h"
#include "game/screen/tutorial_guide.h"
#include "kit/dialogs.h"
#include "kit/ui_kit.h"
#include "runtime/check_button.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/range.h"
#include "runtime/text_edit.h"
#include "services/app_update.h"
#include "services/device_info.h"
#include "ui/shell/main_menu.h"
#include "ui/shell/online_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Opens the settings and rules pages on an App over OnlineFixture's store, configuration,
// connection and scripted sockets, clicks controls found by their Portuguese text, and checks the
// outcome in the store, the sent messages, the toasts, the analytics and the opened links.
// SettingsScreenTest adds an AppUpdate that never hears from a back end, so tests set its answers
// by hand. Much of the page's work is finished at the end of a frame or after a wait, so checks
// come after frame() or frames_for(). A test that needs a development store must switch to it
// before the App exists.
struct FixedDevice : DeviceInfo {
  QString model() const override { return QStringLiteral("Pixel 7"); }
  QString platform() const override { return QStringLiteral("Android"); }
  QString renderer() const override { return QStringLiteral("raster"); }
};

// Searches depth first, starting with the root itself, and returns the first node that has both
// the type and the name. A match already queued for deletion is passed over, though its children
// are still searched. A null root gives null.
template <class T>
T* find_named(rt::Node* root, const QString& name) {
  if (!root) return nullptr;
  if (auto* t = qobject_cast<T*>(root); t && root->name() == name && !root->is_queued_for_deletion()) return t;
  for (rt::Node* c : root->children()) {
    if (T* t = find_named<T>(c, name)) return t;
  }
  return nullptr;
}

// Adds the root itself if it is a label, then its descendants in tree order. The root must not be
// null.
void collect_labels(rt::Node* root, QList<rt::Label*>& out) {
  if (auto* l = qobject_cast<rt::Label*>(root)) out << l;
  for (rt::Node* c : root->children()) collect_labels(c, out);
}

class SettingsScreenTest : public OnlineFixture {
 protected:
  void SetUp() override {
    // The base comes first because make_update reads the store and configuration that it creates.
    OnlineFixture::SetUp();
    make_update();
  }
  // Binds the service to whatever settings and config hold at this moment, which is why
  // become_development has to call it again after replacing them.
  void make_update() {
    AppUpdateOptions uo;
    uo.folder = dir.path();
    uo.build = settings->build();
    uo.app_version = QStringLiteral("1.4.0");
    uo.settings = settings.get();
    uo.config = config.get();
    uo.device = &device;
    uo.back_end = false;  // no check ever answers: the page's wait decides
    uo.log = [](const QString&) {};
    update = std::make_unique<AppUpdate>(uo);
  }
  // The store, configuration, connection and update service of a development build.
  void become_development() {
    // An App keeps bare pointers to the objects replaced below, so none may exist yet. The old
    // ones go in order of dependence: the update service and the connection first, then the
    // configuration, and last the store, which is destroyed when the new one is assigned. The
    // shared instances are cleared before the objects they point to disappear.
    ASSERT_EQ(app, nullptr);
    update.reset();
    net.reset();
    Settings::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
    config.reset();
    settings = test::loaded_settings(dev_dir.path(), nullptr, BuildInfo::development());
    GameConfigOptions go;
    go.folder = dev_dir.path();
    go.settings = settings.get();
    config = std::make_unique<GameConfig>(go);
    settings->set_config(config.get());
    Settings::set_instance(settings.get());
    GameConfig::set_instance(config.get());
    NetworkManagerOptions o = quiet_connection(settings.get(), &clock, &sockets);
    // The options are completed before the connection is built from them.
    nb.serve(o, settings.get());
    o.utc_offset_minutes = [] { return 0; };
    net = std::make_unique<NetworkManager>(o);
    make_update();
  }
  void TearDown() override {
    // The App was given this service as a bare pointer, so the service outlives the base's
    // teardown.
    OnlineFixture::TearDown();
    update.reset();
  }
  AppOptions options() {
    AppOptions o = OnlineFixture::options();
    // Adds the update service to the base's options, so that pages opened by the App itself, as
    // from the gear, receive it too.
    o.account = update.get();
    return o;
  }
  App* start_app() {
    app = tree.root()->add_child(std::make_unique<App>(options()));
    frame();
    return app;
  }
  // The page of `build` opened over the home menu.
  SettingsScreen* open_settings(const BuildInfo& build = BuildInfo::release()) {
    if (!app) start_app();
    auto s = std::make_unique<SettingsScreen>();
    // This build is the page's alone; the store and the connection keep their own. A development
    // page can therefore stand over a release store, as ReleaseConnectionKeepsTheBuiltInAddress
    // needs.
    s->extra.build = build;
    s->extra.update = update.get();
    s->extra.config = config.get();
    s->extra.net = net.get();
    s->extra.device = &device;
    // Taken before the move hands the page to the App. It must not be used once the page has been
    // left and a frame has run.
    SettingsScreen* raw = s.get();
    app->open(std::move(s));
    frame();
    frame();
    return raw;
  }
  // Returns false only when no control carries the text. True means that a click was sent to the
  // middle of the control, not that it had an effect, so callers still check the outcome. The
  // frame after scrolling lets the position settle before it is read.
  bool tap(const QString& text) {
    rt::Control* c = find_control_by_text(tree.root(), text);
    if (!c) return false;
    scroll_into_view(c);
    frame();
    const QPointF at = c->global_rect().center();
    tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
    tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
    frame();
    return true;
  }
  // The newest toast is the last child of the layer. With no App, layer or toast the colour is
  // invalid, which equals neither RED nor GOLD, so a missing toast fails the comparison.
  QColor last_toast_color() const {
    if (!app || !app->toast_layer || app->toast_layer->child_count() == 0) return {};
    return app->toast_layer->children().back()->get_meta("color").value<QColor>();
  }
  rt::TextEdit* feedback_field() const { return find_named<rt::TextEdit>(tree.root(), "FeedbackField"); }
  rt::LineEdit* delete_field() const { return find_named<rt::LineEdit>(tree.root(), "DeleteField"); }

  FixedDevice device;
  QTemporaryDir dev_dir;
  std::unique_ptr<AppUpdate> update;
};

// --- Registry ------------------------------------------------------------------------

TEST_F(SettingsScreenTest, GearDebugKeysAndContentRefreshReachThePages) {
  start_app();
  ASSERT_TRUE(tap("Definições"));  // the gear's tooltip
  auto* s = qobject_cast<SettingsScreen*>(app->top_screen());
  ASSERT_NE(s, nullptr);
  // The shell hands the page its own update service: the installed version shows.
  EXPECT_TRUE(shows_text(s, "Versão instalada: 1.4.0"));
  // Replaces the open page with a new one. From here on, s is only compared as an address and
  // never read through.
  app->refresh_content_screen();
  frame();
  auto* rebuilt = qobject_cast<SettingsScreen*>(app->top_screen());
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt, s);
  ASSERT_TRUE(app->debug_open("rules"));
  frame();
  EXPECT_NE(qobject_cast<RulesScreen*>(app->top_screen()), nullptr);
  app->home();
  ASSERT_TRUE(app->debug_open("settings"));
  frame();
  ASSERT_NE(qobject_cast<SettingsScreen*>(app->top_screen()), nullptr);
  // Here the rules are reached by the page's own button; above they were opened through
  // debug_open.
  ASSERT_TRUE(tap("REGRAS DO JOGO"));
  EXPECT_NE(qobject_cast<RulesScreen*>(app->top_screen()), nullptr);
  // Checked last, so it covers each way of opening a page used above.
  EXPECT_FALSE(log.join("\n").contains("no screen for"));
}

// --- Sections by build ---------------------------------------------------------------

TEST_F(SettingsScreenTest, EachKindOfBuildShowsItsSections) {
  const QStringList common_head = {"ÁUDIO E VIBRAÇÃO", "QUALIDADE DOS EFEITOS", "VELOCIDADE DAS ANIMAÇÕES"};
  BuildInfo instrumented = BuildInfo::release();
  instrumented.instrumented = true;
  BuildInfo dev_instrumented = BuildInfo::development();
  dev_instrumented.instrumented = true;
  // Sections must match as a whole list, order included, while present and absent name single
  // controls that are looked up by their text.
  struct Case {
    const char* what;
    BuildInfo build;
    QStringList sections;
    QStringList present;
    QStringList absent;
  };
  const QStringList dev_sections = common_head + QStringList{"SERVIDOR ONLINE", "CONTEÚDO REMOTO (ADMIN STUDIO)",
                                                             "ATUALIZAÇÃO E DIAGNÓSTICO", "DESENVOLVIMENTO", "CONTA"};
  // The export button without accents belongs to development builds and the accented one to
  // instrumented builds. The spelling is what tells the two apart in these lists, so it must not
  // be evened out.
  const QStringList dev_controls = {"LIGAR A ESTE SERVIDOR",
                                    "ATUALIZAR AGORA",
                                    "PEDIR MODO TESTE",
                                    "TESTAR LIGAÇÃO",
                                    "ENVIAR DIAGNÓSTICO",
                                    "EXPORTAR MEDICOES LOCAIS",
                                    "Board debug view (IDs das casas)"};
  // The last row settles precedence: a build that is both development and instrumented shows the
  // development sections, without the one for test measurements.
  const Case cases[] = {
      {"release",
       BuildInfo::release(),
       common_head + QStringList{"ATUALIZAÇÃO E DIAGNÓSTICO", "CONTA"},
       {"PROCURAR ATUALIZAÇÃO", "ENVIAR OPINIÃO", "REGRAS DO JOGO", "VER O GUIA DAS REGRAS", "POLÍTICA DE PRIVACIDADE",
        "APAGAR A MINHA CONTA"},
       dev_controls + QStringList{"EXPORTAR MEDIÇÕES LOCAIS"}},
      {"instrumented",
       instrumented,
       common_head + QStringList{"ATUALIZAÇÃO E DIAGNÓSTICO", "MEDIÇÕES DA VERSÃO DE TESTE", "CONTA"},
       {"EXPORTAR MEDIÇÕES LOCAIS"},
       dev_controls},
      {"development", BuildInfo::development(), dev_sections, dev_controls, {"EXPORTAR MEDIÇÕES LOCAIS"}},
      {"development and instrumented", dev_instrumented, dev_sections, dev_controls, {"EXPORTAR MEDIÇÕES LOCAIS"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsScreen* s = open_settings(c.build);
    EXPECT_EQ(s->section_titles(), c.sections);
    for (const QString& t : c.present) EXPECT_NE(find_control_by_text(s, t), nullptr) << t.toStdString();
    for (const QString& t : c.absent) EXPECT_EQ(find_control_by_text(s, t), nullptr) << t.toStdString();
    EXPECT_EQ(s->toggle_of("board_debug") != nullptr, c.build.development_enabled());
    // Leaves the page so that the next case opens its own over the same App.
    app->back();
    frame();
  }
}

TEST_F(SettingsScreenTest, DevelopmentInfoNamesTheDeviceCodeAndStatus) {
  // One id gives both texts below: its first eight digits, split in two groups, make the device
  // code 0123-4567, and its first twelve, 0123456789ab, followed by an ellipsis make the anonymous
  // ID.
  settings->set_value("install_id", "0123456789abcdef0123456789abcdef");
  SettingsScreen* s = open_settings(BuildInfo::development());
  ASSERT_NE(s->content_info(), nullptr);
  const QStringList lines = s->content_info()->text().split('\n');
  ASSERT_GE(lines.size(), 3);
  EXPECT_TRUE(lines[1].startsWith("Código deste dispositivo: 0123-4567  ·  não registado")) << lines[1].toStdString();
  EXPECT_EQ(lines[2], "Cache: 0.0 MB");
  EXPECT_TRUE(shows_text(s, "ID anónimo: 0123456789ab…\nAnalytics locais: "));
  config->set_last_error("HTTP 503");
  // The error was set straight on the configuration, so the page is told to write its text again
  // before it is read.
  s->refresh_content_info();
  EXPECT_TRUE(s->content_info()->text().endsWith("\nÚltimo erro: HTTP 503"));
}

TEST_F(SettingsScreenTest, ReleaseConnectionKeepsTheBuiltInAddress) {
  // A development page over a release store and connection: only the built-in address is used.
  SettingsScreen* s = open_settings(BuildInfo::development());
  auto* server_field = find_named<rt::LineEdit>(s, "ServerField");
  ASSERT_NE(server_field, nullptr);
  server_field->set_text("ws://192.168.1.20:8910");
  ASSERT_TRUE(tap("LIGAR A ESTE SERVIDOR"));
  ASSERT_FALSE(sockets.urls.isEmpty());
  EXPECT_EQ(sockets.urls.back(), Settings::DEFAULT_SERVER_URL);
}

TEST_F(SettingsScreenTest, DevelopmentButtonsStoreTheAddressesAndReconnect) {
  // Has to come before open_settings, which starts the App. This switch is what separates the test
  // from the one above: here the typed address is stored and used.
  become_development();
  SettingsScreen* s = open_settings(BuildInfo::development());
  auto* server_field = find_named<rt::LineEdit>(s, "ServerField");
  ASSERT_NE(server_field, nullptr);
  EXPECT_EQ(server_field->placeholder(), "ws://IP-DO-SERVIDOR:8910");
  server_field->set_text("  ws://192.168.1.20:8910  ");
  ASSERT_TRUE(tap("LIGAR A ESTE SERVIDOR"));
  EXPECT_EQ(settings->get_value("server_url").toString(), "ws://192.168.1.20:8910");
  ASSERT_FALSE(sockets.urls.isEmpty());
  EXPECT_EQ(sockets.urls.back(), "ws://192.168.1.20:8910");
  EXPECT_EQ(toasts().back(), "A ligar a ws://192.168.1.20:8910");
  ASSERT_TRUE(tap("USAR O SERVIDOR DE TESTES"));
  // The button rewrites the visible field as well as the store and the connection.
  EXPECT_EQ(server_field->text(), Settings::DEFAULT_SERVER_URL);
  EXPECT_EQ(settings->get_value("server_url").toString(), Settings::DEFAULT_SERVER_URL);
  EXPECT_EQ(sockets.urls.back(), Settings::DEFAULT_SERVER_URL);
  // The remote content: the field is stored trimmed and the next fetch is unconditional.
  auto* content_field = find_named<rt::LineEdit>(s, "ContentField");
  ASSERT_NE(content_field, nullptr);
  EXPECT_TRUE(content_field->placeholder().startsWith("automático: ")) << content_field->placeholder().toStdString();
  content_field->set_text(" https://admin.zembrik.app ");
  ASSERT_TRUE(tap("ATUALIZAR AGORA"));
  EXPECT_EQ(settings->get_value("content_url").toString(), "https://admin.zembrik.app");
  EXPECT_TRUE(config->etag().isEmpty());
  EXPECT_EQ(toasts().back(), "A consultar o Admin...");
  // No answer arrives, so the error is planted by hand. The page reads the configuration again
  // between 2.0 and 2.6 seconds after the tap: at 2.0 the old text still stands, and 0.6 later the
  // error shows.
  config->set_last_error("HTTP 502");
  frames_for(2.0);
  EXPECT_FALSE(s->content_info()->text().contains("HTTP 502"));
  frames_for(0.6);
  EXPECT_TRUE(s->content_info()->text().endsWith("Último erro: HTTP 502"));
}

// These helpers are static and need no App. An unknown status such as "revoked" passes through
// unchanged, an empty content address falls back to a sample one, and a site address ending in a
// slash does not get a second slash before the path.
TEST(SettingsScreenRules, DeviceStatusAndPlaceholders) {
  EXPECT_EQ(SettingsScreen::device_status_text(""), "não registado");
  EXPECT_EQ(SettingsScreen::device_status_text("pending"), "PEDIDO ENVIADO — aprovar no Admin");
  EXPECT_EQ(SettingsScreen::device_status_text("approved"), "DISPOSITIVO DE TESTE ✓");
  EXPECT_EQ(SettingsScreen::device_status_text("revoked"), "revoked");
  EXPECT_EQ(SettingsScreen::content_placeholder(""), "automático: http://IP-DO-SERVIDOR:8920");
  EXPECT_EQ(SettingsScreen::content_placeholder("https://a.example"), "automático: https://a.example");
  EXPECT_EQ(SettingsScreen::privacy_address("https://zembrik.app/"), "https://zembrik.app/privacidade/");
}

// --- Controls and the store ----------------------------------------------------------

TEST_F(SettingsScreenTest, VoiceControlsOnlyWhileTheAnnouncerFlagHolds) {
  // The packaged schema turns the announcer on.
  SettingsScreen* s = open_settings();
  EXPECT_NE(s->toggle_of("voice"), nullptr);
  EXPECT_NE(s->slider_of("voice_volume"), nullptr);
  EXPECT_TRUE(shows_text(s, "Voz (announcer)"));
  app->back();
  // The page is left and opened again because the voice controls are looked for on a freshly built
  // page, not on one that was open while the flag changed.
  config->apply_override_set({{"audio.announcer.enabled", false}}, "t", "t", "t");
  s = open_settings();
  EXPECT_EQ(s->toggle_of("voice"), nullptr);
  EXPECT_EQ(s->slider_of("voice_volume"), nullptr);
  app->back();
  // A configuration that does not know the key at all: the fallback is off.
  GameConfigOptions go;
  go.folder = dir.path();
  go.settings = settings.get();
  go.schema_path = dir.filePath("no_schema.json");
  go.defaults_path = dir.filePath("no_defaults.json");
  go.design_path = dir.filePath("no_design.json");
  GameConfig bare(go);
  // Confirms that the key is missing rather than false, so what is tested below is the page's
  // fallback.
  ASSERT_FALSE(bare.values().contains("audio.announcer.enabled"));
  auto page = std::make_unique<SettingsScreen>();
  page->extra.config = &bare;
  SettingsScreen* raw = page.get();
  app->open(std::move(page));
  frame();
  EXPECT_EQ(raw->toggle_of("voice"), nullptr);
  EXPECT_FALSE(shows_text(raw, "Voz (announcer)"));
  // Shows that the page did get built, since the missing voice controls alone would also fit an
  // empty page.
  EXPECT_NE(raw->toggle_of("sfx"), nullptr);
}

TEST_F(SettingsScreenTest, VolumeAtZeroTurnsItsSwitchOffWithOneStoreWrite) {
  SettingsScreen* s = open_settings();
  rt::Range* volume = s->slider_of("sfx_volume");
  rt::CheckButton* sfx = s->toggle_of("sfx");
  ASSERT_TRUE(volume && sfx);
  EXPECT_DOUBLE_EQ(volume->min_value(), 0.0);
  EXPECT_DOUBLE_EQ(volume->max_value(), 1.0);
  EXPECT_DOUBLE_EQ(volume->step(), 0.05);
  EXPECT_GE(volume->combined_minimum_size().height(), 50);
  ASSERT_TRUE(sfx->is_pressed());
  int writes = 0;
  // Connected after the page has opened, so only changes made by the test are counted. The signal
  // comes once per write, even when a write alters two values.
  QObject::connect(settings.get(), &Settings::changed, [&writes] { ++writes; });
  // Moving the slider to 0 sets the stored sfx to false in the same write, so the count is 1. The
  // frame then only brings the switch into line; a re-sync that wrote back to the store would push
  // the count higher.
  volume->set_value(0.0);
  // The re-sync waits for the end of the frame.
  EXPECT_TRUE(s->sync_queued());
  EXPECT_TRUE(sfx->is_pressed());
  frame();
  EXPECT_FALSE(sfx->is_pressed());
  EXPECT_FALSE(settings->get_value("sfx").toBool());
  EXPECT_EQ(writes, 1);
  // Switched back on at volume 0: the store brings 0.8 and the slider follows.
  sfx->set_pressed(true);
  frame();
  EXPECT_DOUBLE_EQ(settings->get_value("sfx_volume").toDouble(), 0.8);
  EXPECT_DOUBLE_EQ(volume->value(), 0.8);
  EXPECT_EQ(writes, 2);
}

TEST_F(SettingsScreenTest, SeveralWritesInAFrameGiveOneResyncAndChoicesStayAsPicked) {
  SettingsScreen* s = open_settings();
  rt::Range* master = s->slider_of("master_volume");
  ASSERT_NE(master, nullptr);
  // Both writes fall in one frame and share a single queued re-sync, whose flag is down again
  // after the frame with both controls up to date.
  settings->set_value("master_volume", 0.3);
  settings->set_value("vibration", false);
  EXPECT_TRUE(s->sync_queued());
  frame();
  EXPECT_FALSE(s->sync_queued());
  EXPECT_DOUBLE_EQ(master->value(), 0.3);
  EXPECT_FALSE(s->toggle_of("vibration")->is_pressed());
  // A choice stores what is picked; a write elsewhere does not move it.
  ASSERT_TRUE(tap("Baixa"));
  EXPECT_EQ(settings->get_value("effects_quality").toString(), "LOW");
  ASSERT_TRUE(tap("Muito rápida"));
  EXPECT_EQ(settings->get_value("anim_speed").toString(), "VERY_FAST");
  // Sliders and switches follow the store, but the choice buttons do not: the store now says
  // NORMAL while the picked button stays pressed.
  settings->set_value("anim_speed", "NORMAL");
  frame();
  auto* fast = qobject_cast<rt::BaseButton*>(find_control_by_text(s, "Muito rápida"));
  ASSERT_NE(fast, nullptr);
  EXPECT_TRUE(fast->is_pressed());
}

TEST_F(SettingsScreenTest, VibrationSwitchedOnPlaysAMediumSample) {
  RecordingVibrator motor;
  HapticSystem::set_vibrator(&motor);
  HapticSystem::set_switches({}, {});
  SettingsScreen* s = open_settings();
  rt::CheckButton* vib = s->toggle_of("vibration");
  ASSERT_NE(vib, nullptr);
  vib->set_pressed(false);
  // Switching vibration off must play nothing; only the change to on gives the sample.
  EXPECT_TRUE(motor.pulses.empty());
  vib->set_pressed(true);
  // The expected pulses are read from HapticSystem, so retuning the MEDIUM pattern does not break
  // this test.
  const auto medium = HapticSystem::params("MEDIUM");
  ASSERT_TRUE(medium.has_value());
  ASSERT_EQ(motor.pulses.size(), static_cast<size_t>(medium->pulses));
  EXPECT_EQ(motor.pulses.front().ms, medium->ms);
  EXPECT_TRUE(settings->get_value("vibration").toBool());
  // HapticSystem was given the address of a local object, so the pointer is taken back before
  // motor goes out of scope.
  HapticSystem::set_vibrator(nullptr);
}

// --- Update check --------------------------------------------------------------------

TEST_F(SettingsScreenTest, UpdateCheckToastsAfterThreeSecondsOnlyWhileShown) {
  // Each case looks twice at the three-second wait: at 2.0 seconds nothing may have been toasted,
  // and at 3.2 the verdict is in. An empty toast means that the page must stay silent, either
  // because a newer version is known or because the page was left.
  struct Case {
    const char* what;
    QJsonObject latest;
    bool leave;
    QString toast;
    bool red;
  };
  const Case cases[] = {
      {"no version known", {}, false, "Sem resposta do servidor (está ligado?)", true},
      {"the installed one", {{"version", "1.4.0"}}, false, "Já tens a versão mais recente (1.4.0)", false},
      {"a newer one: the App's card tells", {{"version", "9.0.0"}}, false, "", false},
      {"left within the wait", {}, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SettingsScreen* s = open_settings();
    // Stands in for a back end's answer, as this service was built without one.
    update->set_latest(c.latest);
    ASSERT_TRUE(tap("PROCURAR ATUALIZAÇÃO"));
    const qsizetype before = toasts().size();
    frames_for(2.0);
    EXPECT_EQ(toasts().size(), before);
    // Leaves at 2.0 seconds, with the check still pending, so a toast after this point would come
    // from a page no longer shown.
    if (c.leave) app->back();
    frames_for(1.2);
    const QStringList now = toasts().mid(before);
    if (c.toast.isEmpty()) {
      EXPECT_TRUE(now.isEmpty()) << now.join("|").toStdString();
    } else {
      // The list is compared as a whole, so a second toast would fail as well.
      EXPECT_EQ(now, QStringList{c.toast});
      EXPECT_EQ(last_toast_color(), c.red ? ui::UIKit::RED : ui::UIKit::GOLD);
    }
    if (!c.leave) {
      EXPECT_EQ(app->top_screen(), s);
    }
    app->home();
    frames_for(3.0);  // the toasts fade
  }
}

// --- Feedback ------------------------------------------------------------------------

TEST_F(SettingsScreenTest, FeedbackIsTrimmedCutAndSentWithVersionAndDevice) {
  struct Case {
    const char* what;
    QString typed;
    QString sent;
  };
  // Each smiley is one code point but two UTF-16 units. The 1200 typed make 2400 units and must be
  // cut to 1000 smileys, or 2000 units; a cut at 1000 units would keep only 500.
  const QString smiles = QString::fromUtf8("😀").repeated(1200);
  const Case cases[] = {
      {"1500 characters", QString("a").repeated(1500), QString("a").repeated(1000)},
      {"blanks around", "  Gosto muito  \n", "Gosto muito"},
      {"code points, not units", smiles, QString::fromUtf8("😀").repeated(1000)},
  };
  go_online();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_settings();
    // Messages and analytics pile up over the cases, so each case measures from its own starting
    // counts.
    const qsizetype sent_before = sent_of("tester_feedback").size();
    const qsizetype tracked_before = analytics.names.size();
    ASSERT_TRUE(tap("ENVIAR OPINIÃO"));
    rt::TextEdit* field = feedback_field();
    ASSERT_NE(field, nullptr);
    // The dialog is the App's, not the page's.
    bool on_page = false;
    // Walks from the field up to the root, and a settings page anywhere on the way would mean the
    // dialog belongs to the page.
    for (rt::Node* n = field; n; n = n->parent()) on_page = on_page || qobject_cast<SettingsScreen*>(n);
    EXPECT_FALSE(on_page);
    // The toast layer must remain the last child even with the dialog added, so that toasts stay
    // above it.
    EXPECT_EQ(app->children().back(), app->toast_layer.data());
    field->set_text(c.typed);
    ASSERT_TRUE(tap("ENVIAR"));
    const QList<QJsonObject> sent = sent_of("tester_feedback");
    ASSERT_EQ(sent.size(), sent_before + 1);
    const QJsonObject m = sent.back();
    EXPECT_EQ(m.value("text").toString(), c.sent);
    EXPECT_EQ(m.value("app_version").toString(), "1.4.0");
    EXPECT_EQ(m.value("device").toString(), "Pixel 7");
    EXPECT_EQ(toasts().back(), "Obrigado! Opinião enviada");
    ASSERT_EQ(analytics.names.size(), tracked_before + 1);
    EXPECT_EQ(analytics.names.back(), "tester_feedback");
    // The count reported is that of the text as sent, after trimming and cutting: 1000 for the
    // first case, not the 1500 typed.
    EXPECT_EQ(analytics.props_of.back().value("chars").toInt(), text::length(c.sent));
    // The closed dialog goes away with the frame, so the field is looked up only afterwards.
    frame();
    EXPECT_EQ(feedback_field(), nullptr);
    app->home();
    frame();
  }
}

TEST_F(SettingsScreenTest, ShortOrOfflineFeedbackKeepsTheDialogAndItsText) {
  open_settings();
  ASSERT_TRUE(tap("ENVIAR OPINIÃO"));
  ASSERT_NE(feedback_field(), nullptr);
  // A two-letter note padded with blanks is refused here.
  feedback_field()->set_text("   ok   ");
  ASSERT_TRUE(tap("ENVIAR"));
  EXPECT_EQ(toasts().back(), "Escreve a tua opinião");
  EXPECT_EQ(last_toast_color(), ui::UIKit::RED);
  ASSERT_NE(feedback_field(), nullptr);
  // Offline: refused with its text kept.
  feedback_field()->set_text("O dado demora a parar");
  ASSERT_TRUE(tap("ENVIAR"));
  EXPECT_EQ(toasts().back(), "Sem ligação ao servidor: tenta mais tarde");
  EXPECT_EQ(last_toast_color(), ui::UIKit::RED);
  ASSERT_NE(feedback_field(), nullptr);
  EXPECT_EQ(feedback_field()->text(), "O dado demora a parar");
  // A refused note leaves no analytics event either; the event belongs to a note that was sent.
  EXPECT_TRUE(analytics.names.filter("tester_feedback").isEmpty());
  // Online again, the same dialog sends it.
  go_online();
  // The text is not typed again, so what arrives is what the dialog kept through the refusal.
  ASSERT_TRUE(tap("ENVIAR"));
  ASSERT_EQ(sent_of("tester_feedback").size(), 1);
  EXPECT_EQ(sent_of("tester_feedback").front().value("text").toString(), "O dado demora a parar");
}

// The point near the top left corner lies on the dim outside the panel. This dialog closes on it,
// while the deletion dialog below must not.
TEST_F(SettingsScreenTest, FeedbackDialogClosesOnTheDim) {
  open_settings();
  ASSERT_TRUE(tap("ENVIAR OPINIÃO"));
  ASSERT_NE(feedback_field(), nullptr);
  tree.dispatch_input(rt::InputEvent::mouse_button(QPointF(20, 20), true));
  tree.dispatch_input(rt::InputEvent::mouse_button(QPointF(20, 20), false));
  frame();
  EXPECT_EQ(feedback_field(), nullptr);
}

TEST_F(SettingsScreenTest, RefusedNoteAfterTheThankYouIsToastedRedWherever) {
  go_online();
  open_settings();
  ASSERT_TRUE(tap("ENVIAR OPINIÃO"));
  // The thanks appear on sending, before the server has answered, so a refusal can still follow on
  // another page.
  feedback_field()->set_text("Sexta nota do dia");
  ASSERT_TRUE(tap("ENVIAR"));
  EXPECT_EQ(toasts().back(), "Obrigado! Opinião enviada");
  // The player has moved on by the time the refusal comes.
  app->home();
  // An empty message makes the toast fall back to the error code, whereas the second error below
  // carries a message, and that is shown instead.
  server({{"type", "error"}, {"code", "feedback_limit"}, {"message", ""}});
  frame();
  EXPECT_EQ(toasts().back(), "feedback_limit");
  EXPECT_EQ(last_toast_color(), ui::UIKit::RED);
  server({{"type", "error"}, {"code", "invalid_feedback"}, {"message", "Opinião curta demais."}});
  frame();
  EXPECT_EQ(toasts().back(), "Opinião curta demais.");
  EXPECT_EQ(last_toast_color(), ui::UIKit::RED);
}

// --- Account deletion ----------------------------------------------------------------

TEST_F(SettingsScreenTest, DeletionNeedsTheWordAndTheConnection) {
  struct Case {
    const char* what;
    QString typed;
    bool online;
    QString toast;  // empty: sent
  };
  const Case cases[] = {
      {"lower case with a trailing blank", "apagar ", true, ""},
      {"the word without its last letter", "APAGA", true, "Escreve APAGAR para confirmar."},
      {"empty", "", true, "Escreve APAGAR para confirmar."},
      {"offline", "APAGAR", false, "Precisas de estar ligado à internet."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first three cases share one connection. The offline case comes last and drops it before
    // the page opens.
    if (c.online && (!net || !net->is_online())) go_online();
    if (!c.online && net->is_online()) net->disconnect_from_server();
    SettingsScreen* s = open_settings();
    const qsizetype before = c.online ? sent_of("account_delete").size() : 0;
    ASSERT_TRUE(tap("APAGAR A MINHA CONTA"));
    ASSERT_NE(s->deletion_dialog(), nullptr);
    // Its parent is the page.
    EXPECT_EQ(s->deletion_dialog()->parent(), s);
    ASSERT_NE(delete_field(), nullptr);
    delete_field()->set_text(c.typed);
    ASSERT_TRUE(tap("APAGAR DE VEZ"));
    frame();
    if (c.toast.isEmpty()) {
      const QList<QJsonObject> sent = sent_of("account_delete");
      ASSERT_EQ(sent.size(), before + 1);
      EXPECT_EQ(sent.back().value("confirm").toString(), "APAGAR");
      EXPECT_EQ(s->deletion_dialog(), nullptr);
    } else {
      EXPECT_EQ(toasts().back(), c.toast);
      EXPECT_EQ(last_toast_color(), ui::UIKit::RED);
      // A refusal keeps the dialog open, so the player can correct the word or try again.
      EXPECT_NE(s->deletion_dialog(), nullptr);
      if (c.online) {
        EXPECT_EQ(sent_of("account_delete").size(), before);
      }
    }
    app->home();
    frame();
  }
}

// A stray click beside the panel must not dismiss this dialog; it closes through its cancel
// button.
TEST_F(SettingsScreenTest, DeletionDialogIgnoresTheDimAndCancelCloses) {
  SettingsScreen* s = open_settings();
  ASSERT_TRUE(tap("APAGAR A MINHA CONTA"));
  ASSERT_NE(s->deletion_dialog(), nullptr);
  tree.dispatch_input(rt::InputEvent::mouse_button(QPointF(20, 20), true));
  tree.dispatch_input(rt::InputEvent::mouse_button(QPointF(20, 20), false));
  frame();
  ASSERT_NE(s->deletion_dialog(), nullptr);
  ASSERT_TRUE(tap("CANCELAR"));
  frame();
  EXPECT_EQ(s->deletion_dialog(), nullptr);
}

// --- Links, rules, tutorial ----------------------------------------------------------

TEST_F(SettingsScreenTest, PrivacyOpensOnlyAnEncryptedSite) {
  SettingsScreen* s = open_settings();
  ASSERT_TRUE(tap("POLÍTICA DE PRIVACIDADE"));
  EXPECT_EQ(opener.opened, QStringList{"https://zembrik.app/privacidade/"});
  // Changed on the open page, so the address is evaluated at the tap. It is not https, so the tap
  // opens nothing and the list still holds only the first link.
  s->site_url = QStringLiteral("http://192.168.1.20:8920");
  ASSERT_TRUE(tap("POLÍTICA DE PRIVACIDADE"));
  EXPECT_EQ(opener.opened.size(), 1);
}

TEST_F(SettingsScreenTest, RulesShowThirteenBoldHeadingsInOrderWithoutMarkup) {
  start_app();
  ASSERT_TRUE(app->open_screen("rules"));
  frame();
  auto* r = qobject_cast<RulesScreen*>(app->top_screen());
  ASSERT_NE(r, nullptr);
  const QStringList expected = {"Objetivo",      "Dois dados",    "Entrar",   "Repetir", "Bónus",
                                "Casas normais", "Fichas",        "Bloqueio", "Tempo",   "Presentes",
                                "Prisão",        "Girar o Mundo", "Concluir"};
  QStringList headings;
  for (const auto& h : r->headings()) {
    // An empty entry would crash the reads that follow, so the test stops here instead.
    ASSERT_TRUE(h);
    headings << h->text();
    EXPECT_GE(h->theme_font().weight(), ui::UIKit::bold_font().weight());
    EXPECT_EQ(h->theme_font_size(), RulesScreen::TEXT_SIZE);
  }
  EXPECT_EQ(headings, expected);
  // Takes in the labels of the whole page, not just the headings, so leftover markup in the body
  // text is found too. "[color" is left open to match a tag with any colour value.
  QList<rt::Label*> labels;
  collect_labels(r, labels);
  for (rt::Label* l : labels) {
    for (const char* mark : {"[b]", "[/b]", "<b>", "</b>", "**", "[color"})
      EXPECT_FALSE(l->text().contains(QLatin1String(mark))) << l->text().toStdString();
  }
  EXPECT_TRUE(shows_text(r, "REGRAS"));
}

TEST_F(SettingsScreenTest, RulesGuideReplaysTheTutorialWithoutReportingItDone) {
  // The client must be online for the last check to mean something, since an offline one would
  // have sent no tutorial_done in any case.
  go_online();
  open_settings();
  ASSERT_TRUE(tap("VER O GUIA DAS REGRAS"));
  GameScreen* match = match_screen();
  ASSERT_NE(match, nullptr);
  const qsizetype started = analytics.names.indexOf("tutorial_started");
  ASSERT_GE(started, 0);
  // The analytics names and properties are parallel lists, so the position of the name also finds
  // its properties.
  EXPECT_TRUE(analytics.props_of[started].value("replay").toBool());
  TutorialGuide* guide = nullptr;
  for (rt::Node* c : match->children()) {
    if (auto* g = qobject_cast<TutorialGuide*>(c)) guide = g;
  }
  ASSERT_NE(guide, nullptr);
  // Ends the guide by its own signal instead of playing it through. The App must then return to
  // the home menu without telling the server that the tutorial is done, because this was a replay.
  emit guide->finished();
  frame();
  EXPECT_TRUE(sent_of("tutorial_done").isEmpty());
  EXPECT_TRUE(app->top_is_home_menu());
}

}  // namespace
