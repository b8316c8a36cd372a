#pragma once
// The record of one match: every input and every rule event as JSON lines,
// saved as matches/<match id>.jsonl on both sides and replayable into a state.
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/clock.h"
#include "core/game_state.h"

namespace zbk {

struct MatchLogEntry {
  int seq = 0;
  int64_t t = 0;      // milliseconds since the log was made (monotonic)
  double unix = 0.0;  // wall clock, seconds with fraction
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
  const QList<MatchLogEntry>& entries() const { return _entries; }
  const MatchLogEntry& add(const QString& type, const QJsonObject& data);
  QList<MatchLogEntry> of_type(const QString& type) const;

  // One compact object per line, "\n" between lines, none after the last.
  QByteArray to_jsonl() const;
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
  QList<MatchLogEntry> _entries;
};

}  // namespace zbk
