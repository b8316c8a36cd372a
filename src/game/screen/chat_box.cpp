/*
 * Builds and runs the chat panel as one tree of controls assembled on the first entry into the
 * scene. _set_channel is the hub: it settles which channel applies, restyles the tabs and rebuilds
 * the rows from the shared log, while add_message appends a single row to what is already showing.
 * Typing flows through _on_text_changed into draft, and _send turns the field into a
 * send_requested signal without adding a row itself. _place recomputes the panel's rectangle every
 * frame, and focus on the field switches between the full and the compact layout. Text the panel
 * writes into its own field is bracketed by _cutting, so it is not mistaken for typing.
 */
#include "game/screen/chat_box.h"

#include <algorithm>

#include "core/chat_catalog.h"
#include "core/text_util.h"
#include "runtime/box_container.h"
#include "runtime/button.h"
#include "runtime/color.h"
#include "runtime/input_event.h"
#include "runtime/label.h"
#include "runtime/margin_container.h"
#include "runtime/panel_container.h"
#include "runtime/scene_tree.h"
#include "runtime/soft_keyboard.h"
#include "runtime/style_box_flat.h"
#include "runtime/text_edit.h"
#include "services/audio_manager.h"
#include "kit/icon_button.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"

namespace zbk {

namespace {

using ui::UIKit;

// These keys are compared with ChatLogEntry::channel, index _tabs and travel in send_requested, so
// they must stay equal to what the log's entries carry.
const QString TEAM = QStringLiteral("team");
const QString ALL = QStringLiteral("all");
const QString SPECTATORS = QStringLiteral("spectators");

// A key that is neither the team nor the spectators gets the players' caption, and placeholder_of
// falls back the same way.
QString tab_caption(const QString& ch) {
  if (ch == TEAM) return QStringLiteral("Equipa");
  if (ch == SPECTATORS) return QStringLiteral("Espectadores");
  return QStringLiteral("Jogadores");
}

QString placeholder_of(const QString& ch) {
  if (ch == TEAM) return QStringLiteral("Mensagem para o parceiro…");
  if (ch == SPECTATORS) return QStringLiteral("Mensagem para jogadores e espectadores…");
  return QStringLiteral("Mensagem para os jogadores…");
}

std::shared_ptr<rt::StyleBoxFlat> tab_box(const QColor& c) {
  return UIKit::box(c, 24);
}

}  // namespace

// Spectating overrides the other flags. With team and spectating both true and is_online false,
// has_team ends false, online ends true and the channel is "spectators", so the one channel a
// spectator may write in has its tab.
ChatBox::ChatBox(QList<ChatLogEntry>* log, const QMap<int, QColor>& arm_colors, bool team, bool spectating,
                 bool is_online)
    : rt::ColorRect(rt::rgba(0, 0, 0, DIM_ALPHA)),
      log_ref(log),
      colors(arm_colors),
      has_team(team && !spectating),
      spectator(spectating),
      online(is_online || spectating),
      channel(spectating ? SPECTATORS : ALL) {
  set_name(QStringLiteral("chat_box"));
  set_anchors_preset(Preset::FULL_RECT);
  // The dim takes the pointer over the whole screen, which is how a press outside the panel
  // arrives in gui_input.
  set_mouse_filter(MouseFilter::STOP);
  // The depth is absolute: DEPTH is not added to the depth of whichever parent the panel hangs
  // from.
  set_z_as_relative(false);
  set_z_index(DEPTH);
  set_process(true);
}

ChatBox::~ChatBox() = default;

// ---- Building ----

void ChatBox::enter_tree() {
  rt::ColorRect::enter_tree();
  // A node can enter the tree more than once. The parts are built only the first time, and the
  // unique connection below keeps a second entry from placing the panel twice per resize.
  if (!_built) _build();
  if (rt::SceneTree* t = tree())
    connect(t, &rt::SceneTree::viewport_resized, this, &ChatBox::_place, Qt::UniqueConnection);
}

void ChatBox::_build() {
  // Raised first, because the _set_channel call at the end of this method returns early while it
  // is false and would leave the list empty.
  _built = true;
  // panel_owned keeps ownership while the parts are put together; the members are only guarded
  // pointers into that tree until add_child hands it to this control.
  auto panel_owned = UIKit::panel(UIKit::PANEL, 28, 18);
  _panel = panel_owned.get();
  _panel->set_name(QStringLiteral("chat_panel"));
  _panel->set_mouse_filter(MouseFilter::STOP);
  // Both styles are clones, so narrowing the margins of the compact one changes neither the full
  // look nor the theme's own box.
  _full_style = _panel->theme_stylebox(QStringLiteral("panel"))->clone();
  _compact_style = _full_style->clone();
  _compact_style->set_content_margin_all(4);
  _panel->add_theme_stylebox_override(QStringLiteral("panel"), _full_style);
  rt::BoxContainer* col = _panel->add_child(UIKit::vbox(12));

  // 1. Head: the title and the close button.
  rt::BoxContainer* head = col->add_child(UIKit::hbox(12));
  head->set_name(QStringLiteral("chat_head"));
  _head = head;
  auto title = UIKit::label(QStringLiteral("Mensagens"), 38, UIKit::TEXT, UIKit::title_font(), rt::HAlign::LEFT);
  title->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  head->add_child(std::move(title));
  auto close_btn = UIKit::button(QString(), UIKit::PANEL_LIGHT, 56, 26, QStringLiteral("close"));
  close_btn->set_name(QStringLiteral("chat_close"));
  close_btn->set_custom_minimum_size(QSizeF(56, 56));
  connect(close_btn.get(), &rt::BaseButton::pressed, this, &ChatBox::close);
  head->add_child(std::move(close_btn));

  // 2. Tabs: one toggle per channel in one exclusive group.
  rt::BoxContainer* tabs = col->add_child(UIKit::hbox(8));
  tabs->set_name(QStringLiteral("chat_tabs"));
  _tab_row = tabs;
  QStringList channels{TEAM, ALL};
  // The spectators' tab exists only online; offline the map has no such key and tab() answers null
  // for it.
  if (online) channels << SPECTATORS;
  for (const QString& ch : channels) {
    // Plain buttons: the selection look below is all of theirs.
    auto b = std::make_unique<rt::Button>();
    b->set_text(tab_caption(ch));
    b->set_auto_translate(false);
    b->set_name(QStringLiteral("tab_") + ch);
    b->set_toggle_mode(true);
    b->set_button_group(&_group);
    b->set_custom_minimum_size(QSizeF(0, 56));
    b->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    b->set_stretch_ratio(1);
    b->add_theme_font_override(QStringLiteral("font"), UIKit::bold_font());
    b->add_theme_font_size_override(QStringLiteral("font_size"), 22);
    // The team tab is off without a partner, and a spectator has every tab off but the spectators'
    // one. _set_channel applies the same rule to the value itself, so a call from code cannot get
    // round a disabled tab.
    const bool off = (ch == TEAM && !has_team) || (spectator && ch != SPECTATORS);
    if (off) {
      b->set_disabled(true);
      b->set_tooltip_text(spectator ? QStringLiteral("Quem assiste escreve em Espectadores")
                                    : QStringLiteral("Só em partidas de equipa"));
      b->add_theme_color_override(QStringLiteral("font_disabled_color"), rt::with_alpha(UIKit::MUTED, 0.7));
      b->add_theme_stylebox_override(QStringLiteral("disabled"), tab_box(rt::with_alpha(UIKit::PANEL_LIGHT, 0.45)));
    }
    // The channel name is captured by value, since the loop's reference is gone by the time the
    // button is pressed.
    connect(b.get(), &rt::BaseButton::pressed, this, [this, ch] { _set_channel(ch); });
    _tabs.insert(ch, b.get());
    tabs->add_child(std::move(b));
  }

  // 3. The message list.
  // The scroll area draws nothing itself: its box is a frame around it.
  auto frame = std::make_unique<rt::PanelContainer>();
  frame->set_name(QStringLiteral("chat_list"));
  auto frame_box = UIKit::box(UIKit::INK, 18);
  frame_box->set_content_margin_all(6);
  frame->add_theme_stylebox_override(QStringLiteral("panel"), frame_box);
  frame->set_size_flags_vertical(SIZE_EXPAND_FILL);
  _list = col->add_child(std::move(frame));
  auto scroll = std::make_unique<ui::TouchScroll>();
  scroll->set_name(QStringLiteral("chat_scroll"));
  scroll->set_horizontal_mode(rt::ScrollContainer::ScrollMode::DISABLED);
  scroll->set_size_flags_vertical(SIZE_EXPAND_FILL);
  _scroll = _list->add_child(std::move(scroll));
  auto rows = UIKit::vbox(8);
  rows->set_name(QStringLiteral("chat_rows"));
  rows->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  rows->set_size_flags_vertical(SIZE_EXPAND_FILL);
  _rows = _scroll->add_child(std::move(rows));
  // Rows change height after they are added, for instance when a text wraps at its final width.
  // Each such change scrolls to the end again while the list is still following it.
  connect(_rows, &rt::Control::resized, this, [this] {
    if (_pinned && _scroll) _pin_to_end();
  });
  // A scroll that this panel did not make and that stops more than one unit short of the end lets
  // go of it. With an end at 500, a position of 499 keeps following and 498 does not. Scrolling
  // back down does not resume it; the next _pin_to_end does.
  connect(_scroll, &rt::ScrollContainer::scrolled, this, [this] {
    if (!_pinning && _scroll->scroll_vertical() < _scroll->max_scroll().height() - 1) _pinned = false;
  });

  // 4. The input row.
  rt::BoxContainer* input = col->add_child(UIKit::hbox(8));
  input->set_name(QStringLiteral("chat_input"));
  input->set_alignment(rt::BoxContainer::Alignment::END);
  auto field = std::make_unique<rt::TextEdit>();
  field->set_name(QStringLiteral("chat_field"));
  // It grows with its content; the panel's height is the only bound.
  field->set_line_limits(1, 1000);
  field->set_custom_minimum_size(QSizeF(0, FIELD_MIN_HEIGHT));
  field->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  field->set_focus_mode(FocusMode::CLICK);
  field->add_theme_font_override(QStringLiteral("font"), UIKit::body_font());
  field->add_theme_font_size_override(QStringLiteral("font_size"), 24);
  field->add_theme_color_override(QStringLiteral("font_color"), UIKit::TEXT);
  field->add_theme_color_override(QStringLiteral("caret_color"), UIKit::TEXT);
  field->add_theme_color_override(QStringLiteral("font_placeholder_color"), UIKit::MUTED);
  field->add_theme_stylebox_override(QStringLiteral("normal"), UIKit::box(UIKit::INK, 14));
  field->add_theme_stylebox_override(QStringLiteral("focus"),
                                     UIKit::box(UIKit::INK, 14, rt::with_alpha(UIKit::GOLD, 0.6), 2));
  _field = input->add_child(std::move(field));
  // Both this handler and the send button work from the field's current text, so neither depends
  // on the other having run.
  connect(_field, &rt::TextInput::text_changed, this, &ChatBox::_on_text_changed);
  // Enter (and keypad Enter) without Shift sends; Shift+Enter is a line break.
  connect(_field, &rt::TextInput::text_submitted, this, &ChatBox::_send);
  // Focus alone drives the compact mode: taking it hides the head, tabs and list, and losing it
  // brings them back.
  connect(_field, &rt::Control::focus_entered, this, [this] { _set_compact(true); });
  connect(_field, &rt::Control::focus_exited, this, [this] { _set_compact(false); });
  auto send = UIKit::button(QStringLiteral("ENVIAR"), UIKit::GOLD, 64, 24, QStringLiteral("play"));
  send->set_name(QStringLiteral("chat_send"));
  send->set_custom_minimum_size(QSizeF(176, 64));
  // Pressing it leaves the focus (and the keyboard) with the field.
  send->set_focus_mode(FocusMode::NONE);
  connect(send.get(), &rt::BaseButton::pressed, this, &ChatBox::_send);
  _send_btn = input->add_child(std::move(send));

  add_child(std::move(panel_owned));

  // 5. The draft, the channel and the first placement.
  _cutting = true;
  // Written under _cutting, so restoring a saved draft neither shortens it nor emits draft_changed
  // back to the owner that supplied it.
  _field->set_text(draft);
  _cutting = false;
  // Comes after the field and the rows exist, because it sets the placeholder and fills the list.
  _set_channel(channel);
  _place();
}

// ---- Channels and rows ----

void ChatBox::_set_channel(const QString& requested) {
  // The request is corrected rather than refused: "team" without a partner becomes "all", and for
  // a spectator whatever was asked becomes "spectators".
  QString ch = requested;
  if (ch == TEAM && !has_team) ch = ALL;
  if (spectator) ch = SPECTATORS;
  channel = ch;
  // Before the build only the choice is kept; _build calls this again with it.
  if (!_built) return;
  _style_tabs();
  _field->set_placeholder(placeholder_of(channel));
  _clear_rows();
  bool any = false;
  if (log_ref) {
    for (const ChatLogEntry& e : *log_ref) {
      // The log holds the channels mixed in one list. Filtering while walking it keeps the entries
      // in the log's order.
      if (e.channel != channel) continue;
      _rows->add_child(_row(e));
      any = true;
    }
  }
  if (!any) _show_empty();
  _scroll_to_end();
}

void ChatBox::_style_tabs() {
  for (auto it = _tabs.constBegin(); it != _tabs.constEnd(); ++it) {
    rt::BaseButton* b = it.value();
    if (!b) continue;
    const bool on = it.key() == channel;
    // Set without the signal, so that styling a tab does not count as a press and call
    // _set_channel again.
    b->set_pressed_no_signal(on);
    if (on) {
      // The chosen tab is gold in all its states, so hovering or pressing it again changes nothing
      // visible.
      for (const char* s : {"normal", "hover", "pressed", "hover_pressed"})
        b->add_theme_stylebox_override(QLatin1String(s), tab_box(UIKit::GOLD));
    } else {
      b->add_theme_stylebox_override(QStringLiteral("normal"), tab_box(UIKit::PANEL_LIGHT));
      b->add_theme_stylebox_override(QStringLiteral("hover"), tab_box(rt::lightened(UIKit::PANEL_LIGHT, 0.07)));
      // An unselected tab already turns gold while held down, before the press has changed the
      // channel.
      b->add_theme_stylebox_override(QStringLiteral("pressed"), tab_box(UIKit::GOLD));
      b->add_theme_stylebox_override(QStringLiteral("hover_pressed"), tab_box(UIKit::GOLD));
    }
    const QColor ink = on ? UIKit::INK : UIKit::TEXT;
    for (const char* c :
         {"font_color", "font_hover_color", "font_pressed_color", "font_hover_pressed_color", "font_focus_color"})
      b->add_theme_color_override(QLatin1String(c), ink);
  }
}

void ChatBox::_clear_rows() {
  if (!_rows) return;
  // The children are copied into a list of their own first, since removing one alters the
  // container being walked.
  const std::vector<rt::Node*> kids = _rows->children();
  // remove_child hands back ownership, and the temporary owner destroys the row at the end of each
  // pass.
  for (rt::Node* n : kids) std::unique_ptr<rt::Node> gone = _rows->remove_child(n);
  _empty = nullptr;
}

void ChatBox::_show_empty() {
  auto l = UIKit::label(QStringLiteral("Ainda não há mensagens."), 22, UIKit::MUTED);
  l->set_name(QStringLiteral("chat_empty"));
  l->set_size_flags_vertical(SIZE_EXPAND_FILL);
  l->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _empty = _rows->add_child(std::move(l));
}

void ChatBox::add_message(const ChatLogEntry& entry) {
  // An entry skipped here is not lost as long as the caller also put it in the log: _set_channel
  // reads it from there when its tab is opened, or when the panel is built. This method itself
  // never writes to the log.
  if (entry.channel != channel || !_built) return;
  // The placeholder goes before the first real row; letting the returned owner expire deletes it.
  if (_empty) std::unique_ptr<rt::Node> gone = _rows->remove_child(_empty);
  _empty = nullptr;
  _rows->add_child(_row(entry));
  _scroll_to_end();
}

std::unique_ptr<rt::Control> ChatBox::_row(const ChatLogEntry& e) const {
  // 1-2. The seat's colour and an ink that reads on it.
  const QColor c = colors.contains(e.arm) ? colors.value(e.arm) : SPECTATOR_COLOR;
  // An arm without a colour has taken SPECTATOR_COLOR, whose strongest component is 0x78, about
  // 0.47. It therefore stays under 0.55 and gets white ink.
  const bool light = rt::luminance(c) > 0.55;
  const QColor ink = light ? QColor(0x14, 0x14, 0x14) : QColor(Qt::white);
  // 3. The bubble: who and what, always as plain text.
  auto bubble = std::make_unique<rt::PanelContainer>();
  bubble->set_name(QStringLiteral("chat_bubble"));
  // Dark colours are darkened more than light ones, which moves the fill further away from its
  // white ink; light ones barely change under their dark ink.
  auto style = UIKit::box(rt::darkened(c, light ? 0.05 : 0.12), 16, rt::lightened(c, 0.25), 2);
  bubble->add_theme_stylebox_override(QStringLiteral("panel"), style);
  // The bubble ignores the pointer, so a drag that begins on a message can reach the scroll area.
  bubble->set_mouse_filter(MouseFilter::IGNORE);
  rt::BoxContainer* col = bubble->add_child(UIKit::vbox(2));
  auto name = UIKit::label(e.mine ? QStringLiteral("Tu") : e.name, 20, rt::with_alpha(ink, 0.75), UIKit::bold_font(),
                           rt::HAlign::LEFT);
  name->set_name(QStringLiteral("chat_name"));
  col->add_child(std::move(name));
  auto text = UIKit::label(e.text, 24, ink, UIKit::body_font(), rt::HAlign::LEFT);
  text->set_name(QStringLiteral("chat_text"));
  text->set_autowrap(true);
  // A wrapping text can be squeezed to almost nothing, so it needs a least width to break its
  // lines against.
  text->set_custom_minimum_size(QSizeF(120, 0));
  col->add_child(std::move(text));
  // 4. Own messages lean right.
  auto margin = std::make_unique<rt::MarginContainer>();
  margin->set_name(QStringLiteral("chat_row"));
  margin->set_mouse_filter(MouseFilter::IGNORE);
  margin->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  // The wide margin goes on the side opposite the sender: 60 units on the left for the player's
  // own messages, on the right for the others.
  if (e.mine)
    margin->set_margins(60, 0, 6, 0);
  else
    margin->set_margins(6, 0, 60, 0);
  margin->set_meta(QStringLiteral("mine"), e.mine);
  margin->add_child(std::move(bubble));
  return margin;
}

void ChatBox::_scroll_to_end() {
  // The newest request wins; the others end without scrolling.
  start(_scroll_later(++_scroll_ticket));
}

rt::Task<> ChatBox::_scroll_later(int ticket) {
  // Three messages added before the next frame start three tasks with tickets 1, 2 and 3. When
  // they wake, only the third still matches _scroll_ticket and scrolls.
  co_await rt::next_frame();
  // The scroll area is checked again after the wait, because it may have been destroyed in
  // between.
  if (ticket != _scroll_ticket || !_scroll) co_return;
  // The new row has its size once the layout has run.
  if (rt::SceneTree* t = tree()) t->update_layout();
  _pin_to_end();
}

void ChatBox::_pin_to_end() {
  // A wrapped text knows its height only after a pass has given it its
  // width, and fonts may arrive later: until the player scrolls away, the
  // list keeps following its end as the rows settle.
  _pinned = true;
  _pinning = true;
  // Setting the position can raise the scrolled signal; with _pinning up, its handler does not
  // take this move for the player's.
  _scroll->set_scroll_vertical(_scroll->max_scroll().height());
  _pinning = false;
}

// ---- Text ----

ChatBox::Cut ChatBox::cut_text(const QString& text, int caret, int limit) {
  if (text::length(text) <= limit) return {text, caret};
  // Only the tail goes, so a caret inside the kept text keeps its line and
  // column; one past the cut goes to the new end. The cut is by code point,
  // so the end never falls inside a surrogate pair.
  const QString kept = text::left(text, limit);
  // The limit counts code points while the caret counts UTF-16 units. For "a", an emoji outside
  // the basic plane and "b" with a limit of 2, the kept text is 3 units long, so a caret at 4
  // comes back as 3.
  return {kept, std::clamp(caret, 0, static_cast<int>(kept.size()))};
}

void ChatBox::_on_text_changed() {
  // Writes made by the panel itself end here; without this the set_text below could re-enter the
  // method.
  if (_cutting || !_field) return;
  const QString t = _field->text();
  if (text::length(t) > ChatCatalog::MAX_TEXT_LEN) {
    const Cut cut = cut_text(t, _field->caret(), ChatCatalog::MAX_TEXT_LEN);
    _cutting = true;
    _field->set_text(cut.text);
    // The caret is set after the text, since its position refers to the shortened text.
    _field->set_caret(cut.caret);
    _cutting = false;
  }
  // Read from the field again, because the local copy may still hold the tail that was cut.
  draft = _field->text();
  emit draft_changed(draft);
  // In compact mode the height is the content's minimum, so a new line of text changes the
  // rectangle. The placement is deferred until after this handler, and the guarded pointer covers
  // a panel deleted before it runs. The full mode's height does not depend on the text.
  if (_compact)
    call_deferred([self = QPointer<ChatBox>(this)] {
      if (self) self->_place();
    });
}

void ChatBox::_send() {
  // A press or Enter that arrives while the panel is closing sends nothing.
  if (!_field || _closing) return;
  // 1. Line breaks and markup characters become spaces here.
  const QString text = ChatCatalog::clean_text(_field->text());
  // 2. Nothing left: refused, the text stays.
  if (text.isEmpty()) {
    if (play_sound) {
      play_sound(QStringLiteral("denied"), 1.0, 0.5);
    } else if (AudioManager* a = AudioManager::instance()) {
      a->play(QStringLiteral("denied"), 1.0, 0.5);
    }
    return;
  }
  // 3. Emptied, then sent; the panel stays open.
  _cutting = true;
  // Emptying the field under _cutting means _on_text_changed does not see it, so the draft is
  // cleared and announced by hand.
  _field->set_text(QString());
  _cutting = false;
  draft.clear();
  // The empty draft is announced before the text is sent, so a handler of send_requested already
  // finds the panel ready for the next message. The text was copied earlier and is not affected.
  emit draft_changed(QString());
  emit send_requested(text, channel);
}

// ---- Placement and the compact mode ----

QRectF ChatBox::placement(QSizeF vs, double keyboard, bool compact_mode, double min_height) {
  // On a viewport of 720 by 1280 without a keyboard, the full panel is 688 wide at x = 16, 793.6
  // high and starts at y = 243.2. A negative keyboard height counts as none.
  const double available = vs.height() - std::max(0.0, keyboard);
  const double width = std::min(MAX_WIDTH, vs.width() - 32);
  const double left = (vs.width() - width) / 2;
  if (!compact_mode) {
    // The height aims at 62% of the viewport, at least 260, but gives way to a keyboard. With 500
    // units of it on a height of 1280, 780 remain, the panel gets 748 and its top sits at 16.
    const double height = std::min(std::max(260.0, 0.62 * vs.height()), std::max(120.0, available - 32));
    const double top = std::max(16.0, (available - height) / 2);
    return QRectF(left, top, width, height);
  }
  const double height = min_height;
  // The compact panel ends 12 units above the keyboard or at 40% of the screen, whichever is
  // higher up. With 1280 and a keyboard of 500 that is min(768, 512) = 512, so a panel 80 high
  // starts at 432.
  const double bottom = std::min(available - 12, 0.4 * vs.height());
  // A panel too tall for that space keeps its top at 16 and extends downward instead.
  const double top = std::max(16.0, bottom - height);
  return QRectF(left, top, width, height);
}

double ChatBox::_keyboard_height() const {
  const rt::SceneTree* t = tree();
  if (!t) return 0;
  const int kb = rt::SoftKeyboard::instance().height();
  if (kb <= 0) return 0;
  const double vy = t->viewport_size().height();
  const double window_h = vy * t->content_scale();
  // Converts the keyboard from window pixels to viewport units. At a scale of 1.5 and a viewport
  // height of 1280 the window is 1920 high, so 600 pixels become 400 units. The lower bound of 1
  // avoids dividing by zero.
  return kb * vy / std::max(1.0, window_h);
}

void ChatBox::_place() {
  if (!_panel || !tree()) return;
  const QSizeF vs = tree()->viewport_size();
  const QRectF r = placement(vs, _keyboard_height(), _compact, _panel->combined_minimum_size().height());
  // This runs every frame, so the panel is only touched when its rectangle really differs;
  // otherwise each frame could ask for a new layout.
  if (_panel->rect() != r) {
    _panel->set_position(r.topLeft());
    _panel->set_size(r.size());
  }
}

void ChatBox::_set_compact(bool on) {
  // Repeated focus signals with the same value do nothing, and before the build there are no parts
  // to hide.
  if (on == _compact || !_built) return;
  _compact = on;
  for (rt::Control* part : {_head.data(), _tab_row.data(), _list.data()})
    if (part) part->set_visible(!on);
  _panel->add_theme_stylebox_override(QStringLiteral("panel"), on ? _compact_style : _full_style);
  set_color(rt::rgba(0, 0, 0, on ? COMPACT_DIM_ALPHA : DIM_ALPHA));
  // Placed after the parts are shown or hidden, because the compact height comes from the panel's
  // minimum size.
  _place();
  // Messages may have arrived while the list was hidden, so it returns at its newest row.
  if (!on) _scroll_to_end();
}

void ChatBox::process(double dt) {
  rt::ColorRect::process(dt);
  // The keyboard can slide in or out without the viewport changing size, so its height is polled
  // here instead of waiting for a signal.
  _place();
}

// ---- Closing ----

void ChatBox::gui_input(rt::InputEvent& event) {
  const bool press = (event.kind == rt::InputKind::MOUSE_BUTTON || event.kind == rt::InputKind::TOUCH) && event.pressed;
  // Every event that gets this far is consumed, pressed or not, so none of them goes on to the
  // match behind.
  event.accept();
  // The panel takes its own presses; one that reaches the dim is outside it.
  if (press && !(_panel && _panel->rect().contains(event.position))) close();
}

void ChatBox::close() {
  // A second call is ignored, so closed is emitted once even if the button and the dim both ask.
  if (_closing) return;
  _closing = true;
  rt::SoftKeyboard::instance().hide();
  // Listeners are told while the panel still exists; deletion is only queued, since this often
  // runs inside a signal of the panel's own close button.
  emit closed();
  hide();
  queue_free();
}

}  // namespace zbk
