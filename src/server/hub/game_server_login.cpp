// The hello handshake, the profile update and the version warnings of the hub.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "core/player_skins.h"
#include "core/text_util.h"
#include "server/hub/game_server.h"
#include "server/hub/player_clock.h"
#include "server/hub/social_ticket.h"

namespace zbk::server {

namespace {
const QString T_HELLO = QStringLiteral("hello");
const QString T_PING = QStringLiteral("ping");
const QString SOCIAL_USED_FILE = QStringLiteral("social_tickets_used.json");

// Compares the first three parts as numbers, with missing or unreadable parts as 0: "0.5" passes,
// while "0.4.9" fails because 9 is below 27. The result decides which error code a client is sent,
// since older ones get "client_outdated" in place of the more specific codes.
bool at_least_0_4_27(const QString& version) {
  QStringList parts = version.split(QLatin1Char('.'));
  int v[3] = {0, 0, 0};
  for (int i = 0; i < 3 && i < parts.size(); ++i) v[i] = parts[i].trimmed().toInt();
  return std::make_tuple(v[0], v[1], v[2]) >= std::make_tuple(0, 4, 27);
}
}  // namespace

// The first part that differs decides, compared as a number and not as text, so "0.10.0" is
// accepted for a minimum of "0.9.5". Equal versions pass, missing parts count as 0, and parts
// after the third are ignored.
bool GameServer::_version_ok(const QString& v, const QString& min_v) {
  const QStringList a = v.split(QLatin1Char('.'));
  const QStringList b = min_v.split(QLatin1Char('.'));
  for (int i = 0; i < 3; ++i) {
    const qint64 x = i < a.size() ? a[i].trimmed().toLongLong() : 0;
    const qint64 y = i < b.size() ? b[i].trimmed().toLongLong() : 0;
    if (x != y) return x > y;
  }
  return true;
}

// ---------------------------------------------------------------- hello

void GameServer::_fair_incident_row(const QString& kind, const QJsonObject& msg, const QString& version) {
  // The row names the installation and not a player, because a hello can be refused before any
  // player is known.
  store->append_jsonl(QStringLiteral("fairplay/incidents.jsonl"),
                      QJsonObject{{QStringLiteral("ts"), _clock->unix_time()},
                                  {QStringLiteral("kind"), kind},
                                  {QStringLiteral("install_id"), msg.value(QStringLiteral("install_id")).toString()},
                                  {QStringLiteral("client_version"), version}});
}

// Tests and records in one step: the first call for a ticket id returns false and marks it used,
// and later calls return true. Call it once per ticket and only after the ticket has been
// verified, or an invalid one would be recorded as well.
bool GameServer::_social_seen(const QString& jti, qint64 exp, double now) {
  // Used ticket ids outlive a restart, so a captured ticket cannot be replayed after one.
  const QString path = store->dir() + QLatin1Char('/') + SOCIAL_USED_FILE;
  // The file is read only while the map in memory is empty, which covers the first call after a
  // start. From then on the map leads and the file follows it.
  if (_social_used.isEmpty()) {
    QByteArray bytes;
    QJsonObject saved;
    if (read_file(path, &bytes) && json::parse_object(bytes, &saved))
      for (auto it = saved.begin(); it != saved.end(); ++it) _social_used.insert(it.key(), json::to_i64(it.value()));
  }
  // Dropping expired ids keeps the map and its file small. An id with exp 1000 is still held at
  // 1000 and goes once now is past it. This is sound only if expired tickets are refused before
  // the call.
  for (auto it = _social_used.begin(); it != _social_used.end();) {
    if (static_cast<double>(it.value()) < now)
      it = _social_used.erase(it);
    else
      ++it;
  }
  if (_social_used.contains(jti)) return true;
  _social_used.insert(jti, exp);
  QJsonObject out;
  for (auto it = _social_used.cbegin(); it != _social_used.cend(); ++it) out.insert(it.key(), it.value());
  // Saved before the login goes on, so the ticket stays spent even when a later step refuses the
  // login.
  ServerStore::atomic_json(path, out);
  return false;
}

// Runs in three stages: checks that can refuse the hello, changes to the player's record and the
// connection tables, then a commit whose result decides between the welcome and a rollback. The
// numbered steps depend on their order, since pid may be cleared, switched to another account or
// created on the way, and later steps use whatever it is by then.
void GameServer::_on_hello(Conn& c, const QJsonObject& msg) {
  // 1
  if (!c.player_id.isEmpty()) {
    _error(c, QStringLiteral("already_authenticated"));
    return;
  }
  // 2
  const QString version = msg.contains(QStringLiteral("client_version"))
                              ? msg.value(QStringLiteral("client_version")).toString()
                              : QStringLiteral("0");
  // The protocol number must match exactly, while the version only has to reach the configured
  // minimum. A hello without client_version counts as "0", which fails against the default minimum
  // of 0.1.0.
  if (json::integer(msg, QStringLiteral("v"), 0) != PROTOCOL_VERSION ||
      !_version_ok(version, config.text(QStringLiteral("min_client_version"), QStringLiteral("0.1.0")))) {
    _error(c, QStringLiteral("client_outdated"), QStringLiteral("Atualiza o jogo para jogar online."));
    _fair_incident_row(QStringLiteral("client_incompatible"), msg, version);
    return;
  }
  // 3
  const QString given_id = msg.value(QStringLiteral("player_id")).toString();
  const QString given_token = msg.value(QStringLiteral("token")).toString();
  const QString ticket = msg.value(QStringLiteral("social_ticket")).toString();
  // An empty pid is not an error yet: step 9 decides whether the hello may create a guest or has
  // to be refused.
  QString pid = store->authenticate(given_id, given_token);
  QString token = pid.isEmpty() ? QString() : given_token;
  // 4
  const int ttl = config.integer(QStringLiteral("guest_ttl_days"), 3);
  // Tells step 9 that the credentials in this hello were valid but belonged to an expired guest,
  // so a new account may be created and given a notice about it.
  bool guest_expired = false;
  const qint64 now_s = static_cast<qint64>(_clock->unix_time());
  // A guest who brings a social ticket is spared, because step 8 needs the signed-in account to
  // link it. A seated guest is spared too, so an account is not expired in the middle of a game.
  if (!pid.isEmpty() && ticket.isEmpty() && ServerStore::guest_inactive(*store->find(pid), now_s, ttl) &&
      !player_seated(pid)) {
    store->expire_guest(pid, now_s);
    _log(QStringLiteral("guest_expired"));
    pid.clear();
    token.clear();
    guest_expired = true;
  }
  // 5
  c.client_version = msg.value(QStringLiteral("client_version")).toString();
  // 6
  const VersionGate gate = admin->version_gate(pid.isEmpty() ? QJsonObject() : *store->find(pid), c.client_version);
  // The gate is asked with the player's record, or an empty one when there is no player, so it has
  // to come after authentication. An empty version is not gated here.
  if (!gate.ok && !c.client_version.isEmpty()) {
    _error(c, at_least_0_4_27(c.client_version) ? gate.code : QStringLiteral("client_outdated"), gate.message);
    _fair_incident_row(QStringLiteral("client_retired"), msg, c.client_version);
    _close(c, 1008, QStringLiteral("version retired"));
    return;
  }
  // A failed login commit puts the record back as it was before this login changed it.
  QJsonObject before_login = pid.isEmpty() ? QJsonObject() : *store->find(pid);
  // 7
  if (!pid.isEmpty()) {
    // A linked account that wears a photo but has no account_photos gets that photo filed under
    // its first social account. _update_skins accepts photos from that list, so the player can
    // take the photo off and choose it again later.
    const QJsonObject* p = store->find(pid);
    const QJsonObject social = p->value(QStringLiteral("social_accounts")).toObject();
    const QString photo = p->value(QStringLiteral("skins")).toObject().value(QStringLiteral("photo")).toString();
    if (!social.isEmpty() && p->value(QStringLiteral("account_photos")).toObject().isEmpty() &&
        PlayerSkins::is_photo(photo)) {
      QJsonObject* e = store->edit(pid);
      e->insert(QStringLiteral("account_photos"), QJsonObject{{social.begin().key(), photo}});
      store->mark_dirty();
    }
  }
  // 8
  if (!ticket.isEmpty()) {
    // A ticket only works on top of a valid session, and not while the player is seated, because
    // the login may move this connection to a different account.
    if (pid.isEmpty() || player_seated(pid)) {
      _error(c, QStringLiteral("social_login_unavailable"));
      _close(c, 1000);
      return;
    }
    const double now = _clock->unix_time();
    const SocialTicketClaim claim = SocialTicket::verify(ticket, admin->key(), pid, now);
    // The order matters: _social_seen records the id it is given, so it must run only for a claim
    // that is already valid.
    if (!claim.valid() || _social_seen(claim.jti, claim.exp, now)) {
      _error(c, QStringLiteral("social_login_invalid"));
      _close(c, 1000);
      return;
    }
    QJsonObject target_before;
    const QString target = store->social_account(pid, claim, &target_before);
    if (target.isEmpty()) {
      _error(c, QStringLiteral("social_login_unavailable"));
      _close(c, 1000);
      return;
    }
    // When the ticket leads to another account, the rollback record, the token and pid have to
    // switch together. With pid alone changed, a failed commit would write one player's old record
    // over the other's.
    if (target != pid) {
      // Only digests of login secrets are stored: this device gets a secret of its own, and the
      // account's other devices keep theirs.
      before_login = target_before;
      token = store->add_device_token(target);
      pid = target;
    }
  }
  // 9
  bool created = false;
  if (pid.isEmpty()) {
    // Credentials that were sent but not recognised are refused, so that a player with a damaged
    // session is not quietly given an empty new account. The exceptions are a guest that expired
    // just above and an id known to be deleted, which both go on to a new guest.
    if ((!given_id.isEmpty() || !given_token.isEmpty()) && !guest_expired && !store->was_deleted(given_id)) {
      _error(c, QStringLiteral("invalid_session"),
             QStringLiteral("Nao foi possivel recuperar a sessao. Entra pela tua conta."));
      _close(c, 1008, QStringLiteral("invalid session"));
      return;
    }
    const QString install = msg.value(QStringLiteral("install_id")).toString().trimmed();
    if (install.isEmpty() || text::length(install) > 128) {
      _error(c, QStringLiteral("invalid_installation"));
      _close(c, 1000);
      return;
    }
    // An installation may own one guest at a time. If its owner no longer exists or is no longer a
    // guest, a new guest is allowed.
    const QString owner = store->installation_owner(install);
    if (!owner.isEmpty() && store->find(owner) && ServerStore::is_guest(*store->find(owner))) {
      _error(c, QStringLiteral("guest_already_exists"),
             QStringLiteral("Esta instalacao ja tem uma conta. Recupera o acesso pela conta vinculada."));
      _close(c, 1000);
      return;
    }
    const int64_t now_ms = _clock->monotonic_ms();
    // Each origin has a window of one hour that starts with its first attempt and is not extended
    // by later ones. The sweep covers all origins, so entries of those that never return are
    // removed as well.
    for (auto it = _guest_attempts.begin(); it != _guest_attempts.end();) {
      if (now_ms - it->start_ms > 3600000)
        it = _guest_attempts.erase(it);
      else
        ++it;
    }
    if (!_guest_attempts.contains(c.origin)) _guest_attempts.insert(c.origin, GuestWindow{now_ms, 0});
    const bool local = c.origin == QStringLiteral("127.0.0.1") || c.origin == QStringLiteral("::1") ||
                       c.origin == QStringLiteral("local");
    GuestWindow& w = _guest_attempts[c.origin];
    // An origin gets 20 new guests per window, so the 21st is refused, while local origins get
    // 200. The size limit guards memory: once the table holds 10000 origins, this one included,
    // guest creation is refused for everyone until windows run out.
    if (w.count >= (local ? 200 : 20) || _guest_attempts.size() >= 10000) {
      _error(c, QStringLiteral("guest_rate_limited"));
      _close(c, 1000);
      return;
    }
    w.count += 1;
    // create_profile fills in token, which the welcome later hands to the client as its login
    // secret.
    const QJsonObject p = store->create_profile(install, msg.value(QStringLiteral("nickname")).toString(),
                                                json::integer(msg, QStringLiteral("avatar"), 0),
                                                msg.value(QStringLiteral("country")).toString(), &token);
    pid = p.value(QStringLiteral("player_id")).toString();
    QJsonObject* e = store->edit(pid);
    e->insert(QStringLiteral("country_confirmed"),
              msg.value(QStringLiteral("country_source")).toString() == QStringLiteral("sim"));
    if (guest_expired) {
      // Stored in the record first, then picked up with any other notices in step 16 and sent with
      // the welcome.
      e->insert(QStringLiteral("notices"),
                QJsonArray{QStringLiteral("A tua conta de visitante expirou (mais de %1 dias sem entrar). Foi criada "
                                          "uma conta nova. Liga a conta Google ou o teu e-mail no Perfil para não "
                                          "perderes o progresso.")
                               .arg(ttl)});
    }
    _log(QStringLiteral("player_created"));
    created = true;
  }
  // 10, 11
  if (!created && ticket.isEmpty()) {
    // Only a returning player without a ticket is updated from the hello. A new account has just
    // received these values, and after a social login the device's nickname and avatar must not
    // replace those of the account.
    QJsonObject* p = store->edit(pid);
    if (!json::boolean(*p, QStringLiteral("test_account"))) {
      const QString nick = msg.contains(QStringLiteral("nickname")) ? msg.value(QStringLiteral("nickname")).toString()
                                                                    : p->value(QStringLiteral("nickname")).toString();
      const int avatar = json::integer(msg, QStringLiteral("avatar"), json::integer(*p, QStringLiteral("avatar")));
      // The cached competitive data is invalidated before the record changes, and only when the
      // hello differs from what is stored.
      if (nick != p->value(QStringLiteral("nickname")).toString() ||
          avatar != json::integer(*p, QStringLiteral("avatar"))) {
        if (store->competitive()) store->competitive()->invalidate_player(pid);
      }
      p->insert(QStringLiteral("nickname"), ServerStore::sanitize_nick(nick));
      // The avatar number is kept within 0 to 11, so a request for 14 is stored as 11.
      p->insert(QStringLiteral("avatar"), std::clamp(avatar, 0, 11));
    }
  }
  if (ticket.isEmpty()) _update_skins(*store->edit(pid), msg);
  // 12
  if (json::boolean(*store->find(pid), QStringLiteral("banned"))) {
    // Checked on the final pid, so a banned account reached through a social ticket is refused as
    // well. It comes before the takeover, so a refused login does not close the player's other
    // connection.
    _error(c, QStringLiteral("banned"), QStringLiteral("Conta suspensa por violação de Fair Play."));
    _close(c, 1000);
    return;
  }
  // 13
  {
    QJsonObject* p = store->edit(pid);
    p->insert(QStringLiteral("last_seen"), now_s);
    set_utc_offset(*p, msg.value(QStringLiteral("utc_offset")), now_s);
  }
  store->daily_refill(pid);
  // 14
  bool took_over = false;
  // A player has one connection at a time and the newest wins. The old one loses its player_id
  // before it is closed, so that its close does not count as this player leaving.
  if (const int old = conn_of_player.value(pid, -1); old != -1 && old != c.id) {
    if (Conn* prev = conn(old)) {
      prev->player_id.clear();
      _close(*prev, 1000);
      took_over = true;
    }
  }
  // 15
  c.player_id = pid;
  // The map and c.player_id must agree, so refuse undoes both. They are set before the commit is
  // on disk, which is why login_unconfirmed holds back further messages below.
  conn_of_player.insert(pid, c.id);
  // 16
  QJsonObject* p = store->edit(pid);
  // The notices are copied for the welcome and cleared in the same commit, so they are delivered
  // once. If the commit fails for an existing player, restoring before_login brings them back.
  const QJsonArray notices = p->value(QStringLiteral("notices")).toArray();
  p->insert(QStringLiteral("notices"), QJsonArray());
  store->mark_dirty();
  // 17
  QJsonObject state = store->competitive_state();
  // True only means that the commit was accepted. Whether it reached the disk is known in
  // after_commit, so a failure can show up at either point and both lead to refuse.
  const bool committed = store->commit_competitive(QJsonObject{{pid, *p}}, state,
                                                   QJsonObject{{QStringLiteral("id"), QStringLiteral("profile-") + pid},
                                                               {QStringLiteral("kind"), QStringLiteral("profile")}});
  // The failure path of the commit, now or once the writer reports it lost.
  auto refuse = [this, pid, created, before_login, took_over](int conn_id) {
    // The captures are copies and the connection is passed as an id, because this can run after
    // _on_hello has returned and the Conn is gone.
    if (created) {
      // Left in place, the half-made guest would lock its installation out.
      store->remove_profile(pid);
    } else {
      *store->edit(pid) = before_login;
    }
    // A newer login may own the entry by now: if the player moved from connection 5 to 9, a late
    // refusal for 5 must leave 9 in place.
    if (conn_of_player.value(pid, -1) == conn_id) conn_of_player.remove(pid);
    // The older connection no longer closes as this player's: modules hear of the leave now.
    if (took_over)
      for (ServerModule* m : _modules) m->player_disconnected(pid);
    Conn* cc = conn(conn_id);
    if (!cc) return;
    cc->login_unconfirmed = false;
    // Cleared before the close, so the connection does not end as a signed-in player.
    cc->player_id.clear();
    _error(*cc, QStringLiteral("storage_unavailable"));
    _close(*cc, 1011, QStringLiteral("storage unavailable"));
  };
  if (!committed) {
    refuse(c.id);
    return;
  }
  // 18-20 wait until the commit is on disk: the welcome must never run ahead of it.
  c.login_unconfirmed = true;
  const QString platform = msg.value(QStringLiteral("platform")).toString();
  store->after_commit([this, conn_id = c.id, pid, created, token, notices, platform, refuse](bool durable) {
    if (!durable) {
      refuse(conn_id);
      return;
    }
    Conn* cc = conn(conn_id);
    if (cc) cc->login_unconfirmed = false;
    // 18
    const QJsonObject* saved = store->find(pid);
    // The profile may have been removed while the commit was being written.
    if (!saved) return;
    if (created) {
      // Recorded even when the client has already gone, because the account exists either way. The
      // app version is then empty.
      _analytics(QStringLiteral("account_created"),
                 QJsonObject{{QStringLiteral("player_id"), pid},
                             {QStringLiteral("country"), saved->value(QStringLiteral("country")).toString()},
                             {QStringLiteral("platform"), platform},
                             {QStringLiteral("app_version"), cc ? cc->client_version : QString()}});
    }
    // Closed meanwhile, or taken over by a newer login: nobody is left to welcome.
    if (!cc || cc->player_id != pid) return;
    // 19
    _send(*cc, QJsonObject{{QStringLiteral("type"), QStringLiteral("welcome")},
                           {QStringLiteral("player_id"), pid},
                           {QStringLiteral("token"), token},
                           {QStringLiteral("profile"), _public_profile(*saved)},
                           {QStringLiteral("notices"), notices}});
    // 20
    cc = conn(conn_id);
    // The connection is looked up again because the pointer may not have survived the send. The
    // version warning and the modules come after the welcome, so that the client knows its player
    // before it gets anything else from them.
    if (!cc) return;
    _version_warn(*cc);
    for (ServerModule* m : _modules) m->player_logged_in(*cc);
  });
}

// ---------------------------------------------------------------- profile and cosmetics

void GameServer::_on_profile(Conn& c, const QJsonObject& msg) {
  // Fields missing from the message keep their stored values. The record is only marked dirty, so
  // unlike the login this answer does not wait for a save. It carries the stored profile, which
  // shows the client what cleaning and the ownership checks left of its request.
  QJsonObject* p = store->edit(c.player_id);
  if (!p) return;
  if (store->competitive()) store->competitive()->invalidate_player(c.player_id);
  const QString nick = msg.contains(QStringLiteral("nickname")) ? msg.value(QStringLiteral("nickname")).toString()
                                                                : p->value(QStringLiteral("nickname")).toString();
  p->insert(QStringLiteral("nickname"), ServerStore::sanitize_nick(nick));
  p->insert(
      QStringLiteral("avatar"),
      std::clamp(json::integer(msg, QStringLiteral("avatar"), json::integer(*p, QStringLiteral("avatar"))), 0, 11));
  _update_skins(*p, msg);
  store->mark_dirty();
  _send(c, QJsonObject{{QStringLiteral("type"), QStringLiteral("profile")},
                       {QStringLiteral("profile"), _public_profile(*store->find(c.player_id))}});
}

QStringList GameServer::_native_ids(const QString& slot) const {
  // Built once, on the first call, and kept for the life of the process. If the catalogue cannot
  // be opened or parsed the table stays empty, and no built-in art is accepted until a restart.
  static const QHash<QString, QStringList> by_slot = [] {
    QHash<QString, QStringList> out;
    QFile f(QStringLiteral(":/config/native_catalog.json"));
    QJsonObject cat;
    if (!f.open(QIODevice::ReadOnly) || !json::parse_object(f.readAll(), &cat)) return out;
    const std::pair<const char*, const char*> map[] = {{"piece", "PIECE_SKIN"},
                                                       {"dice", "DICE_SKIN"},
                                                       {"frame", "PROFILE_FRAME"},
                                                       {"board", "BOARD_SKIN"},
                                                       {"avatar", "AVATAR"}};
    for (const auto& [s, category] : map) {
      QStringList ids;
      for (const QJsonValue& e : cat.value(QLatin1String(category)).toArray())
        ids.append(e.toObject().value(QStringLiteral("id")).toString());
      out.insert(QLatin1String(s), ids);
    }
    return out;
  }();
  return by_slot.value(slot);
}

// Tells whether the profile may wear a catalogue item in the given category. The item has to
// exist, match the category and be visible to this player, and then either be FREE or be in the
// inventory.
bool GameServer::_owns_art(const QJsonObject& profile, const QString& item_id, const QString& category) const {
  const auto it = admin->items().constFind(item_id);
  if (it == admin->items().cend()) return false;
  const QJsonObject& item = *it;
  if (item.value(QStringLiteral("category")).toString() != category) return false;
  if (json::boolean(item, QStringLiteral("testing")) && !admin->is_tester(profile)) return false;
  const QString status = item.value(QStringLiteral("status")).toString();
  // ENDED is included so that players keep what they own after an item leaves the shop.
  if (status != QStringLiteral("LIVE") && status != QStringLiteral("ENDED") && status != QStringLiteral("TESTING"))
    return false;
  return item.value(QStringLiteral("obtain")).toString() == QStringLiteral("FREE") ||
         profile.value(QStringLiteral("inventory")).toObject().contains(item_id);
}

// Changes only the record it is given, so the caller has to save it. The new skins object is built
// from the accepted entries alone: a slot that is refused, or left out of the message, ends up
// unset and does not fall back to its earlier value.
void GameServer::_update_skins(QJsonObject& profile, const QJsonObject& msg) {
  if (msg.value(QStringLiteral("avatar_choice")).isBool())
    profile.insert(QStringLiteral("avatar_choice"), msg.value(QStringLiteral("avatar_choice")).toBool());
  if (!msg.value(QStringLiteral("skins")).isObject()) return;
  const QJsonObject wanted = PlayerSkins::clean(msg.value(QStringLiteral("skins")).toObject());
  const bool owned_only = config.boolean(QStringLiteral("collections_owned_only"), false);
  QStringList defaults;
  // The setting is a comma-separated list of "slot:id" for built-in art and "remote:id" for
  // catalogue items. Spaces around entries and empty entries are ignored.
  for (const QString& piece : config.text(QStringLiteral("collections_default_items")).split(QLatin1Char(',')))
    if (!piece.trimmed().isEmpty()) defaults.append(piece.trimmed());
  static const QHash<QString, QString> categories{{QStringLiteral("piece"), QStringLiteral("PIECE_SKIN")},
                                                  {QStringLiteral("dice"), QStringLiteral("DICE_SKIN")},
                                                  {QStringLiteral("avatar"), QStringLiteral("AVATAR")},
                                                  {QStringLiteral("frame"), QStringLiteral("PROFILE_FRAME")},
                                                  {QStringLiteral("board"), QStringLiteral("BOARD_SKIN")}};
  const QJsonObject current = profile.value(QStringLiteral("skins")).toObject();
  const QJsonObject inventory = profile.value(QStringLiteral("inventory")).toObject();
  QJsonObject accepted;
  for (auto it = wanted.begin(); it != wanted.end(); ++it) {
    const QString slot = it.key();
    const QString id = it.value().toString();
    bool ok = false;
    if (slot == QStringLiteral("photo")) {
      const QJsonObject photos = profile.value(QStringLiteral("account_photos")).toObject();
      // A photo must belong to a linked account or be the one already worn, so a client cannot put
      // in a picture of its own choice here.
      for (auto ph = photos.begin(); ph != photos.end() && !ok; ++ph) ok = ph.value().toString() == id;
      ok = ok || current.value(QStringLiteral("photo")).toString() == id;
    } else if (id.startsWith(QStringLiteral("remote:"))) {
      // Skips the 7 characters of the prefix: "remote:abc" becomes "abc".
      const QString item = id.mid(7);
      if (_owns_art(profile, item, categories.value(slot))) {
        const QJsonObject& entry = admin->items().value(item);
        // With collections_owned_only on, being FREE is no longer enough: the item must be in the
        // inventory or among the defaults. Being a default does not replace _owns_art, which has
        // to pass first.
        ok = owned_only ? (inventory.contains(item) || defaults.contains(QStringLiteral("remote:") + item))
                        : (entry.value(QStringLiteral("obtain")).toString() == QStringLiteral("FREE") ||
                           inventory.contains(item));
      }
    } else if (_native_ids(slot).contains(id)) {
      // In owned-only mode "classic" passes in each slot whose catalogue lists it, and other
      // built-in ids need a "slot:id" entry among the defaults.
      ok = !owned_only || id == QStringLiteral("classic") || defaults.contains(slot + QLatin1Char(':') + id);
    }
    if (ok) accepted.insert(slot, id);
  }
  profile.insert(QStringLiteral("skins"), accepted);
}

void GameServer::_version_warn(Conn& c) {
  if (c.player_id.isEmpty() || c.client_version.isEmpty() || !admin) return;
  const double retire = admin->retire_at(c.client_version);
  if (retire <= 0) return;
  if (admin->now() >= retire) {
    // A seated player is left alone, so that a version's retirement does not cut off a running
    // game.
    if (player_seated(c.player_id)) return;
    // Sent directly: this close is not counted as a handler error.
    if (c.ws && c.ws->state() == PeerState::OPEN)
      c.ws->send_text(json::compact(
          QJsonObject{{QStringLiteral("type"), QStringLiteral("error")},
                      {QStringLiteral("code"), at_least_0_4_27(c.client_version) ? QStringLiteral("client_retired")
                                                                                 : QStringLiteral("client_outdated")},
                      {QStringLiteral("message"), admin->retire_message(retire)}}));
    _close(c, 1008, QStringLiteral("version retired"));
    return;
  }
  // Remembering the announced time stops repeated warnings for the same date, while a retirement
  // moved from 5000 to 6000 is announced again.
  if (retire != c.version_warned) {
    c.version_warned = retire;
    _send(c, QJsonObject{{QStringLiteral("type"), QStringLiteral("version_warning")},
                         {QStringLiteral("retire_at"), retire},
                         {QStringLiteral("message"), admin->warning_message(retire)}});
  }
}

}  // namespace zbk::server
