// The admin page's live preview: one handler for its commands. Pictures go
// back only through the configuration's channel to the page's own origin.
#include <QBuffer>
#include <QImageWriter>
#include <QJsonDocument>
#include <algorithm>

#include "game/screen/game_screen.h"
#include "game/sources/match_source.h"
#include "game/sources/net_match_source.h"
#include "game/sources/sound_lab_source.h"
#include "kit/element_preview.h"
#include "kit/lobby_backdrop.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "runtime/render_target.h"
#include "runtime/scene_tree.h"
#include "runtime/task.h"
#include "services/announcer.h"
#include "services/cosmetics_manager.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/visual_editor.h"
#include "ui/shell/app.h"
#include "ui/shell/logo.h"
#include "ui/shell/startup_screen.h"

namespace zbk {

namespace {

// Runs the commands of the admin page's preview: _on_preview_command matches the name and opens a
// screen or training match, equips an item, plays a sound test or sends a picture. Commands not
// listed in keeps_launch_screen end the launch screen first. Screenshots and art references wait
// in a coroutine for a drawn frame, then _post_picture wraps the PNG in JSON for the
// configuration's channel. _preview_pending counts the captures still waiting. A sound test needs
// the sound lab on top and opens it first if necessary.
const QStringList& equip_slots() {
  static const QStringList names = {"piece", "dice", "board", "avatar", "frame", "sounds"};
  return names;
}

QString text_of(const QJsonObject& data, const char* key, const QString& fallback = QString()) {
  const QJsonValue v = data.value(QLatin1String(key));
  // Here an empty string also takes the fallback, and so does a number.
  return v.isString() && !v.toString().isEmpty() ? v.toString() : fallback;
}

}  // namespace

// The listed commands take pictures or serve the design tools, so they work on what is showing,
// launch screen included. Any other command ends it.
bool App::keeps_launch_screen(const QString& cmd) {
  static const QStringList keep = {"screenshot",  "art_reference", "element_preview", "design_inventory",
                                   "design_pick", "design_select", "design_pause"};
  return keep.contains(cmd);
}

void App::_on_preview_command(const QString& cmd, const QJsonObject& data) {
  if (!_is_preview()) return;
  // Comes before the command's own work, so the screen it opens is not hidden under the launch
  // screen.
  if (!keeps_launch_screen(cmd)) _finish_launch_screen();
  VisualEditor* editor = _options.editor;
  // Null when the top screen is not a match; the match commands then do nothing.
  auto* game = qobject_cast<GameScreen*>(top_screen());
  if (cmd == QLatin1String("match_settings")) {
    if (game) game->_open_match_settings();
  } else if (cmd == QLatin1String("match_exit")) {
    if (game) game->_confirm_exit();
  } else if (cmd == QLatin1String("design_pause")) {
    if (editor) editor->set_preview_paused(data.value(QLatin1String("paused")).toBool(false));
  } else if (cmd == QLatin1String("design_inventory")) {
    if (editor) editor->send_inventory();
  } else if (cmd == QLatin1String("design_pick")) {
    if (editor) editor->pick(data);
  } else if (cmd == QLatin1String("design_select")) {
    if (editor) editor->select_element(data.value(QLatin1String("id")).toString());
  } else if (cmd == QLatin1String("element_preview")) {
    ++_preview_pending;
    // The app and message are parameters, not captures: a coroutine keeps copies of its
    // parameters, while captures would die with this temporary lambda at the first suspension.
    start([](App* app, QJsonObject msg) -> rt::Task<void> {
      co_await ui::ElementPreview::capture(app, msg);
      --app->_preview_pending;
    }(this, data));
  } else if (cmd == QLatin1String("branding") || cmd == QLatin1String("loading")) {
    home();
    _show_preview_launch(cmd);
  } else if (cmd == QLatin1String("art_reference")) {
    start(_send_art_reference(text_of(data, "slot", QStringLiteral("logo")),
                              text_of(data, "screen", QStringLiteral("menu"))));
  } else if (cmd == QLatin1String("screen")) {
    home();
    debug_open(text_of(data, "screen", QStringLiteral("customize")));
  } else if (cmd == QLatin1String("screenshot")) {
    start(_send_screenshot());
  } else if (cmd == QLatin1String("menu")) {
    home();
  } else if (cmd == QLatin1String("customize")) {
    home();
    open_screen(QStringLiteral("customize"), {{"active_category", text_of(data, "category", QStringLiteral("dice"))}});
  } else if (cmd == QLatin1String("match_collection")) {
    start_training(2, 4, true, 1, false);
    // The collection opens over the running match, so it waits for the match to be up. The top
    // screen is looked up again then, since it may have changed.
    create_timer(MATCH_COLLECTION_AFTER_S)->on_timeout([this] {
      auto* g = qobject_cast<GameScreen*>(top_screen());
      if (g && g->source) g->_open_collection(g->source->local_arm, QStringLiteral("piece"));
    });
  } else if (cmd == QLatin1String("training2") || cmd == QLatin1String("training4")) {
    // "training2" passes 2 and "training4" passes 4; the other arguments are the same for both.
    start_training(cmd == QLatin1String("training2") ? 2 : 4, 4, true, 1, true);
  } else if (cmd == QLatin1String("sound_lab") || cmd == QLatin1String("test_move") ||
             cmd == QLatin1String("test_event")) {
    _sound_test(cmd, data);
  } else if (cmd == QLatin1String("equip")) {
    _equip(data);
  }
}

void App::_show_preview_launch(const QString& stage) {
  std::unique_ptr<StartupScreen> screen = _options.make_startup ? _options.make_startup() : nullptr;
  // The factory may be unset or return null. A plain screen is used then, because the preview must
  // have something to show.
  if (!screen) screen = std::make_unique<StartupScreen>();
  screen->preview_stage = stage;
  // Only the "loading" stage turns this on; "branding" leaves it off. Both fields are set before
  // the screen enters the tree.
  screen->loading = stage == QLatin1String("loading");
  if (startup_screen) startup_screen->queue_free();
  // It stays until another command finishes it; its end runs no entry.
  StartupScreen* raw = screen.get();
  // The comparison matters when one preview replaces another: a late signal from the old screen
  // must not clear the pointer to the new one.
  connect(raw, &StartupScreen::completed, this, [this, raw] {
    if (startup_screen == raw) startup_screen = nullptr;
  });
  startup_screen = add_child(std::move(screen));
  _raise_toasts();
}

void App::_equip(const QJsonObject& data) {
  const QString slot = data.value(QLatin1String("slot")).toString();
  // An unknown slot is ignored without a toast.
  if (!equip_slots().contains(slot)) return;
  // A manager given in the options goes before the shared instance.
  CosmeticsManager* cosmetics = _options.screens.cosmetics ? _options.screens.cosmetics : CosmeticsManager::instance();
  if (!cosmetics) return;
  const QString id = text_of(data, "id", QStringLiteral("classic"));
  cosmetics->select(slot, id);
  // Without a label the toast shows the id, "classic" if that was missing too.
  toast(QStringLiteral("A usar: %1").arg(text_of(data, "label", id)));
}

// --- Sound test ---------------------------------------------------------------

void App::_sound_test(const QString& cmd, const QJsonObject& data) {
  auto* game = qobject_cast<GameScreen*>(top_screen());
  // With the lab already on top the test runs at once, with no new match and no delay.
  if (game && game->is_sound_lab()) {
    _sound_test_go_on(cmd, data);
    return;
  }
  // A network match is never replaced by a test: the command is refused with a toast. Any other
  // top screen gives way to the lab.
  if (game && qobject_cast<NetMatchSource*>(game->source)) {
    toast(QString::fromUtf8(ONLINE_SOUND_TEST), ui::UIKit::RED);
    return;
  }
  start_sound_lab();
  // The new lab needs a moment before it can play. Command and data are copied into the timer, as
  // the caller's references end before it fires.
  create_timer(SOUND_TEST_AFTER_S)->on_timeout([this, cmd, data] {
    if (qobject_cast<GameScreen*>(top_screen())) _sound_test_go_on(cmd, data);
  });
}

void App::_sound_test_go_on(const QString& cmd, const QJsonObject& data) {
  auto* game = qobject_cast<GameScreen*>(top_screen());
  if (!game) return;
  if (GameFeel* feel = game->feel()) {
    // Clears what the announcer kept from an earlier test. "sound_lab" ends here, since neither
    // branch below matches it.
    if (Announcer* announcer = feel->announcer()) announcer->reset();
  }
  if (cmd == QLatin1String("test_move")) {
    // Kept within 1 to 12: 0 becomes 1, 20 becomes 12, and a missing value gives 3.
    game->preview_move(std::clamp(data.value(QLatin1String("cells")).toInt(3), 1, 12));
  } else if (cmd == QLatin1String("test_event")) {
    game->preview_event(data.value(QLatin1String("event")).toString());
  }
}

// --- Pictures -----------------------------------------------------------------

QImage App::_frame_image() const {
  // A frame source in the options goes first. With no tree the image is null, and _post_picture
  // then sends nothing.
  if (_options.frame_image) return _options.frame_image();
  return tree() ? tree()->last_frame() : QImage();
}

void App::_post_picture(const QImage& image, const QString& name) const {
  GameConfig* c = config();
  if (!c || image.isNull()) return;
  QJsonObject msg{{protocol::field::TYPE, "zbk-screenshot"},
                  {"png", QString::fromLatin1(ui::ElementPreview::png_base64(image))},
                  {"width", image.width()},
                  {"height", image.height()}};
  // Screenshots go without a name and art references with one, so the page can tell them apart.
  if (!name.isEmpty()) msg.insert(QStringLiteral("name"), name);
  c->_post_to_admin(QJsonDocument(msg).toJson(QJsonDocument::Compact));
}

rt::Task<void> App::_send_screenshot() {
  ++_preview_pending;
  // Waits for the next finished frame, so the picture includes what earlier commands changed. The
  // app must be in the tree here.
  co_await rt::signal(tree(), &rt::SceneTree::frame_finished);
  --_preview_pending;
  _post_picture(_frame_image(), QString());
}

rt::Task<void> App::_send_art_reference(QString slot, QString screen) {
  // Any slot other than "logo" gives the backdrop, and only the backdrop uses the screen name.
  const bool logo = slot == QLatin1String("logo");
  const QSize size = logo ? QSize(1024, 384) : QSize(1080, 1920);
  auto target = std::make_unique<rt::RenderTarget>();
  target->set_name(QStringLiteral("ArtReference"));
  target->set_size(size);
  // The logo keeps its transparency; the backdrop is drawn on opaque black.
  target->set_clear_color(logo ? QColor(Qt::transparent) : QColor(Qt::black));
  target->set_update_mode(rt::RenderTarget::UpdateMode::ONCE);
  std::unique_ptr<rt::Control> art;
  if (logo) {
    art = std::make_unique<Logo>();
  } else {
    auto backdrop = std::make_unique<ui::LobbyBackdrop>();
    backdrop->design_screen = screen;
    art = std::move(backdrop);
  }
  // Laid out at the canvas's own size, not the window's.
  art->set_anchors_and_offsets_preset(rt::Control::Preset::TOP_LEFT);
  art->set_position(QPointF(0, 0));
  art->set_size(QSizeF(size));
  target->add_child(std::move(art));
  rt::RenderTarget* raw = add_child(std::move(target));
  _art_canvas = raw;
  // Taken before the wait, because the canvas may be freed while the coroutine is suspended and
  // raw alone could not show that.
  const rt::LifeRef life = raw->life();
  ++_preview_pending;
  co_await rt::signal(raw, &rt::RenderTarget::frame_done);
  // Lowered before the life test, so the early return does not leave the count raised.
  --_preview_pending;
  if (!life || !life->alive()) co_return;
  QImage image = raw->image();
  image.setDevicePixelRatio(1.0);
  // Drops the alpha channel from the backdrop only; the logo needs its own.
  if (!logo) image = image.convertToFormat(QImage::Format_RGB32);
  // The image is a value of its own, so the canvas can go before the picture is posted.
  raw->queue_free();
  _post_picture(image, QString::fromLatin1(logo ? LOGO_ART_NAME : BACKDROP_ART_NAME));
}

}  // namespace zbk
