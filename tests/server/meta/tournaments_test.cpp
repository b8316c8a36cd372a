/*
 * Takes tournaments from the create request to the podium through client messages and checks
 * refusals, records, audit events and pushes on the way. The first group covers requests up to the
 * end of check-in, the second the draw, the tables and their matches. A later round goes through
 * rest, ready check and countdown before it is played or walked over, and each move needs the
 * fixture's clock or a message from a player. A record keeps seating and results in its bracket
 * and the running state in its tables, joined by ids such as R2T1. Brackets of 4 have one table
 * and serve as the shortest way to a final.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "core/json_util.h"
#include "server/profile_edits.h"
#include "tournament_fixture.h"

using namespace zbk;
using namespace zbk::test;

namespace {
// Extra fields are inserted last, so an extra named type or id would replace the one given.
QJsonObject by_id(const QString& type, const QString& id, const QJsonObject& extra = {}) {
  QJsonObject m{{"type", type}, {"id", id}};
  for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
  return m;
}
using Refusal = std::pair<QString, QString>;
}  // namespace

// ---------------------------------------------------------------- requests

TEST(TournamentRequests, CreateChecksComeInOrderWithTheirTexts) {
  TournamentFixture f(QJsonObject{{"tournament_sizes", QJsonArray{4, 12, 16, 48}}});
  ASSERT_TRUE(f.ok);
  f.players(2);
  const int old = f.join_version("old-client", "0.4.35");
  server::ServerConfig& config = f.h.server->config();
  // Valid in itself, so any refusal it gets comes from the player, the settings or the limits.
  const QJsonObject create16{{"type", "tournament_create"}, {"name", "Copa"}, {"size", 16}};

  EXPECT_EQ(f.refusal(old, create16), Refusal("tournament_update_required", "Atualiza o jogo para jogar torneios."));
  // With creation limited to authorized accounts and no organizer listed yet, even a current
  // client is refused.
  config.set("tournament_creators", "authorized");
  EXPECT_EQ(f.refusal(0, create16), Refusal("tournament_forbidden", "Só contas autorizadas podem criar torneios."));
  // Player 1 is listed as well, so that later he gets past this check and meets the limit on all
  // active tournaments.
  config.set("tournament_organizers", QJsonArray{f.pid(0), f.pid(1)});
  // 12 and 48 are in the configured list and are refused all the same, 32 is a playable size
  // missing from this list, and 5 is neither.
  for (int size : {12, 48, 32, 5})
    EXPECT_EQ(f.refusal(0, QJsonObject{{"type", "tournament_create"}, {"size", size}}),
              Refusal("tournament_invalid_size", "Tamanho inválido."))
        << size;
  const QString id = f.create(0);
  ASSERT_FALSE(id.isEmpty());
  EXPECT_TRUE(QRegularExpression("^T[0-9A-F]{12}$").match(id).hasMatch());
  const server::TournamentRecord& t = f.rec(id);
  EXPECT_EQ(t.size, 16);
  // The organizer takes the first place himself unless the request says otherwise.
  EXPECT_EQ(t.registered, QStringList{f.pid(0)});
  EXPECT_EQ(t.code.size(), 6);
  EXPECT_EQ(t.seed.size(), 64);
  // The hash is derived from the seed, so a seed published after the draw can be checked against
  // it.
  EXPECT_EQ(t.seed_hash, TournamentBracket::commitment(t.seed));
  EXPECT_EQ(f.refusal(0, create16), Refusal("tournament_limit", "Já tens um torneio ativo."));
  // Player 0's tournament already fills a limit of one, so player 1 is refused although he has
  // none of his own.
  config.set("tournament_max_active", 1);
  EXPECT_EQ(f.refusal(1, create16), Refusal("tournament_limit", "Há demasiados torneios ativos. Tenta mais tarde."));
  // Well formed but unknown, so the answer is about the missing record and not about the shape of
  // the id.
  EXPECT_EQ(f.refusal(1, by_id("tournament_get", "T000000000000")),
            Refusal("tournament_not_found", "Torneio não encontrado."));
}

TEST(TournamentRequests, RegistrationCheckInAndLocks) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(9);
  const int old = f.join_version("old-client", "0.4.35");
  const QString id = f.create(0, 16, QJsonObject{{"play", true}});
  // The end of the range is left out: seats 1 to 6 register, which with the organizer makes 7, one
  // short of the 8 needed to start.
  f.to_all(1, 7, by_id("tournament_register", id));
  ASSERT_EQ(f.rec(id).registered.size(), 7);

  // There are too few players as well, but who is asking is checked first.
  EXPECT_EQ(f.refusal(1, by_id("tournament_start", id)), Refusal("not_organizer", ""));
  EXPECT_EQ(f.refusal(0, by_id("tournament_start", id)),
            Refusal("tournament_not_enough", "São precisos pelo menos 8 inscritos."));

  // Join by a code in lower case with spaces around.
  f.rec(id).code = "ABCDEF";
  EXPECT_EQ(f.refusal(old, QJsonObject{{"type", "tournament_join_code"}, {"code", "abcdef"}}).first,
            "tournament_update_required");
  EXPECT_EQ(f.refusal(7, QJsonObject{{"type", "tournament_join_code"}, {"code", "zzzzzz"}}),
            Refusal("tournament_code_invalid", "Não há nenhum torneio com esse código."));
  const QJsonObject joined =
      f.ask(7, QJsonObject{{"type", "tournament_join_code"}, {"code", " abcdef "}}, "tournament_update");
  EXPECT_TRUE(joined.value("tournament").toObject().value("joined").toBool());
  EXPECT_EQ(f.rec(id).registered.size(), 8);

  // A second register only sends the view: no audit line, no push to the others.
  f.settle_sockets();
  f.drop(0, "tournament_update");
  f.drop(7, "tournament_update");
  // Compared after the repeated request: an unchanged number of audit lines shows that nothing was
  // registered again.
  const qsizetype lines = f.audit_events(id).size();
  EXPECT_FALSE(f.ask(7, by_id("tournament_register", id), "tournament_update").isEmpty());
  f.settle_sockets();
  EXPECT_EQ(f.audit_events(id).size(), lines);
  EXPECT_EQ(f.ws(0).count("tournament_update"), 0);
  EXPECT_EQ(f.ws(7).count("tournament_update"), 0);

  // Now eight are registered and the count would allow a start, so only the sender's role stands
  // in the way.
  const QJsonObject open = f.ask(3, by_id("tournament_start", id), "error");
  EXPECT_EQ(open.value("code").toString(), "not_organizer");
  EXPECT_EQ(f.ws(5).count("tournament_checkin_open"), 0);
  f.send(0, by_id("tournament_start", id));
  const QJsonObject opened = f.wait(5, "tournament_checkin_open");
  EXPECT_EQ(opened.value("deadline_in_ms").toInteger(), 60000);
  EXPECT_EQ(opened.value("name").toString(), "Copa");
  EXPECT_EQ(f.rec(id).status, "CHECK_IN");

  EXPECT_EQ(f.refusal(0, by_id("tournament_edit", id, {{"name", "Outra"}})),
            Refusal("tournament_locked", "Depois do início o torneio já não pode ser alterado."));
  EXPECT_EQ(f.refusal(8, by_id("tournament_register", id)),
            Refusal("tournament_closed", "As inscrições estão fechadas."));
  EXPECT_EQ(f.refusal(1, by_id("tournament_unregister", id)), Refusal("tournament_closed", ""));
  // Check-in is open at this point; seat 8 is refused because he never registered.
  EXPECT_EQ(f.refusal(8, by_id("tournament_checkin", id)),
            Refusal("tournament_checkin_closed", "A confirmação de presença não está aberta."));
  EXPECT_EQ(f.refusal(0, by_id("tournament_start", id)), Refusal("tournament_locked", ""));
  // Tables exist only after the draw, so there is nothing to confirm during check-in.
  EXPECT_EQ(f.refusal(1, by_id("tournament_ready", id)),
            Refusal("tournament_no_table", "Ainda não tens mesa para confirmar."));

  // A checked-in player is committed: the queue refuses him.
  f.send(1, by_id("tournament_checkin", id));
  f.settle_sockets();
  EXPECT_TRUE(f.tours().busy(f.pid(1)));
  // Being registered is not enough to be busy; only the check-in commits a player.
  EXPECT_FALSE(f.tours().busy(f.pid(2)));
  // Fewer than 2 present when the deadline passes: cancelled, everyone told.
  f.later(61);
  EXPECT_EQ(f.rec(id).status, "CANCELLED");
  EXPECT_EQ(f.wait(2, "tournament_cancelled").value("reason").toString(), "not_enough_players");
  EXPECT_FALSE(f.tours().busy(f.pid(1)));
}

TEST(TournamentRequests, EditUnregisterAndCancelBeforeTheStart) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(3);
  // The organizer only runs this one, so the list starts empty.
  const QString id = f.create(0, 16, QJsonObject{{"play", false}});
  EXPECT_TRUE(f.rec(id).registered.isEmpty());
  f.to_all(1, 3, by_id("tournament_register", id));
  f.send(1, by_id("tournament_unregister", id));
  // The name loses its control character and outer spaces and is then cut to 16 characters, giving
  // "Taça de Verão Gr". Cutting before trimming would spend two of the 16 on the leading spaces.
  f.send(0, by_id("tournament_edit", id, {{"name", "  Taça\u0001 de Verão Grande  "}, {"public", true}}));
  f.settle_sockets();
  EXPECT_EQ(f.rec(id).registered, QStringList{f.pid(2)});
  // Leaving has to clear the stored nickname too, not only the place in the list.
  EXPECT_FALSE(f.rec(id).names.contains(f.pid(1)));
  EXPECT_EQ(f.rec(id).name, "Taça de Verão Gr");
  EXPECT_TRUE(f.rec(id).is_public);
  // Someone who is not the organizer gets tournament_locked for edit and cancel even before the
  // start, while tournament_start answers not_organizer.
  EXPECT_EQ(f.refusal(2, by_id("tournament_edit", id, {{"name", "Minha"}})).first, "tournament_locked");
  EXPECT_EQ(f.refusal(2, by_id("tournament_cancel", id)),
            Refusal("tournament_locked", "Depois do início o torneio já não pode ser cancelado."));
  f.send(0, by_id("tournament_cancel", id));
  f.settle_sockets();
  EXPECT_EQ(f.rec(id).status, "CANCELLED");
  // The refused edit and cancel leave no line, and the cancel that worked shows up as a status
  // change.
  EXPECT_EQ(f.audit_events(id),
            (QStringList{"created", "registered", "registered", "unregistered", "edited", "status"}));
}

// ---------------------------------------------------------------- the draw and the tables

TEST(TournamentTables, WalkoversRestReadyChecksAndAFinalPlayedToTheEnd) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(8);
  // Before the draw the seed is nowhere in what a client sees.
  const QString id = f.create(0);
  const QString seed = f.rec(id).seed;
  // Searches the whole serialized view, so the seed would be found at any depth and under any key.
  EXPECT_FALSE(QString::fromUtf8(json::compact(f.tours().view(f.rec(id), f.pid(0)))).contains(seed));
  EXPECT_FALSE(f.tours().view(f.rec(id), f.pid(0)).contains("draw"));
  f.to_all(1, 8, by_id("tournament_register", id));
  f.send(0, by_id("tournament_start", id));
  f.settle_sockets();
  f.to_all(0, 8, by_id("tournament_checkin", id));

  // All checked in: the draw ran at once and is published whole.
  server::TournamentRecord& t = f.rec(id);
  ASSERT_EQ(t.status, "RUNNING");
  const QJsonObject draw = f.tours().view(t, f.pid(3)).value("draw").toObject();
  EXPECT_EQ(draw.value("seed").toString(), seed);
  QStringList ids;
  for (int i = 0; i < 8; ++i) ids.append(f.pid(i));
  QStringList order;
  for (const QJsonValue& v : draw.value("order").toArray()) order.append(v.toString());
  // The published order must be what the seed and the player ids give when the draw is computed
  // again.
  EXPECT_EQ(order, TournamentBracket::draw(seed, ids));
  EXPECT_EQ(f.wait(3, "tournament_countdown").value("start_in_ms").toInteger(), 10000);
  EXPECT_EQ(f.table_status(id, "R1T1"), "COUNTDOWN");

  // Four first-round tables of 2: not played, both qualify.
  f.later(10);
  for (const QString tid : {"R1T1", "R1T2", "R1T3", "R1T4"}) {
    EXPECT_EQ(f.table_status(id, tid), "FINISHED") << tid.toStdString();
    EXPECT_TRUE(TournamentBracket::find(t.bracket, tid)->result->walkover);
  }
  EXPECT_EQ(f.wait(4, "tournament_qualified").value("rest_in_ms").toInteger(), 60000);
  // Four tables send two players each, eight in all, which fill the two tables of the second
  // round.
  EXPECT_EQ(TournamentBracket::find(t.bracket, "R2T1")->players.size(), 4);
  EXPECT_EQ(f.table_status(id, "R2T1"), "RESTING");
  EXPECT_EQ(f.refusal(0, by_id("tournament_cancel", id)).first, "tournament_locked");

  // The rest holds the next ready check back.
  f.later(59);
  EXPECT_EQ(f.table_status(id, "R2T1"), "RESTING");
  f.later(1.5);
  EXPECT_EQ(f.table_status(id, "R2T1"), "READY_CHECK");
  const QStringList r2t1 = TournamentBracket::find(t.bracket, "R2T1")->players;
  const QStringList r2t2 = TournamentBracket::find(t.bracket, "R2T2")->players;
  const QJsonObject yours = f.wait(f.index_of(r2t1[0]), "tournament_your_table");
  EXPECT_EQ(yours.value("confirm_in_ms").toInteger(), 20000);
  EXPECT_EQ(yours.value("players").toArray().size(), 4);
  EXPECT_EQ(yours.value("players").toArray()[0].toObject().value("nickname").toString(), "Tester");

  // Two of R2T1 confirm; nobody of R2T2 does.
  f.send(f.index_of(r2t1[0]), by_id("tournament_ready", id));
  f.send(f.index_of(r2t1[2]), by_id("tournament_ready", id));
  f.settle_sockets();
  EXPECT_EQ(t.tables["R2T1"].ready.size(), 2);
  f.later(20);
  EXPECT_EQ(f.table_status(id, "R2T1"), "COUNTDOWN");
  // present is optional: an empty list means the check closed with nobody, which differs from a
  // check that has not closed yet.
  EXPECT_EQ(*t.tables["R2T2"].present, QStringList());
  EXPECT_EQ(f.wait(f.index_of(r2t1[1]), "tournament_eliminated").value("reason").toString(), "no_confirm");
  // An eliminated player is free again, a present one is still committed.
  EXPECT_FALSE(f.tours().busy(r2t1[1]));
  EXPECT_TRUE(f.tours().busy(r2t1[0]));

  // Two present at a table that needs three: both go on. Nobody present: nobody plays.
  f.later(5);
  EXPECT_EQ(TournamentBracket::find(t.bracket, "R2T1")->result->qualified, (QStringList{r2t1[0], r2t1[2]}));
  EXPECT_TRUE(TournamentBracket::find(t.bracket, "R2T2")->result->qualified.isEmpty());
  EXPECT_TRUE(f.host().matches().empty());
  for (const QString& p : r2t2) EXPECT_FALSE(f.tours().busy(p));

  // The final: two players, both ready, a two-seat match.
  const QStringList finalists = TournamentBracket::find(t.bracket, "R3T1")->players;
  ASSERT_EQ(finalists, (QStringList{r2t1[0], r2t1[2]}));
  f.later(60.5);
  ASSERT_EQ(f.table_status(id, "R3T1"), "READY_CHECK");
  // Both confirmations close the check early. If it ran its full 20 s, the table could not be
  // playing 5 s later.
  for (const QString& p : finalists) f.send(f.index_of(p), by_id("tournament_ready", id));
  f.settle_sockets();
  f.later(5);
  ASSERT_EQ(f.table_status(id, "R3T1"), "PLAYING");
  const QString match_id = t.tables["R3T1"].match_id;
  server::ServerMatch* m = f.host().match(match_id);
  ASSERT_NE(m, nullptr);
  // A tournament match costs no entry, does not count as ranked and gives a missing player 120 s.
  // Its settings carry the tournament id, which ties it to the record.
  EXPECT_EQ(m->mode, "tournament");
  EXPECT_EQ(m->entry, 0);
  EXPECT_FALSE(m->ranked);
  EXPECT_EQ(m->human_players(), finalists);
  EXPECT_EQ(m->grace_ms, 120000);
  EXPECT_EQ(m->settings.value("tournament").toString(), id);
  EXPECT_EQ(f.wait(f.index_of(finalists[1]), "tournament_table_started").value("match_id").toString(), match_id);

  f.win_match(match_id);
  f.settle_sockets();
  ASSERT_EQ(t.status, "FINISHED");
  // The first placement is the winner. win_match does not promise which finalist that is, so the
  // other is worked out from it.
  const QString winner = TournamentBracket::find(t.bracket, "R3T1")->result->placements.value(0);
  const QString other = winner == finalists[0] ? finalists[1] : finalists[0];
  // Won by one, the other did not walk away: he is second.
  EXPECT_EQ(t.podium.value("champion").toString(), winner);
  EXPECT_EQ(t.podium.value("runner_up").toString(), other);
  // Seat 5 gets the message whether or not he reached the final.
  const QJsonObject done = f.wait(5, "tournament_finished");
  EXPECT_EQ(done.value("champion").toString(), winner);
  EXPECT_EQ(done.value("names").toArray().size(), 2);
  EXPECT_FALSE(f.tours().busy(winner));
}

TEST(TournamentTables, PlayersWhoCannotBeSeatedAreDroppedBeforeTheStart) {
  // A seat in another match, a ban, a deleted account: each leaves a final of two.
  for (const QString how : {"busy", "banned", "deleted"}) {
    SCOPED_TRACE(how.toStdString());
    // A new server for each case, so a ban or deletion cannot carry over into the next one.
    TournamentFixture f;
    ASSERT_TRUE(f.ok);
    f.players(4);
    // Three in the final, so that losing one still leaves enough for a match. The fourth player is
    // free to be the opponent elsewhere.
    const QString id = f.drawn(3, 4);
    server::TournamentRecord& t = f.rec(id);
    ASSERT_EQ(t.status, "RUNNING");
    const QStringList seated = TournamentBracket::find(t.bracket, "R1T1")->players;
    // The middle place is taken out; the match must then seat the first and the third in their
    // drawn order.
    const QString out = seated[1];
    if (how == "busy") {
      ASSERT_NE(f.host().start_match({out, f.pid(3)}, QJsonObject{{"players", 2}, {"pieces", 1}}, "online", 0),
                nullptr);
    } else if (how == "banned") {
      zbk::test::edited(f.store(), out).insert("banned", true);
    } else {
      f.store().remove_profile(out);
    }
    // The end of the countdown is when the seats are checked, so a change made after the draw
    // still counts.
    f.later(10);
    ASSERT_EQ(f.table_status(id, "R1T1"), "PLAYING");
    EXPECT_EQ(f.host().match(t.tables["R1T1"].match_id)->human_players(), (QStringList{seated[0], seated[2]}));
    // The three causes share one audit event, including the ban and the deleted account.
    EXPECT_TRUE(f.audit_events(id).contains("walkover_busy"));
    EXPECT_FALSE(f.tours().busy(out));
    EXPECT_TRUE(f.tours().busy(seated[0]));
    if (how == "busy") {
      EXPECT_EQ(f.wait(f.index_of(out), "tournament_eliminated").value("reason").toString(), "busy");
    }
  }
}

TEST(TournamentTables, AFinalWithOnePlayerMakesAChampionWithoutRunnerUp) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(3);
  const QString id = f.drawn(2, 4);
  server::TournamentRecord& t = f.rec(id);
  const QStringList seated = TournamentBracket::find(t.bracket, "R1T1")->players;
  // With two finalists, one busy player leaves nobody to play against, so the table ends as a
  // walkover.
  ASSERT_NE(f.host().start_match({seated[1], f.pid(2)}, QJsonObject{{"players", 2}, {"pieces", 1}}, "online", 0),
            nullptr);
  f.later(10);
  EXPECT_EQ(t.status, "FINISHED");
  // The runner-up is present as an empty string, not missing.
  EXPECT_EQ(t.podium, (QJsonObject{{"champion", seated[0]}, {"runner_up", ""}}));
  // The empty place must not get an entry of its own: only the champion is rewarded.
  EXPECT_EQ(t.rewards_done.keys(), QStringList{seated[0]});
  const QJsonObject done = f.wait(f.index_of(seated[0]), "tournament_finished");
  EXPECT_EQ(done.value("runner_up").toString(), "");
  EXPECT_EQ(done.value("names").toArray().size(), 1);
}

TEST(TournamentTables, ALostMatchRestartsTheTable) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  const QString id = f.drawn(2, 4);
  server::TournamentRecord& t = f.rec(id);
  f.later(10);
  ASSERT_EQ(f.table_status(id, "R1T1"), "PLAYING");
  const QString lost = t.tables["R1T1"].match_id;
  // Removes the countdown of the first start, so the wait below can only return the one for the
  // restart.
  f.drop(0, "tournament_countdown");
  // Gone from the server, as a match whose registration never reached the disk is.
  f.h.server->matches().free_player(*f.host().match(lost), f.pid(0));
  f.h.server->matches().free_player(*f.host().match(lost), f.pid(1));
  // matches() gives read-only access, hence the cast to take the entry out.
  const_cast<std::map<QString, std::unique_ptr<server::ServerMatch>>&>(f.host().matches()).erase(lost);
  f.later(0.1);
  EXPECT_EQ(f.table_status(id, "R1T1"), "INTERRUPTED");
  EXPECT_TRUE(f.audit_events(id).contains("table_lost"));
  const QJsonObject again = f.wait(0, "tournament_countdown");
  EXPECT_TRUE(again.value("restart").toBool());
  // A restart waits 30 s, longer than the 10 s of a first start, and is marked so that a client
  // can tell them apart.
  EXPECT_EQ(again.value("start_in_ms").toInteger(), 30000);
  f.later(30);
  EXPECT_EQ(f.table_status(id, "R1T1"), "PLAYING");
  // The table plays a new match and does not pick up the lost id.
  EXPECT_NE(t.tables["R1T1"].match_id, lost);
}

TEST(TournamentTables, TablesWithNobodyFinishWithoutAMatch) {
  // Only 32 is offered: it takes a bracket this large for second-round tables to depend on empty
  // ones alone.
  TournamentFixture f(QJsonObject{{"tournament_sizes", QJsonArray{32}}});
  ASSERT_TRUE(f.ok);
  f.players(16);
  const QString id = f.create(0, 32);
  f.to_all(1, 16, by_id("tournament_register", id));
  f.send(0, by_id("tournament_start", id));
  f.settle_sockets();
  // Two of sixteen come: two first-round tables of one, six empty ones.
  f.to_all(0, 2, by_id("tournament_checkin", id));
  // Most players never answer, so check-in runs to its deadline. Two present are just enough not
  // to be cancelled.
  f.later(60);
  server::TournamentRecord& t = f.rec(id);
  ASSERT_EQ(t.status, "RUNNING");
  EXPECT_EQ(f.wait(5, "tournament_eliminated").value("reason").toString(), "no_checkin");
  f.later(10);
  // Eight tables in this round, and with two players apart none of them has anyone to play
  // against.
  for (const auto& table : t.bracket.rounds[0]) EXPECT_EQ(f.table_status(id, table.id), "FINISHED");
  // R2T3 and R2T4 draw only on empty tables: filled with nobody, done at the next scan.
  EXPECT_TRUE(TournamentBracket::find(t.bracket, "R2T3")->players.isEmpty());
  EXPECT_EQ(f.table_status(id, "R2T3"), "FINISHED");
  EXPECT_EQ(f.table_status(id, "R2T4"), "FINISHED");
  // A table that received a player goes through the usual rest, while the empty ones skip it.
  EXPECT_EQ(f.table_status(id, "R2T1"), "RESTING");
  EXPECT_TRUE(f.host().matches().empty());
  EXPECT_FALSE(f.audit_events(id).contains("table_started"));
}

TEST(TournamentTables, WatchingAndTheLobbyFollowTheTournament) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  // Seats 0 and 1 play the final; 2 and 3 stay outside as would-be spectators.
  f.players(4);
  const QString id = f.drawn(2, 4);
  // Checked in and waiting for the table: rooms refuse him, and an unplayed table cannot be watched.
  EXPECT_EQ(f.refusal(0, QJsonObject{{"type", "room_create"}, {"entry", 0}, {"pieces", 1}}),
            Refusal("in_tournament", "Estás num torneio: espera pela tua mesa."));
  EXPECT_EQ(f.refusal(2, by_id("tournament_watch", id, {{"table", "R1T1"}})),
            Refusal("watch_unavailable", "Esta mesa ainda não está a jogar."));
  f.later(10);
  const QString match_id = f.rec(id).tables["R1T1"].match_id;
  ASSERT_FALSE(match_id.isEmpty());
  // A private tournament is watched only by its own people.
  EXPECT_EQ(f.refusal(2, by_id("tournament_watch", id, {{"table", "R1T1"}})).first, "watch_forbidden");
  // Changed in memory between two equal requests, so public or private is the only difference
  // between them.
  f.rec(id).is_public = true;
  EXPECT_EQ(f.ask(2, by_id("tournament_watch", id, {{"table", "R1T1"}}), "watch_start").value("match_id").toString(),
            match_id);
  // The spectator limit counts only newcomers.
  f.h.server->config().set("tournament_max_spectators", 1);
  EXPECT_EQ(f.refusal(3, by_id("tournament_watch", id, {{"table", "R1T1"}})).first, "watch_forbidden");
  // The seats cannot switch spectators off.
  EXPECT_EQ(f.refusal(0, QJsonObject{{"type", "spectators_toggle"}, {"match_id", match_id}, {"allowed", false}}).first,
            "tournament_spectators_fixed");
  // Neither the refused newcomer nor the refused toggle changed who is watching.
  EXPECT_EQ(f.host().match(match_id)->spectators.size(), 1);
}

TEST(TournamentTables, ReadyAtAPlayingTableGivesTheMatchBack) {
  TournamentFixture f;
  ASSERT_TRUE(f.ok);
  f.players(3);
  const QString id = f.drawn(2, 4);
  // Before the match: the record only, no match.
  f.drop(0, "tournament_update");
  EXPECT_EQ(f.ask(0, by_id("tournament_ready", id), "tournament_update").value("tournament").toObject().value("id"),
            id);
  EXPECT_EQ(f.ws(0).count("match_resume"), 0);
  f.later(10);
  ASSERT_EQ(f.table_status(id, "R1T1"), "PLAYING");
  const QString match_id = f.rec(id).tables["R1T1"].match_id;
  // Taken from the match itself, to compare with the arm the client is told.
  const int arm = f.host().match(match_id)->arm_of(f.pid(1));
  // The seated player who left the match screen gets the whole match again.
  f.drop(1, "match_resume");
  const QJsonObject resume = f.ask(1, by_id("tournament_ready", id), "match_resume");
  EXPECT_EQ(resume.value("match_id").toString(), match_id);
  EXPECT_EQ(resume.value("mode").toString(), "tournament");
  // A missing field reads as -1 here and so cannot pass for arm 0.
  EXPECT_EQ(resume.value("arm").toInt(-1), arm);
  EXPECT_FALSE(resume.value("state").toObject().isEmpty());
  // Someone without a table there is still refused.
  EXPECT_EQ(f.refusal(2, by_id("tournament_ready", id)).first, "tournament_no_table");
}
