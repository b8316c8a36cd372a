// The hello handshake, the profile update and the version warnings of the hub.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "core/player_skins.h"
#include "core/text_util.h"
#include "protocol/close_codes.h"
#include "protocol/errors.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/compose/game_server.h"
#include "server/hub/player_clock.h"
#include "server/hub/server_cosmetics.h"
#include "server/match/match_host.h"
#include "server/meta/liveops/server_liveops.h"
#include "server/meta/liveops/shop_requests.h"
#include "server/store/social_ticket.h"

namespace zbk::server {

namespace close_code = protocol::close_code;
namespace err = protocol::err;
namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
const QString SOCIAL_USED_FILE = QStringLiteral("social_tickets_used.json");
// Code points kept of the install id and client version a refused hello records.
constexpr qsizetype MAX_HELLO_TEXT = 128;

bool at_least_0_4_27(const QString& version) {
  QStringList parts = version.split(QLatin1Char('.'));
  int v[3] = {0, 0, 0};
  for (int i = 0; i < 3 && i < parts.size(); ++i) v[i] = parts[i].trimmed().toInt();
  return std::make_tuple(v[0], v[1], v[2]) >= std::make_tuple(0, 4, 27);
}
}  // namespace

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

void GameServer::_fair_incident_row(Conn& c, const QString& kind, const QJsonObject& msg, const QString& version) {
  if (c.refusal_recorded) return;
  c.refusal_recorded = true;
  _store->append_jsonl(
      QStringLiteral("fairplay/incidents.jsonl"),
      QJsonObject{{QStringLiteral("ts"), _clock->unix_time()},
                  {QStringLiteral("kind"), kind},
                  {QStringLiteral("install_id"), text::left(msg.value(field::INSTALL_ID).toString(), MAX_HELLO_TEXT)},
                  {QStringLiteral("client_version"), text::left(version, MAX_HELLO_TEXT)}});
}

bool GameServer::_social_seen(const QString& jti, qint64 exp, double now) {
  // Used ticket ids outlive a restart, so a captured ticket cannot be replayed after one.
  const QString path = _store->dir() + QLatin1Char('/') + SOCIAL_USED_FILE;
  if (_social_used.isEmpty()) {
    QByteArray bytes;
    QJsonObject saved;
    if (read_file(path, &bytes) && json::parse_object(bytes, &saved))
      for (auto it = saved.begin(); it != saved.end(); ++it) _social_used.insert(it.key(), json::to_i64(it.value()));
  }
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
  // Queued ahead of the sign-in's commit, whose welcome waits for the writer: the id is on
  // disk before the ticket's holder hears of the sign-in.
  _store->write_json(path, out);
  return false;
}

void GameServer::_on_hello(Conn& c, const QJsonObject& msg) {
  // 1. A connection signs in once.
  if (!c.player_id.isEmpty()) {
    _error(c, err::ALREADY_AUTHENTICATED);
    return;
  }
  // 2. The wire version and the minimum client version: an older client is told to update.
  const QString version =
      msg.contains(field::CLIENT_VERSION) ? msg.value(field::CLIENT_VERSION).toString() : QStringLiteral("0");
  if (json::integer(msg, field::V, 0) != PROTOCOL_VERSION ||
      !_version_ok(version, _config.text(QStringLiteral("min_client_version"), QStringLiteral("0.1.0")))) {
    _error(c, err::CLIENT_OUTDATED, QStringLiteral("Atualiza o jogo para jogar online."));
    _fair_incident_row(c, QStringLiteral("client_incompatible"), msg, version);
    return;
  }
  // 3. The saved session: the player id and login secret the client sent, if they match.
  const QString given_id = msg.value(field::PLAYER_ID).toString();
  const QString given_token = msg.value(field::TOKEN).toString();
  const QString ticket = msg.value(field::SOCIAL_TICKET).toString();
  QString pid = _store->authenticate(given_id, given_token);
  QString token = pid.isEmpty() ? QString() : given_token;
  // 4. A guest idle past its time to live expires now (unless seated or linking an account); a new guest follows.
  const int ttl = _config.integer(QStringLiteral("guest_ttl_days"), 3);
  bool guest_expired = false;
  const qint64 now_s = static_cast<qint64>(_clock->unix_time());
  if (!pid.isEmpty() && ticket.isEmpty() && ServerStore::guest_inactive(*_store->find(pid), now_s, ttl) &&
      !player_seated(pid)) {
    _store->expire_guest(pid, now_s);
    _log(QStringLiteral("guest_expired"));
    pid.clear();
    token.clear();
    guest_expired = true;
  }
  // 5. The connection keeps the client version for the periodic version check.
  c.client_version = msg.value(field::CLIENT_VERSION).toString();
  // 6. A version the back end has retired is refused and the connection closed.
  const VersionGate gate = _admin->version_gate(pid.isEmpty() ? QJsonObject() : *_store->find(pid), c.client_version);
  if (!gate.ok && !c.client_version.isEmpty()) {
    _error(c, at_least_0_4_27(c.client_version) ? gate.code : err::CLIENT_OUTDATED, gate.message);
    _fair_incident_row(c, QStringLiteral("client_retired"), msg, c.client_version);
    _close(c, close_code::VERSION_RETIRED);
    return;
  }
  // A failed login commit puts the record back as it was before this login changed it.
  QJsonObject before_login = pid.isEmpty() ? QJsonObject() : *_store->find(pid);
  // 7. An older linked profile gets its account photo from the photo it shows.
  if (!pid.isEmpty()) {
    const QJsonObject* p = _store->find(pid);
    const QJsonObject social = p->value(QStringLiteral("social_accounts")).toObject();
    const QString photo = p->value(QStringLiteral("skins")).toObject().value(QStringLiteral("photo")).toString();
    if (!social.isEmpty() && p->value(QStringLiteral("account_photos")).toObject().isEmpty() &&
        PlayerSkins::is_photo(photo)) {
      const QString provider = ServerStore::first_linked_provider(*p);
      ProfileEdit e = _store->change(pid);
      e->insert(QStringLiteral("account_photos"), QJsonObject{{provider, photo}});
      e.commit();
    }
  }
  // 8. A social ticket signs in to the account it names, this device getting a login secret of its own.
  if (!ticket.isEmpty()) {
    if (pid.isEmpty() || player_seated(pid)) {
      _error(c, err::SOCIAL_LOGIN_UNAVAILABLE);
      _close(c, close_code::NORMAL);
      return;
    }
    const double now = _clock->unix_time();
    const SocialTicketClaim claim = SocialTicket::verify(ticket, _admin->key(), pid, now);
    if (!claim.valid() || _social_seen(claim.jti, claim.exp, now)) {
      _error(c, err::SOCIAL_LOGIN_INVALID);
      _close(c, close_code::NORMAL);
      return;
    }
    QJsonObject target_before;
    const QString target = _store->social_account(pid, claim, &target_before);
    if (target.isEmpty()) {
      _error(c, err::SOCIAL_LOGIN_UNAVAILABLE);
      _close(c, close_code::NORMAL);
      return;
    }
    if (target != pid) {
      // Only digests of login secrets are stored: this device gets a secret of its own, and the
      // account's other devices keep theirs.
      before_login = target_before;
      token = _store->add_device_token(target);
      pid = target;
    }
  }
  // 9. No account yet: a lost session is refused; otherwise a guest is made for the installation, within the guest
  // budget of the client's address.
  bool created = false;
  if (pid.isEmpty()) {
    if ((!given_id.isEmpty() || !given_token.isEmpty()) && !guest_expired && !_store->was_deleted(given_id)) {
      _error(c, err::INVALID_SESSION, QStringLiteral("Nao foi possivel recuperar a sessao. Entra pela tua conta."));
      _close(c, close_code::INVALID_SESSION);
      return;
    }
    const QString install = msg.value(field::INSTALL_ID).toString().trimmed();
    if (install.isEmpty() || text::length(install) > 128) {
      _error(c, err::INVALID_INSTALLATION);
      _close(c, close_code::NORMAL);
      return;
    }
    const QString owner = _store->installation_owner(install);
    if (!owner.isEmpty() && _store->find(owner) && ServerStore::is_guest(*_store->find(owner))) {
      _error(c, err::GUEST_ALREADY_EXISTS,
             QStringLiteral("Esta instalacao ja tem uma conta. Recupera o acesso pela conta vinculada."));
      _close(c, close_code::NORMAL);
      return;
    }
    const int64_t now_ms = _clock->monotonic_ms();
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
    if (w.count >= (local ? 200 : 20) || _guest_attempts.size() >= 10000) {
      _error(c, err::GUEST_RATE_LIMITED);
      _close(c, close_code::NORMAL);
      return;
    }
    w.count += 1;
    const QJsonObject p =
        _store->create_profile(install, msg.value(field::NICKNAME).toString(), json::integer(msg, field::AVATAR, 0),
                               msg.value(field::COUNTRY).toString(), &token);
    pid = p.value(QStringLiteral("player_id")).toString();
    ProfileEdit e = _store->change(pid);
    e->insert(QStringLiteral("country_confirmed"),
              msg.value(field::COUNTRY_SOURCE).toString() == QStringLiteral("sim"));
    if (guest_expired) {
      e->insert(QStringLiteral("notices"),
                QJsonArray{QStringLiteral("A tua conta de visitante expirou (mais de %1 dias sem entrar). Foi criada "
                                          "uma conta nova. Liga a conta Google ou o teu e-mail no Perfil para não "
                                          "perderes o progresso.")
                               .arg(ttl)});
    }
    e.commit();
    _log(QStringLiteral("player_created"));
    created = true;
  }
  // 10, 11. An existing account takes the nickname and avatar the hello sends (test accounts keep theirs); unless a
  // social ticket signed in, the account takes the skins the hello asks for.
  // What this login changes in the profile; a refused login leaves it as it was.
  ProfileEdit login = _store->change(pid);
  if (!created && ticket.isEmpty()) {
    QJsonObject* p = &*login;
    if (!json::boolean(*p, QStringLiteral("test_account"))) {
      const QString nick = msg.contains(field::NICKNAME) ? msg.value(field::NICKNAME).toString()
                                                         : p->value(QStringLiteral("nickname")).toString();
      const int avatar = json::integer(msg, field::AVATAR, json::integer(*p, QStringLiteral("avatar")));
      if (nick != p->value(QStringLiteral("nickname")).toString() ||
          avatar != json::integer(*p, QStringLiteral("avatar"))) {
        if (_competitive) _competitive->invalidate_player(pid);
      }
      p->insert(QStringLiteral("nickname"), ServerStore::sanitize_nick(nick));
      p->insert(QStringLiteral("avatar"), std::clamp(avatar, 0, 11));
    }
  }
  if (ticket.isEmpty()) _update_skins(*login, msg);
  // 12. A banned account is refused.
  if (json::boolean(*_store->find(pid), QStringLiteral("banned"))) {
    login.rollback();
    _error(c, err::BANNED, QStringLiteral("Conta suspensa por violação de Fair Play."));
    _close(c, close_code::NORMAL);
    return;
  }
  // 13. Last seen, the player's UTC offset, the launch record's login, the versions seen and the daily refill.
  {
    QJsonObject* p = &*login;
    p->insert(QStringLiteral("last_seen"), now_s);
    set_utc_offset(*p, msg.value(field::UTC_OFFSET), now_s);
    const QString previous = _launch->data(*p).value(QStringLiteral("app_version")).toString();
    _launch->login(*p, c.client_version);
    // A client without the claim inbox gets everything held for it.
    if (_liveops && !ServerLiveOps::claims_enabled(*p)) _liveops->release_due(*p, true);
    ShopRequests::update_tutorial(*p);
    ServerVersions::mark_seen(*p, previous, 0);
    ServerVersions::mark_seen(*p, c.client_version, _admin->now());
  }
  login.commit();
  _store->daily_refill(pid);
  // 14. The player's older connection is taken over: it loses the player and closes.
  bool took_over = false;
  if (const int old = _conn_of_player.value(pid, -1); old != -1 && old != c.id) {
    if (Conn* prev = conn(old)) {
      prev->player_id.clear();
      _close(*prev, close_code::NORMAL);
      took_over = true;
    }
  }
  // 15. The connection is the player's now.
  c.player_id = pid;
  _conn_of_player.insert(pid, c.id);
  // 16. The notices waiting for the player are taken, to go with the welcome.
  ProfileEdit taken = _store->change(pid);
  const QJsonArray notices = taken->value(QStringLiteral("notices")).toArray();
  taken->insert(QStringLiteral("notices"), QJsonArray());
  taken.commit();
  const QJsonObject* p = _store->find(pid);
  // 17. The sign-in is committed durably; if that fails, now or once the writer reports it lost, the
  // profile is put back (a new guest removed) and the connection closes.
  QJsonObject state = _store->competitive_state();
  const bool committed =
      _store->commit_competitive(QJsonObject{{pid, *p}}, state,
                                 QJsonObject{{QStringLiteral("id"), QStringLiteral("profile-") + pid},
                                             {QStringLiteral("kind"), QStringLiteral("profile")}});
  auto refuse = [this, pid, created, before_login, took_over](int conn_id) {
    if (created) {
      // Left in place, the half-made guest would lock its installation out.
      _store->remove_profile(pid);
    } else if (ProfileEdit back = _store->change(pid)) {
      *back = before_login;
      back.commit();
    }
    if (_conn_of_player.value(pid, -1) == conn_id) _conn_of_player.remove(pid);
    // The older connection no longer closes as this player's: modules hear of the leave now.
    if (took_over) _player_left(pid);
    Conn* cc = conn(conn_id);
    if (!cc) return;
    cc->login_unconfirmed = false;
    cc->player_id.clear();
    _error(*cc, err::STORAGE_UNAVAILABLE);
    _close(*cc, close_code::STORAGE_UNAVAILABLE);
  };
  if (!committed) {
    refuse(c.id);
    return;
  }
  // 18-20 wait until the commit is on disk: the welcome must never run ahead of it.
  c.login_unconfirmed = true;
  const QString platform = msg.value(field::PLATFORM).toString();
  _store->after_commit([this, conn_id = c.id, pid, created, token, notices, platform, refuse](bool durable) {
    if (!durable) {
      refuse(conn_id);
      return;
    }
    Conn* cc = conn(conn_id);
    if (cc) cc->login_unconfirmed = false;
    // 18. A new account goes to analytics.
    const QJsonObject* saved = _store->find(pid);
    if (!saved) return;
    if (created) {
      _analytics(QStringLiteral("account_created"),
                 QJsonObject{{QStringLiteral("player_id"), pid},
                             {QStringLiteral("country"), saved->value(QStringLiteral("country")).toString()},
                             {QStringLiteral("platform"), platform},
                             {QStringLiteral("app_version"), cc ? cc->client_version : QString()}});
    }
    // Closed meanwhile, or taken over by a newer login: nobody is left to welcome.
    if (!cc || cc->player_id != pid) return;
    // 19. The welcome: id, login secret, public profile and notices.
    cc->session_token = token;
    _send(*cc, QJsonObject{{field::TYPE, msg::WELCOME},
                           {field::PLAYER_ID, pid},
                           {field::TOKEN, token},
                           {field::PROFILE, _public_profile(*saved)},
                           {field::NOTICES, notices}});
    // 20. The version warning, then what the player had: room, watch, tournaments, match.
    _player_back(conn_id);
  });
}

// ---------------------------------------------------------------- profile and cosmetics

void GameServer::_on_profile(Conn& c, const QJsonObject& msg) {
  ProfileEdit p = _store->change(c.player_id);
  if (!p) return;
  if (_competitive) _competitive->invalidate_player(c.player_id);
  const QString nick = msg.contains(field::NICKNAME) ? msg.value(field::NICKNAME).toString()
                                                     : p->value(QStringLiteral("nickname")).toString();
  p->insert(QStringLiteral("nickname"), ServerStore::sanitize_nick(nick));
  p->insert(QStringLiteral("avatar"),
            std::clamp(json::integer(msg, field::AVATAR, json::integer(*p, QStringLiteral("avatar"))), 0, 11));
  _update_skins(*p, msg);
  p.commit();
  _send(c, QJsonObject{{field::TYPE, msg::PROFILE}, {field::PROFILE, _public_profile(*_store->find(c.player_id))}});
  if (_matches) _matches->cosmetics_changed(c.player_id);
}

QStringList GameServer::_native_ids(const QString& slot) const {
  return ServerCosmetics::native_ids(slot);
}

bool GameServer::_owns_art(const QJsonObject& profile, const QString& item_id, const QString& category) const {
  return _cosmetics->owns_art(profile, item_id, category);
}

void GameServer::_update_skins(QJsonObject& profile, const QJsonObject& msg) {
  if (msg.value(field::AVATAR_CHOICE).isBool())
    profile.insert(QStringLiteral("avatar_choice"), msg.value(field::AVATAR_CHOICE).toBool());
  if (!msg.value(field::SKINS).isObject()) return;
  const QJsonObject wanted = PlayerSkins::clean(msg.value(field::SKINS).toObject());
  const bool owned_only = _config.boolean(QStringLiteral("collections_owned_only"), false);
  QStringList defaults;
  for (const QString& piece : _config.text(QStringLiteral("collections_default_items")).split(QLatin1Char(',')))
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
      for (auto ph = photos.begin(); ph != photos.end() && !ok; ++ph) ok = ph.value().toString() == id;
      ok = ok || current.value(QStringLiteral("photo")).toString() == id;
    } else if (id.startsWith(QStringLiteral("remote:"))) {
      const QString item = id.mid(7);
      if (_owns_art(profile, item, categories.value(slot))) {
        const QJsonObject& entry = _admin->items().value(item);
        ok = owned_only ? (inventory.contains(item) || defaults.contains(QStringLiteral("remote:") + item))
                        : (entry.value(QStringLiteral("obtain")).toString() == QStringLiteral("FREE") ||
                           inventory.contains(item));
      }
    } else if (_native_ids(slot).contains(id)) {
      ok = !owned_only || id == QStringLiteral("classic") || defaults.contains(slot + QLatin1Char(':') + id);
    }
    if (ok) accepted.insert(slot, id);
  }
  profile.insert(QStringLiteral("skins"), accepted);
}

void GameServer::_version_warn(Conn& c) {
  if (c.player_id.isEmpty() || c.client_version.isEmpty() || !_admin) return;
  const double retire = _admin->retire_at(c.client_version);
  if (retire <= 0) return;
  if (_admin->now() >= retire) {
    if (player_seated(c.player_id)) return;
    // Sent directly: this close is not counted as a handler error.
    if (c.ws && c.ws->state() == PeerState::OPEN)
      _write(c, json::compact(QJsonObject{
                    {field::TYPE, msg::ERROR},
                    {field::CODE, at_least_0_4_27(c.client_version) ? err::CLIENT_RETIRED : err::CLIENT_OUTDATED},
                    {field::MESSAGE, _admin->retire_message(retire)}}));
    _close(c, close_code::VERSION_RETIRED);
    return;
  }
  if (retire != c.version_warned) {
    c.version_warned = retire;
    _send(c, QJsonObject{{field::TYPE, msg::VERSION_WARNING},
                         {field::RETIRE_AT, retire},
                         {field::MESSAGE, _admin->warning_message(retire)}});
  }
}

}  // namespace zbk::server
