/*
 * Routes the social messages of signed-in players and carries out table chat, spectator chat and
 * paid gifts. handle finds the entry for the message type in one shared table; the chosen method
 * looks up the match and the sender's seat, runs its checks and stops at the first that fails.
 * State is written and messages go out only after the checks, so a refused line or gift starts no
 * waiting time. Times of chat lines are kept in the private rooms object, while gift times and the
 * latest gift for a seat are kept on the match.
 */
#include "server/lobby/table_social.h"

#include <QRandomGenerator>

#include "core/chat_catalog.h"
#include "core/gift_catalog.h"
#include "core/json_util.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/match_requests.h"
#include "protocol/messages.h"
#include "server/hub/admin_sync.h"
#include "server/hub/catalog_core.h"
#include "server/hub/conn.h"
#include "server/hub/server_cosmetics.h"
#include "server/lobby/private_rooms.h"
#include "server/match/match_host.h"
#include "server/match/server_match.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
// A sender without a line so far counts as having spoken this long before the start.
constexpr qint64 NEVER_MS = -100000;
}  // namespace

// The wiring is copied as plain pointers that this object does not own, so their targets must stay
// alive while it uses them.
TableSocial::TableSocial(Hub* hub, const Wiring& wiring)
    : random_bytes([](int n) {
        // Uninitialized leaves the buffer's contents undefined, so the loop has to write each of
        // the n bytes. The bound 256 is exclusive, which gives values from 0 to 255.
        QByteArray b(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i) b[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
        return b;
      }),
      _hub(hub),
      _w(wiring),
      _hooks(std::make_unique<TableSocialHooks>()) {}

TableSocial::~TableSocial() = default;

// Takes ownership of the hooks; null puts the default ones back, so code that uses _hooks needs no
// null test.
void TableSocial::set_hooks(std::unique_ptr<TableSocialHooks> hooks) {
  _hooks = hooks ? std::move(hooks) : std::make_unique<TableSocialHooks>();
}

qint64 TableSocial::_now() const {
  return _hub->clock()->monotonic_ms();
}

QString TableSocial::_nickname(const QString& player_id) const {
  const QJsonObject* p = _hub->store().find(player_id);
  return p ? p->value(QStringLiteral("nickname")).toString() : QString();
}

const std::vector<TypeHandler<TableSocial>>& TableSocial::_handlers() {
  using T = TableSocial;
  // Built once, on the first call, and read by both handles and handle, so a type the module
  // claims always has a handler. The lambdas capture nothing and get the object as an argument,
  // which lets a single static table serve any instance. The three friend actions share a method
  // that tells them apart by the type in the message.
  static const std::vector<TypeHandler<TableSocial>> table = {
      {msg::CHAT, [](T& s, Conn& c, const QJsonObject& m) { s._on_chat(c, m); }},
      {msg::GIFT, [](T& s, Conn& c, const QJsonObject& m) { s._on_gift(c, m); }},
      {msg::FRIENDS_LIST, [](T& s, Conn& c, const QJsonObject&) { s._on_friends_list(c); }},
      {msg::FRIEND_REQUEST, [](T& s, Conn& c, const QJsonObject& m) { s._on_friend_action(c, m); }},
      {msg::FRIEND_ACCEPT, [](T& s, Conn& c, const QJsonObject& m) { s._on_friend_action(c, m); }},
      {msg::FRIEND_DECLINE, [](T& s, Conn& c, const QJsonObject& m) { s._on_friend_action(c, m); }},
      {msg::FRIEND_INVITE, [](T& s, Conn& c, const QJsonObject& m) { s._on_friend_invite(c, m); }},
      {msg::PLAYER_INFO, [](T& s, Conn& c, const QJsonObject& m) { s._on_player_info(c, m); }},
      {msg::SPECTATORS_REQUEST, [](T& s, Conn& c, const QJsonObject& m) { s._on_spectators_request(c, m); }},
      {msg::SPECTATORS_TOGGLE, [](T& s, Conn& c, const QJsonObject& m) { s._on_spectators_toggle(c, m); }},
      {msg::WATCH_JOIN, [](T& s, Conn& c, const QJsonObject& m) { s._on_watch_join(c, m); }},
      {msg::WATCH_LEAVE,
       [](T& s, Conn& c, const QJsonObject&) {
         // Leaving is answered by the table's spectator list; with nothing watched there is none.
         if (!s._w.matches->watching.contains(c.player_id))
           s._hub->_error(c, INVALID_REQUEST);
         else
           s.watch_leave(c.player_id);
       }},
  };
  return table;
}

bool TableSocial::handles(const QString& type) const {
  return find_handler(_handlers(), type) != nullptr;
}

void TableSocial::handle(Conn& c, const QJsonObject& msg) {
  // This test comes before the lookup so that the handlers can use c.player_id without checking
  // that someone is signed in.
  if (c.player_id.isEmpty()) {
    _hub->_error(c, err::NOT_LOGGED_IN);
    return;
  }
  if (const auto* h = find_handler(_handlers(), msg.value(field::TYPE).toString())) h->run(*this, c, msg);
}

// ---------------------------------------------------------------- content checks

QString TableSocial::_content_refusal(const QString& named) const {
  // A link that is on but never answered leaves the server without the catalogue the client uses.
  if (_w.admin && _w.admin->enabled() && _w.admin->last_ok_unix() <= 0) return err::CATALOG_UNAVAILABLE;
  // A mismatch needs a name on both sides: when either the server or the request names no source,
  // the request passes.
  const QString known = _w.content ? _w.content->catalog_source : QString();
  if (!known.isEmpty() && !named.isEmpty() && known != named) return err::CATALOG_MISMATCH;
  return {};
}

bool TableSocial::_chat_too_fast(const QString& player_id) const {
  // One interval for table, spectator and room chat: the rooms keep the times.
  const qint64 last = _w.rooms->last_chat_ms.value(player_id, NEVER_MS);
  // With no stored time and the clock at 0 the gap is 0 - (-100000) = 100000 ms. The comparison is
  // strict, so a gap of exactly the minimum interval is accepted.
  return _now() - last < ChatCatalog::MIN_INTERVAL_MS;
}

// ---------------------------------------------------------------- chat

void TableSocial::_on_chat(Conn& c, const QJsonObject& msg) {
  const QString pid = c.player_id;
  const protocol::ChatRequest req = protocol::ChatRequest::from_json(msg);
  const QString match_id = req.match.id;
  ServerMatch* m = _w.matches->match(match_id);
  const int arm = m ? m->arm_of(pid) : -1;
  // Step 1. A spectator of the match speaks in the spectators' channel.
  if (m && arm < 0 && m->spectators.contains(pid)) {
    // Nothing below applies to a spectator: the catalogue source is not compared, and the
    // requested channel is ignored because the spectator path has just one.
    _spectator_chat(c, *m, req);
    return;
  }
  // Step 2. Only a seat speaks at the table.
  if (!m || arm < 0) {
    _hub->_error(c, err::NO_SUCH_MATCH, QString(), QJsonObject{{field::MATCH_ID, match_id}});
    return;
  }
  // Answers the sender alone and leaves the match untouched. It reads m->id, so it may only be
  // used after the test above has ruled out a null match.
  const auto refuse = [&](const QString& code) {
    _hub->_send(c, msg::make(msg::CHAT_ERROR, QJsonObject{{field::MATCH_ID, m->id}, {field::CODE, code}}));
  };
  // Step 3. Content checks.
  const QString content = _content_refusal(req.content_source);
  if (!content.isEmpty()) {
    refuse(content);
    return;
  }
  // Step 4. Validity of the line.
  const QString& kind = req.kind;
  const QJsonValue& id = req.id;
  const QJsonObject* profile = _hub->store().find(pid);
  if (!profile) return;
  if (kind == QLatin1String("emoji")) {
    // An id that is not a string becomes empty and then fails both ways to qualify: as a native
    // emoji visible to this profile, or as EMOJI art the profile owns.
    const QString emoji = id.isString() ? id.toString() : QString();
    const bool native = !emoji.isEmpty() && ServerCosmetics::native_ids(QStringLiteral("emoji")).contains(emoji) &&
                        _w.cosmetics->native_visible(*profile, QStringLiteral("emoji"), emoji);
    if (!native && !(!emoji.isEmpty() && _w.cosmetics->owns_art(*profile, emoji, QStringLiteral("EMOJI")))) {
      refuse(err::CONTENT_UNAVAILABLE);
      return;
    }
  } else if ((kind != QLatin1String("phrase") && kind != QLatin1String("text")) || !ChatCatalog::valid(kind, id)) {
    refuse(err::INVALID_MESSAGE);
    return;
  }
  // Step 5. The shared interval.
  if (_chat_too_fast(pid)) {
    refuse(err::TOO_FAST);
    return;
  }
  // Step 6. Channel and recipients.
  QString channel = req.channel;
  if (channel != QLatin1String("all") && channel != QLatin1String("team") && channel != QLatin1String("spectators"))
    channel = QStringLiteral("all");
  // Only free text stays in the spectators' channel. An emoji sent there becomes a line to all,
  // which step 9 still passes on to the spectators.
  if (channel == QLatin1String("spectators") && kind != QLatin1String("text")) channel = QStringLiteral("all");
  QStringList recipients;
  if (channel == QLatin1String("team")) {
    recipients.append(pid);
    if (m->mm->state().is_team_match()) {
      const QString partner = m->player_of(m->mm->state().partner_of(arm));
      if (!partner.isEmpty() && partner != pid) recipients.append(partner);
    }
    // One entry means no partner was found, as in a match without teams. The interval has not
    // started yet, so the sender can speak again at once on another channel.
    if (recipients.size() < 2) {
      refuse(err::NO_TEAM);
      return;
    }
  } else {
    recipients = m->human_players();
  }
  // Step 7. The interval starts; the line gets its final text.
  _w.rooms->last_chat_ms.insert(pid, _now());
  QJsonObject out{{field::MATCH_ID, m->id},
                  {field::ARM, arm},
                  {field::CHANNEL, channel},
                  {field::NAME, profile->value(QStringLiteral("nickname")).toString()},
                  {field::FROM_ID, pid}};
  // A quick phrase goes out as kind text, with its words looked up in the request's language and
  // its id alongside. The local kind still says phrase, so step 9 has to test preset.
  const bool preset = kind == QLatin1String("phrase");
  QString text;
  if (preset) {
    const qint64 phrase_id = json::to_i64(id);
    text = ChatCatalog::phrase(phrase_id, req.language);
    out.insert(field::KIND, QStringLiteral("text"));
    out.insert(field::PRESET, true);
    out.insert(field::PHRASE_ID, phrase_id);
  } else if (kind == QLatin1String("text")) {
    text = ChatCatalog::clean_text(id.toString());
    out.insert(field::KIND, kind);
  } else {
    text = id.toString();
    out.insert(field::KIND, kind);
  }
  out.insert(field::ID, text);
  // Step 8. The match log, then the players.
  m->mm->log(QStringLiteral("CHAT"), QJsonObject{{QStringLiteral("from"), arm},
                                                 {QStringLiteral("kind"), out.value(field::KIND)},
                                                 {QStringLiteral("id"), text},
                                                 {QStringLiteral("channel"), channel}});
  const QJsonObject line = msg::make(msg::CHAT, out);
  _hub->send_all(recipients, line);
  // Step 9. Spectators hear their own channel, and emojis and quick phrases said to all;
  // free text to all and every team line stay among the players.
  const bool to_spectators = channel == QLatin1String("spectators") ||
                             (channel == QLatin1String("all") && (kind == QLatin1String("emoji") || preset));
  if (to_spectators) {
    _hub->send_all(m->spectators.keys(), line);
  }
}

void TableSocial::_spectator_chat(Conn& c, ServerMatch& m, const protocol::ChatRequest& req) {
  const QString pid = c.player_id;
  const auto refuse = [&](const QString& code) {
    _hub->_send(c, msg::make(msg::CHAT_ERROR, QJsonObject{{field::MATCH_ID, m.id}, {field::CODE, code}}));
  };
  const QJsonValue& id = req.id;
  if (req.kind != QLatin1String("text") || !ChatCatalog::valid(QStringLiteral("text"), id)) {
    refuse(err::INVALID_MESSAGE);
    return;
  }
  if (_chat_too_fast(pid)) {
    refuse(err::TOO_FAST);
    return;
  }
  // Stored after the checks, so a refused line does not lengthen the wait. Seated chat reads the
  // same entry, and a player who goes from watching to a seat keeps the wait.
  _w.rooms->last_chat_ms.insert(pid, _now());
  const QString text = ChatCatalog::clean_text(id.toString());
  // There is no seat to name the speaker, so from is -1 and the player id is added in a field of
  // its own.
  m.mm->log(QStringLiteral("CHAT"), QJsonObject{{QStringLiteral("from"), -1},
                                                {QStringLiteral("kind"), QStringLiteral("text")},
                                                {QStringLiteral("id"), text},
                                                {QStringLiteral("channel"), QStringLiteral("spectators")},
                                                {QStringLiteral("spectator"), pid}});
  const QJsonObject line = msg::make(msg::CHAT, QJsonObject{{field::MATCH_ID, m.id},
                                                            {field::ARM, -1},
                                                            {field::KIND, QStringLiteral("text")},
                                                            {field::ID, text},
                                                            {field::CHANNEL, QStringLiteral("spectators")},
                                                            {field::NAME, _nickname(pid)},
                                                            {field::FROM_ID, pid}});
  QStringList to = m.human_players();
  to.append(m.spectators.keys());
  _hub->send_all(to, line);
}

// ---------------------------------------------------------------- gifts

void TableSocial::_on_gift(Conn& c, const QJsonObject& msg) {
  const QString pid = c.player_id;
  const protocol::GiftRequest req = protocol::GiftRequest::from_json(msg);
  const QString match_id = req.match.id;
  ServerMatch* m = _w.matches->match(match_id);
  const int arm = m ? m->arm_of(pid) : -1;
  // Step 1. Seat and content checks.
  if (!m || arm < 0) {
    _hub->_error(c, err::NO_SUCH_MATCH, QString(), QJsonObject{{field::MATCH_ID, match_id}});
    return;
  }
  const auto refuse = [&](const QString& code) {
    _hub->_send(c, msg::make(msg::GIFT_ERROR, QJsonObject{{field::MATCH_ID, m->id}, {field::CODE, code}}));
  };
  const QString content = _content_refusal(req.content_source);
  if (!content.isEmpty()) {
    refuse(content);
    return;
  }
  const QJsonObject* profile = _hub->store().find(pid);
  if (!profile) return;
  // Step 2. Price and target.
  const QString& gift = req.gift;
  // A negative price marks a gift the sender may not use. Native gifts and owned art cost the
  // same, so the two branches differ only in how the right to use it is shown.
  qint64 price = -1;
  if (!gift.isEmpty() && ServerCosmetics::native_ids(QStringLiteral("gift")).contains(gift) &&
      _w.cosmetics->native_visible(*profile, QStringLiteral("gift"), gift))
    price = GiftCatalog::PRICE;
  else if (!gift.isEmpty() && _w.cosmetics->owns_art(*profile, gift, QStringLiteral("GIFT")))
    price = GiftCatalog::PRICE;
  if (price < 0) {
    refuse(err::CONTENT_UNAVAILABLE);
    return;
  }
  const int to_arm = req.to_arm;
  if (!m->seats.contains(to_arm)) {
    refuse(err::INVALID_TARGET);
    return;
  }
  // Step 3. Interval and balance.
  const qint64 now = _now();
  // Gift times are held per player on the match, apart from the chat interval. A player with no
  // entry has no wait, so the first gift in each match passes this test.
  const auto last = m->gift_last.constFind(pid);
  if (last != m->gift_last.cend() && now - *last < GiftCatalog::MIN_INTERVAL_MS) {
    refuse(err::TOO_FAST);
    return;
  }
  if (json::i64(*profile, QStringLiteral("coins")) < price) {
    refuse(err::INSUFFICIENT_COINS);
    return;
  }
  // Step 4. The coins go, with their ledger row.
  ProfileEdit p = _hub->store().change(pid);
  // Read before the debit, since the new balance is worked out from it: 300 coins and a price of
  // 100 would give 200.
  const qint64 before = json::i64(p.profile(), QStringLiteral("coins"));
  // The random token gives each gift a reference of its own, so two equal gifts in a match can be
  // told apart. Any result but DONE returns without a commit.
  if (p.debit(Currency::COINS, price, QStringLiteral("gift"), QStringLiteral("gift:") + ServerStore::random_token(),
              QJsonObject{{field::MATCH_ID, m->id}, {QStringLiteral("item_id"), gift}}) != Money::DONE) {
    refuse(err::INSUFFICIENT_COINS);
    return;
  }
  // The payment is committed before the gift is recorded or shown, so nobody sees a gift that was
  // not paid for.
  p.commit();
  const qint64 balance = before - price;
  m->gift_last.insert(pid, now);
  // Step 5. The table's record, the match log and analytics.
  m->gifts.insert(QString::number(to_arm), gift);
  m->mm->log(QStringLiteral("GIFT"), QJsonObject{{QStringLiteral("from"), arm},
                                                 {QStringLiteral("to"), to_arm},
                                                 {QStringLiteral("gift"), gift},
                                                 {QStringLiteral("cost"), price}});
  _hub->_analytics(QStringLiteral("gift_sent"), QJsonObject{{field::MATCH_ID, m->id},
                                                            {field::PLAYER_ID, pid},
                                                            {QStringLiteral("gift"), gift},
                                                            {QStringLiteral("cost"), price},
                                                            {QStringLiteral("to_arm"), to_arm}});
  // Step 6. Everyone sees it; only the sender's copy carries its balance.
  const QJsonObject out = msg::make(
      msg::GIFT, QJsonObject{{field::MATCH_ID, m->id}, {field::FROM, arm}, {field::TO, to_arm}, {field::GIFT, gift}});
  for (const QString& r : m->human_players()) {
    // Each player gets a separate copy, so adding the balance leaves out unchanged for the others
    // and for the spectators.
    QJsonObject copy = out;
    if (r == pid) copy.insert(field::BALANCE, balance);
    _hub->send_to(r, copy);
  }
  _hub->send_all(m->spectators.keys(), out);
}

}  // namespace zbk::server
