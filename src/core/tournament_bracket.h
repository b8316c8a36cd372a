#pragma once
// The knock-out bracket of a tournament: tables of up to four seats in rounds,
// the first two of each table going on to the table their places feed, until
// one final table. Also the seeded draw that anyone holding the published seed
// can repeat, and its commitment. Pure functions on plain records; the server
// keeps the bracket inside the tournament record.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zbk {

struct BracketSource {
  int table = 0;  // index of a table of the previous round
  int place = 1;  // 1 or 2
};

struct TableResult {
  QStringList qualified;   // at most two, in finishing order
  QStringList placements;  // in finishing order
  bool walkover = false;

  QJsonObject to_dict() const;
  static TableResult from_dict(const QJsonObject& o);
  bool operator==(const TableResult&) const = default;
};

struct BracketTable {
  QString id;  // "R2T1": round 2, first table
  int round = 1;
  int index = 0;
  QStringList players;                 // in seat-source order
  std::vector<BracketSource> sources;  // empty in the first round
  std::optional<TableResult> result;
  bool filled = false;

  QJsonObject to_dict() const;
  static BracketTable from_dict(const QJsonObject& o);
};

struct Bracket {
  int size = 0;
  std::vector<std::vector<BracketTable>> rounds;  // first round first, tables in index order

  bool empty() const { return rounds.empty(); }
  QJsonObject to_dict() const;
  // Numbers read back from a file come out as integers again.
  static Bracket from_dict(const QJsonObject& o);
};

class TournamentBracket {
 public:
  static constexpr int TABLE = 4;

  struct RecordOutcome {
    bool ok = false;
    bool changed = false;
    QString error;  // "no_such_table", "invalid_result", "result_conflict"
  };
  struct Podium {
    bool decided = false;
    QString champion;   // "" when missing
    QString runner_up;  // "" when missing
  };

  // ---- sizes ----
  // At least 4, a multiple of 4, and size / 4 a power of two.
  static bool valid_size(int n);
  static int round_count(int n);

  // ---- the draw ----
  // SHA-256 of the text, lower-case hex.
  static QString commitment(const QString& seed_hex);
  // Fisher-Yates over the ids sorted ascending, j from the first 12 hex digits of sha256("<seed>:<i>").
  static QStringList draw(const QString& seed_hex, const QStringList& player_ids);
  static Bracket build(int size, const QStringList& drawn);

  // ---- lookups ----
  static const BracketTable* find(const Bracket& b, const QString& table_id);
  static BracketTable* find(Bracket& b, const QString& table_id);
  static bool is_final(const Bracket& b, const BracketTable& t);
  static const BracketTable* final_table(const Bracket& b);
  // The table of the latest round that seats the player; null when none.
  static const BracketTable* table_of(const Bracket& b, const QString& player_id);
  // He has a table without result, or one that qualifies him and is not the final.
  static bool still_in(const Bracket& b, const QString& player_id);
  static Podium podium(const Bracket& b);

  // ---- results ----
  static RecordOutcome record(Bracket& b, const QString& table_id, const TableResult& result);
  // Fills later tables whose sources are all decided; their ids in round and index order.
  static QStringList advance(Bracket& b);
};

}  // namespace zbk
