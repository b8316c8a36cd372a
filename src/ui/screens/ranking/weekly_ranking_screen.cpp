/*
 * Builds the weekly board once, when the screen first enters the tree, and then runs on two paths.
 * Control goes out through `request()`, which empties the list and sends the current scope; data
 * comes back through `on_message()`, which stores the board, feeds the info bar and rebuilds the
 * rows. `_scope` ties the two together, so it has to be set before a request leaves. The stored
 * board and the remembered own row feed `sticky_wanted()`, which `process()` asks again each frame
 * because scrolling changes the answer without a message.
 */
#include "ui/screens/ranking/weekly_ranking_screen.h"

#include "core/json_util.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/competition_requests.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/scroll_container.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "ui/screens/social/social_screen.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

// The scroll area around a list box's column.
rt::ScrollContainer* scroll_of(rt::Node* n) {
  // The walk starts at the node itself and goes up through its parents, so a null node or a chain
  // without a scroll area gives null. `sticky_wanted()` copes with that null.
  for (; n; n = n->parent())
    if (auto* s = qobject_cast<rt::ScrollContainer*>(n)) return s;
  return nullptr;
}

}  // namespace

// These strings are the tab values, go out in the request and are compared with the reply's scope,
// so a changed spelling must match on both ends. The order has to stay that of `tab_captions()`.
const QStringList& WeeklyRankingScreen::SCOPES() {
  static const QStringList s{QStringLiteral("global"), QStringLiteral("country"), QStringLiteral("friends"),
                             QStringLiteral("league")};
  return s;
}

const QStringList& WeeklyRankingScreen::RULES_LINES() {
  static const QStringList s{
      QStringLiteral(
          "• A classificação é pelo total de moedas ganhas nas apostas da semana (o lucro de cada partida)."),
      QStringLiteral("• A semana começa segunda às 00:00 e acaba domingo às 23:59."),
      QStringLiteral("• Cada vitória online ou em mesa privada com aposta conta, mesmo contra o mesmo adversário."),
      QStringLiteral("• Treino e mesas privadas sem aposta não contam."),
      QStringLiteral("• Mundial: todos. Nacional: jogadores do teu país. Amigos: tu e os teus amigos. Liga: jogadores "
                     "da tua liga competitiva."),
      QStringLiteral("• No fim da semana, os primeiros lugares recebem o bónus indicado no topo.")};
  return s;
}

WeeklyRankingScreen::WeeklyRankingScreen() {
  set_name(QStringLiteral("WeeklyRankingScreen"));
  set_process(true);
}

WeeklyRankingScreen::~WeeklyRankingScreen() = default;

// A connection set in `services` wins over the shared instance. The result may be null, which is
// why the callers test it.
PlayerConnection* WeeklyRankingScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

// When `online_check` is set it decides alone, even without a connection; `request()` therefore
// still tests the connection before it sends.
bool WeeklyRankingScreen::_online() const {
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

double WeeklyRankingScreen::_now() const {
  if (now) return now();
  GameConfig* cfg = GameConfig::instance();
  return cfg ? cfg->server_now() : 0;
}

// One caption per entry of `SCOPES()`, in the same order, since `_build()` hands both lists to the
// tabs. The fallback stands twice on purpose: the default given to `get_value()` covers an absent
// setting, the second check a stored empty one or no settings at all. A stored "pt" gives "PT".
QStringList WeeklyRankingScreen::tab_captions() const {
  Settings* s = resolved_services().settings;
  QString country = s ? s->get_value(field::COUNTRY, QStringLiteral("AO")).toString() : QString();
  if (country.isEmpty()) country = QStringLiteral("AO");
  return {QStringLiteral("MUNDIAL"), country.toUpper(), QStringLiteral("AMIGOS"), QStringLiteral("LIGA")};
}

// --- Build -------------------------------------------------------------------------

void WeeklyRankingScreen::enter_tree() {
  // Entering the tree can happen more than once; the flag keeps a second entry from building a
  // second frame and registering the listeners again.
  ui::Screen::enter_tree();
  if (_built) return;
  _built = true;
  _build();
}

void WeeklyRankingScreen::_build() {
  // 1. The frame, and the rules button in the header's right corner.
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  if (auto* corner = qobject_cast<rt::Control*>(find_child(QStringLiteral("header_right")))) {
    auto info = UIKit::button(QStringLiteral("i"), UIKit::BLUE, 68, 30);
    info->set_name(QStringLiteral("rules_button"));
    info->set_anchors_preset(Preset::FULL_RECT);
    info->set_offset(rt::SIDE_TOP, 4);
    info->set_offset(rt::SIDE_BOTTOM, -4);
    connect(info.get(), &rt::BaseButton::pressed, this, [this] { open_rules(); });
    corner->add_child(std::move(info));
  }
  // 2. The scope tabs; every press asks again, the current tab too.
  QVariantList values;
  for (const QString& s : SCOPES()) values << s;
  auto tabs = UIKit::segmented(
      tab_captions(), values, _scope, [this](const QVariant& v) { select_scope(v.toString()); }, 64);
  tabs->set_name(QStringLiteral("ScopeTabs"));
  column->add_child(std::move(tabs));
  // 3. The info bar.
  auto bar = std::make_unique<InfoBar>();
  // The bar asks through the screen at each call instead of taking a copy of `now`, so a clock set
  // after the build still counts.
  bar->now = [this] { return _now(); };
  _info_bar = column->add_child(std::move(bar));
  // 4. The column heads.
  auto heads = UIKit::hbox(12);
  auto hash = UIKit::label(QStringLiteral("#"), 20, UIKit::MUTED, UIKit::bold_font());
  hash->set_custom_minimum_size(QSizeF(72, 0));
  heads->add_child(std::move(hash));
  auto player = UIKit::label(QStringLiteral("JOGADOR"), 20, UIKit::MUTED, UIKit::bold_font(), rt::HAlign::LEFT);
  player->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  heads->add_child(std::move(player));
  heads->add_child(
      UIKit::label(QStringLiteral("GANHOS DA SEMANA"), 20, UIKit::MUTED, UIKit::bold_font(), rt::HAlign::RIGHT));
  column->add_child(std::move(heads));
  // 5. The list, its status line first.
  _list = ui::SafeLayout::list_box(column, 220, 8);
  _list->set_name(QStringLiteral("WeeklyRows"));
  _scroll = scroll_of(_list);
  auto status = UIKit::label(QString(), 22, UIKit::MUTED);
  status->set_autowrap(true);
  // The status label lives inside the list, as its first child. That is why `_clear_rows()` has to
  // spare it.
  _status = _list->add_child(std::move(status));
  // 6. The sticky own row, hidden until a board says where the player is.
  auto sticky = std::make_unique<RankRow>(QJsonObject(), true);
  sticky->set_name(QStringLiteral("StickyRow"));
  // The sticky copy lets the mouse through and gets no `pressed` handler, unlike the rows made in
  // `on_message()`.
  sticky->set_mouse_filter(MouseFilter::IGNORE);
  sticky->hide();
  _sticky = column->add_child(std::move(sticky));
  // 7. The navigation, with no entry chosen.
  if (rt::BoxContainer* outer = design_outer()) ui::LobbyStyle::bottom_nav(this, outer, QString());
  // 8. The connection, and the first request.
  if (PlayerConnection* n = _net()) {
    // The listeners come before the first request, so that its reply finds them in place. The
    // status value is ignored: `request()` reads the connection state itself and shows the offline
    // line when the connection is gone.
    n->listen(this, [this](const QJsonObject& m) { on_message(m); });
    n->listen_status(this, [this](int) { request(); });
  }
  request();
}

// --- Requests ----------------------------------------------------------------------

void WeeklyRankingScreen::select_scope(const QString& scope) {
  // Set first: `request()` sends this value and `on_message()` compares replies with it. With
  // "country" asked and "friends" pressed before the answer, the "country" board arrives, differs
  // from `_scope` and is dropped.
  _scope = scope;
  request();
}

// `queue_free()` only marks the rows, so they can remain children of the list for a while;
// `rows()` filters them out for that reason. The own row is forgotten at once, so that the sticky
// rule doesn't measure a row on its way out.
void WeeklyRankingScreen::_clear_rows() {
  if (!_list) return;
  for (rt::Node* c : _list->children())
    if (c != _status) c->queue_free();
  _own_row = nullptr;
}

// An empty text also hides the label, so it takes no line above the rows.
void WeeklyRankingScreen::_set_status(const QString& text) {
  if (!_status) return;
  _status->set_text(text);
  _status->set_visible(!text.isEmpty());
}

void WeeklyRankingScreen::request() {
  _clear_rows();
  if (_sticky) _sticky->hide();
  if (!_online()) {
    _set_status(QString::fromUtf8(OFFLINE_TEXT));
    return;
  }
  _set_status(QString::fromUtf8(LOADING_TEXT));
  if (PlayerConnection* n = _net()) n->send(protocol::WeeklyRankingRequest{_scope}.to_json());
}

// --- Messages ----------------------------------------------------------------------

void WeeklyRankingScreen::on_message(const QJsonObject& m) {
  // Every message of the connection arrives here, so other types are left alone before anything is
  // touched.
  if (m.value(field::TYPE).toString() != msg::WEEKLY_RANKING) return;
  // 1. Only the board of the scope shown now; one without a scope is nobody's.
  if (!m.contains(field::SCOPE) || json::str(m, field::SCOPE) != _scope) return;
  // Stored before the refusal check, so `data()` and the sticky rule see the latest reply for this
  // scope, a refusal included.
  _data = m;
  _clear_rows();
  // 2. A refusal shows only its line.
  if (!json::boolean(m, field::OK)) {
    _set_status(QString::fromUtf8(REFUSED_TEXT));
    return;
  }
  // 3. The bar.
  if (_info_bar) {
    _info_bar->scope = _scope;
    _info_bar->data = m;
    _info_bar->queue_redraw();
  }
  // 4. The rows; the own one is remembered for the sticky rule.
  PlayerConnection* n = _net();
  // Without a known account the id is empty, and the test below then marks no row as own, not even
  // one that lacks a player id.
  const QString own_id = n ? n->account_id() : QString();
  const QJsonArray rows = json::arr(m, field::ROWS);
  for (const QJsonValue& v : rows) {
    const QJsonObject r = v.toObject();
    const bool own = !own_id.isEmpty() && json::str(r, field::PLAYER_ID) == own_id;
    auto row = std::make_unique<RankRow>(r, own);
    // The row is captured by value, because `r` ends with the loop pass while the press comes
    // later.
    connect(row.get(), &rt::BaseButton::pressed, this, [this, r] { open_row(r); });
    RankRow* added = _list->add_child(std::move(row));
    if (own) _own_row = added;
  }
  // 5. The status line.
  if (!rows.isEmpty()) {
    _set_status(QString());
  } else if (_scope == QLatin1String("friends")) {
    _set_status(QString::fromUtf8(EMPTY_FRIENDS));
  } else if (_scope == QLatin1String("league")) {
    _set_status(QString::fromUtf8(EMPTY_LEAGUE));
  } else {
    _set_status(QString::fromUtf8(EMPTY_OTHER));
  }
  // 6. The sticky row takes "mine"; whether it shows is the frame's business.
  if (_sticky) _sticky->set_row(json::obj(m, field::MINE));
  if (_sticky) _sticky->set_visible(sticky_wanted());
}

// The player's own row opens the profile screen, while another player's goes to the social
// screen's profile. The empty id check keeps a row without an id from passing as the own one when
// the account id is empty too.
void WeeklyRankingScreen::open_row(const QJsonObject& row) {
  PlayerConnection* n = _net();
  const QString id = json::str(row, field::PLAYER_ID);
  if (n && !id.isEmpty() && id == n->account_id()) {
    if (app) app->open_screen(QStringLiteral("profile"));
    return;
  }
  // Only the fields listed here are handed on. A field absent from the row is undefined, and Qt
  // leaves such a key out of the new object.
  const QJsonObject f{{field::PLAYER_ID, id},
                      {field::NICKNAME, row.value(field::NICKNAME)},
                      {field::AVATAR, row.value(field::AVATAR)},
                      {field::SKINS, row.value(field::SKINS)},
                      {field::COUNTRY, row.value(field::COUNTRY)}};
  SocialScreen::open_profile(this, f, n);
}

rt::Control* WeeklyRankingScreen::open_rules() {
  rt::Control* dim = ui::Dialogs::modal(this, QString::fromUtf8(RULES_TITLE), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  for (const QString& line : RULES_LINES()) {
    auto l = UIKit::label(line, 22, UIKit::TEXT, std::nullopt, rt::HAlign::LEFT);
    l->set_autowrap(true);
    body->add_child(std::move(l));
  }
  auto ok = UIKit::button(QStringLiteral("OK"), UIKit::GREEN, 68, 24);
  connect(ok.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(ok));
  // Fitted last, once the body holds all its lines and the button.
  ui::Dialogs::fit(dim);
  return dim;
}

// --- Frame -------------------------------------------------------------------------

QList<RankRow*> WeeklyRankingScreen::rows() const {
  QList<RankRow*> out;
  if (!_list) return out;
  for (rt::Node* c : _list->children())
    if (auto* r = qobject_cast<RankRow*>(c); r && !r->is_queued_for_deletion()) out << r;
  return out;
}

// The order of the tests matters: no "mine" means nothing to show, no live own row means the
// player is outside the rows sent, and only then is geometry compared.
bool WeeklyRankingScreen::sticky_wanted() const {
  if (json::obj(_data, field::MINE).isEmpty()) return false;
  // Ranked beyond the rows sent: always.
  if (!_own_row || _own_row->is_queued_for_deletion()) return true;
  if (!_scroll) return false;
  const QRectF view = _scroll->global_rect();
  const QRectF row = _own_row->global_rect();
  // The whole row must lie in the view, give or take the tolerance. For a view from 300 to 900, a
  // row from 298 to 410 counts as inside (298 is at least 296), while one from 294 to 406 doesn't,
  // so the copy appears.
  const bool inside = row.top() >= view.top() - STICKY_TOLERANCE && row.bottom() <= view.bottom() + STICKY_TOLERANCE;
  return !inside;
}

void WeeklyRankingScreen::process(double dt) {
  (void)dt;
  if (!_built) return;
  if (_sticky) _sticky->set_visible(sticky_wanted());
  // The countdown moves every second: the bar is drawn afresh each frame it shows.
  if (_info_bar && _info_bar->is_visible_in_tree()) _info_bar->queue_redraw();
}

}  // namespace zbk
