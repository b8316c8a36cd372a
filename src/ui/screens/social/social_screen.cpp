/*
 * Shows the friends list with its pending requests and offers the actions on a friend. The last
 * list message is kept whole in _list, and redraw_list() rebuilds the rows from it, the filter
 * text and the connection state. Opening the screen, a connection change, a server notice and a
 * timer each lead to request_list(), whose answer returns through on_message(). accept() and
 * watch() only send a request and change nothing on screen themselves. Known refusals arrive as
 * error messages and become toasts while this screen is in front.
 */
#include "ui/screens/social/social_screen.h"

#include <algorithm>
#include <vector>

#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/audio_manager.h"
#include "services/game_config.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

// A missing key or a value that is not a string reads as empty, so callers need only test
// isEmpty().
QString text_of(const QJsonObject& o, const QString& key) {
  return o.value(key).toString();
}

// Both the filter and the sort go through this, so "Ana" and "ANA" count as the same name.
QString lower_name(const QJsonObject& f) {
  return text_of(f, field::NICKNAME).toLower();
}

}  // namespace

// --- Pure rules --------------------------------------------------------------------

int SocialScreen::presence_rank(const QJsonObject& f) {
  // Playing is tested first, so a friend marked both playing and online ranks 0. Lower ranks come
  // first in the list.
  if (f.value(field::PLAYING).toBool()) return 0;
  if (f.value(field::ONLINE).toBool()) return 1;
  return 2;
}

// The filter matches anywhere in the nickname: " AN " becomes "an", and of Bruno (offline), Joana
// (online) and Ana (playing) it gives Ana, then Joana.
QJsonArray SocialScreen::shown_friends(const QJsonArray& friends, const QString& filter) {
  const QString needle = filter.trimmed().toLower();
  std::vector<QJsonObject> kept;
  for (const QJsonValue& v : friends) {
    const QJsonObject f = v.toObject();
    if (needle.isEmpty() || lower_name(f).contains(needle)) kept.push_back(f);
  }
  // Rank goes before name, and names compare by character value. Because the sort is stable,
  // friends of equal rank and name stay in the order received.
  std::stable_sort(kept.begin(), kept.end(), [](const QJsonObject& a, const QJsonObject& b) {
    const int ra = presence_rank(a), rb = presence_rank(b);
    if (ra != rb) return ra < rb;
    return lower_name(a) < lower_name(b);
  });
  QJsonArray out;
  for (const QJsonObject& f : kept) out.append(f);
  return out;
}

bool SocialScreen::can_invite(const QJsonObject& f) {
  // This and can_watch() cannot both hold, as one needs playing to be false and the other true. A
  // friend who is neither online nor playing satisfies neither.
  return f.value(field::ONLINE).toBool() && !f.value(field::PLAYING).toBool();
}

bool SocialScreen::can_watch(const QJsonObject& f) {
  return f.value(field::PLAYING).toBool();
}

// is_refusal() builds on this, so a code added here is also toasted by on_message().
bool SocialScreen::is_request_refusal(const QString& code) {
  return code == QLatin1String("player_not_found") || code == QLatin1String("too_many_requests");
}

// This is a closed list: on_message() passes over other error codes without a toast.
bool SocialScreen::is_refusal(const QString& code) {
  return is_request_refusal(code) || code == QLatin1String("watch_unavailable") ||
         code == QLatin1String("watch_forbidden") || code == QLatin1String("already_in_match");
}

QString SocialScreen::refusal_text(const QJsonObject& error) {
  // The server always sends the key: an empty message counts as none.
  const QString message = text_of(error, field::MESSAGE);
  // A code "player_not_found" with an empty message shows "player_not_found", so the toast has
  // text as long as there is a code.
  return message.isEmpty() ? text_of(error, field::CODE) : message;
}

// --- Services ----------------------------------------------------------------------

SocialScreen::SocialScreen() {
  set_name(QStringLiteral("SocialScreen"));
  // Turns on the regular calls of process(), on which the timed refresh depends.
  set_process(true);
}

SocialScreen::~SocialScreen() = default;

App* SocialScreen::_app() const {
  return dynamic_cast<App*>(app);
}

PlayerConnection* SocialScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

GameConfig* SocialScreen::_config() const {
  App* a = _app();
  // The app's own configuration goes first; the process-wide one serves when the host is not an
  // App or has none.
  return a && a->config() ? a->config() : GameConfig::instance();
}

bool SocialScreen::_online() const {
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

bool SocialScreen::_on_top() const {
  // Timed requests and error toasts both depend on this, so a covered screen neither polls nor
  // puts its toasts over another screen.
  return app && app->top_screen() == this && is_visible_in_tree();
}

bool SocialScreen::_send(const QJsonObject& m) {
  PlayerConnection* n = _net();
  return n && n->send(m);
}

void SocialScreen::_toast(const QString& text, bool red) {
  if (App* a = _app()) {
    // Only App is given a colour; another host gets the text alone, so red and gold look the same
    // there.
    a->toast(text, red ? UIKit::RED : UIKit::GOLD);
  } else if (app) {
    app->toast(text);
  }
}

// --- Build -------------------------------------------------------------------------

void SocialScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Entering the tree again keeps the first build, along with the typed filter and the last list.
  if (_built) return;
  _built = true;
  _build();
}

void SocialScreen::_build() {
  // 1. The lobby frame with its header.
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  // 2. The add row.
  auto add_row = UIKit::hbox(12);
  auto id = std::make_unique<rt::LineEdit>();
  id->set_name(QStringLiteral("FriendIdField"));
  id->set_placeholder(QString::fromUtf8(ID_PLACEHOLDER));
  id->set_max_length(ID_FIELD_MAX);
  id->set_keyboard_hint(rt::TextInput::KeyboardHint::DIGITS);
  id->set_custom_minimum_size(QSizeF(0, 68));
  id->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  id->add_theme_font_size_override(QStringLiteral("font_size"), 24);
  // Submitting the field and pressing the button both end in add_by_id(), so its checks cover
  // both.
  connect(id.get(), &rt::TextInput::text_submitted, this, [this](const QString&) { add_by_id(); });
  _id_field = add_row->add_child(std::move(id));
  auto add = UIKit::button(QStringLiteral("ADICIONAR"), UIKit::GREEN, 68, 22, QStringLiteral("plus"));
  add->set_custom_minimum_size(QSizeF(210, 68));
  connect(add.get(), &rt::BaseButton::pressed, this, &SocialScreen::add_by_id);
  add_row->add_child(std::move(add));
  column->add_child(std::move(add_row));
  // 3. The way into the referral programme, only while it runs.
  GameConfig* cfg = _config();
  // Read once while building, with a missing value meaning off: a later change of the flag shows
  // only on a newly built screen.
  if (cfg && cfg->b(QString::fromLatin1(REFERRALS_KEY), false)) {
    auto referral = UIKit::button(QString::fromUtf8(REFERRAL_BUTTON), UIKit::GOLD, 68, 22);
    connect(referral.get(), &rt::BaseButton::pressed, this, [this] {
      if (app) app->open_screen(QStringLiteral("invite"));
    });
    _referral = column->add_child(std::move(referral));
  }
  // 4. The filter and its clear button.
  auto filter_row = UIKit::hbox(12);
  auto filter = std::make_unique<rt::LineEdit>();
  filter->set_name(QStringLiteral("FriendFilter"));
  filter->set_placeholder(QString::fromUtf8(FILTER_PLACEHOLDER));
  filter->set_max_length(FILTER_MAX);
  filter->set_custom_minimum_size(QSizeF(0, 60));
  filter->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  filter->add_theme_font_size_override(QStringLiteral("font_size"), 22);
  // Filtering works on the stored list, so typing redraws the rows without asking the server.
  connect(filter.get(), &rt::TextInput::text_changed, this, [this](const QString&) { redraw_list(); });
  _filter_field = filter_row->add_child(std::move(filter));
  auto clear = UIKit::button(QStringLiteral("×"), UIKit::PANEL_LIGHT, 60, 28);
  clear->set_name(QStringLiteral("FilterClear"));
  clear->set_custom_minimum_size(QSizeF(72, 60));
  connect(clear.get(), &rt::BaseButton::pressed, this, [this] {
    if (_filter_field) _filter_field->set_text(QString());
    // Redrawn explicitly, without relying on set_text() to report a change.
    redraw_list();
  });
  filter_row->add_child(std::move(clear));
  column->add_child(std::move(filter_row));
  // 5. The list and the navigation.
  _rows = ui::SafeLayout::list_box(column, 240, 10);
  _rows->set_name(QStringLiteral("FriendRows"));
  if (rt::BoxContainer* outer = design_outer()) ui::LobbyStyle::bottom_nav(this, outer, QString::fromUtf8(NAV_ENTRY));
  // 6. The connection, and the first request.
  if (PlayerConnection* n = _net()) {
    n->listen(this, [this](const QJsonObject& m) { on_message(m); });
    // The state passed in is ignored: request_list() checks it, then draws the offline line or
    // asks for a fresh list.
    n->listen_status(this, [this](int) { request_list(); });
  }
  request_list();
}

// --- Requests ----------------------------------------------------------------------

void SocialScreen::request_list() {
  if (!_online()) {
    // Nothing is sent, yet the rows must change to the offline line. _list keeps the last answer
    // meanwhile.
    redraw_list();
    return;
  }
  _send(protocol::FriendsListRequest{}.to_json());
}

void SocialScreen::process(double dt) {
  if (!_built) return;
  // The timer runs while covered, so a screen back after 15 s asks at once.
  _timer += dt;
  if (_timer < REFRESH_S || !_on_top()) return;
  // Set to zero, not lowered by REFRESH_S, so a long time under another screen ends in one request
  // and not a series. The early return above leaves the timer as it is.
  _timer = 0;
  request_list();
}

void SocialScreen::add_by_id() {
  if (!_id_field) return;
  // 1. The typed text, trimmed.
  const QString typed = _id_field->text().trimmed();
  // Spaces alone count as empty after the trim, and no request is made for them.
  if (typed.isEmpty()) {
    _toast(QString::fromUtf8(EMPTY_ID_TOAST), true);
    return;
  }
  // 2. Never oneself, by internal id or by public number.
  PlayerConnection* n = _net();
  const QString own_id = n ? n->account_id() : QString();
  const QString own_public = n ? text_of(n->player_profile(), field::PUBLIC_ID) : QString();
  // Each own id is compared only when it is known, and the match is exact.
  if ((!own_id.isEmpty() && typed == own_id) || (!own_public.isEmpty() && typed == own_public)) {
    _toast(QString::fromUtf8(OWN_ID_TOAST), true);
    return;
  }
  // 3. The request; the server's refusal, if any, follows as a red toast.
  _send(protocol::FriendActionRequest{msg::FRIEND_REQUEST, typed}.to_json());
  _id_field->set_text(QString());
  _toast(QString::fromUtf8(SENT_TOAST), false);
}

void SocialScreen::accept(const QString& player_id) {
  // The request's row is not removed here; it stays until a new list is drawn.
  _send(protocol::FriendActionRequest{msg::FRIEND_ACCEPT, player_id}.to_json());
}

void SocialScreen::watch(const QJsonObject& f) {
  // A refusal comes back as an error with a code such as "watch_forbidden", which on_message()
  // turns into a toast.
  _send(protocol::WatchJoinRequest{text_of(f, field::PLAYER_ID)}.to_json());
}

void SocialScreen::invite(const QJsonObject& f) {
  // The friend's whole object goes along as the field invite_friend; no request is sent from here.
  if (app) app->open_screen(QStringLiteral("friends"), {{"invite_friend", f}});
}

// --- Messages ----------------------------------------------------------------------

void SocialScreen::on_message(const QJsonObject& m) {
  const QString type = text_of(m, field::TYPE);
  if (type == msg::FRIENDS_LIST) {
    // The whole message is stored because redraw_list() takes both the requests and the friends
    // from it.
    _list = m;
    redraw_list();
  } else if (type == msg::FRIENDS_CHANGED) {
    // The notice serves only as a signal: its content is not read, and the full list is asked for.
    request_list();
  } else if (type == msg::ERROR) {
    // An error is not tied here to the request that caused it. The two tests limit the toast to
    // known codes and to the time this screen is in front.
    if (!_on_top() || !is_refusal(text_of(m, field::CODE))) return;
    _toast(refusal_text(m), true);
  }
}

// --- List --------------------------------------------------------------------------

void SocialScreen::_add_line(const QString& text, const QColor& color, bool bold) {
  // std::optional is spelled out because QFont and std::nullopt have no common type for the
  // conditional.
  auto l = UIKit::label(text, bold ? 24 : 22, color, bold ? std::optional<QFont>(UIKit::bold_font()) : std::nullopt,
                        bold ? rt::HAlign::LEFT : rt::HAlign::CENTER);
  l->set_autowrap(true);
  _rows->add_child(std::move(l));
}

void SocialScreen::redraw_list() {
  if (!_rows) return;
  // 1. Empty; offline only the one line.
  for (rt::Node* c : _rows->children()) c->queue_free();
  if (!_online()) {
    _add_line(QString::fromUtf8(OFFLINE_TEXT), UIKit::MUTED);
    return;
  }
  // 2. The filter.
  const QString filter = _filter_field ? _filter_field->text() : QString();
  // 3. Requests, unfiltered, each with its accept button.
  const QJsonArray requests = _list.value(field::REQUESTS).toArray();
  if (!requests.isEmpty()) {
    _add_line(QString::fromUtf8(REQUESTS_TITLE), UIKit::GOLD, true);
    for (const QJsonValue& v : requests) {
      const QJsonObject r = v.toObject();
      auto line = UIKit::hbox(10);
      auto row = std::make_unique<FriendRow>(r, true);
      row->set_size_flags_horizontal(SIZE_EXPAND_FILL);
      line->add_child(std::move(row));
      auto ok = UIKit::button(QStringLiteral("ACEITAR"), UIKit::GREEN, 64, 22);
      ok->set_custom_minimum_size(QSizeF(170, 64));
      ok->set_size_flags_vertical(SIZE_SHRINK_CENTER);
      // The handler takes its own copy of the id, since r ends with this pass of the loop.
      const QString id = text_of(r, field::PLAYER_ID);
      connect(ok.get(), &rt::BaseButton::pressed, this, [this, id] { accept(id); });
      line->add_child(std::move(ok));
      _rows->add_child(std::move(line));
    }
  }
  // 4.-5. The friends, filtered and sorted, under a title that counts them all.
  const QJsonArray all = _list.value(field::FRIENDS).toArray();
  const QJsonArray shown = shown_friends(all, filter);
  // With 12 friends and 3 matches the title says 12, not 3.
  _add_line(QString::fromUtf8(FRIENDS_TITLE).arg(all.size()), UIKit::MUTED, true);
  for (const QJsonValue& v : shown) {
    const QJsonObject f = v.toObject();
    auto row = std::make_unique<FriendRow>(f, false);
    // The friend is captured by value, so the dialog shows the state from when the row was drawn,
    // even if _list has been replaced since.
    connect(row.get(), &rt::BaseButton::pressed, this, [this, f] {
      AudioManager::click();
      open_actions(f);
    });
    _rows->add_child(std::move(row));
  }
  // 6. Nobody shown.
  if (shown.isEmpty()) {
    // The trim matches the one in shown_friends(): a filter of spaces hides nobody, so an empty
    // list then means no friends rather than no match.
    _add_line(QString::fromUtf8(filter.trimmed().isEmpty() ? EMPTY_TEXT : NO_MATCH_TEXT), UIKit::MUTED);
  }
}

// --- Friend actions ----------------------------------------------------------------

void SocialScreen::open_actions(const QJsonObject& f) {
  rt::Control* dim = ui::Dialogs::modal(this, text_of(f, field::NICKNAME), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  // The title is the friend's own name: shown as written.
  if (auto* title = qobject_cast<rt::Label*>(body->child(0))) title->set_auto_translate(false);
  // 1. The state.
  const bool playing = f.value(field::PLAYING).toBool();
  const bool online = f.value(field::ONLINE).toBool();
  const QString state = playing  ? QStringLiteral("A jogar agora")
                        : online ? QStringLiteral("Online")
                                 : QStringLiteral("Offline");
  body->add_child(UIKit::label(state, 24, online ? UIKit::GREEN : UIKit::MUTED));
  // 2. The profile.
  auto profile = UIKit::button(QStringLiteral("VER PERFIL"), UIKit::BLUE, 72, 24, QStringLiteral("user"));
  // The button sits inside the dialog that dim points to, so the plain pointer is used only while
  // that dialog is there. The dialog is closed before the profile opens, so the two do not stack.
  connect(profile.get(), &rt::BaseButton::pressed, this, [this, dim, f] {
    ui::Dialogs::close(dim);
    open_profile(this, f, _net());
  });
  body->add_child(std::move(profile));
  // 3. An invitation, only to a friend who is free to play.
  if (can_invite(f)) {
    auto play = UIKit::button(QStringLiteral("CONVIDAR PARA JOGAR"), UIKit::GREEN, 72, 24, QStringLiteral("play"));
    connect(play.get(), &rt::BaseButton::pressed, this, [this, dim, f] {
      ui::Dialogs::close(dim);
      invite(f);
    });
    body->add_child(std::move(play));
  }
  // 4. Watching, only a friend in a match.
  if (can_watch(f)) {
    auto eye = UIKit::button(QStringLiteral("ASSISTIR À PARTIDA"), UIKit::PURPLE, 72, 24, QStringLiteral("eye"));
    connect(eye.get(), &rt::BaseButton::pressed, this, [this, dim, f] {
      ui::Dialogs::close(dim);
      watch(f);
    });
    body->add_child(std::move(eye));
  }
  // 5. Closing.
  auto close = UIKit::button(QStringLiteral("FECHAR"), UIKit::PANEL_LIGHT, 64, 22);
  connect(close.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(close));
  // Fitted after the last button is added, since the number of buttons depends on the friend's
  // state.
  ui::Dialogs::fit(dim);
  _actions_dlg = dim;
}

}  // namespace zbk
