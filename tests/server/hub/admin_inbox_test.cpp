// Operator command files on a hub with a stepped clock: what the inbox takes
// and refuses, the coin grant's idempotence and undo, and the shape of the
// result files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "server/hub/admin_inbox_fixture.h"
#include "server/profile_edits.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Drives the hub's admin inbox from the operator's side: a test writes command files, lets the hub
// take them, then compares the result files with the player's balance, ledger and coin log. A
// command id is what links one test to the next, since a second command under a used id must get
// the old answer and pay nothing. The ledger row and the kept answer are separate records in the
// profile, and the coin log is a file beside it, so tests check them one by one. The helper here
// takes the amount as a raw JSON value, which lets refusal cases pass a fraction or text.
QJsonObject grant(const QString& pid, const QJsonValue& amount, const QString& cid) {
  return QJsonObject{{"action", "grant_coins"}, {"player_id", pid}, {"amount", amount},
                     {"command_id", cid},       {"actor", "ops"},   {"reason", "teste"}};
}

TEST(AdminInbox, TheSameCoinGrantDroppedTwiceCreditsOnceAndAnswersAlike) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("grant-a", 100);
  const QJsonObject cmd = grant(a.player_id, 250, command_id('g'));
  // Profile messages from joining are cleared before the grant, so the wait near the end is met by
  // one that the grant caused and not by an older one with 100 coins.
  f.settle_sockets();
  f.drop(0, "profile");
  const QJsonObject first = f.admin(cmd, "g1");
  const QByteArray first_text = f.result_text("g1");
  const QJsonObject second = f.admin(cmd, "g2");

  EXPECT_TRUE(first.value("ok").toBool());
  EXPECT_EQ(first.value("before").toInteger(), 100);
  EXPECT_EQ(first.value("balance").toInteger(), 350);
  // Compared as text because a recomputed answer would differ: by the second command the balance
  // is already 350, so a fresh "before" would read 350 and not 100.
  EXPECT_EQ(first_text, f.result_text("g2")) << "a repeated command answers as it did the first time";
  EXPECT_EQ(second, first);
  EXPECT_EQ(f.coins(0), 350);
  // The ledger row is keyed by the command id behind an "admin:" prefix and has a fixed reason.
  // The operator's own words, "teste", go to the coin log instead.
  const QJsonObject row = f.ledger(0).value("admin:" + command_id('g')).toObject();
  EXPECT_EQ(row.value("reason").toString(), "admin_grant");
  EXPECT_EQ(row.value("command_id").toString(), command_id('g'));
  EXPECT_EQ(row.value("actor").toString(), "ops");
  const QJsonArray coin_rows = f.jsonl(server::AdminInbox::COIN_LOG);
  ASSERT_EQ(coin_rows.size(), 1);
  EXPECT_EQ(coin_rows[0].toObject().value("balance").toInteger(), 350);
  EXPECT_EQ(coin_rows[0].toObject().value("reason").toString(), "teste");
  // The player saw its new balance.
  const QJsonObject profile = f.wait(0, "profile");
  EXPECT_EQ(profile.value("profile").toObject().value("coins").toInteger(), 350);
  // Both files were taken.
  EXPECT_TRUE(QDir(f.inbox()).entryList(QDir::Files).isEmpty());
}

// A valid coin grant needs a whole amount from 1 to 10^15 and an id of exactly 36 characters.
// Breaking either rule gives the same error, while an otherwise valid command for an unknown
// player gets its own.
TEST(AdminInbox, CoinGrantRefusals) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("refuse-a", 100);
  // The amount above the limit is 1e15 + 2, which a double holds exactly, so that row is refused
  // for being too large and not because of rounding.
  struct Case {
    const char* what;
    QJsonObject cmd;
    const char* error;
  } cases[] = {
      {"fraction", grant(a.player_id, 10.5, command_id()), "invalid_grant"},
      {"zero", grant(a.player_id, 0, command_id()), "invalid_grant"},
      {"negative", grant(a.player_id, -5, command_id()), "invalid_grant"},
      {"above 10^15", grant(a.player_id, 1e15 + 2, command_id()), "invalid_grant"},
      {"text amount", grant(a.player_id, "100", command_id()), "invalid_grant"},
      {"35-character id", grant(a.player_id, 10, QString(35, 'a')), "invalid_grant"},
      {"37-character id", grant(a.player_id, 10, QString(37, 'a')), "invalid_grant"},
      {"missing player", grant("nobody", 10, command_id()), "player_not_found"},
  };
  for (const Case& c : cases) {
    const QJsonObject r = f.admin(c.cmd);
    EXPECT_FALSE(r.value("ok").toBool()) << c.what;
    EXPECT_EQ(r.value("error").toString(), c.error) << c.what;
  }
  // The command's row already on the ledger with no answer kept for it: nothing is paid again.
  QJsonObject* p = &zbk::test::edited(f.store(), a.player_id);
  QJsonObject ledger = p->value("economy_transactions").toObject();
  ledger.insert("admin:" + command_id('r'), QJsonObject{{"delta", 10}});
  // toObject() returned a copy, so the planted row reaches the stored profile only through this
  // insert.
  p->insert("economy_transactions", ledger);
  EXPECT_EQ(f.admin(grant(a.player_id, 10, command_id('r'))).value("error").toString(), "invalid_grant");
  // One check covers the eight table rows and the planted ledger row together. It has to come
  // before the grant at the upper bound, which does change the balance.
  EXPECT_EQ(f.coins(0), 100);
  EXPECT_TRUE(f.jsonl(server::AdminInbox::COIN_LOG).isEmpty());
  // The upper bound itself is a grant.
  EXPECT_TRUE(f.admin(grant(a.player_id, 1e15, command_id('m'))).value("ok").toBool());
}

TEST(AdminInbox, AFailedSaveUndoesTheGrantWhole) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("undo-a", 100);
  // The fault callback returns true to make a save fail, so the grant is worked out in full before
  // the store reports the failure.
  f.store().set_save_fault([] { return true; });
  const QJsonObject r = f.admin(grant(a.player_id, 40, command_id('u')));
  // An empty function removes the fault. Without this the retry at the end would fail as well, and
  // the test could not tell a clean undo from a stuck one.
  f.store().set_save_fault({});
  EXPECT_FALSE(r.value("ok").toBool());
  EXPECT_EQ(r.value("error").toString(), "storage_unavailable");
  // The undo has four places to restore: balance, ledger row, kept answer and coin log. A leftover
  // ledger row would turn the retry into invalid_grant, as the refusals test shows, and a leftover
  // answer would be replayed without paying.
  EXPECT_EQ(f.coins(0), 100);
  EXPECT_FALSE(f.ledger(0).contains("admin:" + command_id('u')));
  // Kept answers are stored under the bare command id, without the prefix that the ledger uses.
  EXPECT_FALSE(f.profile(a.player_id).value("admin_coin_grants").toObject().contains(command_id('u')));
  EXPECT_TRUE(f.jsonl(server::AdminInbox::COIN_LOG).isEmpty());
  // Nothing of it is left to answer a retry with: the same command now credits.
  EXPECT_TRUE(f.admin(grant(a.player_id, 40, command_id('u'))).value("ok").toBool());
  EXPECT_EQ(f.coins(0), 140);
}

TEST(AdminInbox, ACommandThatSavesIsAnsweredOnceTheWriterConfirmsAndTheNextWaitsForIt) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("wait-a", 100);
  // The names sort in the intended order: the grant, its repeat under the same id, then a command
  // that has nothing to save.
  f.drop_command("1-grant.json", grant(a.player_id, 40, command_id('w')));
  f.drop_command("2-again.json", grant(a.player_id, 40, command_id('w')));
  // This one changes no profile, yet its result must also wait, because results may not overtake
  // the command still being saved.
  f.drop_command("3-unknown.json", QJsonObject{{"action", "nothing"}});
  // The housekeeping frame takes all three; the writer saves, and no frame has heard it yet.
  f.pump_io();
  f.h.clock.advance_ms(2100);
  // Exactly one frame is run by hand. Another one after the writer finishes would hear of the save
  // and write the results that are checked as absent below.
  f.h.server->frame();
  f.store().drain_writer();
  for (const char* base : {"1-grant", "2-again", "3-unknown"})
    EXPECT_TRUE(f.result_text(base).isEmpty()) << base << ": answered before the save was heard";
  QByteArray saved;
  QJsonObject all;
  // The file on disk already holds 100 + 40 = 140 while no result exists, which proves that the
  // save comes first and the answer second.
  ASSERT_TRUE(read_file(f.h.data + "/profiles.json", &saved) && json::parse_object(saved, &all));
  EXPECT_EQ(json::i64(all.value(a.player_id).toObject(), "coins"), 140);

  f.h.step(1);
  const QJsonObject first = f.result_file("1-grant").value("result").toObject();
  EXPECT_TRUE(first.value("ok").toBool());
  EXPECT_EQ(f.result_file("2-again").value("result").toObject(), first) << "ran after it: the answer kept";
  EXPECT_EQ(f.result_file("3-unknown").value("result").toObject().value("error").toString(), "unknown_action");
  EXPECT_EQ(f.coins(0), 140);
  EXPECT_EQ(f.jsonl(server::AdminInbox::COIN_LOG).size(), 1);
  // Writing a result and removing its command file are separate steps, so the files are looked for
  // only after a further housekeeping round.
  f.housekeeping();
  for (const char* name : {"1-grant.json", "2-again.json", "3-unknown.json"})
    EXPECT_FALSE(QFile::exists(f.inbox() + "/" + name)) << name;
}

// Text that does not parse is echoed as a null command, while valid JSON of another type is echoed
// as it stands. Both then run without an action, hence the same error.
TEST(AdminInbox, ContentThatIsNoObjectRunsAsAnEmptyCommand) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  f.drop_text("broken.json", "{not json");
  f.drop_text("list.json", "[1, 2]");
  f.housekeeping();
  const QJsonObject broken = f.result_file("broken");
  EXPECT_TRUE(broken.contains("command"));
  EXPECT_TRUE(broken.value("command").isNull());
  EXPECT_EQ(broken.value("result").toObject().value("error").toString(), "unknown_action");
  const QJsonObject list = f.result_file("list");
  EXPECT_EQ(list.value("command").toArray(), (QJsonArray{1, 2}));
  EXPECT_EQ(list.value("result").toObject().value("error").toString(), "unknown_action");
  // Indented by two spaces.
  EXPECT_TRUE(f.result_text("broken").startsWith("{\n  \"command\": null,\n  \"result\": {\n    \"error\""))
      << f.result_text("broken").constData();
}

TEST(AdminInbox, OnlyOwnRegularFilesEndingInJsonAreRead) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("link-a", 100);
  QTemporaryDir outside;
  const QString secret = outside.path() + "/secret.json";
  // The link's target is a valid grant to a real player, so following the link would show at once:
  // the balance would be 1099 instead of 100.
  write_file_atomic(secret, QJsonDocument(grant(a.player_id, 999, command_id('s'))).toJson());
  ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), QFile::encodeName(f.inbox() + "/link.json").constData()),
            0);
  // One byte over the limit, and blank. Had it been read, it would fail to parse and answer
  // unknown_action like the broken text above, so invalid_file shows that the size stopped it.
  f.drop_text("big.json", QByteArray(server::AdminInbox::MAX_FILE_BYTES + 1, ' '));
  QDir(f.inbox()).mkdir("folder.json");
  f.drop_text("half.json.tmp", "{\"action\":");
  f.housekeeping();

  for (const char* base : {"link", "big", "folder"}) {
    const QJsonObject r = f.result_file(base);
    EXPECT_TRUE(r.value("command").isNull()) << base;
    EXPECT_EQ(r.value("result").toObject().value("error").toString(), "invalid_file") << base;
  }
  EXPECT_FALSE(f.result_text("link").contains("grant_coins")) << "the link's target is never echoed";
  EXPECT_EQ(f.coins(0), 100) << "nor run";
  EXPECT_TRUE(QFileInfo::exists(secret)) << "only the link goes";
  // isSymLink() looks at the entry itself, whereas exists() follows a link to its target, which is
  // still there.
  EXPECT_FALSE(QFileInfo(f.inbox() + "/link.json").isSymLink());
  EXPECT_FALSE(QFileInfo::exists(f.inbox() + "/big.json"));
  EXPECT_FALSE(QFileInfo::exists(f.inbox() + "/folder.json"));
  EXPECT_TRUE(QFileInfo::exists(f.inbox() + "/half.json.tmp")) << "a name not ending .json is never read";
  EXPECT_FALSE(QFileInfo::exists(f.done() + "/half.json.tmp.result.json"));
}

TEST(AdminInbox, AnEntryIsTakenOnceThoughTheWriterRemovesItLater) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  // The inbox is polled directly, not through housekeeping, to observe the gap between taking an
  // entry and the writer removing it.
  server::AdminInbox& inbox = f.h.server->inbox();
  f.drop_text("late.json", "{}");
  EXPECT_EQ(inbox.poll(), 1);
  ASSERT_TRUE(QFileInfo::exists(f.inbox() + "/late.json")) << "its removal is still queued";
  // The file is still in the folder, so the inbox has to remember the names it has taken. Without
  // that, a command would run again on each poll until its removal.
  EXPECT_EQ(inbox.poll(), 0);
  f.store().wait_idle();
  EXPECT_FALSE(QFileInfo::exists(f.inbox() + "/late.json"));
  EXPECT_EQ(f.result_file("late").value("result").toObject().value("error").toString(), "unknown_action");
  EXPECT_EQ(inbox.poll(), 0);
  // Once the writer has removed it, the same name dropped again is a new command.
  f.drop_text("late.json", "{}");
  EXPECT_EQ(inbox.poll(), 1);
}

TEST(AdminInbox, GemGrantsAreIdempotentByCommandId) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("gems-a");
  // The starting gems are read, not assumed, because this join sets no balance and the checks
  // below are relative to it.
  const qint64 start = json::i64(f.profile(a.player_id), "gems");
  const QJsonObject cmd{
      {"action", "grant_gems"}, {"player_id", a.player_id}, {"amount", 30}, {"command_id", command_id('m')}};
  const QJsonObject first = f.admin(cmd);
  const QJsonObject again = f.admin(cmd);
  EXPECT_TRUE(first.value("ok").toBool());
  EXPECT_EQ(first.value("gems").toInteger(), start + 30);
  EXPECT_EQ(again.value("gems").toInteger(), start + 30) << "the repeat shows the unchanged gems";
  EXPECT_EQ(json::i64(f.profile(a.player_id), "gems"), start + 30);
  EXPECT_EQ(f.profile(a.player_id)
                .value("gem_transactions")
                .toObject()
                .value("admin:" + command_id('m'))
                .toObject()
                .value("reason")
                .toString(),
            "admin_grant");

  // The zero and fractional variants keep the id that has just been applied. They still get
  // invalid_amount, so the amount is checked before a kept answer is looked up; the other order
  // would replay the first success.
  QJsonObject zero = cmd;
  zero.insert("amount", 0);
  QJsonObject no_id = cmd;
  no_id.remove("command_id");
  QJsonObject fraction = cmd;
  fraction.insert("amount", 2.5);
  // The same rule as the coin grants': exactly 36 characters.
  QJsonObject short_id = cmd;
  short_id.insert("command_id", QString(35, 'q'));
  EXPECT_EQ(f.admin(zero).value("error").toString(), "invalid_amount");
  EXPECT_EQ(f.admin(fraction).value("error").toString(), "invalid_amount");
  EXPECT_EQ(f.admin(no_id).value("error").toString(), "invalid_grant");
  EXPECT_EQ(f.admin(short_id).value("error").toString(), "invalid_grant");
  EXPECT_EQ(json::i64(f.profile(a.player_id), "gems"), start + 30);
}

TEST(AdminInbox, ACommandIdAppliesOnceWhoeverItNamesAndAfterARestart) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  // The ids are held as copies, not through Seat references, because the seats are cleared before
  // the restart and the checks run again after it.
  const QString a = f.join("once-a", 100).player_id;
  const QString b = f.join("once-b", 100).player_id;
  const QString x = command_id('x');
  const QString y = command_id('y');
  auto gems = [&](const QString& pid, qint64 n, const QString& cid) {
    return QJsonObject{{"action", "grant_gems"}, {"player_id", pid}, {"amount", n}, {"command_id", cid}};
  };
  const qint64 gems_a = json::i64(f.profile(a), "gems");
  const qint64 gems_b = json::i64(f.profile(b), "gems");
  const QJsonObject first_x = f.admin(grant(a, 100, x), "x0");
  const QJsonObject first_y = f.admin(gems(a, 5, y), "y0");
  ASSERT_TRUE(first_x.value("ok").toBool());
  ASSERT_EQ(first_x.value("player_id").toString(), a);
  ASSERT_TRUE(first_y.value("ok").toBool());

  struct Case {
    const char* what;
    QJsonObject cmd;
    QJsonObject answer;
  };
  // Coin and gem grants share one set of ids. Whatever action, player or amount a row carries, the
  // expected answer is the first one given to its id.
  const Case cases[] = {
      {"the coin id to another player", grant(b, 100, x), first_x},
      {"the coin id to the same player", grant(a, 100, x), first_x},
      {"the coin id with another amount", grant(b, 7, x), first_x},
      {"the coin id in a gem grant", gems(b, 5, x), first_x},
      {"the gem id to another player", gems(b, 5, y), first_y},
      {"the gem id in a coin grant", grant(b, 100, y), first_y},
  };
  auto check = [&](const char* when) {
    int n = 0;
    for (const Case& c : cases) {
      const QString base = QStringLiteral("again-%1").arg(n++);
      EXPECT_EQ(f.admin(c.cmd, base), c.answer) << c.what << " " << when;
      // The result file pairs the new command with the old answer: in the first row the command
      // names the second player while the answer still names the first.
      EXPECT_EQ(f.result_file(base).value("command").toObject(), c.cmd) << c.what;
    }
    EXPECT_EQ(json::i64(f.profile(a), "coins"), 200) << when;
    EXPECT_EQ(json::i64(f.profile(b), "coins"), 100) << when << ": the other player is never paid";
    EXPECT_EQ(json::i64(f.profile(a), "gems"), gems_a + 5) << when;
    EXPECT_EQ(json::i64(f.profile(b), "gems"), gems_b) << when;
    EXPECT_FALSE(f.profile(b).value("economy_transactions").toObject().contains("admin:" + x)) << when;
    // One row stays correct through both rounds: the first coin grant wrote it, and neither the
    // gem grant nor the repeats add to it.
    EXPECT_EQ(f.jsonl(server::AdminInbox::COIN_LOG).size(), 1) << when;
  };
  check("while running");
  // The ids are read back from the profiles after a restart.
  f.seats.clear();
  f.h.server->stop();
  f.h.server.reset();
  ASSERT_EQ(f.h.start(), server::StartResult::OK);
  check("after a restart");
}

TEST(AdminInbox, EveryEntryGetsAResultAndARefusedOneIsLoggedOnceAndNotSeenAgain) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("entries-a", 100);
  // Replacing ".json" with ".result.json" would give 245 + 12 = 257 characters, more than the 255
  // bytes a file name may usually have, so this entry forces the shortened form.
  const QString long_name = QString(245, 'n') + ".json";
  ASSERT_EQ(long_name.size(), 250);
  QTemporaryDir outside;
  const QString kept = outside.path() + "/kept.json";
  // The cases run in order on the same player, so the expected balances build up: the first grant
  // makes 100 + 50 = 150 and the refused entries leave it there.
  struct Case {
    const char* what;
    QString name;
    std::function<void()> drop;
    QString error;  // "" for a command that runs
    qint64 coins;   // the player's balance after it
  };
  const Case cases[] = {
      {"a 250-character name", long_name,
       [&] {
         // Written in place: a temporary name would be longer than a file name may be.
         QFile file(f.inbox() + "/" + long_name);
         ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         file.write(QJsonDocument(grant(a.player_id, 50, command_id('l'))).toJson());
       },
       "", 150},
      {"a folder named like a command", "x.json",
       [&] {
         QDir(f.inbox()).mkdir("x.json");
         // A file inside makes the folder impossible to remove as an empty one, and lets the end
         // of the test check that it was moved with its contents.
         write_file_atomic(f.inbox() + "/x.json/inside.json", "{}");
       },
       "invalid_file", 150},
      {"a hard link", "hard.json",
       [&] {
         // A hard link is a regular file by type, so a test for symbolic links does not catch it;
         // its link count of two is what gives it away.
         write_file_atomic(kept, QJsonDocument(grant(a.player_id, 999, command_id('h'))).toJson());
         ASSERT_EQ(::link(QFile::encodeName(kept).constData(), QFile::encodeName(f.inbox() + "/hard.json").constData()),
                   0);
       },
       "invalid_file", 150},
      {"two action keys", "twice.json",
       [&] {
         f.drop_text("twice.json",
                     "{\"action\": \"tester_message\", \"act\\u0069on\": \"grant_coins\", \"player_id\": \"" +
                         a.player_id.toUtf8() + "\", \"amount\": 999, \"command_id\": \"" + command_id('d').toUtf8() +
                         "\"}");
       },
       "invalid_command", 150},
  };
  for (const Case& c : cases) {
    c.drop();
    // Log lines are counted from this point, so earlier cases cannot add to the count.
    const int logs_before = static_cast<int>(f.h.logs.size());
    f.housekeeping();
    f.housekeeping();  // a second poll finds nothing more of it
    int lines = 0;
    for (int i = logs_before; i < f.h.logs.size(); ++i) lines += f.h.logs[i].contains(c.name) ? 1 : 0;
    // A refusal is logged once, naming the entry; a command that runs logs its action.
    EXPECT_EQ(lines, c.error.isEmpty() ? 0 : 1) << c.what << ": one line, naming the entry";
    // Both tests are needed, since exists() follows links and would report a dangling one as gone.
    EXPECT_FALSE(QFileInfo::exists(f.inbox() + "/" + c.name) || QFileInfo(f.inbox() + "/" + c.name).isSymLink())
        << c.what << ": it left the inbox";
    const QString result = server::AdminInbox::result_name(c.name);
    // The length is measured on the encoded name because file systems limit bytes, not characters.
    EXPECT_LE(QFile::encodeName(result).size(), 242) << c.what;
    QByteArray text;
    ASSERT_TRUE(read_file(f.done() + "/" + result, &text)) << c.what << ": its result " << result.toStdString();
    const QJsonObject doc = QJsonDocument::fromJson(text).object();
    if (c.error.isEmpty()) {
      EXPECT_TRUE(doc.value("result").toObject().value("ok").toBool()) << c.what;
    } else {
      EXPECT_TRUE(doc.value("command").isNull()) << c.what << ": what was refused is not echoed as a command";
      EXPECT_EQ(doc.value("result").toObject().value("error").toString(), c.error) << c.what;
    }
    EXPECT_EQ(f.coins(0), c.coins) << c.what;
  }
  // The shortened result name keeps the command file's own name inside.
  QByteArray text;
  read_file(f.done() + "/" + server::AdminInbox::result_name(long_name), &text);
  EXPECT_EQ(QJsonDocument::fromJson(text).object().value("file").toString(), long_name);
  // The two names differ first at character 245, beyond the 242 bytes a result name may have.
  // Cutting the name short would make them collide and one result overwrite the other.
  EXPECT_NE(server::AdminInbox::result_name(long_name), server::AdminInbox::result_name(QString(244, 'n') + "m.json"));
  EXPECT_EQ(server::AdminInbox::result_name("cmd.json"), "cmd.result.json");
  // The folder was moved aside whole; the hard link's other name is untouched.
  EXPECT_TRUE(QFileInfo::exists(f.h.data + "/admin_rejected/x.json/inside.json"));
  EXPECT_TRUE(QFileInfo::exists(kept));
}

TEST(AdminInbox, DuplicateKeysAreFoundAtAnyDepthAndOnlyThere) {
  using server::AdminInbox;
  EXPECT_TRUE(AdminInbox::has_duplicate_keys(R"({"action": "a", "action": "b"})"));
  EXPECT_TRUE(AdminInbox::has_duplicate_keys(R"({"values": {"k": 1, "k": 2}})"));
  EXPECT_TRUE(AdminInbox::has_duplicate_keys(R"({"list": [{"a": 1, "b": 2, "a": 3}]})"));
  EXPECT_TRUE(AdminInbox::has_duplicate_keys(R"({"a\u0063tion": 1, "action": 2})"));
  EXPECT_FALSE(AdminInbox::has_duplicate_keys(R"({"action": "a", "values": {"action": "b"}})"));
  // Text that looks like a key inside a string value, and equal strings in a list, are not keys. A
  // scan that ignored quoting or context would report both.
  EXPECT_FALSE(AdminInbox::has_duplicate_keys(R"({"a": "\"a\": 1, \"a\"", "list": ["a", "a"], "b": {}})"));
  // Sibling objects have separate key sets, so keys must not be collected across the elements of a
  // list.
  EXPECT_FALSE(AdminInbox::has_duplicate_keys(R"([{"a": 1}, {"a": 1}])"));
}

}  // namespace
