/*
 * Gives a shell test an App whose services are either real objects on a temporary folder or
 * recorders the test can read back. SetUp builds the settings, then the configuration that reads
 * them, and installs both as the process-wide instances. options() hands the App pointers and
 * callbacks into the fixture's members, so changing a member such as `now` or `update.available`
 * reaches a running App. start_app() puts the App in the tree; step() then advances frames and
 * press() sends input. TearDown queues the App for freeing and steps once before it clears the
 * instances.
 */
#pragma once
// An App on a scene tree stepped by hand, with a settings store and a
// configuration in a temporary folder, recording stand-ins for analytics,
// the URL opener, the update check and the content sync, a seeded colour
// draw, and a frozen wall clock.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "game/sources/local_match_source.h"
#include "game/sources/sound_lab_source.h"
#include "game/sources/tutorial_match_source.h"
#include "runtime/input_event.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "services/app_update_view.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "services/url_opener.h"
#include "support/test_connection.h"
#include "kit/screen.h"
#include "ui/shell/app.h"
#include "ui/shell/control_lookup.h"

namespace zbk::test {

// The two lists grow together, so the index of an event in `names` finds its properties in
// `props_of`. A test that clears one alone breaks that pairing.
struct RecordingAnalytics : EventTracker {
  void track(const QString& event, const QJsonObject& props) override {
    names << event;
    props_of.push_back(props);
  }
  QStringList names;
  std::vector<QJsonObject> props_of;
};

// Reports each address as opened, so callers take their success path and no browser starts.
struct RecordingOpener : UrlOpener {
  bool open_url(const QUrl& url) override {
    opened << url.toString();
    return true;
  }
  QStringList opened;
};

struct StubUpdate : AppUpdateView {
  bool has_update() const override { return available; }
  // The size is 30 x 1048576 = 31457280 bytes.
  QJsonObject latest() const override { return {{"version", "2.0.0"}, {"bytes", 1048576 * 30}}; }
  QString app_version() const override { return QStringLiteral("1.0.0"); }
  // Plain text order, which is enough here: "2.0.0" comes after "1.0.0".
  bool is_newer(const QString& a, const QString& b) const override { return a > b; }
  QString download_url() const override { return url; }
  bool available = false;
  QString url = QStringLiteral("https://loja.invalid/zembrik");
};

struct StubContent : ContentSyncView {
  bool applying() const override { return busy; }
  bool busy = false;
};

// A screen of the registry that counts its hooks; it may hold a long scroll list.
class CountingScreen : public ui::Screen {
 public:
  explicit CountingScreen(QString key, bool with_scroll = false) : _key(std::move(key)) {
    set_name(_key);
    // Without the list `_scroll` stays null, so scroll() returns null for such a screen.
    if (!with_scroll) return;
    auto scroll = std::make_unique<rt::ScrollContainer>();
    scroll->set_anchors_and_offsets_preset(Preset::FULL_RECT);
    auto column = std::make_unique<rt::Control>();
    // Far taller than the 1280 of the fixture's viewport, so there is always something to scroll.
    column->set_custom_minimum_size(QSizeF(100, 5000));
    scroll->add_child(std::move(column));
    // The tree owns the container from here; `_scroll` only borrows it and is valid as long as
    // this screen is.
    _scroll = add_child(std::move(scroll));
  }
  QString kind() const override { return QStringLiteral("CountingScreen"); }
  QString screen_key() const override { return _key; }
  void on_resume() override { ++resumes; }
  void on_leave() override { ++leaves; }
  rt::ScrollContainer* scroll() const { return _scroll; }
  int resumes = 0;
  int leaves = 0;

 private:
  QString _key;
  rt::ScrollContainer* _scroll = nullptr;
};

class ShellFixture : public ::testing::Test {
 protected:
  static constexpr double FRAME = 1.0 / 60.0;
  static constexpr double NOW = 1767225600.0;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = test::loaded_settings(dir.path(), nullptr, BuildInfo::release());
    GameConfigOptions go;
    go.folder = dir.path();
    go.settings = settings.get();
    config = std::make_unique<GameConfig>(go);
    // The two refer to each other: the configuration was built with the settings pointer, so the
    // settings can learn of it only now.
    settings->set_config(config.get());
    Settings::set_instance(settings.get());
    GameConfig::set_instance(config.get());
    tree.set_viewport_size(QSizeF(720, 1280));
  }
  void TearDown() override {
    // Null when a test or a derived fixture has already freed the App, which keeps it from being
    // queued twice.
    if (app) app->queue_free();
    step();
    // Cleared before the unique_ptr members go, so no instance pointer outlives its object.
    Settings::set_instance(nullptr);
    GameConfig::set_instance(nullptr);
  }

  // The pointers and the captured `this` are borrowed: the fixture must outlive an App built from
  // these options.
  AppOptions options() {
    AppOptions o;
    o.settings = settings.get();
    o.config = config.get();
    o.analytics = &analytics;
    o.update = &update;
    o.content = &content;
    o.opener = &opener;
    o.random = &random;
    o.now = [this] { return now; };
    // Read when options() runs, so a test must fill `user_args` before start_app().
    o.user_args = user_args;
    o.headless = true;
    o.connect_server = [this] { ++connects; };
    o.log = [this](const QString& line) { log << line; };
    o.quit = [this] { ++quits; };
    o.make_local_source = [this] { return std::make_unique<LocalMatchSource>(local_options()); };
    o.make_tutorial_source = [this] { return std::make_unique<TutorialMatchSource>(local_options()); };
    o.make_sound_lab_source = [this] { return std::make_unique<SoundLabSource>(local_options().services); };
    return o;
  }
  // Match sources draw from their own generator, so the App's draws do not shift theirs.
  // Successive sources share it and continue its sequence.
  LocalMatchSourceOptions local_options() {
    LocalMatchSourceOptions lo;
    lo.services.settings = settings.get();
    lo.services.config = config.get();
    lo.random = &source_random;
    lo.data_folder = dir.path();
    return lo;
  }

  // The App in the tree, its start-up road run, one frame stepped.
  App* start_app() {
    // The tree owns the App and `app` is a plain pointer: a test that frees the App itself must
    // also set it to null.
    app = tree.root()->add_child(std::make_unique<App>(options()));
    step();
    return app;
  }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree.step(FRAME);
  }
  // A press and release at the centre of the control named `text`, through the tree's input.
  bool press(const QString& text) {
    // False means no control has that text. True means only that the click was sent; the caller
    // still has to check its effect.
    rt::Control* c = find_control_by_text(tree.root(), text);
    if (!c) return false;
    const QPointF at = c->global_rect().center();
    tree.dispatch_input(rt::InputEvent::mouse_button(at, true));
    tree.dispatch_input(rt::InputEvent::mouse_button(at, false));
    step();
    return true;
  }
  // Registers a counting screen under `key`; the last one made is kept.
  void register_counting(const QString& key, bool with_scroll = false) {
    // Needs a running App, so call it after start_app().
    app->register_screen_key(key, [this, key, with_scroll](const QJsonObject&) {
      auto s = std::make_unique<CountingScreen>(key, with_scroll);
      made.push_back(s.get());
      return s;
    });
  }

  QTemporaryDir dir;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  RecordingAnalytics analytics;
  RecordingOpener opener;
  StubUpdate update;
  StubContent content;
  QRandomGenerator random{11};
  QRandomGenerator source_random{5};
  double now = NOW;
  QStringList user_args;
  QStringList log;
  int connects = 0;
  int quits = 0;
  App* app = nullptr;
  std::vector<QPointer<CountingScreen>> made;
  // Declared last and so destroyed first: nodes still in the tree go before the services above
  // that they point to.
  rt::SceneTree tree;
};

}  // namespace zbk::test
