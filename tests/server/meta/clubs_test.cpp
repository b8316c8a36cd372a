// Clubs on their own folder: the load check, every action with its checks in
// order and its exact texts, the saves and their rollback, the list and detail
// ranks, the feed, and the removal of a deleted account.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>

#include "core/atomic_file.h"
#include "core/clock.h"
#include "core/json_util.h"
#include "server/meta/clubs/server_clubs.h"

using namespace zbk;
using zbk::server::ServerClubs;

namespace {

// Drives ServerClubs directly, with no network, through a fixture that supplies what it asks of
// its surroundings: a clock set by hand, profiles and weekly totals in hashes, and predictable
// bytes for club codes. A test sends a request through ask and then compares the reply, the clubs
// in memory, the clubs.json on disk and the messages queued in the outbox. Taking the outbox
// empties it, so tests drain it after their setup to see only what the next step queues. Damaged
// or older data is tested by rewriting the file and calling reopen, and failed or late saves by
// replacing the write hook.
struct Clubs {
  Clubs() { reopen(); }
  void reopen() {
    // The hooks belong to the object, so a reopen loses whatever a test had set on the old one, a
    // failing write included, and the two below must be set again.
    clubs = std::make_unique<ServerClubs>(dir.path(), &clock);
    // The sum has 12 hex digits, so the first call returns the six bytes A0 00 00 00 00 01. The
    // counter lives in the fixture and goes on across a reopen, so a new club cannot get the bytes
    // of one already in the file.
    clubs->code_bytes = [this] {
      ++codes;
      return QByteArray::fromHex(QByteArray::number(0xA00000000000LL + codes, 16));
    };
    // A player with no entry in the hash counts as 0, so tests name only those who earned
    // something.
    clubs->weekly_of = [this](const QJsonObject& p) { return weekly.value(p.value("player_id").toString()); };
  }
  // Inserting an id that is already there replaces its profile, which lets a test give the same
  // player other coins, matches or wins.
  void player(const QString& id, const QString& nick, qint64 coins = 1000, int matches = 0, int wins = 0) {
    profiles.insert(id, QJsonObject{{"player_id", id},
                                    {"nickname", nick},
                                    {"country", "PT"},
                                    {"avatar", 4},
                                    {"coins", coins},
                                    {"stats", QJsonObject{{"matches", matches}, {"wins", wins}}}});
  }
  // The returned function reads the live hash, so later changes to the profiles are seen. The
  // pointer it hands out is good only until the hash is changed, and nullptr means the player has
  // no profile.
  ServerClubs::Profiles lookup() {
    return [this](const QString& id) -> const QJsonObject* {
      const auto it = profiles.constFind(id);
      return it == profiles.cend() ? nullptr : &*it;
    };
  }
  // Uses the returned reply, which suits writes that finish during the call. Tests that hold a
  // write back pass a callback to request instead.
  QJsonObject ask(const QString& pid, QJsonObject m) {
    m.insert("type", "clubs");
    return clubs->request(pid, m, lookup());
  }
  // A club made by `owner`; its code.
  QString create(const QString& owner, const QString& name, bool is_public = true, const QJsonObject& criteria = {}) {
    const QJsonObject r =
        ask(owner, {{"action", "create"}, {"name", name}, {"public", is_public}, {"criteria", criteria}});
    EXPECT_TRUE(r.value("ok").toBool()) << r.value("message").toString().toStdString();
    // The expectation above does not stop the test, so after a refused creation this returns
    // whatever club the owner is already in, or an empty text.
    return clubs->membership(owner);
  }
  // The reference points into the live state, so it must not be kept across a reopen or the
  // removal of the club. An unknown code makes at() throw instead of adding an empty club.
  const server::ClubRecord& club(const QString& code) { return clubs->clubs().at(code); }
  // Pushes of that type taken from the outbox, as (player, message).
  std::vector<ServerClubs::Push> pushes(const QString& type) {
    std::vector<ServerClubs::Push> out;
    // This takes the whole outbox, so messages of other types are dropped and a second call for
    // another type finds nothing.
    for (const auto& p : clubs->take_outbox())
      if (p.message.value("type").toString() == type) out.push_back(p);
    return out;
  }
  // A file that cannot be read or parsed gives an empty object, the same as a file with no clubs.
  QJsonObject file() {
    QByteArray b;
    QJsonObject o;
    if (read_file(dir.path() + "/clubs.json", &b)) json::parse_object(b, &o);
    return o;
  }

  // Declared ahead of the clubs pointer, so the folder and the clock are destroyed after the
  // object that was given the path and the clock's address.
  QTemporaryDir dir;
  ManualClock clock{1000, 1767225600.0};
  QHash<QString, QJsonObject> profiles;
  QHash<QString, qint64> weekly;
  std::unique_ptr<ServerClubs> clubs;
  int codes = 0;
};

// Order and repeats are kept, so comparing with a list of ids also catches a player who is told
// twice.
QStringList recipients(const std::vector<ServerClubs::Push>& pushes) {
  QStringList out;
  for (const auto& p : pushes) out.append(p.player_id);
  return out;
}

}  // namespace

// ---------------------------------------------------------------- create

TEST(ClubsCreate, RefusalsInOrderAndTheNewClub) {
  Clubs f;
  f.player("P1", "Ana");
  f.player("P2", "Bia");
  const QString code = f.create("P1", "  Os Dados  ", false, {{"coins", 10}});
  ASSERT_EQ(code.size(), 12);
  EXPECT_EQ(code, code.toUpper());
  const server::ClubRecord& c = f.club(code);
  EXPECT_EQ(c.name, "Os Dados");  // trimmed
  EXPECT_EQ(c.owner, "P1");
  EXPECT_EQ(c.members, QStringList{"P1"});
  EXPECT_FALSE(c.is_public);
  EXPECT_EQ(c.criteria.coins, 10);
  // Read back from disk: the club is already saved when the reply comes back.
  EXPECT_EQ(f.file().value(code).toObject().value("name").toString(), "Os Dados");

  struct Case {
    const char* what;
    QString pid;
    QString name;
    QString message;
  } cases[] = {
      {"already in a club, before the name", "P1", "x", "Já pertences a um clube."},
      {"two characters", "P2", "ab", "Escolhe um nome entre 3 e 32 caracteres."},
      {"two after trimming", "P2", "  ab  ", "Escolhe um nome entre 3 e 32 caracteres."},
      {"33 characters", "P2", QString(33, 'a'), "Escolhe um nome entre 3 e 32 caracteres."},
      {"a line break", "P2", "Os\nDados", "Escolhe um nome entre 3 e 32 caracteres."},
      {"the same name in another case", "P2", "os DADOS", "Já existe um clube com esse nome."},
  };
  // P1 is in a club and also sends a name that is too short, so its answer shows which check comes
  // first. P2 can be used again in the later rows because each refusal leaves it without a club.
  for (const Case& k : cases) {
    const QJsonObject r = f.ask(k.pid, {{"action", "create"}, {"name", k.name}});
    EXPECT_FALSE(r.value("ok").toBool()) << k.what;
    EXPECT_EQ(r.value("message").toString(), k.message) << k.what;
    EXPECT_EQ(r.value("action").toString(), "create") << k.what;
  }
  EXPECT_EQ(f.clubs->clubs().size(), 1u);
  // Characters are code points: 32 emoji are 64 UTF-16 units and still a valid name.
  QString emoji;
  // One emoji is a single code point but two units of a QString, so a limit on size() would count
  // 64 and refuse this name.
  for (int i = 0; i < 32; ++i) emoji += QString::fromUtf8("\xF0\x9F\x8E\xB2");
  EXPECT_FALSE(f.create("P2", emoji).isEmpty());
}

TEST(ClubsCreate, TheFiveThousandAndFirstClubIsRefusedAndCreatingDropsOwnRequests) {
  Clubs f;
  QJsonObject all;
  // Fills the clubs up to one below the limit through the file, which spares thousands of requests
  // with a save for each. A code is C and 11 padded digits, so number 7 is C00000000007.
  for (int i = 0; i < ServerClubs::MAX_CLUBS - 1; ++i)
    all.insert(QStringLiteral("C%1").arg(i, 11, 10, QLatin1Char('0')),
               QJsonObject{{"name", QStringLiteral("club %1").arg(i)},
                           {"owner", QStringLiteral("O%1").arg(i)},
                           {"members", QJsonArray{QStringLiteral("O%1").arg(i)}},
                           {"public", false}});
  ASSERT_TRUE(write_file_atomic(f.dir.path() + "/clubs.json", QJsonDocument(all).toJson()));
  // The seeded clubs carry no criteria, requests, chat or feed, and the load must still accept
  // them.
  f.reopen();
  ASSERT_TRUE(f.clubs->load_ok());
  f.player("P1", "Ana");
  f.player("P2", "Bia");
  const QString target = QStringLiteral("C%1").arg(7, 11, 10, QLatin1Char('0'));
  // The code is sent in lower case and still finds the club. The request is filed first so that
  // the creation below has something to drop.
  EXPECT_EQ(f.ask("P1", {{"action", "request"}, {"code", target.toLower()}}).value("notice").toString(),
            "Pedido enviado. Entras quando o dono do clube aceitar.");
  EXPECT_TRUE(f.club(target).requests.contains("P1"));
  // The 5000th is made, and its maker's request elsewhere goes.
  EXPECT_FALSE(f.create("P1", "Number 5000").isEmpty());
  EXPECT_FALSE(f.club(target).requests.contains("P1"));
  // This name is valid and unused and P2 has no club, so the number of clubs is the only ground
  // for the refusal.
  const QJsonObject r = f.ask("P2", {{"action", "create"}, {"name", "Number 5001"}});
  EXPECT_EQ(r.value("message").toString(), "Não é possível criar mais clubes neste momento.");
  EXPECT_EQ(f.clubs->clubs().size(), static_cast<size_t>(ServerClubs::MAX_CLUBS));
}

// ---------------------------------------------------------------- join and request

TEST(ClubsJoin, PublicJoinPrivateRequestAndTheWaitingNotice) {
  Clubs f;
  // Nicknames differ from the ids, so a message that carries one in place of the other is caught.
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, QStringLiteral("n") + id);
  const QString open = f.create("P1", "Aberto", true);
  const QString closed = f.create("P2", "Fechado", false);
  f.clubs->take_outbox();

  // A code typed in lower case with spaces around it is accepted, and the reply gives it back in
  // its stored form.
  QJsonObject r = f.ask("P3", {{"action", "join"}, {"code", QStringLiteral("  ") + open.toLower() + " "}});
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("notice").toString(), "Entraste no clube.");
  EXPECT_EQ(r.value("mine").toObject().value("code").toString(), open);
  EXPECT_TRUE(f.club(open).feed.isEmpty()) << "a public join posts no feed line";
  EXPECT_TRUE(f.clubs->take_outbox().empty());

  // Switching needs the confirmation, and never to the own club.
  r = f.ask("P3", {{"action", "request"}, {"code", closed}});
  EXPECT_EQ(r.value("message").toString(), "Já pertences a um clube. Confirma a mudança para continuar.");
  r = f.ask("P3", {{"action", "join"}, {"code", open}, {"confirm_switch", true}});
  EXPECT_EQ(r.value("message").toString(), "Já pertences a um clube. Confirma a mudança para continuar.");
  // A switch to a closed club leaves the old one at once and only files the request.
  r = f.ask("P3", {{"action", "request"}, {"code", closed}, {"confirm_switch", true}});
  EXPECT_EQ(r.value("notice").toString(), "Pedido enviado. Entras quando o dono do clube aceitar.");
  EXPECT_EQ(f.clubs->membership("P3"), "");
  EXPECT_EQ(f.club(open).members, QStringList{"P1"});
  EXPECT_EQ(f.club(closed).requests, QStringList{"P3"});
  // A player with no club gets an empty object as mine. The switch has already taken P3 out,
  // although the new club has not accepted it.
  EXPECT_EQ(r.value("mine").toObject(), QJsonObject());
  auto told = f.pushes("club_request");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].player_id, "P2");
  // The whole message is compared, so an added field fails too. The owner is given the nickname
  // nP3, not the id.
  EXPECT_EQ(told[0].message, (QJsonObject{{"type", "club_request"}, {"code", closed}, {"from", "nP3"}}));

  // Asking again: the waiting notice, no error, no second push.
  r = f.ask("P3", {{"action", "join"}, {"code", closed}});
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("notice").toString(), "O teu pedido já está à espera do dono do clube.");
  EXPECT_TRUE(f.clubs->take_outbox().empty());
  EXPECT_EQ(f.club(closed).requests, QStringList{"P3"});
  // The list shows the pending request.
  bool requested = false;
  // The reply to a join also carries the rows of the list, and a private club appears there for a
  // player who is not in it.
  for (const QJsonValue& row : r.value("rows").toArray())
    if (row.toObject().value("code").toString() == closed) requested = row.toObject().value("requested").toBool();
  EXPECT_TRUE(requested);

  // Cancelling takes it back.
  f.ask("P3", {{"action", "cancel_request"}, {"code", closed}});
  EXPECT_TRUE(f.club(closed).requests.isEmpty());
  EXPECT_EQ(f.ask("P3", {{"action", "join"}, {"code", "FFFFFFFFFFFF"}}).value("message").toString(),
            "Clube não encontrado.");
}

TEST(ClubsJoin, AnOwnerSwitchingHandsTheClubToItsEarliestMember) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3", "P4"}) f.player(id, id);
  const QString a = f.create("P1", "Alfa");
  const QString b = f.create("P4", "Beta");
  // P2 joins before P3, so the members stand as P1, P2, P3 and P2 is next in line when P1 goes.
  f.ask("P2", {{"action", "join"}, {"code", a}});
  f.ask("P3", {{"action", "join"}, {"code", a}});
  // One request changes two clubs: Alfa loses its owner and Beta gains a member at its end. The
  // file is checked for Alfa, the club that was left.
  f.ask("P1", {{"action", "join"}, {"code", b}, {"confirm_switch", true}});
  EXPECT_EQ(f.club(a).owner, "P2");
  EXPECT_EQ(f.club(a).members, (QStringList{"P2", "P3"}));
  EXPECT_EQ(f.club(b).members, (QStringList{"P4", "P1"}));
  EXPECT_EQ(f.file().value(a).toObject().value("owner").toString(), "P2");
}

TEST(ClubsJoin, FullClubAndTheCriteriaInTheirOrder) {
  Clubs f;
  f.player("P0", "owner");
  const QString code = f.create("P0", "Exigente", true, {{"coins", 500}, {"level", 3}, {"matches", 10}, {"wins", 4}});
  // Each refused row falls short of the criterion it names and meets those checked earlier. The
  // levels follow 1 + matches / 5 in whole numbers: 5 and 9 matches both give level 2, and 10 give
  // level 3.
  struct Case {
    const char* what;
    qint64 coins;
    int matches;
    int wins;
    QString message;
  } cases[] = {
      {"short of everything: coins first", 100, 0, 0, "Este clube exige pelo menos 500 moedas."},
      {"level 2 from 5 matches", 500, 5, 0, "Este clube exige pelo menos 3 nível."},
      {"level 3 but 9 matches... is level 2", 500, 9, 9, "Este clube exige pelo menos 3 nível."},
      {"level 3 with 10 matches, wins short", 500, 10, 3, "Este clube exige pelo menos 4 vitórias."},
      {"eligible", 500, 10, 4, ""},
  };
  for (const Case& k : cases) {
    f.player("PX", "x", k.coins, k.matches, k.wins);
    const QJsonObject r = f.ask("PX", {{"action", "join"}, {"code", code}});
    EXPECT_EQ(r.value("message").toString(), k.message) << k.what;
    // Takes PX out again after the eligible row, so that it can make a club of its own further
    // down. After a refused row PX has no club and this does nothing.
    f.ask("PX", {{"action", "leave"}});
  }
  // The matches criterion shows when level passes through another road.
  f.clubs->level_of = [](const QJsonObject&) { return 99; };
  // Level 3 needs 10 matches by the usual formula, so too few matches would fail on the level
  // first. With the level fixed at 99, a player with 2 matches gets as far as the matches check,
  // and its 9 wins cannot be what refuses it.
  f.player("PY", "y", 500, 2, 9);
  EXPECT_EQ(f.ask("PY", {{"action", "join"}, {"code", code}}).value("message").toString(),
            "Este clube exige pelo menos 10 partidas.");
  f.clubs->level_of = [](const QJsonObject& p) { return 1 + p.value("stats").toObject().value("matches").toInt() / 5; };

  // Full at 50 members, checked before the criteria.
  const QString big = f.create("PX", "Grande");
  // Counts from 1 because the owner PX already takes one of the places.
  for (int i = 1; i < ServerClubs::MAX_MEMBERS; ++i) {
    const QString id = QStringLiteral("M%1").arg(i);
    f.player(id, id);
    ASSERT_TRUE(f.ask(id, {{"action", "join"}, {"code", big}}).value("ok").toBool()) << i;
  }
  f.player("Late", "late", 0);
  EXPECT_EQ(f.ask("Late", {{"action", "join"}, {"code", big}}).value("message").toString(), "Este clube está cheio.");
}

TEST(ClubsCriteria, WholeNumbersClampedAndAnythingElseZero) {
  // The value is a QJsonValue so that a row can hold the wrong kind as well as a number out of
  // range. A wrong kind gives 0, which means no demand: the text "500" is not read as 500, while
  // 2e9 is a number and is cut to the upper bound.
  struct Case {
    const char* what;
    QJsonValue value;
    qint64 stored;
  } cases[] = {
      {"whole", 25, 25},
      {"fraction cut", 3.7, 3},
      {"negative", -5, 0},
      {"above the bound", 2e9, 1000000000},
      {"text", "500", 0},
      {"bool", true, 0},
      {"infinite", std::numeric_limits<double>::infinity(), 0},
      {"not a number", std::nan(""), 0},
      {"null", QJsonValue(), 0},
  };
  for (const Case& k : cases)
    EXPECT_EQ(server::ClubCriteria::from_value(QJsonObject{{"coins", k.value}}).coins, k.stored) << k.what;
  // Criteria that are not an object at all count as four zeros, and to_dict writes all four keys
  // even when they are 0.
  EXPECT_EQ(server::ClubCriteria::from_value("coins").to_dict(),
            (QJsonObject{{"coins", 0}, {"level", 0}, {"matches", 0}, {"wins", 0}}));

  Clubs f;
  f.player("P1", "a", 0);
  f.player("P2", "b", 0);
  const QString code = f.create("P1", "Texto", true, {{"coins", "900"}, {"wins", "3"}});
  // P2 has no coins and no wins, so it gets in only because the texts became 0; reading them as
  // 900 and 3 would have kept it out.
  EXPECT_TRUE(f.ask("P2", {{"action", "join"}, {"code", code}}).value("ok").toBool());
}

// ---------------------------------------------------------------- owner actions

TEST(ClubsOwner, SettingsApproveRejectAndKick) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3", "P4", "P5"}) f.player(id, QStringLiteral("n") + id);
  const QString code = f.create("P1", "Privado", false);
  const QString other = f.create("P5", "Outro", true);
  // The requests are filed in the order P2, P3, P4, which the owner's view must keep.
  for (const char* id : {"P2", "P3", "P4"}) f.ask(id, {{"action", "request"}, {"code", code}});
  f.clubs->take_outbox();

  // P2 has only asked to join and is in no club, yet it gets the owner-only message and not one
  // about lacking a club.
  EXPECT_EQ(f.ask("P2", {{"action", "settings"}, {"public", true}}).value("message").toString(),
            "Só o dono pode alterar o acesso.");
  EXPECT_EQ(f.ask("P2", {{"action", "approve"}, {"player_id", "P3"}}).value("message").toString(),
            "Só o dono do clube pode aceitar pedidos.");
  EXPECT_EQ(f.ask("P1", {{"action", "approve"}, {"player_id", "P9"}}).value("message").toString(),
            "Pedido já não existe.");

  // The owner sees the requests; a criterion the target misses refuses the approval and keeps the request.
  QJsonObject r = f.ask("P1", {{"action", "settings"}, {"criteria", QJsonObject{{"wins", 1}}}});
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_FALSE(f.club(code).is_public) << "public defaults to false";
  QJsonArray requests = r.value("mine").toObject().value("requests").toArray();
  ASSERT_EQ(requests.size(), 3);
  // Compared whole, so the owner sees just the id, the nickname and the country of someone who
  // asks, with no coins or results.
  EXPECT_EQ(requests.at(0).toObject(), (QJsonObject{{"id", "P2"}, {"nickname", "nP2"}, {"country", "PT"}}));
  r = f.ask("P1", {{"action", "approve"}, {"player_id", "P2"}});
  EXPECT_EQ(r.value("message").toString(), "Este clube exige pelo menos 1 vitórias.");
  EXPECT_TRUE(f.club(code).requests.contains("P2"));
  // Leaving the criteria out of a settings request clears them: P2 still has no wins, and the same
  // approval now passes. A caller who wants to keep them must send them again.
  f.ask("P1", {{"action", "settings"}, {"public", false}});

  r = f.ask("P1", {{"action", "approve"}, {"player_id", "P2"}});
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(f.club(code).members, (QStringList{"P1", "P2"}));
  // The outbox is taken whole to check the order across types: the accepted player hears of it
  // first, then the feed line goes to each member, the new one included.
  const auto outbox = f.clubs->take_outbox();
  ASSERT_EQ(outbox.size(), 3u);
  EXPECT_EQ(outbox[0].player_id, "P2");
  EXPECT_EQ(outbox[0].message, (QJsonObject{{"type", "club_approved"}, {"code", code}, {"name", "Privado"}}));
  QStringList feed_to;
  for (size_t i = 1; i < outbox.size(); ++i) {
    EXPECT_EQ(outbox[i].message.value("type").toString(), "club_feed");
    feed_to.append(outbox[i].player_id);
  }
  EXPECT_EQ(feed_to, (QStringList{"P1", "P2"}));
  // The feed line is written in the name of the player who came in, not of the owner who approved.
  const QJsonObject line = f.club(code).feed.last().toObject();
  EXPECT_EQ(line.value("kind").toString(), "join");
  EXPECT_EQ(line.value("text").toString(), "entrou no clube");
  EXPECT_EQ(line.value("pid").toString(), "P2");
  EXPECT_EQ(line.value("nick").toString(), "nP2");

  // Reject removes the request quietly.
  f.ask("P1", {{"action", "reject"}, {"player_id", "P3"}});
  EXPECT_EQ(f.club(code).requests, QStringList{"P4"});
  EXPECT_TRUE(f.clubs->take_outbox().empty());

  // Joining elsewhere drops every own request.
  f.ask("P4", {{"action", "join"}, {"code", other}});
  EXPECT_TRUE(f.club(code).requests.isEmpty());

  // Kick: not the owner, not oneself, only members.
  struct Case {
    const char* what;
    QString by;
    QString target;
  } refused[] = {{"a member", "P2", "P1"}, {"the owner itself", "P1", "P1"}, {"not a member", "P1", "P5"}};
  // All three kinds of refusal share one text, so the name of the row is what tells a failure
  // apart.
  for (const Case& k : refused)
    EXPECT_EQ(f.ask(k.by, {{"action", "kick"}, {"player_id", k.target}}).value("message").toString(),
              "Ação não permitida.")
        << k.what;
  r = f.ask("P1", {{"action", "kick"}, {"player_id", "P2"}});
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(f.clubs->membership("P2"), "");
  EXPECT_TRUE(f.clubs->take_outbox().empty()) << "the removed player is not told";
}

TEST(ClubsOwner, ApprovingSomeoneWhoJoinedElsewhereDropsTheRequestWithoutSaving) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, id);
  const QString code = f.create("P1", "Privado", false);
  const QString other = f.create("P3", "Outro", true);
  f.ask("P2", {{"action", "request"}, {"code", code}});
  // P2 joins elsewhere by a road that leaves the request in place (an older file, say).
  QJsonObject all = f.file();
  QJsonObject o = all.value(other).toObject();
  // The file is edited by hand so that P2 is a member of one club and still on the request list of
  // another. The load accepts this, so approve has to check membership itself.
  o.insert("members", QJsonArray{"P3", "P2"});
  all.insert(other, o);
  ASSERT_TRUE(write_file_atomic(f.dir.path() + "/clubs.json", json::compact(all)));
  f.reopen();
  ASSERT_EQ(f.clubs->membership("P2"), other);
  ASSERT_TRUE(f.club(code).requests.contains("P2"));

  const QJsonObject r = f.ask("P1", {{"action", "approve"}, {"player_id", "P2"}});
  EXPECT_EQ(r.value("message").toString(), "Esse jogador já entrou noutro clube.");
  // The request is gone from memory but still in the file, so the two differ until some later
  // change is saved. A restart before that would bring the request back, and approving it would be
  // refused again.
  EXPECT_FALSE(f.club(code).requests.contains("P2"));
  EXPECT_TRUE(f.file().value(code).toObject().value("requests").toArray().contains("P2"))
      << "a refused request saves nothing";
  f.ask("P1", {{"action", "settings"}, {"public", false}});
  EXPECT_FALSE(f.file().value(code).toObject().value("requests").toArray().contains("P2"))
      << "the next save carries the removal";
}

TEST(ClubsOwner, ApprovingIntoAFullClubIsRefused) {
  Clubs f;
  f.player("P0", "owner");
  const QString code = f.create("P0", "Cheio", false);
  f.player("Late", "late");
  f.ask("Late", {{"action", "request"}, {"code", code}});
  // The club is filled through the file because it is private, and each real member would need a
  // request and an approval. The added ids have no profiles, which the load does not mind.
  QJsonObject all = f.file();
  QJsonObject c = all.value(code).toObject();
  QJsonArray members{"P0"};
  for (int i = 1; i < ServerClubs::MAX_MEMBERS; ++i) members.append(QStringLiteral("M%1").arg(i));
  c.insert("members", members);
  all.insert(code, c);
  ASSERT_TRUE(write_file_atomic(f.dir.path() + "/clubs.json", json::compact(all)));
  f.reopen();
  // The text differs from the one a player gets on joining a full club, since here it is the owner
  // who reads it.
  EXPECT_EQ(f.ask("P0", {{"action", "approve"}, {"player_id", "Late"}}).value("message").toString(),
            "O clube está cheio.");
}

// ---------------------------------------------------------------- leave

TEST(ClubsLeave, OwnerHandsOverAndTheLastMemberDeletesTheClub) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, id);
  const QString code = f.create("P1", "Sair");
  // P3 joins before P2 on purpose: going by joining order gives P3 the club, while going by id
  // would give it to P2.
  f.ask("P3", {{"action", "join"}, {"code", code}});
  f.ask("P2", {{"action", "join"}, {"code", code}});
  f.ask("P1", {{"action", "leave"}});
  EXPECT_EQ(f.club(code).owner, "P3") << "the earliest remaining member";
  f.ask("P3", {{"action", "leave"}});
  EXPECT_EQ(f.club(code).owner, "P2");
  const QJsonObject r = f.ask("P2", {{"action", "leave"}});
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("mine").toObject(), QJsonObject());
  EXPECT_TRUE(f.clubs->clubs().empty());
  // The deletion is saved too: the file holds no club once the last member has left.
  EXPECT_TRUE(f.file().isEmpty());
  // Leaving without a club changes nothing and is no error.
  const QJsonObject again = f.ask("P2", {{"action", "leave"}});
  EXPECT_TRUE(again.value("ok").toBool());
  EXPECT_EQ(again.value("message").toString(), "");
  EXPECT_EQ(f.ask("P2", {{"action", "dance"}}).value("message").toString(), "Pedido inválido.");
}

// ---------------------------------------------------------------- chat and feed

TEST(ClubsChat, ChecksCutsTheLast120AndPushesToTheOthers) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, QStringLiteral("n") + id);
  const QString code = f.create("P1", "Conversa");
  f.ask("P2", {{"action", "join"}, {"code", code}});
  EXPECT_EQ(f.ask("P3", {{"action", "chat"}, {"text", "olá"}}).value("message").toString(),
            "Não pertences a nenhum clube.");
  // A text of spaces or line breaks counts as empty, so the check must come after the text has
  // been tidied.
  for (const char* empty : {"", "   ", "\n\n"})
    EXPECT_EQ(f.ask("P1", {{"action", "chat"}, {"text", empty}}).value("message").toString(), "Mensagem vazia.");

  // The line break becomes a space and the outer spaces go, which leaves "a b " and the letters.
  // Those 4 characters plus 196 letters make 200, where the text is cut; cutting before trimming
  // would give a different count of letters.
  const QString long_text = QStringLiteral(" a\nb ") + QString(300, 'c');
  const QJsonObject r = f.ask("P1", {{"action", "chat"}, {"text", long_text}});
  EXPECT_EQ(r.value("type").toString(), "club_chat");
  EXPECT_TRUE(r.value("ok").toBool());
  EXPECT_EQ(r.value("code").toString(), code);
  const QJsonObject entry = r.value("entry").toObject();
  EXPECT_EQ(entry.value("text").toString(), QStringLiteral("a b ") + QString(196, 'c'));
  EXPECT_EQ(entry.value("nick").toString(), "nP1");
  EXPECT_EQ(entry.value("pid").toString(), "P1");
  EXPECT_DOUBLE_EQ(entry.value("t").toDouble(), f.clock.unix_time());
  // The sender gets the entry in the reply, so the push goes to P2 only.
  const auto pushes = f.pushes("club_chat");
  ASSERT_EQ(recipients(pushes), QStringList{"P2"});
  EXPECT_EQ(pushes[0].message, (QJsonObject{{"type", "club_chat"}, {"code", code}, {"entry", entry}}));

  // With the long line there are 131 in all, so the oldest 11 go: the long one and the numbers 0
  // to 9. That leaves "10" as the first, and the view shows only the last 60, from "70" to "129".
  for (int i = 0; i < 130; ++i) f.ask("P2", {{"action", "chat"}, {"text", QString::number(i)}});
  EXPECT_EQ(f.club(code).chat.size(), ServerClubs::CHAT_MAX);
  EXPECT_EQ(f.club(code).chat.last().toObject().value("text").toString(), "129");
  EXPECT_EQ(f.club(code).chat.first().toObject().value("text").toString(), "10");
  const QJsonObject mine = f.ask("P2", {{"action", "list"}}).value("mine").toObject();
  EXPECT_EQ(mine.value("chat").toArray().size(), ServerClubs::CHAT_SHOWN);
  EXPECT_EQ(mine.value("chat").toArray().first().toObject().value("text").toString(), "70");
}

TEST(ClubsFeed, PostReachesEveryMemberAndKeepsTheLast80) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, QStringLiteral("n") + id);
  const QString code = f.create("P1", "Feed");
  f.ask("P2", {{"action", "join"}, {"code", code}});
  f.clubs->take_outbox();
  // P3 has a profile but no club, so its line has nowhere to go and is dropped without a message.
  f.clubs->post("P3", "sem clube", f.lookup());
  EXPECT_TRUE(f.clubs->take_outbox().empty());

  // The text has 200 characters and is cut to 160, and the kind passed last replaces the default
  // one.
  f.clubs->post("P2", QString(200, 'x'), f.lookup(), "win");
  const auto pushes = f.pushes("club_feed");
  EXPECT_EQ(recipients(pushes), (QStringList{"P1", "P2"})) << "the poster hears it too";
  const QJsonObject entry = pushes[0].message.value("entry").toObject();
  EXPECT_EQ(entry.value("text").toString().size(), 160);
  EXPECT_EQ(entry.value("kind").toString(), "win");
  EXPECT_EQ(f.file().value(code).toObject().value("feed").toArray().size(), 1);

  // P2 stays a member without a profile, so the lines that follow must fall back to the general
  // nickname. They also leave the kind out, which gives "achievement".
  f.profiles.remove("P2");
  // These 90 lines come on top of the one already there, so 91 are posted and the oldest 11 are
  // dropped.
  for (int i = 0; i < 90; ++i) f.clubs->post("P2", QString::number(i), f.lookup());
  EXPECT_EQ(f.club(code).feed.size(), ServerClubs::FEED_MAX);
  EXPECT_EQ(f.club(code).feed.last().toObject().value("nick").toString(), "Jogador");
  EXPECT_EQ(f.club(code).feed.last().toObject().value("kind").toString(), "achievement");
  f.player("P2", "nP2");
  // A request with no action is answered with the views, as a list is. The view holds fewer lines
  // than the feed keeps.
  EXPECT_EQ(f.ask("P1", {}).value("mine").toObject().value("feed").toArray().size(), ServerClubs::FEED_SHOWN);
}

// ---------------------------------------------------------------- saving

TEST(ClubsSave, AFailedSaveRollsEveryClubBackButAChatLineStands) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, id);
  const QString code = f.create("P1", "Guardar", false);
  f.ask("P2", {{"action", "request"}, {"code", code}});
  ASSERT_TRUE(f.ask("P1", {{"action", "approve"}, {"player_id", "P2"}}).value("ok").toBool());
  f.clubs->take_outbox();
  const QJsonObject saved = f.file();
  // The hook reports failure at once, inside the request, so ask still returns the final reply. It
  // never calls the function that makes the bytes, and the file stays as it was.
  f.clubs->write = [](const QString&, const ServerClubs::FileBytes&, const ServerClubs::Written& done) { done(false); };

  struct Case {
    const char* what;
    QString pid;
    QJsonObject m;
  } cases[] = {
      {"create", "P3", {{"action", "create"}, {"name", "Novo"}}},
      {"request", "P3", {{"action", "request"}, {"code", code}}},
      {"leave", "P1", {{"action", "leave"}}},
      {"settings", "P1", {{"action", "settings"}, {"public", true}}},
  };
  // The cases share one fixture and expect the same state after each, so a change that was not
  // fully undone would also show in the rows after it.
  for (const Case& k : cases) {
    const QJsonObject r = f.ask(k.pid, k.m);
    EXPECT_FALSE(r.value("ok").toBool()) << k.what;
    EXPECT_EQ(r.value("message").toString(), "Não foi possível guardar. Tenta novamente.") << k.what;
    EXPECT_EQ(r.value("notice").toString(), "") << k.what;
    EXPECT_EQ(f.clubs->clubs().size(), 1u) << k.what;
    EXPECT_EQ(f.club(code).members, (QStringList{"P1", "P2"})) << k.what;
    EXPECT_EQ(f.club(code).owner, "P1") << k.what;
    EXPECT_TRUE(f.club(code).requests.isEmpty()) << k.what;
    EXPECT_FALSE(f.club(code).is_public) << k.what;
    EXPECT_EQ(f.clubs->membership("P1"), code) << k.what;
    EXPECT_EQ(f.clubs->membership("P3"), "") << k.what;
    // The request of P3 would normally tell the owner. Messages tied to a change must go out only
    // once it is saved, or players would hear of something that was undone.
    EXPECT_TRUE(f.clubs->take_outbox().empty()) << k.what;
  }
  EXPECT_EQ(f.file(), saved);

  // Chat is the exception to the rollback: the reply says the save failed, but the line stays in
  // memory and still reaches the other member. The others have seen it, so it is not taken back.
  const QJsonObject chat = f.ask("P2", {{"action", "chat"}, {"text", "fica"}});
  EXPECT_EQ(chat.value("type").toString(), "club_chat");
  EXPECT_FALSE(chat.value("ok").toBool());
  EXPECT_EQ(f.club(code).chat.size(), 1);
  EXPECT_EQ(recipients(f.pushes("club_chat")), QStringList{"P1"});
}

namespace {
// Every club as the module holds it, and who is in which.
QJsonObject all_clubs(const ServerClubs& clubs, const QStringList& players) {
  // Membership is asked for each player besides being read from the member lists, so a rollback
  // that mended only one of the two would show up in the comparison.
  QJsonObject out;
  for (const auto& [code, club] : clubs.clubs()) out.insert(code, club.to_dict());
  QJsonObject members;
  for (const QString& id : players) members.insert(id, clubs.membership(id));
  out.insert("_members", members);
  return out;
}
}  // namespace

TEST(ClubsSave, AFailedWriteOfAChangeAcrossSeveralClubsPutsEachBackAndTheNextWriteHoldsEveryClub) {
  Clubs f;
  const QStringList players{"P1", "P2", "P3", "P4", "P5", "P6"};
  for (const QString& id : players) f.player(id, id);
  const QString open = f.create("P1", "Aberto", true);
  const QString closed_a = f.create("P2", "Fechado A", false);
  const QString closed_b = f.create("P3", "Fechado B", false);
  // P4 owns a club of two; P6 waits on a closed club (a request drops any other).
  const QString own = f.create("P4", "Do Quatro", true);
  f.ask("P5", {{"action", "join"}, {"code", own}});
  // This puts P6 on the list of one club, so that its later moves touch that club as well as the
  // one it makes or joins.
  f.ask("P6", {{"action", "request"}, {"code", closed_a}});
  ASSERT_EQ(f.club(closed_a).requests, QStringList{"P6"});
  f.clubs->take_outbox();
  const QJsonObject before = all_clubs(*f.clubs, players);
  const QJsonObject saved = f.file();
  f.clubs->write = [](const QString&, const ServerClubs::FileBytes&, const ServerClubs::Written& done) { done(false); };

  struct Case {
    const char* what;
    QString pid;
    QJsonObject m;
  } cases[] = {
      // Leaves its own club (handed to P5) and joins another.
      {"switch", "P4", {{"action", "join"}, {"code", open}, {"confirm_switch", true}}},
      {"leave", "P4", {{"action", "leave"}}},
      // Each drops P6's request, and makes, joins or adds to a club.
      {"create", "P6", {{"action", "create"}, {"name", "Novo do Seis"}}},
      {"join", "P6", {{"action", "join"}, {"code", open}}},
      {"approve", "P2", {{"action", "approve"}, {"player_id", "P6"}}},
      {"cancel", "P6", {{"action", "cancel_request"}, {"code", closed_a}}},
      {"kick", "P4", {{"action", "kick"}, {"player_id", "P5"}}},
  };
  // Comparing all clubs and memberships with the first snapshot covers the clubs a change touches
  // on the side. In the switch these are Do Quatro, which passes to P5, and Aberto, which gains
  // P4.
  for (const Case& k : cases) {
    const QJsonObject r = f.ask(k.pid, k.m);
    EXPECT_EQ(r.value("message").toString(), "Não foi possível guardar. Tenta novamente.") << k.what;
    EXPECT_EQ(all_clubs(*f.clubs, players), before) << k.what;
    EXPECT_EQ(f.clubs->take_outbox().size(), 0u) << k.what;
  }
  EXPECT_EQ(f.file(), saved);

  // Written again: the file holds every club as the module does, the ones put back included.
  f.reopen();
  EXPECT_EQ(all_clubs(*f.clubs, players), before) << "as the file holds them";
  // This join changes two clubs at once: P6 enters Aberto and its request to Fechado A goes.
  ASSERT_TRUE(f.ask("P6", {{"action", "join"}, {"code", open}}).value("ok").toBool());
  QJsonObject expected;
  for (const auto& [code, club] : f.clubs->clubs()) expected.insert(code, club.to_dict());
  // The file is compared whole, so a write that held only the two changed clubs, or left out one
  // that was put back earlier, would fail.
  EXPECT_EQ(f.file(), expected);
  EXPECT_EQ(f.club(open).members, (QStringList{"P1", "P6"}));
  EXPECT_TRUE(f.club(closed_a).requests.isEmpty());
  EXPECT_EQ(f.club(closed_b).members, QStringList{"P3"});
}

namespace {

// A write the test finishes by hand, as the store's writer confirms one at a later frame.
struct HeldWrites {
  // The hook keeps a pointer to this object, so the object must stay where it is for as long as
  // the clubs may still write.
  explicit HeldWrites(ServerClubs& clubs) {
    clubs.write = [this](const QString& path, const ServerClubs::FileBytes& bytes, ServerClubs::Written done) {
      // The bytes are made as soon as the write is asked for, so what is later put on disk is the
      // state of that moment, whatever changes while it waits.
      waiting.push_back({path, bytes(), std::move(done)});
    };
  }
  // Writes the oldest one (when `ok`) and tells the clubs.
  void finish(bool ok) {
    ASSERT_FALSE(waiting.empty());
    // The entry is taken out of the queue before done is called, because done can start the next
    // held write, which adds to this same queue.
    Waiting w = std::move(waiting.front());
    waiting.pop_front();
    if (ok) {
      // A failed assertion leaves only this function, not the test that called it, and done is
      // then not called. With ok false nothing is written and the file keeps its old content.
      ASSERT_TRUE(write_file_atomic(w.path, w.bytes));
    }
    w.done(ok);
  }
  struct Waiting {
    QString path;
    QByteArray bytes;
    ServerClubs::Written done;
  };
  std::deque<Waiting> waiting;
};

}  // namespace

TEST(ClubsSave, ARequestIsAnsweredOnceItsWriteIsHeardAndWhatCameMeanwhileWaitsBehindIt) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, id);
  HeldWrites disk(*f.clubs);
  std::vector<std::pair<QString, QJsonObject>> heard;
  // The player id is captured by value because the callback may run long after this call has
  // returned; the list of replies outlives the writes and is taken by reference.
  const auto ask = [&](const QString& pid, QJsonObject m) {
    m.insert("type", "clubs");
    f.clubs->request(pid, m, f.lookup(), [&heard, pid](const QJsonObject& r) { heard.emplace_back(pid, r); });
  };
  ask("P1", {{"action", "create"}, {"name", "Espera"}, {"public", true}});
  EXPECT_TRUE(heard.empty()) << "answered before the file holds the club";
  EXPECT_TRUE(f.clubs->writing());
  ASSERT_EQ(disk.waiting.size(), 1u);
  // Meanwhile: a read, a join and a feed line all wait; none sees the club before the disk does.
  ask("P2", {{"action", "list"}});
  f.clubs->post("P1", "primeira linha", f.lookup());
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(disk.waiting.size(), 1u) << "nothing written over the one in flight";

  // One finish sets off several steps: P1 gets its answer, the held list of P2 runs and is
  // answered at once since it writes nothing, and the feed line then starts a write of its own.
  disk.finish(true);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].first, "P1");
  EXPECT_TRUE(heard[0].second.value("ok").toBool());
  const QString code = f.clubs->membership("P1");
  EXPECT_EQ(f.file().keys(), QStringList{code});
  EXPECT_EQ(heard[1].first, "P2");
  EXPECT_EQ(heard[1].second.value("rows").toArray().size(), 1) << "the read ran after the write";
  // The feed line is the next write; its push waits for it.
  ASSERT_EQ(disk.waiting.size(), 1u);
  EXPECT_TRUE(f.pushes("club_feed").empty());
  // The join arrives while the feed line is being written, so it waits and has not yet touched the
  // club.
  ask("P3", {{"action", "join"}, {"code", code}});
  // This finishes the feed line, not the join: its push is released, and the join now runs and
  // starts the third write, which the next finish confirms.
  disk.finish(true);
  EXPECT_EQ(recipients(f.pushes("club_feed")), QStringList{"P1"});
  EXPECT_EQ(heard.size(), 2u) << "the join waits for its own write";
  disk.finish(true);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_TRUE(heard[2].second.value("ok").toBool());
  EXPECT_EQ(f.club(code).members, (QStringList{"P1", "P3"}));
  EXPECT_FALSE(f.clubs->writing());
}

TEST(ClubsSave, AWriteLostLaterRollsBackBeforeTheRequestsHeldBehindItRun) {
  Clubs f;
  for (const char* id : {"P1", "P2"}) f.player(id, id);
  const QString code = f.create("P1", "Perdido", true);
  f.clubs->take_outbox();
  const QJsonObject saved = f.file();
  // The size is taken before anything is lost, so the end of the test can show that the feed line
  // was removed again.
  const qsizetype feed = f.club(code).feed.size();
  HeldWrites disk(*f.clubs);
  std::vector<QJsonObject> heard;
  const auto ask = [&](const QString& pid, QJsonObject m) {
    m.insert("type", "clubs");
    f.clubs->request(pid, m, f.lookup(), [&heard](const QJsonObject& r) { heard.push_back(r); });
  };
  // Three changes are queued and each one will lose its write, so each rollback has to be complete
  // before the next one runs.
  ask("P1", {{"action", "settings"}, {"public", false}});
  ask("P2", {{"action", "join"}, {"code", code}});  // held: it must see the club public again
  f.clubs->post("P1", "perdida", f.lookup());
  // The failure is answered and undone first, and only then does the join run. There is still just
  // one reply, because the join is now waiting for its own write.
  disk.finish(false);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_FALSE(heard[0].value("ok").toBool());
  EXPECT_EQ(heard[0].value("message").toString(), "Não foi possível guardar. Tenta novamente.");
  EXPECT_TRUE(f.club(code).is_public);
  EXPECT_EQ(f.file(), saved);
  disk.finish(false);  // the join's write is lost too
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].value("message").toString(), "Não foi possível guardar. Tenta novamente.");
  // The join had made P2 a member in memory while its write was pending; the lost write takes it
  // out of the list and out of the membership again.
  EXPECT_EQ(f.club(code).members, QStringList{"P1"});
  EXPECT_EQ(f.clubs->membership("P2"), "");
  disk.finish(false);  // and the feed line's
  EXPECT_EQ(f.club(code).feed.size(), feed);
  // A feed line whose write is lost pushes nothing, unlike a chat line, which goes out even when
  // it was not saved.
  EXPECT_TRUE(f.clubs->take_outbox().empty());
  EXPECT_TRUE(disk.waiting.empty());
}

// ---------------------------------------------------------------- views

TEST(ClubsViews, ListRanksTiesByNameWhileTheDetailSharesTheRank) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3", "P4", "P5"}) f.player(id, QStringLiteral("n") + id);
  const QString zeta = f.create("P1", "Zeta");
  const QString alfa = f.create("P2", "alfa");
  const QString meio = f.create("P3", "Meio");
  f.ask("P4", {{"action", "join"}, {"code", zeta}});
  // A club's total is the sum of its members: Zeta has 100 + 200 = 300, alfa has 300 and Meio has
  // 50.
  f.weekly = {{"P1", 100}, {"P4", 200}, {"P2", 300}, {"P3", 50}};

  QJsonObject r = f.ask("P3", {{"action", "list"}});
  QJsonArray rows = r.value("rows").toArray();
  ASSERT_EQ(rows.size(), 3);
  // Own club first, then by rank; equal totals ranked by name.
  EXPECT_EQ(rows.at(0).toObject(), (QJsonObject{{"code", meio},
                                                {"name", "Meio"},
                                                {"count", 1},
                                                {"weekly", 50},
                                                {"requested", false},
                                                {"mine", true},
                                                {"rank", 3}}));
  // The tie is broken without regard to case: by plain character codes the capital Z would put
  // Zeta ahead of alfa.
  EXPECT_EQ(rows.at(1).toObject().value("code").toString(), alfa);
  EXPECT_EQ(rows.at(1).toObject().value("rank").toInt(), 1);
  EXPECT_EQ(rows.at(2).toObject().value("code").toString(), zeta);
  EXPECT_EQ(rows.at(2).toObject().value("rank").toInt(), 2);

  // Both 300: the detail gives both rank 1.
  for (const QString& code : {alfa, zeta}) {
    const QJsonObject d = f.ask("P5", {{"action", "detail"}, {"code", code}}).value("detail").toObject();
    EXPECT_EQ(d.value("rank").toInt(), 1) << code.toStdString();
    EXPECT_EQ(d.value("weekly").toInt(), 300);
    EXPECT_FALSE(d.contains("feed")) << "a stranger gets no member view";
    EXPECT_FALSE(d.value("is_member").toBool());
  }
  // Two clubs have more than Meio, so its rank is 3 and not 2: a shared first place still uses up
  // both places.
  EXPECT_EQ(f.ask("P5", {{"action", "detail"}, {"code", meio}}).value("detail").toObject().value("rank").toInt(), 3);
  // An unknown code brings no detail key at all, so a client must test for the key and not for an
  // empty object.
  EXPECT_FALSE(f.ask("P5", {{"action", "detail"}, {"code", "NOPE"}}).contains("detail"));

  // Members by weekly earnings, ties by nickname; the owner is "Dono".
  f.weekly.insert("P4", 100);
  f.profiles["P4"].insert("nickname", "Amigo");
  const QJsonObject mine = f.ask("P1", {{"action", "detail"}, {"code", zeta}});
  const QJsonObject d = mine.value("detail").toObject();
  // For a member's own club the detail and mine are the same object, so the two views cannot drift
  // apart.
  EXPECT_EQ(d, mine.value("mine").toObject());
  const QJsonArray members = d.value("members").toArray();
  ASSERT_EQ(members.size(), 2);
  EXPECT_EQ(members.at(0).toObject().value("nickname").toString(), "Amigo");
  EXPECT_EQ(members.at(0).toObject().value("role").toString(), "Membro");
  // The profile has no skins, so the view gives an empty object. With no matches played the level
  // is 1, the lowest the formula gives.
  EXPECT_EQ(members.at(1).toObject(), (QJsonObject{{"id", "P1"},
                                                   {"nickname", "nP1"},
                                                   {"avatar", 4},
                                                   {"skins", QJsonObject()},
                                                   {"country", "PT"},
                                                   {"weekly", 100},
                                                   {"level", 1},
                                                   {"role", "Dono"}}));
  EXPECT_EQ(d.value("requests").toArray(), QJsonArray());
  EXPECT_TRUE(d.value("is_member").toBool());

  // The filter: trimmed, any case, a part of the name.
  rows = f.ask("P5", {{"action", "list"}, {"query", "  ET "}}).value("rows").toArray();
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows.at(0).toObject().value("code").toString(), zeta);
  EXPECT_EQ(f.ask("P3", {{"query", "alf"}}).value("rows").toArray().size(), 1) << "the own club is filtered too";
}

// ---------------------------------------------------------------- load and deletion

TEST(ClubsLoad, ADamagedFileIsRefusedAndNeverWrittenOver) {
  // The smallest club the load accepts: a name, an owner and a member list that holds the owner.
  // Each bad row changes one of these, so only that change can cause the refusal.
  const QJsonObject good{{"name", "Bom"}, {"owner", "P1"}, {"members", QJsonArray{"P1"}}};
  auto with = [&good](const char* key, const QJsonValue& v) {
    QJsonObject o = good;
    // An undefined value is the sign to remove the key, which lets one helper make both the rows
    // without a field and those with a wrong one.
    if (v.isUndefined())
      o.remove(QLatin1String(key));
    else
      o.insert(QLatin1String(key), v);
    return QJsonDocument(QJsonObject{{"AAAAAAAAAAAA", o}}).toJson();
  };
  QJsonArray fifty_one;
  // The ids run from P0 to P50, so the owner P1 is among them and the count alone is at fault.
  for (int i = 0; i < 51; ++i) fifty_one.append(QStringLiteral("P%1").arg(i));
  struct Case {
    const char* what;
    QByteArray bytes;
    QString error;
  } cases[] = {
      {"not JSON", "{\"AAAA\": ", "clubs_invalid_json"},
      {"an array", "[]", "clubs_invalid_json"},
      {"a club that is no map", "{\"AAAAAAAAAAAA\": 3}", "clubs_invalid_shape"},
      {"no members", with("members", QJsonValue::Undefined), "clubs_invalid_shape"},
      {"no name", with("name", QJsonValue::Undefined), "clubs_invalid_shape"},
      {"a name that is no text", with("name", 5), "clubs_invalid_shape"},
      {"no owner", with("owner", QJsonValue::Undefined), "clubs_invalid_shape"},
      {"an owner outside", with("owner", "P9"), "clubs_invalid_shape"},
      {"no member at all", with("members", QJsonArray()), "clubs_invalid_shape"},
      {"a member that is no text", with("members", QJsonArray{"P1", 2}), "clubs_invalid_shape"},
      {"51 members", with("members", fifty_one), "clubs_invalid_shape"},
  };
  for (const Case& k : cases) {
    Clubs f;
    const QString path = f.dir.path() + "/clubs.json";
    ASSERT_TRUE(write_file_atomic(path, k.bytes));
    f.reopen();
    f.player("P1", "a");
    EXPECT_FALSE(f.clubs->load_ok()) << k.what;
    EXPECT_EQ(f.clubs->load_error(), k.error) << k.what;
    // The request would be valid on a sound file. The reply is compared whole to show that it
    // carries no rows and no mine, so nothing suggests to the client that there are no clubs.
    EXPECT_EQ(f.ask("P1", {{"action", "create"}, {"name", "Outro"}}),
              (QJsonObject{{"type", "clubs"}, {"ok", false}, {"message", "Clubes temporariamente indisponíveis."}}))
        << k.what;
    // Removing a player and posting a line do not go through request, so each has to hold back its
    // own write when the load has failed.
    f.clubs->remove_player("P1");
    f.clubs->post("P1", "x", f.lookup());
    QByteArray after;
    read_file(path, &after);
    EXPECT_EQ(after, k.bytes) << k.what;
  }

  // Missing lists are made empty; a missing file is no fault.
  Clubs f;
  ASSERT_TRUE(f.clubs->load_ok());
  // The sample club has no feed to begin with, so this only wraps it in the form of the file. Its
  // requests and chat are absent too.
  ASSERT_TRUE(write_file_atomic(f.dir.path() + "/clubs.json", with("feed", QJsonValue::Undefined)));
  f.reopen();
  ASSERT_TRUE(f.clubs->load_ok());
  EXPECT_EQ(f.clubs->membership("P1"), "AAAAAAAAAAAA");
  EXPECT_TRUE(f.club("AAAAAAAAAAAA").feed.isEmpty());
}

TEST(ClubsDeletion, ADeletedAccountLeavesItsClubAndEveryRequestList) {
  Clubs f;
  for (const char* id : {"P1", "P2", "P3"}) f.player(id, id);
  const QString a = f.create("P1", "Alfa", false);
  const QString b = f.create("P3", "Beta", false);
  f.ask("P2", {{"action", "request"}, {"code", a}});
  // An older file may hold a member's request to another club.
  QJsonObject all = f.file();
  QJsonObject beta = all.value(b).toObject();
  // P1 is the owner of one club and waits on the list of another, so its removal has to look
  // beyond its own club.
  beta.insert("requests", QJsonArray{"P1"});
  all.insert(b, beta);
  ASSERT_TRUE(write_file_atomic(f.dir.path() + "/clubs.json", json::compact(all)));
  f.reopen();
  // One call changes both clubs: Alfa loses its only member and goes, along with the request of P2
  // that it held, and Beta loses the request of P1.
  EXPECT_TRUE(f.clubs->remove_player("P1"));
  EXPECT_TRUE(f.file().value(b).toObject().value("requests").toArray().isEmpty());
  EXPECT_FALSE(f.file().contains(a)) << "its only member gone, the club goes";
  EXPECT_EQ(f.clubs->membership("P1"), "");
  // P9 has neither a profile nor a club, and the result is still true, so a caller can take false
  // to mean that the removal did not go through.
  EXPECT_TRUE(f.clubs->remove_player("P9")) << "nothing to do is no failure";
}
