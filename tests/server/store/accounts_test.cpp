// Accounts of the store: nicknames, countries, guests and their expiry, the
// daily refill, ledgers, login secrets, social links and the public profile;
// and the social-login ticket check.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>
#include <limits>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/hub/player_clock.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"
#include "server/store/social_ticket.h"
#include "server/ticket_mint.h"

using namespace zbk;
using zbk::server::ServerStore;
using zbk::server::SocialTicket;
using zbk::server::SocialTicketClaim;

namespace {
// Gives each test its own empty folder and a clock that moves only when the test advances it, so
// day changes and expiry can be placed to the second. The order of the fields matters: the store
// is built from the folder's path and the clock's address, so both must be constructed before it
// and destroyed after it.
struct Accounts {
  QTemporaryDir tmp;
  ManualClock clock{1000, 1767225600.0};  // 2026-01-01 00:00 UTC
  ServerStore store{tmp.path(), &clock};
  // Returns only the player id; the login secret is not asked for. Tests that need several
  // accounts pass a different installation name for each.
  QString guest(const QString& install = "inst") {
    return store.create_profile(install, "Guest", 2, "PT").value("player_id").toString();
  }
};

// Builds an already accepted claim by hand, with no signing or ticket check, so the link tests
// exercise social_account alone.
SocialTicketClaim claim(const QString& provider, const QString& identity, const QString& name = "Maria Silva",
                        const QString& photo = QString()) {
  SocialTicketClaim c;
  c.provider = provider;
  c.identity = identity;
  c.name = name;
  c.photo = photo;
  c.jti = QString(32, 'j');
  return c;
}
}  // namespace

TEST(ServerAccounts, NicknamesAndCountriesAreCleaned) {
  // The length limit is sixteen code points, not UTF-16 units: twenty letters are cut after "p",
  // and the emoji, two units each, still keep sixteen. Control characters are dropped rather than
  // replaced, and whatever ends up shorter than two characters becomes the default name.
  const std::pair<QString, QString> nicks[] = {
      {"A", "Jogador"},   {"\x01\x02\x03", "Jogador"},
      {"  Ana  ", "Ana"}, {"abcdefghijklmnopqrst", "abcdefghijklmnop"},
      {"a\tb", "ab"},     {QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀"), QString::fromUtf8("😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀😀")},
      {"", "Jogador"},
  };
  for (const auto& [in, want] : nicks) EXPECT_EQ(ServerStore::sanitize_nick(in), want) << in.toStdString();
  // Input is trimmed and upper-cased before the check. Having two letters is not enough, since
  // "ZZ" also falls back to "XX".
  const std::pair<QString, QString> countries[] = {{" pt ", "PT"}, {"br", "BR"}, {"ZZ", "XX"},
                                                   {"PRT", "XX"},  {"", "XX"},   {"p", "XX"}};
  for (const auto& [in, want] : countries) EXPECT_EQ(ServerStore::sanitize_country(in), want) << in.toStdString();
}

TEST(ServerAccounts, NewProfileHasItsOpeningRowAndOnlyADigestOfItsSecret) {
  Accounts a;
  QString token;
  // The plain secret comes back only through the last argument; the returned profile carries the
  // stored form. Avatar 40 is out of range and the country is lower case, so both must come back
  // corrected.
  const QJsonObject p = a.store.create_profile("inst", "Ana", 40, "pt", &token);
  const QString id = p.value("player_id").toString();
  EXPECT_TRUE(id.startsWith('P'));
  // The letter P and 32 more characters.
  EXPECT_EQ(id.size(), 33);
  EXPECT_EQ(token.size(), 32);
  EXPECT_EQ(p.value("avatar").toInt(), 11);
  EXPECT_EQ(p.value("country").toString(), "PT");
  EXPECT_EQ(json::i64(p, "coins"), 1000);
  // The opening balance has a ledger row of its own, keyed by the player id, so the 1000 coins are
  // accounted for from the start.
  const QJsonObject row = p.value("economy_transactions").toObject().value("initial:" + id).toObject();
  EXPECT_EQ(json::i64(row, "delta"), 1000);
  EXPECT_EQ(row.value("reason").toString(), "starting_balance");
  EXPECT_EQ(p.value("public_id").toString().size(), 8);
  EXPECT_NE(p.value("token").toString(), token);
  EXPECT_EQ(a.store.installation_owner("inst"), id);

  // authenticate answers with the player id on success and an empty string on refusal, so the
  // checks compare strings, not booleans.
  EXPECT_EQ(a.store.authenticate(id, token), id);
  EXPECT_EQ(a.store.authenticate(id, p.value("token").toString()), "");  // the stored digest is no password
  EXPECT_EQ(a.store.authenticate(id, ""), "");
  EXPECT_EQ(a.store.authenticate("Pnobody", token), "");
  ASSERT_TRUE(a.store.save_now());
  QByteArray file;
  read_file(a.tmp.path() + "/profiles.json", &file);
  EXPECT_FALSE(file.contains(token.toLatin1()));
}

TEST(ServerAccounts, PlainTokensOfOlderFilesAreConvertedAtLoad) {
  QTemporaryDir tmp;
  const QString plain = "0123456789abcdef0123456789abcdef";
  // The file has to be in place before the store is constructed, because the constructor is what
  // loads and converts it.
  ASSERT_TRUE(write_file_atomic(tmp.path() + "/profiles.json", R"({"P1":{"player_id":"P1","coins":5,"token":")" +
                                                                   plain.toLatin1() + R"(","stats":{}}})"));
  ManualClock clock;
  ServerStore store(tmp.path(), &clock);
  EXPECT_EQ(store.authenticate("P1", plain), "P1");
  EXPECT_TRUE(store.find("P1")->value("token").toString().startsWith("sha256:"));
  // The conversion has to reach the disk too, so the file is read back only after a save.
  ASSERT_TRUE(store.save_now());
  QByteArray file;
  read_file(tmp.path() + "/profiles.json", &file);
  EXPECT_FALSE(file.contains(plain.toLatin1()));
}

TEST(ServerAccounts, GuestInactivityNeedsStrictlyMoreThanTheTtl) {
  const qint64 now = 1767225600;
  struct Case {
    const char* name;
    QJsonObject p;
    bool inactive;
  };
  // Three days are 259200 seconds, and a guest seen exactly that long ago still counts as active.
  // The rows with last_seen 0 are far past the limit, so only their exemption keeps them active. A
  // missing last_seen is not read as 0, which would make the guest inactive.
  const Case cases[] = {
      {"exactly 3 days", {{"last_seen", now - 3 * 86400}}, false},
      {"3 days and a second", {{"last_seen", now - 3 * 86400 - 1}}, true},
      {"no last_seen", {}, false},
      {"bot", {{"last_seen", 0}, {"ai_bot", true}}, false},
      {"test account", {{"last_seen", 0}, {"test_account", true}}, false},
      {"linked", {{"last_seen", 0}, {"social_accounts", QJsonObject{{"google", "x"}}}}, false},
      {"already expired", {{"last_seen", 0}, {"expired", now - 10}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ServerStore::guest_inactive(c.p, now, 3), c.inactive) << c.name;
}

TEST(ServerAccounts, ExpiredGuestLosesItsSessionAndInstallation) {
  Accounts a;
  QString token;
  const QString id = a.store.create_profile("inst", "Ana", 1, "PT", &token).value("player_id").toString();
  // The second argument is the moment of expiry, stored in the profile as "expired".
  a.store.expire_guest(id, 1767225600);
  EXPECT_EQ(a.store.authenticate(id, token), "");
  // The link is cut on both sides: the lookup from installation to player, and the install_id
  // inside the profile.
  EXPECT_EQ(a.store.installation_owner("inst"), "");
  EXPECT_EQ(a.store.find(id)->value("install_id").toString(), "");
  EXPECT_EQ(json::i64(*a.store.find(id), "expired"), 1767225600);
}

TEST(ServerAccounts, FurtherDevicesGetTheirOwnSecretsAndTheAccountKeepsEightAtMost) {
  QTemporaryDir tmp;
  ManualClock clock{1000, 1767225600.0};
  QString primary, id;
  QStringList devices;
  {
    // This store lives in an inner scope so that it is gone before the next one opens the same
    // folder; the later checks therefore run on what was read back from disk.
    ServerStore store(tmp.path(), &clock);
    id = store.create_profile("inst", "Ana", 1, "PT", &primary).value("player_id").toString();
    // With the primary secret these make nine. The limit of eight counts the primary, so the first
    // device lapses and the other seven stay.
    for (int i = 0; i < 8; ++i) devices.append(store.add_device_token(id));
    EXPECT_EQ(store.add_device_token("Pnobody"), "");
    ASSERT_TRUE(store.save_now());
    QByteArray file;
    ASSERT_TRUE(read_file(tmp.path() + "/profiles.json", &file));
    for (const QString& t : devices) EXPECT_FALSE(file.contains(t.toLatin1()));
  }
  ServerStore store(tmp.path(), &clock);
  EXPECT_EQ(store.authenticate(id, primary), id);
  EXPECT_EQ(store.authenticate(id, devices[0]), "") << "the oldest device secret lapses past the limit";
  for (int i = 1; i < 8; ++i) EXPECT_EQ(store.authenticate(id, devices[i]), id) << i;
  for (const QJsonValue& v : store.find(id)->value("device_tokens").toArray())
    EXPECT_EQ(store.authenticate(id, v.toString()), "");  // a stored digest is no password

  // Expiry must end every session, not just the primary one, and it removes the device list itself
  // instead of leaving an empty array.
  store.expire_guest(id, 1767225600);
  EXPECT_EQ(store.authenticate(id, primary), "");
  for (const QString& t : devices) EXPECT_EQ(store.authenticate(id, t), "");
  EXPECT_FALSE(store.find(id)->contains("device_tokens"));
}

TEST(ServerAccounts, DailyRefillOncePerDayBelowTheThreshold) {
  Accounts a;
  const QString low = a.guest("i1"), edge = a.guest("i2");
  // The edit goes straight into the stored profile, without a ledger row. 499 is the highest
  // balance that still gets a refill; 500 is the first that does not.
  zbk::test::edited(a.store, low).insert("coins", 499);
  zbk::test::edited(a.store, edge).insert("coins", 500);
  a.store.daily_refill(low);
  a.store.daily_refill(edge);
  EXPECT_EQ(json::i64(*a.store.find(low), "coins"), 500);
  EXPECT_EQ(json::i64(*a.store.find(edge), "coins"), 500);
  // A balance at the threshold leaves the day unmarked, so that account's refill is not used up.
  EXPECT_EQ(a.store.find(edge)->value("last_refill_day").toString(), "");
  const QString day = a.store.local_day();
  // The row is keyed by the local day. Its delta is 1 because the refill tops the balance up to
  // 500 instead of adding a fixed sum.
  const QJsonObject row = test::ledger_rows(a.store, low).value("refill:" + day).toObject();
  EXPECT_EQ(json::i64(row, "before"), 499);
  EXPECT_EQ(json::i64(row, "delta"), 1);

  // The balance is low again, but today's refill is spent, so it stays at 10 until the clock has
  // moved on a whole day.
  zbk::test::edited(a.store, low).insert("coins", 10);
  a.store.daily_refill(low);
  EXPECT_EQ(json::i64(*a.store.find(low), "coins"), 10);  // same day
  a.clock.advance_ms(86400 * 1000);
  a.store.daily_refill(low);
  EXPECT_EQ(json::i64(*a.store.find(low), "coins"), 500);
}

TEST(ServerAccounts, LedgerIdsAreAppliedOnceAndGemsNeverGoNegative) {
  Accounts a;
  // A copy of the profile: the ledger calls work on the object they are given.
  QJsonObject p = *a.store.find(a.guest());
  // record_coins does not move the balance. The caller sets the new one first and passes the old
  // one, so the delta here is 1200 - 1000 = 200. The second call reuses the id and would give 300,
  // but the first row stands.
  p.insert("coins", 1200);
  a.store.record_coins(p, 1000, "gift", "gift:abc", QJsonObject{{"match_id", "M1"}, {"other", "x"}});
  p.insert("coins", 1500);
  a.store.record_coins(p, 1200, "gift", "gift:abc");
  const QJsonObject row = p.value("economy_transactions").toObject().value("gift:abc").toObject();
  EXPECT_EQ(json::i64(row, "delta"), 200);
  EXPECT_EQ(row.value("match_id").toString(), "M1");
  EXPECT_FALSE(row.contains("other"));
  EXPECT_EQ(row.value("currency").toString(), "VIRTUAL_COINS");
  // Context ids given as numbers keep their digits.
  a.store.record_coins(p, 1500, "gift", "gift:num",
                       QJsonObject{{"match_id", 42}, {"command_id", 9007199254740991.0}, {"event_id", 2.5}});
  // 9007199254740991 is 2^53 - 1, still exact in a double; formatting with the usual six
  // significant digits would turn it into 9.00719e+15 and lose the id.
  const QJsonObject num = p.value("economy_transactions").toObject().value("gift:num").toObject();
  EXPECT_EQ(num.value("match_id").toString(), "42");
  EXPECT_EQ(num.value("command_id").toString(), "9007199254740991");
  EXPECT_EQ(num.value("event_id").toString(), "2.5");

  // Unlike record_coins, add_gems changes the balance itself. Taking 50 from 20 stops at 0, yet
  // the row keeps the requested delta of -50, so before plus delta need not equal after.
  p.insert("gems", 20);
  EXPECT_TRUE(a.store.add_gems(p, -50, "purchase", "purchase:x"));
  EXPECT_EQ(json::i64(p, "gems"), 0);
  const QJsonObject g = p.value("gem_transactions").toObject().value("purchase:x").toObject();
  EXPECT_EQ(json::i64(g, "before"), 20);
  EXPECT_EQ(json::i64(g, "delta"), -50);
  EXPECT_EQ(json::i64(g, "after"), 0);
  // A repeated id returns false and pays nothing; otherwise the balance would now be 100.
  EXPECT_FALSE(a.store.add_gems(p, 100, "purchase", "purchase:x"));
  EXPECT_EQ(json::i64(p, "gems"), 0);
}

TEST(ServerAccounts, SocialLinkAndSwitch) {
  Accounts a;
  const QString photo = QString(64, 'a') + ".png:1024";
  const QString origin = a.guest("phone");
  // The returned id is the account to continue with. A first link also replaces the guest's
  // nickname with the trimmed name from the claim.
  EXPECT_EQ(a.store.social_account(origin, claim("google", QString(64, 'g'), "  Maria Silva ", photo)), origin);
  const QJsonObject& linked = *a.store.find(origin);
  EXPECT_EQ(linked.value("nickname").toString(), "Maria Silva");
  EXPECT_FALSE(linked.value("avatar_choice").toBool());
  EXPECT_EQ(linked.value("account_photos").toObject().value("google").toString(), photo);
  EXPECT_EQ(a.store.public_profile(linked).value("login_providers").toArray(), QJsonArray{"google"});

  // The same identity on a new installation continues with the linked account.
  const QString tablet = a.guest("tablet");
  EXPECT_EQ(a.store.social_account(tablet, claim("google", QString(64, 'g'), "X")), origin);
  // The tablet's guest gains no link of its own, so the identity stays bound to a single account.
  EXPECT_EQ(a.store.find(tablet)->value("social_accounts").toObject().size(), 0);
  // Second link keeps the nickname; a provider bound to another identity is refused.
  EXPECT_EQ(a.store.social_account(origin, claim("email", QString(64, 'e'), "Other Name")), origin);
  EXPECT_EQ(a.store.find(origin)->value("nickname").toString(), "Maria Silva");
  EXPECT_EQ(a.store.social_account(origin, claim("google", QString(64, 'h'))), "");
  // A banned target is refused.
  const QString banned = a.guest("b");
  // The Facebook identity is new to this store, so the ban alone explains the refusal.
  zbk::test::edited(a.store, banned).insert("banned", true);
  EXPECT_EQ(a.store.social_account(banned, claim("facebook", QString(64, 'f'))), "");
}

TEST(ServerAccounts, PublicProfileDefaults) {
  Accounts a;
  QJsonObject p = *a.store.find(a.guest());
  // Without the stored flag, avatar_choice has to be worked out from the rest of the profile:
  // avatar 0 and no photo skin give false, and adding a photo skin below turns it true.
  p.remove("avatar_choice");
  p.insert("avatar", 0);
  QJsonObject pub = a.store.public_profile(p);
  EXPECT_EQ(pub.value("tutorial").toString(), "skipped");
  EXPECT_EQ(pub.value("gems").toInt(), 0);
  EXPECT_FALSE(pub.value("avatar_choice").toBool());
  EXPECT_FALSE(pub.contains("token"));
  EXPECT_FALSE(pub.contains("tournament_trophies"));
  p.insert("skins", QJsonObject{{"photo", QString(64, 'a') + ".png:5"}});
  EXPECT_TRUE(a.store.public_profile(p).value("avatar_choice").toBool());
}

TEST(ServerSocialTicket, ChecksEveryPartOfTheTicket) {
  const QByteArray key = "a-server-key-of-some-length";
  const double now = 1767225600.0;
  const QString pid = "P0123";
  auto ticket = [&](const QJsonObject& c) { return test::mint_ticket(c, key); };
  QJsonObject base = test::claim_for(pid, now + 60);
  // Changes one field of a valid claim and signs it again, so a refusal comes from that field and
  // not from a broken signature.
  auto with = [&](const char* k, const QJsonValue& v) {
    QJsonObject c = base;
    c.insert(k, v);
    return ticket(c);
  };
  const QString good = ticket(base);
  struct Case {
    const char* name;
    QString ticket;
    QString key;
    bool ok;
  };
  // An expiry must lie after now and at most 300 seconds ahead, with 300 itself allowed. The
  // signature follows the dot and is hex in either case. The short key both signs and checks its
  // ticket, so only its length can fail it, while the tampered payload keeps the old signature and
  // fails on that.
  const Case cases[] = {
      {"valid", good, key, true},
      {"upper-case signature", good.left(good.indexOf('.') + 1) + good.mid(good.indexOf('.') + 1).toUpper(), key, true},
      {"exp at now", with("exp", now), key, false},
      {"exp at now + 300", with("exp", now + 300), key, true},
      {"exp at now + 301", with("exp", now + 301), key, false},
      {"other audience", with("aud", "zbk-admin"), key, false},
      {"other player", with("player_id", "P9"), key, false},
      {"unknown provider", with("provider", "apple"), key, false},
      {"short identity", with("identity", QString(63, 'i')), key, false},
      {"short jti", with("jti", QString(31, 'j')), key, false},
      {"short key", test::mint_ticket(base, "short"), "short", false},
      {"wrong key", good, "another-key-of-enough-length", false},
      {"two dots", good + ".x", key, false},
      {"signature not hex", good.left(good.size() - 1) + "z", key, false},
      {"tampered payload", "A" + good.mid(1), key, false},
      {"too long", with("name", QString(5000, 'n')), key, false},
  };
  for (const Case& c : cases) {
    const SocialTicketClaim got = SocialTicket::verify(c.ticket, c.key, pid, now);
    EXPECT_EQ(got.valid(), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(got.provider, "google");
      EXPECT_EQ(got.jti, QString(32, 'j'));
    }
  }
}

TEST(ServerAccounts, ClockOffsetRoundsToQuarterHoursAndMovesAtMostDaily) {
  const qint64 now = 1767225600;
  QJsonObject p;
  // A number written as a string is ignored, not converted, and leaves no key behind.
  server::set_utc_offset(p, QJsonValue("3600"), now);
  EXPECT_FALSE(p.contains("utc_offset"));
  // Offsets snap to steps of 900 seconds: 3700 / 900 is about 4.1, so 4 steps, or 3600, are
  // stored.
  server::set_utc_offset(p, 3700, now);
  EXPECT_EQ(p.value("utc_offset").toInt(), 3600);
  // One second short of a day since the last change, so the old offset stays; at exactly 86400
  // seconds the move is accepted.
  server::set_utc_offset(p, 7200, now + 86399);
  EXPECT_EQ(p.value("utc_offset").toInt(), 3600);
  server::set_utc_offset(p, 7200, now + 86400);
  EXPECT_EQ(p.value("utc_offset").toInt(), 7200);
  QJsonObject far;
  // The ends are 50400 (+14 hours) and -43200 (-12 hours). The second call comes a day later
  // because the daily limit would otherwise hold the first value.
  server::set_utc_offset(far, 99999, now);
  EXPECT_EQ(far.value("utc_offset").toInt(), 50400);
  server::set_utc_offset(far, -99999, now + 86400);
  EXPECT_EQ(far.value("utc_offset").toInt(), -43200);

  // Values far outside any zone are held at the ends instead of overflowing; non-finite ones are ignored.
  struct Case {
    double raw;
    qint64 stored;
  };
  // 9.3e18 is just above the largest signed 64-bit integer, about 9.22e18. Converting such a
  // double directly is undefined in C++, so the range has to be applied first. Each case starts
  // from an empty profile to keep the daily limit out of it.
  for (const Case& c : {Case{1e300, 50400}, Case{-1e300, -43200}, Case{9.3e18, 50400}, Case{-9.3e18, -43200}}) {
    QJsonObject q;
    server::set_utc_offset(q, c.raw, now);
    EXPECT_EQ(q.value("utc_offset").toInteger(), c.stored) << c.raw;
  }
  QJsonObject inf;
  server::set_utc_offset(inf, std::numeric_limits<double>::infinity(), now);
  EXPECT_FALSE(inf.contains("utc_offset"));
}
