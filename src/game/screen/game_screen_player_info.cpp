// The player information dialog, the players' collections and the seats'
// live cosmetics. Replies of the server arrive at any time, also after the
// dialog closed: every part of the dialog is held weakly and checked before use.
#include <QJsonArray>
#include <cmath>

#include "core/countries.h"
#include "core/economy_rules_config.h"
#include "game/screen/customize_cards.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_dialogs.h"
#include "game/screen/player_card.h"
#include "game/screen/player_directory.h"
#include "game/sources/local_match_source.h"
#include "game/sources/match_source.h"
#include "game/view/board_view.h"
#include "game/view/dice_tray.h"
#include "game/view/die_view.h"
#include "game/view/piece_view.h"
#include "kit/friend_button.h"
#include "kit/icon_button.h"
#include "kit/icons.h"
#include "kit/public_id.h"
#include "kit/ui_kit.h"
#include "protocol/messages.h"
#include "runtime/box_container.h"
#include "runtime/canvas.h"
#include "runtime/color.h"
#include "runtime/country_flags.h"
#include "runtime/grid_container.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "services/cosmetics_manager.h"
#include "services/player_connection.h"
#include "services/remote_content.h"
#include "services/server_link.h"
#include "services/settings.h"

namespace zbk {

namespace field = protocol::field;
using ui::UIKit;
using SkinCard = CustomizeScreen::SkinCard;

namespace {

// Reads each byte as one character, so it suits plain ASCII names. Text with accents goes through
// QStringLiteral instead, because a UTF-8 "ç" passed here would become two wrong characters.
QString key(const char* s) {
  return QString::fromLatin1(s);
}

// Marks an id that belongs to RemoteContent rather than to the built-in catalog. Lookups cut the
// prefix off and _collection_ids puts it back: "remote:abc" is looked up as "abc".
const QString REMOTE = QStringLiteral("remote:");
const QString DASH = QStringLiteral("—");

// A dialog part that still exists and is not on its way out.
template <typename T>
bool alive(const QPointer<T>& p) {
  if (!p) return false;
  // A QPointer turns null only when the object is destroyed, while a node given to queue_free
  // lives on for a while. The parents are walked too, so a row inside a closing dialog counts as
  // gone even when the row itself was not marked.
  for (const rt::Node* n = p.data(); n; n = n->parent())
    if (n->is_queued_for_deletion()) return false;
  return true;
}

rt::BoxContainer* body_of(rt::Control* dlg) {
  // The cast yields null when the "body" entry is absent or is not a box container. Both callers
  // use the result unchecked, so they rely on the modal having set it.
  return qobject_cast<rt::BoxContainer*>(dlg->get_meta(QStringLiteral("body")).value<QObject*>());
}

std::unique_ptr<rt::Label> muted_line(const QString& text, int size) {
  auto l = UIKit::label(text, size, UIKit::MUTED, std::nullopt, rt::HAlign::LEFT);
  l->set_autowrap(true);
  l->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  return l;
}

// The head row's portrait: the player's avatar in their skins, ringed in the seat's colour.
class InfoAvatar : public rt::Control {
 public:
  InfoAvatar(int avatar, QColor ring, QJsonObject skins) : _avatar(avatar), _ring(ring), _skins(std::move(skins)) {
    set_custom_minimum_size(QSizeF(110, 110));
    set_mouse_filter(MouseFilter::IGNORE);
  }
  QString kind() const override { return QStringLiteral("InfoAvatar"); }

 protected:
  // Radius 49, made smaller when the frame around it would leave the 110 px
  // box and cover the id row beside it.
  void draw(rt::Canvas& canvas) override {
    constexpr double radius = 49, half = 55;
    // The frame's extent is compared with half the box and the radius is scaled by the same ratio.
    // If frame_box gave 66, the radius would be 49 * 55 / 66, about 40.8; with 55 or less it stays
    // 49.
    const double framed = ui::Icons::frame_box(radius, false);
    const double r = framed > half ? radius * half / framed : radius;
    ui::Icons::draw_player_avatar(*this, canvas, _avatar, QPointF(half, half), r, _ring, _skins);
  }

 private:
  int _avatar;
  QColor _ring;
  QJsonObject _skins;
};

class InfoFlag : public rt::Control {
 public:
  explicit InfoFlag(QString code) : _code(std::move(code)) {
    set_custom_minimum_size(QSizeF(42, 28));
    // Keeps the flag at its own height when the row is taller; the drawing itself uses a fixed 42
    // by 28 rectangle and would not fill a stretched one.
    set_size_flags_vertical(SIZE_SHRINK_CENTER);
    set_mouse_filter(MouseFilter::IGNORE);
  }
  QString kind() const override { return QStringLiteral("InfoFlag"); }

 protected:
  void draw(rt::Canvas& canvas) override { rt::CountryFlags::draw_flag(canvas, _code, QRectF(0, 0, 42, 28)); }

 private:
  QString _code;
};

// Numbers lose their fraction towards zero, so 12.9 reads "12". Null, undefined, arrays and
// objects become the dash, which keeps "unknown" distinct from a real 0.
QString value_text(const QJsonValue& v) {
  if (v.isDouble()) return QString::number(static_cast<qint64>(std::trunc(v.toDouble())));
  if (v.isString()) return v.toString();
  if (v.isBool()) return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
  return DASH;
}

}  // namespace

// The order here is the order of the cards in the information dialog. The first text is the key
// used in the skins, in the server's collections and in the catalog calls, so it must match them;
// the second is only the title shown.
const QList<QPair<QString, QString>> GameScreen::INFO_SLOTS{
    {"dice", "DADOS"}, {"piece", "PEÇAS"}, {"board", "TABULEIROS"}, {"frame", "MOLDURAS"}, {"avatar", "AVATARES"}};

// ---- Texts ----

QJsonValue GameScreen::_full(const QJsonValue& value) {
  // A value that is not a number passes through untouched, so a missing amount still reaches
  // value_text as null and shows as a dash instead of as zero coins.
  if (!value.isDouble()) return value;
  return EconomyRulesConfig::full_coins(static_cast<int64_t>(std::trunc(value.toDouble())));
}

// Finds a name to show, with a fallback at each step. A remote item without a name, or with no
// RemoteContent to ask, gets "Personalizado"; a built-in one without a catalog entry or name shows
// its raw id.
QString GameScreen::_skin_name(const QString& slot, const QString& id) {
  if (id.startsWith(REMOTE)) {
    const RemoteContent* rc = RemoteContent::instance();
    const QJsonObject item = rc ? rc->get_item(id.mid(REMOTE.size())) : QJsonObject();
    const QString name = item.contains(key("name")) ? RemoteContent::text(item.value(key("name"))) : QString();
    return name.isEmpty() ? QStringLiteral("Personalizado") : name;
  }
  const QJsonObject entry = CustomizeScreen::catalog_entry(slot, id);
  const QString name = entry.value(key("name")).toString();
  return entry.isEmpty() || name.isEmpty() ? id : name;
}

QList<QPair<QString, QString>> GameScreen::_info_cells(const QJsonObject& st) {
  const auto value_or = [&st](const char* k, const QJsonValue& fallback) {
    // A key sent as null is treated like a key that is absent, so both get the fallback.
    const QJsonValue v = st.value(key(k));
    return v.isUndefined() || v.isNull() ? fallback : v;
  };
  // Without a fallback of its own a missing entry ends as a dash; "level" and "streak" pass a
  // number because they have a sensible starting value.
  const auto plain = [&](const char* k, const QJsonValue& fallback = QJsonValue()) {
    return value_text(value_or(k, fallback));
  };
  const double wins = value_or("wins", 0).toDouble();
  const double matches = value_or("matches", 0).toDouble();
  // The test on matches avoids a division by zero for a new player. The result is rounded to the
  // nearest whole: 2 wins in 3 matches give 66.67 and show 67.
  const int index = matches > 0 ? static_cast<int>(std::lround(100.0 * wins / matches)) : 0;
  // The pairs fill the two-column grid of _fill_info_rows row by row, so neighbours here stand
  // side by side: level beside subscription, earnings beside current coins. Inserting a single
  // pair shifts the pairs after it to the other column.
  return {
      {QStringLiteral("Nível"), plain("level", 1)},
      {QStringLiteral("Assinatura"), plain("subscription", DASH)},
      {QStringLiteral("Rendimentos totais"), value_text(_full(value_or("earnings", QJsonValue())))},
      {QStringLiteral("Moedas atuais"), value_text(_full(value_or("coins", QJsonValue())))},
      {QStringLiteral("ID do jogador"), plain("player_id")},
      {QStringLiteral("Liga atual"), plain("league", DASH)},
      {QStringLiteral("Jogos vencidos"),
       QStringLiteral("%1 de %2").arg(static_cast<qint64>(wins)).arg(static_cast<qint64>(matches))},
      {QStringLiteral("Vitórias da equipa"), plain("team_wins")},
      {QStringLiteral("Índice de vitórias"), QStringLiteral("%1 %").arg(index)},
      {QStringLiteral("Sequência de vitórias"), plain("streak", 0)},
      {QStringLiteral("Vitórias · 2 jogadores"), plain("wins_2p")},
      {QStringLiteral("Brasão do titã"), plain("titan")},
      {QStringLiteral("Vitórias · 4 jogadores"), plain("wins_4p")},
      {QStringLiteral("Capturas"), plain("kills")},
  };
}

// Builds the same kind of object as a server reply's statistics, so that _fill_info_rows can show
// a local player. Entries the training record lacks fall back in _info_cells.
QJsonObject GameScreen::_training_stats() const {
  const Settings* st = settings();
  QJsonObject out = st ? st->stats().training.to_dict() : QJsonObject();
  const qint64 matches = st ? st->stats().training.matches : 0;
  out.insert(key("player_id"), QStringLiteral("Treino local"));
  out.insert(key("coins"), st ? st->get_value(key("coins"), QJsonValue(0)) : QJsonValue(0));
  // Integer division gives one level for every five matches: 4 matches are level 1, 5 are level 2
  // and 12 are level 3.
  out.insert(key("level"), 1 + matches / 5);
  return out;
}

// ---- The player information dialog ----

PlayerDirectory* GameScreen::_players() {
  // A directory supplied with the services goes first. Otherwise one is built over the link on
  // first use and kept, so later calls reach the same object and the listener registered on it.
  // With neither the result is null, which callers must check.
  if (_services.players) return _services.players;
  if (!_services.link) return nullptr;
  if (!_link_players) _link_players = std::make_unique<LinkPlayerDirectory>(_services.link);
  return _link_players.get();
}

void GameScreen::_request_player_info(const QString& pid) {
  PlayerDirectory* players = _players();
  if (!players) return;
  // The listener is registered once per screen; adding it on each request would handle one reply
  // several times. The flag is set only after a directory was found, so a request made without one
  // does not block a later registration.
  if (!_info_listening) {
    _info_listening = true;
    players->listen_player_info(this, [this](const QJsonObject& msg) { _on_player_info_msg(msg); });
  }
  players->request_player_info(pid);
}

// Builds the dialog at once from what the match state knows, then asks the server for the rest.
// The reply comes back through _on_player_info_msg and fills the id row and the statistics area,
// which are remembered here for that purpose.
void GameScreen::_open_player_info(int arm) {
  // 1. A player at that seat.
  const PlayerData* p = state ? state->player_by_arm(arm) : nullptr;
  if (!p) return;
  // A copy, so that the rest of the method does not depend on a pointer into the match state while
  // popups close and requests go out.
  const PlayerData player = *p;
  // 2. The frame.
  _close_popups();
  // Seat and id together say whom the dialog shows. _show_player_reply compares the id with each
  // reply, and uses the seat to find out whether the player is a bot.
  _info_arm = arm;
  _info_pid = player.player_id;
  rt::Control* dlg = MatchDialogs::modal(overlay, player.name);
  dlg->set_name(key("player_info"));
  _register_popup(dlg);
  _info_dlg = dlg;
  rt::BoxContainer* body = body_of(dlg);
  PlayerDirectory* players = _players();
  const bool online = players && players->is_online();
  const bool spectating = is_spectating();
  // While spectating, _seat() is the watched seat, not one's own. Without the second test the
  // watched player would be shown with the viewer's own skins and stored statistics.
  const bool mine = arm == _seat() && !spectating;
  // 3. The head row: the portrait, then a column taking the rest.
  auto head = UIKit::hbox(12);
  head->add_child(std::make_unique<InfoAvatar>(player.avatar, CosmeticsManager::color_of(arm), player.skins));
  auto column = UIKit::vbox(6);
  column->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // 4. Flag and country.
  auto country = UIKit::hbox(10);
  if (!player.country.isEmpty() && !player.is_bot) country->add_child(std::make_unique<InfoFlag>(player.country));
  auto where = UIKit::label(player.is_bot ? QStringLiteral("Robô (IA)") : Countries::name_of(player.country), 24,
                            Qt::white, std::nullopt, rt::HAlign::LEFT);
  where->set_name(key("country_label"));
  country->add_child(std::move(where));
  column->add_child(std::move(country));
  // 5. The id row.
  auto id_row = UIKit::hbox(10);
  id_row->set_name(key("id_row"));
  // A player with an id starts with an empty row here; _show_info_id fills it when a reply brings
  // the public id.
  if (player.player_id.isEmpty())
    id_row->add_child(UIKit::label(QStringLiteral("Treino local"), 18, UIKit::GOLD, std::nullopt, rt::HAlign::LEFT));
  _info_id_row = column->add_child(std::move(id_row));
  // 7. Friend request.
  if (!mine && !player.is_bot && !player.player_id.isEmpty() && !spectating) {
    const bool friends = players && players->is_friend(player.player_id);
    auto b = UIKit::button(QString::fromLatin1(ui::IconButton::ICON_PREFIX) +
                               (friends ? QStringLiteral("JÁ É TEU AMIGO") : QStringLiteral("ADICIONAR AMIGO")),
                           UIKit::GREEN, 66, 22, friends ? key("people") : key("plus"));
    b->set_name(key("add_friend"));
    b->set_disabled(friends);
    ui::IconButton* btn = b.get();
    // The id is copied into the handler, which runs long after this method's local player is gone.
    // The plain button pointer is fine there, because the button itself sends the signal.
    const QString pid = player.player_id;
    connect(btn, &rt::BaseButton::pressed, this, [this, btn, pid] {
      if (PlayerDirectory* d = _players()) d->request_friend(pid);
      btn->set_text(QStringLiteral("PEDIDO DE AMIZADE ENVIADO"));
      btn->set_icon_name(QString());
      btn->set_disabled(true);
    });
    column->add_child(std::move(b));
  }
  head->add_child(std::move(column));
  body->add_child(std::move(head));
  // 8. The cosmetic cards.
  std::unique_ptr<rt::Container> cards_box;
  // One's own five cards are large and wrap into rows of three and two. Another player's stand in
  // a single row: five at 88 plus four gaps of 8 need at least 472 px.
  if (mine) {
    auto grid = std::make_unique<rt::GridContainer>();
    grid->set_columns(3);
    grid->add_theme_constant_override(key("h_separation"), 12);
    grid->add_theme_constant_override(key("v_separation"), 12);
    cards_box = std::move(grid);
  } else {
    cards_box = UIKit::hbox(8);
  }
  cards_box->set_name(key("cosmetics"));
  CosmeticsManager* cm = CosmeticsManager::instance();
  // Without a manager the object is empty and each slot but the avatar falls back to "classic".
  const QJsonObject my_skins = cm ? cm->my_skins() : QJsonObject();
  for (const auto& [slot, slot_title] : INFO_SLOTS) {
    QString id;
    if (mine) {
      id =
          slot == QLatin1String("avatar") ? SkinCard::selected_id(slot) : my_skins.value(slot).toString(key("classic"));
    } else if (slot == QLatin1String("avatar")) {
      // An avatar may be a skin id or just the player's number. With no skin entry the number
      // becomes the id, so avatar 7 is looked up as "7".
      id = player.skins.value(slot).toString();
      if (id.isEmpty()) id = QString::number(player.avatar);
    } else {
      id = player.skins.value(slot).toString(key("classic"));
    }
    auto card = std::make_unique<SkinCard>();
    card->set_name(QStringLiteral("slot_") + slot);
    card->category = slot;
    if (!mine && slot == QLatin1String("avatar")) card->photo_spec = player.skins.value(key("photo")).toString();
    card->skin_id = id;
    card->owner_selected_id = id;
    // A press on these cards opens the slot's collection; equipping happens from the cards of that
    // second dialog.
    card->collection_read_only = true;
    card->compact_profile = !mine;
    card->profile_slot = true;
    if (id.startsWith(REMOTE) && RemoteContent::instance())
      card->item = RemoteContent::instance()->get_item(id.mid(REMOTE.size()));
    card->title = slot_title;
    card->set_custom_minimum_size(mine ? QSizeF(170, 210) : QSizeF(88, 150));
    card->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    // The handler needs a string of its own: slot is a structured binding, which lambdas cannot
    // capture before C++20, and it refers to the loop's element.
    const QString s = slot;
    connect(card.get(), &rt::BaseButton::pressed, this, [this, arm, s] { _open_collection(arm, s); });
    cards_box->add_child(std::move(card));
  }
  body->add_child(std::move(cards_box));
  // 9. The statistics area.
  auto rows = UIKit::vbox(12);
  rows->set_name(key("info_rows"));
  rows->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  // add_child takes ownership and hands back a plain pointer. The dialog owns the area; the member
  // only observes it.
  _info_rows = body->add_child(std::move(rows));
  // Four cases, in this order: a bot gets a fixed line, a player with an id gets a waiting line
  // and a request, one's own seat without a connection gets the local training record, and another
  // player without one gets a notice.
  if (player.is_bot) {
    _info_rows->add_child(muted_line(QStringLiteral("Adversário de treino, sem estatísticas competitivas."), 20));
    // Asked for the public id alone: for a bot, _show_player_reply stops after filling the id row,
    // so the line above stays.
    if (!player.player_id.isEmpty() && is_network() && online) _request_player_info(player.player_id);
  } else if (!player.player_id.isEmpty() && online) {
    _info_rows->add_child(muted_line(QStringLiteral("A carregar estatísticas…"), 22));
    _request_player_info(player.player_id);
  } else if (mine) {
    _fill_info_rows(_training_stats());
  } else {
    _info_rows->add_child(muted_line(QStringLiteral("Sem ligação para consultar o perfil."), 22));
  }
  // 10. What another player's dialog offers at the bottom.
  if (mine) return;
  auto mute =
      UIKit::button(_muted_arms.value(arm) ? QStringLiteral("OUVIR") : QStringLiteral("MUDO"), UIKit::GREEN, 64, 24);
  mute->set_name(key("mute"));
  ui::IconButton* mute_btn = mute.get();
  connect(mute_btn, &rt::BaseButton::pressed, this, [this, arm, mute_btn] {
    // Muting is kept per seat, and a missing entry means audible. The button names what the next
    // press does, so it reads "OUVIR" while the seat is muted.
    if (_muted_arms.value(arm))
      _muted_arms.remove(arm);
    else
      _muted_arms.insert(arm, true);
    mute_btn->set_text(_muted_arms.value(arm) ? QStringLiteral("OUVIR") : QStringLiteral("MUDO"));
  });
  body->add_child(std::move(mute));
  const QString own_id = players ? players->own_player_id() : QString();
  // The earlier test compared seats, this one compares ids, so one's own account gets no friend
  // button even when it is met while spectating.
  if (!player.is_bot && !player.player_id.isEmpty() && is_network() && online && player.player_id != own_id) {
    auto small = ui::FriendButton::make(player.player_id, _services.account);
    small->set_name(key("friend_button"));
    _friend_btn = body->add_child(std::move(small));
  }
  if (!player.is_bot && !spectating && is_network()) {
    auto report = UIKit::button(QStringLiteral("DENUNCIAR"), UIKit::RED, 60, 22);
    report->set_name(key("report_player"));
    connect(report.get(), &rt::BaseButton::pressed, this, [this] { _open_report(); });
    body->add_child(std::move(report));
  }
}

// ---- Replies ----

void GameScreen::_on_player_info_msg(const QJsonObject& msg) {
  // 1. Only player information.
  if (msg.value(field::TYPE).toString() != protocol::msg::PLAYER_INFO) return;
  const QString pid = msg.value(field::PLAYER_ID).toString();
  const bool found = msg.value(field::FOUND).toBool();
  // 2. The collections, and a collection waiting for them. The "aguarda"
  // line is written after the statistics below, which would otherwise
  // empty it away when the reply is also the shown player's.
  QString open_slot;
  int open_arm = -1;
  bool write_wait = false;
  // A reply for an unknown player leaves the stored collections and any waiting request as they
  // were.
  if (found) {
    QHash<QString, QStringList> by_slot;
    const QJsonObject cols = msg.value(field::COLLECTIONS).toObject();
    for (auto it = cols.begin(); it != cols.end(); ++it) {
      QStringList ids;
      for (const QJsonValue& v : it.value().toArray()) ids << v.toString();
      by_slot.insert(it.key(), ids);
    }
    // Replaces all that was stored for this player. A slot absent from the reply is then absent
    // here too, and _collection_ids will ask again when it is opened.
    _collections.insert(pid, by_slot);
    if (!_pending_collection.isEmpty() && _pending_collection.value(key("pid")).toString() == pid) {
      // Copied and cleared before anything is opened, because opening a collection can itself
      // record a new waiting request, which a later clearing would wipe out.
      const QJsonObject pending = _pending_collection;
      _pending_collection = QJsonObject();
      const QString slot = pending.value(key("slot")).toString();
      // An empty list still counts as an answer and opens the collection with its "Nenhum item"
      // line. Only a slot missing from the reply leads to the waiting line.
      if (cols.contains(slot) && alive(_info_dlg)) {
        open_slot = slot;
        open_arm = pending.value(key("arm")).toInt(-1);
      } else {
        write_wait = true;
      }
    }
  }
  _show_player_reply(msg);
  // Opening comes last because _open_collection closes the other popups, including the dialog that
  // _show_player_reply fills. The ids were stored above, so the second attempt can find them
  // without another request.
  if (!open_slot.isEmpty()) {
    _open_collection(open_arm, open_slot);
  } else if (write_wait && alive(_info_rows)) {
    _info_rows->add_child(muted_line(QStringLiteral("Esta coleção aguarda atualização do servidor."), 20));
  }
}

// Fills the open dialog from one reply. It can run more than once for the same player, so it
// replaces the earlier rows instead of adding to them.
void GameScreen::_show_player_reply(const QJsonObject& msg) {
  const QString pid = msg.value(field::PLAYER_ID).toString();
  const bool found = msg.value(field::FOUND).toBool();
  // 3. Only the shown player, while the dialog is open.
  if (pid != _info_pid || !alive(_info_dlg) || !alive(_info_rows)) return;
  // 4. A computer player shows its public id only.
  const PlayerData* p = state ? state->player_by_arm(_info_arm) : nullptr;
  if (p && p->is_bot) {
    _show_info_id(msg.value(field::PUBLIC_ID).toString());
    return;
  }
  // 5. A fresh statistics area.
  const std::vector<rt::Node*> old_rows = _info_rows->children();
  for (rt::Node* n : old_rows) {
    if (auto* item = qobject_cast<rt::CanvasItem*>(n)) item->hide();
    n->queue_free();
  }
  if (!found) {
    _info_rows->add_child(muted_line(QStringLiteral("Perfil indisponível"), 22));
    return;
  }
  // 6-8. Friend button, badges, statistics and the public id.
  ui::FriendButton::apply(_friend_btn, msg);
  // Any code other than FOUNDING_PLAYER is shown as "CRIADOR OFICIAL", so a further kind of badge
  // needs a case of its own here.
  for (const QJsonValue& b : msg.value(field::BADGES).toArray()) {
    const QString text = b.toString() == QLatin1String("FOUNDING_PLAYER") ? QStringLiteral("JOGADOR FUNDADOR")
                                                                          : QStringLiteral("CRIADOR OFICIAL");
    _info_rows->add_child(UIKit::label(text, 22, UIKit::GOLD, std::nullopt, rt::HAlign::LEFT));
  }
  // Level and public id are sent beside the statistics, not inside them. They are merged in,
  // overwriting entries of the same name, because _info_cells reads a single object.
  QJsonObject stats = msg.value(field::STATS).toObject();
  stats.insert(key("level"), msg.contains(field::LEVEL) ? msg.value(field::LEVEL) : QJsonValue(1));
  const QString public_id = msg.value(field::PUBLIC_ID).toString();
  stats.insert(key("player_id"), public_id.isEmpty() ? DASH : public_id);
  _fill_info_rows(stats);
  _show_info_id(public_id);
}

void GameScreen::_show_info_id(const QString& public_id) {
  // An empty id leaves the row as it is, so a reply without one does not erase an id already
  // shown.
  if (public_id.isEmpty() || !alive(_info_id_row)) return;
  const std::vector<rt::Node*> old_id = _info_id_row->children();
  for (rt::Node* n : old_id) {
    if (auto* item = qobject_cast<rt::CanvasItem*>(n)) item->hide();
    n->queue_free();
  }
  auto label = UIKit::label(QStringLiteral("ID ") + public_id, 24, UIKit::GOLD, UIKit::bold_font(), rt::HAlign::LEFT);
  label->set_name(key("public_id"));
  _info_id_row->add_child(std::move(label));
  _info_id_row->add_child(ui::PublicId::copy_button(public_id, _services.account));
}

// Only appends. The area must be empty beforehand: it is new when _open_player_info calls this,
// and _show_player_reply clears it first.
void GameScreen::_fill_info_rows(const QJsonObject& stats) {
  if (!alive(_info_rows)) return;
  if (stats.value(key("metrics_partial")).toBool()) {
    _info_rows->add_child(muted_line(
        QStringLiteral("Vitórias por modo, equipa, capturas e rendimentos: apenas partidas com registo disponível."),
        18));
  }
  auto grid = std::make_unique<rt::GridContainer>();
  grid->set_name(key("stats_grid"));
  grid->set_columns(2);
  grid->add_theme_constant_override(key("h_separation"), 12);
  grid->add_theme_constant_override(key("v_separation"), 12);
  grid->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
  for (const auto& [caption, value] : _info_cells(stats)) {
    auto cell = UIKit::vbox(4);
    cell->set_size_flags_horizontal(rt::Control::SIZE_EXPAND_FILL);
    cell->add_child(UIKit::label(caption, 20, rt::parse_color("#edcde5"), std::nullopt, rt::HAlign::LEFT));
    auto panel = UIKit::panel(rt::parse_color("#410e3c"), 12, 9);
    auto v = UIKit::label(value, 24, Qt::white, UIKit::bold_font(), rt::HAlign::LEFT);
    v->set_name(key("value"));
    v->set_meta(key("caption"), caption);
    // The least width together with clipping and the ellipsis lets a long value be cut short
    // instead of widening its column.
    v->set_custom_minimum_size(QSizeF(140, 0));
    v->set_clip_text(true);
    v->set_ellipsis(true);
    panel->add_child(std::move(v));
    cell->add_child(std::move(panel));
    grid->add_child(std::move(cell));
  }
  _info_rows->add_child(std::move(grid));
}

// ---- Collections ----

std::optional<QStringList> GameScreen::_collection_ids(int arm, const QString& slot) {
  const PlayerData* p = state ? state->player_by_arm(arm) : nullptr;
  // No value means "not available now", either because the seat is empty or because the server was
  // asked. An empty list means the collection is known and holds nothing; callers must keep the
  // two apart.
  if (!p) return std::nullopt;
  const bool mine = arm == _seat() && !is_spectating();
  QStringList ids;
  // Bots have no collection on the server, so they show the visible built-in catalog, as one's own
  // seat does. Only one's own seat adds the remote items it owns.
  if (mine || p->is_bot) {
    const CosmeticsManager* cm = CosmeticsManager::instance();
    for (const auto& [id, entry] : CustomizeScreen::collection_catalog(slot))
      if (!cm || cm->native_visible(slot, id)) ids << id;
    if (mine) {
      if (const RemoteContent* rc = RemoteContent::instance()) {
        for (const QJsonValue& v : rc->items_of(CustomizeScreen::collection_category(slot))) {
          const QString id = v.toObject().value(key("id")).toString();
          // The prefix goes back on so that naming, drawing and equipping recognise the id as
          // remote content.
          if (!id.isEmpty() && rc->is_owned(id)) ids << REMOTE + id;
        }
      }
    }
    return ids;
  }
  const auto got = _collections.constFind(p->player_id);
  if (got != _collections.constEnd() && got->contains(slot)) return got->value(slot);
  // There is one waiting place, so a newer request replaces an older one and only the last slot
  // asked for opens by itself. It is recorded before the request goes out, so that the reply finds
  // it however soon it comes.
  _pending_collection = QJsonObject{{"pid", p->player_id}, {"arm", arm}, {"slot", slot}};
  _request_player_info(p->player_id);
  return std::nullopt;
}

void GameScreen::_open_collection(int arm, const QString& slot) {
  // 1-2. The ids, or a request for them.
  const PlayerData* p = state ? state->player_by_arm(arm) : nullptr;
  if (!p) return;
  const QString name = p->name;
  // Settled before any popup closes. While the ids are still awaited the information dialog has to
  // stay open, since _on_player_info_msg opens the collection only if that dialog is alive.
  const std::optional<QStringList> ids = _collection_ids(arm, slot);
  if (!ids) return;
  // 3. The frame.
  QString slot_title = slot;
  for (const auto& [s, t] : INFO_SLOTS)
    if (s == slot) slot_title = t;
  _close_popups();
  rt::Control* dlg = MatchDialogs::modal(overlay, slot_title + QStringLiteral(" · ") + name);
  dlg->set_name(key("collection"));
  dlg->set_meta(key("design_stage"), key("match_collection"));
  _register_popup(dlg);
  _collection_dlg = dlg;
  rt::BoxContainer* body = body_of(dlg);
  // 4. The hint, or the empty line.
  auto hint = UIKit::label(QStringLiteral("Seleciona os itens que também tens. O olho amplia o tabuleiro."), 20,
                           UIKit::GOLD, std::nullopt, rt::HAlign::LEFT);
  hint->set_autowrap(true);
  body->add_child(std::move(hint));
  if (ids->isEmpty()) body->add_child(muted_line(QStringLiteral("Nenhum item nesta coleção."), 22));
  // 5. The cards.
  auto grid = std::make_unique<rt::GridContainer>();
  grid->set_name(key("collection_grid"));
  grid->set_columns(2);
  grid->add_theme_constant_override(key("h_separation"), 14);
  grid->add_theme_constant_override(key("v_separation"), 14);
  const bool spectating = is_spectating();
  for (const QString& id : *ids) {
    auto card = std::make_unique<SkinCard>();
    card->set_name(QStringLiteral("item_") + id);
    card->category = slot;
    card->skin_id = id;
    // Judged for the viewer, not for the owner of the collection: in another player's list, the
    // items the viewer can use too may be equipped. Spectators can equip nothing.
    card->collection_read_only = spectating || !CustomizeScreen::can_use_skin(slot, id);
    card->title = _skin_name(slot, id);
    if (id.startsWith(REMOTE) && RemoteContent::instance())
      card->item = RemoteContent::instance()->get_item(id.mid(REMOTE.size()));
    card->set_custom_minimum_size(QSizeF(180, 220));
    SkinCard* c = card.get();
    connect(c, &rt::BaseButton::pressed, this, [this, c, slot, id] {
      const bool read_only = c->collection_read_only;
      // The preview keeps the action and may call it after the screen is gone, so the action holds
      // a weak pointer and tests it instead of capturing this.
      const QPointer<GameScreen> self(this);
      const auto equip = [self, slot, id] {
        if (!self) return;
        if (CosmeticsManager* cm = CosmeticsManager::instance()) cm->select(slot, id);
        self->_own_cosmetics_changed();
      };
      // Dice can be looked at even when they cannot be used; the preview then receives an empty
      // action. Read-only avatars do nothing when pressed, and the remaining slots are equipped
      // directly without a preview.
      if (slot == QLatin1String("dice")) {
        CustomizeScreen::preview_dice(overlay, id, c->title, read_only ? CustomizeScreen::UseAction() : equip);
      } else if (slot == QLatin1String("avatar")) {
        if (read_only) return;
        const auto use_avatar = [self, id] {
          if (!self) return;
          // The two kinds of avatar are stored in different places. A remote one is selected as a
          // skin; a built-in one is a number in the settings, "7" becoming 7, with the skin entry
          // reset alongside and the profile sent.
          if (id.startsWith(REMOTE)) {
            if (CosmeticsManager* cm = CosmeticsManager::instance()) cm->select(key("avatar"), id);
          } else if (Settings* st = self->settings()) {
            st->set_value(key("skin_avatar"), QString());
            st->set_value(key("avatar"), id.toInt());
            if (self->_services.account) self->_services.account->send_profile();
          }
          self->_own_cosmetics_changed();
        };
        CustomizeScreen::preview_avatar(overlay, id, c->title, use_avatar, QString(), c->portrait_half());
      } else if (!read_only) {
        equip();
      }
    });
    grid->add_child(std::move(card));
  }
  body->add_child(std::move(grid));
}

// ---- Live cosmetics ----

void GameScreen::_own_cosmetics_changed_soon() {
  // Joins several changes into one refresh. The flag drops before the refresh runs, so a change
  // raised during it schedules another one. The screen may have left the tree by then, hence the
  // second test.
  if (_cosmetics_pending) return;
  _cosmetics_pending = true;
  call_deferred([this] {
    _cosmetics_pending = false;
    if (is_inside_tree()) _own_cosmetics_changed();
  });
}

void GameScreen::_own_cosmetics_changed() {
  if (!state) return;
  cosmetics_refreshes += 1;
  for (auto it = cards.begin(); it != cards.end(); ++it) {
    const PlayerData* p = state->player_by_arm(it.key());
    // Skins remembered for a seat take precedence over those in the state, which serve only seats
    // without an entry.
    if (p) _apply_player_cosmetics(it.key(), _cosmetics_by_arm.value(it.key(), p->skins));
  }
  if (board_view) board_view->_on_asset_ready();
  // Spectators stop after the redraw. The seat below would be the watched player's, and the
  // viewer's own avatar and skins would be written onto it.
  if (is_spectating()) return;
  const int arm = _seat();
  PlayerData* me = state->player_by_arm(arm);
  if (!me) return;
  const Settings* st = settings();
  const int avatar = st ? st->get_value(key("avatar"), me->avatar).toInt() : me->avatar;
  me->avatar = avatar;
  // Must come before the skins are applied below, because _apply_player_cosmetics reads this entry
  // when it rewrites the waiting batches; the other way round they would carry the previous
  // avatar.
  _avatars_by_arm.insert(arm, avatar);
  if (PlayerCard* c = cards.value(arm)) {
    c->avatar = avatar;
    c->queue_redraw();
  }
  const CosmeticsManager* cm = CosmeticsManager::instance();
  const QJsonObject skins = cm ? cm->my_skins() : me->skins;
  _apply_player_cosmetics(arm, skins);
  // A match on the device: later batches come from the source's own state.
  if (qobject_cast<LocalMatchSource*>(source)) {
    if (GameState* own = source->get_state()) {
      if (PlayerData* sp = own->player_by_arm(arm)) {
        sp->skins = skins;
        sp->avatar = avatar;
      }
    }
  }
}

void GameScreen::_apply_player_cosmetics(int arm) {
  const PlayerData* p = state ? state->player_by_arm(arm) : nullptr;
  if (p) _apply_player_cosmetics(arm, _cosmetics_by_arm.value(arm, p->skins));
}

// The one place where a seat's skins change. Memory, state, waiting batches and views are updated
// together, so that no later step brings the former look back.
void GameScreen::_apply_player_cosmetics(int arm, const QJsonObject& skins) {
  // 1-2. Remembered for the seat and taken by the state (QJsonObject copies are deep).
  PlayerData* p = state ? state->player_by_arm(arm) : nullptr;
  if (!p) return;
  _cosmetics_by_arm.insert(arm, skins);
  p->skins = skins;
  const int avatar = _avatars_by_arm.value(arm, p->avatar);
  // 3. The waiting batches carry the change.
  for (auto& [events, dict] : queue) {
    // Qt returns the array and each entry as copies, so a changed entry is put back into the array
    // and the array back into the batch; editing the copies alone would have no effect.
    QJsonArray players = dict.value(key("players")).toArray();
    bool changed = false;
    for (qsizetype i = 0; i < players.size(); ++i) {
      QJsonObject entry = players.at(i).toObject();
      // An entry without a seat counts as -1. A default of 0 would mistake it for the player at
      // seat 0.
      if (entry.value(key("arm")).toInt(-1) != arm) continue;
      entry.insert(key("skins"), skins);
      entry.insert(key("avatar"), avatar);
      players.replace(i, entry);
      changed = true;
    }
    if (changed) dict.insert(key("players"), players);
  }
  // 4. The seat card and its dice.
  const QString dice = skins.value(key("dice")).toString(key("classic"));
  if (PlayerCard* c = cards.value(arm)) {
    c->skins = skins;
    for (DieView* d : c->pool_views()) {
      // The skin is handed to the view as a meta value, and the redraw is requested explicitly so
      // that the die is painted again with it. The pieces below are treated the same way.
      d->set_meta(key("player_skin"), dice);
      d->queue_redraw();
    }
    c->queue_redraw();
  }
  // 5. The seat's pieces.
  const QString piece = skins.value(key("piece")).toString(key("classic"));
  for (PieceView* pv : pieces) {
    if (pv->arm() != arm) continue;
    pv->set_meta(key("player_skin"), piece);
    pv->queue_redraw();
  }
  // 6. The tray follows the watched seat.
  if (tray) {
    // While playing, this method leaves the tray's skin alone and only redraws it. When
    // spectating, a change at any seat but the watched one must not alter the dice shown there.
    if (is_spectating() && arm == _seat()) tray->set_player_skin(dice);
    tray->queue_redraw();
  }
}

}  // namespace zbk
