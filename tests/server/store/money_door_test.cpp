// The one door of a profile's money: credit and debit write the balance and its
// ledger row together and refuse what must not happen (a transaction id the
// ledger holds, a debit below zero) without changing anything; a ProfileEdit
// that ends without commit, or whose save fails, puts the profile back; the
// store reads a live ledger as typed rows. And a scan of the sources: nothing
// outside the store writes a balance or a row, or reads a ledger by its key.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

using namespace zbk;
using zbk::server::Currency;
using zbk::server::Money;
using zbk::server::ServerStore;

namespace {

struct Door {
  QTemporaryDir tmp;
  ManualClock clock;
  std::unique_ptr<ServerStore> store;
  const QString id = QStringLiteral("P00000000000000000000000000000001");
  Door() {
    write_marker();
    store = std::make_unique<ServerStore>(tmp.path(), &clock);
    store->put_profile(id, QJsonObject{{"player_id", id},
                                       {"coins", 100},
                                       {"gems", 20},
                                       {"token", ServerStore::token_digest("t")},
                                       {"stats", QJsonObject{}},
                                       {"economy_transactions", QJsonObject{}}});
  }
  void write_marker() const {
    QFile f(tmp.path() + "/competitive_migration_v1.json");
    if (f.open(QIODevice::WriteOnly)) f.write(R"({"version":1,"at":0})");
  }
  const QJsonObject& p() const { return *store->find(id); }
  qint64 balance(Currency c) const { return json::i64(p(), c == Currency::COINS ? "coins" : "gems", 0); }
  QJsonObject ledger(Currency c) const { return zbk::test::ledger_rows(*store, id, c); }
};

}  // namespace

TEST(MoneyDoor, CreditsAndDebitsMoveTheBalanceWithItsRowOrRefuseAndChangeNothing) {
  struct Case {
    const char* name;
    Currency currency;
    bool debit;
    qint64 amount;
    const char* tid;
    Money expect;
    qint64 balance_after;
  };
  // Each case runs after the ones before it on the same profile (100 coins, 20 gems at first).
  const Case cases[] = {
      {"coin credit", Currency::COINS, false, 50, "gift:a", Money::DONE, 150},
      {"coin credit repeated", Currency::COINS, false, 50, "gift:a", Money::REPEATED, 150},
      {"same id debit is a repeat too", Currency::COINS, true, 10, "gift:a", Money::REPEATED, 150},
      {"coin debit to zero", Currency::COINS, true, 150, "entry:M1", Money::DONE, 0},
      {"coin debit below zero", Currency::COINS, true, 1, "entry:M2", Money::BELOW_ZERO, 0},
      {"credit of nothing keeps its row", Currency::COINS, false, 0, "payout:M1", Money::DONE, 0},
      {"negative amount", Currency::COINS, false, -5, "admin:x", Money::INVALID, 0},
      {"no transaction id", Currency::COINS, false, 5, "", Money::INVALID, 0},
      {"gem debit below zero", Currency::GEMS, true, 21, "purchase:a", Money::BELOW_ZERO, 20},
      {"gem debit", Currency::GEMS, true, 20, "purchase:a", Money::DONE, 0},
      {"gem credit repeated", Currency::GEMS, false, 5, "purchase:a", Money::REPEATED, 0},
      {"coin ledger ids are apart from gem ones", Currency::COINS, false, 7, "purchase:a", Money::DONE, 7},
  };
  Door d;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QJsonObject rows_before = d.ledger(c.currency);
    QJsonObject* p = &zbk::test::edited(*d.store, d.id);
    const Money got = c.debit ? d.store->debit(*p, c.currency, c.amount, "why", c.tid, {{"match_id", "M1"}})
                              : d.store->credit(*p, c.currency, c.amount, "why", c.tid, {{"match_id", "M1"}});
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(d.balance(c.currency), c.balance_after);
    const QJsonObject rows = d.ledger(c.currency);
    EXPECT_EQ(d.store->has_transaction(d.id, c.currency, c.tid), rows.contains(c.tid));
    if (c.expect != Money::DONE) {
      EXPECT_EQ(rows, rows_before);
      continue;
    }
    const std::optional<server::LedgerRow> typed = d.store->ledger_row(d.id, c.currency, c.tid);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->delta, c.debit ? -c.amount : c.amount);
    EXPECT_EQ(typed->after, c.balance_after);
    EXPECT_EQ(typed->reason, QString("why"));
    const QJsonObject row = rows.value(c.tid).toObject();
    EXPECT_EQ(rows.size(), rows_before.size() + 1);
    EXPECT_EQ(json::i64(row, "delta"), c.debit ? -c.amount : c.amount);
    EXPECT_EQ(json::i64(row, "after"), c.balance_after);
    EXPECT_EQ(json::i64(row, "before"), c.balance_after - (c.debit ? -c.amount : c.amount));
    EXPECT_EQ(row.value("reason").toString(), "why");
    if (c.currency == Currency::COINS) {
      EXPECT_EQ(row.value("match_id").toString(), "M1");
    }
  }
}

TEST(MoneyDoor, EachCoinRowHoldsItsOwnTextsWhateverTheRowsMadeBeforeIt) {
  // Rows are made from the rows made before them: one of a kind of context keys, the same with
  // its last reason, and the last row for the next seat of the same texts. Each case runs after
  // the ones before it, alternating the two players, so that every text left behind would show.
  struct Case {
    const char* name;
    int player;
    qint64 amount;  // a debit below 0
    const char* reason;
    const char* tid;
    QJsonObject context;
  };
  const Case cases[] = {
      {"first seat of a match", 0, 10, "match_payout", "payout:M1", {{"match_id", "M1"}}},
      {"second seat, same texts", 1, -5, "match_payout", "payout:M1", {{"match_id", "M1"}}},
      {"next match, same reason", 0, 3, "match_payout", "payout:M2", {{"match_id", "M2"}}},
      {"same id and match, other reason", 1, 4, "match_bonus", "payout:M2", {{"match_id", "M2"}}},
      {"back to the first reason", 0, 2, "match_payout", "payout:M3", {{"match_id", "M3"}}},
      {"same texts but no context", 1, 1, "match_payout", "payout:M3", {}},
      {"empty reason", 0, 1, "", "gift:e", {}},
      {"a numeric match id keeps its digits", 1, 6, "match_payout", "payout:7", {{"match_id", 7}}},
      {"two context keys", 0, -2, "shop", "buy:1", {{"item_id", "dice_gold"}, {"actor", "admin"}}},
      {"the same keys, one text differs", 1, 1, "shop", "buy:1", {{"item_id", "dice_blue"}, {"actor", "admin"}}},
      {"one of them empty", 0, 1, "shop", "buy:2", {{"item_id", ""}, {"actor", "admin"}}},
      {"a null context value is left out", 1, 1, "shop", "buy:3", {{"item_id", QJsonValue()}, {"actor", "ops"}}},
  };
  Door d;
  const QString ids[2] = {d.id, QStringLiteral("P00000000000000000000000000000002")};
  d.store->put_profile(ids[1], QJsonObject{{"player_id", ids[1]}, {"coins", 100}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    d.clock.advance_ms(1500);
    const double now = d.clock.unix_time();
    const QString& pid = ids[c.player];
    const qint64 before = json::i64(*d.store->find(pid), "coins");
    QJsonObject* p = &zbk::test::edited(*d.store, pid);
    const Money got = c.amount < 0 ? d.store->debit(*p, Currency::COINS, -c.amount, c.reason, c.tid, c.context)
                                   : d.store->credit(*p, Currency::COINS, c.amount, c.reason, c.tid, c.context);
    ASSERT_EQ(got, Money::DONE);
    QJsonObject expected{{"transaction_id", c.tid},
                         {"player_id", pid},
                         {"currency", "VIRTUAL_COINS"},
                         {"reason", c.reason},
                         {"source", "authoritative_game_server"},
                         {"before", before},
                         {"delta", c.amount},
                         {"after", before + c.amount},
                         {"timestamp", now}};
    for (auto it = c.context.begin(); it != c.context.end(); ++it) {
      if (it.value().isNull()) continue;
      expected.insert(it.key(), it.value().isDouble() ? QJsonValue(QString::number(it.value().toInteger()))
                                                      : QJsonValue(it.value()));
    }
    const QJsonObject row = zbk::test::ledger_rows(*d.store, pid, Currency::COINS).value(c.tid).toObject();
    EXPECT_EQ(row, expected);
    // As a restart reads it back.
    EXPECT_EQ(QJsonDocument::fromJson(QJsonDocument(row).toJson()).object(), expected);
  }
}

TEST(MoneyDoor, TheStoreReadsALiveLedgerAsTypedRowsInKeyOrder) {
  Door d;
  QJsonObject& p = zbk::test::edited(*d.store, d.id);
  ASSERT_EQ(d.store->credit(p, Currency::COINS, 5, "gift", "gift:b"), Money::DONE);
  ASSERT_EQ(d.store->debit(p, Currency::COINS, 3, "match_entry", "entry:M1", {{"match_id", "M1"}}), Money::DONE);
  // A row that is not an object is kept as it was read.
  QJsonObject rows = p.value("economy_transactions").toObject();
  rows.insert("odd", 7);
  p.insert("economy_transactions", rows);

  const std::optional<server::Ledger> coins = d.store->ledger(d.id, Currency::COINS);
  ASSERT_TRUE(coins);
  QStringList ids;
  for (const server::LedgerRow& r : coins->rows) ids.append(r.id);
  EXPECT_EQ(ids, (QStringList{"entry:M1", "gift:b", "odd"}));
  EXPECT_EQ(coins->to_json().toObject(), p.value("economy_transactions").toObject());
  const std::optional<server::LedgerRow> entry = d.store->ledger_row(d.id, Currency::COINS, "entry:M1");
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->before, 105);
  EXPECT_EQ(entry->after, 102);
  EXPECT_EQ(entry->match_id, QString("M1"));
  const std::optional<server::LedgerRow> odd = d.store->ledger_row(d.id, Currency::COINS, "odd");
  ASSERT_TRUE(odd && odd->raw);
  EXPECT_EQ(*odd->raw, QJsonValue(7));

  // None: no gem ledger on this profile, no such row, no such profile.
  EXPECT_FALSE(d.store->ledger(d.id, Currency::GEMS));
  EXPECT_FALSE(d.store->ledger_row(d.id, Currency::COINS, "gift:none"));
  EXPECT_FALSE(d.store->ledger("nobody", Currency::COINS));
  EXPECT_FALSE(d.store->ledger_row("nobody", Currency::COINS, "gift:b"));
  EXPECT_FALSE(d.store->has_transaction(QStringLiteral("nobody"), Currency::COINS, "gift:b"));
  EXPECT_TRUE(d.store->has_transaction(d.id, Currency::COINS, "gift:b"));
  EXPECT_FALSE(d.store->has_transaction(d.id, Currency::GEMS, "gift:b"));
}

TEST(MoneyDoor, AnEditEndingWithoutCommitOrWithAFailedSavePutsTheProfileBack) {
  Door d;
  const QJsonObject before = d.p();
  {
    server::ProfileEdit e = d.store->change(d.id);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.credit(Currency::COINS, 40, "gift", "gift:x"), Money::DONE);
    e->insert("nickname", "Outro");
    EXPECT_EQ(d.balance(Currency::COINS), 140);
  }
  EXPECT_EQ(d.p(), before);

  {
    server::ProfileEdit e = d.store->change(d.id);
    EXPECT_EQ(e.debit(Currency::GEMS, 5, "purchase", "purchase:y"), Money::DONE);
    e.commit();
  }
  EXPECT_EQ(d.balance(Currency::GEMS), 15);
  const QJsonObject kept = d.p();

  bool fail = true;
  d.store->set_save_fault([&] { return fail; });
  {
    server::ProfileEdit e = d.store->change(d.id);
    EXPECT_EQ(e.credit(Currency::COINS, 9, "admin_grant", "admin:c1"), Money::DONE);
    EXPECT_FALSE(e.commit_now());
    EXPECT_FALSE(e);
  }
  EXPECT_EQ(d.p(), kept);
  fail = false;
  {
    server::ProfileEdit e = d.store->change(d.id);
    EXPECT_EQ(e.credit(Currency::COINS, 9, "admin_grant", "admin:c1"), Money::DONE);
    EXPECT_TRUE(e.commit_now());
  }
  ServerStore reopened(d.tmp.path(), &d.clock);
  EXPECT_EQ(json::i64(*reopened.find(d.id), "coins"), 109);
  EXPECT_TRUE(ServerStore::has_transaction(*reopened.find(d.id), Currency::COINS, "admin:c1"));
  EXPECT_FALSE(d.store->change("P-nobody"));
}

// Within an open settlement the first change of a profile leans on the settlement's own copy; a
// later one keeps its own. Either way an edit ending without commit undoes just itself, and the
// settlement's rollback still undoes everything.
TEST(MoneyDoor, AnEditInsideAnOpenSettlementPutsBackWhatItFound) {
  Door d;
  const QJsonObject before = d.p();
  ASSERT_EQ(d.store->open_settlement("M1"), ServerStore::SettlementStart::OPEN);
  {
    server::ProfileEdit e = d.store->change(d.id);
    EXPECT_EQ(e.credit(Currency::COINS, 10, "match_payout", "payout:M1"), Money::DONE);
  }
  EXPECT_EQ(d.p(), before);
  {
    server::ProfileEdit e = d.store->change(d.id);
    EXPECT_EQ(e.credit(Currency::COINS, 10, "match_payout", "payout:M1"), Money::DONE);
    e.commit();
  }
  const QJsonObject paid = d.p();
  EXPECT_EQ(d.balance(Currency::COINS), 110);
  {
    server::ProfileEdit e = d.store->change(d.id);
    EXPECT_EQ(e.debit(Currency::COINS, 5, "gift", "gift:M1"), Money::DONE);
    e->insert("nickname", "Outro");
  }
  EXPECT_EQ(d.p(), paid);
  d.store->rollback_settlement();
  EXPECT_EQ(d.p(), before);
}

TEST(MoneyDoor, TakingBackALostChangeMovesOnlyItsOwnDelta) {
  Door d;
  QJsonObject* p = &zbk::test::edited(*d.store, d.id);
  ASSERT_EQ(d.store->debit(*p, Currency::COINS, 30, "match_entry", "entry:M9"), Money::DONE);
  // The profile moved on meanwhile.
  ASSERT_EQ(d.store->credit(*p, Currency::COINS, 5, "gift", "gift:z"), Money::DONE);
  EXPECT_TRUE(d.store->take_back(*p, Currency::COINS, "entry:M9"));
  EXPECT_EQ(d.balance(Currency::COINS), 105);
  EXPECT_FALSE(d.ledger(Currency::COINS).contains("entry:M9"));
  EXPECT_TRUE(d.ledger(Currency::COINS).contains("gift:z"));
  EXPECT_FALSE(d.store->take_back(*p, Currency::COINS, "entry:M9"));
  EXPECT_EQ(d.balance(Currency::COINS), 105);
}

// A balance or a ledger row written anywhere but the store would bypass the door's refusals.
TEST(MoneyDoor, NothingOutsideTheStoreWritesABalanceOrTouchesALedger) {
  const QString root = QStringLiteral(ZBK_SOURCE_DIR "/src/server");
  // The ledger writers; a profile's balance set by key (replies and summaries carry "coins" too,
  // so only a profile's own names count); a ledger put in by its key; a ledger named at all, as
  // the store's accessors are what reads one.
  const QRegularExpression forbidden(
      QStringLiteral(R"re(\b(record_coins|record_gems|add_gems)\(|)re"
                     R"re(\b(p|q|again|paid|patch|profile|target|live|bot)\s*(->|\.)\s*insert\(\s*)re"
                     R"re((K_COINS|K_GEMS|(QStringLiteral\()?"(coins|gems)")|)re"
                     R"re(\[\s*(QStringLiteral\()?"(coins|gems)"\)?\s*\]\s*=[^=]|)re"
                     R"re(insert\(\s*(K_LEDGER|K_GEM_LEDGER)|"(economy_transactions|gem_transactions)")re"));
  QStringList hits;
  QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.startsWith(root + "/store/")) continue;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int line_no = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
      ++line_no;
      if (forbidden.match(QString::fromUtf8(line)).hasMatch())
        hits << QStringLiteral("%1:%2: %3")
                    .arg(path.mid(root.size() + 1))
                    .arg(line_no)
                    .arg(QString::fromUtf8(line).trimmed());
    }
  }
  EXPECT_TRUE(hits.isEmpty()) << qPrintable(hits.join('\n'));
}

// A profile changes in place only through ProfileEdit: edit() and mark_dirty() are the store's own.
// The settlement's two files still use them while they are reshaped (they are the store's friends
// for it); each leaves this list, and its friend line, once it no longer does.
TEST(MoneyDoor, NothingOutsideTheStoreChangesAProfileButThroughTheDoor) {
  const QString root = QStringLiteral(ZBK_SOURCE_DIR "/src/server");
  const QStringList waiting;
  const QRegularExpression raw(QStringLiteral(R"re((\.|->)\s*(edit|mark_dirty)\s*\()re"));
  QStringList hits;
  QSet<QString> waiting_seen;
  QDirIterator it(root, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.startsWith(root + "/store/")) continue;
    const QString rel = path.mid(root.size() + 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    int line_no = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
      ++line_no;
      if (!raw.match(QString::fromUtf8(line)).hasMatch()) continue;
      if (waiting.contains(rel)) {
        waiting_seen.insert(rel);
        continue;
      }
      hits << QStringLiteral("%1:%2: %3").arg(rel).arg(line_no).arg(QString::fromUtf8(line).trimmed());
    }
  }
  EXPECT_TRUE(hits.isEmpty()) << qPrintable(hits.join('\n'));
  for (const QString& rel : waiting)
    EXPECT_TRUE(waiting_seen.contains(rel)) << qPrintable(rel) << " no longer needs its place on the waiting list";
}
