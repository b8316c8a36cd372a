// Accounts: creation, guests, sign-in secrets, social links, refills, deletions and the public profile.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "core/atomic_file.h"
#include "core/countries.h"
#include "core/json_util.h"
#include "core/player_skins.h"
#include "core/sha256.h"
#include "core/text_util.h"
#include "server/store/profile_keys.h"
#include "server/store/server_store.h"
#include "server/store/social_ticket.h"
#include "server/store/store_internal.h"

namespace zbk::server {

using namespace store_detail;

// ---------------------------------------------------------------- accounts

QString ServerStore::random_token(int n_bytes) {
  // The result has two hex digits per byte: 16 bytes give 32 characters.
  QByteArray bytes(n_bytes, Qt::Uninitialized);
  for (int i = 0; i < n_bytes; ++i) bytes[i] = static_cast<char>(QRandomGenerator::system()->bounded(256));
  return QString::fromLatin1(bytes.toHex());
}

// The prefix is part of what is stored and compared, so both sides of a comparison must come from
// this method.
QString ServerStore::token_digest(const QString& token) {
  return DIGEST_PREFIX + sha256_hex(token);
}

// The clear token leaves only through token_out; the profile, and so the returned copy, holds just
// its digest. With a null token_out nobody learns the token.
QJsonObject ServerStore::create_profile(const QString& install_id, const QString& nickname, int avatar,
                                        const QString& country, QString* token_out) {
  QString id;
  // Draws again until the id is free, so an existing profile is never overwritten by a new one.
  do {
    id = QStringLiteral("P") + random_token(16);
  } while (has_profile(id));
  const QString token = random_token(16);
  if (token_out) *token_out = token;
  // The public statistics start at zero too: a newcomer has no history to count.
  const QJsonObject stats{{QStringLiteral("matches"), 0},
                          {QStringLiteral("wins"), 0},
                          {QStringLiteral("seconds"), 0},
                          {QStringLiteral("losses"), 0},
                          {QStringLiteral("streak"), 0},
                          {QStringLiteral("best_streak"), 0},
                          {QStringLiteral("points"), 0},
                          {QStringLiteral("abandons"), 0},
                          {QStringLiteral("team_wins"), 0},
                          {QStringLiteral("wins_2p"), 0},
                          {QStringLiteral("wins_4p"), 0},
                          {QStringLiteral("kills"), 0},
                          {QStringLiteral("metrics_partial"), false}};
  // The explicit false in avatar_choice keeps public_profile from deriving the flag from the
  // avatar number. The empty last_refill_day matches no date, so a refill is possible from the
  // first day.
  QJsonObject p{
      {QStringLiteral("player_id"), id},
      {K_TOKEN, token_digest(token)},
      {QStringLiteral("install_id"), install_id},
      {QStringLiteral("nickname"), sanitize_nick(nickname)},
      {QStringLiteral("avatar"), std::clamp(avatar, 0, 11)},
      {QStringLiteral("country"), sanitize_country(country)},
      {QStringLiteral("avatar_choice"), false},
      {K_COINS, static_cast<qint64>(_economy.starting_balance)},
      {K_STATS, stats},
      {QStringLiteral("risk_score"), 0},
      {QStringLiteral("banned"), false},
      {QStringLiteral("notices"), QJsonArray()},
      {QStringLiteral("last_refill_day"), QString()},
      {QStringLiteral("created"), _clock->unix_time()},
      {QStringLiteral("disconnects_today"), 0},
      {QStringLiteral("disconnect_day"), QString()},
      {QStringLiteral("last_seen"), static_cast<qint64>(_clock->unix_time())},
      {K_LEDGER, QJsonObject()},
      {QStringLiteral("total_earnings"), 0},
  };
  assign_public_id(p);
  // Runs before put_profile, so whatever the companion adds to p is stored with it.
  if (_companion) {
    _companion->complete_profile(p);
    _companion->profile_changed(id);
  }
  // Called once the coins are set, with 0 as the balance before, so the starting balance enters
  // the ledger as a change of its own.
  record_coins(p, 0, QStringLiteral("starting_balance"), QStringLiteral("initial:") + id);
  put_profile(id, p);
  // A profile without an installation id is left out of the index; otherwise all such profiles
  // would share the empty key.
  if (!install_id.isEmpty()) _installation_owners.insert(install_id, id);
  mark_dirty();
  return p;
}

// A guest is a profile with no linked social account; a missing map counts as empty.
bool ServerStore::is_guest(const QJsonObject& p) {
  return p.value(QStringLiteral("social_accounts")).toObject().isEmpty();
}

// Expired profiles, test accounts and bots never qualify. A missing last_seen reads as now, so
// such a profile counts as active. The limit is strict: with ttl_days = 30, exactly 2,592,000
// seconds of absence is still active and one more is not.
bool ServerStore::guest_inactive(const QJsonObject& p, qint64 now, int ttl_days) {
  if (!is_guest(p) || p.contains(QStringLiteral("expired"))) return false;
  if (json::boolean(p, QStringLiteral("test_account")) || json::boolean(p, QStringLiteral("ai_bot"))) return false;
  const qint64 last = json::i64(p, QStringLiteral("last_seen"), now);
  return now - last > static_cast<qint64>(ttl_days) * 86400;
}

// The profile stays in the store but can no longer be signed in to: its installation is released,
// its secrets are replaced or dropped, and the expired mark makes authenticate refuse it and
// guest_inactive pass over it.
void ServerStore::expire_guest(const QString& player_id, qint64 now) {
  QJsonObject* p = edit(player_id);
  if (!p) return;
  const QString install = p->value(QStringLiteral("install_id")).toString();
  // The installation may belong to a newer profile by now; that entry must survive.
  if (_installation_owners.value(install) == player_id) _installation_owners.remove(install);
  p->insert(QStringLiteral("install_id"), QString());
  // The digest of a token that is handed to nobody, so the old token stops matching.
  p->insert(K_TOKEN, token_digest(random_token(16)));
  p->remove(K_DEVICE_TOKENS);
  p->insert(QStringLiteral("expired"), now);
  p->insert(QStringLiteral("notices"), QJsonArray());
  p->insert(QStringLiteral("analytics_batches"), QJsonObject());
  p->insert(QStringLiteral("analytics_event_ids"), QJsonObject());
  mark_dirty();
}

// Returns the player id on success and an empty string for an unknown or expired profile, an empty
// token or a wrong one. A token matches if it is the main one or any of the device tokens.
QString ServerStore::authenticate(const QString& player_id, const QString& token) const {
  const QJsonObject* p = find(player_id);
  if (!p || p->contains(QStringLiteral("expired")) || token.isEmpty()) return {};
  const QByteArray given = token_digest(token).toUtf8();
  // Every stored digest is compared, so the time taken does not tell which one matched.
  bool match = constant_time_equal(p->value(K_TOKEN).toString().toUtf8(), given);
  // The comparison stands left of the || on purpose: with match first, a hit would short-circuit
  // the remaining comparisons.
  for (const QJsonValue& v : p->value(K_DEVICE_TOKENS).toArray())
    match = constant_time_equal(v.toString().toUtf8(), given) || match;
  return match ? player_id : QString();
}

// Gives one more device its own token without touching the main one. The list runs from oldest to
// newest, so past DEVICE_TOKENS_MAX the oldest device loses its access. Only the returned string
// holds the clear token.
QString ServerStore::add_device_token(const QString& player_id) {
  QJsonObject* p = edit(player_id);
  if (!p) return {};
  const QString token = random_token(16);
  QJsonArray list = p->value(K_DEVICE_TOKENS).toArray();
  list.append(token_digest(token));
  while (list.size() > DEVICE_TOKENS_MAX) list.removeFirst();
  p->insert(K_DEVICE_TOKENS, list);
  mark_dirty();
  return token;
}

// Builds one lookup key per linked account, as provider, line feed, identity. social_account
// searches with the same form, so the two must change together.
QStringList ServerStore::social_keys(const QJsonObject& profile) {
  QStringList keys;
  const QJsonObject social = profile.value(QStringLiteral("social_accounts")).toObject();
  for (auto it = social.begin(); it != social.end(); ++it)
    if (it.value().isString()) keys.append(it.key() + QLatin1Char('\n') + it.value().toString());
  return keys;
}

// Links the claim's identity, or finds the account already holding it. A profile that already has
// the identity wins over origin_id, so the returned id may differ from the one passed in. An empty
// result means the target is missing, banned or tied to another identity of the same provider;
// nothing is changed then.
QString ServerStore::social_account(const QString& origin_id, const SocialTicketClaim& claim, QJsonObject* before) {
  // The index is built on the first link request and kept for later ones.
  if (!_social_keys) _social_keys = std::make_unique<ProfileKeys>(this, social_keys);
  const QStringList linked = _social_keys->holders(claim.provider + QLatin1Char('\n') + claim.identity);
  QString target = linked.isEmpty() ? origin_id : linked.front();
  const QJsonObject* view = find(target);
  if (!view || json::boolean(*view, QStringLiteral("banned"))) return {};
  QJsonObject social = view->value(QStringLiteral("social_accounts")).toObject();
  const QJsonValue existing = social.value(claim.provider);
  // One identity per provider: if the origin has google linked to A and the ticket says google B,
  // which nobody holds, the link is refused. A repeated A passes and may refresh the photo below.
  if (existing.isString() && existing.toString() != claim.identity) return {};
  const bool first_link = social.isEmpty();
  // Copied ahead of the edits, so the caller gets the profile as it was before the link.
  if (before) *before = *view;

  QJsonObject* p = edit(target);
  if (!existing.isString()) {
    // The account map sorts its providers: the order of linking is kept beside it.
    QJsonArray order = p->value(K_SOCIAL_ORDER).toArray();
    order.append(claim.provider);
    p->insert(K_SOCIAL_ORDER, order);
  }
  social.insert(claim.provider, claim.identity);
  p->insert(QStringLiteral("social_accounts"), social);
  mark_dirty();
  // Only the first link may rename the player; later providers leave the nickname alone. A name
  // under two characters is ignored, since sanitize_nick would turn it into the placeholder and
  // lose the current nickname.
  if (first_link) {
    if (text::length(claim.name.trimmed()) >= 2) p->insert(QStringLiteral("nickname"), sanitize_nick(claim.name));
    p->insert(QStringLiteral("avatar_choice"), false);
    if (_companion) _companion->profile_changed(target);
  }
  // Photos are kept per provider and updated at every sign-in that carries an accepted one, not
  // just at the first link.
  if (PlayerSkins::is_photo(claim.photo)) {
    QJsonObject photos = p->value(QStringLiteral("account_photos")).toObject();
    photos.insert(claim.provider, claim.photo);
    p->insert(QStringLiteral("account_photos"), photos);
  }
  return target;
}

// Takes the earliest provider in linking order that is still linked. Profiles without that order
// fall back to the first key of the sorted map: with facebook and google linked, that is facebook.
QString ServerStore::first_linked_provider(const QJsonObject& profile) {
  const QJsonObject social = profile.value(QStringLiteral("social_accounts")).toObject();
  for (const QJsonValue& v : profile.value(K_SOCIAL_ORDER).toArray())
    if (social.contains(v.toString())) return v.toString();
  return social.isEmpty() ? QString() : social.begin().key();
}

// Counts code points rather than UTF-16 units, so an emoji outside the basic plane uses one of the
// 16 places and is never cut in half. Control characters below 32 are dropped without using a
// place; fewer than two remaining characters give the fallback name.
QString ServerStore::sanitize_nick(const QString& text) {
  QList<char32_t> kept;
  for (const char32_t cp : text::to_code_points(text.trimmed())) {
    if (cp < 32) continue;
    kept.append(cp);
    if (kept.size() == 16) break;
  }
  if (kept.size() < 2) return QStringLiteral("Jogador");
  return text::from_code_points(kept);
}

// Trims and uppercases before the lookup, so " br " is tested as "BR"; anything not a known
// two-letter code becomes "XX".
QString ServerStore::sanitize_country(const QString& text) {
  const QString c = text.trimmed().toUpper();
  return Countries::has(c) && c.size() == 2 ? c : QStringLiteral("XX");
}

// The day follows the server's time zone, so refills become available again at its local midnight.
QString ServerStore::local_day() const {
  const auto t = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(_clock->unix_time() * 1000.0)).toLocalTime();
  return t.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// Tops up a low balance at most once per local day, guarded twice: by last_refill_day and by the
// ledger row named after the day.
void ServerStore::daily_refill(const QString& player_id) {
  const QJsonObject* view = find(player_id);
  if (!view) return;
  const QString today = local_day();
  if (view->value(QStringLiteral("last_refill_day")).toString() == today) return;
  const qint64 before = json::i64(*view, K_COINS);
  // Leaves without marking the day, so a player who drops below the limit later today can still
  // get the refill.
  if (before >= _economy.refill_below) return;
  const QString tid = QStringLiteral("refill:") + today;
  QJsonObject* p = edit(player_id);
  p->insert(QStringLiteral("last_refill_day"), today);
  // The row and the balance change go together: a day already paid is not paid again.
  if (!p->value(K_LEDGER).toObject().contains(tid)) {
    // The balance is set to refill_to, not increased by it: with a limit of 100 and a target of
    // 500, 30 coins become 500, not 530. The earlier balance is passed along because p already
    // holds the new one.
    p->insert(K_COINS, static_cast<qint64>(_economy.refill_to));
    record_coins(*p, before, QStringLiteral("daily_refill"), tid);
  }
  mark_dirty();
}

// Reads the file on first use only. The flag, not the set, tells that it was read, so an empty
// file is not read again on every call.
void ServerStore::load_deleted() {
  if (_deleted_loaded) return;
  _deleted_loaded = true;
  for (const QJsonValue& v : read_jsonl(QStringLiteral("deleted_accounts.jsonl")))
    _deleted.insert(v.toObject().value(QStringLiteral("player_id")).toString());
}

// The id goes into both the set and the file, so was_deleted knows it at once and a later load
// finds it again.
void ServerStore::mark_deleted(const QString& player_id) {
  if (player_id.isEmpty()) return;
  load_deleted();
  _deleted.insert(player_id);
  append_jsonl(QStringLiteral("deleted_accounts.jsonl"),
               QJsonObject{{QStringLiteral("player_id"), player_id},
                           {QStringLiteral("ts"), static_cast<qint64>(_clock->unix_time())}});
}

void ServerStore::remove_ledger_archive(const QString& player_id) {
  if (player_id.isEmpty()) return;
  // Behind any archive lines still queued for it, which would otherwise bring the file back.
  remove_paths({_dir + QStringLiteral("/ledger/") + safe_file_name(player_id) + QStringLiteral(".jsonl")});
}

// The empty id is answered up front, because a line without a player_id puts an empty string into
// the set.
bool ServerStore::was_deleted(const QString& player_id) {
  if (player_id.isEmpty()) return false;
  load_deleted();
  return _deleted.contains(player_id);
}

// Built from a fixed list of keys rather than by removing private ones, so token digests, the
// installation id and the ledger stay out, and a new profile field stays hidden until it is added
// here. Linked accounts show as provider names without their identities.
QJsonObject ServerStore::public_profile(const QJsonObject& p) const {
  const QJsonObject skins = p.value(QStringLiteral("skins")).toObject();
  QJsonArray providers;
  const QJsonObject social = p.value(QStringLiteral("social_accounts")).toObject();
  for (auto it = social.begin(); it != social.end(); ++it) providers.append(it.key());
  bool avatar_choice = false;
  if (p.value(QStringLiteral("avatar_choice")).isBool()) {
    avatar_choice = p.value(QStringLiteral("avatar_choice")).toBool();
  } else {
    // Profiles with no stored flag get it derived: an avatar or photo skin, or an avatar number
    // above 0, counts as a choice. Avatar 3 gives true; avatar 0 without such skins gives false.
    avatar_choice = skins.contains(QStringLiteral("avatar")) || skins.contains(QStringLiteral("photo")) ||
                    json::integer(p, QStringLiteral("avatar")) > 0;
  }
  QJsonObject out{
      {QStringLiteral("player_id"), p.value(QStringLiteral("player_id")).toString()},
      {QStringLiteral("public_id"), p.value(K_PUBLIC_ID).toString()},
      {QStringLiteral("nickname"), p.value(QStringLiteral("nickname")).toString()},
      {QStringLiteral("avatar"), json::integer(p, QStringLiteral("avatar"))},
      {QStringLiteral("country"), p.value(QStringLiteral("country")).toString()},
      {QStringLiteral("country_confirmed"), json::boolean(p, QStringLiteral("country_confirmed"))},
      {K_COINS, static_cast<qint64>(json::i64(p, K_COINS))},
      {QStringLiteral("gems"), static_cast<qint64>(json::i64(p, QStringLiteral("gems"), 0))},
      {K_STATS, p.value(K_STATS).toObject()},
      {QStringLiteral("badges"), QJsonArray()},
      {QStringLiteral("login_providers"), providers},
      {QStringLiteral("account_photos"), p.value(QStringLiteral("account_photos")).toObject()},
      {QStringLiteral("skins"), skins},
      {QStringLiteral("avatar_choice"), avatar_choice},
      {QStringLiteral("tutorial"), p.contains(QStringLiteral("tutorial"))
                                       ? p.value(QStringLiteral("tutorial")).toString()
                                       : QStringLiteral("skipped")},
  };
  // Without a companion the key is absent, not empty.
  if (_companion) out.insert(QStringLiteral("competitive"), _companion->public_part(p));
  // A copy as stored: the podium rewards keep {gold, silver} counters, which an array cast would empty.
  if (p.contains(QStringLiteral("tournament_trophies")))
    out.insert(QStringLiteral("tournament_trophies"), p.value(QStringLiteral("tournament_trophies")));
  return out;
}

}  // namespace zbk::server
