/*
 * Holds the clubs in memory, keeps them in one JSON file and answers the players' club requests. A
 * request is checked and applied to the club map at once, then saved; its reply and its pushes to
 * other players wait for the result of the write, and unless it was a chat line, a failed write
 * puts the touched clubs back. While a write is in flight, posts, removals and requests wait in a
 * queue and run in order after it. Reindexing follows each change of membership: it derives who
 * belongs where and notes which players and clubs moved. The weekly ranking is then either updated
 * from those notes and the profile feed, or added up whole at each reading.
 */
#include "server/meta/clubs/server_clubs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "core/text_util.h"
#include "protocol/keys.h"
#include "protocol/messages.h"
#include "server/hub/conn.h"
#include "server/hub/hub.h"
#include "server/store/server_store.h"

namespace zbk::server {

namespace field = protocol::field;
namespace msg = protocol::msg;

namespace {
// Upper bound of each minimum a club can ask for; a larger value in a request or in the file is
// lowered to this one.
constexpr qint64 CRITERION_MAX = 1000000000;

const QString K_CODE = QStringLiteral("code");
const QString K_ENTRY = QStringLiteral("entry");
const QString K_NICKNAME = QStringLiteral("nickname");
const QString K_COUNTRY = QStringLiteral("country");
const QString K_WEEKLY = QStringLiteral("weekly");
const QString K_STATS = QStringLiteral("stats");

// Portuguese texts for the player. Refusals travel in the reply's `message` and make `ok` false;
// WAITING, JOINED and REQUESTED travel in `notice` and leave `ok` true.
const QString UNAVAILABLE = QStringLiteral("Clubes temporariamente indisponíveis.");
const QString IN_A_CLUB = QStringLiteral("Já pertences a um clube.");
const QString BAD_NAME = QStringLiteral("Escolhe um nome entre 3 e 32 caracteres.");
const QString NAME_TAKEN = QStringLiteral("Já existe um clube com esse nome.");
const QString TOO_MANY = QStringLiteral("Não é possível criar mais clubes neste momento.");
const QString CONFIRM_SWITCH = QStringLiteral("Já pertences a um clube. Confirma a mudança para continuar.");
const QString NOT_FOUND = QStringLiteral("Clube não encontrado.");
const QString FULL = QStringLiteral("Este clube está cheio.");
const QString WAITING = QStringLiteral("O teu pedido já está à espera do dono do clube.");
const QString JOINED = QStringLiteral("Entraste no clube.");
const QString REQUESTED = QStringLiteral("Pedido enviado. Entras quando o dono do clube aceitar.");
const QString NOT_OWNER_SETTINGS = QStringLiteral("Só o dono pode alterar o acesso.");
const QString NOT_OWNER_APPROVE = QStringLiteral("Só o dono do clube pode aceitar pedidos.");
const QString NO_REQUEST = QStringLiteral("Pedido já não existe.");
const QString TARGET_IN_CLUB = QStringLiteral("Esse jogador já entrou noutro clube.");
const QString CLUB_FULL = QStringLiteral("O clube está cheio.");
const QString NOT_ALLOWED = QStringLiteral("Ação não permitida.");
const QString NOT_MEMBER = QStringLiteral("Não pertences a nenhum clube.");
const QString EMPTY_MESSAGE = QStringLiteral("Mensagem vazia.");
const QString INVALID = QStringLiteral("Pedido inválido.");
const QString SAVE_FAILED = QStringLiteral("Não foi possível guardar. Tenta novamente.");
const QString NO_PROFILE_NICK = QStringLiteral("Jogador");

// References rather than copies: binding one does not need the other string to be constructed yet,
// whatever the order in which static objects are initialized.
const QString& CLUBS = msg::CLUBS;
const QString& CLUB_CHAT = msg::CLUB_CHAT;
const QString& CLUB_FEED = msg::CLUB_FEED;
const QString& CLUB_REQUEST = msg::CLUB_REQUEST;
const QString& CLUB_APPROVED = msg::CLUB_APPROVED;

// Turns a JSON value into a whole minimum from 0 to CRITERION_MAX: 12.9 becomes 12, -5 becomes 0
// and 5e12 becomes 1000000000. The clamp works on the double, before the cast, because casting a
// double outside the range of qint64 is undefined.
qint64 criterion(const QJsonValue& v) {
  if (!v.isDouble()) return 0;  // text, bools and the rest count as no minimum
  const double d = v.toDouble();
  // A NaN compares false with both bounds, so the clamp would not catch it; it has to leave here,
  // before the cast.
  if (!std::isfinite(d)) return 0;
  return static_cast<qint64>(std::clamp(std::trunc(d), 0.0, static_cast<double>(CRITERION_MAX)));
}

// Collects the strings of an array and skips other elements. `all_texts` tells whether the value
// was an array of nothing but strings: an empty array gives true, a missing value gives false.
// ClubRecord::from_dict uses the flag to be strict about members and leaves it out for requests.
QStringList string_list(const QJsonValue& v, bool* all_texts = nullptr) {
  QStringList out;
  if (all_texts) *all_texts = v.isArray();
  for (const QJsonValue& e : v.toArray()) {
    if (!e.isString()) {
      if (all_texts) *all_texts = false;
      continue;
    }
    out.append(e.toString());
  }
  return out;
}

// The newest `n` entries in their old order: with 5 entries and n = 3, those at indexes 2, 3 and
// 4. Feeds and chats grow at the end, so the oldest go first.
QJsonArray last(const QJsonArray& a, int n) {
  if (a.size() <= n) return a;
  QJsonArray out;
  for (qsizetype i = a.size() - n; i < a.size(); ++i) out.append(a.at(i));
  return out;
}

// Counts the Unicode line and paragraph separators as breaks too. A club name with one is refused,
// while a chat line has the same four characters replaced by spaces.
bool has_line_break(const QString& s) {
  return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(0x2028)) ||
         s.contains(QChar(0x2029));
}

// Static, so that a caller may keep a reference to it where a player has no profile; a temporary
// would be gone by then.
const QJsonObject& empty_profile() {
  static const QJsonObject o;
  return o;
}
}  // namespace

// ---------------------------------------------------------------- records

QJsonObject ClubCriteria::to_dict() const {
  return QJsonObject{{QStringLiteral("coins"), coins},
                     {QStringLiteral("level"), level},
                     {QStringLiteral("matches"), matches},
                     {QStringLiteral("wins"), wins}};
}

// Never fails: a value that is not an object gives the default criteria, and a missing or odd
// field counts as no minimum. It reads both the file and what clients send.
ClubCriteria ClubCriteria::from_value(const QJsonValue& v) {
  ClubCriteria c;
  if (!v.isObject()) return c;
  const QJsonObject o = v.toObject();
  c.coins = criterion(o.value(QStringLiteral("coins")));
  c.level = criterion(o.value(QStringLiteral("level")));
  c.matches = criterion(o.value(QStringLiteral("matches")));
  c.wins = criterion(o.value(QStringLiteral("wins")));
  return c;
}

QJsonObject ClubRecord::to_dict() const {
  // These keys are the file format, and from_dict reads the same ones. A field added here must be
  // read there and compared in `same`, or a change to that field alone would not reach the file.
  return QJsonObject{{QStringLiteral("name"), name},
                     {QStringLiteral("owner"), owner},
                     {QStringLiteral("members"), QJsonArray::fromStringList(members)},
                     {QStringLiteral("created_at"), created_at},
                     {QStringLiteral("requests"), QJsonArray::fromStringList(requests)},
                     {QStringLiteral("feed"), feed},
                     {QStringLiteral("chat"), chat},
                     {QStringLiteral("public"), is_public},
                     {QStringLiteral("criteria"), criteria.to_dict()}};
}

// Strict about members, name and owner, lenient about the rest, which fall back to empty or
// default values. `out` is written only on success. One refused record makes _load refuse the
// whole file.
bool ClubRecord::from_dict(const QJsonObject& o, ClubRecord* out) {
  const QJsonValue members = o.value(QStringLiteral("members"));
  const QJsonValue name = o.value(QStringLiteral("name"));
  const QJsonValue owner = o.value(QStringLiteral("owner"));
  if (!members.isArray() || !name.isString() || !owner.isString()) return false;
  bool texts = false;
  ClubRecord r;
  r.members = string_list(members, &texts);
  // A club without members never stays in the map, as _remove_member erases it, so an empty list
  // is refused here too.
  if (!texts || r.members.isEmpty() || r.members.size() > ClubRules::MAX_MEMBERS) return false;
  r.owner = owner.toString();
  // The owner is one of the members; _remove_member keeps this rule by passing the club on when
  // its owner goes.
  if (!r.members.contains(r.owner)) return false;
  r.name = name.toString();
  r.created_at = json::real(o, QStringLiteral("created_at"));
  r.requests = string_list(o.value(QStringLiteral("requests")));
  r.feed = o.value(QStringLiteral("feed")).toArray();
  r.chat = o.value(QStringLiteral("chat")).toArray();
  r.is_public = json::boolean(o, QStringLiteral("public"));
  r.criteria = ClubCriteria::from_value(o.value(QStringLiteral("criteria")));
  *out = std::move(r);
  return true;
}

// ---------------------------------------------------------------- load and save

ServerClubs::ServerClubs(const QString& directory, Clock* clock)
    : _path(QDir(directory).filePath(FILE_NAME)), _clock(clock ? clock : SystemClock::instance()) {
  weekly_of = [](const QJsonObject&) { return qint64(0); };
  level_of = [](const QJsonObject& p) {
    return 1 + static_cast<int>(json::i64(p.value(K_STATS).toObject(), QStringLiteral("matches")) / 5);
  };
  // Writes at once and calls `done` before returning, so with this writer a request is answered
  // inside its own call. Code that uses `write` must work with both an immediate and a later
  // `done`.
  write = [](const QString& path, const FileBytes& bytes, Written done) { done(write_file_atomic(path, bytes())); };
  code_bytes = [] {
    QByteArray b(6, '\0');
    for (char& c : b) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
    return b;
  };
  _load();
}

// Reads the file once, at construction. No file means no clubs and is not an error. Anything
// unreadable sets `_load_error` and leaves the map empty; _save then writes nothing and requests
// are answered with UNAVAILABLE.
void ServerClubs::_load() {
  if (!QFileInfo::exists(_path)) return;
  QByteArray bytes;
  QJsonParseError err{};
  // A failed read gives a null document, which is not an object, so it is reported like broken
  // JSON.
  const QJsonDocument doc = read_file(_path, &bytes) ? QJsonDocument::fromJson(bytes, &err) : QJsonDocument();
  if (err.error != QJsonParseError::NoError || !doc.isObject()) {
    _load_error = QStringLiteral("clubs_invalid_json");
    return;
  }
  const QJsonObject all = doc.object();
  // Filled apart from `_clubs`, so that a bad record halfway leaves no partly loaded map behind.
  std::map<QString, ClubRecord> loaded;
  for (auto it = all.begin(); it != all.end(); ++it) {
    ClubRecord r;
    if (!it.value().isObject() || !ClubRecord::from_dict(it.value().toObject(), &r)) {
      _load_error = QStringLiteral("clubs_invalid_shape");
      return;
    }
    loaded.emplace(it.key(), std::move(r));
  }
  _clubs = std::move(loaded);
  _reindex();
  // Each club's part of the file made once here, so the first change writes only its own.
  _file_bytes();
}

// Replaces the immediate writer by the hub's store, so `done` may now come after the call
// returned. A null hub leaves the current writer in place.
void ServerClubs::set_hub(Hub* hub) {
  _hub = hub;
  // Through the store's writer, behind what the frame queued before; the store is asked for at
  // each write, as a restarted hub opens a new one.
  if (hub)
    write = [hub](const QString& path, FileBytes bytes, Written done) {
      hub->store().write_made(path, std::move(bytes), true, std::move(done));
    };
}

void ServerClubs::_save(Written done) {
  // A file that did not load stays as it was for the operator to look at.
  if (!load_ok()) {
    // The caller still hears of the failure, so that a change already made in memory can be
    // undone.
    done(false);
    return;
  }
  // Set before the call, because a writer may report before it returns; set afterwards, the flag
  // would stay true and everything later would wait forever.
  _writing = true;
  write(_path, _file_bytes(), [this, done = std::move(done)](bool written) {
    // The order matters. The flag falls first, then `done` settles this change, undoing it if the
    // write failed, and only then do the held calls run, so they build on clubs that are final.
    _writing = false;
    done(written);
    _release();
  });
}

namespace {
// Whether two records hold the same: the lists and arrays a record shares with its copy compare
// at once, so an unchanged club costs a few comparisons.
bool same(const ClubRecord& a, const ClubRecord& b) {
  // Decides whether _file_bytes may reuse a club's stored bytes, so it has to cover every field
  // that to_dict writes.
  return a.name == b.name && a.owner == b.owner && a.members == b.members && a.created_at == b.created_at &&
         a.requests == b.requests && a.is_public == b.is_public && a.criteria.coins == b.criteria.coins &&
         a.criteria.level == b.criteria.level && a.criteria.matches == b.criteria.matches &&
         a.criteria.wins == b.criteria.wins && a.feed == b.feed && a.chat == b.chat;
}
}  // namespace

// Returns a function that joins the parts, not the bytes themselves. The parts are captured by
// value, so the file holds the clubs as they are now, even if the writer calls the function after
// a later change.
ServerClubs::FileBytes ServerClubs::_file_bytes() const {
  // The whole map, as one compact object: each club's part is made again only when it changed.
  std::vector<QByteArray> parts;
  parts.reserve(_clubs.size());
  for (const auto& [code, club] : _clubs) {
    auto filed = _filed.find(code);
    if (filed == _filed.end() || !same(filed->club, club)) {
      QByteArray part;
      json::append_compact_string(part, code);
      part.append(':');
      part.append(json::compact(club.to_dict()));
      filed = _filed.insert(code, Filed{club, std::move(part)});
    }
    parts.push_back(filed->bytes);
  }
  // The loop above gave every present club an entry, so a larger `_filed` means that some entries
  // belong to clubs that are gone.
  if (_filed.size() > static_cast<qsizetype>(_clubs.size()))
    for (auto it = _filed.begin(); it != _filed.end();)
      it = _clubs.count(it.key()) > 0 ? std::next(it) : _filed.erase(it);
  return [parts = std::move(parts)] {
    // Two braces and one separator for each part: two parts of 10 bytes reserve 2 + 11 + 11 = 24
    // bytes for the 23 written.
    qsizetype size = 2;
    for (const QByteArray& part : parts) size += part.size() + 1;
    QByteArray out;
    out.reserve(size);
    out.append('{');
    for (const QByteArray& part : parts) {
      // Past the opening brace something has been written, so a comma goes before every part
      // except the first. No clubs give "{}".
      if (out.size() > 1) out.append(',');
      out.append(part);
    }
    out.append('}');
    return out;
  };
}

// Saves a club's state for the running request, and must be called before the club is changed.
// Only the first call for a code counts, so the oldest state wins. An empty optional says the club
// did not exist, and undoing then erases it. Outside a changing request `_undo` is null and
// nothing is kept.
void ServerClubs::_keep(const QString& code) {
  if (!_undo || _undo->count(code) > 0) return;
  const auto it = _clubs.find(code);
  _undo->emplace(code, it == _clubs.end() ? std::nullopt : std::optional<ClubRecord>(it->second));
}

// Runs the held calls in the order they came, until one starts a write that stays in flight; that
// write's end calls this again for the rest.
void ServerClubs::_release() {
  while (!_writing && !_held.empty()) {
    // Taken out of the queue before it runs: the call may save, and a write that reports at once
    // enters this method again, which must not find the same entry.
    std::function<void()> next = std::move(_held.front());
    _held.pop_front();
    next();
  }
}

// Brings `_member_of` in line with the clubs' member lists and notes in `_moved_ids` and
// `_moved_codes` what _totals has to count again. It belongs after every change to members, names
// or the set of clubs.
void ServerClubs::_reindex() {
  // Only the clubs whose member list or name changed are looked at: a list copied here shares its
  // data with the club's until the club's is changed.
  std::vector<std::pair<QString, QString>> left, joined;  // (player, code)
  // Remembered from before the pass. Take a player listed by A and B and named under B: when B
  // drops them, the double listing ends and their entry is removed, although A still lists them.
  // The rebuild at the end then finds A.
  const bool was_over = _over_listed > 0;
  qsizetype kept = 0;
  for (const auto& [code, club] : _clubs) {
    const auto seen = _seen.find(code);
    if (seen != _seen.end()) {
      ++kept;
      // The same data pointer and size mean that the list was not touched, since changing a shared
      // Qt list gives it data of its own. A club where only chat, feed or requests changed is
      // skipped here.
      if (seen->members.constData() == club.members.constData() && seen->members.size() == club.members.size() &&
          seen->name == club.name)
        continue;
      for (const QString& id : seen->members)
        if (!club.members.contains(id)) left.emplace_back(id, code);
      for (const QString& id : club.members)
        if (!seen->members.contains(id)) joined.emplace_back(id, code);
      *seen = Seen{club.members, club.name};
    } else {
      for (const QString& id : club.members) joined.emplace_back(id, code);
      _seen.insert(code, Seen{club.members, club.name});
    }
    _moved_codes.insert(code);
  }
  // `_seen` already includes the new clubs while `kept` does not, so this sweep runs when a club
  // is new or gone, and erases only the gone ones.
  if (kept < _seen.size())
    for (auto it = _seen.begin(); it != _seen.end();) {
      if (_clubs.count(it.key()) > 0) {
        ++it;
        continue;
      }
      for (const QString& id : it->members) left.emplace_back(id, it.key());
      _moved_codes.insert(it.key());
      it = _seen.erase(it);
    }
  // A switch from A to B appears as (player, A) in `left` and (player, B) in `joined`. Handled in
  // this order, the player's count goes 1, 0, 1 and their entry ends as B.
  for (const auto& [id, code] : left) {
    const auto n = _listed.find(id);
    // `_listed` counts how often a player stands in member lists, and `_over_listed` counts the
    // players with two or more. Going from 2 to 1 ends a double listing; at 0 the entry goes.
    if (n != _listed.end() && --*n <= 1) {
      if (*n == 1) --_over_listed;
      if (*n == 0) _listed.erase(n);
    }
    // Removed only if it still names this club: accepting a request enters the new club into the
    // map before this runs.
    if (_member_of.value(id) == code) _member_of.remove(id);
    _moved_ids.insert(id);
  }
  for (const auto& [id, code] : joined) {
    if (++_listed[id] == 2) ++_over_listed;
    _member_of.insert(id, code);
    _moved_ids.insert(id);
  }
  if (was_over || _over_listed > 0) {
    // As the file lists them: the last club in code order names a player listed twice.
    _member_of.clear();
    for (const auto& [code, club] : _clubs)
      for (const QString& id : club.members) _member_of.insert(id, code);
  }
}

double ServerClubs::_now() const {
  return _clock->unix_time();
}

// Six bytes become 12 hex digits, in upper case because request() puts incoming codes in upper
// case before looking them up. A taken code or too few bytes lead to another try, so `code_bytes`
// has to give fresh bytes at each call.
QString ServerClubs::_new_code() const {
  QString code;
  do {
    code = QString::fromLatin1(code_bytes().left(6).toHex().toUpper());
  } while (code.size() != 12 || _clubs.count(code) > 0);
  return code;
}

QString ServerClubs::_nick(const QString& player_id, const Profiles& profiles) const {
  const QJsonObject* p = profiles ? profiles(player_id) : nullptr;
  return p ? p->value(K_NICKNAME).toString() : NO_PROFILE_NICK;
}

// Gives the text for the first minimum the player misses, in the order coins, level, matches,
// wins, or an empty string when all are met. Having exactly the minimum is enough: 40 matches
// against 50 gives "Este clube exige pelo menos 50 partidas.", 50 passes. A player without a
// profile is measured as an empty one.
QString ServerClubs::_criteria_error(const QString& player_id, const ClubCriteria& c, const Profiles& profiles) const {
  const QJsonObject* found = profiles ? profiles(player_id) : nullptr;
  const QJsonObject& p = found ? *found : empty_profile();
  const QJsonObject stats = p.value(K_STATS).toObject();
  const struct {
    qint64 have;
    qint64 need;
    const char* word;
  } checks[] = {{json::i64(p, QStringLiteral("coins")), c.coins, "moedas"},
                {level_of(p), c.level, "nível"},
                {json::i64(stats, QStringLiteral("matches")), c.matches, "partidas"},
                {json::i64(stats, QStringLiteral("wins")), c.wins, "vitórias"}};
  for (const auto& k : checks)
    if (k.have < k.need)
      return QStringLiteral("Este clube exige pelo menos %1 %2.").arg(k.need).arg(QString::fromUtf8(k.word));
  return QString();
}

// ---------------------------------------------------------------- membership

void ServerClubs::_remove_member(const QString& code, const QString& player_id) {
  // Takes a player out, passes the club on if they owned it, and erases the club with the last
  // member, after which references to it are dead. `_member_of` is corrected at once for lookups
  // later in the same request; the caller still has to reindex and save.
  const auto it = _clubs.find(code);
  if (it == _clubs.end()) return;
  _keep(code);
  ClubRecord& club = it->second;
  club.members.removeAll(player_id);
  if (club.members.isEmpty()) {
    _clubs.erase(it);
  } else if (club.owner == player_id) {
    club.owner = club.members.first();  // the earliest member still in the club
  }
  _member_of.remove(player_id);
}

void ServerClubs::_drop_requests(const QString& player_id) {
  // Withdraws the player's requests at every club, as they are now founding, joining or asking
  // elsewhere. Only clubs that hold one are kept for undoing and changed.
  for (auto& [code, club] : _clubs)
    if (club.requests.contains(player_id)) {
      _keep(code);
      club.requests.removeAll(player_id);
    }
}

QJsonObject ServerClubs::_feed_entry(ClubRecord& club, const QString& player_id, const QString& text,
                                     const QString& kind, const Profiles& profiles) const {
  // Adds the line to the club's feed, drops the oldest beyond FEED_MAX and returns the entry so
  // that callers can push the very same one. The nickname is stored as it is now; a later rename
  // does not alter old lines. Saving is left to the caller.
  const QJsonObject entry{{QStringLiteral("t"), _now()},
                          {QStringLiteral("kind"), kind},
                          {QStringLiteral("pid"), player_id},
                          {QStringLiteral("nick"), _nick(player_id, profiles)},
                          {QStringLiteral("text"), text::left(text, FEED_TEXT_MAX)}};
  club.feed.append(entry);
  club.feed = last(club.feed, FEED_MAX);
  return entry;
}

// Adds a feed line to the player's club, and does nothing for a player without one. If held, the
// club is looked up only when the call runs, so the line goes to the club the player is in by
// then. Once saved, it is pushed to all members, the player included.
void ServerClubs::post(const QString& player_id, const QString& text, const Profiles& profiles, const QString& kind) {
  if (_writing) {
    _held.push_back([this, player_id, text, profiles, kind] { post(player_id, text, profiles, kind); });
    return;
  }
  const QString code = membership(player_id);
  const auto it = _clubs.find(code);
  if (code.isEmpty() || it == _clubs.end()) return;
  const ClubRecord before = it->second;
  const QJsonObject entry = _feed_entry(it->second, player_id, text, kind, profiles);
  _save([this, code, before, entry](bool saved) {
    // Nothing else touched the clubs meanwhile: every change waits for the write in flight.
    const auto at = _clubs.find(code);
    if (at == _clubs.end()) return;
    if (!saved) {
      // Nobody hears of a line the file does not hold.
      at->second = before;
      return;
    }
    const QJsonObject push = msg::make(CLUB_FEED, QJsonObject{{K_CODE, code}, {K_ENTRY, entry}});
    for (const QString& id : at->second.members) _outbox.push_back(Push{id, push});
    // Without a hub the pushes stay in the outbox until take_outbox is called.
    if (_hub) send_outbox();
  });
}

// Takes a player out of their club and withdraws their requests everywhere. The answer is false
// only if the write has already failed by the return; a call that is held or still being written
// answers true. A failed write is not undone: the player stays out in memory, and the next save
// that succeeds carries it.
bool ServerClubs::remove_player(const QString& player_id) {
  if (_writing) {
    _held.push_back([this, player_id] { remove_player(player_id); });
    return true;
  }
  bool changed = false;
  const QString code = membership(player_id);
  if (!code.isEmpty()) {
    _remove_member(code, player_id);
    changed = true;
  }
  // The removal stands before `||` so that it runs for every club; with `changed` first, it would
  // be skipped once something had changed.
  for (auto& [c, club] : _clubs) changed = club.requests.removeAll(player_id) > 0 || changed;
  if (!changed) return true;
  _reindex();
  auto heard = std::make_shared<std::optional<bool>>();
  _save([this, heard](bool saved) {
    *heard = saved;
    if (!saved && _hub) _hub->_log(QStringLiteral("clubs_save_failed player_deleted"));
  });
  return heard->value_or(true);
}

// Hands over the waiting pushes and leaves none. The clear() matters because a moved-from vector
// has no guaranteed content.
std::vector<ServerClubs::Push> ServerClubs::take_outbox() {
  std::vector<Push> out = std::move(_outbox);
  _outbox.clear();
  return out;
}

// ---------------------------------------------------------------- views

struct ServerClubs::Totals {
  // A club's place in the list: total descending, then name in lower case, then code.
  struct Place {
    qint64 weekly = 0;
    QString name;
    QString code;
  };
  // The code settles the last tie, so no two clubs compare equal; the tree keeps just one of two
  // equal keys.
  struct Less {
    bool operator()(const Place& a, const Place& b) const {
      if (a.weekly != b.weekly) return a.weekly > b.weekly;
      if (a.name != b.name) return a.name < b.name;
      return a.code < b.code;
    }
  };
  struct Name {
    QString name;
    QString code;
  };
  // The same order that Less gives to clubs of equal totals, which lets the clubs at 0 be ranked
  // and listed by name alone.
  struct NameLess {
    bool operator()(const Name& a, const Name& b) const { return a.name != b.name ? a.name < b.name : a.code < b.code; }
  };
  using Order = __gnu_pbds::tree<Place, __gnu_pbds::null_type, Less, __gnu_pbds::rb_tree_tag,
                                 __gnu_pbds::tree_order_statistics_node_update>;
  using Names = __gnu_pbds::tree<Name, __gnu_pbds::null_type, NameLess, __gnu_pbds::rb_tree_tag,
                                 __gnu_pbds::tree_order_statistics_node_update>;
  // The clubs whose members earned (or lost) in one week. A club at 0 stands by its name among the
  // others at 0, so a week that begins needs no place for each club.
  struct Week {
    QHash<QString, qint64> sum;  // code -> the members' earnings, never 0
    Order order;                 // those clubs in the list order
    Names names;                 // the same by name
  };
  // What a member adds, and to which club and week.
  struct Member {
    QString code;
    int week = 0;
    qint64 earnings = 0;
  };

  QHash<QString, QString> names;  // code -> name in lower case, every club
  // Holds every club whatever it earned. It changes together with `names`, whose stored name is
  // needed to find a club's key here again.
  Names by_name;
  // Several weeks can stand side by side, as each member's earnings carry the week they belong to.
  // Only the one in `week` is read.
  std::map<int, Week> weeks;
  QHash<QString, Member> members;
  int week = 0;  // the week read

  // Null when no club has a total in that week, so readers must handle it; add() erases a week
  // once its last total is back at 0.
  const Week* at() const {
    const auto it = weeks.find(week);
    return it == weeks.end() ? nullptr : &it->second;
  }
  qint64 weekly(const QString& code) const {
    const Week* w = at();
    return w ? w->sum.value(code) : 0;
  }
  qsizetype zeros() const { return by_name.size() - (at() ? at()->order.size() : 0); }
  // How many clubs have a greater total (a club's name is never empty, so none sorts before it).
  int above(qint64 total) const {
    // Empty strings sort first, so this key stands before all clubs with the same total and its
    // position counts the greater ones. Clubs at 0 are not in `order` and are added for a negative
    // total. With 30, 10, 0, 0 and -5, the result is 1 for 10, 2 for 0 and 2 + 2 = 4 for -5.
    const Week* w = at();
    const qsizetype earning = w ? static_cast<qsizetype>(w->order.order_of_key(Place{total, QString(), QString()})) : 0;
    return static_cast<int>(earning + (total < 0 ? zeros() : 0));
  }
  // Place in the list order (unique).
  int rank(const QString& code) const {
    // `code` must be a known club. With a at 30, b at 0, c at -5 and d at 0, d gets 1 + 1 club
    // above 0 + (3 names before it - 2 of those with earnings) = 3, after a and b. For other
    // totals, the difference of two positions counts the clubs with the same total and an earlier
    // name.
    const qint64 total = weekly(code);
    const QString& name = names.find(code).value();
    const Week* w = at();
    if (total != 0)
      return 1 + above(total) +
             static_cast<int>(w->order.order_of_key(Place{total, name, code}) -
                              w->order.order_of_key(Place{total, QString(), QString()}));
    const Name me{name, code};
    const qsizetype earning_before = w ? static_cast<qsizetype>(w->names.order_of_key(me)) : 0;
    return 1 + above(0) + static_cast<int>(static_cast<qsizetype>(by_name.order_of_key(me)) - earning_before);
  }
  // Every club in the list order until `f` says stop.
  template <typename F>
  void in_order(F f) const {
    // Three stretches: the positive totals, then the clubs at 0 by name, then the negative ones.
    // The iterator stops at the first negative total, as no 0 is stored, and the last loop goes on
    // from there.
    const Week* w = at();
    auto it = w ? w->order.begin() : Order::const_iterator();
    const auto end = w ? w->order.end() : it;
    for (; w && it != end && it->weekly > 0; ++it)
      if (!f(it->code)) return;
    for (const Name& n : by_name) {
      if (w && w->sum.contains(n.code)) continue;
      if (!f(n.code)) return;
    }
    for (; w && it != end; ++it)
      if (!f(it->code)) return;
  }

  void add_club(const QString& code, const QString& name) {
    names.insert(code, name);
    by_name.insert(Name{name, code});
  }
  // A club gone, once its members' earnings are taken from it.
  void drop_club(const QString& code) {
    // The earnings must be taken off before this, because add() ignores a code without a name and
    // would leave the old sum in the trees.
    const auto it = names.find(code);
    if (it == names.end()) return;
    by_name.erase(Name{*it, code});
    names.erase(it);
  }
  void add(const QString& code, int in_week, qint64 delta) {
    if (code.isEmpty() || delta == 0) return;
    const auto named = names.constFind(code);
    if (named == names.cend()) return;
    Week& w = weeks[in_week];
    const qint64 before = w.sum.value(code);
    const qint64 after = before + delta;
    // The total is part of the key, so a club is taken out under its old total and put back under
    // the new one. One that goes from 10 to 0 is not put back and is then found through `by_name`
    // alone.
    if (before != 0) {
      w.order.erase(Place{before, *named, code});
      w.names.erase(Name{*named, code});
    }
    if (after != 0) {
      w.sum.insert(code, after);
      w.order.insert(Place{after, *named, code});
      w.names.insert(Name{*named, code});
    } else {
      w.sum.remove(code);
      // Ends the life of `w`, so nothing may use it after this.
      if (w.sum.isEmpty()) weeks.erase(in_week);
    }
  }
  // A member's part as read now; `code` "" for a player in no club.
  void set(const QString& id, const QString& code, int in_week, qint64 earnings) {
    // Takes off what the member added last time, then adds the new part. A member who brought 40
    // to A and now stands in B lowers A by 40 and raises B by their current earnings. An unchanged
    // part costs one lookup.
    const auto it = members.find(id);
    if (it != members.end()) {
      if (it->code == code && it->week == in_week && it->earnings == earnings) return;
      add(it->code, it->week, -it->earnings);
    }
    if (code.isEmpty()) {
      if (it != members.end()) members.erase(it);
      return;
    }
    add(code, in_week, earnings);
    members.insert(id, Member{code, in_week, earnings});
  }
};

// Defined here because `_kept` owns a Totals, and a unique_ptr needs the complete type to delete
// it.
ServerClubs::~ServerClubs() = default;

void ServerClubs::watch(ProfileFeed* feed, std::function<int()> week,
                        std::function<Earned(const QJsonObject&)> earned) {
  // The reader for the new feed, or none for a null feed. Dropping `_kept` below makes the next
  // _totals call count everything anew, so moves noted for the old totals are of no more use.
  _watch = feed ? std::make_unique<ProfileFeed::Reader>(feed) : nullptr;
  _week = std::move(week);
  _earned = std::move(earned);
  _kept.reset();
  _moved_ids.clear();
}

qint64 ServerClubs::_weekly(const QString& player_id, const Profiles& profiles) const {
  const QJsonObject* p = profiles ? profiles(player_id) : nullptr;
  return p ? weekly_of(*p) : 0;
}

void ServerClubs::tick(double) {
  // Works through some changed profiles each frame, so that the next request has fewer to catch up
  // on. Before a first request has made the totals there is nothing to keep up.
  if (!_hub || !_kept || !_watching() || _watch->empty()) return;
  Hub* hub = _hub;
  _totals([hub](const QString& id) { return hub->store().find(id); }, KEEP_UP_PER_FRAME);
}

// Counts one player again from their current club and profile. A player now in no club has their
// old part taken off; a member without a profile counts with the default Earned.
void ServerClubs::_count(Totals& t, const QString& id, const Profiles& profiles) const {
  const QString code = membership(id);
  if (code.isEmpty()) {
    t.set(id, code, 0, 0);
    return;
  }
  const QJsonObject* p = profiles ? profiles(id) : nullptr;
  const Earned e = p ? _earned(*p) : Earned{};
  t.set(id, code, e.week, e.earnings);
}

const ServerClubs::Totals& ServerClubs::_totals(const Profiles& profiles, int most) const {
  // A player listed by two clubs (a file written so) counts in both: added up whole, as its clubs hold it.
  if (!_watching()) {
    // The full walk below covers all that was noted as moved.
    _moved_ids.clear();
    _moved_codes.clear();
    _kept = std::make_unique<Totals>();
    _kept_whole = true;
    ++_totals_walks;
    Totals& t = *_kept;
    for (const auto& [code, club] : _clubs) t.add_club(code, club.name.toLower());
    for (const auto& [code, club] : _clubs) {
      // Without a feed the whole sum is filed under week 0, which is also the week that a new
      // Totals reads.
      qint64 sum = 0;
      for (const QString& member : club.members) sum += _weekly(member, profiles);
      t.add(code, 0, sum);
    }
    return t;
  }
  // Totals added up whole hold no single members, so there would be no old part to take off; they
  // cannot be carried on and are built again.
  if (!_kept || _kept_whole) {
    // Every member read once; then only what the feed and the clubs' changes name.
    _kept_whole = false;
    ++_totals_walks;
    // Changes still waiting in the feed are passed over, as every member's profile is read below
    // anyway.
    _watch->skip_all();
    _moved_ids.clear();
    _moved_codes.clear();
    _kept = std::make_unique<Totals>();
    Totals& t = *_kept;
    for (const auto& [code, club] : _clubs) t.add_club(code, club.name.toLower());
    for (const auto& [code, club] : _clubs)
      for (const QString& member : club.members) _count(t, member, profiles);
  }
  Totals& t = *_kept;
  // Clubs made first, so their members find them; gone ones last, once their members left them.
  std::vector<QString> gone;
  // Sorts the moved clubs: the same name as before means only members moved, a code without a
  // stored name is new, and one that is gone or has another name goes to `gone`.
  for (const QString& code : std::as_const(_moved_codes)) {
    const auto it = _clubs.find(code);
    const auto named = t.names.constFind(code);
    const QString name = it == _clubs.end() ? QString() : it->second.name.toLower();
    if (named != t.names.cend() && *named == name) continue;
    if (named != t.names.cend()) gone.push_back(code);
    if (it != _clubs.end() && named == t.names.cend()) t.add_club(code, name);
  }
  for (const QString& id : std::as_const(_moved_ids)) _count(t, id, profiles);
  for (const QString& code : gone) {
    const auto it = _clubs.find(code);
    if (it == _clubs.end()) {
      t.drop_club(code);
      continue;
    }
    // Renamed (a restored club): its members' part moves under the new name.
    QList<QPair<QString, Totals::Member>> parts;
    // The name is part of the tree keys, so all parts are taken off under the old name before it
    // changes. Erasing the members here keeps set() from taking the same part off a second time.
    for (auto m = t.members.begin(); m != t.members.end();)
      if (m->code == code) {
        parts.append({m.key(), *m});
        t.add(code, m->week, -m->earnings);
        m = t.members.erase(m);
      } else {
        ++m;
      }
    t.drop_club(code);
    t.add_club(code, it->second.name.toLower());
    for (const auto& [id, part] : parts) t.set(id, part.code, part.week, part.earnings);
  }
  _moved_ids.clear();
  _moved_codes.clear();
  QString id;
  // The limit is tested first, so that no id is taken from the feed and then left uncounted.
  // Profiles beyond it stay in the feed and count with their old part until a later call.
  for (int n = 0; n < most && _watch->take(&id); ++n) _count(t, id, profiles);
  // Set at each call, so a new week shows at once; parts from other weeks remain stored but are
  // not read.
  t.week = _week();
  return t;
}

QJsonObject ServerClubs::_detail(const QString& code, const QString& viewer, bool member_view, const Totals& totals,
                                 const Profiles& profiles) const {
  // Builds the full view of one club, or an empty object for an unknown code. Feed and chat are
  // added for a member's view only, and within it the list of requests for the owner alone.
  const auto it = _clubs.find(code);
  if (it == _clubs.end()) return {};
  const ClubRecord& club = it->second;
  // For totals 30, 30 and 10 the places here are 1, 1 and 3, while the rows of the list say 1, 2
  // and 3.
  const qint64 weekly = totals.weekly(code);
  // Equal totals share a place here, unlike the list.
  const int rank = 1 + totals.above(weekly);

  // Keeps the sort keys beside the finished row, so that sorting need not read them back out of
  // the JSON.
  struct Member {
    qint64 weekly;
    QString nick_lower;
    QJsonObject row;
  };
  std::vector<Member> members;
  for (const QString& id : club.members) {
    const QJsonObject* p = profiles ? profiles(id) : nullptr;
    const QString nick = p ? p->value(K_NICKNAME).toString() : NO_PROFILE_NICK;
    const qint64 w = p ? weekly_of(*p) : 0;
    QJsonObject row{{QStringLiteral("id"), id},
                    {K_NICKNAME, nick},
                    {QStringLiteral("avatar"), p ? json::integer(*p, QStringLiteral("avatar"), 0) : 0},
                    {QStringLiteral("skins"), p ? p->value(QStringLiteral("skins")).toObject() : QJsonObject()},
                    {K_COUNTRY, p ? p->value(K_COUNTRY).toString() : QString()},
                    {K_WEEKLY, w},
                    {QStringLiteral("level"), p ? level_of(*p) : 1},
                    {QStringLiteral("role"), id == club.owner ? QStringLiteral("Dono") : QStringLiteral("Membro")}};
    members.push_back(Member{w, nick.toLower(), row});
  }
  // Stable, so members with equal earnings and nicknames stay in the order in which they joined.
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
    return a.weekly != b.weekly ? a.weekly > b.weekly : a.nick_lower < b.nick_lower;
  });
  QJsonArray member_rows;
  for (const Member& m : members) member_rows.append(m.row);

  QJsonObject d{{K_CODE, code},
                {QStringLiteral("name"), club.name},
                {QStringLiteral("owner"), club.owner},
                {QStringLiteral("count"), static_cast<int>(club.members.size())},
                {K_WEEKLY, weekly},
                {QStringLiteral("rank"), rank},
                {QStringLiteral("members"), member_rows},
                {QStringLiteral("requested"), club.requests.contains(viewer)},
                {QStringLiteral("is_member"), club.members.contains(viewer)},
                {QStringLiteral("public"), club.is_public},
                {QStringLiteral("criteria"), club.criteria.to_dict()}};
  if (member_view) {
    d.insert(QStringLiteral("feed"), last(club.feed, FEED_SHOWN));
    d.insert(QStringLiteral("chat"), last(club.chat, CHAT_SHOWN));
    if (viewer == club.owner) {
      QJsonArray requests;
      for (const QString& id : club.requests) {
        const QJsonObject* p = profiles ? profiles(id) : nullptr;
        requests.append(QJsonObject{{QStringLiteral("id"), id},
                                    {K_NICKNAME, p ? p->value(K_NICKNAME).toString() : NO_PROFILE_NICK},
                                    {K_COUNTRY, p ? p->value(K_COUNTRY).toString() : QString()}});
      }
      d.insert(QStringLiteral("requests"), requests);
    }
  }
  return d;
}

// The viewer's own club comes first if it matches, even when its rank would put it past the end of
// the list. `query` must be in lower case already, as only the club's name is lowered here.
QJsonArray ServerClubs::_rows(const QString& viewer, const QString& query, const Totals& totals) const {
  const QString mine = membership(viewer);
  QJsonArray rows;
  auto summary = [&](const QString& code, const ClubRecord& club) {
    return QJsonObject{{K_CODE, code},
                       {QStringLiteral("name"), club.name},
                       {QStringLiteral("count"), static_cast<int>(club.members.size())},
                       {K_WEEKLY, totals.weekly(code)},
                       {QStringLiteral("requested"), club.requests.contains(viewer)},
                       {QStringLiteral("mine"), code == mine},
                       {QStringLiteral("rank"), totals.rank(code)}};
  };
  auto matches = [&query](const ClubRecord& club) { return query.isEmpty() || club.name.toLower().contains(query); };
  if (!mine.isEmpty()) {
    const auto it = _clubs.find(mine);
    if (it != _clubs.end() && matches(it->second)) rows.append(summary(mine, it->second));
  }
  totals.in_order([&](const QString& code) {
    // The viewer's own row counts towards the limit as well.
    if (rows.size() >= LIST_MAX) return false;
    if (code == mine) return true;
    // at() throws on an unknown code, so the totals must match the clubs; _answer reindexes and
    // updates them before it calls this.
    const ClubRecord& club = _clubs.at(code);
    if (matches(club)) rows.append(summary(code, club));
    return true;
  });
  return rows;
}

// ---------------------------------------------------------------- requests

struct ServerClubs::Outcome {
  // All that _answer needs once the write has reported. It is shared with the save callback,
  // because request() may have returned long before.
  QString pid;
  QJsonObject m;
  Profiles profiles;
  Reply reply;
  QString action;
  QString code;
  // The club the player was in when the request began; after a switch or a leave, the reply looks
  // the membership up again.
  QString current;
  QString error;
  QString notice;
  bool changed = false;
  // What a failed save puts back: the clubs the request touched, as they were.
  std::optional<std::map<QString, std::optional<ClubRecord>>> before;
  std::vector<Push> pushes;
  // Set only for an accepted chat line. It makes _answer send the short chat reply and skip the
  // undoing.
  std::optional<QJsonObject> chat_entry;
};

// For callers that want the reply as a value. It is empty if the reply has not come by the return,
// as when the request is held or the write reports later.
QJsonObject ServerClubs::request(const QString& pid, const QJsonObject& m, const Profiles& profiles) {
  // Shared, not on this stack: a reply held behind a write in flight comes after the return.
  auto out = std::make_shared<QJsonObject>();
  request(pid, m, profiles, [out](const QJsonObject& reply) { *out = reply; });
  return *out;
}

// Checks and applies one action, and answers through `reply`. Each branch sets `error`, or makes
// its change and sets `changed`; the end then saves or answers directly. A branch calls _keep
// before it touches a club, except for chat, which is not undone.
void ServerClubs::request(const QString& pid, const QJsonObject& m, Profiles profiles, Reply reply) {
  if (_writing) {
    // Answered after the write in flight, so it neither reads nor builds on what it may lose.
    _held.push_back([this, pid, m, profiles = std::move(profiles), reply = std::move(reply)]() mutable {
      request(pid, m, std::move(profiles), std::move(reply));
    });
    return;
  }
  if (!load_ok()) {
    reply(QJsonObject{{field::TYPE, CLUBS}, {QStringLiteral("ok"), false}, {QStringLiteral("message"), UNAVAILABLE}});
    return;
  }
  auto o = std::make_shared<Outcome>();
  o->pid = pid;
  o->m = m;
  o->profiles = profiles;
  o->reply = std::move(reply);
  o->action = m.contains(QStringLiteral("action")) ? json::str(m, QStringLiteral("action")) : QStringLiteral("list");
  // Codes are made in upper case, so one typed in lower case still finds its club.
  o->code = json::str(m, K_CODE).trimmed().toUpper();
  o->current = membership(pid);
  const QString& action = o->action;
  const QString& code = o->code;
  const QString& current = o->current;
  const bool reads_only = action == QLatin1String("list") || action == QLatin1String("detail");
  // From here _keep writes into this request's outcome, which the shared pointer keeps alive. For
  // reading actions `before` stays empty.
  if (!reads_only) _undo = &o->before.emplace();

  QString& error = o->error;
  QString& notice = o->notice;
  bool& changed = o->changed;
  std::vector<Push>& pushes = o->pushes;
  std::optional<QJsonObject>& chat_entry = o->chat_entry;
  // The player's club if they own it, otherwise null. The pointer goes straight into the map and
  // is valid until that club is erased.
  const auto owned = [&]() -> ClubRecord* {
    const auto it = _clubs.find(current);
    return !current.isEmpty() && it != _clubs.end() && it->second.owner == pid ? &it->second : nullptr;
  };

  if (action == QLatin1String("create")) {
    const QString name = json::str(m, QStringLiteral("name")).trimmed();
    const qsizetype length = text::length(name);
    if (!current.isEmpty()) {
      error = IN_A_CLUB;
    } else if (length < NAME_SHORTEST || length > NAME_LONGEST || has_line_break(name)) {
      error = BAD_NAME;
    } else if (std::any_of(_clubs.begin(), _clubs.end(), [&name](const auto& kv) {
                 // Names are compared without regard to case, so "Dados" and "dados" cannot both
                 // be founded.
                 return kv.second.name.compare(name, Qt::CaseInsensitive) == 0;
               })) {
      error = NAME_TAKEN;
    } else if (_clubs.size() >= static_cast<size_t>(MAX_CLUBS)) {
      error = TOO_MANY;
    } else {
      ClubRecord club;
      club.name = name;
      club.owner = pid;
      club.members = QStringList{pid};
      club.created_at = _now();
      club.is_public = json::boolean(m, QStringLiteral("public"));
      club.criteria = ClubCriteria::from_value(m.value(QStringLiteral("criteria")));
      _drop_requests(pid);
      const QString fresh = _new_code();
      // Called before the club exists, so it notes "none" and a failed save erases the new club.
      _keep(fresh);
      _clubs.emplace(fresh, std::move(club));
      changed = true;
    }
  } else if (action == QLatin1String("join") || action == QLatin1String("request")) {
    const auto it = _clubs.find(code);
    // Joining the club one is already in is refused even with `confirm_switch`; joining another
    // needs the flag.
    if (!current.isEmpty() && (current == code || !json::boolean(m, QStringLiteral("confirm_switch")))) {
      error = CONFIRM_SWITCH;
    } else if (code.isEmpty() || it == _clubs.end()) {
      error = NOT_FOUND;
    } else if (it->second.members.size() >= MAX_MEMBERS) {
      error = FULL;
    } else if (const QString why = _criteria_error(pid, it->second.criteria, profiles); !why.isEmpty()) {
      error = why;
    } else if (!it->second.is_public && it->second.requests.contains(pid)) {
      notice = WAITING;  // the owner was told the first time
    } else {
      // The old club is left only after all checks have passed, so a refusal changes nothing. It
      // is left now even if the new club is private and the request still has to be accepted.
      if (!current.isEmpty()) _remove_member(current, pid);
      _drop_requests(pid);
      _keep(code);
      ClubRecord& club = _clubs.at(code);
      if (club.is_public) {
        club.members.append(pid);
        notice = JOINED;
      } else {
        club.requests.append(pid);
        notice = REQUESTED;
        pushes.push_back(
            Push{club.owner,
                 msg::make(CLUB_REQUEST, QJsonObject{{K_CODE, code}, {QStringLiteral("from"), _nick(pid, profiles)}})});
      }
      changed = true;
    }
  } else if (action == QLatin1String("settings")) {
    if (ClubRecord* club = owned()) {
      // Present members are not measured against the new criteria, and waiting requests stay;
      // accepting one checks it against them.
      _keep(current);
      club->is_public = json::boolean(m, QStringLiteral("public"));
      club->criteria = ClubCriteria::from_value(m.value(QStringLiteral("criteria")));
      changed = true;
    } else {
      error = NOT_OWNER_SETTINGS;
    }
  } else if (action == QLatin1String("cancel_request")) {
    const auto it = _clubs.find(code);
    // With no such request, nothing changes and the reply is still ok.
    if (it != _clubs.end() && it->second.requests.contains(pid)) {
      _keep(code);
      it->second.requests.removeAll(pid);
      changed = true;
    }
  } else if (action == QLatin1String("approve") || action == QLatin1String("reject")) {
    ClubRecord* club = owned();
    const QString target = json::str(m, QStringLiteral("player_id"));
    if (!club) {
      error = NOT_OWNER_APPROVE;
    } else if (target.isEmpty() || !club->requests.contains(target)) {
      error = NO_REQUEST;
    } else if (action == QLatin1String("approve")) {
      // Checked again, because the profile or the criteria may have changed since the request was
      // made. On a miss the block below is skipped and the request stays in the list.
      error = _criteria_error(target, club->criteria, profiles);
    }
    if (club && error.isEmpty() && club->requests.contains(target)) {
      // The request goes even when a later check refuses; it reaches the file with the next save.
      _keep(current);
      club->requests.removeAll(target);
      changed = true;
      if (action == QLatin1String("approve")) {
        if (!membership(target).isEmpty()) {
          error = TARGET_IN_CLUB;
        } else if (club->members.size() >= MAX_MEMBERS) {
          error = CLUB_FULL;
        } else {
          club->members.append(target);
          _member_of.insert(target, current);
          _drop_requests(target);
          pushes.push_back(Push{
              target, msg::make(CLUB_APPROVED, QJsonObject{{K_CODE, current}, {QStringLiteral("name"), club->name}})});
          const QJsonObject entry =
              _feed_entry(*club, target, QStringLiteral("entrou no clube"), QStringLiteral("join"), profiles);
          const QJsonObject push = msg::make(CLUB_FEED, QJsonObject{{K_CODE, current}, {K_ENTRY, entry}});
          for (const QString& id : club->members) pushes.push_back(Push{id, push});
        }
      }
    }
  } else if (action == QLatin1String("kick")) {
    ClubRecord* club = owned();
    const QString target = json::str(m, QStringLiteral("player_id"));
    // Owners cannot remove themselves this way; "leave" does that and passes the club on.
    if (!club || target == pid || !club->members.contains(target)) {
      error = NOT_ALLOWED;
    } else {
      _remove_member(current, target);  // the removed player is not told
      changed = true;
    }
  } else if (action == QLatin1String("leave")) {
    if (!current.isEmpty()) {
      _remove_member(current, pid);
      changed = true;
    }
  } else if (action == QLatin1String("chat")) {
    QString line = json::str(m, QStringLiteral("text")).trimmed();
    // Replaced as a pair first, so that a Windows line end becomes one space and not two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)}) line.replace(c, QLatin1Char(' '));
    line = text::left(line, CHAT_TEXT_MAX);
    if (current.isEmpty()) {
      error = NOT_MEMBER;
    } else if (line.isEmpty()) {
      error = EMPTY_MESSAGE;
    } else {
      ClubRecord& club = _clubs.at(current);
      const QJsonObject entry{{QStringLiteral("t"), _now()},
                              {QStringLiteral("pid"), pid},
                              {QStringLiteral("nick"), _nick(pid, profiles)},
                              {QStringLiteral("text"), line}};
      club.chat.append(entry);
      club.chat = last(club.chat, CHAT_MAX);
      const QJsonObject push = msg::make(CLUB_CHAT, QJsonObject{{K_CODE, current}, {K_ENTRY, entry}});
      for (const QString& id : club.members)
        if (id != pid) pushes.push_back(Push{id, push});
      chat_entry = entry;
      changed = true;
    }
  } else if (!reads_only) {
    error = INVALID;
  }

  // Cleared before saving: _save may run held calls, and a held remove_player would otherwise note
  // its clubs in this request's undo map.
  _undo = nullptr;
  // Saving: only a change without an error is written; a failed write puts every club back,
  // except a chat line, which stands with its pushes.
  if (changed && error.isEmpty()) {
    _reindex();
    _save([this, o](bool saved) { _answer(*o, saved); });
    return;
  }
  // Nothing was written, so `saved` is true here: it stands for a read, a refusal or a request
  // that changed nothing.
  _answer(*o, true);
}

void ServerClubs::_answer(Outcome& o, bool saved) {
  // Only a changing action gets here with `saved` false, so `before` is filled. Each kept club
  // gets its old record back, one that did not exist is erased, and the pushes go, since what they
  // announce did not happen.
  if (!saved && !o.chat_entry) {
    for (auto& [code, was] : *o.before) {
      if (was)
        _clubs.insert_or_assign(code, std::move(*was));
      else
        _clubs.erase(code);
    }
    o.pushes.clear();
    o.notice.clear();
    o.error = SAVE_FAILED;
  }
  // Needed after an undo as well as after a change that came with an error and was never saved.
  if (o.changed) _reindex();
  for (Push& p : o.pushes) _outbox.push_back(std::move(p));
  o.pushes.clear();

  if (o.chat_entry) {
    o.reply(msg::make(CLUB_CHAT,
                      QJsonObject{{K_CODE, o.current}, {K_ENTRY, *o.chat_entry}, {QStringLiteral("ok"), saved}}));
    return;
  }

  const Profiles& profiles = o.profiles;
  const QString& pid = o.pid;
  const Totals& totals = _totals(profiles, READ_MOST);
  const QString mine = membership(pid);
  QJsonObject reply{
      {field::TYPE, CLUBS},
      {QStringLiteral("ok"), o.error.isEmpty()},
      {QStringLiteral("message"), o.error},
      {QStringLiteral("notice"), o.notice},
      {QStringLiteral("action"), o.action},
      {QStringLiteral("mine"), mine.isEmpty() ? QJsonObject() : _detail(mine, pid, true, totals, profiles)}};
  // An unknown code gives a reply without `detail`. The member's view depends on the membership
  // after the change, so someone who has just joined sees chat and feed.
  if (o.action == QLatin1String("detail") && _clubs.count(o.code) > 0)
    reply.insert(QStringLiteral("detail"), _detail(o.code, pid, o.code == mine, totals, profiles));
  const QString query = text::left(json::str(o.m, QStringLiteral("query")).trimmed().toLower(), QUERY_MAX);
  reply.insert(QStringLiteral("rows"), _rows(pid, query, totals));
  o.reply(reply);
}

// ---------------------------------------------------------------- hub side

bool ServerClubs::handles(const QString& type) const {
  return type == CLUBS;
}

void ServerClubs::handle(Conn& c, const QJsonObject& m) {
  if (!_hub) return;
  Hub* hub = _hub;
  // The connection is known only while this call lasts; a reply heard later finds it again,
  // and goes nowhere when it closed meanwhile.
  auto here = std::make_shared<Conn*>(&c);
  request(
      c.player_id, m, [hub](const QString& id) { return hub->store().find(id); },
      [this, here, pid = c.player_id, conn_id = c.id](const QJsonObject& reply) {
        Conn* to = *here;
        if (!to) {
          to = _hub->connection_of(pid);
          // A player who reconnected has another connection id and does not get the reply to the
          // old connection's request.
          if (to && to->id != conn_id) to = nullptr;
        }
        if (to) _hub->_send(*to, reply);
        // After the reply, so the player hears the answer to their own request before the pushes
        // it caused.
        send_outbox();
      });
  *here = nullptr;
}

void ServerClubs::send_outbox() {
  if (!_hub) return;
  // Pushes to players who are not connected are dropped: the next "clubs" reply carries it all.
  for (const Push& p : take_outbox()) _hub->send_to(p.player_id, p.message);
}

}  // namespace zbk::server
