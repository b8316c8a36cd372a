// The waiting room's text chat: a list of bubbles drawn from the table's
// "chat" and from each "room_chat" the server sends to every member, the
// sender included, so nothing is shown before the server has taken it.
// Names and texts are peers' words: plain text, never translated.
#include <QJsonArray>

#include "core/chat_catalog.h"
#include "kit/icons.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/box_container.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/style_box_flat.h"
#include "services/cosmetics_manager.h"
#include "services/remote_content.h"
#include "ui/screens/friends/friends_screen.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;

constexpr double AVATAR_SIZE = 44;
constexpr double SIDE_MARGIN = 72;  // the blank beside a bubble, away from its avatar

// Bubbles only: the hint is not one.
std::vector<rt::Node*> bubbles_of(rt::BoxContainer* rows) {
  // Rows come back in child order, oldest first, as pointers still owned by the container. A row
  // counts only if it carries the "chat_line" meta that _bubble() sets.
  std::vector<rt::Node*> out;
  if (!rows) return out;
  for (rt::Node* n : rows->children()) {
    if (n->has_meta(QStringLiteral("chat_line"))) out.push_back(n);
  }
  return out;
}

}  // namespace

void FriendsScreen::_clear_children(rt::Node* parent) {
  if (!parent) return;
  // A copy: the list shrinks as each goes.
  const std::vector<rt::Node*> kids = parent->children();
  // remove_child() hands the node back as a unique_ptr that dies at the end of each pass, so the
  // child is destroyed here. A raw pointer kept to such a child dangles afterwards, which is why
  // the callers reset _chat_hint.
  for (rt::Node* n : kids) std::unique_ptr<rt::Node> gone = parent->remove_child(n);
}

// --- The avatar --------------------------------------------------------------------

void FriendsScreen::ChatAvatar::enter_tree() {
  rt::Control::enter_tree();
  RemoteContent* rc = content ? content : RemoteContent::instance();
  // An avatar's asset may arrive after the first draw, so each asset_ready asks for a repaint. The
  // test on _ready keeps a second enter_tree() from adding a second connection.
  if (rc && !_ready) _ready = QObject::connect(rc, &RemoteContent::asset_ready, this, [this] { queue_redraw(); });
}

void FriendsScreen::ChatAvatar::exit_tree() {
  QObject::disconnect(_ready);
  // With the handle emptied, the next enter_tree() connects again.
  _ready = {};
  rt::Control::exit_tree();
}

void FriendsScreen::ChatAvatar::draw(rt::Canvas& canvas) {
  const QSizeF s = size();
  // The circle fills 82% of the smaller side. At 44 by 44 the radius is 18.04 and the centre lies
  // at y = 18.04 / 0.82 = 22. In a control taller than wide, say 44 by 60, the centre stays at 22,
  // so the face keeps to the top.
  const double r = 0.5 * std::min(s.width(), s.height()) * 0.82;
  ui::Icons::draw_player_avatar(*this, canvas, avatar, QPointF(s.width() / 2, r / 0.82), r, ring, skins);
}

// --- Building ----------------------------------------------------------------------

void FriendsScreen::_build_chat(rt::BoxContainer* box) {
  // The nodes nest as ChatBox, ChatList, ChatScroll, ChatRows, with the send row below the list.
  // add_child() takes over each unique_ptr, so the members keep the raw pointer it returns, and
  // signals are connected through get() before the move.
  auto own = UIKit::vbox(8);
  own->set_name(QStringLiteral("ChatBox"));
  own->set_size_flags_vertical(SIZE_EXPAND_FILL);
  rt::BoxContainer* chat = box->add_child(std::move(own));
  _chat_box = chat;
  // The list: a frame around a scroll area that moves up and down only.
  auto frame = std::make_unique<rt::PanelContainer>();
  frame->set_name(QStringLiteral("ChatList"));
  auto frame_box = UIKit::box(rt::with_alpha(UIKit::INK, 0.55), 18);
  frame_box->set_content_margin_all(8);
  frame->add_theme_stylebox_override(QStringLiteral("panel"), frame_box);
  frame->set_size_flags_vertical(SIZE_EXPAND_FILL);
  frame->set_custom_minimum_size(QSizeF(0, CHAT_MIN_HEIGHT));
  rt::PanelContainer* list = chat->add_child(std::move(frame));
  _chat_list = list;
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("ChatScroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  _chat_scroll = list->add_child(std::move(scroll));
  auto rows = UIKit::vbox(8);
  rows->set_name(QStringLiteral("ChatRows"));
  rows->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _chat_rows = _chat_scroll->add_child(std::move(rows));
  // The send row.
  auto send_row = UIKit::hbox(10);
  auto input = std::make_unique<rt::LineEdit>();
  input->set_name(QStringLiteral("ChatField"));
  input->set_placeholder(QString::fromUtf8(CHAT_PLACEHOLDER));
  // The limit comes from ChatCatalog, as does the clean_text() that send_chat() runs on the field.
  input->set_max_length(ChatCatalog::MAX_TEXT_LEN);
  input->set_custom_minimum_size(QSizeF(0, 54));
  input->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  input->add_theme_font_size_override(QStringLiteral("font_size"), 22);
  connect(input.get(), &rt::TextInput::text_submitted, this, [this](const QString&) { send_chat(); });
  _chat_field = send_row->add_child(std::move(input));
  auto send = UIKit::button(QStringLiteral("ENVIAR"), UIKit::GOLD, 54, 20);
  send->set_custom_minimum_size(QSizeF(150, 0));
  // The keyboard stays with the field.
  send->set_focus_mode(FocusMode::NONE);
  connect(send.get(), &rt::BaseButton::pressed, this, [this] { send_chat(); });
  send_row->add_child(std::move(send));
  chat->add_child(std::move(send_row));
}

// --- Sending -----------------------------------------------------------------------

void FriendsScreen::send_chat() {
  if (!_chat_field) return;
  // The check below is made on the cleaned text, so input that cleans to nothing is not sent. In
  // that case, and away from a table, the field keeps what was typed.
  const QString text = ChatCatalog::clean_text(_chat_field->text());
  if (text.isEmpty() || !in_table()) return;
  // No echo here: the line shows when the server sends it back.
  _send(protocol::msg::make(protocol::msg::ROOM_CHAT, {{field::TEXT, text}}));
  // The field empties as soon as the line is handed to _send(), without waiting for its return
  // through _on_room_chat().
  _chat_field->set_text(QString());
}

// --- Drawing -----------------------------------------------------------------------

void FriendsScreen::redraw_chat() {
  if (!_chat_rows) return;
  _clear_children(_chat_rows);
  // The hint was a child of the rows just destroyed, so its pointer must go too.
  _chat_hint = nullptr;
  // A room without a chat value gives an empty array here, and so the hint.
  const QJsonArray lines = room.value(field::CHAT).toArray();
  if (lines.isEmpty()) {
    auto hint = UIKit::label(QString::fromUtf8(CHAT_HINT), 20, UIKit::MUTED);
    hint->set_name(QStringLiteral("ChatHint"));
    hint->set_autowrap(true);
    hint->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    _chat_hint = _chat_rows->add_child(std::move(hint));
  }
  // Each call also trims old rows and asks for a scroll. Of those requests only the last takes
  // effect, through the ticket in _scroll_chat_later().
  for (const QJsonValue& v : lines) _add_line(v.toObject());
}

void FriendsScreen::_on_room_chat(const QJsonObject& msg) {
  // A line that names another table's code is dropped, such as one arriving after the player has
  // changed tables.
  if (!in_table() || msg.value(field::CODE).toString() != code()) return;
  const QJsonObject line = msg.value(field::LINE).toObject();
  // This is a copy of the stored array, so the appended line must be written back with insert().
  // Otherwise the next redraw_chat() would lose it.
  QJsonArray lines = room.value(field::CHAT).toArray();
  const bool first = lines.isEmpty();
  lines.append(line);
  room.insert(field::CHAT, lines);
  // With no earlier lines the rows can hold only the hint, which must leave before the first
  // bubble goes in.
  if (first) {
    _clear_children(_chat_rows);
    _chat_hint = nullptr;
  }
  _add_line(line);
  // The player's own lines come back this way too, and they skip the click.
  if (line.value(field::FROM_ID).toString() != _my_id()) _click();
}

void FriendsScreen::_add_line(const QJsonObject& line) {
  if (!_chat_rows) return;
  _chat_rows->add_child(_bubble(line));
  std::vector<rt::Node*> kept = bubbles_of(_chat_rows);
  // The sum on the left avoids subtracting from an unsigned size, which would wrap when there are
  // fewer rows than CHAT_KEEP. If CHAT_KEEP were 3, five rows would lose indexes 0 and 1, the two
  // oldest. Only nodes go: the lines stay in room.
  for (size_t i = 0; i + CHAT_KEEP < kept.size(); ++i)
    std::unique_ptr<rt::Node> gone = _chat_rows->remove_child(kept[i]);
  _scroll_chat_to_end();
}

QJsonObject FriendsScreen::_member_of(const QString& player_id) const {
  for (const QJsonValue& v : room.value(field::MEMBERS).toArray()) {
    const QJsonObject m = v.toObject();
    // An empty id matches nobody. Without that test it would equal the empty string read from a
    // member that has no id.
    if (!player_id.isEmpty() && m.value(field::PLAYER_ID).toString() == player_id) return m;
  }
  return {};
}

std::unique_ptr<rt::Control> FriendsScreen::_bubble(const QJsonObject& line) const {
  // 1. Whose, and in which colour.
  const QString from = line.value(field::FROM_ID).toString();
  const QString me = _my_id();
  // While the player's own id is empty, no line counts as theirs, not even one without a sender
  // id.
  const bool mine = !me.isEmpty() && from == me;
  // The member is looked up as the bubble is built. A sender no longer among the members gives an
  // empty object: neutral colour, avatar 0 and no skins, while the name can still come from the
  // line.
  const QJsonObject member = _member_of(from);
  const QJsonValue arm = member.value(field::ARM);
  // Gold marks the player's own lines, and others take the colour of their arm. toInt(-1) turns a
  // fractional number such as 1.5 into -1, so that, a negative or a missing arm keeps the plain
  // text colour.
  QColor colour = UIKit::TEXT;
  if (mine) {
    colour = UIKit::GOLD;
  } else if (arm.isDouble() && arm.toInt(-1) >= 0) {
    colour = CosmeticsManager::color_of(arm.toInt());
  }
  // The name sent with the line comes first, then the member's nickname. For the player's own
  // lines "TU" replaces both.
  QString name = line.value(field::NAME).toString();
  if (name.isEmpty()) name = member.value(field::NICKNAME).toString();
  if (mine) name = QStringLiteral("TU");
  // 2. The bubble: the name in bold, then the text, both as sent.
  auto bubble = std::make_unique<rt::PanelContainer>();
  bubble->set_name(QStringLiteral("ChatBubble"));
  auto style = UIKit::box(mine ? rt::with_alpha(UIKit::GOLD, 0.14) : rt::with_alpha(Qt::white, 0.06), 16, colour, 2);
  style->set_content_margin(rt::SIDE_LEFT, 12);
  style->set_content_margin(rt::SIDE_RIGHT, 12);
  style->set_content_margin(rt::SIDE_TOP, 6);
  style->set_content_margin(rt::SIDE_BOTTOM, 6);
  bubble->add_theme_stylebox_override(QStringLiteral("panel"), style);
  bubble->set_mouse_filter(MouseFilter::IGNORE);
  bubble->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  rt::BoxContainer* col = bubble->add_child(UIKit::vbox(0));
  auto who = UIKit::label(name, 18, colour, UIKit::bold_font(), rt::HAlign::LEFT);
  who->set_name(QStringLiteral("ChatName"));
  who->set_auto_translate(false);
  // A long name is cut to one line, while the text below wraps.
  who->set_ellipsis(true);
  who->set_clip_text(true);
  who->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  col->add_child(std::move(who));
  auto text = UIKit::label(line.value(field::TEXT).toString(), 21, UIKit::TEXT, UIKit::body_font(), rt::HAlign::LEFT);
  text->set_name(QStringLiteral("ChatText"));
  text->set_auto_translate(false);
  text->set_autowrap(true);
  text->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  col->add_child(std::move(text));
  // 3. The avatar on the bubble's outer side, the blank on the other.
  auto face = std::make_unique<ChatAvatar>();
  face->set_name(QStringLiteral("ChatAvatar"));
  face->avatar = member.value(field::AVATAR).toInt(0);
  face->skins = member.value(field::SKINS).toObject();
  face->ring = colour;
  // If this is null, ChatAvatar falls back to RemoteContent::instance() when it enters the tree.
  face->content = _content();
  face->set_custom_minimum_size(QSizeF(AVATAR_SIZE, AVATAR_SIZE));
  face->set_size_flags_vertical(SIZE_SHRINK_BEGIN);
  face->set_mouse_filter(MouseFilter::IGNORE);
  auto blank = UIKit::spacer(0, false);
  blank->set_custom_minimum_size(QSizeF(SIDE_MARGIN, 0));
  auto row = UIKit::hbox(8);
  row->set_name(QStringLiteral("ChatLine"));
  row->set_mouse_filter(MouseFilter::IGNORE);
  row->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // bubbles_of() finds rows by this mark. A row without it would never be counted or trimmed.
  row->set_meta(QStringLiteral("chat_line"), true);
  row->set_meta(QStringLiteral("mine"), mine);
  row->set_meta(QStringLiteral("colour"), colour);
  // Children are laid out in the order they are added, so the order alone puts the player's own
  // bubbles on the right and the others' on the left.
  if (mine) {
    row->add_child(std::move(blank));
    row->add_child(std::move(bubble));
    row->add_child(std::move(face));
  } else {
    row->add_child(std::move(face));
    row->add_child(std::move(bubble));
    row->add_child(std::move(blank));
  }
  return row;
}

// --- Scrolling ---------------------------------------------------------------------

void FriendsScreen::_scroll_chat_to_end() {
  // The newest request wins; older ones end without scrolling.
  if (!is_inside_tree()) return;
  // The increment comes first, so the task carries the newest number. Three lines added in one
  // frame start tasks 1, 2 and 3, and after the wait only 3 still matches.
  start(_scroll_chat_later(++_chat_scroll_ticket));
}

rt::Task<> FriendsScreen::_scroll_chat_later(int ticket) {
  co_await rt::next_frame();
  // Both are checked after the wait, because a newer request may have come or the scroll area may
  // have gone in the meantime.
  if (ticket != _chat_scroll_ticket || !_chat_scroll) co_return;
  // The new bubble has its size once the layout has run.
  if (rt::SceneTree* t = tree()) t->update_layout();
  _chat_scroll->set_scroll_vertical(_chat_scroll->max_scroll().height());
}

}  // namespace zbk
