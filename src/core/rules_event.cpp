/*
 * Turns rule events into JSON objects and back, with one name table serving both directions. The
 * writer puts the event's name under "type" and then a switch adds the members that type uses. The
 * reader looks the name up first, since the type decides which keys it goes on to read. The two
 * switches have to agree on keys and value kinds: a key changed in one alone is lost on reading,
 * and the member silently keeps its default. Fields outside a type's own set are not written, so
 * an event that carries them does not compare equal after a round trip.
 */
#include "core/rules_event.h"

#include <QHash>
#include <QJsonArray>

#include "core/game_state.h"

namespace zbk {

using namespace Qt::StringLiterals;

namespace {
// Indexed by the enum's integer value, so the order here must follow EventType exactly: CAPTURE is
// 11 and finds the twelfth name. A new type needs its name at the same position and a higher
// EVENT_TYPE_COUNT; with too few names the last entries would be null pointers.
const char* const NAMES[EVENT_TYPE_COUNT] = {
    "MATCH_STARTED", "TURN_STARTED", "ROLL_RESULT",      "BONUS",         "NO_MOVES",  "MOVE",        "PIECE_ENTERED",
    "DOUBLE_ENTRY",  "PRISON",       "RELEASE",          "BLOCK_CROSSED", "CAPTURE",   "WORLD_LOOP",  "HOME_ENTRY",
    "FINISH",        "START_PASSED", "BLOCK_CREATED",    "STEP_BONUS",    "PLACEMENT", "PLAYER_DONE", "TEAM_WIN",
    "MATCH_END",     "TURN_SKIPPED", "PLAYER_ABANDONED", "PLAYER_STATUS", "DEBUG_SYNC"};

// Keeps the order, and an empty list gives an empty array, so the key is still present in the
// object.
QJsonArray ints(const std::vector<int>& v) {
  QJsonArray a;
  for (const int x : v) a.append(x);
  return a;
}

// The readers of from_json: a member that is missing or of another kind leaves the default.
void read(const QJsonObject& o, QLatin1StringView k, int* out) {
  // JSON numbers are doubles. Passing the present value to toInt keeps it when the number is not
  // whole or does not fit an int: 2.5 leaves the default, 2 replaces it.
  const QJsonValue v = o.value(k);
  if (v.isDouble()) *out = v.toInt(*out);
}
void read(const QJsonObject& o, QLatin1StringView k, bool* out) {
  const QJsonValue v = o.value(k);
  // Only a real JSON boolean counts; a 1 or the text "true" leaves the default.
  if (v.isBool()) *out = v.toBool();
}
void read(const QJsonObject& o, QLatin1StringView k, QString* out) {
  const QJsonValue v = o.value(k);
  if (v.isString()) *out = v.toString();
}
void read(const QJsonObject& o, QLatin1StringView k, CellKey* out) {
  const QJsonValue v = o.value(k);
  if (v.isString()) *out = CellKey::from_text(v.toString());
}
void read(const QJsonObject& o, QLatin1StringView k, std::vector<int>* out) {
  const QJsonValue v = o.value(k);
  if (!v.isArray()) return;
  // Reached only for an array, which then replaces the old contents. An element that is not a
  // whole number becomes 0 instead of being dropped, so positions hold: [3, "x", 5] reads as 3, 0,
  // 5.
  out->clear();
  for (const QJsonValue& x : v.toArray()) out->push_back(x.toInt());
}
}  // namespace

QString RulesEvent::type_name(EventType t) {
  // No range check: t must be a real enumerator, not an integer cast from outside the table.
  return QString::fromLatin1(NAMES[static_cast<int>(t)]);
}

bool RulesEvent::type_from_name(const QString& name, EventType* out) {
  // Built from NAMES on the first call and kept, so later lookups cost one hash probe. The match
  // is exact, case included, and on failure the caller's value stays untouched.
  static const QHash<QString, int> index = [] {
    QHash<QString, int> h;
    for (int i = 0; i < EVENT_TYPE_COUNT; ++i) h.insert(QString::fromLatin1(NAMES[i]), i);
    return h;
  }();
  const auto it = index.constFind(name);
  if (it == index.constEnd()) return false;
  *out = static_cast<EventType>(*it);
  return true;
}

QJsonObject RulesEvent::to_json() const {
  // Latin-1 keys go in without a QString each: every broadcast and log line passes here.
  QJsonObject o;
  o.insert("type"_L1, QLatin1StringView(NAMES[static_cast<int>(type)]));
  // There is no default branch, so a type without a case here would be written with its name
  // alone.
  switch (type) {
    case EventType::MATCH_STARTED:
      o.insert("arms"_L1, ints(list));
      break;
    case EventType::TURN_STARTED:
      o.insert("arm"_L1, arm);
      o.insert("turn"_L1, turn);
      break;
    case EventType::ROLL_RESULT:
      o.insert("arm"_L1, arm);
      o.insert("values"_L1, ints(list));
      o.insert("double"_L1, is_double);
      o.insert("double_six"_L1, is_double_six);
      break;
    case EventType::BONUS:
      o.insert("arm"_L1, arm);
      o.insert("kind"_L1, kind);
      o.insert("dice"_L1, dice);
      break;
    case EventType::NO_MOVES:
      o.insert("arm"_L1, arm);
      o.insert("values"_L1, ints(list));
      break;
    case EventType::MOVE: {
      QJsonArray p;
      for (const CellKey& k : path) p.append(k.text());
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      // The same key holds free text for BONUS and STEP_BONUS, but here the name of the move type.
      o.insert("kind"_L1, move_type_name(move_kind));
      o.insert("die"_L1, die);
      o.insert("value"_L1, value);
      o.insert("from"_L1, from.text());
      o.insert("path"_L1, p);
      o.insert("to"_L1, to.text());
      o.insert("route"_L1, route_name(route));
      // Other kinds of move leave these two keys out, so anything in list or die2 is not carried
      // for them.
      if (move_kind == MoveType::MOVE) {
        o.insert("captures"_L1, ints(list));
        o.insert("die2"_L1, die2);
      }
      break;
    }
    case EventType::PIECE_ENTERED:
    case EventType::RELEASE:
    case EventType::HOME_ENTRY:
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      break;
    case EventType::DOUBLE_ENTRY:
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      o.insert("first"_L1, first);
      break;
    case EventType::PRISON:
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      o.insert("owner"_L1, owner);
      o.insert("at"_L1, at.text());
      break;
    case EventType::BLOCK_CROSSED:
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      o.insert("at"_L1, at.text());
      o.insert("owner"_L1, owner);
      break;
    case EventType::CAPTURE:
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      o.insert("owner"_L1, owner);
      o.insert("by"_L1, by);
      o.insert("at"_L1, at.text());
      // A missing key reads back as the default 0, so leaving it out loses nothing for a streak of
      // 0.
      if (streak > 0) o.insert("streak"_L1, streak);
      break;
    case EventType::WORLD_LOOP:
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      o.insert("laps"_L1, laps);
      break;
    case EventType::FINISH:
      o.insert("arm"_L1, arm);
      o.insert("piece"_L1, piece);
      o.insert("finished"_L1, finished);
      break;
    case EventType::START_PASSED:
      o.insert("arm"_L1, arm);
      o.insert("owner"_L1, owner);
      break;
    case EventType::BLOCK_CREATED:
      o.insert("arm"_L1, arm);
      o.insert("at"_L1, at.text());
      break;
    case EventType::STEP_BONUS:
      o.insert("arm"_L1, arm);
      o.insert("kind"_L1, kind);
      o.insert("steps"_L1, steps);
      o.insert("die"_L1, die);
      break;
    case EventType::PLACEMENT:
      o.insert("arm"_L1, arm);
      o.insert("rank"_L1, rank);
      break;
    case EventType::PLAYER_DONE:
      o.insert("arm"_L1, arm);
      break;
    case EventType::TEAM_WIN:
      o.insert("team"_L1, team);
      o.insert("arms"_L1, ints(list));
      break;
    case EventType::MATCH_END:
      o.insert("placements"_L1, ints(list));
      o.insert("winner"_L1, winner);
      break;
    case EventType::TURN_SKIPPED:
    case EventType::PLAYER_ABANDONED:
      o.insert("arm"_L1, arm);
      o.insert("reason"_L1, reason);
      break;
    case EventType::PLAYER_STATUS:
      o.insert("arm"_L1, arm);
      o.insert("connection"_L1, connection);
      // Derived from the connection number for whoever reads the object; from_json ignores it and
      // takes the number.
      o.insert("status"_L1, CONN_NAMES.value(connection));
      break;
    case EventType::DEBUG_SYNC:
      break;
  }
  return o;
}

bool RulesEvent::from_json(const QJsonObject& o, RulesEvent* out) {
  // Filled apart from the caller's event, so an unknown type returns with *out unchanged, and a
  // known one replaces it whole, with no members left from before.
  RulesEvent e;
  // A type that is missing or not a string matches no name and fails here too.
  if (!type_from_name(o.value("type"_L1).toString(), &e.type)) return false;
  switch (e.type) {
    case EventType::MATCH_STARTED:
      read(o, "arms"_L1, &e.list);
      break;
    case EventType::TURN_STARTED:
      read(o, "arm"_L1, &e.arm);
      read(o, "turn"_L1, &e.turn);
      break;
    case EventType::ROLL_RESULT:
      read(o, "arm"_L1, &e.arm);
      read(o, "values"_L1, &e.list);
      read(o, "double"_L1, &e.is_double);
      read(o, "double_six"_L1, &e.is_double_six);
      break;
    case EventType::BONUS:
      read(o, "arm"_L1, &e.arm);
      read(o, "kind"_L1, &e.kind);
      read(o, "dice"_L1, &e.dice);
      break;
    case EventType::NO_MOVES:
      read(o, "arm"_L1, &e.arm);
      read(o, "values"_L1, &e.list);
      break;
    case EventType::MOVE: {
      read(o, "arm"_L1, &e.arm);
      read(o, "piece"_L1, &e.piece);
      // Has to come before the test of move_kind below, which decides whether captures and die2
      // are read.
      parse_move_type(o.value("kind"_L1).toString(), &e.move_kind);
      read(o, "die"_L1, &e.die);
      read(o, "value"_L1, &e.value);
      read(o, "from"_L1, &e.from);
      // A missing path gives an empty array and so no cells. Each element adds one key, even one
      // that is not a string, so the length is kept.
      for (const QJsonValue& k : o.value("path"_L1).toArray()) e.path.push_back(CellKey::from_text(k.toString()));
      read(o, "to"_L1, &e.to);
      parse_route(o.value("route"_L1).toString(), &e.route);
      if (e.move_kind == MoveType::MOVE) {
        read(o, "captures"_L1, &e.list);
        read(o, "die2"_L1, &e.die2);
      }
      break;
    }
    case EventType::PIECE_ENTERED:
    case EventType::RELEASE:
    case EventType::HOME_ENTRY:
      read(o, "arm"_L1, &e.arm);
      read(o, "piece"_L1, &e.piece);
      break;
    case EventType::DOUBLE_ENTRY:
      read(o, "arm"_L1, &e.arm);
      read(o, "piece"_L1, &e.piece);
      read(o, "first"_L1, &e.first);
      break;
    // Both types carry the same four keys. The writer inserts them in different orders, which does
    // not matter, as members are found by name.
    case EventType::PRISON:
    case EventType::BLOCK_CROSSED:
      read(o, "arm"_L1, &e.arm);
      read(o, "piece"_L1, &e.piece);
      read(o, "owner"_L1, &e.owner);
      read(o, "at"_L1, &e.at);
      break;
    case EventType::CAPTURE:
      read(o, "arm"_L1, &e.arm);
      read(o, "piece"_L1, &e.piece);
      read(o, "owner"_L1, &e.owner);
      read(o, "by"_L1, &e.by);
      read(o, "at"_L1, &e.at);
      // Absent for a streak of 0, and then the default stands.
      read(o, "streak"_L1, &e.streak);
      break;
    case EventType::WORLD_LOOP:
      read(o, "arm"_L1, &e.arm);
      read(o, "piece"_L1, &e.piece);
      read(o, "laps"_L1, &e.laps);
      break;
    case EventType::FINISH:
      read(o, "arm"_L1, &e.arm);
      read(o, "piece"_L1, &e.piece);
      read(o, "finished"_L1, &e.finished);
      break;
    case EventType::START_PASSED:
      read(o, "arm"_L1, &e.arm);
      read(o, "owner"_L1, &e.owner);
      break;
    case EventType::BLOCK_CREATED:
      read(o, "arm"_L1, &e.arm);
      read(o, "at"_L1, &e.at);
      break;
    case EventType::STEP_BONUS:
      read(o, "arm"_L1, &e.arm);
      read(o, "kind"_L1, &e.kind);
      read(o, "steps"_L1, &e.steps);
      read(o, "die"_L1, &e.die);
      break;
    case EventType::PLACEMENT:
      read(o, "arm"_L1, &e.arm);
      read(o, "rank"_L1, &e.rank);
      break;
    case EventType::PLAYER_DONE:
      read(o, "arm"_L1, &e.arm);
      break;
    case EventType::TEAM_WIN:
      read(o, "team"_L1, &e.team);
      read(o, "arms"_L1, &e.list);
      break;
    case EventType::MATCH_END:
      read(o, "placements"_L1, &e.list);
      read(o, "winner"_L1, &e.winner);
      break;
    case EventType::TURN_SKIPPED:
    case EventType::PLAYER_ABANDONED:
      read(o, "arm"_L1, &e.arm);
      read(o, "reason"_L1, &e.reason);
      break;
    case EventType::PLAYER_STATUS:
      read(o, "arm"_L1, &e.arm);
      read(o, "connection"_L1, &e.connection);
      break;
    case EventType::DEBUG_SYNC:
      break;
  }
  *out = std::move(e);
  // True means only that the type was known; members may still hold defaults, such as -1 for an
  // arm that was not given.
  return true;
}

}  // namespace zbk
