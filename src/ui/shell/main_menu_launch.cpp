// The home menu's launch announcement card with its picture, and the 0.5 s
// poll: the reward chime, the tutorial spotlight and the art warm-ups.
#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>

#include "core/haptic_system.h"
#include "core/json_util.h"
#include "game/screen/tutorial_guide.h"
#include "kit/asset_warmup.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/mode_card.h"
#include "kit/ui_kit.h"
#include "runtime/box_container.h"
#include "runtime/image_rect.h"
#include "runtime/label.h"
#include "services/audio_manager.h"
#include "services/event_tracker.h"
#include "services/i18n.h"
#include "services/launch_manager.h"
#include "services/remote_content.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/app.h"
#include "ui/shell/main_menu.h"

namespace zbk {

namespace {

// Shows one launch announcement at a time on the home menu and runs the menu's periodic checks.
// _launch_entry is the shared state: _refresh_launch fills it from the launch service, the picture
// and button handlers read it, and _clear_launch empties it. The card's widgets have to be built
// before a refresh has anything to write to. A press is recorded with the service before its
// action opens a screen. process adds up visible frame time and starts _poll, where the chime and
// a new spotlight wait until the menu is unobstructed.
App* app_of(const ui::Screen* s) {
  return dynamic_cast<App*>(s->app);
}

}  // namespace

// Paints a left-to-right gradient over the full picture size, so the card has a picture even while
// nothing is loaded.
QImage MainMenu::launch_fallback() {
  QImage img(LAUNCH_IMAGE_W, LAUNCH_IMAGE_H, QImage::Format_ARGB32_Premultiplied);
  QPainter p(&img);
  QLinearGradient g(0, 0, LAUNCH_IMAGE_W, 0);
  g.setColorAt(0, LAUNCH_FROM);
  g.setColorAt(1, LAUNCH_TO);
  p.fillRect(img.rect(), g);
  return img;
}

// Builds the card's widgets straight into the body, with picture and buttons hidden and the
// message empty. _refresh_launch reveals them once there is a card.
void MainMenu::_build_launch_card(rt::Control* body) {
  auto image = std::make_unique<rt::ImageRect>(launch_fallback());
  image->set_name(QStringLiteral("launch_image"));
  image->set_ignore_image_size(true);
  image->set_stretch(rt::ImageRect::Stretch::KEEP_ASPECT_CENTERED);
  image->set_custom_minimum_size(QSizeF(0, 180));
  image->set_mouse_filter(MouseFilter::IGNORE);
  image->hide();
  launch_image = body->add_child(std::move(image));
  auto message = ui::UIKit::label(QString(), 22, ui::UIKit::GOLD);
  message->set_name(QStringLiteral("launch_message"));
  message->set_autowrap(true);
  launch_message = body->add_child(std::move(message));
  // Adds each button already hidden and hands back the pointer from add_child, since the body owns
  // the button from then on.
  const auto card_button = [this, body](const QString& text, const QColor& color, int height, int font) {
    auto b = ui::UIKit::button(text, color, height, font);
    b->hide();
    return body->add_child(std::move(b));
  };
  launch_dismiss = card_button(QStringLiteral("FECHAR ANÚNCIO"), ui::LobbyStyle::PLUM, 48, 18);
  launch_action = card_button(QStringLiteral("PARTICIPAR"), ui::UIKit::GREEN, 64, 22);
  launch_secondary_action = card_button(QString(), ui::LobbyStyle::PLUM, 52, 18);
  connect(launch_dismiss.data(), &rt::BaseButton::pressed, this, [this] {
    if (_launch_entry.isEmpty()) return;
    // The dismissal has to be recorded first, because _clear_launch empties the entry it needs.
    if (LaunchManager* l = _launch()) l->record_dismissal(_launch_entry);
    _clear_launch();
  });
  connect(launch_action.data(), &rt::BaseButton::pressed, this, [this] { _launch_pressed(true); });
  connect(launch_secondary_action.data(), &rt::BaseButton::pressed, this, [this] { _launch_pressed(false); });
}

// The entry is emptied before the picture is refreshed, so _refresh_launch_image finds no card and
// puts the gradient back. The message label stays visible but blank.
void MainMenu::_clear_launch() {
  _launch_entry = QJsonObject();
  if (launch_message) launch_message->set_text(QString());
  for (rt::Control* c :
       {static_cast<rt::Control*>(launch_image.data()), static_cast<rt::Control*>(launch_dismiss.data()),
        static_cast<rt::Control*>(launch_action.data()), static_cast<rt::Control*>(launch_secondary_action.data())})
    if (c) c->hide();
  _refresh_launch_image();
}

void MainMenu::_refresh_launch() {
  if (!is_visible_in_tree() || !launch_message) return;
  LaunchManager* l = _launch();
  if (!l) return;
  // 1. The card the service lets the menu show now.
  const QJsonObject card = l->announcement();
  if (card.isEmpty()) {
    // 3. The card shown stays until it ends or leaves the list.
    if (_launch_entry.isEmpty()) return;
    // end_at is in milliseconds and now in seconds: 5000 counts as ended from now = 5.0 on. An
    // end_at of 0 or less sets no end, and without an app now stays 0, so a positive end_at does
    // not count as passed.
    const int64_t end_at = json::i64(_launch_entry, "end_at");
    const App* a = app_of(this);
    const double now = a ? a->now() : 0;
    // The service may have no card to offer while the shown one is still in its list. Being listed
    // is what keeps the card up here.
    bool listed = false;
    for (const QJsonValue& v : l->announcements)
      if (json::str(v.toObject(), "id") == json::str(_launch_entry, "id")) listed = true;
    if ((end_at > 0 && static_cast<double>(end_at) / 1000.0 <= now) || !listed) _clear_launch();
    return;
  }
  // 2. A new card counts one impression; the same card again counts none.
  if (json::str(card, "id") != json::str(_launch_entry, "id")) l->record_impression(card);
  _launch_entry = card;
  // An empty subtitle adds no blank line: title "A" and body "B" give "A", a line break and "B".
  QStringList lines{l->localized_text(card, QStringLiteral("title"))};
  const QString subtitle = l->localized_text(card, QStringLiteral("subtitle"));
  if (!subtitle.isEmpty()) lines << subtitle;
  lines << l->localized_text(card, QStringLiteral("body"));
  launch_message->set_text(lines.join(QLatin1Char('\n')));
  QString primary = l->localized_text(card, QStringLiteral("primary_button"));
  // A card without its own button text gets one by language, with Portuguese assumed when there is
  // no I18n instance.
  if (primary.isEmpty()) {
    const QString lang = I18n::instance() ? I18n::instance()->lang() : QStringLiteral("pt");
    primary = lang == QLatin1String("pt")   ? QStringLiteral("PARTICIPAR")
              : lang == QLatin1String("fr") ? QStringLiteral("Ouvrir")
                                            : QStringLiteral("Open");
  }
  launch_action->set_text(primary);
  launch_action->set_visible(json::str(card, "cta", QStringLiteral("NONE")) != QLatin1String("NONE"));
  const QString secondary = l->localized_text(card, QStringLiteral("secondary_button"));
  launch_secondary_action->set_text(secondary);
  // The second button needs both an action and a text, as it has no default caption. The first one
  // needs only an action.
  launch_secondary_action->set_visible(
      json::str(card, "secondary_cta", QStringLiteral("NONE")) != QLatin1String("NONE") && !secondary.isEmpty());
  launch_dismiss->set_visible(json::boolean(card, "dismissible", true));
  launch_image->show();
  // The texts fit their buttons once the layout has sized them.
  call_deferred([action = launch_action, second = launch_secondary_action] {
    if (action) action->_fit_text();
    if (second) second->_fit_text();
  });
  _refresh_launch_image();
}

// Starts from a null image and replaces it only if the service names a picture and its texture is
// there. In every other case the gradient is shown, and a picture that arrives later appears the
// next time this runs.
void MainMenu::_refresh_launch_image() {
  if (!launch_image) return;
  QImage shown;
  if (!_launch_entry.isEmpty()) {
    LaunchManager* l = _launch();
    RemoteContent* content = _content();
    const QJsonObject ref = l ? l->image_for(_launch_entry) : QJsonObject();
    if (!ref.isEmpty() && content) {
      const ContentResource res = content->get_or_fetch(ref, QStringLiteral("BANNER"));
      if (!res.texture.is_null()) shown = res.texture.image();
    }
  }
  launch_image->set_image(shown.isNull() ? launch_fallback() : shown);
}

void MainMenu::_launch_pressed(bool primary) {
  if (_launch_entry.isEmpty()) return;
  // A copy, so the steps below keep working on the pressed card even if _launch_entry is replaced
  // meanwhile.
  const QJsonObject card = _launch_entry;
  // The click is counted before the action is looked at, so it is recorded even when the action
  // opens nothing.
  if (LaunchManager* l = _launch()) l->record_click(card);
  const QString action = json::str(card, primary ? "cta" : "secondary_cta", QStringLiteral("NONE"));
  App* a = app_of(this);
  if (!a) return;
  if (action == QLatin1String("ONLINE")) {
    a->open_screen(QStringLiteral("online"));
  } else if (action == QLatin1String("AI")) {
    a->open_screen(QStringLiteral("ai"));
  } else if (action == QLatin1String("ROOM")) {
    // The card's code goes only through the screen's own join, which checks it.
    std::unique_ptr<ui::Screen> made = a->make_screen_by_key(QStringLiteral("friends"));
    // The raw pointer is taken before the screen's ownership moves into open, because made is
    // empty afterwards. If the screen is not a FriendsScreen, it still opens but no code is
    // joined.
    auto* friends = qobject_cast<FriendsScreen*>(made.get());
    a->open(std::move(made));
    if (friends) friends->join_code(json::str(card, "room_code"));
  } else if (action == QLatin1String("EVENT")) {
    // Looks the event up by id in the current content. An empty or unknown id opens nothing.
    const QString id = json::str(card, "event_id");
    if (const RemoteContent* content = _content(); content && !id.isEmpty())
      for (const QJsonValue& v : content->events)
        if (json::str(v.toObject(), "id") == id) {
          _open_event(v.toObject());
          return;
        }
  }
}

// --- The poll -----------------------------------------------------------------

void MainMenu::process(double dt) {
  ui::Screen::process(dt);
  // Hidden time is not added, so the count resumes where it stopped. With frames of 0.2 s the sum
  // goes 0.2, 0.4, 0.6 and the third frame polls.
  if (!is_visible_in_tree()) return;
  _warm_elapsed += dt;
  if (_warm_elapsed < POLL_S) return;
  _poll();
}

void MainMenu::_poll() {
  // Restarts from zero instead of subtracting POLL_S, so time beyond the half second is dropped
  // and a long frame causes one poll, not several.
  _warm_elapsed = 0;
  _check_chime();
  _check_tutorial();
  if (warm_up) {
    warm_up();
    return;
  }
  ui::AssetWarmup::board();
  ui::AssetWarmup::social();
}

// Requires this menu to be the top screen itself, since being visible does not rule out a startup
// screen or the sign-in gate.
bool MainMenu::_unobstructed() const {
  const App* a = app_of(this);
  if (!a || a->top_screen() != this || !is_visible_in_tree()) return false;
  return !a->startup_screen && !a->sign_in_gate();
}

void MainMenu::_check_chime() {
  App* a = app_of(this);
  // reward_chime_until is a deadline. With 100 set and now at 97, a blocked menu or an empty inbox
  // just leaves the chime for a later poll, and after 100 it is dropped.
  if (!a || a->now() > a->reward_chime_until) return;
  const RemoteContent* content = _content();
  if (!content || content->inbox.isEmpty() || !_unobstructed()) return;
  // Clearing the deadline before playing makes the chime sound once per window, not at each poll.
  a->reward_chime_until = 0;
  if (AudioManager* audio = resolved_services().audio) audio->play(QStringLiteral("reward_ready"), 1.0, 1.0);
  HapticSystem::play(QStringLiteral("LIGHT"));
}

void MainMenu::_check_tutorial() {
  App* a = app_of(this);
  if (!a) return;
  // Takes the spotlight down when the tutorial is no longer pending or its target card is going
  // away. The pointer is cleared at once, because queue_free may leave the node alive for a while.
  if (!a->tutorial_pending() || !_four_card || _four_card->is_queued_for_deletion()) {
    if (_spotlight) _spotlight->queue_free();
    _spotlight = nullptr;
    return;
  }
  // An existing spotlight ends the check here, so polls do not stack up several and
  // tutorial_offered is tracked once for each one shown.
  if (_spotlight || !_unobstructed()) return;
  // An open modal among the app's children postpones the spotlight, and the next poll tries again.
  for (const rt::Node* c : a->children())
    if (c->get_meta(QStringLiteral("design_modal")).toBool() && !c->is_queued_for_deletion()) return;
  _spotlight = add_child(std::make_unique<TutorialGuide::Spotlight>(_four_card));
  if (EventTracker* t = resolved_services().analytics) t->track(QStringLiteral("tutorial_offered"), {});
}

}  // namespace zbk
