// The versions a match runs on: taken from the back-end sync when the match
// starts, carried by "match_start", the "match_started" analytics row and the
// settled match's index row, and left alone by a sync arriving mid-match.
#include <gtest/gtest.h>

#include <QDir>

#include "core/config_schema.h"
#include "server/match_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {

QList<QJsonObject> jsonl(const QByteArray& bytes) {
  QList<QJsonObject> rows;
  for (const QByteArray& line : bytes.split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o)) rows.append(o);
  }
  return rows;
}

// The props of every "match_started" row of the server's analytics files.
QList<QJsonObject> started_rows(MatchFixture& f) {
  QList<QJsonObject> out;
  const QDir dir(f.h.data + "/analytics");
  for (const QString& name : dir.entryList({"server_*.jsonl"}, QDir::Files, QDir::Name))
    for (const QJsonObject& row : jsonl(f.file("analytics/" + name)))
      if (row.value("event").toString() == "match_started") out.append(row.value("props").toObject());
  return out;
}

QJsonObject index_row(MatchFixture& f, const QString& match_id) {
  for (const QJsonObject& row : jsonl(f.file("matches/index.jsonl")))
    if (row.value("match_id").toString() == match_id) return row;
  return {};
}

QJsonObject sync_reply(const QJsonObject& config) {
  return QJsonObject{{"config", config}, {"items", QJsonArray{}}};
}

struct Versions {
  QString config, rules;
};

// A match played to its end; the versions in its start message, its analytics row and its index row.
struct Played {
  Versions start, analytics, index;
};

Played play_out(MatchFixture& f, const std::function<void()>& mid_match = {}) {
  Played out;
  server::ServerMatch* m = f.start(0, 1);
  if (!m) return out;
  const QString id = m->id;
  const QJsonObject start = f.wait(0, "match_start");
  out.start = {start.value("config_version").toString(), start.value("rules_version").toString()};
  for (const QJsonObject& row : started_rows(f))
    if (row.value("match_id").toString() == id)
      out.analytics = {row.value("config_version").toString(), row.value("rules_version").toString()};
  if (mid_match) mid_match();
  for (int turn = 0; turn < 200 && !m->finished; ++turn) f.play_turn(m->mm->state().current_arm() == 0 ? 0 : 1, id);
  f.until([&] { return !index_row(f, id).isEmpty(); });
  const QJsonObject row = index_row(f, id);
  out.index = {row.value("config_version").toString(), row.value("rules_version").toString()};
  return out;
}

void expect_versions(const Played& p, const QString& config, const QString& rules) {
  for (const Versions* v : {&p.start, &p.analytics, &p.index}) {
    EXPECT_EQ(v->config, config);
    EXPECT_EQ(v->rules, rules);
  }
}

}  // namespace

TEST(MatchVersions, WithoutASyncTheDefaultsAndTheSchemasRulesVersion) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("ver-0", 1000);
  f.join("ver-1", 1000);
  const QString schema_rules = ConfigSchema().rules_version();
  ASSERT_FALSE(schema_rules.isEmpty());
  SCOPED_TRACE("no sync");
  expect_versions(play_out(f), "default", schema_rules);
}

TEST(MatchVersions, TheSyncAtTheStartHoldsForTheWholeMatch) {
  MatchFixture f;
  ASSERT_TRUE(f.ok);
  f.join("ver-0", 1000);
  f.join("ver-1", 1000);
  ASSERT_TRUE(f.h.server->admin().apply(
      sync_reply(QJsonObject{{"version", "c-7"}, {"rules_version", "r-3"}, {"values", QJsonObject{}}})));
  {
    SCOPED_TRACE("a sync arrives mid-match");
    const Played p = play_out(f, [&] {
      ASSERT_TRUE(f.h.server->admin().apply(
          sync_reply(QJsonObject{{"version", "c-8"}, {"rules_version", "r-4"}, {"values", QJsonObject{}}})));
    });
    expect_versions(p, "c-7", "r-3");
  }
  {
    // The next match runs on the newer sync; a reply without a version reads "?", its rules version stays.
    SCOPED_TRACE("the next match");
    ASSERT_TRUE(f.h.server->admin().apply(sync_reply(QJsonObject{{"values", QJsonObject{}}})));
    expect_versions(play_out(f), "?", "r-4");
  }
}
