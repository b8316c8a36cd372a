/*
 * Translates moves between their C++ form, JSON and the short names for types and routes.
 * LegalMove describes a complete move and can list the cells it passes, while MoveSpec is the
 * smaller form that names a move, built from a LegalMove by spec() or from JSON by from_json().
 * The name functions and the parse functions must stay in step, since text written by one is read
 * by the other.
 */
#include "core/legal_move.h"

#include <QJsonArray>

#include "core/json_util.h"

namespace zbk {

using namespace Qt::StringLiterals;

QString move_type_name(MoveType t) {
  switch (t) {
    case MoveType::ENTER:
      return QStringLiteral("ENTER");
    case MoveType::RELEASE:
      return QStringLiteral("RELEASE");
    // MOVE leaves the switch so that the final return also covers a value outside the enumeration.
    case MoveType::MOVE:
      break;
  }
  return QStringLiteral("MOVE");
}

QString route_name(Route r) {
  switch (r) {
    case Route::ENTER:
      return QStringLiteral("ENTER");
    case Route::LOOP:
      return QStringLiteral("LOOP");
    case Route::NONE:
      break;
  }
  // NONE is written as empty text, which parse_route reads back as NONE.
  return QString(QLatin1String(""));
}

// On unknown text *out keeps its previous value, so callers must check the result.
bool parse_route(const QString& text, Route* out) {
  if (text.isEmpty())
    *out = Route::NONE;
  else if (text == QLatin1String("ENTER"))
    *out = Route::ENTER;
  else if (text == QLatin1String("LOOP"))
    *out = Route::LOOP;
  else
    return false;
  return true;
}

bool parse_move_type(const QString& text, MoveType* out) {
  if (text == QLatin1String("ENTER"))
    *out = MoveType::ENTER;
  else if (text == QLatin1String("RELEASE"))
    *out = MoveType::RELEASE;
  else if (text == QLatin1String("MOVE"))
    *out = MoveType::MOVE;
  else
    return false;
  return true;
}

// Replays the move step by step from the starting fields, adding one cell per step and leaving out
// the starting cell.
std::vector<CellKey> LegalMove::path() const {
  using B = BoardDefinition;
  // Entering and releasing land on one fixed cell, whatever value holds.
  if (type == MoveType::ENTER) return {CellKey::track(B::start_global(owner))};
  if (type == MoveType::RELEASE) return {CellKey::outside(owner)};
  std::vector<CellKey> out;
  out.reserve(value);
  bool on_home = from_home;
  int progress = from_progress;
  int idx = from_home_index;
  for (int s = 0; s < value; ++s) {
    if (!on_home) {
      // At the entry point the route decides: ENTER turns into the home lane, anything else
      // carries on along the track. Turning in does not use up a step by itself, because idx goes
      // from 0 to 1 below. With value 2 from the entry point the path is home 1, home 2, provided
      // HOME_LEN is larger than 2.
      if (B::is_entry_point(progress) && route == Route::ENTER) {
        on_home = true;
        idx = 0;
      } else {
        ++progress;
        out.push_back(CellKey::track(B::global_index(owner, progress)));
        continue;
      }
    }
    ++idx;
    // Reaching HOME_LEN ends the path even with steps left, so it can hold fewer cells than value.
    if (idx >= B::HOME_LEN) {
      out.push_back(CellKey::home(owner, B::HOME_LEN));
      break;
    }
    out.push_back(CellKey::home(owner, idx));
  }
  return out;
}

namespace {
QJsonArray ids(const PieceMask& l) {
  QJsonArray a;
  for (const int id : l) a.append(id);
  return a;
}
QJsonArray ids(const IdList& l) {
  QJsonArray a;
  for (const int id : l) a.append(id);
  return a;
}
}  // namespace

// The path is computed anew on each call rather than stored.
QJsonObject LegalMove::to_json() const {
  QJsonArray p;
  for (const CellKey& k : path()) p.append(k.text());
  QJsonObject o{{"type", move_type_name(type)},
                {"piece", piece},
                {"die", die},
                {"value", value},
                {"route", route_name(route)},
                {"from", from.text()},
                {"path", p},
                {"to", to.text()},
                {"captures", ids(captures)},
                {"imprisons", ids(imprisons)},
                {"finishes", finishes},
                {"crosses_block", crosses_block},
                {"enters_home", enters_home},
                {"loops", loops}};
  // These two keys appear only when they apply, so a reader must treat a missing "double" as false
  // and a missing "die2" as no second die.
  if (double_entry) o.insert("double", true);
  if (die2 >= 0) o.insert("die2", die2);
  return o;
}

QJsonObject LegalMove::identity() const {
  // Latin-1 keys: every accepted move's log line is built here.
  QJsonObject o;
  o.insert("piece"_L1, piece);
  o.insert("die"_L1, die);
  o.insert("route"_L1, route_name(route));
  o.insert("type"_L1, move_type_name(type));
  // Unlike to_json(), this writes die2 even when it is negative, so the set of keys is the same
  // for every move.
  o.insert("die2"_L1, die2);
  return o;
}

// Value and target are not filled in; the piece, dice, route and type identify the move.
MoveSpec LegalMove::spec() const {
  MoveSpec s;
  s.piece = piece;
  s.die = die;
  s.die2 = die2;
  s.route = route;
  s.has_type = true;
  s.type = type;
  return s;
}

// Fills a local copy and assigns it at the end, so a refused object leaves *out untouched.
bool MoveSpec::from_json(const QJsonObject& o, MoveSpec* out) {
  MoveSpec s;
  // The piece must be a JSON number. Without this check json::integer would also accept "3" or
  // true.
  if (!o.value("piece").isDouble()) return false;
  s.piece = json::integer(o, "piece", -1);
  // A missing die becomes -1, and so does null or text that is not a number.
  s.die = o.contains("die") ? json::integer(o, "die", -1) : -1;
  s.die2 = o.contains("die2") ? json::integer(o, "die2", -1) : -1;
  const QJsonValue route = o.value("route");
  if (!route.isUndefined() && !route.isNull()) {
    // A missing or null route keeps the default, but a wrong type or an unknown name refuses the
    // whole object.
    if (!route.isString() || !parse_route(route.toString(), &s.route)) return false;
  }
  const QJsonValue type = o.value("type");
  // Empty text counts as no type given, since parse_move_type would refuse it.
  if (!type.isUndefined() && !type.isNull() && !(type.isString() && type.toString().isEmpty())) {
    if (!type.isString() || !parse_move_type(type.toString(), &s.type)) return false;
    s.has_type = true;
  }
  if (o.value("value").isDouble()) {
    // The flag tells a given value of 0 from one that was not sent. A value that is not a number
    // is ignored rather than refused.
    s.has_value = true;
    s.value = json::integer(o, "value");
  }
  if (o.value("target").isString()) s.target = o.value("target").toString();
  *out = s;
  return true;
}

QJsonObject MoveSpec::to_json() const {
  // Dice of -1 and an empty route are written out too, and from_json() reads them back as the same
  // values.
  QJsonObject o{{"piece", piece}, {"die", die}, {"die2", die2}, {"route", route_name(route)}};
  if (has_type) o.insert("type", move_type_name(type));
  if (has_value) o.insert("value", value);
  if (!target.isEmpty()) o.insert("target", target);
  return o;
}

}  // namespace zbk
