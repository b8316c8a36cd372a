/*
 * Builds a knock-out bracket from a seeded draw and moves players through it as results come in.
 * The usual order is draw, build, then record for a finished table followed by advance, which
 * seats the tables whose sources now all have results. Tables refer to their sources by index in
 * the previous round, so the order of tables within a round must not change. Records convert to
 * JSON and back, and the lookups return pointers into the bracket's own vectors, valid only while
 * those are not resized.
 */
#include "core/tournament_bracket.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <algorithm>

#include "core/json_util.h"

namespace zbk {

namespace {

QString sha256_hex(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

// ---------------------------------------------------------------- records

QJsonObject TableResult::to_dict() const {
  return QJsonObject{{QStringLiteral("qualified"), QJsonArray::fromStringList(qualified)},
                     {QStringLiteral("placements"), QJsonArray::fromStringList(placements)},
                     {QStringLiteral("walkover"), walkover}};
}

TableResult TableResult::from_dict(const QJsonObject& o) {
  TableResult r;
  r.qualified = json::to_strings(json::arr(o, QStringLiteral("qualified")));
  r.placements = json::to_strings(json::arr(o, QStringLiteral("placements")));
  r.walkover = json::boolean(o, QStringLiteral("walkover"));
  return r;
}

QJsonObject BracketTable::to_dict() const {
  QJsonArray src;
  for (const BracketSource& s : sources)
    src.append(QJsonObject{{QStringLiteral("table"), s.table}, {QStringLiteral("place"), s.place}});
  return QJsonObject{
      {QStringLiteral("id"), id},        {QStringLiteral("round"), round},
      {QStringLiteral("index"), index},  {QStringLiteral("players"), QJsonArray::fromStringList(players)},
      {QStringLiteral("sources"), src},  {QStringLiteral("result"), result ? result->to_dict() : QJsonObject()},
      {QStringLiteral("filled"), filled}};
}

BracketTable BracketTable::from_dict(const QJsonObject& o) {
  BracketTable t;
  t.id = json::str(o, QStringLiteral("id"));
  t.round = json::integer(o, QStringLiteral("round"), 1);
  t.index = json::integer(o, QStringLiteral("index"));
  t.players = json::to_strings(json::arr(o, QStringLiteral("players")));
  for (const QJsonValue& v : json::arr(o, QStringLiteral("sources"))) {
    const QJsonObject s = v.toObject();
    t.sources.push_back(
        BracketSource{json::integer(s, QStringLiteral("table")), json::integer(s, QStringLiteral("place"), 1)});
  }
  const QJsonObject r = json::obj(o, QStringLiteral("result"));
  // A table without a result is written as an empty object and read back as no result. A real
  // result is never empty, because its to_dict writes all three keys even when the lists have no
  // entries.
  if (!r.isEmpty()) t.result = TableResult::from_dict(r);
  t.filled = json::boolean(o, QStringLiteral("filled"));
  return t;
}

QJsonObject Bracket::to_dict() const {
  QJsonArray out;
  for (const auto& round : rounds) {
    QJsonArray tables;
    for (const BracketTable& t : round) tables.append(t.to_dict());
    out.append(tables);
  }
  return QJsonObject{{QStringLiteral("size"), size}, {QStringLiteral("rounds"), out}};
}

Bracket Bracket::from_dict(const QJsonObject& o) {
  Bracket b;
  b.size = json::integer(o, QStringLiteral("size"));
  for (const QJsonValue& r : json::arr(o, QStringLiteral("rounds"))) {
    std::vector<BracketTable> round;
    for (const QJsonValue& t : r.toArray()) round.push_back(BracketTable::from_dict(t.toObject()));
    b.rounds.push_back(std::move(round));
  }
  return b;
}

// ---------------------------------------------------------------- sizes

bool TournamentBracket::valid_size(int n) {
  if (n < TABLE || n % TABLE != 0) return false;
  const int tables = n / TABLE;
  // A power of two has a single bit set, so clearing the lowest bit must leave 0. For 24 players
  // there are 6 tables, and 6 & 5 is 4, so the size is refused.
  return (tables & (tables - 1)) == 0;
}

int TournamentBracket::round_count(int n) {
  if (!valid_size(n)) return 0;
  int rounds = 1;
  // Each later round has half the tables: 16 players give 4, 2 and 1 tables, so 3 rounds. build()
  // makes the same number.
  for (int tables = n / TABLE; tables > 1; tables /= 2) ++rounds;
  return rounds;
}

// ---------------------------------------------------------------- the draw

QString TournamentBracket::commitment(const QString& seed_hex) {
  return sha256_hex(seed_hex);
}

QStringList TournamentBracket::draw(const QString& seed_hex, const QStringList& player_ids) {
  QStringList order = player_ids;
  // Sorting first makes the result depend on the seed and the set of ids alone, not on the order
  // in which players were listed.
  std::sort(order.begin(), order.end());
  for (qsizetype i = order.size() - 1; i >= 1; --i) {
    const QString h = sha256_hex(seed_hex + QLatin1Char(':') + QString::number(i));
    // Twelve hex digits are 48 bits, so the conversion cannot overflow. Taken modulo i + 1 the
    // value gives j in 0..i, so the element may also stay where it is. Changing the text, the
    // digit count or the loop direction would change every draw made from a published seed.
    const quint64 value = h.left(12).toULongLong(nullptr, 16);
    const qsizetype j = static_cast<qsizetype>(value % static_cast<quint64>(i + 1));
    order.swapItemsAt(i, j);
  }
  return order;
}

Bracket TournamentBracket::build(int size, const QStringList& drawn) {
  Bracket b;
  b.size = size;
  // An invalid size gives a bracket with no rounds, which the lookups accept and answer with null
  // or false.
  if (!valid_size(size)) return b;
  const int first = size / TABLE;
  const auto table_id = [](int round, int index) { return QStringLiteral("R%1T%2").arg(round).arg(index + 1); };

  std::vector<BracketTable> round;
  for (int i = 0; i < first; ++i) round.push_back(BracketTable{table_id(1, i), 1, i, {}, {}, std::nullopt, false});
  // Deals the ids round the tables like cards: with 8 ids and 2 tables, table 0 gets positions 0,
  // 2, 4 and 6. When there are fewer ids than seats, table sizes differ by at most one.
  for (qsizetype i = 0; i < drawn.size(); ++i) round[static_cast<size_t>(i % first)].players.append(drawn[i]);
  b.rounds.push_back(std::move(round));

  // Here count is the number of tables in the round before. For 16 players, count 4 makes the two
  // tables of round 2 and count 2 makes the final as round 3.
  for (int count = first, r = 2; count > 1; count /= 2, ++r) {
    std::vector<BracketTable> next;
    if (count == 2) {
      next.push_back(BracketTable{table_id(r, 0), r, 0, {}, {{0, 1}, {0, 2}, {1, 1}, {1, 2}}, std::nullopt, false});
    } else {
      // Each group of four tables feeds two: the winners of one half meet the seconds of the other.
      for (int g = 0; g < count / 4; ++g) {
        const int a = 4 * g;
        // For g = 0 this table takes the winners of tables 0 and 2 and the seconds of 1 and 3; its
        // twin below takes the other four. Two players from the same table therefore cannot meet
        // again in the very next round.
        next.push_back(BracketTable{
            table_id(r, 2 * g), r, 2 * g, {}, {{a, 1}, {a + 1, 2}, {a + 2, 1}, {a + 3, 2}}, std::nullopt, false});
        next.push_back(BracketTable{table_id(r, 2 * g + 1),
                                    r,
                                    2 * g + 1,
                                    {},
                                    {{a + 1, 1}, {a, 2}, {a + 3, 1}, {a + 2, 2}},
                                    std::nullopt,
                                    false});
      }
    }
    b.rounds.push_back(std::move(next));
  }
  return b;
}

// ---------------------------------------------------------------- lookups

const BracketTable* TournamentBracket::find(const Bracket& b, const QString& table_id) {
  for (const auto& round : b.rounds)
    for (const BracketTable& t : round)
      if (t.id == table_id) return &t;
  return nullptr;
}

BracketTable* TournamentBracket::find(Bracket& b, const QString& table_id) {
  // The cast only removes the const added for the call; the bracket itself came in as mutable.
  return const_cast<BracketTable*>(find(static_cast<const Bracket&>(b), table_id));
}

bool TournamentBracket::is_final(const Bracket& b, const BracketTable& t) {
  return !b.rounds.empty() && t.round == static_cast<int>(b.rounds.size());
}

const BracketTable* TournamentBracket::final_table(const Bracket& b) {
  if (b.rounds.empty() || b.rounds.back().empty()) return nullptr;
  return &b.rounds.back().front();
}

const BracketTable* TournamentBracket::table_of(const Bracket& b, const QString& player_id) {
  // A player stays listed at each earlier table he sat at, so the search runs from the last round
  // back to find where he stands now.
  for (auto r = b.rounds.crbegin(); r != b.rounds.crend(); ++r)
    for (const BracketTable& t : *r)
      if (t.players.contains(player_id)) return &t;
  return nullptr;
}

bool TournamentBracket::still_in(const Bracket& b, const QString& player_id) {
  const BracketTable* t = table_of(b, player_id);
  if (!t) return false;
  if (!t->result) return true;
  // Between qualifying and the next advance() his latest table already has a result, yet he is
  // still in. In a decided final even the champion is not.
  return t->result->qualified.contains(player_id) && !is_final(b, *t);
}

TournamentBracket::Podium TournamentBracket::podium(const Bracket& b) {
  const BracketTable* f = final_table(b);
  if (!f || !f->result) return {};
  const QStringList& q = f->result->qualified;
  // value() gives an empty string past the end, so a final with one qualified player has a
  // champion and no runner-up.
  return Podium{true, q.value(0), q.value(1)};
}

// ---------------------------------------------------------------- results

TournamentBracket::RecordOutcome TournamentBracket::record(Bracket& b, const QString& table_id,
                                                           const TableResult& result) {
  BracketTable* t = find(b, table_id);
  if (!t) return {false, false, QStringLiteral("no_such_table")};
  if (result.qualified.size() > 2) return {false, false, QStringLiteral("invalid_result")};
  for (const QString& id : result.qualified)
    if (!t->players.contains(id)) return {false, false, QStringLiteral("invalid_result")};
  if (t->result) {
    // Sending the same result twice succeeds with changed = false, so a repeated call does no
    // harm. Only the qualified list, order included, is compared; the placements and walkover
    // stored first are kept.
    if (t->result->qualified == result.qualified) return {true, false, QString()};
    return {false, false, QStringLiteral("result_conflict")};
  }
  t->result = TableResult{result.qualified, result.placements, result.walkover};
  return {true, true, QString()};
}

QStringList TournamentBracket::advance(Bracket& b) {
  QStringList filled;
  for (size_t r = 1; r < b.rounds.size(); ++r) {
    const std::vector<BracketTable>& previous = b.rounds[r - 1];
    for (BracketTable& t : b.rounds[r]) {
      if (t.filled) continue;
      bool decided = true;
      for (const BracketSource& s : t.sources) {
        // An index outside the previous round, possible in data read back from JSON, leaves the
        // table undecided. The test also comes before the indexing in the next line, which relies
        // on it.
        const bool known = s.table >= 0 && static_cast<size_t>(s.table) < previous.size();
        decided = decided && known && previous[static_cast<size_t>(s.table)].result.has_value();
      }
      if (!decided) continue;
      t.players.clear();
      for (const BracketSource& s : t.sources) {
        const QStringList& q = previous[static_cast<size_t>(s.table)].result->qualified;
        // A source that qualified fewer than two players adds nobody for the missing place. If one
        // of the final's two source tables qualified a single player, the final seats three.
        if (s.place >= 1 && s.place <= q.size()) t.players.append(q[s.place - 1]);
      }
      // From now on advance() passes over this table, so its seats stay fixed and its id is
      // reported once.
      t.filled = true;
      filled.append(t.id);
    }
  }
  return filled;
}

}  // namespace zbk
