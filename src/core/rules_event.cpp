#include "core/rules_event.h"

#include <QHash>
#include <QJsonArray>

#include "core/game_state.h"

namespace zbk {

namespace {
const char* const NAMES[EVENT_TYPE_COUNT] = {
    "MATCH_STARTED", "TURN_STARTED", "ROLL_RESULT",      "BONUS",         "NO_MOVES",  "MOVE",        "PIECE_ENTERED",
    "DOUBLE_ENTRY",  "PRISON",       "RELEASE",          "BLOCK_CROSSED", "CAPTURE",   "WORLD_LOOP",  "HOME_ENTRY",
    "FINISH",        "START_PASSED", "BLOCK_CREATED",    "STEP_BONUS",    "PLACEMENT", "PLAYER_DONE", "TEAM_WIN",
    "MATCH_END",     "TURN_SKIPPED", "PLAYER_ABANDONED", "PLAYER_STATUS"};

QJsonArray ints(const std::vector<int>& v) {
  QJsonArray a;
  for (const int x : v) a.append(x);
  return a;
}
}  // namespace

QString RulesEvent::type_name(EventType t) {
  return QString::fromLatin1(NAMES[static_cast<int>(t)]);
}

bool RulesEvent::type_from_name(const QString& name, EventType* out) {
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
  QJsonObject o{{"type", type_name(type)}};
  switch (type) {
    case EventType::MATCH_STARTED:
      o.insert("arms", ints(list));
      break;
    case EventType::TURN_STARTED:
      o.insert("arm", arm);
      o.insert("turn", turn);
      break;
    case EventType::ROLL_RESULT:
      o.insert("arm", arm);
      o.insert("values", ints(list));
      o.insert("double", is_double);
      o.insert("double_six", is_double_six);
      break;
    case EventType::BONUS:
      o.insert("arm", arm);
      o.insert("kind", kind);
      o.insert("dice", dice);
      break;
    case EventType::NO_MOVES:
      o.insert("arm", arm);
      o.insert("values", ints(list));
      break;
    case EventType::MOVE: {
      QJsonArray p;
      for (const CellKey& k : path) p.append(k.text());
      o.insert("arm", arm);
      o.insert("piece", piece);
      o.insert("kind", move_type_name(move_kind));
      o.insert("die", die);
      o.insert("value", value);
      o.insert("from", from.text());
      o.insert("path", p);
      o.insert("to", to.text());
      o.insert("route", route_name(route));
      if (move_kind == MoveType::MOVE) {
        o.insert("captures", ints(list));
        o.insert("die2", die2);
      }
      break;
    }
    case EventType::PIECE_ENTERED:
    case EventType::RELEASE:
    case EventType::HOME_ENTRY:
      o.insert("arm", arm);
      o.insert("piece", piece);
      break;
    case EventType::DOUBLE_ENTRY:
      o.insert("arm", arm);
      o.insert("piece", piece);
      o.insert("first", first);
      break;
    case EventType::PRISON:
      o.insert("arm", arm);
      o.insert("piece", piece);
      o.insert("owner", owner);
      o.insert("at", at.text());
      break;
    case EventType::BLOCK_CROSSED:
      o.insert("arm", arm);
      o.insert("piece", piece);
      o.insert("at", at.text());
      o.insert("owner", owner);
      break;
    case EventType::CAPTURE:
      o.insert("arm", arm);
      o.insert("piece", piece);
      o.insert("owner", owner);
      o.insert("by", by);
      o.insert("at", at.text());
      if (streak > 0) o.insert("streak", streak);
      break;
    case EventType::WORLD_LOOP:
      o.insert("arm", arm);
      o.insert("piece", piece);
      o.insert("laps", laps);
      break;
    case EventType::FINISH:
      o.insert("arm", arm);
      o.insert("piece", piece);
      o.insert("finished", finished);
      break;
    case EventType::START_PASSED:
      o.insert("arm", arm);
      o.insert("owner", owner);
      break;
    case EventType::BLOCK_CREATED:
      o.insert("arm", arm);
      o.insert("at", at.text());
      break;
    case EventType::STEP_BONUS:
      o.insert("arm", arm);
      o.insert("kind", kind);
      o.insert("steps", steps);
      o.insert("die", die);
      break;
    case EventType::PLACEMENT:
      o.insert("arm", arm);
      o.insert("rank", rank);
      break;
    case EventType::PLAYER_DONE:
      o.insert("arm", arm);
      break;
    case EventType::TEAM_WIN:
      o.insert("team", team);
      o.insert("arms", ints(list));
      break;
    case EventType::MATCH_END:
      o.insert("placements", ints(list));
      o.insert("winner", winner);
      break;
    case EventType::TURN_SKIPPED:
    case EventType::PLAYER_ABANDONED:
      o.insert("arm", arm);
      o.insert("reason", reason);
      break;
    case EventType::PLAYER_STATUS:
      o.insert("arm", arm);
      o.insert("connection", connection);
      o.insert("status", CONN_NAMES.value(connection));
      break;
  }
  return o;
}

}  // namespace zbk
