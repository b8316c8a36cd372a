/*
 * Draws the whole referral screen from one server answer. ask() sends a status request,
 * on_message() stores the reply in status, and rebuild() discards the list and lays it out again
 * from that object, so rows are not patched in place. The build, a change of connection state and
 * a change of inventory each lead to ask(). The sharing actions read the link from the same stored
 * reply, which is why their buttons appear only once an answer has been drawn. A claim button also
 * needs a matching entry in the local inbox.
 */
#include "ui/screens/referral/invite_screen.h"

#include <QUrl>
#include <algorithm>

#include "kit/reward_claim.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/box_container.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "services/clipboard.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/url_opener.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

// The fallback serves a missing key and also a value that is not a whole number: the string "3"
// yields the fallback, not 3.
int int_of(const QJsonObject& o, const char* key, int fallback) {
  return o.value(QLatin1String(key)).toInt(fallback);
}

// The fallback replaces a missing or non-string value, but not an empty string, which is returned
// as it is.
QString text_of(const QJsonObject& o, const char* key, const QString& fallback = QString()) {
  return o.value(QLatin1String(key)).toString(fallback);
}

}  // namespace

// --- Pure rules --------------------------------------------------------------------

const QHash<QString, QString>& InviteScreen::STATE_TEXT() {
  // Built on the first call and shared afterwards, so the returned reference stays valid between
  // calls.
  static const QHash<QString, QString> texts = {
      {QStringLiteral("joined"), QStringLiteral("Entrou no jogo")},
      {QStringLiteral("playing"), QStringLiteral("A jogar")},
      {QStringLiteral("qualified"), QStringLiteral("Qualificado ✓")},
      {QStringLiteral("review"), QStringLiteral("Em revisão")},
  };
  return texts;
}

QString InviteScreen::state_text(const QString& state) {
  // The state is its own default: "qualified" gives "Qualificado ✓", while an unlisted "expired"
  // would be shown as "expired".
  return STATE_TEXT().value(state, state);
}

// Amounts of zero or less are left out. With 500 coins, 10 gems and one item unknown to the
// content, the parts join to "500 moedas + 10 gemas + um item".
QString InviteScreen::reward_text(const QJsonObject& reward, const RemoteContent* content) {
  QStringList parts;
  const qint64 coins = reward.value(QStringLiteral("coins")).toInteger(0);
  const qint64 gems = reward.value(QStringLiteral("gems")).toInteger(0);
  if (coins > 0) parts << QStringLiteral("%1 moedas").arg(coins);
  if (gems > 0) parts << QStringLiteral("%1 gemas").arg(gems);
  for (const QJsonValue& v : reward.value(QStringLiteral("item_ids")).toArray()) {
    // Null content, an unknown id and a nameless item all end in the same general words, so each
    // listed item still gives one part.
    const QJsonObject item = content ? content->get_item(v.toString()) : QJsonObject();
    const QString name = item.isEmpty() ? QString() : RemoteContent::text(item.value(QStringLiteral("name")));
    parts << (name.isEmpty() ? QStringLiteral("um item") : name);
  }
  return parts.isEmpty() ? QStringLiteral("Em breve") : parts.join(QStringLiteral(" + "));
}

QString InviteScreen::progress_text(int have, int need) {
  // The first number is capped, so 7 of 5 reads "5 / 5".
  return QStringLiteral("%1 / %2").arg(std::min(have, need)).arg(need);
}

QJsonObject InviteScreen::inbox_entry(const RemoteContent* content, const QString& id) {
  // An empty id would otherwise match an entry that has no id, since a missing id also reads as
  // empty text.
  if (!content || id.isEmpty()) return {};
  for (const QJsonValue& v : content->inbox) {
    const QJsonObject e = v.toObject();
    if (e.value(QStringLiteral("id")).toString() == id) return e;
  }
  return {};
}

// --- Services ----------------------------------------------------------------------

InviteScreen::InviteScreen() {
  set_name(QStringLiteral("InviteScreen"));
}

InviteScreen::~InviteScreen() = default;

App* InviteScreen::_app() const {
  return dynamic_cast<App*>(app);
}

PlayerConnection* InviteScreen::_net() const {
  // A connection handed to the screen goes before the process-wide one. The result can be null, so
  // callers test it.
  return services.connection ? services.connection : NetworkManager::instance();
}

GameConfig* InviteScreen::_config() const {
  App* a = _app();
  return a && a->config() ? a->config() : GameConfig::instance();
}

RemoteContent* InviteScreen::_content() const {
  return resolved_services().content;
}

bool InviteScreen::_online() const {
  // When online_check is set, it alone decides; ask() still needs a connection to send anything.
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

void InviteScreen::_track(const QJsonObject& props) {
  if (EventTracker* analytics = resolved_services().analytics) analytics->track(QStringLiteral("invite_sent"), props);
}

// --- Build -------------------------------------------------------------------------

void InviteScreen::enter_tree() {
  ui::Screen::enter_tree();
  // A second entry into the tree must not add another list, nor subscribe again and so draw each
  // answer twice.
  if (_built) return;
  _built = true;
  _build();
}

void InviteScreen::_build() {
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  _list = ui::SafeLayout::list_box(column, 240, 14);
  _list->set_name(QStringLiteral("InviteList"));
  auto loading = UIKit::label(QString::fromUtf8(LOADING_TEXT), 24, UIKit::MUTED);
  loading->set_name(QStringLiteral("InviteLoading"));
  loading->set_autowrap(true);
  // Kept as a member so that ask() can change its words until the first answer removes the line.
  _loading = _list->add_child(std::move(loading));
  // Listening while the screen lives: its connections go with it.
  if (PlayerConnection* n = _net()) {
    n->listen(this, [this](const QJsonObject& m) { on_message(m); });
    // The new state passed in is ignored: ask() looks it up itself, then either shows the offline
    // words on a waiting screen or requests a fresh status.
    n->listen_status(this, [this](int) { ask(); });
  }
  if (RemoteContent* c = _content()) connect(c, &RemoteContent::inventory_changed, this, &InviteScreen::ask);
  // This comes last, when the loading line exists for ask() to write on and the listener is in
  // place for the answer.
  ask();
}

void InviteScreen::ask() {
  if (!_online()) {
    // What is already shown stays; only a waiting screen says why it waits.
    if (_loading) _loading->set_text(QString::fromUtf8(OFFLINE_TEXT));
    return;
  }
  // After the first answer _loading is null, so a later request leaves the drawn rows untouched
  // until its reply.
  if (_loading) _loading->set_text(QString::fromUtf8(LOADING_TEXT));
  if (PlayerConnection* n = _net()) n->send(protocol::ReferralStatusRequest{}.to_json());
}

void InviteScreen::on_message(const QJsonObject& m) {
  if (m.value(field::TYPE).toString() != msg::REFERRAL_STATUS) return;
  // Stored before rebuild(), which reads the reply from this member. share_whatsapp() and
  // copy_link() take the link from it too.
  status = m;
  rebuild();
}

void InviteScreen::_add_text(const QString& text, const QColor& color, int size, bool plain) {
  auto l = UIKit::label(text, size, color);
  l->set_autowrap(true);
  // Automatic translation is turned off for text that must appear exactly as given.
  if (plain) l->set_auto_translate(false);
  _list->add_child(std::move(l));
}

void InviteScreen::_add_heading(const QString& text) {
  _list->add_child(UIKit::label(text, 26, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT));
}

void InviteScreen::rebuild() {
  if (!_list) return;
  for (rt::Node* c : _list->children()) c->queue_free();
  // The loading line is among the nodes just queued for removal, and the pointer would stay set
  // until they are really gone. Clearing it stops ask() from writing to a line on its way out.
  _loading = nullptr;
  // 1. A programme that is off says only that.
  if (!status.value(QStringLiteral("enabled")).toBool(false)) {
    _add_text(QString::fromUtf8(INACTIVE_TEXT), UIKit::TEXT, 24);
    return;
  }
  // 2. The intro with its numbers.
  const QJsonObject rules = status.value(QStringLiteral("rules")).toObject();
  // Each arg() fills the lowest marker left, so the calls must keep the order of %1 to %4:
  // matches, days, the inviter's coins, the friend's coins. If the reply carries none of these
  // numbers, the text says 3, 2, 500 and 300.
  _add_text(QString::fromUtf8(INTRO_TEXT)
                .arg(int_of(rules, "min_matches", 3))
                .arg(int_of(rules, "min_days", 2))
                .arg(status.value(QStringLiteral("inviter_coins")).toInteger(500))
                .arg(status.value(QStringLiteral("welcome_coins")).toInteger(300)),
            UIKit::TEXT, 22);
  // 3. The code.
  _add_text(QString::fromUtf8(CODE_PREFIX) + text_of(status, "code"), UIKit::GOLD, 28);
  // 4.-5. Sharing.
  auto whatsapp = UIKit::button(QStringLiteral("CONVIDAR PELO WHATSAPP"), FriendsScreen::WHATSAPP_GREEN, 72, 24,
                                QStringLiteral("whatsapp"));
  connect(whatsapp.get(), &rt::BaseButton::pressed, this, &InviteScreen::share_whatsapp);
  _list->add_child(std::move(whatsapp));
  auto copy = UIKit::button(QStringLiteral("COPIAR LINK"), UIKit::BLUE, 72, 24, QStringLiteral("paste"));
  connect(copy.get(), &rt::BaseButton::pressed, this, &InviteScreen::copy_link);
  _list->add_child(std::move(copy));
  // 6. The rewards: the ladder in the reply's order, then playing together.
  _add_heading(QStringLiteral("PRÉMIOS POR CONVIDAR"));
  // One count serves the whole ladder; only the threshold differs from step to step.
  const int qualified = status.value(QStringLiteral("qualified")).toInt(0);
  RemoteContent* content = _content();
  for (const QJsonValue& v : status.value(QStringLiteral("ladder")).toArray()) {
    const QJsonObject step = v.toObject();
    const int at = int_of(step, "at", 0);
    // The id is formed from the threshold: at = 5 gives "invite:5", which must equal the id of an
    // inbox entry for the claim button to appear.
    _add_reward_row(QStringLiteral("%1 amigos qualificados").arg(at),
                    reward_text(step.value(QStringLiteral("reward")).toObject(), content), qualified, at,
                    text_of(step, "state", QStringLiteral("locked")), QStringLiteral("invite:%1").arg(at));
  }
  const QJsonObject play = status.value(QStringLiteral("play_with")).toObject();
  const int target = int_of(play, "target", 3);
  // A reply without play_with still gives a row: target 3, progress "0 / 3", and zero coins, which
  // reads "Em breve".
  _add_reward_row(QStringLiteral("Joga com %1 amigos que convidaste").arg(target),
                  reward_text({{"coins", play.value(QStringLiteral("coins")).toInteger(0)}}, content),
                  int_of(play, "count", 0), target, text_of(play, "state", QStringLiteral("locked")),
                  QStringLiteral("invite_play:%1").arg(target));
  // 7. The invited friends, in the reply's order.
  const QJsonArray friends = status.value(QStringLiteral("friends")).toArray();
  _add_heading(QStringLiteral("OS TEUS CONVIDADOS (%1)").arg(friends.size()));
  if (friends.isEmpty()) _add_text(QString::fromUtf8(NO_FRIENDS_TEXT), UIKit::MUTED);
  for (const QJsonValue& v : friends) {
    const QJsonObject f = v.toObject();
    const QString state = text_of(f, "state", QStringLiteral("joined"));
    auto row = UIKit::hbox(12);
    auto name = UIKit::label(text_of(f, "name"), 24, UIKit::TEXT, UIKit::bold_font(), rt::HAlign::LEFT);
    name->set_auto_translate(false);  // a player's own name
    name->set_ellipsis(true);
    name->set_clip_text(true);
    // The name takes the spare width and is cut with an ellipsis, which leaves room for the state
    // label on its right.
    name->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    row->add_child(std::move(name));
    row->add_child(UIKit::label(state_text(state), 22,
                                state == QLatin1String("qualified") ? UIKit::GREEN : UIKit::MUTED, std::nullopt,
                                rt::HAlign::RIGHT));
    _list->add_child(std::move(row));
  }
  // 8. A code of one's own to enter.
  auto code = UIKit::button(QStringLiteral("TENS UM CÓDIGO DE UM AMIGO?"), UIKit::PURPLE, 72, 24);
  connect(code.get(), &rt::BaseButton::pressed, this, [this] {
    if (app) app->open_screen(QStringLiteral("acquisition"));
  });
  _list->add_child(std::move(code));
}

std::unique_ptr<rt::Control> InviteScreen::_claim_button(const QJsonObject& entry) {
  // A replacement may return null; the row is then drawn without a claim control.
  if (make_claim) return make_claim(entry);
  return ui::RewardClaim::button(entry);
}

void InviteScreen::_add_reward_row(const QString& title, const QString& prize, int have, int need, const QString& state,
                                   const QString& reward_id) {
  // The server's state decides, not the numbers: a row at "5 / 5" that is still "locked" gets
  // neither the gold border nor a button.
  const bool ready = state == QLatin1String("ready");
  auto panel = std::make_unique<rt::PanelContainer>();
  panel->set_name(QStringLiteral("RewardRow_") + reward_id);
  panel->add_theme_stylebox_override(
      QStringLiteral("panel"),
      UIKit::box(rt::with_alpha(UIKit::PANEL_LIGHT, 0.85), 20, ready ? UIKit::GOLD : UIKit::BLUE, ready ? 3 : 2));
  auto col = UIKit::vbox(8);
  auto head = UIKit::hbox(12);
  auto t = UIKit::label(title, 24, UIKit::TEXT, UIKit::bold_font(), rt::HAlign::LEFT);
  t->set_autowrap(true);
  t->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  head->add_child(std::move(t));
  auto progress = UIKit::label(progress_text(have, need), 26, UIKit::GOLD, UIKit::title_font(), rt::HAlign::RIGHT);
  progress->set_name(QStringLiteral("Progress"));
  head->add_child(std::move(progress));
  col->add_child(std::move(head));
  auto p = UIKit::label(QStringLiteral("🎁 ") + prize, 22, UIKit::TEXT, std::nullopt, rt::HAlign::LEFT);
  p->set_name(QStringLiteral("Prize"));
  p->set_autowrap(true);
  col->add_child(std::move(p));
  if (ready) {
    // A ready row can be drawn before its inbox entry is there. It then has no button, and the
    // next rebuild() looks again.
    const QJsonObject entry = inbox_entry(_content(), reward_id);
    if (!entry.isEmpty()) {
      std::unique_ptr<rt::Control> claim = _claim_button(entry);
      if (claim) col->add_child(std::move(claim));
    }
  } else if (state == QLatin1String("claimed")) {
    col->add_child(UIKit::label(QString::fromUtf8(CLAIMED_TEXT), 24, UIKit::GREEN, UIKit::bold_font()));
  }
  // The row is put together from the inside out. Each std::move leaves the local pointer null, so
  // all settings on a part come before its move.
  panel->add_child(std::move(col));
  _list->add_child(std::move(panel));
}

// --- Sharing -----------------------------------------------------------------------

void InviteScreen::share_whatsapp() {
  // The event is recorded on the press itself, before it is known whether an address will open.
  _track({{"source", "player_referral"}, {"channel", "whatsapp"}});
  GameConfig* cfg = _config();
  const QString address = cfg ? cfg->s(QString::fromLatin1(FriendsScreen::SHARE_URL_KEY),
                                       QString::fromLatin1(FriendsScreen::SHARE_URL_DEFAULT))
                              : QString::fromLatin1(FriendsScreen::SHARE_URL_DEFAULT);
  const QUrl url =
      FriendsScreen::share_url(address, QString::fromUtf8(SHARE_TEXT) + QLatin1Char('\n') + text_of(status, "link"));
  if (url.isEmpty()) return;  // only an https address leaves the app
  if (App* a = _app()) {
    a->open_address(url.toString(QUrl::FullyEncoded));
  } else {
    UrlOpener::instance()->open_url(url);
  }
}

void InviteScreen::copy_link() {
  const QString link = text_of(status, "link");
  (clipboard ? *clipboard : Clipboard::instance()).write_text(link);
  _track({{"source", "player_referral"}, {"channel", "copy"}});
  if (App* a = _app()) {
    // The clipboard has been written by now, so a host that is not an App misses the note and the
    // toast but still has the link copied.
    a->note_own_clipboard(link);
    a->toast(QStringLiteral("Link copiado"));
  }
}

}  // namespace zbk
