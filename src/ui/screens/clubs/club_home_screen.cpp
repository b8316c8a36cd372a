/*
 * Shows one club from a single JSON object, `club`, and turns presses into club requests. The
 * parts around the list are built once on first entering the tree; redraw() then refills the list
 * for the current tab from `club`. Requests don't touch `club` themselves: the answer comes back
 * through on_message(), which replaces the object or appends a pushed line to it and redraws.
 * Confirmations and the access settings open as dialogs over the screen, and their buttons send
 * through the same path.
 */
#include "ui/screens/clubs/club_home_screen.h"

#include <QDateTime>
#include <QJsonArray>

#include "core/club_rules.h"
#include "core/countries.h"
#include "core/economy_rules_config.h"
#include "core/json_util.h"
#include "core/text_util.h"
#include "kit/dialogs.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/lobby_style.h"
#include "kit/safe_layout.h"
#include "kit/ui_kit.h"
#include "net/network_manager.h"
#include "protocol/competition_requests.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "runtime/canvas.h"
#include "runtime/check_button.h"
#include "runtime/color.h"
#include "runtime/panel_container.h"
#include "runtime/scroll_container.h"
#include "services/game_config.h"
#include "ui/screens/ranking/weekly_ranking_screen.h"
#include "ui/shell/app.h"

namespace zbk {

namespace {

using ui::UIKit;
namespace field = protocol::field;
namespace msg = protocol::msg;

const QColor LIGHT_GREEN(0x9b, 0xf0, 0xb8);
// Upper bound of a club's entry minimums, applied both when the dialog is filled and when it is
// saved. It has ten digits, which is the length the fields accept.
constexpr qint64 CRITERION_MAX = 1000000000;

// A feed icon beside a bubble's head.
class BubbleIcon : public rt::Control {
 public:
  explicit BubbleIcon(QString icon) : _icon(std::move(icon)) {
    set_custom_minimum_size(QSizeF(30, 30));
    set_mouse_filter(MouseFilter::IGNORE);
  }
  void draw(rt::Canvas& canvas) override {
    ui::Icons::draw(*this, canvas, _icon, QPointF(size().width() / 2, size().height() / 2), 26, UIKit::GOLD);
  }

 private:
  QString _icon;
};

// A label for text that comes from players: automatic translation is off, so a nickname that
// happens to equal a translatable caption stays as typed. It wraps by default; callers that need a
// single line turn wrapping off again.
std::unique_ptr<rt::Label> plain(const QString& text, int size, const QColor& color, bool bold = false,
                                 rt::HAlign align = rt::HAlign::LEFT) {
  auto l = UIKit::label(text, size, color, bold ? std::optional<QFont>(UIKit::bold_font()) : std::nullopt, align);
  l->set_autowrap(true);
  l->set_auto_translate(false);
  return l;
}

}  // namespace

// --- Pure rules --------------------------------------------------------------------

std::unique_ptr<RankRow> ClubHomeScreen::member_row(const QJsonObject& m, int position, PlayerConnection* connection) {
  // Without a connection passed in, the shared one decides which row is the player's own.
  PlayerConnection* n = connection ? connection : NetworkManager::instance();
  const QString id = json::str(m, field::ID);
  QString nickname = json::str(m, field::NICKNAME);
  // The star goes on the local copy of the nickname that feeds the row; the member object keeps
  // the bare name, which the removal dialog uses.
  if (json::str(m, field::ROLE) == QLatin1String(OWNER_ROLE)) nickname += QStringLiteral("  ★");
  const QJsonObject row{{field::POSITION, position},
                        {field::PLAYER_ID, id},
                        {field::NICKNAME, nickname},
                        {field::AVATAR, json::integer(m, field::AVATAR, 0)},
                        {field::SKINS, json::obj(m, field::SKINS)},
                        {field::COUNTRY, json::str(m, field::COUNTRY)},
                        {field::EARNINGS, static_cast<qint64>(json::i64(m, field::WEEKLY))},
                        {field::LEVEL, json::integer(m, field::LEVEL, 1)}};
  // The empty check matters: with no account id yet, a member entry lacking an id would otherwise
  // compare equal and be highlighted.
  const bool own = n && !id.isEmpty() && id == n->account_id();
  auto r = std::make_unique<RankRow>(row, own);
  r->set_name(QStringLiteral("MemberRow"));
  r->set_custom_minimum_size(QSizeF(0, MEMBER_ROW_HEIGHT));
  return r;
}

// Kinds not named here fall through to the star, so an entry of an unfamiliar kind still gets an
// icon.
QString ClubHomeScreen::feed_icon(const QString& kind) {
  if (kind == QLatin1String("join")) return QStringLiteral("plus");
  if (kind == QLatin1String("win")) return QStringLiteral("coin");
  if (kind == QLatin1String("podium")) return QStringLiteral("trophy");
  if (kind == QLatin1String("purchase")) return QStringLiteral("palette");
  return QStringLiteral("star");
}

QString ClubHomeScreen::bubble_time(double t, double offset_hours) {
  // The offset is added to the seconds and the sum is read as UTC, so the device's own time zone
  // plays no part. For t = 0 and an offset of 1 hour, 3600 seconds give "01/01 01:00".
  const qint64 at = static_cast<qint64>(t + offset_hours * 3600.0);
  const QDateTime d = QDateTime::fromSecsSinceEpoch(at, Qt::UTC);
  return QStringLiteral("%1/%2 %3:%4")
      .arg(d.date().day(), 2, 10, QLatin1Char('0'))
      .arg(d.date().month(), 2, 10, QLatin1Char('0'))
      .arg(d.time().hour(), 2, 10, QLatin1Char('0'))
      .arg(d.time().minute(), 2, 10, QLatin1Char('0'));
}

// --- Services ----------------------------------------------------------------------

ClubHomeScreen::ClubHomeScreen() {
  set_name(QStringLiteral("ClubHomeScreen"));
}

ClubHomeScreen::~ClubHomeScreen() = default;

// A connection set in the services takes precedence over the shared instance. The result can be
// null, so callers check it.
PlayerConnection* ClubHomeScreen::_net() const {
  return services.connection ? services.connection : NetworkManager::instance();
}

QString ClubHomeScreen::_own_id() const {
  PlayerConnection* n = _net();
  return n ? n->account_id() : QString();
}

// The function set from outside wins, then the configured value; 1 hour is used both when the key
// is absent and when there is no configuration.
double ClubHomeScreen::_offset() const {
  if (utc_offset) return utc_offset();
  GameConfig* cfg = GameConfig::instance();
  return cfg ? cfg->f(QString::fromLatin1(OFFSET_KEY), 1.0) : 1.0;
}

// Gives false also when there is no connection at all.
bool ClubHomeScreen::_send(protocol::ClubsRequest r) {
  // Offline the connection refuses it: nothing is sent and nothing changes.
  PlayerConnection* n = _net();
  return n && n->send(r.to_json());
}

// The order must match the captions in _build(), because the segmented control pairs the two lists
// by position. The owner's extra tab therefore comes last in both.
QStringList ClubHomeScreen::tab_keys() const {
  QStringList keys{QStringLiteral("feed"), QStringLiteral("chat"), QStringLiteral("members")};
  if (_owner) keys << QStringLiteral("requests");
  return keys;
}

// --- Build -------------------------------------------------------------------------

void ClubHomeScreen::enter_tree() {
  ui::Screen::enter_tree();
  // Entering the tree again keeps the parts already built, so neither the widgets nor the message
  // listener are set up twice.
  if (_built) return;
  _built = true;
  _build();
}

void ClubHomeScreen::_build() {
  // The owner's tab is decided once, here.
  _owner = !_own_id().isEmpty() && json::str(club, field::OWNER) == _own_id();
  const QString name = json::str(club, field::NAME);
  rt::BoxContainer* column = build_frame(name.isEmpty() ? QStringLiteral("CLUBE") : name.toUpper());
  // The title is normally the club's own name, which must not pass through translation.
  if (header_title) header_title->set_auto_translate(false);
  // 1. The head line.
  auto head = UIKit::label(QString(), 22, UIKit::GOLD, UIKit::bold_font());
  head->set_autowrap(true);
  _head = column->add_child(std::move(head));
  // 2. The tabs.
  QStringList captions{QStringLiteral("CONQUISTAS"), QStringLiteral("CHAT"), QStringLiteral("MEMBROS")};
  // Added under the same condition as "requests" in tab_keys(), keeping captions and values
  // equally long.
  if (_owner) captions << QStringLiteral("PEDIDOS");
  QVariantList values;
  for (const QString& k : tab_keys()) values << k;
  // The current `tab` is handed in as the selection, so an opener that sets it beforehand gets
  // that tab marked and, through redraw() below, shown.
  auto tabs = UIKit::segmented(
      captions, values, tab, [this](const QVariant& v) { set_tab(v.toString()); }, static_cast<int>(TAB_HEIGHT));
  tabs->set_name(QStringLiteral("ClubTabs"));
  _tabs = column->add_child(std::move(tabs));
  // 3. The content.
  _content = ui::SafeLayout::list_box(column, 240, 10);
  _content->set_name(QStringLiteral("ClubContent"));
  // 4. The chat row, on the chat tab only.
  auto chat = UIKit::hbox(12);
  auto field_edit = std::make_unique<rt::LineEdit>();
  field_edit->set_name(QStringLiteral("ClubChatField"));
  field_edit->set_placeholder(QString::fromUtf8(CHAT_PLACEHOLDER));
  field_edit->set_max_length(CHAT_MAX);
  field_edit->set_custom_minimum_size(QSizeF(0, 64));
  field_edit->set_size_flags_horizontal(SIZE_EXPAND_FILL);
  field_edit->add_theme_font_size_override(QStringLiteral("font_size"), 22);
  // Submitting from the keyboard and pressing ENVIAR end in the same method.
  connect(field_edit.get(), &rt::TextInput::text_submitted, this, [this](const QString&) { send_chat(); });
  _chat_field = chat->add_child(std::move(field_edit));
  auto send = UIKit::button(QStringLiteral("ENVIAR"), UIKit::GREEN, 64, 22);
  send->set_custom_minimum_size(QSizeF(160, 64));
  connect(send.get(), &rt::BaseButton::pressed, this, &ClubHomeScreen::send_chat);
  chat->add_child(std::move(send));
  _chat_row = column->add_child(std::move(chat));
  // 5. Access for the owner, and leaving.
  if (_owner) {
    auto access = UIKit::button(QStringLiteral("ACESSO E CRITÉRIOS"), UIKit::BLUE, 64, 22);
    connect(access.get(), &rt::BaseButton::pressed, this, [this] { open_access(); });
    column->add_child(std::move(access));
  }
  auto leave = UIKit::button(QStringLiteral("SAIR DO CLUBE"), UIKit::RED, 64, 22);
  connect(leave.get(), &rt::BaseButton::pressed, this, [this] { open_leave(); });
  column->add_child(std::move(leave));
  // 6. Draw, then ask for the list.
  if (PlayerConnection* n = _net()) n->listen(this, [this](const QJsonObject& m) { on_message(m); });
  // Draws what the opener supplied right away, so the screen isn't blank while the list request is
  // under way or when it can't be sent.
  redraw();
  _send(protocol::ClubsRequest::of(QStringLiteral("list")));
}

// Stores the key without checking it; redraw() treats a key it doesn't know as the feed. Called
// before the screen is built, it still takes effect, since _build() reads `tab`.
void ClubHomeScreen::set_tab(const QString& t) {
  tab = t;
  redraw();
}

// --- Messages ----------------------------------------------------------------------

void ClubHomeScreen::on_message(const QJsonObject& m) {
  const QString type = m.value(field::TYPE).toString();
  if (type == msg::CLUBS) {
    // A reply without the flag counts as accepted.
    if (!json::boolean(m, field::OK, true)) {
      const QString text = json::str(m, field::MESSAGE);
      const QString shown = text.isEmpty() ? QStringLiteral("Pedido recusado.") : text;
      // The coloured toast belongs to App; another kind of shell gets the plain one.
      if (auto* a = dynamic_cast<App*>(app)) {
        a->toast(shown, UIKit::RED);
      } else if (app) {
        app->toast(shown);
      }
    }
    // A refusal doesn't end the handling: the club carried by the reply is read either way, and
    // its absence closes the screen in both cases.
    const QJsonObject mine = json::obj(m, field::MINE);
    if (mine.isEmpty()) {
      // Out of the club: this screen goes, wherever it sits; what is above stays.
      if (app) app->close(this);
      return;
    }
    // The whole object is replaced, including the chat and feed lines appended by earlier pushes,
    // so the reply's own lists are what is shown from here on.
    club = mine;
    redraw();
    return;
  }
  const bool chat = type == msg::CLUB_CHAT;
  if (!chat && type != msg::CLUB_FEED) return;
  // Only this club's lines.
  if (json::str(m, field::CODE) != json::str(club, field::CODE)) return;
  // Both pushes share the steps below and differ just in which list of `club` they extend.
  const QString key = chat ? field::CHAT : field::FEED;
  QJsonArray lines = json::arr(club, key);
  lines.append(json::obj(m, field::ENTRY));
  // json::arr gives a separate array value, so the longer one has to be put back into `club`;
  // without this the new line would be lost.
  club.insert(key, lines);
  // A line for a tab that isn't showing is only stored; set_tab() redraws from `club` and brings
  // it up later.
  if ((chat && tab == QLatin1String("chat")) || (!chat && tab == QLatin1String("feed"))) redraw();
}

// --- Drawing -----------------------------------------------------------------------

void ClubHomeScreen::_line(const QString& text) {
  auto l = UIKit::label(text, 22, UIKit::MUTED);
  l->set_autowrap(true);
  _content->add_child(std::move(l));
}

// Rebuilds the content from `club` and `tab`, so it can be called after a change to either. Before
// _build() has made the content box it does nothing.
void ClubHomeScreen::redraw() {
  if (!_content) return;
  for (rt::Node* c : _content->children()) c->queue_free();
  if (_head) {
    // The weekly sum is read as a 64-bit number and formatted as coins, while rank and count are
    // plain integers that show 0 when absent.
    _head->set_text(QStringLiteral("%1.º no ranking dos clubes · %2/%3 membros · %4 moedas esta semana")
                        .arg(json::integer(club, field::RANK, 0))
                        .arg(json::integer(club, field::COUNT, 0))
                        .arg(ClubRules::MAX_MEMBERS)
                        .arg(EconomyRulesConfig::format_coins(json::i64(club, field::WEEKLY))));
  }
  // The row sits outside the content box and is merely hidden, so a half-typed message survives
  // both a tab change and a redraw caused by an incoming line.
  if (_chat_row) _chat_row->set_visible(tab == QLatin1String("chat"));
  if (tab == QLatin1String("chat")) {
    _bubbles(field::CHAT, false);
  } else if (tab == QLatin1String("members")) {
    _members();
  } else if (tab == QLatin1String("requests")) {
    _requests();
  } else {
    _bubbles(field::FEED, true);
  }
}

// Draws either list of lines; the key also decides the look. Feed entries get an icon and a gold
// name, chat entries a cream name, with the player's own lines marked.
void ClubHomeScreen::_bubbles(const QString& key, bool newest_first) {
  const bool feed = key == field::FEED;
  const QJsonArray lines = json::arr(club, key);
  if (lines.isEmpty()) {
    _line(QString::fromUtf8(feed ? FEED_EMPTY : CHAT_EMPTY));
    return;
  }
  const QString own = _own_id();
  const double offset = _offset();
  for (qsizetype k = 0; k < lines.size(); ++k) {
    // The stored order is oldest first, as pushes append at the end. With three lines and
    // newest_first, k = 0, 1, 2 reads indexes 2, 1, 0.
    const QJsonObject e = lines.at(newest_first ? lines.size() - 1 - k : k).toObject();
    auto panel = UIKit::panel(rt::rgba(1, 1, 1, 0.07), 18, 14);
    panel->set_name(feed ? QStringLiteral("FeedBubble") : QStringLiteral("ChatBubble"));
    auto box = UIKit::vbox(4);
    auto top = UIKit::hbox(10);
    QString name = json::str(e, field::NICK);
    QColor name_color = feed ? UIKit::GOLD : ui::LobbyStyle::CREAM;
    if (feed) {
      top->add_child(std::make_unique<BubbleIcon>(feed_icon(json::str(e, field::KIND))));
    } else if (!own.isEmpty() && json::str(e, field::PID) == own) {
      // Replaces the player's own nickname. The match is by account id, not by name, so another
      // member with the same nickname isn't mistaken for the player.
      name = QStringLiteral("Tu");
      name_color = LIGHT_GREEN;
    }
    // The head is one line: the name cut, the time whole.
    auto who = plain(name, 22, name_color, true);
    who->set_autowrap(false);
    who->set_clip_text(true);
    // The name takes the width the time leaves over, which pushes the time to the right edge and
    // makes a long name clip instead of squeezing it.
    who->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    top->add_child(std::move(who));
    auto when = plain(bubble_time(json::real(e, field::T), offset), 18, UIKit::MUTED, false, rt::HAlign::RIGHT);
    when->set_autowrap(false);
    top->add_child(std::move(when));
    box->add_child(std::move(top));
    box->add_child(plain(json::str(e, field::TEXT), 22, UIKit::TEXT));
    panel->add_child(std::move(box));
    _content->add_child(std::move(panel));
  }
  // The chat reads from its end.
  if (!feed) {
    // The scroll is put off until after this call, when the bubbles just added can count towards
    // the list's height. The screen may be gone by then, so the box is held by a guarded pointer
    // and checked first.
    QPointer<rt::BoxContainer> content = _content;
    call_deferred([content] {
      if (!content) return;
      // Looks upwards for the nearest scroll container, so this code doesn't depend on how many
      // layers list_box puts around the content.
      for (rt::Node* n = content->parent(); n; n = n->parent()) {
        if (auto* s = qobject_cast<rt::ScrollContainer*>(n)) {
          // A position far beyond any real list height, meant to land on the last line.
          s->set_scroll_vertical(1e9);
          break;
        }
      }
    });
  }
}

// Numbers the members from 1 in the order the club object lists them; nothing is sorted here.
void ClubHomeScreen::_members() {
  const QString own = _own_id();
  int position = 1;
  for (const QJsonValue& v : json::arr(club, field::MEMBERS)) {
    const QJsonObject m = v.toObject();
    _content->add_child(member_row(m, position++, _net()));
    // The owner removes every other member, never themself.
    if (_owner && json::str(m, field::ID) != own) {
      auto remove =
          UIKit::button(QStringLiteral("Remover %1").arg(json::str(m, field::NICKNAME)), UIKit::PANEL_LIGHT, 52, 20);
      remove->set_name(QStringLiteral("RemoveMember"));
      remove->set_auto_translate(false);
      // The member is captured by value, because `club` may be replaced by a reply before the
      // button is pressed.
      connect(remove.get(), &rt::BaseButton::pressed, this, [this, m] { open_removal(m); });
      _content->add_child(std::move(remove));
    }
  }
}

// Lists the pending requests with a button to accept and one to refuse. Neither removes the row
// itself: it goes when a reply brings a club whose request list no longer holds it.
void ClubHomeScreen::_requests() {
  const QJsonArray requests = json::arr(club, field::REQUESTS);
  if (requests.isEmpty()) {
    _line(QString::fromUtf8(REQUESTS_EMPTY));
    return;
  }
  for (const QJsonValue& v : requests) {
    const QJsonObject r = v.toObject();
    const QString id = json::str(r, field::ID);
    auto row = UIKit::hbox(10);
    // The nickname is player text, hence plain(); the country code is turned into a name for
    // display.
    auto who = plain(
        json::str(r, field::NICKNAME) + QStringLiteral("  ·  ") + Countries::name_of(json::str(r, field::COUNTRY)), 22,
        UIKit::TEXT);
    who->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    row->add_child(std::move(who));
    auto ok = UIKit::button(QStringLiteral("ACEITAR"), UIKit::GREEN, 60, 20);
    // Only the id is kept for the press, which is all the request needs besides its action. The
    // inner `r` is the request and hides the JSON entry of the same name.
    connect(ok.get(), &rt::BaseButton::pressed, this, [this, id] {
      protocol::ClubsRequest r = protocol::ClubsRequest::of(QStringLiteral("approve"));
      r.player_id = id;
      _send(r);
    });
    row->add_child(std::move(ok));
    auto no = UIKit::button(QStringLiteral("RECUSAR"), UIKit::RED, 60, 20);
    connect(no.get(), &rt::BaseButton::pressed, this, [this, id] {
      protocol::ClubsRequest r = protocol::ClubsRequest::of(QStringLiteral("reject"));
      r.player_id = id;
      _send(r);
    });
    row->add_child(std::move(no));
    _content->add_child(std::move(row));
  }
}

// --- Actions -----------------------------------------------------------------------

void ClubHomeScreen::send_chat() {
  // The field doesn't exist until the screen is built, and the guarded pointer also turns null
  // once it is destroyed.
  if (!_chat_field) return;
  const QString text = _chat_field->text().trimmed();
  if (text.isEmpty()) return;
  protocol::ClubsRequest r = protocol::ClubsRequest::of(QStringLiteral("chat"));
  // Cut after trimming, so spaces around the message don't use up the limit at this step. The
  // message isn't added to the chat here; it appears when it comes back as a push or in a reply.
  r.text = text::left(text, CHAT_MAX);
  _send(r);
  _chat_field->set_text(QString());
}

// Asks before leaving and returns the dialog. Confirming closes just the dialog; the screen itself
// goes when a reply arrives without an own club.
rt::Control* ClubHomeScreen::open_leave() {
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("SAIR DO CLUBE?"), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto yes = UIKit::button(QStringLiteral("SIM, SAIR"), UIKit::RED, 68, 24);
  connect(yes.get(), &rt::BaseButton::pressed, this, [this, dim] {
    _send(protocol::ClubsRequest::of(QStringLiteral("leave")));
    ui::Dialogs::close(dim);
  });
  body->add_child(std::move(yes));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 22);
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(cancel));
  // Called once the buttons are in, so the dialog is fitted to its full content.
  ui::Dialogs::fit(dim);
  return dim;
}

// Asks the owner to confirm removing a member. The member list stays as it is until a reply brings
// the new one.
rt::Control* ClubHomeScreen::open_removal(const QJsonObject& member) {
  rt::Control* dim =
      ui::Dialogs::modal(this, QStringLiteral("REMOVER %1?").arg(json::str(member, field::NICKNAME).toUpper()), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  // The title is expected as the body's first child. It contains a nickname, so translation is
  // turned off; the cast skips this if that child is not a label.
  if (auto* title = qobject_cast<rt::Label*>(body->child(0))) title->set_auto_translate(false);
  // Copied out because the handler runs long after this call, when the `member` reference may no
  // longer be valid.
  const QString id = json::str(member, field::ID);
  auto yes = UIKit::button(QStringLiteral("REMOVER DO CLUBE"), UIKit::RED, 68, 24);
  connect(yes.get(), &rt::BaseButton::pressed, this, [this, dim, id] {
    protocol::ClubsRequest r = protocol::ClubsRequest::of(QStringLiteral("kick"));
    r.player_id = id;
    _send(r);
    ui::Dialogs::close(dim);
  });
  body->add_child(std::move(yes));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 22);
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(cancel));
  ui::Dialogs::fit(dim);
  return dim;
}

// Edits whether the club is public and its four entry minimums, starting from the values in
// `club`. Nothing is stored until GUARDAR sends them, and `club` changes only with the reply.
rt::Control* ClubHomeScreen::open_access() {
  rt::Control* dim = ui::Dialogs::modal(this, QStringLiteral("ACESSO AO CLUBE"), true);
  rt::BoxContainer* body = ui::Dialogs::body_of(dim);
  auto toggle = UIKit::toggle(QStringLiteral("Público (entrada direta)"), json::boolean(club, field::PUBLIC));
  // The handler below runs later, so the toggle is held by a guarded pointer.
  QPointer<rt::CheckButton> public_toggle = body->add_child(std::move(toggle));
  auto note = UIKit::label(QStringLiteral("Desativado: privado, com aprovação do dono."), 20, UIKit::MUTED);
  note->set_autowrap(true);
  body->add_child(std::move(note));
  // Whole numbers 0 to 1 000 000 000, read whole: minimums beyond 32 bits stay right.
  const QJsonObject criteria = json::obj(club, field::CRITERIA);
  // The order is a contract with the save handler, which reads the fields by index: 0 coins, 1
  // level, 2 matches, 3 wins. Moving a row means changing the indexes there too.
  const QList<QPair<QString, QString>> rows{{field::COINS, QStringLiteral("Moedas mínimas")},
                                            {field::LEVEL, QStringLiteral("Nível mínimo")},
                                            {field::MATCHES, QStringLiteral("Partidas mínimas")},
                                            {field::WINS, QStringLiteral("Vitórias mínimas")}};
  // Shared with the save handler, which needs the list after this method has returned.
  auto fields = std::make_shared<QList<QPointer<rt::LineEdit>>>();
  for (const auto& [key, label] : rows) {
    auto line = UIKit::hbox(12);
    auto l = UIKit::label(label, 22, UIKit::TEXT, std::nullopt, rt::HAlign::LEFT);
    l->set_size_flags_horizontal(SIZE_EXPAND_FILL);
    line->add_child(std::move(l));
    auto edit = std::make_unique<rt::LineEdit>();
    edit->set_name(QStringLiteral("Criterion_") + key);
    edit->set_keyboard_hint(rt::TextInput::KeyboardHint::DIGITS);
    // Ten digits are enough for the largest minimum, but also allow 9999999999, which is brought
    // down to the limit on saving.
    edit->set_max_length(10);
    // A missing minimum is shown as 0, and a stored value outside the range is shown as its
    // nearest bound.
    edit->set_text(QString::number(std::clamp<qint64>(json::i64(criteria, key), 0, CRITERION_MAX)));
    edit->set_custom_minimum_size(QSizeF(220, 60));
    fields->append(line->add_child(std::move(edit)));
    body->add_child(std::move(line));
  }
  auto save = UIKit::button(QStringLiteral("GUARDAR"), UIKit::GREEN, 68, 24);
  connect(save.get(), &rt::BaseButton::pressed, this, [this, dim, public_toggle, fields] {
    // Reads one field as a whole number within the range. Text that doesn't parse, such as an
    // empty field, gives 0; " 250 " gives 250, "-5" gives 0 and "9999999999" gives 1000000000.
    const auto value = [&](int i) {
      const QPointer<rt::LineEdit>& f = fields->at(i);
      bool ok = false;
      const qint64 v = f ? f->text().trimmed().toLongLong(&ok) : 0;
      return ok ? std::clamp<qint64>(v, 0, CRITERION_MAX) : 0;
    };
    protocol::ClubsRequest r = protocol::ClubsRequest::of(QStringLiteral("settings"));
    // If the toggle no longer exists, the club is sent as private.
    r.is_public = public_toggle && public_toggle->is_pressed();
    // Filled by position, in the order of `rows` above. Access and all four minimums travel
    // together in one request, including those the owner left unchanged.
    r.criteria = protocol::ClubCriteriaFields{value(0), value(1), value(2), value(3)};
    _send(r);
    ui::Dialogs::close(dim);
  });
  body->add_child(std::move(save));
  auto cancel = UIKit::button(QStringLiteral("CANCELAR"), UIKit::PANEL_LIGHT, 64, 22);
  connect(cancel.get(), &rt::BaseButton::pressed, this, [dim] { ui::Dialogs::close(dim); });
  body->add_child(std::move(cancel));
  ui::Dialogs::fit(dim);
  return dim;
}

}  // namespace zbk
