#pragma once
// The journal of one playing tournament table: the match's deciding inputs as
// JSON lines with "STATE" checkpoints after each batch. The game server hands
// the lines to the store's writer; append and reset write on the caller's thread.
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace zbk::server {

struct TournamentJournal {
  static inline const QString STATE = QStringLiteral("STATE");
  // The log entry types a journal keeps, in this order.
  static const QStringList& journal_types();

  // Table ids as the bracket makes them ("R" + digits + "T" + digits): only these name a file.
  static bool valid_table_id(const QString& table_id);

  // Appends whole lines; a line torn by a crash is closed first so it cannot swallow the next.
  // False when the file cannot be opened or written (nothing counts as written then).
  static bool append(const QString& path, const QJsonArray& lines);
  // The lines as the file holds them, each ended by a line feed.
  static QByteArray text(const QJsonArray& lines);
  // Empties the journal, making its folder when absent.
  static bool reset(const QString& path);
  // Every line that is a JSON object; others (a torn last line) are skipped. An absent file is empty.
  static QList<QJsonObject> read(const QString& path);

  // The lines for log entries past the journal position: the kept types, then a
  // checkpoint when any was kept. Empty when nothing is kept.
  static QJsonArray batch(const QJsonArray& new_entries, const QString& state_hash, const QString& match_id);
};

}  // namespace zbk::server
