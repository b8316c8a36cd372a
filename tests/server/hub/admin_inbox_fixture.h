#pragma once
// A hub with the stand-in race engine whose operator commands arrive as real
// files in its data folder's admin_inbox; the stepped clock passes the two
// seconds of housekeeping that take them.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include "core/atomic_file.h"
#include "core/json_util.h"
#include "server/compose/admin_inbox.h"
#include "server/match_fixture.h"

namespace zbk::test {

class InboxFixture : public MatchFixture {
 public:
  QString inbox() const { return h.data + "/admin_inbox"; }
  QString done() const { return h.data + "/admin_done"; }
  // Written under a temporary name and renamed, as the operator tool does.
  void drop_text(const QString& name, const QByteArray& text) {
    const QString tmp = inbox() + "/" + name + ".tmp";
    write_file_atomic(tmp, text);
    QFile::remove(inbox() + "/" + name);
    QFile::rename(tmp, inbox() + "/" + name);
  }
  void drop_command(const QString& name, const QJsonObject& cmd) {
    drop_text(name, QJsonDocument(cmd).toJson(QJsonDocument::Compact));
  }
  // One housekeeping step, and the frame after it that hears a command's save and writes its result.
  void housekeeping() {
    pump_io();
    h.step(2100);
    h.step(1);
    pump_io();
  }
  QByteArray result_text(const QString& base) {
    QByteArray b;
    read_file(done() + "/" + base + ".result.json", &b);
    return b;
  }
  QJsonObject result_file(const QString& base) { return QJsonDocument::fromJson(result_text(base)).object(); }
  // Drops the command, runs the inbox, and returns the result part of its answer.
  QJsonObject admin(const QJsonObject& cmd, const QString& base = "cmd") {
    QFile::remove(done() + "/" + base + ".result.json");
    drop_command(base + ".json", cmd);
    housekeeping();
    return result_file(base).value("result").toObject();
  }
  QJsonObject profile(const QString& id) {
    const QJsonObject* p = store().find(id);
    return p ? *p : QJsonObject();
  }
  QJsonArray jsonl(const QString& rel) { return store().read_jsonl(rel); }
};

inline QString command_id(char fill = 'a') {
  return QString(36, QLatin1Char(fill));
}

}  // namespace zbk::test
