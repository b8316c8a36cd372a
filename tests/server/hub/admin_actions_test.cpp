// The operator's action table on a hub with scripted matches: seasons by
// command id, team messages and warnings, bans of a seated player, country,
// launch badges, and the account deletion a player asks for itself.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "server/hub/admin_inbox_fixture.h"
#include "server/lobby/private_rooms.h"
#include "server/match/fair_play.h"
#include "server/meta/clubs/server_clubs.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/profile_edits.h"

using namespace zbk;
using namespace zbk::test;

namespace {

// Reads the season from the running server's competitive state, so a reading before and one after
// a command show whether the season rotated.
QString active_season(InboxFixture& f) {
  return f.h.server->competitive()->state().value("active_season").toString();
}

// Each row pairs a command with the exact error it must get. An action that needs a player names
// one that does not exist, or gives an empty id. The fleet actions answer fleet_removed even when
// a player_id is given, and an unknown action with the live_ prefix has an error of its own, apart
// from unknown_action.
TEST(AdminActions, TablesWithoutAPlayerOrWithAnUnknownAction) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  struct Case {
    QJsonObject cmd;
    const char* error;
  } cases[] = {
      {{{"action", "fleet_create"}}, "fleet_removed"},
      {{{"action", "fleet_mirror"}, {"player_id", "x"}}, "fleet_removed"},
      {{{"action", "reboot"}}, "unknown_action"},
      {{}, "unknown_action"},
      {{{"action", "live_dance"}}, "unknown_live_action"},
      {{{"action", "competitive_config"}, {"values", "x"}}, "invalid_competitive_config"},
      {{{"action", "launch_review"}, {"player_id", "nobody"}, {"approved", true}}, "player_not_found"},
      {{{"action", "launch_badge"}, {"player_id", "nobody"}, {"badge", "FOUNDING_PLAYER"}}, "player_not_found"},
      {{{"action", "grant_gems"}, {"player_id", "nobody"}, {"amount", 1}, {"command_id", "c"}}, "player_not_found"},
      {{{"action", "set_country"}, {"player_id", "nobody"}, {"country", "PT"}}, "player_not_found"},
      {{{"action", "moderation_warn"}, {"player_id", "nobody"}, {"message", "cuidado"}}, "player_not_found"},
      {{{"action", "ban"}, {"player_id", "nobody"}}, "player_not_found"},
      {{{"action", "unban"}, {"player_id", ""}}, "player_not_found"},
      {{{"action", "delete_player"}, {"player_id", "nobody"}}, "player_not_found"},
  };
  for (const Case& c : cases) {
    // All rows share the base name "cmd". admin() deletes the old result file first, so a row
    // never reads the answer of the row before it.
    const QJsonObject r = f.admin(c.cmd);
    EXPECT_FALSE(r.value("ok").toBool()) << json::compact(c.cmd).constData();
    // This is the check that proves an answer came. A missing result file gives an empty object,
    // whose "ok" also reads as false, but whose error is an empty string and matches no row.
    EXPECT_EQ(r.value("error").toString(), c.error) << json::compact(c.cmd).constData();
  }
  // The text has "error" before "ok" because QJsonObject keeps its keys sorted.
  EXPECT_TRUE(f.h.logs.contains(QStringLiteral("admin reboot -> {\"error\":\"unknown_action\",\"ok\":false}")));
}

TEST(AdminActions, ASeasonCommandIdKnownAlreadyAnswersWithoutRotating) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("season-a");
  const QJsonObject cmd{{"action", "competitive_season"}, {"command_id", "season-2"}, {"name", "Inverno"}};
  // The profiles sent by the join are let in and dropped first, so that the one awaited after the
  // command can only come from the rotation.
  f.settle_sockets();
  f.drop(0, "profile");
  const QString before = active_season(f);
  const QJsonObject first = f.admin(cmd);
  ASSERT_TRUE(first.value("ok").toBool()) << json::compact(first).constData();
  const QString rotated = active_season(f);
  EXPECT_NE(rotated, before);
  EXPECT_FALSE(f.wait(0, "profile").isEmpty()) << "every connected player gets the profile";
  (void)a;

  // The same command id with another name: the whole first answer must come back and the season
  // must stay. The id alone decides that a command is a repeat, not its content.
  QJsonObject again = cmd;
  again.insert("name", "Outro");
  EXPECT_EQ(f.admin(again), first);
  EXPECT_EQ(active_season(f), rotated);
}

// Covers the refusals first, then one message to a connected, an absent and an unknown player, who
// are each counted in a different part of the answer.
TEST(AdminActions, TeamMessages) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  const QString on = f.join("tm-on").player_id;
  const QString off = f.join("tm-off").player_id;
  f.seats[1].ws->ws.close();
  // Until the server has let go of the closed socket, this player would still count as connected
  // and the message would not be kept for the next login.
  f.until([&] { return f.h.server->connection_of(off) == nullptr; });

  QJsonArray many;
  // The same id 201 times. The list is refused for its length although it names one existing
  // player, so repeats are not folded together before the size is checked.
  for (int i = 0; i < 201; ++i) many.append(on);
  const QJsonObject base{{"action", "tester_message"}, {"message", "  Obrigado por testares!  "}};
  QJsonObject too_many = base;
  too_many.insert("player_ids", many);
  QJsonObject none = base;
  none.insert("player_ids", QJsonArray());
  // Trimmed, this leaves the three letters of "olá", which still answers empty_message: that error
  // covers a text that is too short as well as a blank one.
  QJsonObject short_text{{"action", "tester_message"}, {"player_ids", QJsonArray{on}}, {"message", " olá "}};
  EXPECT_EQ(f.admin(too_many).value("error").toString(), "invalid_recipients");
  EXPECT_EQ(f.admin(none).value("error").toString(), "invalid_recipients");
  EXPECT_EQ(f.admin(short_text).value("error").toString(), "empty_message");

  QJsonObject cmd = base;
  // One id of each kind: "on" is delivered now (1), "off" waits for the next login (1), and
  // "ghost" is listed as missing without making the whole command fail.
  cmd.insert("player_ids", QJsonArray{on, off, "ghost"});
  const QJsonObject r = f.admin(cmd);
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("delivered_now").toInt(), 1);
  EXPECT_EQ(r.value("on_next_login").toInt(), 1);
  EXPECT_EQ(r.value("missing").toArray(), QJsonArray{"ghost"});
  // The command gave no title, so the default one is used, and the spaces around the message are
  // gone.
  const QJsonObject notice = f.wait(0, "fair_play_notice");
  EXPECT_EQ(notice.value("title").toString(), "MENSAGEM DA EQUIPA");
  EXPECT_EQ(notice.value("message").toString(), "Obrigado por testares!");
  // A team message is kept for the absent player as an object with its own title, whereas a
  // moderation warning is kept as one plain string.
  const QJsonArray pending = f.profile(off).value("notices").toArray();
  ASSERT_EQ(pending.size(), 1);
  EXPECT_EQ(pending[0].toObject().value("title").toString(), "MENSAGEM DA EQUIPA");
}

// The number in the title goes on from the warnings already on the account, whether they were
// delivered or not: three reach the open socket, and the fourth, sent after it closes, is stored.
TEST(AdminActions, WarningsAreNumberedAndWaitForAnAbsentPlayer) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("warn-a");
  const QJsonObject cmd{{"action", "moderation_warn"},
                        {"player_id", a.player_id},
                        {"message", "Linguagem imprópria no chat."},
                        {"actor", "mod"},
                        {"reason", "chat"}};
  for (int i = 1; i <= 3; ++i) {
    const QJsonObject r = f.admin(cmd);
    EXPECT_TRUE(r.value("ok").toBool());
    EXPECT_EQ(r.value("warnings").toInt(), i);
    EXPECT_TRUE(r.value("delivered").toBool());
  }
  // The three notices must all have arrived before the inbox is emptied below. Otherwise the last
  // one taken could be the first or second warning, and the "3.º" in the title would not match.
  f.until([&] { return f.seats[0].ws->count("fair_play_notice") == 3; });
  QJsonObject last;
  while (f.seats[0].ws->count("fair_play_notice") > 0) last = f.seats[0].ws->take("fair_play_notice");
  EXPECT_EQ(last.value("title").toString(), QStringLiteral("AVISO DA MODERAÇÃO (3.º)"));
  const QJsonArray warnings = f.profile(a.player_id).value("moderation").toObject().value("warnings").toArray();
  ASSERT_EQ(warnings.size(), 3);
  EXPECT_EQ(warnings[2].toObject().value("actor").toString(), "mod");

  f.seats[0].ws->ws.close();
  f.until([&] { return f.h.server->connection_of(a.player_id) == nullptr; });
  const QJsonObject r = f.admin(cmd);
  EXPECT_FALSE(r.value("delivered").toBool());
  // Title and text are joined by a blank line into one string, and the count has moved on to 4
  // although nobody was connected to receive it.
  EXPECT_EQ(f.profile(a.player_id).value("notices").toArray().last().toString(),
            QStringLiteral("AVISO DA MODERAÇÃO (4.º)\n\nLinguagem imprópria no chat."));
  QJsonObject blank = cmd;
  blank.insert("message", "    ");
  EXPECT_EQ(f.admin(blank).value("error").toString(), "empty_message");
}

TEST(AdminActions, ABanAbandonsTheSeatAndClosesTheSocketAndAnUnbanLifts) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  const QString a = f.join("ban-a").player_id;
  f.join("ban-b");
  server::ServerMatch* m = f.start();
  ASSERT_NE(m, nullptr);
  // The id and the arm are copied before the ban, because the ban may change or end the match. The
  // match is looked up again by id afterwards instead of through this pointer.
  const QString match_id = m->id;
  const int arm = m->arm_of(a);
  // Events from the start of the match are dropped, so that what seat 1 receives next belongs to
  // the ban.
  f.drop(1, "events");

  // The reason is 400 characters long on purpose: the profile must keep 300 of them.
  const QJsonObject r = f.admin({{"action", "ban"}, {"player_id", a}, {"reason", QString(400, 'r')}});
  EXPECT_TRUE(r.value("ok").toBool());
  f.until([&] { return f.seats[0].ws->closed; });
  EXPECT_EQ(f.seats[0].ws->close_code, 1008);
  EXPECT_EQ(f.seats[0].ws->close_reason, "account suspended");
  const QJsonObject p = f.profile(a);
  EXPECT_TRUE(p.value("banned").toBool());
  EXPECT_EQ(p.value("moderation").toObject().value("ban_reason").toString().size(), 300);
  EXPECT_TRUE(p.value("moderation").toObject().contains("ban_at"));
  // The other seat heard of the abandonment, with its reason.
  const QJsonObject events = f.wait(1, "events");
  EXPECT_TRUE(json::compact(events).contains("account_suspended")) << json::compact(events).constData();
  server::ServerMatch* still = f.host().match(match_id);
  ASSERT_NE(still, nullptr);
  const PlayerData* pd = still->mm->state().player_by_arm(arm);
  // Three outcomes are accepted: the arm no longer has a player, the player is marked abandoned,
  // or the match has finished.
  EXPECT_TRUE(pd == nullptr || pd->abandoned || still->finished);
  // Holds both when the player has no match entry any more and when the entry names another match.
  EXPECT_NE(f.host().player_match().value(a), match_id);

  // Lifting the ban clears the flag and adds unban_reason, while the keys written by the ban
  // remain as a record.
  const QJsonObject lifted = f.admin({{"action", "unban"}, {"player_id", a}, {"reason", "recurso"}});
  EXPECT_TRUE(lifted.value("ok").toBool());
  const QJsonObject q = f.profile(a);
  EXPECT_FALSE(q.value("banned").toBool());
  EXPECT_EQ(q.value("moderation").toObject().value("unban_reason").toString(), "recurso");
  EXPECT_TRUE(q.value("moderation").toObject().contains("ban_at")) << "the ban's own keys stay";
}

// The answer says the ban failed, so the account must not be banned in memory either: the next
// periodic save would otherwise write the ban the operator was told did not happen.
TEST(AdminActions, ABanTheDiskRefusesLeavesTheAccountAsItWas) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  const QString a = f.join("ban-refused").player_id;
  // profile() returns a copy, so this keeps the state from before the ban even if the stored
  // profile changes.
  const QJsonObject before = f.profile(a);
  ASSERT_FALSE(before.value("banned").toBool());
  // From here the store's commits fail. The fault covers just this one command and is taken away
  // before the checks.
  f.store().set_commit_fault([] { return true; });
  const QJsonObject r = f.admin({{"action", "ban"}, {"player_id", a}, {"reason", "fraude"}});
  f.store().set_commit_fault({});
  EXPECT_FALSE(r.value("ok").toBool());
  // The whole profile is compared as text, so a leftover ban reason or time would show up as well
  // as the flag.
  EXPECT_EQ(json::compact(f.profile(a)), json::compact(before));
  // The socket must stay open too: a ban that was not saved may not throw the player out.
  EXPECT_FALSE(f.seats[0].ws->closed);
}

TEST(AdminActions, CountryAndLaunchRecords) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  Seat& a = f.join("country-a");
  // Taken before the change, since the test checks that the revision grows and not which value it
  // has.
  const int revision = f.h.server->competitive()->revision();
  // The code is trimmed and put in capitals, so " br " is stored as "BR".
  const QJsonObject r = f.admin({{"action", "set_country"}, {"player_id", a.player_id}, {"country", " br "}});
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("before").toString(), "PT");
  EXPECT_EQ(r.value("country").toString(), "BR");
  EXPECT_EQ(f.profile(a.player_id).value("country").toString(), "BR");
  EXPECT_TRUE(f.profile(a.player_id).value("country_confirmed").toBool());
  EXPECT_GT(f.h.server->competitive()->revision(), revision) << "the player's board rows are rebuilt";
  // "ZZ" and "XX" have the right shape, two capital letters, and are still refused, so the check
  // goes beyond the form of the code.
  for (const char* bad : {"ZZ", "XX", ""})
    EXPECT_EQ(
        f.admin({{"action", "set_country"}, {"player_id", a.player_id}, {"country", bad}}).value("error").toString(),
        "invalid_country")
        << bad;

  // Reads the profile anew at each call, so the same lambda shows the list after adding and after
  // removing.
  const auto badges = [&] { return f.profile(a.player_id).value("launch").toObject().value("badges").toArray(); };
  const QJsonObject badge{
      {"action", "launch_badge"}, {"player_id", a.player_id}, {"badge", "FOUNDING_PLAYER"}, {"approved", true}};
  EXPECT_TRUE(f.admin(badge).value("ok").toBool());
  EXPECT_TRUE(f.admin(badge).value("ok").toBool());
  EXPECT_EQ(badges(), QJsonArray{"FOUNDING_PLAYER"}) << "added once";
  QJsonObject other = badge;
  other.insert("badge", "GOLD_BADGE");
  EXPECT_EQ(f.admin(other).value("error").toString(), "invalid_badge");
  // The same action with approved set to false takes the badge away again.
  QJsonObject removed = badge;
  removed.insert("approved", false);
  EXPECT_TRUE(f.admin(removed).value("ok").toBool());
  EXPECT_TRUE(badges().isEmpty());

  // The flag sets the status in both directions: false gives REVIEW_REQUIRED, and true afterwards
  // brings it back to CLEAR.
  EXPECT_TRUE(
      f.admin({{"action", "launch_review"}, {"player_id", a.player_id}, {"approved", false}}).value("ok").toBool());
  EXPECT_EQ(f.profile(a.player_id).value("launch").toObject().value("review_status").toString(), "REVIEW_REQUIRED");
  EXPECT_TRUE(
      f.admin({{"action", "launch_review"}, {"player_id", a.player_id}, {"approved", true}}).value("ok").toBool());
  EXPECT_EQ(f.profile(a.player_id).value("launch").toObject().value("review_status").toString(), "CLEAR");
}

TEST(AdminActions, AConfirmedFraudTellsTheVictimAtOnceAndClosesTheBannedCheatersSocket) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  f.join("fraud-a");
  f.join("fraud-b");
  const QString cheater = f.seats[0].player_id, victim = f.seats[1].player_id;
  // A settled match the cheater won, with its index row.
  const QJsonArray entries{QJsonObject{{"player_id", cheater}, {"rank", 1}, {"abandoned", false}},
                           QJsonObject{{"player_id", victim}, {"rank", 2}, {"abandoned", false}}};
  // No match is played here. The settlement and the index row are made by hand, and both must
  // carry the id "M1" that the command names.
  ASSERT_TRUE(f.h.server->competitive()->settle("M1", entries, true).value("ok").toBool());
  f.store().append_jsonl(
      "matches/index.jsonl",
      QJsonObject{
          {"match_id", "M1"},
          {"results", QJsonObject{{cheater, QJsonObject{{"rank", 1}, {"coins_delta", 50}, {"points_delta", 20}}},
                                  {victim, QJsonObject{{"rank", 2}, {"coins_delta", -50}, {"points_delta", -12}}}}}});
  // The appended row has to be written before the command runs.
  f.store().wait_idle();
  f.settle_sockets();
  f.drop(1, "profile");

  const QJsonObject r =
      f.admin({{"action", "confirm_fraud"}, {"match_id", "M1"}, {"cheater", cheater}, {"severity", 100}});
  ASSERT_TRUE(r.value("ok").toBool()) << json::compact(r).constData();
  EXPECT_TRUE(r.value("cheater_banned").toBool());
  EXPECT_EQ(f.wait(1, "fair_play_notice").value("message").toString(), server::FairPlayManager::PROTECTION_TEXT);
  EXPECT_FALSE(f.wait(1, "profile").isEmpty());
  EXPECT_TRUE(f.profile(victim).value("notices").toArray().isEmpty()) << "delivered, so not kept for the next login";
  f.until([&] { return f.seats[0].ws->closed; });
  EXPECT_EQ(f.seats[0].ws->close_code, 1008);
  EXPECT_EQ(f.seats[0].ws->close_reason, "account suspended");
  // A second confirmation for the same match is refused, so its effects cannot be applied twice.
  EXPECT_EQ(f.admin({{"action", "confirm_fraud"}, {"match_id", "M1"}, {"cheater", cheater}}).value("error").toString(),
            "already_invalidated");
}

// ---------------------------------------------------------------- a player's own deletion

QJsonObject ask_delete(InboxFixture& f, int seat, const QString& confirm) {
  f.send(seat, {{"type", "account_delete"}, {"confirm", confirm}});
  WsClient* c = f.seats[static_cast<size_t>(seat)].ws.get();
  // Waits for either answer, so a refusal ends the wait as well as a success. Taking the answer
  // out of the inbox afterwards keeps it from being mistaken for the reply to a later call.
  f.until([c] { return c->count("account_delete_ok") > 0 || c->count("error") > 0; });
  QJsonObject ok = c->take("account_delete_ok");
  return ok.isEmpty() ? c->take("error") : ok;
}

TEST(AccountDelete, RefusedUnlessConfirmedAndOutOfAMatch) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  f.join("del-seated-a");
  f.join("del-seated-b");
  EXPECT_EQ(ask_delete(f, 0, "apagar").value("code").toString(), "confirm_required");
  // The word must match exactly: small letters are refused, and so is a leading space, which is
  // not trimmed here as it is in messages.
  EXPECT_EQ(ask_delete(f, 0, " APAGAR").value("code").toString(), "confirm_required");
  ASSERT_NE(f.start(), nullptr);
  const QJsonObject seated = ask_delete(f, 0, "APAGAR");
  EXPECT_EQ(seated.value("code").toString(), "in_match");
  EXPECT_EQ(seated.value("message").toString(), QStringLiteral("Termina a partida antes de apagar a conta."));
  EXPECT_TRUE(f.store().has_profile(f.seats[0].player_id));
}

TEST(AccountDelete, RemovesEveryTraceAndTheOldTokenSignsInNobody) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  f.join("del-a");
  f.join("del-b");
  // Copied now, because the old id and token are still needed after the account is gone.
  const QString pid = f.seats[0].player_id, token = f.seats[0].token, other = f.seats[1].player_id;
  // A friend, a request, a club and an archived ledger file.
  QJsonObject* pb = &zbk::test::edited(f.store(), other);
  // The other player's profile points at the account from two lists. "someone" is there to show
  // that the deletion takes out one id and leaves the rest of the list.
  pb->insert("friends", QJsonArray{pid, "someone"});
  pb->insert("friend_requests", QJsonArray{pid});
  f.send(0, {{"type", "clubs"}, {"action", "create"}, {"name", "Apagados"}, {"public", true}});
  f.until([&] { return !f.h.server->clubs().membership(pid).isEmpty(); });
  ASSERT_FALSE(f.h.server->clubs().membership(pid).isEmpty());
  ensure_folder(f.h.data + "/ledger", 0700);
  // Written by hand so that there is a ledger file to remove; its content does not matter.
  write_file_atomic(f.h.data + "/ledger/" + pid + ".jsonl", "{}\n");

  const QJsonObject r = ask_delete(f, 0, "APAGAR");
  EXPECT_EQ(r.value("type").toString(), "account_delete_ok");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_FALSE(f.store().has_profile(pid));
  EXPECT_FALSE(QFileInfo::exists(f.h.data + "/ledger/" + pid + ".jsonl"));
  EXPECT_EQ(f.profile(other).value("friends").toArray(), QJsonArray{"someone"});
  EXPECT_TRUE(f.profile(other).value("friend_requests").toArray().isEmpty());
  EXPECT_TRUE(f.h.server->clubs().membership(pid).isEmpty());
  bool recorded = false;
  // The flag gathers over all rows, so the record may stand anywhere in the file.
  for (const QJsonValue& v : f.jsonl("deleted_accounts.jsonl")) recorded |= v.toObject().value("player_id") == pid;
  EXPECT_TRUE(recorded);
  EXPECT_FALSE(f.seats[0].ws->closed) << "the connection stays, without a player";
  // The socket is still open, yet the server no longer finds it under the deleted id.
  EXPECT_EQ(f.h.server->connection_of(pid), nullptr);
  EXPECT_EQ(f.seats[0].ws->count("error"), 0) << "no account_deleted error on the asker's own socket";

  // The old secret signs in nobody.
  auto again = f.h.connect();
  again->send(hello("del-a-elsewhere", pid, token));
  f.until([&] { return again->count("welcome") > 0 || again->count("error") > 0 || again->closed; });
  // Holds for a refusal too: without a welcome the taken object is empty, and its id differs from
  // the old one. A welcome is accepted if it brings a different player.
  EXPECT_NE(again->take("welcome").value("player_id").toString(), pid);
  // Signing in with the old id must not bring the profile back.
  EXPECT_FALSE(f.store().has_profile(pid));
}

// Steps the server by hand to stop between three moments: the profile leaves memory, the save
// reaches the disk, and a later frame sends the answer.
TEST(AccountDelete, TheAnswerWaitsForTheSaveAndWhatTheConnectionSendsMeanwhileComesAfterIt) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  f.join("del-wait");
  const QString pid = f.seats[0].player_id;
  WsClient& c = *f.seats[0].ws;
  // The inbox has to start empty, because its exact size and order are checked at the end.
  c.inbox.clear();
  f.send(0, {{"type", "account_delete"}, {"confirm", "APAGAR"}});
  // Sent at once, before any frame has run, so the repeat is already waiting while the first
  // request is being saved.
  f.send(0, {{"type", "account_delete"}, {"confirm", "APAGAR"}});
  // The condition is tested before each round, so no further frame runs once the profile is gone.
  // The limit of 400 rounds, 1 ms of stepped clock each, keeps a failure from looping forever.
  for (int i = 0; i < 400 && f.store().has_profile(pid); ++i) {
    pump_events();
    f.h.clock.advance_ms(1);
    f.h.server->frame();
  }
  ASSERT_FALSE(f.store().has_profile(pid));
  // The save is now finished, but no frame has run since, so the server cannot have acted on it.
  // Running a frame here would send the answer and spoil the check below.
  f.store().drain_writer();
  pump_events();
  EXPECT_TRUE(c.inbox.empty()) << "answered before the frame heard the writer";
  QByteArray saved;
  QJsonObject all;
  // The file on disk already lacks the player while the answer is still unsent, which shows that
  // the save comes before the answer.
  ASSERT_TRUE(read_file(f.h.data + "/profiles.json", &saved) && json::parse_object(saved, &all));
  EXPECT_FALSE(all.contains(pid));
  // The error is the later of the two messages, so once it is here both have arrived.
  f.until([&] { return c.count("error") > 0; });
  ASSERT_EQ(c.inbox.size(), 2u);
  EXPECT_EQ(c.inbox.front().value("type").toString(), "account_delete_ok");
  EXPECT_TRUE(c.inbox.front().value("ok").toBool());
  EXPECT_EQ(c.inbox.back().value("code").toString(), "not_authenticated") << "the repeat, read after the answer";
}

TEST(AccountDelete, ALostSaveAnswersNotOk) {
  InboxFixture f;
  ASSERT_TRUE(f.ok);
  f.join("del-lost");
  const QString pid = f.seats[0].player_id;
  // Unlike the refused ban, which fails the commit, this fails the save, and the fault stays set
  // to the end of the test.
  f.store().set_save_fault([] { return true; });
  const QJsonObject r = ask_delete(f, 0, "APAGAR");
  // The type is account_delete_ok even when the save was lost, so a client has to read the "ok"
  // field to learn the outcome.
  EXPECT_EQ(r.value("type").toString(), "account_delete_ok");
  EXPECT_FALSE(r.value("ok").toBool());
  EXPECT_FALSE(f.store().has_profile(pid)) << "gone from memory, as before; the next save writes it so";
  // Counts whole log lines equal to "player_deleted": the deletion is logged once, even though its
  // save failed.
  int logged = 0;
  for (const QString& line : f.h.logs) logged += line == "player_deleted";
  EXPECT_EQ(logged, 1);
}

}  // namespace
