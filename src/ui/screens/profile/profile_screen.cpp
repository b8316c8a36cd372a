/*
 * Builds the profile page once, when the screen first enters the tree, and afterwards refreshes it
 * section by section: a rebuild empties its holder and fills it again from the settings, the
 * connection's profile or the remote catalogue. Refreshes come from server messages through
 * on_message, from sign-in reports through on_status and from catalogue or inventory signals. The
 * player's choices go the other way, into the settings or the cosmetics manager first and then,
 * for the nickname and the catalogue avatars, to the server with send_profile. The holders are
 * guarded pointers that stay null until _build has run, so the public rebuilds test them and
 * return early.
 */
#include "ui/screens/profile/profile_screen.h"

#include <QHash>

#include "core/text_util.h"
#include "kit/country_picker.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/public_id.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/box_container.h"
#include "runtime/grid_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/app_update.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/profile/competitive_ui.h"
#include "ui/screens/profile/profile_avatar_buttons.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;

QString type_of(const QJsonObject& msg) {
  return msg.value(protocol::field::TYPE).toString();
}

// Wrapping is on because these labels carry whole sentences, which would otherwise run on in a
// single line.
std::unique_ptr<rt::Label> note(const QString& text, const QColor& color = UIKit::MUTED, int size = 22) {
  auto l = UIKit::label(text, size, color, std::nullopt, rt::HAlign::LEFT);
  l->set_autowrap(true);
  return l;
}

// queue_free defers the deletion, so a press inside the holder can lead to a rebuild of that same
// holder without destroying the pressed button in the middle of its signal.
void clear(rt::Node* holder) {
  if (!holder) return;
  for (rt::Node* c : holder->children()) c->queue_free();
}

const QColor FACEBOOK_BLUE(0x18, 0x77, 0xf2);

}  // namespace

// --- Pure rules --------------------------------------------------------------------

QString ProfileScreen::nickname_to_store(const QString& typed) {
  // Trimming comes before the length test, so blanks never help to reach the minimum: " A "
  // becomes "A", one character, and gives "", while " Ana " gives "Ana". The upper limit is not
  // tested here; the input field enforces it.
  const QString t = typed.trimmed();
  return text::length(t) >= NICKNAME_MIN ? t : QString();
}

QStringList ProfileScreen::providers_of(const QJsonObject& profile) {
  const QJsonValue v = profile.value(QStringLiteral("login_providers"));
  // Entries that are not text, or are empty, are dropped one by one and the order is kept:
  // ["google", 5, ""] gives just "google".
  if (!v.isArray()) return {};
  QStringList out;
  for (const QJsonValue& p : v.toArray()) {
    if (p.isString() && !p.toString().isEmpty()) out << p.toString();
  }
  return out;
}

bool ProfileScreen::shows_linked(const QJsonObject& profile, bool account_linked) {
  // The stored flag alone is not enough. While the connection holds no profile yet, the provider
  // list is empty and the guest view is shown; a later WELCOME rebuilds the box with the full
  // data.
  return account_linked && !providers_of(profile).isEmpty();
}

QString ProfileScreen::badge_text(const QString& badge) {
  // Any word other than FOUNDING_PLAYER takes the second caption, so a further kind of badge needs
  // its own case here.
  return badge == QLatin1String("FOUNDING_PLAYER") ? QStringLiteral("JOGADOR FUNDADOR")
                                                   : QStringLiteral("CRIADOR OFICIAL");
}

QString ProfileScreen::provider_caption(const QString& p) {
  if (p == QLatin1String("google")) return QStringLiteral("GOOGLE");
  if (p == QLatin1String("facebook")) return QStringLiteral("FACEBOOK");
  if (p == QLatin1String("email")) return QStringLiteral("E-MAIL");
  // A provider without a fixed caption still gets a readable one: "my_login" becomes "MY LOGIN".
  QString t = p.toUpper();
  t.replace('_', ' ');
  return t;
}

QColor ProfileScreen::provider_color(const QString& p) {
  if (p == QLatin1String("google")) return Qt::white;
  if (p == QLatin1String("facebook")) return FACEBOOK_BLUE;
  // E-mail has no case of its own and shares gold with any provider not named above.
  return UIKit::GOLD;
}

QString ProfileScreen::provider_icon(const QString& p) {
  // The provider word doubles as the icon name; the guest buttons in rebuild_account pass the same
  // words directly.
  return p;
}

// --- Services ----------------------------------------------------------------------

ProfileScreen::ProfileScreen() {
  set_name(QStringLiteral("ProfileScreen"));
}

ProfileScreen::~ProfileScreen() = default;

App* ProfileScreen::_app() const {
  // Gives null both without an app and when the app is of another type, so callers have to test
  // the result.
  return dynamic_cast<App*>(app);
}

Settings* ProfileScreen::_settings() const {
  return resolved_services().settings;
}

PlayerConnection* ProfileScreen::_net() const {
  // A connection handed in through the services takes precedence over the shared instance. The
  // result may still be null, and the callers test it.
  return services.connection ? services.connection : NetworkManager::instance();
}

AppUpdate* ProfileScreen::_update() const {
  return AppUpdate::instance();
}

RemoteContent* ProfileScreen::_content() const {
  return resolved_services().content;
}

CosmeticsManager* ProfileScreen::_cosmetics() const {
  return resolved_services().cosmetics;
}

bool ProfileScreen::_online() const {
  // When set, this check replaces the connection's own state entirely. It can say true with no
  // connection present, so a sender has to test _net() as well.
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

bool ProfileScreen::_shown() const {
  // Being visible is not enough: the screen must also be the top one, so work meant for the
  // player's eyes is skipped while another screen lies over it.
  return app && app->top_screen() == this && is_visible_in_tree();
}

QJsonObject ProfileScreen::_profile() const {
  PlayerConnection* n = _net();
  return n ? n->player_profile() : QJsonObject();
}

QString ProfileScreen::_country() const {
  Settings* s = _settings();
  return s ? s->get_value(QStringLiteral("country"), QStringLiteral("AO")).toString() : QStringLiteral("AO");
}

// --- Build -------------------------------------------------------------------------

void ProfileScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Entering the tree again must not build twice, or the sections, the message listener and the
  // signal connections would all be doubled.
  if (_built) return;
  _built = true;
  _build();
}

void ProfileScreen::_build() {
  Settings* s = _settings();
  // The frame; the sections go into a scrolling list under the header.
  rt::BoxContainer* frame_body = build_frame(QString::fromUtf8(TITLE));
  body = ui::SafeLayout::list_box(frame_body, 240, 18);
  // 1. The nickname.
  section(QStringLiteral("NICKNAME"));
  auto field = std::make_unique<rt::LineEdit>();
  field->set_name(QStringLiteral("NicknameField"));
  field->set_max_length(NICKNAME_MAX);
  field->set_text(s ? s->get_value(QStringLiteral("nickname"), QString()).toString() : QString());
  field->add_theme_font_size_override(QStringLiteral("font_size"), 30);
  field->set_custom_minimum_size(QSizeF(0, 72));
  field->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // Connected only after the stored name was filled in, so opening the screen cannot store or send
  // the nickname by itself.
  connect(field.get(), &rt::TextInput::text_changed, this, &ProfileScreen::_on_nickname_changed);
  // The tree takes ownership here. The member only observes the field and turns null when the
  // field is deleted, as do the other holders below.
  _nickname = body->add_child(std::move(field));
  // 2. The own public id.
  body->add_child(ui::PublicId::my_row(_net()));
  // 3. The avatar grid and 4. the collections' avatars.
  section(QStringLiteral("AVATAR"));
  auto grid = std::make_unique<rt::GridContainer>();
  grid->set_name(QStringLiteral("AvatarGrid"));
  grid->set_columns(GRID_COLUMNS);
  grid->add_theme_constant_override(QStringLiteral("h_separation"), 10);
  grid->add_theme_constant_override(QStringLiteral("v_separation"), 10);
  _grid = body->add_child(std::move(grid));
  auto collections = UIKit::button(QStringLiteral("VER AVATARES NAS COLEÇÕES"), UIKit::PANEL_LIGHT, 64, 22);
  connect(collections.get(), &rt::BaseButton::pressed, this, [this] {
    if (app) app->open_screen(QStringLiteral("customize"), {{"active_category", "avatar"}});
  });
  body->add_child(std::move(collections));
  // 5. Back to the avatar, only for a player who has account photos now.
  const QJsonObject photos =
      s ? s->get_value(QStringLiteral("account_photos"), QJsonObject()).toObject() : QJsonObject();
  // Decided at build time only; the later rebuilds refill the grid and leave this button's
  // presence as it is.
  if (!photos.isEmpty()) {
    auto use = UIKit::button(QStringLiteral("USAR AVATAR EM VEZ DA FOTO"), UIKit::PANEL_LIGHT, 64, 22);
    connect(use.get(), &rt::BaseButton::pressed, this, &ProfileScreen::use_avatar_instead);
    body->add_child(std::move(use));
  }
  // 6. The account box and the status line.
  section(QStringLiteral("CONTA"));
  auto account = UIKit::vbox(12);
  account->set_name(QStringLiteral("AccountBox"));
  _account = body->add_child(std::move(account));
  auto status = note(QString(), UIKit::GOLD);
  status->set_name(QStringLiteral("StatusLine"));
  _status = body->add_child(std::move(status));
  // 7. The country, shown only.
  section(QStringLiteral("PAÍS"));
  auto country = std::make_unique<ui::CountryButton>(_country());
  // The two calls go together: one lets pointer input pass by, the other keeps the focus, and with
  // it the keyboard, off the button.
  country->set_mouse_filter(MouseFilter::IGNORE);
  country->set_focus_mode(FocusMode::NONE);
  body->add_child(std::move(country));
  body->add_child(note(QString::fromUtf8(COUNTRY_NOTE)));
  // 8. The badges.
  auto badges = UIKit::vbox(6);
  badges->set_name(QStringLiteral("Badges"));
  _badges = body->add_child(std::move(badges));
  // Has to follow the assignment of _badges, which _build_badges uses without a null test. The
  // badges are filled only here and are not part of any later refresh.
  _build_badges();
  // 9. The competitive standing.
  section(QStringLiteral("COMPETITIVO (ONLINE)"));
  auto competitive = UIKit::vbox(10);
  competitive->set_name(QStringLiteral("CompetitiveBox"));
  _competitive = body->add_child(std::move(competitive));

  // These come last because each one returns without effect while its holder is null. The standing
  // already held is shown at once, before the server is asked for a newer one.
  rebuild_grid();
  rebuild_account();
  rebuild_competitive(_profile().value(QStringLiteral("competitive")).toObject());
  // Listening for the screen's whole life.
  if (PlayerConnection* n = _net()) {
    // The listener is registered before the request goes out, so the answer cannot arrive unheard.
    n->listen(this, [this](const QJsonObject& msg) { on_message(msg); });
    if (_online()) n->send(protocol::CompetitiveProfileRequest{}.to_json());
  }
  if (RemoteContent* c = _content()) {
    // Either signal may change which avatars are known or owned, so the squares are created anew
    // instead of just redrawn. With this screen as the context object, Qt drops the connections
    // when it is destroyed.
    connect(c, &RemoteContent::catalog_applied, this, [this](int) { rebuild_grid(); });
    connect(c, &RemoteContent::inventory_changed, this, &ProfileScreen::rebuild_grid);
  }
}

void ProfileScreen::_build_badges() {
  for (const QJsonValue& b : _profile().value(QStringLiteral("badges")).toArray()) {
    auto line = UIKit::label(badge_text(b.toString()), 24, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT);
    _badges->add_child(std::move(line));
  }
}

// --- Nickname ----------------------------------------------------------------------

void ProfileScreen::_on_nickname_changed(const QString& text) {
  // Runs on each change of the text, not at the end of typing. Typing "Ana" into an empty field
  // skips "A", then stores and sends "An" and then "Ana". Deleting back to "A" leaves "An" in the
  // settings as the last valid name, and the field's own text is never corrected here.
  const QString keep = nickname_to_store(text);
  if (keep.isEmpty()) return;
  // The name is stored first because send_profile takes no argument and cannot be handed the new
  // one.
  if (Settings* s = _settings()) s->set_value(QStringLiteral("nickname"), keep);
  if (PlayerConnection* n = _net()) n->send_profile();
}

void ProfileScreen::reload_nickname() {
  if (!_nickname) return;
  Settings* s = _settings();
  const QString stored = s ? s->get_value(QStringLiteral("nickname"), QString()).toString() : QString();
  // An equal text is not set again, so a refresh that brings nothing new leaves the field alone.
  if (_nickname->text() != stored) _nickname->set_text(stored);
}

// --- Avatar grid -------------------------------------------------------------------

void ProfileScreen::rebuild_grid() {
  if (!_grid) return;
  clear(_grid);
  Settings* s = _settings();
  // 1. One square per linked account's photo, in stored order.
  const QJsonObject photos =
      s ? s->get_value(QStringLiteral("account_photos"), QJsonObject()).toObject() : QJsonObject();
  // A stored record keeps its keys sorted: that is the order it is stored in.
  for (const QString& provider : photos.keys()) {
    const QString photo = photos.value(provider).toString();
    auto b = std::make_unique<AccountPhotoButton>(provider, photo, s, _cosmetics());
    // The photo is captured by value, since the press comes long after this loop and its local
    // record are gone.
    connect(b.get(), &rt::BaseButton::pressed, this, [this, photo] {
      if (CosmeticsManager* c = _cosmetics()) c->select(QStringLiteral("photo"), photo);
      _redraw_grid();
    });
    _grid->add_child(std::move(b));
  }
  // 2. The first owned catalogue avatars.
  RemoteContent* content = _content();
  // Without the content service the grid still offers the account photos and ends there.
  if (!content) return;
  int shown = 0;
  for (const QJsonValue& v : content->items_of(QString::fromLatin1(AVATAR_CATEGORY))) {
    // The limit counts squares, not items looked at. With 30 items of which every second one is
    // owned, the twelfth square comes from item 24 and the loop stops at item 25.
    if (shown >= GRID_AVATARS) break;
    const QJsonObject item = v.toObject();
    const QString id = item.value(QStringLiteral("id")).toString();
    // Items that are not owned are skipped before the counter moves, so they use up no place in
    // the grid.
    if (id.isEmpty() || !content->is_owned(id)) continue;
    ++shown;
    auto b = std::make_unique<PublishedAvatarButton>(item, s);
    connect(b.get(), &rt::BaseButton::pressed, this, [this, id] {
      CosmeticsManager* c = _cosmetics();
      // The "remote:" prefix has to match what PublishedAvatarButton::selected compares with the
      // stored "skin_avatar"; without it the chosen square would not show as chosen.
      if (c) c->select(QStringLiteral("avatar"), QStringLiteral("remote:") + id);
      // An avatar choice also ends a photo choice, since AccountPhotoButton::selected reads
      // "skin_photo". The setting is emptied directly, so this works without a cosmetics manager
      // too. send_profile follows when all the changes are made, so no half-changed choice is
      // announced.
      if (Settings* st = _settings()) st->set_value(QStringLiteral("skin_photo"), QString());
      if (c) c->select(QStringLiteral("photo"), QString());
      if (PlayerConnection* n = _net()) n->send_profile();
      _redraw_grid();
    });
    _grid->add_child(std::move(b));
  }
}

// Repaints the existing squares and creates none, so the square whose press led here stays alive.
// A rebuild is needed only when the set of squares changes.
void ProfileScreen::_redraw_grid() {
  if (!_grid) return;
  for (rt::Node* c : _grid->children()) {
    if (auto* item = qobject_cast<rt::CanvasItem*>(c)) item->queue_redraw();
  }
}

void ProfileScreen::use_avatar_instead() {
  // Only the photo choice is emptied. "skin_avatar" is not touched, so the avatar picked earlier
  // is the one that counts again.
  if (Settings* s = _settings()) s->set_value(QStringLiteral("skin_photo"), QString());
  if (CosmeticsManager* c = _cosmetics()) c->select(QStringLiteral("photo"), QString());
  if (PlayerConnection* n = _net()) n->send_profile();
  _redraw_grid();
  if (_status) {
    _status->set_text(QStringLiteral("A usar o avatar escolhido."));
    _status->add_theme_color_override(QStringLiteral("font_color"), UIKit::GOLD);
  }
}

// --- Account box -------------------------------------------------------------------

void ProfileScreen::rebuild_account() {
  if (!_account) return;
  clear(_account);
  Settings* s = _settings();
  // Without settings the player counts as a guest, whatever the profile says.
  const bool linked = s && s->get_value(QStringLiteral("account_linked"), false).toBool();
  const QJsonObject profile = _profile();
  // Kept in a member so that account_linked_view() can tell which of the two views was built last.
  _linked_view = shows_linked(profile, linked);
  if (_linked_view) {
    for (const QString& p : providers_of(profile)) {
      auto row = UIKit::hbox(12);
      auto caption = UIKit::button(provider_caption(p), provider_color(p), 68, 24, provider_icon(p));
      caption->set_name(QStringLiteral("Provider_") + p);
      // The caption is a button for its looks only; it must take neither presses nor focus, as it
      // has no action.
      caption->set_mouse_filter(MouseFilter::IGNORE);
      caption->set_focus_mode(FocusMode::NONE);
      caption->set_size_flags_horizontal(SIZE_EXPAND_FILL);
      row->add_child(std::move(caption));
      auto out = UIKit::button(QStringLiteral("SAIR"), UIKit::RED, 68, 24);
      out->set_custom_minimum_size(QSizeF(150, 0));
      // Each row has its own logout button, but they all do the same: ask_logout takes no provider
      // and ends the whole account's session on this device.
      connect(out.get(), &rt::BaseButton::pressed, this, &ProfileScreen::ask_logout);
      row->add_child(std::move(out));
      _account->add_child(std::move(row));
    }
    _account->add_child(note(QString::fromUtf8(LINKED_NOTE)));
    // Ends here so that the linked view never shows the connect buttons or asks about the e-mail
    // sign-in.
    return;
  }
  // The guest view.
  _account->add_child(note(QString::fromUtf8(GUEST_NOTE), UIKit::TEXT));
  auto google = UIKit::button(QStringLiteral("CONECTAR GOOGLE"), Qt::white, 72, 24, QStringLiteral("google"));
  connect(google.get(), &rt::BaseButton::pressed, this, [this] { connect_provider(QStringLiteral("google")); });
  _account->add_child(std::move(google));
  if (AppUpdate::FACEBOOK_LOGIN) {
    auto facebook =
        UIKit::button(QStringLiteral("CONECTAR FACEBOOK"), FACEBOOK_BLUE, 72, 24, QStringLiteral("facebook"));
    connect(facebook.get(), &rt::BaseButton::pressed, this, [this] { connect_provider(QStringLiteral("facebook")); });
    _account->add_child(std::move(facebook));
  }
  AppUpdate* update = _update();
  if (update && update->email_login_enabled()) {
    auto email = UIKit::button(QStringLiteral("CONECTAR E-MAIL"), UIKit::GOLD, 72, 24, QStringLiteral("email"));
    connect(email.get(), &rt::BaseButton::pressed, this, &ProfileScreen::open_email);
    _account->add_child(std::move(email));
  } else {
    // Not enabled may just mean not known yet, so the server is asked; a positive answer runs
    // rebuild_account again, which then takes the branch above.
    _ask_email_once();
  }
}

void ProfileScreen::_ask_email_once() {
  AppUpdate* update = _update();
  // One question per screen object. Without the flag, each rebuild of the guest view would send
  // another. When there is no AppUpdate the flag stays unset, so a later rebuild can still ask.
  if (_email_checked || !update) return;
  _email_checked = true;
  QPointer<ProfileScreen> self = this;
  update->run(update->social_providers(), [self, update](const QJsonObject&) {
    // The answer may come after the screen was left or freed.
    if (!self || !self->_shown() || !update->email_login_enabled()) return;
    self->rebuild_account();
  });
}

void ProfileScreen::connect_provider(const QString& provider) {
  AppUpdate* update = _update();
  if (!update) return;
  // The sink belongs to the screen: a flow that outlives it reports nowhere.
  AppUpdate::StatusSink sink([this](const QString& t, bool done, bool ok) { on_status(t, done, ok); }, this);
  update->run(update->social_login(provider, std::move(sink)));
}

void ProfileScreen::open_email() {
  if (!email_opener) return;
  QPointer<ProfileScreen> self = this;
  // A result other than ok changes nothing on the screen. Success goes through on_status, so the
  // e-mail path ends in the same refresh as the other sign-in flows.
  email_opener(this, [self](bool ok) {
    if (self && ok) self->on_status(QStringLiteral("Conta ligada ao jogo."), true, true);
  });
}

void ProfileScreen::on_status(const QString& text, bool done, bool ok) {
  if (_status) {
    _status->set_text(text);
    // Success wins over the done flag: ok gives green, not ok and not done is progress in gold,
    // done without ok is a failure in red.
    const QColor c = ok ? UIKit::GREEN : (!done ? UIKit::GOLD : UIKit::RED);
    _status->add_theme_color_override(QStringLiteral("font_color"), c);
  }
  if (!ok) return;
  // Reached on success only. The new account may bring other photos, providers and another name,
  // so all three parts are read again. The nickname is replaced here even while its field has the
  // focus, unlike on a WELCOME.
  if (PlayerConnection* n = _net()) n->send_profile();
  rebuild_grid();
  rebuild_account();
  reload_nickname();
}

// --- Logout ------------------------------------------------------------------------

void ProfileScreen::ask_logout() {
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("SAIR DA CONTA?"));
  rt::BoxContainer* content = ui::Dialogs::body_of(dim);
  auto text = UIKit::label(QString::fromUtf8(LOGOUT_TEXT), 24);
  text->set_autowrap(true);
  content->add_child(std::move(text));
  auto out = UIKit::button(QStringLiteral("SAIR"), UIKit::RED, 72, 26);
  connect(out.get(), &rt::BaseButton::pressed, this, [this, dim] {
    // The dialog is closed first, while this screen, its parent, surely still exists; logout can
    // take the screen away.
    ui::Dialogs::close(dim);
    logout();
  });
  content->add_child(std::move(out));
  auto stay = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 24);
  connect(stay.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  content->add_child(std::move(stay));
  // Called after the last button was added, so the fitting takes in the complete content.
  ui::Dialogs::fit(dim);
  _logout_dlg = dim;
}

void ProfileScreen::logout() {
  // The app is looked up before the account is logged out, so the last step needs only this local
  // pointer. Without an App the logout still happens, but no gate is shown.
  App* a = _app();
  if (PlayerConnection* n = _net()) n->logout_account();
  // The gate takes the player home; this screen goes with the stack.
  if (a) a->show_login_gate();
}

// --- Competitive box ---------------------------------------------------------------

void ProfileScreen::rebuild_competitive(const QJsonObject& data) {
  if (!_competitive) return;
  clear(_competitive);
  const QString country = _country();
  // The panel is added even for an empty record, so the section is never blank; the season lines
  // below it simply stay away when there is no history.
  _competitive->add_child(CompetitiveUI::panel(data, country));
  for (const QJsonValue& e : data.value(QStringLiteral("history")).toArray()) {
    _competitive->add_child(note(CompetitiveUI::history_line(e.toObject())));
  }
}

// --- Messages ----------------------------------------------------------------------

void ProfileScreen::on_message(const QJsonObject& msg) {
  const QString type = type_of(msg);
  if (type == protocol::msg::WELCOME) {
    // The standing is refreshed even while another screen covers this one; the parts after the
    // visibility test are not.
    rebuild_competitive(_profile().value(QStringLiteral("competitive")).toObject());
    if (!_shown()) return;
    rebuild_account();
    // A field with the focus is left alone, so a reconnect does not overwrite what the player is
    // typing.
    if (_nickname && !_nickname->has_focus()) reload_nickname();
    rebuild_grid();
  } else if (type == protocol::msg::PROFILE) {
    // The message's own content is not read: the box shows what the connection holds at this
    // moment.
    rebuild_competitive(_profile().value(QStringLiteral("competitive")).toObject());
  } else if (type == protocol::msg::COMPETITIVE_PROFILE) {
    QJsonObject data = msg.value(QStringLiteral("data")).toObject();
    // An answer without data falls back to the standing in the held profile, so it does not wipe a
    // box that could be filled.
    if (data.isEmpty()) data = _profile().value(QStringLiteral("competitive")).toObject();
    rebuild_competitive(data);
  }
}

}  // namespace zbk
