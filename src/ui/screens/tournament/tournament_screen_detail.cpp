// One tournament in detail: the head with its code and share, the actions,
// the registered players or the bracket at the screen's zoom, and the audit
// lines of the draw.
#include <QJsonArray>
#include <algorithm>

#include "core/countries.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "protocol/tournament_keys.h"
#include "protocol/tournament_requests.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "services/clipboard.h"
#include "services/game_config.h"
#include "services/url_opener.h"
#include "ui/screens/friends/friends_screen.h"
#include "ui/screens/tournament/tournament_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;
namespace tkey = protocol::tkey;

// Reads a field as text whether the record carries it as a string or a number, so ids can be
// compared and shown alike: 12 and "12" both give "12". A missing key, null, bool, array or object
// gives "". A number with a fraction gives "0", because toInteger() falls back to its default.
QString text_of(const QJsonObject& o, const QString& key) {
  const QJsonValue v = o.value(key);
  if (v.isDouble()) return QString::number(v.toInteger());
  return v.toString();
}

// A label of peer-supplied or record text: plain, never translated.
std::unique_ptr<rt::Label> plain(const QString& text, int size, const QColor& color,
                                 const std::optional<QFont>& font = std::nullopt, rt::HAlign align = rt::HAlign::LEFT) {
  auto l = UIKit::label(text, size, color, font, align);
  l->set_auto_translate(false);
  return l;
}

// The green mark of a confirmed presence, drawn: the text font has no such
// glyph and the emoji face draws it grey.
class PresenceCheck : public rt::Control {
 public:
  PresenceCheck() {
    set_custom_minimum_size(QSizeF(40, 40));
    // Metadata only: draw() does not read it and paints the mark itself.
    set_meta(QStringLiteral("text"), QStringLiteral("✔"));
  }
  QString kind() const override { return QStringLiteral("PresenceCheck"); }

 protected:
  void draw(rt::Canvas& canvas) override {
    const QSizeF s = size();
    // The smaller side sets the size, so the mark keeps its proportions in an oblong rect; at the
    // 40 by 40 minimum the factor comes to 16.8.
    ui::LobbyStyle::checkmark(*this, canvas, QPointF(s.width() / 2.0, s.height() / 2.0),
                              std::min(s.width(), s.height()) * 0.42);
  }
};

}  // namespace

// --- The bracket's holder ----------------------------------------------------------

void BracketHolder::set_zoom(double z) {
  // Only the factor is stored, without a range check: the bounds are kept by stepped_zoom() before
  // the value gets here. The children take the scale in layout_children(), and the parent has to
  // learn that the minimum changed or its scroll range would still fit the old zoom.
  _zoom = z;
  update_minimum_size();
}

QSizeF BracketHolder::minimum_size() const {
  // The children report unscaled sizes, so the factor is applied here once: a bracket of 1000 by
  // 600 at zoom 0.55 asks for 550 by 330.
  const QSizeF m = max_child_min(layout_children_list());
  return QSizeF(m.width() * _zoom, m.height() * _zoom);
}

// Each child keeps its full, unscaled minimum as its rect and is shrunk or grown by its scale
// alone; multiplying the rect too would apply the zoom twice. With the pivot at the top left
// corner the scaled child starts at the holder's origin and covers the area that minimum_size()
// reports.
void BracketHolder::layout_children() {
  for (rt::Control* c : layout_children_list()) {
    c->set_pivot_offset(QPointF(0, 0));
    c->set_scale(QSizeF(_zoom, _zoom));
    c->_set_layout_rect(QRectF(QPointF(0, 0), c->combined_minimum_size()));
  }
}

// --- Drawing -----------------------------------------------------------------------

void TournamentScreen::_draw_detail() {
  if (!_detail_box) return;
  // 1. Cleared.
  for (rt::Node* c : _detail_box->children()) c->queue_free();
  // The old nodes are only queued for deletion, so these pointers would go on naming the previous
  // record's parts. The draw steps below set them again, and the two bracket pointers stay null
  // while the player list is shown.
  _actions = nullptr;
  _bracket = nullptr;
  _bracket_scroll = nullptr;
  _set_status(QString());
  // 2.-3. Head, code and share.
  _draw_head(_detail_box);
  // 4.-5. The status line sits in the frame's label; the actions.
  _draw_actions(_detail_box);
  // 6. Players or bracket.
  const QString status = text_of(_view, tkey::STATUS);
  // Every other status takes the bracket branch, an empty or unknown one included; a record
  // without rounds then shows the zoom row over an empty bracket.
  if (status == QLatin1String("REGISTRATION") || status == QLatin1String("CHECK_IN")) {
    _draw_players(_detail_box);
  } else {
    _draw_bracket(_detail_box);
  }
  // 7. The audit lines.
  for (const QString& line : audit_lines(_view)) {
    auto l = plain(line, 16, UIKit::MUTED);
    l->set_name(QStringLiteral("AuditLine"));
    l->set_ellipsis(true);
    l->set_clip_text(true);
    _detail_box->add_child(std::move(l));
  }
  // 8. The status line.
  _refresh = 0;
  // The label was blanked at the start of the redraw, so it is filled again here at once from the
  // current record.
  redraw_status();
}

// The way back to the list and the name are drawn for any record; the code row below them depends
// on the code and the status.
void TournamentScreen::_draw_head(rt::BoxContainer* box) {
  auto head = UIKit::hbox(14);
  auto all = UIKit::button(QStringLiteral("TODOS"), UIKit::PANEL_LIGHT, 56, 20);
  all->set_custom_minimum_size(QSizeF(130, 0));
  connect(all.get(), &rt::BaseButton::pressed, this, [this] { show_list(); });
  head->add_child(std::move(all));
  auto name = plain(text_of(_view, field::NAME), 32, UIKit::GOLD, UIKit::title_font());
  // The name takes the width the button leaves and is cut with an ellipsis, so a long one cannot
  // push the row wider than the screen.
  name->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  name->set_ellipsis(true);
  name->set_clip_text(true);
  head->add_child(std::move(name));
  box->add_child(std::move(head));
  const QString code = text_of(_view, field::CODE);
  const QString status = text_of(_view, tkey::STATUS);
  const bool open = status == QLatin1String("REGISTRATION") || status == QLatin1String("CHECK_IN") ||
                    status == QLatin1String("RUNNING");
  // Past the running state the code and both ways of sharing it disappear together, as they do
  // when the record has no code.
  if (code.isEmpty() || !open) return;
  auto row = UIKit::hbox(12);
  row->set_name(QStringLiteral("CodeRow"));
  auto code_label = plain(QStringLiteral("CÓDIGO: ") + code, 28, UIKit::TEXT, UIKit::title_font());
  code_label->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  code_label->set_vertical_alignment(rt::Label::VAlign::CENTER);
  row->add_child(std::move(code_label));
  auto copy = UIKit::button(QStringLiteral("COPIAR"), UIKit::PANEL_LIGHT, 56, 20);
  copy->set_custom_minimum_size(QSizeF(150, 0));
  connect(copy.get(), &rt::BaseButton::pressed, this, [this] { copy_invite(); });
  row->add_child(std::move(copy));
  auto share = UIKit::button(QString(), WHATSAPP_GREEN, 56, 20, QStringLiteral("whatsapp"));
  share->set_name(QStringLiteral("ShareButton"));
  share->set_custom_minimum_size(QSizeF(76, 0));
  connect(share.get(), &rt::BaseButton::pressed, this, [this] { share_whatsapp(); });
  row->add_child(std::move(share));
  box->add_child(std::move(row));
}

void TournamentScreen::_draw_actions(rt::BoxContainer* box) {
  const QList<Action> list = actions(_view, _my_id());
  auto row = UIKit::hbox(10);
  row->set_name(QStringLiteral("ActionRow"));
  for (const Action& a : list) {
    auto b = UIKit::button(a.caption, a.color, 64, 22, a.icon);
    b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    // The button's handler runs long after this list is gone, so it captures its own copy of the
    // type and not the loop's reference.
    const QString type = a.type;
    connect(b.get(), &rt::BaseButton::pressed, this, [this, type] { send_action(type); });
    row->add_child(std::move(b));
  }
  row->set_visible(!list.isEmpty());
  // The row is added even with no actions, just hidden, so action_row() has a node to return after
  // each draw. The box owns it; the member only observes it.
  _actions = box->add_child(std::move(row));
}

// Lists the registered players in the record's order. The presence column exists only during
// check-in; in registration a row is just nickname and country.
void TournamentScreen::_draw_players(rt::BoxContainer* box) {
  const bool check_in = text_of(_view, tkey::STATUS) == QLatin1String("CHECK_IN");
  QStringList checked;
  for (const QJsonValue& v : _view.value(tkey::CHECKED_IN).toArray()) checked << v.toString();
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("PlayerList"));
  // Without sideways scrolling the rows are held to the list's width, which is what makes the long
  // nicknames below end in an ellipsis.
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  auto rows = UIKit::vbox(6);
  rows->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  for (const QJsonValue& v : _view.value(tkey::PLAYERS).toArray()) {
    const QJsonObject p = v.toObject();
    auto panel = UIKit::panel(UIKit::PANEL, 14, 12);
    auto row = UIKit::hbox(12);
    auto name = plain(text_of(p, field::NICKNAME), 24, UIKit::TEXT, UIKit::bold_font());
    name->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    name->set_ellipsis(true);
    name->set_clip_text(true);
    row->add_child(std::move(name));
    auto country =
        plain(Countries::name_of(text_of(p, field::COUNTRY)), 20, UIKit::MUTED, std::nullopt, rt::HAlign::RIGHT);
    row->add_child(std::move(country));
    if (check_in) {
      // Both marks are 40 wide at least, so the country texts stay aligned between players who
      // confirmed and those still awaited.
      std::unique_ptr<rt::Control> mark;
      if (checked.contains(text_of(p, field::PLAYER_ID))) {
        mark = std::make_unique<PresenceCheck>();
      } else {
        auto waiting = plain(QStringLiteral("…"), 26, UIKit::MUTED, UIKit::bold_font(), rt::HAlign::CENTER);
        waiting->set_custom_minimum_size(QSizeF(40, 0));
        mark = std::move(waiting);
      }
      mark->set_name(QStringLiteral("PresenceMark"));
      // Centred at its own height; filling the row would stretch it.
      mark->set_size_flags_vertical(SIZE_SHRINK_CENTER);
      row->add_child(std::move(mark));
    }
    panel->add_child(std::move(row));
    rows->add_child(std::move(panel));
  }
  scroll->add_child(std::move(rows));
  box->add_child(std::move(scroll));
}

// Builds one table's card and hands it to the caller, who must add it to the tree. `own` selects
// the colour and heading, while `still_in` matters only together with `own`, for the watch button.
std::unique_ptr<rt::Control> TournamentScreen::_table_card(const QJsonObject& table, bool final_round, bool own,
                                                           bool still_in) {
  auto card = UIKit::panel(own ? OWN_CARD : UIKit::PANEL, 16, 14);
  card->set_name(own ? QStringLiteral("OwnTableCard") : QStringLiteral("TableCard"));
  card->set_custom_minimum_size(QSizeF(300, 0));
  auto col = UIKit::vbox(4);
  auto head = UIKit::hbox(8);
  // The last round's table is headed "FINAL" without its id; elsewhere an id of 3 gives "Mesa 3".
  // The own-table suffix is added to either form.
  QString heading = final_round ? QStringLiteral("FINAL") : QStringLiteral("Mesa ") + text_of(table, field::ID);
  if (own) heading += QStringLiteral("  (a tua)");
  auto title = plain(heading, 22, own ? UIKit::GOLD : UIKit::TEXT, UIKit::bold_font());
  title->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  head->add_child(std::move(title));
  head->add_child(plain(table_text(text_of(table, tkey::STATUS)), 16, UIKit::MUTED, std::nullopt, rt::HAlign::RIGHT));
  col->add_child(std::move(head));
  for (const SeatLine& line : seat_lines(table, final_round)) {
    auto l = plain(line.text, 20, line.muted ? UIKit::MUTED : UIKit::TEXT);
    l->set_name(QStringLiteral("SeatLine"));
    l->set_ellipsis(true);
    l->set_clip_text(true);
    col->add_child(std::move(l));
  }
  // A table with no result yet yields an empty object here, so the flag reads false and no line is
  // drawn.
  if (table.value(tkey::RESULT).toObject().value(tkey::WALKOVER).toBool(false)) {
    col->add_child(plain(QStringLiteral("avançaram sem jogar (faltas)"), 16, UIKit::MUTED));
  }
  // A table in play can be watched unless the player is still in the tournament and this is his
  // own table. Once he is out, own is true but still_in is false, and the button appears on that
  // table as well.
  if (text_of(table, tkey::STATUS) == QLatin1String("PLAYING") && !(own && still_in)) {
    auto watch = UIKit::button(QStringLiteral("ASSISTIR (%1)").arg(table.value(tkey::SPECTATORS).toInt(0)), UIKit::BLUE,
                               50, 18, QStringLiteral("eye"));
    watch->set_name(QStringLiteral("WatchButton"));
    // Copied for the handler, since `table` refers to an object that lives only while the bracket
    // is being drawn.
    const QString id = text_of(table, field::ID);
    connect(watch.get(), &rt::BaseButton::pressed, this, [this, id] { watch_table(id); });
    col->add_child(std::move(watch));
  }
  card->add_child(std::move(col));
  return card;
}

// The zoom buttons go straight into the box, outside the scroll area, so they neither move nor
// scale with the bracket. The nesting below is scroll, holder, columns, round, cards, and only
// what lies inside the holder is scaled.
void TournamentScreen::_draw_bracket(rt::BoxContainer* box) {
  // 1. The zoom row.
  auto zoom_row = UIKit::hbox(10);
  auto heading = UIKit::label(QStringLiteral("Quadro"), 22, UIKit::MUTED, UIKit::bold_font(), rt::HAlign::LEFT);
  heading->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  zoom_row->add_child(std::move(heading));
  for (int direction : {-1, 1}) {
    auto b = UIKit::button(direction < 0 ? QStringLiteral("−") : QStringLiteral("+"), UIKit::PANEL_LIGHT, 60, 36);
    b->set_name(direction < 0 ? QStringLiteral("ZoomOut") : QStringLiteral("ZoomIn"));
    b->set_custom_minimum_size(QSizeF(84, 60));
    connect(b.get(), &rt::BaseButton::pressed, this, [this, direction] { change_zoom(direction); });
    zoom_row->add_child(std::move(b));
  }
  box->add_child(std::move(zoom_row));
  // 2. One column per round, left to right.
  const QJsonArray rounds = _view.value(tkey::ROUNDS).toArray();
  const QString mine = text_of(_view, tkey::MY_TABLE);
  const bool still_in = _view.value(tkey::STILL_IN).toBool(false);
  auto columns = UIKit::hbox(18);
  columns->set_name(QStringLiteral("Bracket"));
  for (qsizetype r = 0; r < rounds.size(); ++r) {
    // The last entry of the array counts as the final, so the record must list the later rounds
    // from the start: three entries read "RONDA 1", "RONDA 2", "FINAL", and a single entry reads
    // "FINAL".
    const bool final_round = r == rounds.size() - 1;
    auto col = UIKit::vbox(12);
    col->set_name(QStringLiteral("RoundColumn"));
    col->add_child(UIKit::label(final_round ? QStringLiteral("FINAL") : QStringLiteral("RONDA %1").arg(r + 1), 22,
                                UIKit::GOLD, UIKit::title_font()));
    for (const QJsonValue& t : rounds[r].toArray()) {
      const QJsonObject table = t.toObject();
      // The empty check matters: with no table of his own `mine` is "", which would match any
      // table that came without an id.
      const bool own = !mine.isEmpty() && text_of(table, field::ID) == mine;
      col->add_child(_table_card(table, final_round, own, still_in));
    }
    columns->add_child(std::move(col));
  }
  auto holder = std::make_unique<BracketHolder>();
  holder->set_name(QStringLiteral("BracketHolder"));
  // The zoom lives in the screen, so a bracket rebuilt for a new record keeps the size the player
  // chose.
  holder->set_zoom(_zoom);
  holder->add_child(std::move(columns));
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("BracketScroll"));
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  // The add_child() calls pass ownership to the parent and return the plain pointer, which is how
  // the members can observe nodes already moved away.
  _bracket = scroll->add_child(std::move(holder));
  _bracket_scroll = box->add_child(std::move(scroll));
}

// From 1.0, stepping down gives 0.85, 0.70 and 0.55 and then stays; stepping up gives 1.15 and
// 1.30 and ends at 1.4. Only the holder is updated, so the cards are not rebuilt.
void TournamentScreen::change_zoom(int direction) {
  _zoom = stepped_zoom(_zoom, direction);
  _apply_zoom();
}

void TournamentScreen::_apply_zoom() {
  // With no bracket on show the cast gives null and nothing happens here; the stored zoom is used
  // by the next bracket drawn.
  if (auto* holder = qobject_cast<BracketHolder*>(_bracket.data())) holder->set_zoom(_zoom);
}

// --- Actions -----------------------------------------------------------------------

void TournamentScreen::send_action(const QString& type) {
  // With no tournament open there is no id to send, so the press is dropped silently.
  if (tournament_id.isEmpty()) return;
  // Nothing changes here: the server's next record redraws the detail.
  _send(protocol::TournamentActionRequest{type, tournament_id}.to_json());
}

void TournamentScreen::watch_table(const QString& table_id) {
  if (tournament_id.isEmpty()) return;
  _send(protocol::TournamentWatchRequest{tournament_id, table_id}.to_json());
}

void TournamentScreen::copy_invite() {
  // Before a record has arrived there is no name or code to put in the invite.
  if (_view.isEmpty()) return;
  const QString text = invite_text(text_of(_view, field::NAME), text_of(_view, field::CODE));
  _clipboard().write_text(text);
  // The shell's clipboard check must not offer the player his own invite.
  if (App* a = _app()) a->note_own_clipboard(text);
  _toast(QStringLiteral("Convite do torneio copiado"), false);
}

void TournamentScreen::share_whatsapp() {
  if (_view.isEmpty()) return;
  App* a = _app();
  // The shell's configuration is preferred, then the process-wide one; with neither, the built-in
  // address is used.
  GameConfig* cfg = a && a->config() ? a->config() : GameConfig::instance();
  const QString address = cfg ? cfg->s(QString::fromLatin1(SHARE_URL_KEY), QString::fromLatin1(SHARE_URL_DEFAULT))
                              : QString::fromLatin1(SHARE_URL_DEFAULT);
  // The text is one query component, and only an https address leaves the app.
  const QUrl url =
      FriendsScreen::share_url(address, invite_text(text_of(_view, field::NAME), text_of(_view, field::CODE)));
  // An empty result means the address was refused, and the press ends without opening anything or
  // showing a toast.
  if (url.isEmpty()) return;
  if (a) {
    // The invite spans several lines with spaces and accents, so the string form must keep its
    // percent escapes to remain a valid address.
    a->open_address(url.toString(QUrl::FullyEncoded));
  } else {
    UrlOpener::instance()->open_url(url);
  }
}

}  // namespace zbk
