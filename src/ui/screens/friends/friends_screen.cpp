/*
 * Lets a player create a private table with friends, join one by code, wait in it and start the
 * match. Button handlers mostly send requests, and the table itself appears or changes when the
 * server's push reaches on_message(), which updates `room`, redraws the seats and calls
 * refresh_visibility(). That method picks the boxes on show from two facts: whether the connection
 * is up and whether a table is held. Three codes bridge the gaps in time: _pending_join waits for
 * a connection, _unsent_leave for the next welcome, and _left_code blocks late updates of a table
 * just left. The boxes are built once, before the listeners are registered, because the push
 * handlers draw into them.
 */
#include "ui/screens/friends/friends_screen.h"

#include <QDateTime>
#include <QJsonArray>
#include <algorithm>
#include <utility>
#include <vector>

#include "core/invite_code.h"
#include "game/screen/result_row.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/lobby_style.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "net/table_voice.h"
#include "protocol/keys.h"
#include "protocol/lobby_requests.h"
#include "protocol/messages.h"
#include "protocol/social_requests.h"
#include "runtime/base_button.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "services/audio_manager.h"
#include "services/clipboard.h"
#include "services/cosmetics_manager.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/remote_content.h"
#include "services/settings.h"
#include "ui/screens/common/stake_picker.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;

QString type_of(const QJsonObject& msg) {
  return msg.value(protocol::field::TYPE).toString();
}

// A missing or non-boolean "online" counts as connected; an explicit false is what marks a member
// as away.
bool member_online(const QJsonObject& m) {
  return m.value(QStringLiteral("online")).toBool(true);
}

// Used both when the start button is built and in start_label(), so the caption keeps its icon
// prefix each time _draw_room() replaces the text.
QString lead(const QString& text) {
  return QString::fromLatin1(ui::IconButton::ICON_PREFIX) + text;
}

}  // namespace

// --- Pure rules --------------------------------------------------------------------

QString FriendsScreen::error_text(const QString& code) {
  // Built once, at the first call. The lookup is exact, and an unlisted code gives an empty
  // string, which error_toast() reads as "no text of our own".
  static const QHash<QString, QString> table = {
      {"room_not_found", QStringLiteral("Mesa não encontrada")},
      {"room_full", QStringLiteral("A mesa está cheia")},
      {"insufficient_coins", QStringLiteral("Moedas insuficientes")},
      {"not_host", QStringLiteral("Só o anfitrião pode fazer isto")},
      {"room_not_full", QStringLiteral("Ainda faltam jogadores (ligados)")},
      {"too_fast", QStringLiteral("Espera um pouco")},
      {"invite_not_found", QStringLiteral("Não existe nenhum jogador com esse ID")},
      {"invite_self", QStringLiteral("Esse ID é o teu")},
      {"invite_already_in", QStringLiteral("Esse jogador já está na mesa")},
      {"invite_pending", QStringLiteral("Esse jogador ainda tem o teu convite à espera")},
      {"invite_cooldown", QStringLiteral("Esse jogador recusou há pouco: espera 2 minutos")},
      {"invite_limit", QStringLiteral("Chegaste ao limite de convites por hora")},
  };
  return table.value(code);
}

QString FriendsScreen::error_toast(const QJsonObject& msg) {
  const QString code = msg.value(QStringLiteral("code")).toString();
  const QString known = error_text(code);
  // Own text goes before the server's message, and the bare code is the last resort. "room_full"
  // gives "A mesa está cheia" whatever message came with it; an unlisted code with an empty
  // message shows the code itself.
  if (!known.isEmpty()) return known;
  // The server always sends the key: an empty message counts as none.
  const QString message = msg.value(QStringLiteral("message")).toString();
  return message.isEmpty() ? code : message;
}

// Missing fields fall back to 2 seats, 4 pieces, ON and an entry of 0. With players_max 4, no
// team, 3 pieces, world_loop false and entry 500 the line reads "4 lugares · cada um por si · 3
// peças · Girar o Mundo OFF · entrada 500 moedas". A team table leaves the seat number out.
QString FriendsScreen::settings_line(const QJsonObject& r) {
  const int seats = r.value(QStringLiteral("players_max")).toInt(2);
  const QString head = r.value(QStringLiteral("team")).toBool(false)
                           ? QStringLiteral("2 × 2 equipas")
                           : QStringLiteral("%1 lugares · cada um por si").arg(seats);
  return head +
         QStringLiteral(" · %1 peças · Girar o Mundo %2 · entrada %3 moedas")
             .arg(r.value(QStringLiteral("pieces")).toInt(4))
             .arg(r.value(QStringLiteral("world_loop")).toBool(true) ? QStringLiteral("ON") : QStringLiteral("OFF"))
             .arg(r.value(QStringLiteral("entry")).toInteger(0));
}

// Ready means connected: there is no separate ready flag, and the host counts like the others. A
// room without "members" gives 0.
int FriendsScreen::ready_count(const QJsonObject& r) {
  int n = 0;
  for (const QJsonValue& v : r.value(QStringLiteral("members")).toArray()) {
    if (member_online(v.toObject())) ++n;
  }
  return n;
}

QString FriendsScreen::start_label(const QJsonObject& r) {
  const int ready = ready_count(r);
  if (ready < 2) return lead(QStringLiteral("À ESPERA DE JOGADORES"));
  // With 4 seats, 1 connected member gives the waiting text, 3 give "INICIAR COM 3" and 4 give
  // "INICIAR PARTIDA". The test for fewer than two comes first, so a lone player never sees a
  // start caption.
  if (ready >= r.value(QStringLiteral("players_max")).toInt(2)) return lead(QStringLiteral("INICIAR PARTIDA"));
  return lead(QStringLiteral("INICIAR COM %1").arg(ready));
}

bool FriendsScreen::start_enabled(const QJsonObject& r) {
  const int ready = ready_count(r);
  // A team table opens the button at 3 and not at 4, because start_match() then offers to play
  // with three, each for himself.
  return ready >= (r.value(QStringLiteral("team")).toBool(false) ? 3 : 2);
}

// --- Services ----------------------------------------------------------------------

FriendsScreen::FriendsScreen() {
  set_name(QStringLiteral("FriendsScreen"));
  // Turns on the per-frame process(), which drives the friends-list poll.
  set_process(true);
}

FriendsScreen::~FriendsScreen() = default;

// The keys must match those take_fields() reads, so that the choices for a new table survive when
// the screen is made again.
QJsonObject FriendsScreen::carried_fields() const {
  return {{"players", players}, {"pieces", pieces}, {"world_loop", world_loop}, {"entry", static_cast<qint64>(entry)}};
}

// Must run before the screen first enters the tree, since _build() reads these values once. An
// absent key leaves its field alone, and a number or boolean of the wrong type keeps the current
// value. Ranges are not checked here but at the start of _build().
void FriendsScreen::take_fields(const QJsonObject& f) {
  if (f.contains("players")) players = f.value("players").toInt(players);
  if (f.contains("pieces")) pieces = f.value("pieces").toInt(pieces);
  if (f.contains("world_loop")) world_loop = f.value("world_loop").toBool(world_loop);
  if (f.contains("entry")) entry = f.value("entry").toInteger(entry);
  if (f.contains("invite_friend")) invite_friend = f.value("invite_friend").toObject();
  if (f.contains("join_code")) _initial_join = f.value("join_code").toString();
}

App* FriendsScreen::_app() const {
  return dynamic_cast<App*>(app);
}

Settings* FriendsScreen::_settings() const {
  return resolved_services().settings;
}

// An injected connection goes before the shared one. Callers still test the result for null.
PlayerConnection* FriendsScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

GameConfig* FriendsScreen::_config() const {
  App* a = _app();
  return a && a->config() ? a->config() : GameConfig::instance();
}

RemoteContent* FriendsScreen::_content() const {
  return resolved_services().content;
}

Clipboard& FriendsScreen::_clipboard() const {
  return clipboard ? *clipboard : Clipboard::instance();
}

void FriendsScreen::_click() const {
  if (play_click) {
    play_click();
  } else {
    AudioManager::click();
  }
}

// Seconds as a double, from the app's clock when there is an app. The fallback divides
// milliseconds by 1000.0, so 1500 ms gives 1.5 and the fraction is kept.
double FriendsScreen::_now() const {
  App* a = _app();
  return a ? a->now() : QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

bool FriendsScreen::_online() const {
  // When set, the check replaces the connection's own answer entirely; _reconnecting() still asks
  // the connection.
  if (online_check) return online_check();
  PlayerConnection* n = _net();
  return n && n->is_online();
}

bool FriendsScreen::_reconnecting() const {
  PlayerConnection* n = _net();
  // The first connection attempt counts as well as a re-established one. refresh_visibility() uses
  // this to keep a held table on show instead of the offline box.
  return n && (n->status() == PlayerConnection::CONNECTING || n->status() == PlayerConnection::RECONNECTING);
}

// Gates the error toasts and the friends poll, so a screen covered by another one does neither.
bool FriendsScreen::_visible_on_top() const {
  return app && app->top_screen() == this && is_visible_in_tree();
}

bool FriendsScreen::_send(const QJsonObject& msg) {
  PlayerConnection* n = _net();
  // False when there is no connection or it did not take the message. _send_leave() depends on
  // this result to keep a leave that did not go out.
  return n && n->send(msg);
}

void FriendsScreen::_track(const QString& event, const QJsonObject& props) {
  if (EventTracker* analytics = resolved_services().analytics) analytics->track(event, props);
}

void FriendsScreen::_toast(const QString& text, bool red) {
  if (App* a = _app()) a->toast(text, red ? UIKit::RED : UIKit::GOLD);
}

QJsonObject FriendsScreen::_my_skins() const {
  CosmeticsManager* c = resolved_services().cosmetics;
  return c ? c->my_skins() : QJsonObject();
}

QString FriendsScreen::_my_id() const {
  // The account id of the connection wins; the stored "player_id" serves while that is empty, for
  // instance before there is a connection.
  if (PlayerConnection* n = _net(); n && !n->account_id().isEmpty()) return n->account_id();
  Settings* s = _settings();
  return s ? s->get_value(QStringLiteral("player_id")).toString() : QString();
}

bool FriendsScreen::is_host() const {
  const QString me = _my_id();
  // The test for an empty id is needed: a room without "host" also yields an empty string, and the
  // two would compare equal and make this player the host.
  return in_table() && !me.isEmpty() && room.value(QStringLiteral("host")).toString() == me;
}

// --- Build -------------------------------------------------------------------------

void FriendsScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Remembered for exit_tree(), which asks this pointer for the App instead of `app`.
  if (App* a = _app()) _shell = a;
  if (_built) {
    // Back in the tree over a table still held: its channel again.
    align_voice();
    return;
  }
  // Building happens once per screen. A second pass on re-entry would add another set of boxes and
  // register the listeners again.
  _built = true;
  _build();
}

void FriendsScreen::exit_tree() {
  // The voice belongs to the screen: the channel ends with it, the table stays.
  _end_voice();
  // The player stays seated on the server: say so while the app goes on.
  App* a = _shell.data();
  // The notice makes sense only while the App itself goes on, hence the tests for shutdown and
  // restart. A left table or a started match has already emptied `room`, so in_table() is false
  // and nothing is said.
  if (in_table() && a && a->is_inside_tree() && !a->is_queued_for_deletion() && !a->restarting()) {
    a->toast(QStringLiteral("A tua mesa %1 continua aberta").arg(code()));
  }
  ui::Screen::exit_tree();
}

void FriendsScreen::_build() {
  // Choices made sound.
  if (players == 3) players = 2;
  // 22 is the choice value for two teams of two, not a number of seats; create_table() translates
  // it. Any other value is reset here because create_table() would send it on as the seat count.
  if (players != 2 && players != 4 && players != 22) players = 2;
  if (pieces != 3 && pieces != 4) pieces = 4;
  // 1. The frame.
  rt::BoxContainer* column = build_frame(QString::fromUtf8(TITLE));
  // 2. The hint of a friend to invite.
  if (!invite_friend.isEmpty()) {
    auto hint = UIKit::label(QStringLiteral("Escolhe as regras e carrega em CRIAR MESA: o convite segue logo para %1.")
                                 .arg(invite_friend.value(QStringLiteral("nickname")).toString()),
                             22, UIKit::GOLD);
    hint->set_autowrap(true);
    column->add_child(std::move(hint));
  }
  // 3.-6. The boxes.
  _build_create(column);
  _build_join(column);
  _build_waiting(column);
  _build_offline(column);
  // 7. The connection, the navigation and the first refresh.
  if (PlayerConnection* n = _net()) {
    // Registered after the four boxes exist, since a push may draw seats, chat and visibility at
    // once. The status value is ignored: refresh_visibility() reads the connection's state afresh.
    n->listen(this, [this](const QJsonObject& msg) { on_message(msg); });
    n->listen_status(this, [this](int) { refresh_visibility(); });
  }
  if (rt::BoxContainer* outer = design_outer()) ui::LobbyStyle::bottom_nav(this, outer, QString());
  if (!_initial_join.isEmpty()) _pending_join = std::exchange(_initial_join, QString());
  // Read before refresh_visibility(), which sends a pending join and empties _pending_join when
  // the connection is up. Tested afterwards, the code would look absent and a resume request would
  // follow the join.
  const bool joining = !_pending_join.isEmpty();
  refresh_visibility();
  // 8. A table already held comes back, unless a join was asked for.
  if (_online() && !joining) _send(protocol::RoomResumeRequest{}.to_json());
}

void FriendsScreen::_build_create(rt::BoxContainer* column) {
  auto own = UIKit::vbox(14);
  own->set_name(QStringLiteral("CreateBox"));
  rt::BoxContainer* box = column->add_child(std::move(own));
  _create_box = box;
  // Captions and values pair up by position, so the third caption yields 22. The choice is written
  // straight to `players` and reaches the server only through create_table().
  box->add_child(
      UIKit::segmented({QStringLiteral("2 jogadores"), QStringLiteral("4 jogadores"), QStringLiteral("2 × 2 equipas")},
                       {2, 4, 22}, players, [this](const QVariant& v) { players = v.toInt(); }));
  box->add_child(UIKit::segmented({QStringLiteral("4 peças"), QStringLiteral("3 peças")}, {4, 3}, pieces,
                                  [this](const QVariant& v) { pieces = v.toInt(); }));
  auto loop_row = UIKit::hbox(12);
  auto loop_label = UIKit::label(QStringLiteral("Girar o Mundo"), 24);
  loop_label->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  loop_row->add_child(std::move(loop_label));
  auto loop = UIKit::segmented({QStringLiteral("ON"), QStringLiteral("OFF")}, {true, false}, world_loop,
                               [this](const QVariant& v) { world_loop = v.toBool(); });
  loop->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  loop_row->add_child(std::move(loop));
  box->add_child(std::move(loop_row));
  // The picker is in the tree before it is read, so its first refresh chose the level it shows.
  auto picker = std::make_unique<StakePicker>(entry, true);
  picker->settings = _settings();
  picker->set_custom_minimum_size(QSizeF(0, 300));
  _picker = box->add_child(std::move(picker));
  // Outside the tree the picker has had no first refresh, so it is run by hand before `value` is
  // read.
  if (!_picker->is_inside_tree()) _picker->refresh();
  // A negative value is no stake, so `entry` then keeps what it had. Otherwise the picker's level
  // replaces a carried entry, and the amount sent agrees with the one shown.
  if (_picker->value >= 0) entry = _picker->value;
  connect(_picker.data(), &StakePicker::changed, this, [this](qint64 v) { entry = v; });
  auto create = UIKit::button(QStringLiteral("CRIAR MESA"), UIKit::GOLD, 84, 30, QStringLiteral("plus"));
  connect(create.get(), &rt::BaseButton::pressed, this, [this] { create_table(); });
  box->add_child(std::move(create));
}

void FriendsScreen::_build_join(rt::BoxContainer* column) {
  auto own = UIKit::vbox(12);
  own->set_name(QStringLiteral("JoinBox"));
  rt::BoxContainer* box = column->add_child(std::move(own));
  _join_box = box;
  box->add_child(UIKit::label(QStringLiteral("ENTRAR POR CÓDIGO"), 24, UIKit::MUTED, UIKit::bold_font()));
  auto row = UIKit::hbox(12);
  auto field = std::make_unique<rt::LineEdit>();
  field->set_name(QStringLiteral("CodeField"));
  field->set_placeholder(QStringLiteral("Ex: A7K42"));
  field->set_max_length(CODE_FIELD_MAX);
  field->set_alignment(rt::HAlign::CENTER);
  field->add_theme_font_override(QStringLiteral("font"), UIKit::title_font());
  field->add_theme_font_size_override(QStringLiteral("font_size"), 40);
  field->set_custom_minimum_size(QSizeF(0, 76));
  field->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  field->set_input_filter([](const QString& s) { return s.toUpper(); });
  connect(field.get(), &rt::TextInput::text_changed, this, [this](const QString& t) {
    // Text that arrives otherwise (a paste of lower case) is capitalised too.
    if (!_code_field) return;
    const QString up = t.toUpper();
    // Writing only on a difference ends the recursion: if set_text() raises text_changed again,
    // the text is already upper case and nothing more happens. The caret goes to the end because
    // the whole text was replaced.
    if (up != t) {
      _code_field->set_text(up);
      _code_field->set_caret(static_cast<int>(up.size()));
    }
  });
  _code_field = row->add_child(std::move(field));
  auto paste = UIKit::button(QStringLiteral("COLAR"), UIKit::PANEL_LIGHT, 76, 24, QStringLiteral("paste"));
  paste->set_custom_minimum_size(QSizeF(190, 0));  // the field gives way, never the button
  connect(paste.get(), &rt::BaseButton::pressed, this, [this] { paste_code(); });
  row->add_child(std::move(paste));
  box->add_child(std::move(row));
  auto enter = UIKit::button(QStringLiteral("ENTRAR"), UIKit::GREEN, 76, 26, QStringLiteral("code"));
  connect(enter.get(), &rt::BaseButton::pressed, this, [this] {
    if (_code_field) join_code(_code_field->text());
  });
  box->add_child(std::move(enter));
}

void FriendsScreen::_build_waiting(rt::BoxContainer* column) {
  auto own = UIKit::vbox(12);
  own->set_name(QStringLiteral("WaitingRoom"));
  own->set_size_flags_vertical(SIZE_EXPAND_FILL);
  rt::BoxContainer* box = column->add_child(std::move(own));
  _waiting = box;
  // The code and the settings line beside it.
  auto head = UIKit::hbox(18);
  head->set_name(QStringLiteral("RoomHead"));
  auto code_col = UIKit::vbox(0);
  code_col->add_child(UIKit::label(QStringLiteral("CÓDIGO DA MESA"), 18, UIKit::MUTED, UIKit::bold_font()));
  // The dashes hold the place of the code; _draw_room() puts the same text back when no table is
  // held.
  _code_label = code_col->add_child(UIKit::label(QStringLiteral("-----"), 56, UIKit::GOLD, UIKit::title_font()));
  head->add_child(std::move(code_col));
  auto line = UIKit::label(QString(), 20, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
  line->set_autowrap(true);
  line->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  _settings_label = head->add_child(std::move(line));
  _head = box->add_child(std::move(head));
  // The share row (with the host's rules) and the host's invitation by number.
  _build_share(box);
  _build_invite(box);
  auto seats = UIKit::vbox(8);
  seats->set_name(QStringLiteral("SeatList"));
  _seats = box->add_child(std::move(seats));
  _build_voice(box);
  _build_chat(box);
  auto start = UIKit::button(lead(QStringLiteral("INICIAR PARTIDA")), UIKit::GOLD, 84, 30, QStringLiteral("play"));
  connect(start.get(), &rt::BaseButton::pressed, this, [this] { start_match(); });
  _start = box->add_child(std::move(start));
  auto reconnect = UIKit::label(QString::fromUtf8(RECONNECT_TEXT), 22, UIKit::MUTED);
  reconnect->hide();
  _reconnect_label = box->add_child(std::move(reconnect));
  auto leave = UIKit::button(QStringLiteral("SAIR DA MESA"), UIKit::RED, 68, 24);
  connect(leave.get(), &rt::BaseButton::pressed, this, [this] { ask_leave(); });
  _leave = box->add_child(std::move(leave));
  // A landscape screen puts the table on the left and the talk on the right.
  auto columns = UIKit::hbox(24);
  columns->set_name(QStringLiteral("RoomColumns"));
  columns->set_size_flags_vertical(SIZE_EXPAND_FILL);
  // Both columns expand with the same ratio and so share the width evenly. They start empty;
  // _arrange() moves the existing parts into them.
  for (QPointer<rt::BoxContainer>* side : {&_left, &_right}) {
    auto col = UIKit::vbox(12);
    col->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    col->set_stretch_ratio(1);
    *side = columns->add_child(std::move(col));
  }
  _columns = box->add_child(std::move(columns));
  _columns->hide();
  // The orientation is judged at each resize, and once directly below, since a resize from before
  // this connection would have gone unnoticed. A square area counts as narrow.
  connect(this, &rt::Control::resized, this, [this] { _arrange(size().width() > size().height()); });
  _arrange(size().width() > size().height());
  box->hide();
}

// Moves the existing parts between the single column and the two columns instead of making them
// again, so their contents and connections stay. It returns at once while the orientation is the
// same, which keeps a run of resizes cheap.
void FriendsScreen::_arrange(bool wide) {
  if (!_waiting || !_columns || wide == _wide) return;
  _wide = wide;
  auto* room_box = qobject_cast<rt::BoxContainer*>(_waiting.data());
  if (!room_box) return;
  using Place = std::pair<rt::Control*, rt::BoxContainer*>;
  // Top to bottom, in the order each column reads.
  const std::vector<Place> order =
      wide ? std::vector<Place>{{_head, _left},         {_seats, _left},
                                {_start, _left},        {_reconnect_label, _left},
                                {_leave, _left},        {_share_row, _right},
                                {_host_invite, _right}, {_voice_row, _right},
                                {_chat_box, _right}}
           : std::vector<Place>{{_head, room_box},  {_share_row, room_box},       {_host_invite, room_box},
                                {_seats, room_box}, {_voice_row, room_box},       {_chat_box, room_box},
                                {_start, room_box}, {_reconnect_label, room_box}, {_leave, room_box}};
  // Each part goes to the end of its target, whether it was already there or comes from another
  // box. After the whole pass a target therefore reads in list order, whatever the order was
  // before. Parts that do not exist are skipped.
  for (const auto& [part, target] : order) {
    if (!part || !target) continue;
    rt::Node* from = part->parent();
    if (from == target) {
      // For a part already in place, moving it to the end is enough. Otherwise remove_child()
      // hands over ownership and add_child() takes it, so the part is never without an owner.
      target->move_child(part, -1);
    } else if (std::unique_ptr<rt::Node> owned = from ? from->remove_child(part) : nullptr) {
      target->add_child(std::move(owned));
    }
  }
  // The column pair stays a child of the waiting box in both layouts and is merely hidden when
  // narrow, by then emptied of the parts listed above.
  room_box->move_child(_columns, 0);
  _columns->set_visible(wide);
  if (_chat_list) _chat_list->set_custom_minimum_size(QSizeF(0, wide ? CHAT_MIN_HEIGHT_WIDE : CHAT_MIN_HEIGHT));
  // A column is too narrow for the number field beside its buttons: it goes above them.
  if (_id_field && _id_row && _host_invite) {
    rt::Node* target = wide ? static_cast<rt::Node*>(_host_invite.data()) : _id_row.data();
    if (_id_field->parent() != target) {
      std::unique_ptr<rt::Node> field = _id_field->parent()->remove_child(_id_field);
      // Index 0 serves both layouts: the field is first in its row when narrow, and above the row,
      // at the top of the invitation box, when wide.
      target->add_child(std::move(field), 0);
    }
    for (rt::Node* n : _id_row->children()) {
      // With the field gone from the row, the buttons expand to share its width; back in the
      // narrow layout they give that room up again.
      if (auto* b = qobject_cast<rt::BaseButton*>(n)) b->set_size_flags_horizontal(wide ? SIZE_EXPAND_FILL : SIZE_FILL);
    }
  }
}

void FriendsScreen::_build_offline(rt::BoxContainer* column) {
  auto own = UIKit::vbox(16);
  own->set_name(QStringLiteral("OfflineBox"));
  auto text = UIKit::label(QString::fromUtf8(OFFLINE_TEXT), 24, UIKit::RED);
  text->set_autowrap(true);
  own->add_child(std::move(text));
  auto retry = UIKit::button(QStringLiteral("TENTAR LIGAR"), UIKit::GREEN, 76, 26);
  connect(retry.get(), &rt::BaseButton::pressed, this, [this] {
    // The connection is looked up at the press, not captured when the button is built.
    if (PlayerConnection* n = _net()) n->connect_to_server();
  });
  own->add_child(std::move(retry));
  own->hide();
  _offline = column->add_child(std::move(own));
}

// --- Visibility --------------------------------------------------------------------

void FriendsScreen::refresh_visibility() {
  // Pushes and status changes may call this at any time; before _build() there is nothing to show
  // or hide.
  if (!_create_box) return;
  const bool online = _online();
  const bool held = in_table();
  const bool reconnecting = _reconnecting();
  // Online without a table shows the create and join boxes; online with one shows the waiting
  // room. Offline with a table shows the waiting room and the reconnecting line while a connection
  // is being tried, and the offline box once it is not. Offline without a table always shows the
  // offline box.
  _offline->set_visible(!online && !(held && reconnecting));
  _create_box->set_visible(online && !held);
  _join_box->set_visible(online && !held);
  _waiting->set_visible(held && (online || reconnecting));
  // Enabled again only by the next drawing of the seats.
  if (!online && _start) _start->set_disabled(true);
  if (_reconnect_label) _reconnect_label->set_visible(held && !online);
  // The code is taken out before the call, so later refreshes do not send the same join again.
  if (online && !_pending_join.isEmpty()) join_code(std::exchange(_pending_join, QString()));
}

// --- Creating and joining ----------------------------------------------------------

void FriendsScreen::create_table() {
  // 1.
  Settings* s = _settings();
  const int64_t coins = s ? s->get_value(QStringLiteral("coins"), 0).toInteger(0) : 0;
  // An entry equal to the balance passes: 500 against 500 is enough. Without settings the balance
  // counts as 0, so only a free table gets through. Nothing is sent or tracked when the coins fall
  // short.
  if (entry > coins) {
    _toast(QStringLiteral("Moedas insuficientes"));
    return;
  }
  // 2.
  _track("mode_selected", {{"mode", "private_create"}, {"players", players}, {"pieces", pieces}});
  // 3. The table shows when the server's update arrives.
  _left_code.clear();
  // The choice 22 becomes 4 seats with the team flag set; 2 and 4 go out as they are, without
  // teams. `room` is not touched here.
  _send(protocol::RoomCreateRequest{players == 22 ? 4 : players, players == 22, pieces, world_loop,
                                    static_cast<qint64>(entry), _my_skins()}
            .to_json());
}

// Serves the typed field, the code handed over at opening and the retry once the connection is up.
// _left_code is emptied before the request, or _on_room_update() would ignore the table when a
// player goes back to the one just left.
void FriendsScreen::join_code(const QString& text) {
  // 1. A link form gives the code.
  QString c = text;
  const QString linked = App::extract_code(text);
  // Text that is no link yields nothing here and is used as typed.
  if (!linked.isEmpty()) c = linked;
  // 2. Only the length is checked: typed codes may hold what the alphabet lacks.
  c = c.trimmed().toUpper();
  // " a7k42 " becomes "A7K42" and passes with its five characters; "A7K4" stops at the toast.
  if (c.size() != 5) {
    _toast(QString::fromUtf8(BAD_CODE_TOAST));
    return;
  }
  // 3. Offline: joined at the first refresh that finds the connection up.
  if (!_online()) {
    // One code is held at a time, so a second attempt while offline replaces the first.
    // refresh_visibility() picks it up when the status changes.
    _pending_join = c;
    if (PlayerConnection* n = _net()) n->connect_to_server();
    return;
  }
  // 4.
  _left_code.clear();
  _track("mode_selected", {{"mode", "private_join"}});
  _send(protocol::RoomJoinRequest{c, _my_skins()}.to_json());
}

void FriendsScreen::paste_code() {
  // The text comes through a callback that may run after the screen is gone; the guarded pointer
  // turns that case into nothing.
  QPointer<FriendsScreen> self = this;
  _clipboard().read_text([self](const QString& text) {
    if (self) self->apply_pasted(text);
  });
}

// Only fills the field: the player still has to press ENTRAR, so a paste never joins a table by
// itself. Text without a recognisable code leaves the field as it was.
void FriendsScreen::apply_pasted(const QString& text) {
  const QString c = InviteCode::from_text(text);
  if (c.isEmpty()) {
    _toast(QStringLiteral("Não encontrei um código de mesa no que copiaste"));
    return;
  }
  if (_code_field) {
    _code_field->set_text(c);
    _code_field->set_caret(static_cast<int>(c.size()));
  }
  _toast(QStringLiteral("Código colado: carrega em ENTRAR"), false);
}

// --- The table ---------------------------------------------------------------------

void FriendsScreen::_on_room_update(const QJsonObject& new_room) {
  // A table left here while its leave was still under way is not taken back.
  if (!_left_code.isEmpty() && new_room.value(QStringLiteral("code")).toString() == _left_code) return;
  // 1.
  const bool had_none = !in_table();
  // Whether a table was already held is read before this assignment. That separates arriving at a
  // table from a later update of it, so the created or joined event is tracked on arrival and not
  // at every change of seats.
  room = new_room;
  // 2.
  if (had_none) {
    const int seats = room.value(QStringLiteral("players_max")).toInt(2);
    // is_host() reads `room`, so it is right only after the new room has been stored.
    if (is_host()) {
      _track("private_room_created", {{"players", seats},
                                      {"pieces", room.value(QStringLiteral("pieces")).toInt(4)},
                                      {"entry", room.value(QStringLiteral("entry")).toInteger(0)}});
    } else {
      _track("private_room_joined", {{"players", seats}});
    }
  }
  // 3. The room, its chat and voice channel, then what shows.
  _draw_room();
  redraw_chat();
  align_voice();
  // Comes after _draw_room(), which enables the start button from the member count alone; this
  // call disables it again when the connection is down.
  refresh_visibility();
  // 4. The friend chosen in the friends list, once the player hosts.
  _invite_chosen_friend();
}

// Draws everything from `room`, including the emptied one, so callers change `room` first and then
// call this.
void FriendsScreen::_draw_room() {
  if (!_seats) return;
  // 1. / 2.
  _code_label->set_text(in_table() ? code() : QStringLiteral("-----"));
  _settings_label->set_text(in_table() ? settings_line(room) : QString());
  // 3. One row per seat.
  for (rt::Node* c : _seats->children()) c->queue_free();
  const QJsonArray members = room.value(QStringLiteral("members")).toArray();
  // An emptied room still gives two waiting rows, though refresh_visibility() hides their box. A
  // negative number gives no rows, and members beyond the seat count are not drawn.
  const int seats = std::max<int>(room.value(QStringLiteral("players_max")).toInt(2), 0);
  const QString host = room.value(QStringLiteral("host")).toString();
  for (int i = 0; i < seats; ++i) {
    auto row = std::make_unique<ResultRow>();
    row->rank = i + 1;
    row->total = 0;
    row->set_custom_minimum_size(QSizeF(0, 64));  // room for the talk below
    // Members fill the seats in list order. With 4 seats and 2 members, rows 1 and 2 show the
    // players and rows 3 and 4 wait.
    if (i < members.size()) {
      const QJsonObject m = members[i].toObject();
      QString name = m.value(QStringLiteral("nickname")).toString();
      if (m.value(QStringLiteral("player_id")).toString() == host) name += QStringLiteral(" (anfitrião)");
      // Added after the host suffix but placed in front, so a host with badges reads "★ name
      // (anfitrião)".
      if (!m.value(QStringLiteral("badges")).toArray().isEmpty()) name = QStringLiteral("★ ") + name;
      row->player_name = name;
      row->avatar = m.value(QStringLiteral("avatar")).toInt(0);
      row->skins = m.value(QStringLiteral("skins")).toObject();
      // Without an "arm" of his own a member gets his seat index; the empty seats below use -1.
      row->arm = m.value(QStringLiteral("arm")).toInt(i);
      row->right_text = member_online(m) ? QStringLiteral("PRONTO") : QStringLiteral("FORA DA APP");
    } else {
      row->player_name = QStringLiteral("À espera de jogador...");
      row->arm = -1;
    }
    _seats->add_child(std::move(row));
  }
  // 4. Host-only controls.
  const bool host_here = is_host();
  // Guests see neither the start, the rules nor the invitation. This runs at each update, so the
  // controls follow the host if the room names another one.
  _start->set_visible(host_here);
  _rules->set_visible(host_here);
  if (_host_invite) _host_invite->set_visible(host_here);
  // 5.
  _start->set_disabled(!start_enabled(room));
  _start->set_text(start_label(room));
}

// Purely local: nothing is sent to the server. `room` is emptied first because the three calls
// after it read it, and anything still needed from the old table must be taken before.
void FriendsScreen::_clear_room() {
  room = QJsonObject();
  _draw_room();
  align_voice();
  refresh_visibility();
}

void FriendsScreen::start_match() {
  if (!is_host()) return;
  const bool team = room.value(QStringLiteral("team")).toBool(false);
  // 1. A team table short of one: offer every one for himself.
  if (team && ready_count(room) == 3) {
    // Two teams cannot be filled with three, so the host decides before anything is sent. Closing
    // this dialog leaves the table as it is.
    rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("SÓ HÁ 3 JOGADORES"), true);
    rt::BoxContainer* body = ui::Dialogs::body_of(dim);
    auto text = UIKit::label(QStringLiteral("As equipas precisam de 4. Começar já com 3, cada um por si?"), 24);
    text->set_autowrap(true);
    body->add_child(std::move(text));
    auto go = UIKit::button(QStringLiteral("COMEÇAR COM 3"), UIKit::GOLD, 72, 26, QStringLiteral("play"));
    // The rules must go out before the start: they turn the teams off while keeping 4 seats, so
    // that the three present can begin. Pieces and world_loop are read from `room` at the press,
    // so a change made while the dialog was open is respected.
    connect(go.get(), &rt::BaseButton::pressed, this, [this, dim] {
      ui::Dialogs::close(dim);
      _send(protocol::RoomRulesRequest{4, false, room.value(protocol::field::PIECES).toInt(4),
                                       room.value(protocol::field::WORLD_LOOP).toBool(true)}
                .to_json());
      _send_start();
    });
    body->add_child(std::move(go));
    auto wait = UIKit::button(QStringLiteral("ESPERAR PELO 4.º"), UIKit::PANEL_LIGHT, 64, 24);
    connect(wait.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
    body->add_child(std::move(wait));
    ui::Dialogs::fit(dim);
    _three_dlg = dim;
    return;
  }
  // 2. The server checks the connected members itself.
  _send_start();
}

void FriendsScreen::_send_start() {
  _send(protocol::RoomStartRequest{code()}.to_json());
}

void FriendsScreen::open_rules() {
  if (!is_host()) return;
  const int members = static_cast<int>(room.value(QStringLiteral("members")).toArray().size());
  struct Work {
    int seats;
    bool team;
    int pieces;
    bool world_loop;
  };
  // The dialog edits this copy and never `room`. It is shared because the button and choice
  // handlers outlive this function; closing without GUARDAR simply drops it.
  auto work = std::make_shared<Work>(
      Work{room.value(QStringLiteral("players_max")).toInt(2), room.value(QStringLiteral("team")).toBool(false),
           room.value(QStringLiteral("pieces")).toInt(4), room.value(QStringLiteral("world_loop")).toBool(true)});
  QList<int> offered;
  for (int n : {2, 3, 4}) {
    // A table cannot shrink below the people seated: 3 members leave 3 and 4 on offer.
    if (n >= members) offered << n;
  }
  // More than 4 members would leave the list empty, and last() below needs at least one entry. A
  // seat count that is not on offer moves to the largest one that is.
  if (offered.isEmpty()) offered << 4;
  if (!offered.contains(work->seats)) work->seats = offered.last();
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("REGRAS DA MESA"), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  const auto heading = [body](const QString& t) {
    body->add_child(UIKit::label(t, 20, UIKit::MUTED, UIKit::bold_font()));
  };
  // The seat row is rebuilt when the mode changes it.
  QPointer<rt::BoxContainer> seat_holder;
  QPointer<rt::BoxContainer> mode_holder;
  auto redraw = std::make_shared<std::function<void()>>();
  heading(QStringLiteral("MODO"));
  mode_holder = body->add_child(UIKit::vbox(0));
  heading(QStringLiteral("LUGARES"));
  seat_holder = body->add_child(UIKit::vbox(0));
  // The choice handlers need to call the redraw again. A strong reference inside the closure would
  // make it own itself and never be freed, so it holds a weak one.
  std::weak_ptr<std::function<void()>> self_ref = redraw;
  *redraw = [work, offered, seat_holder, mode_holder, self_ref] {
    if (!seat_holder || !mode_holder) return;
    // The old rows are queued for deletion, not deleted here, because this often runs from inside
    // the change handler of one of them.
    for (rt::Node* c : mode_holder->children()) c->queue_free();
    for (rt::Node* c : seat_holder->children()) c->queue_free();
    std::weak_ptr<std::function<void()>> again = self_ref;
    mode_holder->add_child(UIKit::segmented({QStringLiteral("Cada um por si"), QStringLiteral("2 × 2 equipas")},
                                            {QStringLiteral("ffa"), QStringLiteral("team")},
                                            work->team ? QStringLiteral("team") : QStringLiteral("ffa"),
                                            [work, again](const QVariant& v) {
                                              work->team = v.toString() == QLatin1String("team");
                                              // Teams need four, so choosing them moves the seat
                                              // count to 4, and the redraw makes the seat row show
                                              // it. Going back to each for himself leaves the
                                              // seats as they are.
                                              if (work->team) work->seats = 4;
                                              if (auto f = again.lock()) (*f)();
                                            }));
    QStringList captions;
    QVariantList values;
    for (int n : offered) {
      captions << QString::number(n);
      values << n;
    }
    seat_holder->add_child(UIKit::segmented(captions, values, work->seats, [work, again](const QVariant& v) {
      work->seats = v.toInt();
      // Picking 2 or 3 seats ends team mode, and only then must the mode row be drawn again.
      // Picking 4 does not turn teams on.
      if (work->seats != 4 && work->team) {
        work->team = false;
        if (auto f = again.lock()) (*f)();
      }
    }));
  };
  (*redraw)();
  heading(QStringLiteral("PEÇAS"));
  body->add_child(UIKit::segmented({QStringLiteral("4 peças"), QStringLiteral("3 peças")}, {4, 3}, work->pieces,
                                   [work](const QVariant& v) { work->pieces = v.toInt(); }));
  heading(QStringLiteral("GIRAR O MUNDO"));
  body->add_child(UIKit::segmented({QStringLiteral("ON"), QStringLiteral("OFF")}, {true, false}, work->world_loop,
                                   [work](const QVariant& v) { work->world_loop = v.toBool(); }));
  auto note =
      UIKit::label(QStringLiteral("Equipas precisam de 4 lugares. A aposta da mesa não muda."), 20, UIKit::MUTED);
  note->set_autowrap(true);
  body->add_child(std::move(note));
  auto save = UIKit::button(QStringLiteral("GUARDAR"), UIKit::GOLD, 72, 26);
  // The redraw closure lives as long as the dialog's buttons.
  connect(save.get(), &rt::BaseButton::pressed, this, [this, dim, work, redraw] {
    ui::Dialogs::close(dim);
    // A team table goes out with 4 seats even if the room opened the dialog with another number.
    // The table on show changes when the server's update arrives.
    _send(
        protocol::RoomRulesRequest{work->team ? 4 : work->seats, work->team, work->pieces, work->world_loop}.to_json());
  });
  body->add_child(std::move(save));
  ui::Dialogs::fit(dim);
  _rules_dlg = dim;
}

void FriendsScreen::ask_leave() {
  if (!in_table()) return;
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("SAIR DA MESA?"), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  // The warning differs because the host's leaving closes the table for all, while a guest can
  // come back with the code.
  auto text = UIKit::label(is_host() ? QStringLiteral("A mesa fecha para todos.")
                                     : QStringLiteral("Sais da mesa. Podes voltar a entrar com o código."),
                           24);
  text->set_autowrap(true);
  body->add_child(std::move(text));
  auto ok = UIKit::button(QStringLiteral("OK, SAIR"), UIKit::RED, 72, 26);
  // The table may have closed while the dialog was open; leave_table() tests in_table() again and
  // then does nothing.
  connect(ok.get(), &rt::BaseButton::pressed, this, [this, dim] {
    ui::Dialogs::close(dim);
    leave_table();
  });
  body->add_child(std::move(ok));
  auto stay = UIKit::button(QStringLiteral("FICAR"), UIKit::GOLD, 64, 24);
  connect(stay.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(stay));
  ui::Dialogs::fit(dim);
  _leave_dlg = dim;
}

void FriendsScreen::leave_table() {
  if (!in_table()) return;
  // Sent before the clearing, since code() belongs to the table still held. The screen does not
  // wait for an answer: the table disappears at once.
  _send_leave(code());
  _clear_room();
}

void FriendsScreen::_send_leave(const QString& c) {
  // Set whether or not the message gets out, so a late update of this table cannot seat the player
  // on screen again. Creating or joining a table empties it.
  _left_code = c;
  // Unsent while the connection is being re-established: kept for the next
  // welcome, or the player would stay seated (and as host keep the table open).
  if (!_send(protocol::RoomLeaveRequest{c}.to_json())) _unsent_leave = c;
}

// --- Pushes ------------------------------------------------------------------------

void FriendsScreen::on_message(const QJsonObject& msg) {
  const QString type = type_of(msg);
  if (type == protocol::msg::WELCOME) {
    if (!_unsent_leave.isEmpty()) {
      // Emptied before the new attempt: if that fails too, _send_leave() stores the code again,
      // and emptying afterwards would lose it.
      const QString c = std::exchange(_unsent_leave, QString());
      _send_leave(c);
    }
  } else if (type == protocol::msg::ROOM_UPDATE) {
    _on_room_update(msg.value(QStringLiteral("room")).toObject());
  } else if (type == protocol::msg::ROOM_CLOSED) {
    // Without a table there is nothing to close, so no toast follows a table the player has
    // already left himself.
    if (!in_table()) return;
    _clear_room();
    _toast(QStringLiteral("A mesa foi fechada"));
  } else if (type == protocol::msg::ROOM_NONE) {
    // Drops a table the server no longer knows, without a toast.
    if (in_table()) _clear_room();
  } else if (type == protocol::msg::MATCH_START) {
    // Starts of other modes are not handled here, nor is a private start without a held table.
    if (msg.value(QStringLiteral("mode")).toString() != QLatin1String("private") || !in_table()) return;
    _track("match_started", {{"mode", "private"},
                             {"players", room.value(QStringLiteral("players_max")).toInt(2)},
                             {"pieces", room.value(QStringLiteral("pieces")).toInt(4)},
                             {"world_loop", room.value(QStringLiteral("world_loop")).toBool(true)}});
    // After the tracking, which reads the rules from `room`, and before the match opens, so that
    // exit_tree() does not announce the table as still open.
    _clear_room();
    if (App* a = _app()) a->start_net_match(msg);
  } else if (type == protocol::msg::ERROR) {
    // An error names no screen, so a covered one leaves it alone instead of showing a toast over
    // another.
    if (!_visible_on_top()) return;
    _toast(error_toast(msg));
  } else if (type == protocol::msg::FRIENDS_CHANGED) {
    // The push serves only as a signal; the full list is asked for again.
    _send(protocol::FriendsListRequest{}.to_json());
  } else if (type == protocol::msg::ROOM_CHAT) {
    _on_room_chat(msg);
  } else if (type == protocol::msg::ROOM_INVITE_STATUS) {
    _on_invite_status(msg);
  }
}

// --- Frame -------------------------------------------------------------------------

void FriendsScreen::process(double dt) {
  if (!_built) return;
  _poll_timer += dt;
  // The timer restarts from 0 even when _poll_friends() decides to send nothing, so a skipped poll
  // waits a full interval and is not caught up. Time beyond the limit is dropped, which keeps
  // polls at least FRIEND_POLL_S apart.
  if (_poll_timer >= FRIEND_POLL_S) {
    _poll_timer = 0;
    _poll_friends();
  }
}

void FriendsScreen::_poll_friends() {
  // Polls only on the top screen, online and without a table; a "friends changed" push asks for
  // the list regardless of these.
  if (_visible_on_top() && _online() && !in_table()) _send(protocol::FriendsListRequest{}.to_json());
}

}  // namespace zbk
