// The data folder as the store has always written it: a folder kept under
// golden/ (profiles with keys no module reads, ledgers in and out of the
// profiles, gems, a journal a kill left behind, receipts, the competitive state,
// the match index) is loaded, saved and settled into, and every file must come
// out byte for byte as the build that wrote the folder wrote it.
//
// golden/before is the folder as a server killed after a commit leaves it;
// golden/loaded is what the next start makes of it (journal replayed, receipt
// written, old rows archived); golden/settled is golden/loaded after one ranked
// two-seat settlement, its journal on disk, and golden/saved the save after it. The expected folders were written once
// by the disabled test at the end; regenerate them only when the format changes on purpose.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/profile_edits.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::CompetitiveSystem;
using zbk::server::ServerStore;

namespace {

constexpr double T0 = 1767225600.0;  // when the folder was written
constexpr double T1 = T0 + 3600.0;   // when it is opened again

QString golden(const QString& name) {
  return QStringLiteral(ZBK_SOURCE_DIR "/tests/server/store/golden/") + name;
}

// Every file under `root`: relative path -> bytes.
QMap<QString, QByteArray> files_of(const QString& root) {
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) out.insert(QDir(root).relativeFilePath(path), f.readAll());
  }
  return out;
}

void copy_tree(const QString& from, const QString& to) {
  const QMap<QString, QByteArray> files = files_of(from);
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = to + QLatin1Char('/') + it.key();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(it.value());
  }
}

void expect_same_files(const QString& expected_root, const QString& actual_root) {
  const QMap<QString, QByteArray> expected = files_of(expected_root);
  const QMap<QString, QByteArray> actual = files_of(actual_root);
  EXPECT_EQ(expected.keys(), actual.keys());
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    if (!actual.contains(it.key())) continue;
    const QByteArray& got = actual[it.key()];
    if (got == it.value()) continue;
    qsizetype at = 0;
    while (at < got.size() && at < it.value().size() && got[at] == it.value()[at]) ++at;
    ADD_FAILURE() << qPrintable(it.key()) << " differs from byte " << at << "\n  expected: ..."
                  << it.value().mid(std::max<qsizetype>(0, at - 60), 160).constData() << "\n  actual:   ..."
                  << got.mid(std::max<qsizetype>(0, at - 60), 160).constData();
  }
}

// One seat of a settlement: the player, its rank and what it is paid.
struct Seat {
  QString player_id;
  int rank = 0;
  qint64 credited = 0;
};

// A finished match settled as the match host settles one: every seat paid with its ledger row,
// its statistics and earnings counted, then the competitive settlement commits it all at once.
bool settle(ServerStore& store, CompetitiveSystem& competitive, const QString& match_id,
            const std::vector<Seat>& seats) {
  if (!store.begin_settlement(match_id)) return false;
  QJsonArray entries;
  for (const Seat& s : seats) {
    QJsonObject* p = &zbk::test::edited(store, s.player_id);
    if (!p) return false;
    const qint64 before = json::i64(*p, QStringLiteral("coins"));
    p->insert(QStringLiteral("coins"), before + s.credited);
    store.record_coins(*p, before, QStringLiteral("match_payout"), QStringLiteral("payout:") + match_id,
                       QJsonObject{{QStringLiteral("match_id"), match_id}});
    QJsonObject stats = p->value(QStringLiteral("stats")).toObject();
    stats.insert(QStringLiteral("matches"), qint64{json::i64(stats, QStringLiteral("matches")) + 1});
    if (s.rank == 1) stats.insert(QStringLiteral("wins"), qint64{json::i64(stats, QStringLiteral("wins")) + 1});
    p->insert(QStringLiteral("stats"), stats);
    p->insert(QStringLiteral("total_earnings"), qint64{json::i64(*p, QStringLiteral("total_earnings")) + s.credited});
    entries.append(QJsonObject{{QStringLiteral("player_id"), s.player_id},
                               {QStringLiteral("rank"), s.rank > 0 ? s.rank : static_cast<int>(seats.size())},
                               {QStringLiteral("abandoned"), false}});
  }
  const QJsonObject result = competitive.settle(match_id, entries, true);
  if (!result.value(QStringLiteral("ok")).toBool()) {
    store.rollback_settlement();
    return false;
  }
  return true;
}

const QString ANA = QStringLiteral("P0000000000000000000000000000a0a0");
const QString RUI = QStringLiteral("P0000000000000000000000000000b1b1");
const QString EVA = QStringLiteral("P0000000000000000000000000000c2c2");

}  // namespace

TEST(ServerStoreGolden, AFolderOfTodaysBuildLoadsSavesAndSettlesToTheSameBytes) {
  ASSERT_TRUE(QFileInfo::exists(golden("before/profiles.json")));
  QTemporaryDir tmp;
  copy_tree(golden("before"), tmp.path());
  ManualClock clock(1000, T1);
  {
    ServerStore store(tmp.path(), &clock);
    CompetitiveSystem competitive(&store);
    ASSERT_EQ(store.load_error(), "");
    ASSERT_TRUE(store.save_now());
  }
  expect_same_files(golden("loaded"), tmp.path());

  // Nothing changed: a save writes what it read.
  {
    ServerStore store(tmp.path(), &clock);
    CompetitiveSystem competitive(&store);
    ASSERT_EQ(store.load_error(), "");
    ASSERT_TRUE(store.save_now());
  }
  expect_same_files(golden("loaded"), tmp.path());

  {
    ServerStore store(tmp.path(), &clock);
    CompetitiveSystem competitive(&store);
    ASSERT_EQ(store.load_error(), "");
    ASSERT_TRUE(settle(store, competitive, "M-golden-2", {{ANA, 1, 400}, {RUI, 0, 0}}));
    // The commit's journal is on disk before the save that replaces it.
    expect_same_files(golden("settled"), tmp.path());
    ASSERT_TRUE(store.save_now());
  }
  expect_same_files(golden("saved"), tmp.path());
}

// Writes golden/before, loaded, settled and saved into $ZBK_GOLDEN_OUT with this build.
TEST(ServerStoreGolden, DISABLED_WriteTheFolders) {
  const QString out = qEnvironmentVariable("ZBK_GOLDEN_OUT");
  ASSERT_FALSE(out.isEmpty());
  QTemporaryDir tmp;
  ManualClock clock(1000, T0);
  const double old = T0 - 40 * 86400.0;
  auto row = [&](const QString& pid, const QString& tid, qint64 before, qint64 after, const QString& reason, double ts,
                 const QJsonObject& context = {}) {
    QJsonObject r{{"transaction_id", tid}, {"player_id", pid},        {"currency", "VIRTUAL_COINS"},
                  {"before", before},      {"delta", after - before}, {"after", after},
                  {"reason", reason},      {"timestamp", ts},         {"source", "authoritative_game_server"}};
    for (auto it = context.begin(); it != context.end(); ++it) r.insert(it.key(), it.value());
    return r;
  };
  {
    ServerStore store(tmp.path(), &clock);
    CompetitiveSystem competitive(&store);
    ASSERT_EQ(store.load_error(), "");
    const QJsonObject stats{{"matches", 12},  {"wins", 5},        {"seconds", 2}, {"losses", 5},
                            {"streak", 1},    {"best_streak", 3}, {"points", 90}, {"abandons", 0},
                            {"team_wins", 0}, {"wins_2p", 5},     {"wins_4p", 0}, {"kills", 7}};
    QJsonObject ana{
        {"player_id", ANA},
        {"token", ServerStore::token_digest("tok-ana")},
        {"install_id", "0123456789abcdef0123456789abcdef"},
        {"nickname", "Ana Sofia ✓"},
        {"avatar", 3},
        {"country", "PT"},
        {"avatar_choice", true},
        {"coins", 2450},
        {"gems", 35},
        {"stats", stats},
        {"risk_score", 0},
        {"banned", false},
        {"notices", QJsonArray{}},
        {"last_refill_day", "2025-12-30"},
        {"created", T0 - 90 * 86400.0 + 0.25},
        {"last_seen", static_cast<qint64>(T0 - 600)},
        {"disconnects_today", 0},
        {"disconnect_day", ""},
        {"public_id", "48213377"},
        {"total_earnings", 5300},
        {"skins", QJsonObject{{"piece", "neon"}, {"dice", "classic"}}},
        {"inventory",
         QJsonObject{
             {"neon", QJsonObject{{"acquired_at", T0 - 86400.0}, {"source", "purchase"}, {"serial_number", 17}}}}},
        {"friends", QJsonArray{RUI}},
        {"social_accounts", QJsonObject{{"google", "g-1234"}}},
        // Keys no module of this build reads stay as they are.
        {"x_future_wallet", QJsonObject{{"tickets", 3}, {"note", "não mexer"}}},
        {"x_legacy_flag", true},
        {"economy_transactions",
         QJsonObject{
             {"initial:" + ANA, row(ANA, "initial:" + ANA, 0, 1000, "starting_balance", T0 - 90 * 86400.0)},
             {"entry:M-old-1", row(ANA, "entry:M-old-1", 1000, 900, "match_entry", old, {{"match_id", "M-old-1"}})},
             {"admin:cmd-7", row(ANA, "admin:cmd-7", 900, 2450, "admin_grant", T0 - 86400.0,
                                 {{"command_id", "cmd-7"}, {"actor", "ops"}})}}},
        {"gem_transactions",
         QJsonObject{
             {"purchase:gems-1",
              QJsonObject{
                  {"before", 0}, {"delta", 40}, {"after", 40}, {"reason", "purchase"}, {"timestamp", T0 - 5000.5}}},
             {"purchase:neon",
              QJsonObject{
                  {"before", 40}, {"delta", -5}, {"after", 35}, {"reason", "purchase"}, {"timestamp", T0 - 4000.0}}}}},
    };
    QJsonObject rui{
        {"player_id", RUI},
        {"token", ServerStore::token_digest("tok-rui")},
        {"install_id", "fedcba9876543210fedcba9876543210"},
        {"nickname", "Rui"},
        {"avatar", 0},
        {"country", "BR"},
        {"avatar_choice", false},
        {"coins", 800},
        {"stats", stats},
        {"risk_score", 2},
        {"banned", false},
        {"notices", QJsonArray{QJsonObject{{"text", "Bem-vindo de volta"}}}},
        {"last_refill_day", ""},
        {"created", T0 - 20 * 86400.0},
        {"last_seen", static_cast<qint64>(T0 - 7200)},
        {"disconnects_today", 1},
        {"disconnect_day", "2026-01-01"},
        {"public_id", "77120945"},
        {"total_earnings", 900},
        {"tutorial", "done"},
        {"x_unknown_number", 1.5e300},
        {"economy_transactions",
         QJsonObject{{"initial:" + RUI, row(RUI, "initial:" + RUI, 0, 1000, "starting_balance", T0 - 20 * 86400.0)},
                     {"gift:0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f",
                      row(RUI, "gift:0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f", 1000, 800, "gift", T0 - 3000.0)}}},
    };
    QJsonObject eva{
        {"player_id", EVA},
        {"token", ServerStore::token_digest("tok-eva")},
        {"install_id", ""},
        {"nickname", "Eva"},
        {"avatar", 11},
        {"country", "XX"},
        {"coins", 1000},
        {"stats", QJsonObject{}},
        {"expired", static_cast<qint64>(T0 - 86400)},
        {"last_seen", static_cast<qint64>(T0 - 5 * 86400)},
        {"public_id", "90000001"},
        {"economy_transactions",
         QJsonObject{{"initial:" + EVA, row(EVA, "initial:" + EVA, 0, 1000, "starting_balance", T0 - 10 * 86400.0)}}},
    };
    store.put_profile(ANA, ana);
    store.put_profile(RUI, rui);
    store.put_profile(EVA, eva);
    ASSERT_TRUE(store.save_now());
    // An earlier settled match: its receipt and outcome are on disk.
    ASSERT_TRUE(settle(store, competitive, "M-golden-1", {{ANA, 0, 0}, {RUI, 1, 200}}));
    store.append_jsonl("matches/index.jsonl", QJsonObject{{"match_id", "M-golden-1"}, {"entry", 100}});
    ASSERT_TRUE(store.save_now());
    // A change that must be made once, committed; the server is killed before the next save.
    clock.set_unix(T0 + 60.0);
    QJsonObject patch = *store.find(EVA);
    patch.insert("tutorial", "skipped");
    QJsonObject state = store.competitive_state();
    ASSERT_TRUE(store.commit_competitive(QJsonObject{{EVA, patch}}, state,
                                         QJsonObject{{"id", "profile-golden"}, {"kind", "profile"}}));
    store.wait_quiet();
    QDir().mkpath(out + "/before");
    copy_tree(tmp.path(), out + "/before");
  }
  QTemporaryDir work;
  copy_tree(out + "/before", work.path());
  ManualClock later(1000, T1);
  {
    ServerStore store(work.path(), &later);
    CompetitiveSystem competitive(&store);
    ASSERT_EQ(store.load_error(), "");
    ASSERT_TRUE(store.save_now());
  }
  copy_tree(work.path(), out + "/loaded");
  {
    ServerStore store(work.path(), &later);
    CompetitiveSystem competitive(&store);
    ASSERT_TRUE(settle(store, competitive, "M-golden-2", {{ANA, 1, 400}, {RUI, 0, 0}}));
    copy_tree(work.path(), out + "/settled");
    ASSERT_TRUE(store.save_now());
  }
  copy_tree(work.path(), out + "/saved");
}
