/*
 * Shows one leaderboard scope a page at a time. A tab or page button changes the scope or the
 * cursor and calls request, which locks the page buttons; the answer arrives later in on_message,
 * which replaces the content and unlocks them. The server names only the following page, by a
 * cursor, so the way back is kept here: _page_cursors is the trail of cursors used so far, with ""
 * for the first page and the current page at its end. Old rows are deleted with a delay, and the
 * row getters therefore skip those already marked.
 */
#include "ui/screens/ranking/ranking_screen.h"

#include <QJsonArray>

#include "core/json_util.h"
#include "game/screen/result_row.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/competition_requests.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/color.h"
#include "runtime/panel_container.h"
#include "services/settings.h"
#include "ui/screens/profile/competitive_ui.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

// Rounds to a whole number without an exponent: 1523.7 reads "1524".
QString rating_text(double r) {
  return QString::number(r, 'f', 0);
}

}  // namespace

// The order has to match tab_captions, because the tabs pair captions and values by index. The
// words themselves are what request sends and what on_message compares.
const QStringList& RankingScreen::SCOPES() {
  static const QStringList s{QStringLiteral("global"), QStringLiteral("country"), QStringLiteral("friends")};
  return s;
}

RankingScreen::RankingScreen() {
  set_name(QStringLiteral("RankingScreen"));
}

RankingScreen::~RankingScreen() = default;

PlayerConnection* RankingScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

bool RankingScreen::_online() const {
  // When set, this check decides alone, whatever the connection's state is.
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

QStringList RankingScreen::tab_captions() const {
  Settings* s = resolved_services().settings;
  QString country = s ? s->get_value(field::COUNTRY, QStringLiteral("AO")).toString() : QString();
  // A stored but empty country is treated like a missing one, so the middle tab never has a blank
  // caption. A stored "pt" reads "PT".
  if (country.isEmpty()) country = QStringLiteral("AO");
  return {QStringLiteral("MUNDO"), country.toUpper(), QStringLiteral("AMIGOS")};
}

QString RankingScreen::own_text(const QJsonObject& my) {
  // The rating value sits inside a record of the same name. If the record is missing, the defaults
  // apply: position 0, a rating of "1500" and the placing text as the league.
  const QJsonObject rating = json::obj(my, field::RATING);
  const int world = json::integer(json::obj(rating, field::POSITIONS), field::WORLD, 0);
  // The three texts are inserted in one arg call, so a percent sequence inside a league name is
  // not taken for a placeholder.
  return QString::fromUtf8(OWN_BOX).arg(CompetitiveUI::position_text(world),
                                        rating_text(json::real(rating, field::RATING, 1500)),
                                        json::str(rating, field::LEAGUE, QString::fromUtf8(CompetitiveUI::PLACING)));
}

// --- Build -------------------------------------------------------------------------

void RankingScreen::enter_tree() {
  ui::Screen::enter_tree();
  // A second entry into the tree keeps the built content; building again would double the widgets
  // and the listener.
  if (_built) return;
  _built = true;
  _build();
}

void RankingScreen::_build() {
  // 1. The frame and the scope tabs.
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  QVariantList values;
  for (const QString& s : SCOPES()) values << s;
  auto tabs = UIKit::segmented(
      tab_captions(), values, _scope, [this](const QVariant& v) { select_scope(v.toString()); }, 64);
  tabs->set_name(QStringLiteral("ScopeTabs"));
  column->add_child(std::move(tabs));
  // 2. The podium row, the status line and the list.
  auto podium = UIKit::hbox(12);
  podium->set_name(QStringLiteral("Podium"));
  // Hidden until an answer fills it, so an empty row takes no space on other pages or while
  // loading.
  podium->hide();
  _podium = column->add_child(std::move(podium));
  auto status = UIKit::label(QString(), 22, UIKit::MUTED);
  status->set_autowrap(true);
  _status = column->add_child(std::move(status));
  _list = ui::SafeLayout::list_box(column, 220, 8);
  _list->set_name(QStringLiteral("RankingRows"));
  // 3. The pages.
  auto pages = UIKit::hbox(12);
  auto prev = UIKit::button(QStringLiteral("ANTERIOR"), UIKit::PANEL_LIGHT, 64, 22);
  prev->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(prev.get(), &rt::BaseButton::pressed, this, &RankingScreen::previous_page);
  _prev = pages->add_child(std::move(prev));
  auto next = UIKit::button(QStringLiteral("SEGUINTE"), UIKit::BLUE, 64, 22);
  next->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  connect(next.get(), &rt::BaseButton::pressed, this, &RankingScreen::next_page);
  _next = pages->add_child(std::move(next));
  column->add_child(std::move(pages));
  // 4. Below the body: the own position and the navigation.
  if (rt::BoxContainer* outer = design_outer()) {
    auto own = UIKit::label(QString(), 22, UIKit::GOLD, UIKit::bold_font());
    own->set_name(QStringLiteral("OwnPosition"));
    own->set_clip_text(true);
    _own = outer->add_child(std::move(own));
    ui::LobbyStyle::bottom_nav(this, outer, QString());
  }
  // 5. The connection, and the one request of the build.
  if (PlayerConnection* n = _net()) n->listen(this, [this](const QJsonObject& m) { on_message(m); });
  request();
}

// --- Paging ------------------------------------------------------------------------

void RankingScreen::select_scope(const QString& scope) {
  _scope = scope;
  // Cursors belong to one scope, so the trail starts again at the first page. An answer still on
  // its way for the old scope is dropped in on_message.
  _cursor.clear();
  _page_cursors = QStringList{QString()};
  request();
}

void RankingScreen::previous_page() {
  // A single entry is the first page. Otherwise the last entry is the current page: from "", "a",
  // "b" the "b" is removed and "a" is requested.
  if (_page_cursors.size() <= 1) return;
  _page_cursors.removeLast();
  _cursor = _page_cursors.last();
  request();
}

void RankingScreen::next_page() {
  if (_next_cursor.isEmpty()) return;
  // The cursor from the last answer becomes the current page and joins the trail, so previous_page
  // can find its way back: "", "a" with the next cursor "b" becomes "", "a", "b".
  _cursor = _next_cursor;
  _page_cursors.append(_cursor);
  request();
}

void RankingScreen::request() {
  // Both buttons stay off until an answer has been shown, which keeps a quick second press from
  // adding the same cursor to the trail twice. When offline they stay off too.
  if (_prev) _prev->set_disabled(true);
  if (_next) _next->set_disabled(true);
  if (!_online()) {
    if (_status) _status->set_text(QString::fromUtf8(OFFLINE_TEXT));
    return;
  }
  if (_status) _status->set_text(QString::fromUtf8(LOADING_TEXT));
  // The old rows remain visible while the request runs; they are cleared only when an accepted
  // answer arrives.
  if (PlayerConnection* n = _net()) n->send(protocol::LeaderboardRequest{_scope, _cursor}.to_json());
}

// --- Reply -------------------------------------------------------------------------

void RankingScreen::_clear() {
  if (_list)
    for (rt::Node* c : _list->children()) c->queue_free();
  if (_podium) {
    for (rt::Node* c : _podium->children()) c->queue_free();
    _podium->hide();
  }
  if (_own) _own->set_text(QString());
}

void RankingScreen::on_message(const QJsonObject& m) {
  if (m.value(field::TYPE).toString() != msg::LEADERBOARD) return;
  // An answer that names no scope counts as one for the current tab. One for another scope is
  // late: the player switched from "global" to "friends", say, before it came.
  const QString scope = m.contains(field::SCOPE) ? json::str(m, field::SCOPE) : _scope;
  if (scope != _scope) return;
  // 1. A stale cursor: the first page again.
  if (json::boolean(m, field::RESET)) {
    _cursor.clear();
    _page_cursors = QStringList{QString()};
    request();
    return;
  }
  // 2. A refusal keeps both buttons disabled.
  if (!json::boolean(m, field::OK, true)) {
    if (_status) _status->set_text(QString::fromUtf8(REFUSED_TEXT));
    return;
  }
  // 3. The own box.
  _clear();
  if (_own) _own->set_text(own_text(json::obj(m, field::MY)));
  PlayerConnection* n = _net();
  const QString own_id = n ? n->account_id() : QString();
  const QJsonArray rows = json::arr(m, field::ROWS);
  // 4. The podium, first page only: second, first, third.
  if (_cursor.isEmpty() && rows.size() >= 3 && _podium) {
    // These are row indexes, not positions: the best row is placed in the middle, with the second
    // to its left and the third to its right.
    for (const int i : {1, 0, 2}) {
      const QJsonObject r = rows.at(i).toObject();
      const int position = json::integer(r, field::POSITION, 0);
      // A row placed lower than third gets no panel, even if it is among the first three rows.
      if (position > 3) continue;
      auto panel = UIKit::panel(rt::rgba(0, 0, 0, 0.28), 20, 10);
      panel->set_size_flags_horizontal(SIZE_EXPAND_FILL);
      auto box = UIKit::vbox(4);
      auto medal = std::make_unique<ResultRow>();
      medal->set_name(QStringLiteral("PodiumRow"));
      medal->rank = position;
      medal->avatar = json::integer(r, field::AVATAR, 0);
      medal->skins = json::obj(r, field::SKINS);
      medal->total = 0;
      medal->set_custom_minimum_size(QSizeF(0, 84));
      box->add_child(std::move(medal));
      auto name =
          UIKit::label(json::str(r, field::NICKNAME, QStringLiteral("Jogador")), 22, UIKit::TEXT, UIKit::bold_font());
      // A nickname is the player's own text and must appear as written, even if it matches a
      // phrase that has a translation.
      name->set_auto_translate(false);
      name->set_clip_text(true);
      name->set_ellipsis(true);
      box->add_child(std::move(name));
      box->add_child(UIKit::label(rating_text(json::real(r, field::RATING)), 22, UIKit::GOLD, UIKit::bold_font()));
      panel->add_child(std::move(box));
      _podium->add_child(std::move(panel));
    }
    _podium->show();
  }
  // 5. The status.
  if (_status) {
    // The count is the server's total over all pages; if it is missing, the number of rows on this
    // page stands in.
    _status->set_text(rows.isEmpty() ? QString::fromUtf8(EMPTY_TEXT)
                                     : QString::fromUtf8(COUNT_TEXT).arg(json::i64(m, field::TOTAL, rows.size())));
  }
  // 6. The rows, the own one highlighted; none takes a press.
  for (const QJsonValue& v : rows) {
    const QJsonObject r = v.toObject();
    auto row = std::make_unique<ResultRow>();
    row->rank = json::integer(r, field::POSITION, 0);
    row->player_name = json::str(r, field::NICKNAME);
    row->country = json::str(r, field::COUNTRY);
    row->avatar = json::integer(r, field::AVATAR, 0);
    row->skins = json::obj(r, field::SKINS);
    row->right_text = rating_text(json::real(r, field::RATING));
    row->subtitle = QStringLiteral("%1 · Nível %2")
                        .arg(json::str(r, field::LEAGUE, QString::fromUtf8(CompetitiveUI::PLACING)))
                        .arg(json::integer(r, field::LEVEL, 1));
    row->total = 0;
    // The test for an empty id is needed: without a connection own_id is "", which would equal the
    // missing id of a row and highlight it.
    row->highlight = !own_id.isEmpty() && json::str(r, field::PLAYER_ID) == own_id;
    row->set_custom_minimum_size(QSizeF(0, ROW_HEIGHT));
    row->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    _list->add_child(std::move(row));
  }
  // 7. The pages.
  _next_cursor = json::str(m, field::NEXT_CURSOR);
  // An empty cursor marks the last page, and a trail of one entry the first, so each button opens
  // only when there is a page to go to.
  if (_next) _next->set_disabled(_next_cursor.isEmpty());
  if (_prev) _prev->set_disabled(_page_cursors.size() <= 1);
}

QList<ResultRow*> RankingScreen::rows() const {
  QList<ResultRow*> out;
  if (!_list) return out;
  for (rt::Node* c : _list->children())
    if (auto* r = qobject_cast<ResultRow*>(c); r && !r->is_queued_for_deletion()) out << r;
  return out;
}

QList<ResultRow*> RankingScreen::podium_rows() const {
  QList<ResultRow*> out;
  // A hidden podium counts as empty, since _clear hides it at once while its old panels are still
  // waiting for deletion.
  if (!_podium || !_podium->is_visible()) return out;
  for (rt::Node* panel : _podium->children()) {
    if (panel->is_queued_for_deletion()) continue;
    // Found by the name on_message gives each medal row, so the two spellings have to stay equal.
    // The order is the displayed one: second, first, third.
    if (auto* r = qobject_cast<ResultRow*>(panel->find_child(QStringLiteral("PodiumRow")))) out << r;
  }
  return out;
}

}  // namespace zbk
