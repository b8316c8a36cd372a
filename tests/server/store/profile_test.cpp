// The typed profile reads and writes every profile the store has written byte for byte, keeps
// what it does not know as it was read, and its ledgers stay in the order the saved text has.
#include "server/store/profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "core/json_util.h"

using namespace zbk;
using zbk::server::Ledger;
using zbk::server::LedgerRow;
using zbk::server::Profile;

namespace {

QJsonObject read_profiles(const QString& folder) {
  QFile f(QStringLiteral(ZBK_SOURCE_DIR "/tests/server/store/golden/") + folder + QStringLiteral("/profiles.json"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(f.readAll()).object();
}

QJsonObject parse(const char* text) {
  return QJsonDocument::fromJson(QByteArray(text)).object();
}

}  // namespace

TEST(TypedProfile, EveryGoldenProfileComesBackByteForByte) {
  int seen = 0;
  for (const char* folder : {"before", "loaded", "settled", "saved"}) {
    const QJsonObject profiles = read_profiles(QLatin1String(folder));
    ASSERT_FALSE(profiles.isEmpty()) << folder;
    for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it) {
      const QJsonObject p = it.value().toObject();
      const Profile typed = Profile::from_json(p);
      EXPECT_EQ(json::compact(typed.to_json()), json::compact(p)) << folder << " " << qPrintable(it.key());
      // Nothing the store writes today is left to the unknown keys but the ones no module knows.
      for (auto k = typed.identity.rest.constBegin(); k != typed.identity.rest.constEnd(); ++k)
        EXPECT_TRUE(k.key().startsWith(QLatin1String("x_"))) << folder << " " << qPrintable(k.key());
      ++seen;
    }
  }
  EXPECT_GE(seen, 12);
}

TEST(TypedProfile, PartsHoldTheirFieldsTyped) {
  const Profile p = Profile::from_json(
      read_profiles(QStringLiteral("before")).value(QStringLiteral("P0000000000000000000000000000a0a0")).toObject());
  EXPECT_EQ(p.wallet.coins, 2450);
  EXPECT_EQ(p.wallet.gems, 35);
  EXPECT_EQ(p.identity.nickname, QStringLiteral("Ana Sofia ✓"));
  EXPECT_EQ(p.identity.created, 1759449600.25);
  ASSERT_TRUE(p.coin_ledger);
  const LedgerRow* row = p.coin_ledger->find(QStringLiteral("admin:cmd-7"));
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->before, 900);
  EXPECT_EQ(row->after, 2450);
  EXPECT_EQ(row->actor, QStringLiteral("ops"));
  ASSERT_TRUE(p.statistics.stats);
  EXPECT_EQ(p.statistics.stats->kills, 7);
  ASSERT_NE(p.inventory.item(QStringLiteral("neon")), nullptr);
  EXPECT_EQ(p.inventory.item(QStringLiteral("neon"))->serial_number, 17);
  EXPECT_EQ(p.competitive.checkpoint_sequence, 2);
}

// A known key with a value of another type, or an unknown one, is written back as it was read;
// an absent key stays absent.
TEST(TypedProfile, WhatItCannotTypeIsKeptAsRead) {
  const char* cases[] = {
      R"({})",
      R"({"coins":12.5,"gems":"many"})",
      R"({"coins":9007199254740993,"created":9007199254740993})",
      R"({"economy_transactions":[1,2],"gem_transactions":{"a":3,"b":{"delta":1.5,"x":[]}}})",
      R"({"inventory":{"a":true,"b":{"serial_number":"S-1","acquired_at":1.25}}})",
      R"({"stats":[],"general_stats":{"placements":[1],"wins":null},"nickname":7,"banned":"no"})",
      R"({"launch":"old","liveops":{"e":{"value":1}},"competitive":null,"x":{"y":{"z":[1e300]}}})",
  };
  for (const char* text : cases) {
    const QJsonObject o = parse(text);
    EXPECT_EQ(QString::fromUtf8(json::compact(Profile::from_json(o).to_json())), QString::fromUtf8(json::compact(o)));
  }
}

TEST(TypedProfile, LedgerInsertsKeepTheSavedOrder) {
  Ledger l = Ledger::from_json(parse(R"({"b":{"delta":1},"d":{"delta":2}})"));
  for (const char* id : {"c", "a", "e", "Z", "match:M-10", "match:M-9"}) {
    LedgerRow r;
    r.id = QLatin1String(id);
    r.delta = 3;
    l.insert(r);
  }
  EXPECT_TRUE(l.remove(QStringLiteral("d")));
  EXPECT_FALSE(l.remove(QStringLiteral("d")));
  QJsonObject expected = parse(R"({"b":{"delta":1}})");
  for (const char* id : {"c", "a", "e", "Z", "match:M-10", "match:M-9"})
    expected.insert(QLatin1String(id), QJsonObject{{QStringLiteral("delta"), 3}});
  EXPECT_EQ(json::compact(l.to_json().toObject()), json::compact(expected));
  ASSERT_NE(l.find(QStringLiteral("match:M-9")), nullptr);
  EXPECT_EQ(l.find(QStringLiteral("nope")), nullptr);
}
