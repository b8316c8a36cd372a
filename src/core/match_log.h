#pragma once
// The record of one match: every input and every rule event as JSON lines,
// saved as matches/<match id>.jsonl on both sides and replayable into a state.
// Entries are kept as their text lines: a match's log is its largest record
// while it runs, and one buffer of text is a fraction of the JSON objects' size
// (and goes back to the system whole when the match goes).
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/game_state.h"

namespace zbk {

struct MatchLogEntry {
  int seq = 0;
  int64_t t = 0;           // milliseconds since the log was made (monotonic)
  double unix_time = 0.0;  // "unix": wall clock, seconds with fraction
  QString type;
  QJsonObject data;

  QJsonObject to_json() const;
  static bool from_json(const QJsonObject& o, MatchLogEntry* out);
};

class MatchLog {
 public:
  static constexpr int MAX_ID_LENGTH = 64;

  explicit MatchLog(const QString& match_id = QString(), const Clock* clock = nullptr);

  const QString& match_id() const { return _match_id; }
  qsizetype size() const { return static_cast<qsizetype>(_lines.size()); }
  // Entries are read back from their lines, so these cost a parse each.
  MatchLogEntry entry(qsizetype i) const;
  QList<MatchLogEntry> entries() const;
  MatchLogEntry add(const QString& type, const QJsonObject& data);
  QList<MatchLogEntry> of_type(const QString& type) const;
  // The entries from `from` on, each as its whole object (seq, t, unix, type, data).
  QJsonArray objects_since(qsizetype from) const;

  // One compact object per line, "\n" between lines, none after the last.
  QByteArray to_jsonl() const { return _text; }
  // Skips empty lines and lines that are not a JSON object. The entries keep
  // their numbers; entries added afterwards are numbered from 1 again.
  static MatchLog from_jsonl(const QByteArray& text, const Clock* clock = nullptr);
  // Replaces the file atomically; false (with a reason) when it cannot.
  bool save(const QString& path, QString* error = nullptr) const;

  // Ids that may name a file: letters, digits, "_" and "-", at most 64.
  static bool is_valid_match_id(const QString& id);
  // <folder>/<match id>.jsonl, or "" for an id that may not name a file.
  static QString file_path(const QString& folder, const QString& match_id);

  // Plays the logged inputs again; none without a "MATCH_CREATED" entry.
  static std::optional<GameState> replay(const MatchLog& log);

 private:
  QString _match_id;
  const Clock* _clock;
  int64_t _start_ms = 0;
  int _next_seq = 1;
  // Kept small: a long match logs thousands of lines. A line ends where the next one
  // starts (less its "\n"), the last at the text's end.
  struct Line {
    quint32 start = 0;
    quint16 type = 0;  // index into _types
  };
  void _append(const MatchLogEntry& e);
  QJsonObject _object(qsizetype i) const;
  QByteArray _text;  // the lines, "\n" between them
  std::vector<Line> _lines;
  QStringList _types;  // the few distinct entry types, each held once
};

}  // namespace zbk
