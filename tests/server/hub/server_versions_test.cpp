// The client-version policy as pure functions: retirement by the dotted order,
// the stale-install rule with its grace time and sightings, and the warning
// text in UTC whatever the local zone.
#include "server/hub/server_versions.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <cstdlib>
#include <ctime>

using zbk::server::ServerVersions;

namespace {

// Every time in this file is a double in epoch seconds, offset from this fixed point and passed in
// as an argument, so no result depends on the real clock.
constexpr double T = 1767225600.0;  // 2026-01-01 00:00 UTC

// Builds a bare profile with just the "launch" object, where the sightings and the last login's
// version are kept.
QJsonObject launch_record(const QJsonObject& fields) {
  return QJsonObject{{"launch", fields}};
}

TEST(ServerVersions, ARetireEntryRetiresItsVersionAndEveryOlderOne) {
  const QJsonObject policy{{"retire", QJsonObject{{"0.4.30", T}, {"0.5.0", T + 500}}}};
  struct Case {
    const char* version;
    double at;
  } cases[] = {{"0.4.29", T}, {"0.4.30", T}, {"0.4.31", T + 500}, {"0.4", T}, {"0.5.0.9", T + 500}, {"0.5.1", -1}};
  for (const Case& c : cases) EXPECT_EQ(ServerVersions::retire_at(policy, c.version), c.at) << c.version;
  // A "retire" value of the wrong type counts as no entry.
  EXPECT_EQ(ServerVersions::retire_at(QJsonObject{{"retire", QJsonArray{}}}, "0.1.0"), -1);

  const QJsonObject only{{"retire", QJsonObject{{"0.4.30", T}}}};
  for (const char* v : {"0.4.29", "0.4.30"}) {
    // The limit is inclusive: one second before T the version still passes, at T itself it is
    // refused.
    EXPECT_TRUE(ServerVersions::check({}, only, {}, v, T - 1).ok) << v;
    const auto late = ServerVersions::check({}, only, {}, v, T);
    EXPECT_FALSE(late.ok) << v;
    EXPECT_EQ(late.code, "client_retired");
    EXPECT_EQ(late.message, ServerVersions::RETIRED_MESSAGE);
  }
  EXPECT_TRUE(ServerVersions::check({}, only, {}, "0.4.31", T + 1e6).ok);
  // Before the deadline the check passes but carries the retirement time to warn about. With
  // nothing to warn of, warn_at is 0, not the -1 that retire_at uses.
  EXPECT_EQ(ServerVersions::check({}, only, {}, "0.4.30", T - 60).warn_at, T);
  EXPECT_EQ(ServerVersions::check({}, only, {}, "0.4.31", T - 60).warn_at, 0);
}

TEST(ServerVersions, AStaleInstallIsRefusedPastTheGraceUnlessSeenWithTheVersion) {
  // 0.4.30 came out at T, so it is 100 hours old here. Only the age of 0.4.31 varies: 49 hours ago
  // is T + 51 h.
  const double now = T + 100 * 3600;
  auto history = [&](double hours_ago) {
    // The last two rows are malformed on purpose, one with a blank version and one not an object.
    // They must not disturb the answers, including the newer_since result at the end.
    return QJsonArray{QJsonObject{{"version", "0.4.30"}, {"published_at", T}},
                      QJsonObject{{"version", "0.4.31"}, {"published_at", now - hours_ago * 3600}},
                      QJsonObject{{"version", ""}, {"published_at", 1}}, QJsonValue("junk")};
  };
  // The sighting time is 0, yet it counts: the key's presence decides, not its value.
  const QJsonObject seen = launch_record({{"version_seen", QJsonObject{{"0.4.30", 0}}}});
  const QJsonObject seen_before_sightings = launch_record({{"app_version", "0.4.30"}});
  // Once a version_seen map exists, app_version no longer stands in for a sighting, so this
  // profile is refused where the previous one passes.
  const QJsonObject other_sighting =
      launch_record({{"version_seen", QJsonObject{{"0.4.29", 5}}}, {"app_version", "0.4.30"}});
  struct Case {
    const char* name;
    double hours_ago;
    QJsonObject policy;
    QJsonObject profile;
    bool ok;
  } cases[] = {
      {"47 h, unseen", 47, {}, {}, true},
      {"49 h, unseen", 49, {}, {}, false},
      {"49 h, seen", 49, {}, seen, true},
      {"49 h, last login before sightings", 49, {}, seen_before_sightings, true},
      {"49 h, sightings without it", 49, {}, other_sighting, false},
      {"49 h, longer grace", 49, {{"stale_grace_hours", 72}}, {}, true},
      {"49 h, blocking off", 49, {{"block_stale_installs", false}}, {}, true},
  };
  // The first two rows place the default grace between 47 and 49 hours; a policy of 72 then lets
  // the same 49 hours through.
  for (const Case& c : cases) {
    const auto r = ServerVersions::check(history(c.hours_ago), c.policy, c.profile, "0.4.30", now);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(r.code, "client_retired") << c.name;
      EXPECT_EQ(r.message, ServerVersions::STALE_MESSAGE) << c.name;
    }
  }
  // Blocking off leaves retirement in force.
  const QJsonObject off{{"block_stale_installs", false}, {"retire", QJsonObject{{"0.4.30", now}}}};
  EXPECT_FALSE(ServerVersions::check(history(49), off, {}, "0.4.30", now).ok);
  // The newest version is never stale, nor one the history does not outrun.
  EXPECT_TRUE(ServerVersions::check(history(49), {}, {}, "0.4.31", now).ok);
  // The answer is the publication time of the newer version, not its age, and -1 when nothing
  // newer is listed.
  EXPECT_EQ(ServerVersions::newer_since(history(49), "0.4.30"), now - 49 * 3600);
  EXPECT_EQ(ServerVersions::newer_since(history(49), "0.4.31"), -1);
}

TEST(ServerVersions, MarkingKeepsTheFirstSightingAndTheVersionOfTheLastLogin) {
  QJsonObject none;
  ServerVersions::mark_seen(none, "0.4.30", T);
  EXPECT_TRUE(none.isEmpty()) << "no launch record, nothing marked";

  QJsonObject p = launch_record({{"app_version", "0.4.29"}});
  ServerVersions::mark_seen(p, "", T);
  EXPECT_FALSE(p.value("launch").toObject().contains("version_seen"));
  // The first marking creates the map, carries the old app_version over and drops the fraction of
  // the time: T + 10.7 is kept as T + 10. The second, at T + 99, must not move it.
  ServerVersions::mark_seen(p, "0.4.30", T + 10.7);
  ServerVersions::mark_seen(p, "0.4.30", T + 99);
  const QJsonObject seen = p.value("launch").toObject().value("version_seen").toObject();
  // A missing key would also read as 0 here, so the seen() check below is what proves the
  // carried-over version is there.
  EXPECT_EQ(seen.value("0.4.29").toInteger(), 0);
  EXPECT_EQ(seen.value("0.4.30").toInteger(), static_cast<qint64>(T + 10));
  EXPECT_TRUE(ServerVersions::seen(p, "0.4.29"));
  EXPECT_FALSE(ServerVersions::seen(p, "0.4.28"));
  EXPECT_FALSE(ServerVersions::seen({}, "0.4.29"));
}

TEST(ServerVersions, TheWarningShowsTheRetirementInUtcWhateverTheLocalZone) {
  const char* old = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv. The null test on the
  // pointer is kept for later, to tell an unset TZ from an empty one.
  const std::string saved = old ? old : "";
  ::setenv("TZ", "America/Sao_Paulo", 1);
  ::tzset();
  // Built in UTC, so the changed zone cannot shift it. Local time there is three hours behind, and
  // a text made from it would say 11:05.
  const double at = static_cast<double>(QDateTime(QDate(2027, 3, 3), QTime(14, 5), Qt::UTC).toSecsSinceEpoch());
  const QString text = ServerVersions::warning_message(at);
  // The zone belongs to the whole process, so it is put back before the check, and other tests run
  // in the zone they started with.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  EXPECT_EQ(text, "Esta versão está desatualizada e deixa de funcionar a 03/03 às 14:05. Atualiza já na Google Play.");
}

}  // namespace
