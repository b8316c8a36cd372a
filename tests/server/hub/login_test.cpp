// Dispatch and sign-in over loopback: the hello handshake, sessions, rate
// limit, sequence replay, forbidden fields, social tickets across a restart,
// takeover by a second login, and log lines free of secrets.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "server/profile_edits.h"
#include "server/server_harness.h"
#include "server/store/social_ticket.h"
#include "server/ticket_mint.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Given both to the server as --admin-key and to mint_ticket, so that a refused ticket in these
// tests is not refused for a mismatched key.
const QByteArray KEY = "test-server-key-0123456789";

// Reads the file anew on each call, so it sees the rows written up to then. Lines that do not
// parse, such as the empty piece after the last newline, are skipped, and with nothing read the
// result is an empty array.
QJsonArray rows_of(const QString& dir, const QString& rel, const QString& kind) {
  QByteArray bytes;
  read_file(dir + "/" + rel, &bytes);
  QJsonArray out;
  for (const QByteArray& line : bytes.split('\n')) {
    QJsonObject o;
    if (json::parse_object(line, &o) && o.value("kind").toString() == kind) out.append(o);
  }
  return out;
}

// Also stops when the socket closes, so a refusal does not have to run into the time limit; the
// result is then an empty object. The message is taken out of the inbox, so a later count() sees
// just what came after it.
QJsonObject wait_for(ServerHarness& h, WsClient& c, const QString& type) {
  h.run_until([&] { return c.count(type) > 0 || c.closed; });
  return c.take(type);
}

}  // namespace

// Four hellos against one store: a new guest, the same guest with its token, the same id with a
// wrong token, and an id marked as deleted. The profile count shows which of them created an
// account.
TEST(ServerLogin, NewGuestThenTokenReconnectThenStaleToken) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject welcome;
  auto first = h.login("install-a", &welcome);
  const QString pid = welcome.value("player_id").toString();
  const QString token = welcome.value("token").toString();
  ASSERT_TRUE(pid.startsWith('P'));
  EXPECT_EQ(token.size(), 32);
  const QJsonObject profile = welcome.value("profile").toObject();
  EXPECT_EQ(profile.value("player_id").toString(), pid);
  EXPECT_EQ(profile.value("coins").toInt(), 1000);
  EXPECT_EQ(profile.value("nickname").toString(), "Tester");
  EXPECT_EQ(profile.value("public_id").toString().size(), 8);
  EXPECT_TRUE(welcome.value("notices").toArray().isEmpty());
  first->ws.close();
  // Waits until the server has noticed the leave; otherwise the next hello would be a takeover of
  // a live session instead of a plain reconnect.
  h.run_until([&] { return h.server->conn_of_player().isEmpty(); });

  auto again = h.connect();
  again->send(hello("install-a", pid, token));
  const QJsonObject w2 = wait_for(h, *again, "welcome");
  EXPECT_EQ(w2.value("player_id").toString(), pid);
  EXPECT_EQ(w2.value("token").toString(), token);
  EXPECT_EQ(h.server->store().profile_count(), 1);

  auto stale = h.connect();
  // Has the 32 characters of an issued token, so it is not its length that gets it refused.
  stale->send(hello("install-a", pid, QString(32, '0')));
  const QJsonObject err = wait_for(h, *stale, "error");
  EXPECT_EQ(err.value("code").toString(), "invalid_session");
  EXPECT_EQ(err.value("message").toString(), "Nao foi possivel recuperar a sessao. Entra pela tua conta.");
  h.run_until([&] { return stale->closed; });
  EXPECT_EQ(stale->close_code, 1008);
  EXPECT_EQ(stale->close_reason, "invalid session");

  // A deleted account's id does not block a fresh guest.
  h.server->store().mark_deleted("Pdeleted");
  auto deleted = h.connect();
  deleted->send(hello("install-b", "Pdeleted", QString(32, '1')));
  const QJsonObject fresh = wait_for(h, *deleted, "welcome");
  const QString fresh_id = fresh.value("player_id").toString();
  EXPECT_TRUE(fresh_id.startsWith('P'));
  EXPECT_NE(fresh_id, "Pdeleted");
  EXPECT_NE(fresh_id, pid);
  EXPECT_EQ(deleted->count("error"), 0);
  // The first guest and the fresh one. Neither the reconnect nor the refused hello added a
  // profile.
  EXPECT_EQ(h.server->store().profile_count(), 2);
}

// Errors on the first socket leave it open, so one connection can go through all of them and still
// sign in. The refusals in the table end their connection, so each case gets its own.
TEST(ServerLogin, HandshakeRefusalsThatKeepOrCloseTheSocket) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.connect();
  c->send(QJsonObject{{"type", "profile"}, {"seq", 1}});
  EXPECT_EQ(wait_for(h, *c, "error").value("code").toString(), "not_authenticated");
  QJsonObject old = hello("install-v");
  // insert() replaces the version the hello already carries, leaving the rest of it valid.
  old.insert("v", 2);
  c->send(old);
  const QJsonObject outdated = wait_for(h, *c, "error");
  EXPECT_EQ(outdated.value("code").toString(), "client_outdated");
  EXPECT_EQ(outdated.value("message").toString(), "Atualiza o jogo para jogar online.");
  EXPECT_EQ(rows_of(h.data, "fairplay/incidents.jsonl", "client_incompatible").size(), 1);
  EXPECT_TRUE(c->open());
  c->send(hello("install-v"));
  EXPECT_FALSE(wait_for(h, *c, "welcome").isEmpty());
  c->send(hello("install-v"));
  // A second hello on a signed-in socket is an error in itself, even though it repeats the one
  // just accepted.
  EXPECT_EQ(wait_for(h, *c, "error").value("code").toString(), "already_authenticated");

  struct Case {
    const char* name;
    QJsonObject hello;
    const char* code;
  };
  QJsonObject no_install = hello("   ");
  // One character over the limit of 128.
  QJsonObject long_install = hello(QString(129, 'x'));
  const Case cases[] = {
      {"blank installation", no_install, "invalid_installation"},
      {"installation over 128", long_install, "invalid_installation"},
      {"installation that has a guest", hello("install-v"), "guest_already_exists"},
  };
  // The last case depends on the sign-in above: install-v already has a guest, and this hello
  // brings no id or token for it.
  for (const Case& k : cases) {
    auto s = h.connect();
    s->send(k.hello);
    EXPECT_EQ(wait_for(h, *s, "error").value("code").toString(), k.code) << k.name;
    h.run_until([&] { return s->closed; });
    EXPECT_EQ(s->close_code, 1000) << k.name;
  }
}

// The limit is 25 messages in a window of about a second. Of 27 pings, 25 get a pong and two get
// an error, yet the incident file gains a single row.
TEST(ServerLogin, RateLimitRefusesTheTwentySixthAndRecordsOneIncident) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject w;
  auto c = h.login("install-rate", &w);
  // Moves just past one second, so that the hello of the login no longer counts against the pings.
  h.step(1001);
  for (int i = 0; i < 27; ++i) c->send(QJsonObject{{"type", "ping"}, {"t", i}});
  h.run_until([&] { return c->count("pong") + c->count("error") >= 27; });
  EXPECT_EQ(c->count("pong"), 25);
  const QJsonObject refused = c->take("error");
  EXPECT_EQ(refused.value("code").toString(), "rate_limited");
  EXPECT_EQ(refused.value("message").toString(), "Demasiados pedidos.");
  EXPECT_EQ(refused.value("match_id").toString(), "");
  EXPECT_EQ(rows_of(h.data, "fairplay/incidents.jsonl", "flood").size(), 1);
  h.step(1001);
  // Drops the old pongs and the second refusal; a leftover pong would satisfy the wait below
  // without a new answer.
  c->inbox.clear();
  c->send(QJsonObject{{"type", "ping"}});
  EXPECT_FALSE(wait_for(h, *c, "pong").isEmpty());

  // A hello is counted like any other message.
  auto fresh = h.connect();
  // Each of these pings is answered with an error too, as nobody is signed in. They use up the 25,
  // which makes the hello the 26th message.
  for (int i = 0; i < 25; ++i) fresh->send(QJsonObject{{"type", "ping"}});
  fresh->send(hello("install-rate-2"));
  h.run_until([&] { return fresh->count("error") >= 26; });
  int limited = 0;
  // take() gives an empty object once no error is left, which ends the loop. Of the 26 errors, one
  // must be the rate limit.
  while (true) {
    const QJsonObject e = fresh->take("error");
    if (e.isEmpty()) break;
    limited += e.value("code").toString() == "rate_limited";
  }
  EXPECT_EQ(limited, 1);
  EXPECT_EQ(fresh->count("welcome"), 0);
  EXPECT_EQ(rows_of(h.data, "fairplay/incidents.jsonl", "flood").size(), 1);  // not signed in: no incident
}

// The sequence numbers build on each other: 7 is accepted first, so 5 is a replay, while 8, 9 and
// 10 are new and reach the later checks.
TEST(ServerLogin, ReplayedSequenceIsDroppedAndForbiddenFieldsRejected) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.login("install-seq");
  c->send(QJsonObject{{"type", "profile"}, {"seq", 7}, {"nickname", "Seven"}});
  EXPECT_EQ(wait_for(h, *c, "profile").value("profile").toObject().value("nickname").toString(), "Seven");
  c->send(QJsonObject{{"type", "profile"}, {"seq", 5}, {"nickname", "Five"}});
  // Answered although its seq of 1 is below 7. Its pong therefore marks the point where the replay
  // before it has been dealt with, so the missing profile reply is not merely late.
  c->send(QJsonObject{{"type", "ping"}, {"seq", 1}, {"t", "after"}});
  EXPECT_EQ(wait_for(h, *c, "pong").value("t").toString(), "after");
  // The reply to seq 7 was already taken out by wait_for, so even one profile message here would
  // come from the replay.
  EXPECT_EQ(c->count("profile"), 0);
  EXPECT_EQ(rows_of(h.data, "fairplay/incidents.jsonl", "duplicate_request").size(), 1);

  c->send(QJsonObject{{"type", "chat"}, {"seq", 8}, {"xp", 100}});
  const QJsonObject rejected = wait_for(h, *c, "error");
  EXPECT_EQ(rejected.value("code").toString(), "rejected");
  EXPECT_EQ(rejected.value("message").toString(), "Campo não permitido.");
  EXPECT_EQ(rows_of(h.data, "fairplay/incidents.jsonl", "balance_tamper").size(), 1);
  // "analytics" may carry such fields: it reaches its own handler, which finds no batch in it.
  c->send(QJsonObject{{"type", "analytics"}, {"seq", 9}, {"coins", 1}});
  EXPECT_EQ(wait_for(h, *c, "error").value("code").toString(), "invalid_analytics");
  c->send(QJsonObject{{"type", "no_such_thing"}, {"seq", 10}});
  EXPECT_EQ(wait_for(h, *c, "error").value("code").toString(), "unknown_type");
  const QJsonArray illegal = rows_of(h.data, "fairplay/incidents.jsonl", "illegal_message");
  ASSERT_EQ(illegal.size(), 1);
  EXPECT_EQ(illegal[0].toObject().value("details").toObject().value("type").toString(), "no_such_thing");
  // Still the one row from the chat message: the coins field in the analytics message added none.
  EXPECT_EQ(rows_of(h.data, "fairplay/incidents.jsonl", "balance_tamper").size(), 1);
}

TEST(ServerLogin, ProfileUpdateCleansNameAndReplacesSkins) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject w;
  auto c = h.login("install-prof", &w);
  const QString pid = w.value("player_id").toString();
  // Puts a skin in the stored profile, so that the empty skins object sent below has something to
  // remove. Were the two merged, the piece entry would survive.
  zbk::test::edited(h.server->store(), pid).insert("skins", QJsonObject{{"piece", "classic"}});
  // The hex escape ends before Z, which is not a hex digit, so the name is a control character and
  // one letter. What is left after cleaning is not accepted and the default name takes its place;
  // avatar 99 comes back as 11.
  c->send(
      QJsonObject{{"type", "profile"}, {"seq", 1}, {"nickname", "\x01Z"}, {"avatar", 99}, {"skins", QJsonObject{}}});
  const QJsonObject p = wait_for(h, *c, "profile").value("profile").toObject();
  EXPECT_EQ(p.value("nickname").toString(), "Jogador");
  EXPECT_EQ(p.value("avatar").toInt(), 11);
  EXPECT_TRUE(p.value("skins").toObject().isEmpty());
}

// Covers a ban that meets a live session and a ban met at login. They differ in message and close
// code: an empty text and 1008 for the first, a written reason and 1000 for the second.
TEST(ServerLogin, BannedAccountsAreTurnedAway) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject w;
  auto c = h.login("install-ban", &w);
  const QString pid = w.value("player_id").toString();
  // The ban is set in the store behind the open session, which learns of it with its next message;
  // even a ping is enough.
  zbk::test::edited(h.server->store(), pid).insert("banned", true);
  c->send(QJsonObject{{"type", "ping"}});
  const QJsonObject err = wait_for(h, *c, "error");
  EXPECT_EQ(err.value("code").toString(), "banned");
  EXPECT_EQ(err.value("message").toString(), "");
  h.run_until([&] { return c->closed; });
  EXPECT_EQ(c->close_code, 1008);
  EXPECT_EQ(c->close_reason, "account suspended");

  // A refused login leaves the account as it was: not the name, avatar or skins its hello asks for.
  const QJsonObject kept = *h.server->store().find(pid);
  auto again = h.connect();
  QJsonObject asks = hello("install-ban", pid, w.value("token").toString());
  asks.insert("nickname", "Outro");
  // Differs from the avatar 3 that a plain hello sets, so a change that slipped through would be
  // visible.
  asks.insert("avatar", 7);
  asks.insert("avatar_choice", true);
  again->send(asks);
  const QJsonObject at_login = wait_for(h, *again, "error");
  EXPECT_EQ(at_login.value("code").toString(), "banned");
  EXPECT_EQ(at_login.value("message").toString(), "Conta suspensa por violação de Fair Play.");
  h.run_until([&] { return again->closed; });
  EXPECT_EQ(again->close_code, 1000);
  // Compares the whole record as text, so a change to any other field fails the test as well.
  EXPECT_EQ(json::compact(*h.server->store().find(pid)), json::compact(kept));
}

// The forwarded origin comes in through the connection's query string. Twenty new guests from it
// are accepted and the next is refused, each with an installation of its own so that no other
// refusal applies.
TEST(ServerLogin, GuestBudgetFollowsTheForwardedOrigin) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  for (int i = 0; i < 20; ++i) {
    auto c = h.connect("zbk_ip=203.0.113.5");
    c->send(hello(QStringLiteral("public-%1").arg(i)));
    ASSERT_FALSE(wait_for(h, *c, "welcome").isEmpty()) << i;
  }
  auto over = h.connect("zbk_ip=203.0.113.5");
  over->send(hello("public-20"));
  EXPECT_EQ(wait_for(h, *over, "error").value("code").toString(), "guest_rate_limited");
  // The loopback origin itself has the larger local budget.
  for (int i = 0; i < 21; ++i) {
    auto local = h.connect();
    local->send(hello(QStringLiteral("local-%1").arg(i)));
    ASSERT_FALSE(wait_for(h, *local, "welcome").isEmpty()) << i;
  }
}

TEST(ServerLogin, SocialTicketIsAcceptedOnceAlsoAcrossARestart) {
  // Declared outside the inner block so that the folder outlives the first server and the second
  // can start from it.
  QTemporaryDir dir;
  QString pid, token;
  QString ticket;
  {
    // The block ends this server before the other one opens the same folder.
    ServerHarness h(dir.path());
    ASSERT_EQ(h.start({"--admin-key=" + QString::fromLatin1(KEY)}), server::StartResult::OK);
    QJsonObject w;
    auto c = h.login("install-social", &w);
    pid = w.value("player_id").toString();
    token = w.value("token").toString();
    c->ws.close();
    h.run_until([&] { return h.server->conn_of_player().isEmpty(); });

    // The time is counted from the harness clock, which is the one the server runs on, not from
    // real time.
    ticket = mint_ticket(claim_for(pid, h.clock.unix_time() + 120), KEY);
    QJsonObject with_ticket = hello("install-social", pid, token);
    with_ticket.insert("social_ticket", ticket);
    auto s = h.connect();
    s->send(with_ticket);
    const QJsonObject linked = wait_for(h, *s, "welcome");
    EXPECT_EQ(linked.value("player_id").toString(), pid);
    EXPECT_EQ(linked.value("profile").toObject().value("login_providers").toArray(), QJsonArray{"google"});
    EXPECT_EQ(linked.value("profile").toObject().value("nickname").toString(), "Maria Silva");

    auto replay = h.connect();
    // The same hello again. Its id and token are still good, so what gets it refused is the ticket
    // already used.
    replay->send(with_ticket);
    EXPECT_EQ(wait_for(h, *replay, "error").value("code").toString(), "social_login_invalid");
    h.run_until([&] { return replay->closed; });
    EXPECT_EQ(replay->close_code, 1000);
    // Looks for the whole token but just the first 40 characters of the ticket, so a log line that
    // cuts the ticket short after those is caught too.
    for (const QString& line : h.logs) {
      EXPECT_FALSE(line.contains(token)) << line.toStdString();
      EXPECT_FALSE(line.contains(ticket.left(40))) << line.toStdString();
    }
    // Also shows that the log was captured, as the loop above would pass on an empty list.
    EXPECT_TRUE(h.logs.contains("authentication_attempt"));
  }
  ServerHarness restarted(dir.path());
  // The same key as before, so the ticket is not turned away for its signature. The new process
  // can know of its use only from the folder.
  ASSERT_EQ(restarted.start({"--admin-key=" + QString::fromLatin1(KEY)}), server::StartResult::OK);
  QJsonObject with_ticket = hello("install-social", pid, token);
  with_ticket.insert("social_ticket", ticket);
  auto c = restarted.connect();
  c->send(with_ticket);
  EXPECT_EQ(wait_for(restarted, *c, "error").value("code").toString(), "social_login_invalid");

  // The linked identity on a new installation continues the same account with a new secret.
  QJsonObject w;
  // Signs in as a guest of its own first, so that the switch below starts from an account other
  // than the linked one.
  auto tablet = restarted.login("install-tablet", &w);
  const QString tablet_id = w.value("player_id").toString();
  tablet->ws.close();
  restarted.run_until([&] { return !restarted.server->conn_of_player().contains(tablet_id); });
  QJsonObject switch_hello = hello("install-tablet", tablet_id, w.value("token").toString());
  // A ticket works once, so this one is newly minted, for the tablet's guest id and with a value
  // of its own as the third argument.
  switch_hello.insert("social_ticket",
                      mint_ticket(claim_for(tablet_id, restarted.clock.unix_time() + 60, QString(32, 'k')), KEY));
  auto sw = restarted.connect();
  sw->send(switch_hello);
  const QJsonObject switched = wait_for(restarted, *sw, "welcome");
  // The hello named the tablet's guest, but the welcome answers with the account the identity was
  // linked to first.
  EXPECT_EQ(switched.value("player_id").toString(), pid);
  const QString new_token = switched.value("token").toString();
  EXPECT_EQ(new_token.size(), 32);
  EXPECT_EQ(restarted.server->store().authenticate(pid, new_token), pid);
  sw->ws.close();
  // Waits for the leave so that the first sign-in of the loop does not take over this session.
  restarted.run_until([&] { return !restarted.server->conn_of_player().contains(pid); });

  // Both devices go on signing in with their own secrets.
  for (const auto& [install, secret] : {std::pair{"install-social", token}, std::pair{"install-tablet", new_token}}) {
    auto back = restarted.connect();
    back->send(hello(install, pid, secret));
    const QJsonObject again = wait_for(restarted, *back, "welcome");
    EXPECT_EQ(again.value("player_id").toString(), pid) << install;
    EXPECT_EQ(again.value("token").toString(), secret) << install;
    EXPECT_EQ(back->count("error"), 0) << install;
    back->ws.close();
    restarted.run_until([&] { return !restarted.server->conn_of_player().contains(pid); });
  }
}

TEST(ServerLogin, SecondLoginTakesOverAndClosesTheOlderSocketNormally) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject w;
  auto first = h.login("install-twice", &w);
  // Moves name and avatar away from the Tester and 3 that the hello carries, so the welcome shows
  // which side won.
  first->send(QJsonObject{{"type", "profile"}, {"seq", 1}, {"nickname", "Renamed"}, {"avatar", 7}});
  const QJsonObject renamed = wait_for(h, *first, "profile").value("profile").toObject();
  ASSERT_EQ(renamed.value("nickname").toString(), "Renamed");
  ASSERT_EQ(renamed.value("avatar").toInt(), 7);
  auto second = h.connect();
  second->send(hello("install-twice", w.value("player_id").toString(), w.value("token").toString()));
  const QJsonObject w2 = wait_for(h, *second, "welcome");
  // Nickname and avatar of the hello itself win; the rest of the profile carries over.
  EXPECT_EQ(w2.value("player_id").toString(), w.value("player_id").toString());
  EXPECT_EQ(w2.value("profile").toObject().value("nickname").toString(), "Tester");
  EXPECT_EQ(w2.value("profile").toObject().value("avatar").toInt(), 3);
  EXPECT_EQ(w2.value("profile").toObject().value("public_id"), w.value("profile").toObject().value("public_id"));
  EXPECT_EQ(w2.value("token").toString(), w.value("token").toString());
  // The new login is welcomed without waiting for this close, so the older socket needs its own
  // wait.
  h.run_until([&] { return first->closed; });
  EXPECT_EQ(first->close_code, 1000);
  EXPECT_TRUE(second->open());
  // Sent after the older socket is gone, to show that its end did not take the new session of the
  // same player with it.
  second->send(QJsonObject{{"type", "ping"}});
  EXPECT_FALSE(wait_for(h, *second, "pong").isEmpty());
}

TEST(ServerLogin, AnIdleGuestReturningGetsANewAccountAndANotice) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject w;
  auto c = h.login("install-old", &w);
  const QString old_id = w.value("player_id").toString();
  c->ws.close();
  h.run_until([&] { return h.server->conn_of_player().isEmpty(); });
  // Sets the last visit 259201 seconds back, one second more than three days, so the guest is just
  // past the limit.
  zbk::test::edited(h.server->store(), old_id)
      .insert("last_seen", static_cast<qint64>(h.clock.unix_time()) - 3 * 86400 - 1);

  auto back = h.connect();
  back->send(hello("install-old", old_id, w.value("token").toString()));
  const QJsonObject fresh = wait_for(h, *back, "welcome");
  ASSERT_FALSE(fresh.isEmpty());
  EXPECT_NE(fresh.value("player_id").toString(), old_id);
  ASSERT_EQ(fresh.value("notices").toArray().size(), 1);
  EXPECT_TRUE(fresh.value("notices").toArray()[0].toString().startsWith(
      "A tua conta de visitante expirou (mais de 3 dias sem entrar)."));
  // The old record stays in the store with a mark on it; it is not deleted when the new account is
  // made.
  EXPECT_TRUE(h.server->store().find(old_id)->contains("expired"));
  EXPECT_TRUE(h.logs.contains("guest_expired"));
  // The notice is handed out once.
  EXPECT_TRUE(h.server->store().find(fresh.value("player_id").toString())->value("notices").toArray().isEmpty());
}

// The store can change in memory before the write fails. The new nickname must then be gone from
// the record, and the player must not stay listed as connected.
TEST(ServerLogin, FailedLoginCommitClosesWithStorageUnavailableAndRestoresTheRecord) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  QJsonObject w;
  auto c = h.login("install-disk", &w);
  const QString pid = w.value("player_id").toString();
  c->ws.close();
  h.run_until([&] { return h.server->conn_of_player().isEmpty(); });
  // Copied after the disconnect has been handled, so that what the leave itself changes is not
  // mistaken for a trace of the failed login.
  const QJsonObject before = *h.server->store().find(pid);
  // The journal folder becomes a plain file: the next journal cannot be written.
  const QString journals = h.data + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  // A plain file under the folder's name makes creating any journal inside it fail.
  ASSERT_TRUE(write_file_atomic(journals, "x"));
  h.clock.advance_ms(5000);

  auto again = h.connect();
  QJsonObject renamed = hello("install-disk", pid, w.value("token").toString());
  renamed.insert("nickname", "Changed");
  again->send(renamed);
  EXPECT_EQ(wait_for(h, *again, "error").value("code").toString(), "storage_unavailable");
  h.run_until([&] { return again->closed; });
  EXPECT_EQ(again->close_code, 1011);
  EXPECT_EQ(again->close_reason, "storage unavailable");
  EXPECT_EQ(*h.server->store().find(pid), before);
  // The hello had a valid token, so a mapping left over from it would show the player as online
  // without a socket.
  EXPECT_FALSE(h.server->conn_of_player().contains(pid));
}

TEST(ServerLogin, FailedLoginCommitUndoesWhatTheLoginDid) {
  // Collects the ids the server reports as gone. It is declared before the harness and so outlives
  // the server, which is given a pointer to it.
  struct Watcher : server::ServerModule {
    QStringList gone;
    void player_disconnected(const QString& id) override { gone.append(id); }
  } watcher;
  ServerHarness h;
  ASSERT_EQ(h.start({"--admin-key=" + QString::fromLatin1(KEY)}), server::StartResult::OK);
  h.server->add_module(&watcher);
  // A linked account still connected on the phone, and a guest on the tablet.
  QJsonObject w;
  auto phone = h.login("install-phone", &w);
  const QString pid = w.value("player_id").toString();
  const QString token = w.value("token").toString();
  phone->ws.close();
  h.run_until([&] { return h.server->conn_of_player().isEmpty(); });
  QJsonObject link = hello("install-phone", pid, token);
  link.insert("social_ticket", mint_ticket(claim_for(pid, h.clock.unix_time() + 120, QString(32, 'a')), KEY));
  // Left open on purpose: the switch further down has to find a live connection of the linked
  // account to take over.
  auto linked = h.connect();
  linked->send(link);
  ASSERT_FALSE(wait_for(h, *linked, "welcome").isEmpty());
  QJsonObject tw;
  auto tablet = h.login("install-tablet", &tw);
  const QString tid = tw.value("player_id").toString();
  tablet->ws.close();
  h.run_until([&] { return !h.server->conn_of_player().contains(tid); });
  // Forgets the leaves of the setup, so that the list below holds only what the failed logins
  // caused.
  watcher.gone.clear();

  const QJsonObject linked_before = *h.server->store().find(pid);
  const int profiles_before = h.server->store().profile_count();
  const QString journals = h.data + "/competitive_transactions";
  ASSERT_TRUE(QDir(journals).removeRecursively());
  ASSERT_TRUE(write_file_atomic(journals, "x"));
  h.clock.advance_ms(5000);

  // A new guest is not left behind holding its installation.
  auto guest = h.connect();
  guest->send(hello("install-new"));
  EXPECT_EQ(wait_for(h, *guest, "error").value("code").toString(), "storage_unavailable");
  // Both the profile and its claim on the installation must be undone. With the claim left, the
  // retry at the end would be refused with guest_already_exists.
  EXPECT_EQ(h.server->store().profile_count(), profiles_before);
  EXPECT_EQ(h.server->store().installation_owner("install-new"), "");

  // The switch to the linked account takes over the phone's connection and hands out a secret.
  QJsonObject sw = hello("install-tablet", tid, tw.value("token").toString());
  sw.insert("social_ticket", mint_ticket(claim_for(tid, h.clock.unix_time() + 120, QString(32, 'b')), KEY));
  auto switching = h.connect();
  switching->send(sw);
  EXPECT_EQ(wait_for(h, *switching, "error").value("code").toString(), "storage_unavailable");
  EXPECT_EQ(*h.server->store().find(pid), linked_before) << "the new device secret stays";
  // Not everything is rolled back: the phone's socket was taken over and stays closed although the
  // switch failed. Its player is therefore reported as gone, once, and neither connection is left
  // in the map.
  h.run_until([&] { return linked->closed; });
  EXPECT_EQ(watcher.gone, QStringList{pid});
  EXPECT_FALSE(h.server->conn_of_player().contains(pid));

  // Puts a real folder back in place of the file, so that commits can succeed again on the same
  // running server.
  ASSERT_TRUE(QFile::remove(journals));
  ASSERT_TRUE(QDir().mkpath(journals));
  auto retry = h.connect();
  retry->send(hello("install-new"));
  EXPECT_FALSE(wait_for(h, *retry, "welcome").isEmpty());
  // The phone's own secret must have survived the failed switch, which had been about to add one
  // for the tablet.
  EXPECT_EQ(h.server->store().authenticate(pid, token), pid);
}

// Splits a login into its two halves, the commit in memory and its confirmation on disk, and looks
// at the client in between.
TEST(ServerLogin, WelcomeWaitsForTheLoginCommitAndFurtherMessagesWaitWithIt) {
  ServerHarness h;
  ASSERT_EQ(h.start(), server::StartResult::OK);
  auto c = h.connect();
  c->send(hello("install-wait"));
  // Sent right behind the hello without waiting, so it is there to be answered too early.
  c->send(QJsonObject{{"type", "ping"}});
  // Frames without letting the writer catch up: the one that takes the hello commits in memory only.
  for (int i = 0; i < 400 && !h.server->store().commit_unconfirmed(); ++i) {
    pump_events();
    h.clock.advance_ms(1);
    // Calls frame() directly, as the harness's own stepping would let the writer finish and close
    // the gap under test. The loop ends at the first frame that leaves a commit unconfirmed.
    h.server->frame();
  }
  ASSERT_TRUE(h.server->store().commit_unconfirmed());
  // Gives anything sent too soon a chance to arrive; without this the zero counts below could just
  // mean it was still on its way.
  pump_events();
  pump_events();
  EXPECT_EQ(c->count("welcome"), 0) << "told before the commit is on disk";
  EXPECT_EQ(c->count("pong"), 0) << "a later message answered before the welcome";
  const QJsonObject w = wait_for(h, *c, "welcome");
  ASSERT_FALSE(w.isEmpty());
  EXPECT_FALSE(h.server->store().commit_unconfirmed());
  // The welcome's profile is the one on disk: a restart from the journal finds it.
  EXPECT_TRUE(h.server->store().find(w.value("player_id").toString()));
  // The ping held back during the login is answered after it, not lost.
  EXPECT_EQ(wait_for(h, *c, "pong").value("type").toString(), "pong");
}

TEST(ServerLogin, AnOlderLinkedProfileGetsItsShownPhotoUnderTheProviderLinkedFirst) {
  struct Case {
    QStringList links;  // in the order they were made
    bool order_kept;    // false: linked by a build that did not keep the order
    const char* want;
  };
  // The first and third case make the same links. Without the kept order the photo is expected
  // under email, the name that sorts first, although google was linked first.
  const Case cases[] = {
      {{"google", "email"}, true, "google"},
      {{"email", "google"}, true, "email"},
      {{"google", "email"}, false, "email"},
  };
  const QString photo = QString(64, 'b') + ".png:77";
  for (const Case& c : cases) {
    ServerHarness h;
    ASSERT_EQ(h.start(), server::StartResult::OK);
    QJsonObject w;
    auto first = h.login("install-photo", &w);
    const QString pid = w.value("player_id").toString();
    server::ServerStore& s = h.server->store();
    for (const QString& provider : c.links) {
      server::SocialTicketClaim claim;
      claim.provider = provider;
      // Repeats the provider's first letter 64 times, so google and email get different identities
      // and are linked as two.
      claim.identity = QString(64, provider[0]);
      ASSERT_EQ(s.social_account(pid, claim), pid);
    }
    // The pointer goes straight into the store's record. The edits turn it into an older profile:
    // a photo shown in skins, but no account_photos to say which provider it belongs to.
    QJsonObject* p = &zbk::test::edited(s, pid);
    if (!c.order_kept) p->remove("social_order");
    p->remove("account_photos");
    p->insert("skins", QJsonObject{{"photo", photo}});
    auto again = h.connect();
    again->send(hello("install-photo", pid, w.value("token").toString()));
    wait_for(h, *again, "welcome");
    // Compares the whole object, so the photo must be filed under one provider and not under the
    // other as well.
    EXPECT_EQ(s.find(pid)->value("account_photos").toObject(), (QJsonObject{{c.want, photo}}))
        << c.links.join(",").toStdString() << " " << c.order_kept;
  }
}
