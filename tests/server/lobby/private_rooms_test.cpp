// Private rooms: codes, create, join with growth, leave, rules, chat, start,
// resume and expiry, on a stepped clock with players on virtual connections.
#include "core/chat_catalog.h"
#include "server/lobby_fixture.h"

namespace zbk::test {
namespace {

// The type goes in after `extra` has been copied, so a "type" inside `extra` would be overwritten
// and the caller's object stays as it was.
QJsonObject req(const char* type, const QJsonObject& extra = {}) {
  QJsonObject m = extra;
  m.insert("type", type);
  return m;
}

// Seat numbers in the order of the member list, so comparing with a vector checks the count, the
// order and the seats at once. A member without an "arm" would read as 0.
std::vector<int> arms(const QJsonObject& room) {
  std::vector<int> out;
  for (const QJsonValue& v : room.value("members").toArray()) out.push_back(v.toObject().value("arm").toInt());
  return out;
}

class PrivateRoomsTest : public LobbyTest {
 protected:
  // A room made by `host` with those options; its code.
  QString make(const QString& host, const QJsonObject& options = {}) {
    // The code comes from the player's entry in `player_room`, not from an answer on the wire. If
    // the creation is refused there is no entry and the result is an empty string, so callers use
    // this where the creation has to succeed.
    room(host, req("room_create", options));
    return rooms().player_room.value(host);
  }
  QJsonObject update(const QString& pid) { return last(pid, "room_update").value("room").toObject(); }
  QJsonObject error(const QString& pid) { return last(pid, "error"); }
};

TEST_F(PrivateRoomsTest, CodesAreFiveCodeCharsAndATakenCodeIsDrawnAgain) {
  const QString chars = server::PrivateRooms::CODE_CHARS;
  EXPECT_EQ(chars.size(), 32);
  for (QChar banned : {QChar('I'), QChar('O'), QChar('0'), QChar('1')}) EXPECT_FALSE(chars.contains(banned));
  // These draws use the byte source the room service starts with; it is replaced further down to
  // make the result predictable.
  for (int i = 0; i < 50; ++i) {
    const QString code = rooms()._new_code();
    ASSERT_EQ(code.size(), 5);
    for (QChar ch : code) EXPECT_TRUE(chars.contains(ch)) << code.toStdString();
  }
  // Bytes pick by their value modulo 32; the first draw collides with a room.
  std::vector<quint8> bytes{0, 0, 0, 0, 0, 32, 33, 255, 31, 64};
  // The first five zeros give AAAAA. Then 32 % 32 = 0 is A, 33 % 32 = 1 is B, 255 % 32 = 31 and 31
  // are both 9, and 64 % 32 = 0 is A again, hence AB99A.
  size_t next = 0;
  // The index wraps, so drawing too many bytes shows up in the count checked below instead of
  // reading past the end. Both locals are captured by reference, so no code may be drawn after
  // this test body ends.
  rooms().random_byte = [&] { return bytes[next++ % bytes.size()]; };
  // A room with nothing set is enough to make the code count as taken.
  rooms().rooms["AAAAA"] = server::PrivateRoom{};
  EXPECT_EQ(rooms()._new_code(), "AB99A");
  // Five bytes for the refused code and five for the accepted one: no byte is skipped or rejected.
  // As 256 is a multiple of 32, taking the remainder favours no character.
  EXPECT_EQ(next, 10u);
}

TEST_F(PrivateRoomsTest, CreateBuildsTheRoomFromTheRequest) {
  struct Case {
    QJsonObject request;
    int players_max;
    int pieces;
    bool world_loop;
    qint64 entry;
    bool team;
  };
  // Each row pairs a request with the room it must give. Seat counts are brought into range (7
  // becomes 4, 1 becomes 2), 2 pieces fall back to 4, and a team is kept with four seats but
  // dropped with two or three. An empty request shows the defaults.
  const Case cases[] = {
      {{}, 2, 4, true, 0, false},
      {{{"players", 7}, {"pieces", 3}, {"world_loop", false}, {"entry", 500}, {"team", true}}, 4, 3, false, 500, true},
      {{{"players", 1}, {"pieces", 2}, {"team", true}}, 2, 4, true, 0, false},
      {{{"players", 3}, {"team", true}, {"entry", 15000000}}, 3, 4, true, 15000000, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets its own host, because the earlier ones are still sitting in their rooms. The
    // balance covers the largest entry in the table, 15000000.
    const QString host = player(QStringLiteral("H%1").arg(n++), 20000000);
    const QString code = make(host, c.request);
    const QJsonObject r = update(host);
    EXPECT_EQ(r.value("code").toString(), code);
    EXPECT_EQ(r.value("host").toString(), host);
    EXPECT_EQ(r.value("players_max").toInt(), c.players_max);
    EXPECT_EQ(r.value("pieces").toInt(), c.pieces);
    EXPECT_EQ(r.value("world_loop").toBool(), c.world_loop);
    EXPECT_EQ(r.value("entry").toInteger(), c.entry);
    EXPECT_EQ(r.value("team").toBool(), c.team);
    // This update carries no chat at all, whereas the one that answers `room_resume` brings the
    // lines along.
    EXPECT_FALSE(r.contains("chat"));
    const QJsonArray members = r.value("members").toArray();
    // Fatal on purpose: the next line reads the first element.
    ASSERT_EQ(members.size(), 1);
    const QJsonObject m = members[0].toObject();
    EXPECT_EQ(m.value("player_id").toString(), host);
    EXPECT_EQ(m.value("arm").toInt(), 0);
    EXPECT_TRUE(m.value("online").toBool());
    EXPECT_TRUE(h.logs.contains(QStringLiteral("mesa %1 criada por %2").arg(code, host)));
  }
}

// Each refusal has to leave the player without a room, and after the last case no room may exist
// at all, not even one without an owner.
TEST_F(PrivateRoomsTest, CreateRefusals) {
  struct Case {
    const char* name;
    // Takes the player id as an argument because the table is built before any of the players
    // exist.
    std::function<void(const QString&)> arrange;
    QJsonObject request;
    QString code;
    QString message;
  };
  const Case cases[] = {
      {"maintenance",
       [this](const QString&) { hooks.values.insert("launch.maintenance_mode", true); },
       {},
       "maintenance",
       "Servidor em manutenção."},
      {"seated", [this](const QString& p) { recorder.seated.insert(p); }, {}, "already_in_match", ""},
      {"placed in a running match",
       [this](const QString& p) { starter.holding.insert(p); },
       {},
       "already_in_match",
       ""},
      {"tournament",
       [this](const QString& p) { hooks.tournament.insert(p); },
       {},
       "in_tournament",
       "Estás num torneio: espera pela tua mesa."},
      {"entry off the list", [](const QString&) {}, {{"entry", 100}}, "invalid_entry", ""},
      {"poor", [](const QString&) {}, {{"entry", 5000}}, "insufficient_coins", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The obstacles are cleared before every case. Maintenance mode left on, for instance, could
    // answer for a later case and hide the refusal that case is about.
    hooks.values = {};
    hooks.tournament.clear();
    recorder.seated.clear();
    starter.holding.clear();
    // With 1000 coins the entry of 100 is affordable, so its refusal is about the list of entries
    // and not the balance. The entry of 5000 is the one that is too expensive.
    const QString p = player(QStringLiteral("P%1").arg(n++), 1000);
    c.arrange(p);
    room(p, req("room_create", c.request));
    const QJsonObject err = error(p);
    EXPECT_EQ(err.value("code").toString(), c.code);
    EXPECT_EQ(err.value("message").toString(), c.message);
    EXPECT_FALSE(rooms().player_room.contains(p));
  }
  EXPECT_TRUE(rooms().rooms.empty());
}

// Two members sit opposite each other on arms 0 and 2. The third one raises `players_max` from 2
// to 3 and everybody is seated again on 0, 1 and 2, so a member's arm can change while the room is
// waiting.
TEST_F(PrivateRoomsTest, JoinByCodeGrowsATwoSeatRoomToThree) {
  const QString a = player("Ana"), b = player("Bia"), c = player("Cris");
  const QString code = make(a);
  // Spaces around the code and lower-case letters are accepted, as when a player types or pastes
  // it.
  room(b, req("room_join", {{"code", "  " + code.toLower() + " "}}));
  EXPECT_EQ(arms(update(a)), (std::vector<int>{0, 2}));
  room(c, req("room_join", {{"code", code}}));
  // The two who were already there and the one who joins must all see the same new size and seats.
  for (const QString& p : {a, b, c}) {
    const QJsonObject r = update(p);
    EXPECT_EQ(r.value("players_max").toInt(), 3);
    EXPECT_EQ(arms(r), (std::vector<int>{0, 1, 2}));
  }
  EXPECT_EQ(rooms().player_room.value(c), code);

  // Joining again only repeats the update.
  room(b, req("room_join", {{"code", code}}));
  EXPECT_TRUE(error(b).isEmpty());
  // A second join by the same player must not add a second member entry.
  EXPECT_EQ(update(a).value("members").toArray().size(), 3);
}

TEST_F(PrivateRoomsTest, JoinRefusals) {
  const QString host = player("Host"), x = player("X"), y = player("Y"), z = player("Z");
  // Four is the largest size a room can have, so this one cannot grow for a fifth player the way a
  // two-seat room grows for a third.
  const QString team = make(host, {{"players", 4}, {"team", true}});
  for (const QString& p : {x, y, z}) room(p, req("room_join", {{"code", team}}));
  const QString late = player("Late");
  room(late, req("room_join", {{"code", team}}));
  const QJsonObject full = error(late);
  EXPECT_EQ(full.value("code").toString(), "room_full");
  EXPECT_EQ(full.value("message").toString(), "Mesa cheia.");
  // The refused player must not have raised the size either.
  EXPECT_EQ(rooms().rooms.at(team).players_max, 4);

  room(late, req("room_join", {{"code", "ZZZZZ"}}));
  const QJsonObject missing = error(late);
  EXPECT_EQ(missing.value("code").toString(), "room_not_found");
  EXPECT_EQ(missing.value("message").toString(), "Mesa não encontrada.");

  // The room is still full here, yet the answer is about the tournament: that check comes before
  // the one for free seats.
  hooks.tournament.insert(late);
  room(late, req("room_join", {{"code", team}}));
  EXPECT_EQ(error(late).value("code").toString(), "in_tournament");
}

TEST_F(PrivateRoomsTest, APlayerShortOfTheEntryLeavesTheRoomUnchanged) {
  // 100 coins against an entry of 500. The room will already have its two members, so letting this
  // player in would mean growing it.
  const QString a = player("Ana"), b = player("Bia"), poor = player("Pobre", 100);
  const QString code = make(a, {{"entry", 500}});
  room(b, req("room_join", {{"code", code}}));
  clear({a, b});
  room(poor, req("room_join", {{"code", code}}));
  EXPECT_EQ(error(poor).value("code").toString(), "insufficient_coins");
  EXPECT_EQ(rooms().rooms.at(code).players_max, 2) << "a refused join must not grow the room";
  // The second member still sits on arm 2. Reseating for three would have moved that player to arm
  // 1, so this catches a join that changes the seats before it checks the coins.
  EXPECT_EQ(rooms().rooms.at(code).members[1].arm, 2);
}

// A player is in one room at a time, and joining a second one counts as leaving the first, whose
// remaining members are told.
TEST_F(PrivateRoomsTest, JoiningAnotherRoomLeavesTheFirst) {
  const QString a = player("Ana"), b = player("Bia"), c = player("Cris");
  const QString first = make(a);
  const QString second = make(b);
  room(c, req("room_join", {{"code", first}}));
  // Drops the updates from when `c` came in, so the one read below can only stem from `c` going
  // away.
  clear({a});
  room(c, req("room_join", {{"code", second}}));
  EXPECT_EQ(rooms().player_room.value(c), second);
  EXPECT_EQ(update(a).value("members").toArray().size(), 1);
}

// A room does not pass to another member when its host goes: it is removed, and the entries of the
// others in `player_room` go with it.
TEST_F(PrivateRoomsTest, TheHostLeavingClosesTheRoomForEverybody) {
  const QString a = player("Ana"), b = player("Bia"), c = player("Cris");
  const QString code = make(a);
  room(b, req("room_join", {{"code", code}}));
  room(c, req("room_join", {{"code", code}}));
  clear({a, b, c});
  // No code is given, so the server takes the room the sender is in.
  room(a, req("room_leave"));
  EXPECT_TRUE(take_all(a).empty()) << "the leaver is sent nothing";
  for (const QString& p : {b, c}) {
    EXPECT_EQ(last(p, "room_closed").value("code").toString(), code);
    EXPECT_FALSE(rooms().player_room.contains(p));
  }
  EXPECT_EQ(rooms().rooms.count(code), 0u);
}

// After a member leaves, the seats are dealt again in member order, leaving no gap where that
// player sat.
TEST_F(PrivateRoomsTest, AMemberLeavingReseatsTheRest) {
  const QString a = player("Ana"), b = player("Bia"), c = player("Cris");
  // With four places from the start, the joins do not change the size of the room and the seats
  // are simply 0, 1 and 2.
  const QString code = make(a, {{"players", 4}});
  room(b, req("room_join", {{"code", code}}));
  room(c, req("room_join", {{"code", code}}));
  clear({a, b, c});
  room(b, req("room_leave", {{"code", code}}));
  EXPECT_TRUE(take_all(b).empty());
  const QJsonObject r = update(c);
  // Two members on 0 and 1, not on 0 and 2: the opposite seats belong to a room for two, and this
  // one still has four places.
  EXPECT_EQ(arms(r), (std::vector<int>{0, 1}));
  // `c` has moved up from arm 2 to arm 1.
  EXPECT_EQ(r.value("members").toArray()[1].toObject().value("player_id").toString(), c);
  EXPECT_FALSE(rooms().player_room.contains(b));
}

TEST_F(PrivateRoomsTest, LeavingAMissingRoomKeepsTheRoomThePlayerIsIn) {
  const QString a = player("Ana"), b = player("Bia");
  const QString code = make(a);
  room(b, req("room_join", {{"code", code}}));
  // A code that names no room is not replaced by the sender's own room, so a late request about
  // some other room cannot throw the player out of this one.
  room(b, req("room_leave", {{"code", "QQQQQ"}}));
  EXPECT_EQ(rooms().player_room.value(b), code);
  // A stale entry of a room that is gone is cleared.
  rooms().player_room.insert(b, "WWWWW");
  // Without a code the server follows the player's entry, finds no such room and removes the
  // entry. Left in place, it would keep pointing the player at a room that does not exist.
  room(b, req("room_leave"));
  EXPECT_FALSE(rooms().player_room.contains(b));
}

// Only the host may change the rules, and the new size is held against the number of members, here
// three since the last join grew the room.
TEST_F(PrivateRoomsTest, RulesAreTheHostsAndCannotShrinkBelowTheMembers) {
  const QString a = player("Ana"), b = player("Bia"), c = player("Cris");
  const QString code = make(a);
  room(b, req("room_join", {{"code", code}}));
  room(c, req("room_join", {{"code", code}}));
  room(b, req("room_rules", {{"players", 4}}));
  EXPECT_EQ(error(b).value("code").toString(), "not_host");

  room(a, req("room_rules", {{"players", 2}}));
  const QJsonObject small = error(a);
  EXPECT_EQ(small.value("code").toString(), "room_too_small");
  EXPECT_EQ(small.value("message").toString(), "Já há 3 jogadores na mesa.");

  // With four places the team option can be taken, although three members are present: the rule
  // looks at the size of the room, not at who has arrived.
  room(a, req("room_rules", {{"players", 4}, {"team", true}, {"pieces", 3}, {"world_loop", false}}));
  QJsonObject r = update(c);
  EXPECT_EQ(r.value("players_max").toInt(), 4);
  EXPECT_TRUE(r.value("team").toBool());
  EXPECT_EQ(r.value("pieces").toInt(), 3);
  EXPECT_FALSE(r.value("world_loop").toBool());
  EXPECT_EQ(arms(r), (std::vector<int>{0, 1, 2}));

  // Missing fields keep the room's values; a team needs four seats.
  room(a, req("room_rules", {{"players", 3}}));
  // Three places still hold the three members, so the change goes through. The team is switched
  // off without being named, while the 3 pieces and the disabled loop stay from the previous
  // request.
  r = update(c);
  EXPECT_EQ(r.value("players_max").toInt(), 3);
  EXPECT_FALSE(r.value("team").toBool());
  EXPECT_EQ(r.value("pieces").toInt(), 3);
  EXPECT_FALSE(r.value("world_loop").toBool());

  // A player in no room gets `room_not_found` rather than `not_host`.
  const QString loner = player("Solo");
  room(loner, req("room_rules", {{"players", 3}}));
  EXPECT_EQ(error(loner).value("code").toString(), "room_not_found");
}

TEST_F(PrivateRoomsTest, ChatIsCleanedPacedAndKeepsTheNewestThirty) {
  const QString a = player("Ana"), b = player("Bia");
  const QString code = make(a);
  room(b, req("room_join", {{"code", code}}));
  clear({a, b});
  room(a, req("room_chat", {{"text", "olá <b>merda</b>"}}));
  const QJsonObject msg = last(b, "room_chat");
  EXPECT_EQ(msg.value("code").toString(), code);
  const QJsonObject line = msg.value("line").toObject();
  EXPECT_EQ(line.value("from_id").toString(), a);
  EXPECT_EQ(line.value("name").toString(), "Ana");
  // The expected text comes from the same cleaning function, so the test follows the catalogue's
  // word list. The check after it holds by itself that the word is gone.
  EXPECT_EQ(line.value("text").toString(), ChatCatalog::clean_text("olá <b>merda</b>"));
  EXPECT_FALSE(line.value("text").toString().contains("merda"));
  // The timestamp is the server clock cut to whole seconds.
  EXPECT_EQ(line.value("ts").toInteger(), static_cast<qint64>(h.clock.unix_time()));

  // One millisecond short of the 400 that must lie between two lines of the same player.
  h.clock.advance_ms(399);
  room(a, req("room_chat", {{"text", "depressa"}}));
  EXPECT_EQ(error(a).value("code").toString(), "too_fast");
  // Sent at the same instant as the refused line, yet no `too_fast` comes back: an empty line is
  // dropped before the interval is looked at.
  room(a, req("room_chat", {{"text", "   "}}));
  EXPECT_TRUE(take_all(a).empty()) << "an empty line is dropped without an answer";

  // With the first line of the test, 32 lines are accepted. Thirty are kept, so that first line
  // and "linha 0" fall out and "linha 1" is the oldest left. The two players take turns, each
  // speaking every 800 ms, so none of these lines is too fast.
  for (int i = 0; i < 31; ++i) {
    h.clock.advance_ms(400);
    room(i % 2 ? a : b, req("room_chat", {{"text", QStringLiteral("linha %1").arg(i)}}));
  }
  const auto& chat = rooms().rooms.at(code).chat;
  ASSERT_EQ(chat.size(), 30u);
  EXPECT_EQ(chat.front().text, "linha 1");
  EXPECT_EQ(chat.back().text, "linha 30");
  room(a, req("room_resume"));
  // The answer to a resume includes the stored chat, which lets a returning player see what was
  // said.
  EXPECT_EQ(update(a).value("chat").toArray().size(), 30);
}

TEST_F(PrivateRoomsTest, StartSeatsTheOnlineMembersInOrderAndDropsTheOthers) {
  const QString a = player("Ana"), b = player("Bia"), c = player("Cris"), d = player("Duda");
  const QString code = make(a, {{"players", 4}, {"entry", 500}, {"pieces", 3}, {"world_loop", false}});
  for (const QString& p : {b, c, d}) room(p, req("room_join", {{"code", code}}));
  // `d` sits in the room and searches for a match at the same time; the start has to end that
  // search.
  mm().handle(conn(d), QJsonObject{{"type", "queue_join"}, {"players", 2}});
  // `b` and `c` lose their connections but stay on the member list, so it is the start that has to
  // leave them out.
  drop(b);
  drop(c);
  room(d, req("room_start", {{"code", code}}));
  EXPECT_EQ(error(d).value("code").toString(), "not_host");
  room(a, req("room_start"));
  ASSERT_EQ(starter.calls.size(), 1u);
  const StartCall& call = starter.calls[0];
  // The group keeps the order in which the members joined, with the offline ones taken out, and
  // `keep_order` asks the starter not to mix it.
  EXPECT_EQ(call.group, (QStringList{a, d}));
  EXPECT_EQ(call.mode, "private");
  EXPECT_EQ(call.entry, 500);
  EXPECT_TRUE(call.keep_order);
  // "players" is the number of members who play, 2, and not the room's size of 4. Pieces and loop
  // are passed on as the host set them.
  EXPECT_EQ(call.settings,
            (QJsonObject{{"players", 2}, {"pieces", 3}, {"world_loop", false}, {"team", false}, {"ranked", true}}));
  EXPECT_TRUE(rooms().rooms.empty());
  // The members who were left behind lose their entry too, since the room no longer exists for
  // them to come back to.
  for (const QString& p : {a, b, c, d}) EXPECT_FALSE(rooms().player_room.contains(p));
  EXPECT_FALSE(mm().queued(d)) << "a seated member stops searching";
}

TEST_F(PrivateRoomsTest, StartNeedsEnoughOnlineMembers) {
  struct Case {
    const char* name;
    QJsonObject options;
    int members;
    int offline;
    bool starts;
  };
  // What counts is who is online: a team room needs all four, any other room two. That is why
  // three of four may start without a team, while one missing player stops a team.
  const Case cases[] = {
      {"host alone", {}, 1, 0, false},
      {"one of two offline", {}, 2, 1, false},
      {"team of four", {{"players", 4}, {"team", true}}, 4, 0, true},
      {"team with one offline", {{"players", 4}, {"team", true}}, 4, 1, false},
      {"three of four", {{"players", 4}}, 4, 1, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    starter.calls.clear();
    QStringList ids;
    // `n` runs on through the cases, so no player of an earlier one turns up again.
    for (int i = 0; i < c.members; ++i) ids.append(player(QStringLiteral("M%1").arg(n++)));
    const QString code = make(ids[0], c.options);
    for (int i = 1; i < c.members; ++i) room(ids[i], req("room_join", {{"code", code}}));
    // Connections are closed from the end of the list, so the host at index 0 stays online to send
    // the start. With four members and one offline it is index 3.
    for (int i = 0; i < c.offline; ++i) drop(ids[c.members - 1 - i]);
    room(ids[0], req("room_start"));
    EXPECT_EQ(starter.calls.size(), c.starts ? 1u : 0u);
    if (!c.starts) {
      EXPECT_EQ(error(ids[0]).value("code").toString(), "room_not_full");
      EXPECT_EQ(rooms().rooms.count(code), 1u);
      // A refused start leaves the room standing, so the host closes it before the next case.
      room(ids[0], req("room_leave"));
    }
  }
}

TEST_F(PrivateRoomsTest, ARefusedStartKeepsTheRoom) {
  const QString a = player("Ana"), b = player("Bia"), c = player("Cris");
  const QString code = make(a, {{"players", 3}});
  room(b, req("room_join", {{"code", code}}));
  room(c, req("room_join", {{"code", code}}));
  // `c` stays a member without a connection, which shows below whether a failed start removes
  // offline members.
  drop(c);

  // Refused by what start_match checks: nothing is torn down.
  starter.refuse_with = "insufficient_coins";
  room(a, req("room_start"));
  // Both online members get the refusal, not just the host who pressed start, because either
  // balance may be the reason.
  for (const QString& p : {a, b}) {
    const QJsonObject err = error(p);
    EXPECT_EQ(err.value("code").toString(), "insufficient_coins");
    EXPECT_EQ(err.value("message").toString(), "Partida não iniciada. Verifica o saldo atual.");
  }
  starter.refuse_with = "already_in_match";
  room(a, req("room_start"));
  EXPECT_EQ(error(a).value("code").toString(), "already_in_match");
  // Both refusals came before the starter was asked to start anything.
  EXPECT_TRUE(starter.calls.empty());

  // Refused by the start itself (storage): the room stays for another try.
  starter.refuse_with.clear();
  // Now the checks pass and the start is really attempted, which is why one call is recorded, but
  // it brings no match.
  starter.fail_start = true;
  room(a, req("room_start"));
  EXPECT_EQ(starter.calls.size(), 1u);
  ASSERT_EQ(rooms().rooms.count(code), 1u);
  // All three are still there, the offline one too: the room is taken apart only once a match
  // exists.
  EXPECT_EQ(rooms().rooms.at(code).members.size(), 3u);
  EXPECT_EQ(update(b).value("code").toString(), code);
  for (const QString& p : {a, b, c}) EXPECT_EQ(rooms().player_room.value(p), code);
}

TEST_F(PrivateRoomsTest, ResumeAndReconnectShowTheRoom) {
  const QString a = player("Ana"), b = player("Bia");
  const QString code = make(a);
  room(b, req("room_join", {{"code", code}}));
  clear({a, b});
  drop(b);
  // Closing the connection is enough to send the others an update; `b` did not ask for anything.
  QJsonObject r = update(a);
  EXPECT_FALSE(r.value("members").toArray()[1].toObject().value("online").toBool());
  EXPECT_EQ(rooms().player_room.value(b), code) << "a closed connection keeps its place";
  relogin(b);
  r = update(a);
  // Coming back puts the member online again at the same place in the list, and the returning
  // player receives the room without asking for it.
  EXPECT_TRUE(r.value("members").toArray()[1].toObject().value("online").toBool());
  EXPECT_EQ(update(b).value("code").toString(), code);

  room(b, req("room_resume"));
  EXPECT_EQ(update(b).value("code").toString(), code);
  room(a, req("room_leave"));
  rooms().player_room.insert(b, code);  // as if its entry had outlived the room
  room(b, req("room_resume"));
  EXPECT_FALSE(last(b, "room_none").isEmpty());
  EXPECT_FALSE(rooms().player_room.contains(b));
}

// `quiet` was last active at 0 and `busy` is created at 3600000. The chat line falls at 7199999,
// so `quiet` is exactly 7200000 old after the next millisecond and is closed one later.
TEST_F(PrivateRoomsTest, RoomsExpireAfterTwoHoursWithoutActivity) {
  const QString a = player("Ana"), b = player("Bia");
  const QString quiet = make(a);
  room(b, req("room_join", {{"code", quiet}}));
  const QString c = player("Cris");
  h.clock.advance_ms(3600000);
  const QString busy = make(c);
  clear({a, b, c});
  advance(3599999);
  room(c, req("room_chat", {{"text", "ainda aqui"}}));  // activity restarts the clock
  advance(1);
  EXPECT_EQ(rooms().rooms.count(quiet), 1u) << "exactly two hours is not yet more than two hours";
  advance(1);
  EXPECT_EQ(rooms().rooms.count(quiet), 0u);
  for (const QString& p : {a, b}) {
    EXPECT_EQ(last(p, "room_closed").value("code").toString(), quiet);
    EXPECT_FALSE(rooms().player_room.contains(p));
  }
  // `busy` was last active at 7199999 and the clock stands at 7200001. This brings it to 14399999,
  // an age of exactly 7200000, which is still allowed; one more millisecond closes the room.
  advance(7200000 - 2);
  EXPECT_EQ(rooms().rooms.count(busy), 1u);
  advance(1);
  EXPECT_EQ(rooms().rooms.count(busy), 0u);
  EXPECT_EQ(last(c, "room_closed").value("code").toString(), busy);
}

}  // namespace
}  // namespace zbk::test
