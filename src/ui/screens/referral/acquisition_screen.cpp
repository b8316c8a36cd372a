/*
 * Builds a one-field screen that sends a typed code to the server and shows the reply as plain
 * text, and offers the player's own code for sharing while a configuration flag is on. The first
 * entry into the tree builds everything once and ends by subscribing to the connection. From then
 * on validate() only sends, and the answer comes back later through on_message(), which fills the
 * result line. The own code is read from the launch service each time it is needed, so a share
 * text made after an update carries the new value.
 */
#include "ui/screens/referral/acquisition_screen.h"

#include <QUrl>

#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/launch_manager.h"
#include "services/url_opener.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/screens/social/social_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

}  // namespace

QString AcquisitionScreen::code_to_send(const QString& typed) {
  // Only the ends are trimmed: " ab 12 " becomes "AB 12", with the inner space kept.
  return typed.trimmed().toUpper();
}

QString AcquisitionScreen::share_text(const QString& code, const QString& content_url) {
  // fromUtf8 is needed for the accented letters of SHARE_TEXT. APK_PATH starts with a slash and is
  // appended as it stands, so content_url must come without one at its end.
  return QString::fromUtf8(SHARE_TEXT) + code + QLatin1Char('\n') + content_url + QString::fromLatin1(APK_PATH);
}

AcquisitionScreen::AcquisitionScreen() {
  set_name(QStringLiteral("AcquisitionScreen"));
}

AcquisitionScreen::~AcquisitionScreen() = default;

void AcquisitionScreen::take_fields(const QJsonObject& fields) {
  // An absent key leaves initial_code alone. The value is read once, in _build(), so it has to be
  // set before the screen first enters the tree.
  if (fields.contains(QStringLiteral("initial_code")))
    initial_code = fields.value(QStringLiteral("initial_code")).toString();
}

App* AcquisitionScreen::_app() const {
  return dynamic_cast<App*>(app);
}

PlayerConnection* AcquisitionScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

GameConfig* AcquisitionScreen::_config() const {
  App* a = _app();
  return a && a->config() ? a->config() : GameConfig::instance();
}

bool AcquisitionScreen::_online() const {
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

QString AcquisitionScreen::own_code() const {
  const LaunchManager* l = launch ? launch : LaunchManager::instance();
  return l ? l->info.value(QStringLiteral("referral_code")).toString() : QString();
}

void AcquisitionScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Entering the tree again must not add a second set of controls or a second listener.
  if (_built) return;
  _built = true;
  _build();
}

void AcquisitionScreen::_build() {
  // 1. The title, centred, wrapped and larger, and the help text.
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  if (header_title) {
    header_title->set_autowrap(true);
    header_title->set_horizontal_alignment(rt::HAlign::CENTER);
    header_title->add_theme_font_size_override(QStringLiteral("font_size"), 38);
    header_title->set_custom_minimum_size(QSizeF(0, 96));
  }
  auto help = UIKit::label(QString::fromUtf8(HELP_TEXT), 24, UIKit::TEXT);
  help->set_autowrap(true);
  help->set_meta(QStringLiteral("visual_identity"), QString::fromLatin1(HELP_IDENTITY));
  _help = column->add_child(std::move(help));
  // 2. The field.
  auto field_owned = std::make_unique<rt::LineEdit>();
  field_owned->set_name(QStringLiteral("AcquisitionCode"));
  field_owned->set_placeholder(QStringLiteral("Código"));
  field_owned->set_max_length(CODE_FIELD_MAX);
  field_owned->set_text(initial_code);
  field_owned->set_alignment(rt::HAlign::CENTER);
  field_owned->add_theme_font_override(QStringLiteral("font"), UIKit::title_font());
  field_owned->add_theme_font_size_override(QStringLiteral("font_size"), 34);
  field_owned->set_custom_minimum_size(QSizeF(0, 76));
  // The pointer is taken while field_owned still holds the field. After the move below it is null,
  // and _field refers to the node the column now owns.
  connect(field_owned.get(), &rt::TextInput::text_submitted, this, [this](const QString&) { validate(); });
  _field = column->add_child(std::move(field_owned));
  // 3. Validation.
  auto validate_btn = UIKit::button(QStringLiteral("VALIDAR CÓDIGO"), UIKit::GOLD, 76, 26);
  connect(validate_btn.get(), &rt::BaseButton::pressed, this, &AcquisitionScreen::validate);
  column->add_child(std::move(validate_btn));
  // 4. The result line: the server's words, as they come.
  auto result = UIKit::label(QString(), 24, UIKit::GOLD);
  result->set_name(QStringLiteral("AcquisitionResult"));
  result->set_autowrap(true);
  _result = column->add_child(std::move(result));
  // 5. The own code, while player referrals run.
  GameConfig* cfg = _config();
  // The flag is read once, at build time, and a missing value counts as off. The same key decides
  // whether SocialScreen shows its invite button.
  if (cfg && cfg->b(QString::fromLatin1(SocialScreen::REFERRALS_KEY), false)) {
    auto own = UIKit::label(QString::fromUtf8(CODE_PREFIX) + own_code(), 26, UIKit::GOLD, UIKit::bold_font());
    own->set_name(QStringLiteral("OwnCode"));
    own->set_autowrap(true);
    _own = column->add_child(std::move(own));
    auto share_btn = UIKit::button(QStringLiteral("PARTILHAR CONVITE"), UIKit::GREEN, 72, 24);
    connect(share_btn.get(), &rt::BaseButton::pressed, this, &AcquisitionScreen::share);
    column->add_child(std::move(share_btn));
    if (LaunchManager* l = launch ? launch : LaunchManager::instance()) {
      // The launch information may arrive after the build, when own_code() was still empty; the
      // label is then written again.
      connect(l, &LaunchManager::updated, this, [this] {
        if (_own) _own->set_text(QString::fromUtf8(CODE_PREFIX) + own_code());
      });
    }
  }
  if (PlayerConnection* n = _net()) n->listen(this, [this](const QJsonObject& m) { on_message(m); });
}

void AcquisitionScreen::validate() {
  if (!_field || !_result) return;
  // Offline, the words go to the result line and nothing is sent or queued. Online, the previous
  // words stay until the answer arrives.
  if (!_online()) {
    _result->set_text(QString::fromUtf8(OFFLINE_TEXT));
    return;
  }
  // The server judges the code (its length and kind); the client only tidies it.
  if (PlayerConnection* n = _net()) n->send(protocol::AcquisitionCodeRequest{code_to_send(_field->text())}.to_json());
}

void AcquisitionScreen::on_message(const QJsonObject& m) {
  if (m.value(field::TYPE).toString() != msg::ACQUISITION_RESULT || !_result) return;
  // An answer without a message clears the line.
  _result->set_text(m.value(field::MESSAGE).toString());
}

void AcquisitionScreen::share() {
  if (EventTracker* analytics = resolved_services().analytics)
    analytics->track(QStringLiteral("invite_sent"), {{"source", "player_referral"}});
  GameConfig* cfg = _config();
  const QString address = cfg ? cfg->s(QString::fromLatin1(FriendsScreen::SHARE_URL_KEY),
                                       QString::fromLatin1(FriendsScreen::SHARE_URL_DEFAULT))
                              : QString::fromLatin1(FriendsScreen::SHARE_URL_DEFAULT);
  const QString content = cfg ? cfg->content_url() : QString();
  const QUrl url = FriendsScreen::share_url(address, share_text(own_code(), content));
  if (url.isEmpty()) return;  // only an https address leaves the app
  if (App* a = _app()) {
    // FullyEncoded keeps the share text percent-encoded in the string, so its line break travels
    // as %0A.
    a->open_address(url.toString(QUrl::FullyEncoded));
  } else {
    UrlOpener::instance()->open_url(url);
  }
}

}  // namespace zbk
