/*
 * Turns a match's log entries into lines of JSON on disk and back into objects. batch() picks the
 * entries worth keeping and closes them with a checkpoint, text() gives each its line, and
 * append() adds them to the file. read() returns them in file order, checkpoints included, and
 * leaves their meaning to the caller.
 */
#include "server/meta/tournaments/tournament_journal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/json_util.h"

namespace zbk::server {

const QStringList& TournamentJournal::journal_types() {
  static const QStringList types{QStringLiteral("MATCH_CREATED"), QStringLiteral("ROLL_RESULT"),
                                 QStringLiteral("MOVE_ACCEPTED"), QStringLiteral("INPUT_TIMEOUT"),
                                 QStringLiteral("INPUT_ABANDON"), QStringLiteral("MATCH_END")};
  return types;
}

bool TournamentJournal::valid_table_id(const QString& table_id) {
  // Anchored at both ends: "R1T0" passes, "R1T0/x" and "R1T" do not.
  static const QRegularExpression form(QRegularExpression::anchoredPattern(QStringLiteral("R[0-9]+T[0-9]+")));
  return form.match(table_id).hasMatch();
}

QByteArray TournamentJournal::text(const QJsonArray& lines) {
  QByteArray bytes;
  for (const QJsonValue& v : lines) bytes += json::compact(v.toObject()) + '\n';
  return bytes;
}

bool TournamentJournal::append(const QString& path, const QJsonArray& lines) {
  QByteArray bytes = text(lines);
  QFile f(path);
  // Reading is needed to look at the last byte; append mode still puts the write at the end after
  // that seek.
  if (!f.open(QIODevice::ReadWrite | QIODevice::Append)) return false;
  if (f.size() > 0) {
    char last = '\n';
    // A file ending in half an object gets a line feed first, so the half stays a line of its own
    // that read() drops.
    if (f.seek(f.size() - 1) && f.getChar(&last) && last != '\n') bytes.prepend('\n');
  }
  const bool ok = f.write(bytes) == bytes.size() && f.flush();
  f.close();
  return ok;
}

bool TournamentJournal::reset(const QString& path) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

QList<QJsonObject> TournamentJournal::read(const QString& path) {
  QList<QJsonObject> out;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return out;
  // The closing line feed leaves an empty last piece, skipped as blank.
  for (const QByteArray& line : f.readAll().split('\n')) {
    QJsonObject o;
    if (!line.trimmed().isEmpty() && json::parse_object(line, &o)) out.append(o);
  }
  return out;
}

QJsonArray TournamentJournal::batch(const QJsonArray& new_entries, const QString& state_hash, const QString& match_id) {
  QJsonArray out;
  for (const QJsonValue& v : new_entries)
    if (journal_types().contains(v.toObject().value(QStringLiteral("type")).toString())) out.append(v);
  // Without a kept entry there is no checkpoint either, so idle batches add nothing.
  if (out.isEmpty()) return out;
  out.append(QJsonObject{{QStringLiteral("type"), STATE},
                         {QStringLiteral("data"),
                          QJsonObject{{QStringLiteral("hash"), state_hash}, {QStringLiteral("match_id"), match_id}}}});
  return out;
}

}  // namespace zbk::server
