/*
 * Lets a test drive matchmaking and private rooms by player id, without sockets. Booting starts
 * the hub, then gives both lobby parts the same hooks and the same starter, so a start from either
 * one lands in one call list. A test creates players, passes requests in as JSON, and moves time
 * on when the lobby has to act by itself. Replies gather in the recorder's inbox per player until
 * a read empties it.
 */
#pragma once
// A started hub on a stepped clock whose players sit on virtual connections,
// so queue and room requests go straight to their handlers and every message
// a player is sent is recorded. Match play is a fake that records the starts.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <map>
#include <vector>

#include "server/lobby/lobby_hooks.h"
#include "server/lobby/matchmaking.h"
#include "server/lobby/private_rooms.h"
#include "server/profile_edits.h"
#include "server_harness.h"

namespace zbk::test {

struct StartCall {
  QStringList group;
  QJsonObject settings;
  QString mode;
  qint64 entry = 0;
  bool keep_order = false;
};

class FakeStarter : public server::TableStarter {
 public:
  QString start_match(const QStringList& group, const QJsonObject& settings, const QString& mode, qint64 entry,
                      bool keep_order) override {
    // Recorded before the failure check, so a failed start also uses up a number: if the first
    // call fails and the second succeeds, the second returns M2.
    calls.push_back(StartCall{group, settings, mode, entry, keep_order});
    if (fail_start) return {};
    return QStringLiteral("M%1").arg(calls.size());
  }
  QString refusal(const QStringList& group, qint64 entry) const override {
    (void)group;
    (void)entry;
    return refuse_with;
  }
  bool holds_seat(const QString& player_id) const override { return holding.contains(player_id); }
  // Visits only the rows a test put in running. start_match adds nothing to running or holding, so
  // a test that needs a started match to show up there must fill them itself.
  void for_each_running(const MatchVisitor& visit) const override {
    for (const Running& r : running) visit(r.mode, r.settings, r.entry, r.players);
  }

  struct Running {
    QString mode;
    QJsonObject settings;
    qint64 entry;
    QStringList players;
  };
  std::vector<StartCall> calls;
  std::vector<Running> running;
  QString refuse_with;
  bool fail_start = false;
  QSet<QString> holding;  // placed players of running matches
};

class FakeHooks : public server::LobbyHooks {
 public:
  bool launch_flag(const QString& key, bool def) const override { return json::boolean(values, key, def); }
  qint64 launch_number(const QString& key, qint64 def) const override { return json::i64(values, key, def); }
  QString launch_text(const QString& key, const QString& def) const override { return json::str(values, key, def); }
  void launch_event(const QString& name, const QString& player_id, const QJsonObject& props) override {
    // Inserting into a copy of props means the event and player_id given here replace any keys of
    // the same name in props.
    QJsonObject row = props;
    row.insert("event", name);
    row.insert("player_id", player_id);
    events.append(row);
  }
  bool in_tournament(const QString& player_id) const override { return tournament.contains(player_id); }
  bool season_open() const override { return season; }
  void on_table_started(const QString& key, const QStringList& group, const QStringList& bots, const QJsonObject& waits,
                        const QString& match_id) override {
    tables.append(QJsonObject{{"key", key},
                              {"group", QJsonArray::fromStringList(group)},
                              {"bots", QJsonArray::fromStringList(bots)},
                              {"waits", waits},
                              {"match_id", match_id}});
  }
  // Launch events of that name, in order.
  QJsonArray named(const QString& name) const {
    QJsonArray out;
    for (const QJsonValue& v : events)
      if (v.toObject().value("event").toString() == name) out.append(v);
    return out;
  }

  QJsonObject values;
  QSet<QString> tournament;
  bool season = true;
  QJsonArray events;
  QJsonArray tables;
};

// Records what virtual connections are sent and tells who sits in a match.
class Recorder : public server::ServerModule {
 public:
  bool deliver_virtual(int conn_id, const QJsonObject& msg) override {
    const server::Conn* c = hub->conn(conn_id);
    // A message for a connection the hub no longer knows is filed under the empty player id
    // instead of being dropped.
    inbox[c ? c->player_id : QString()].push_back(msg);
    return true;
  }
  bool player_seated(const QString& player_id) const override { return seated.contains(player_id); }
  // Borrowed from the harness. It must be set before the module is added, because deliver_virtual
  // uses it without a null check.
  server::GameServer* hub = nullptr;
  std::map<QString, std::vector<QJsonObject>> inbox;
  // Independent of the starter's holding set: filling one does not fill the other.
  QSet<QString> seated;
};

class LobbyTest : public ::testing::Test {
 protected:
  void SetUp() override { boot({}); }

  void boot(const QJsonObject& config) {
    // Config has to go in before the start; an empty object leaves the harness as it was.
    if (!config.isEmpty()) h.config(config);
    ASSERT_EQ(h.start(), server::StartResult::OK);
    recorder.hub = h.server.get();
    h.server->add_module(&recorder);
    mm().set_hooks(&hooks);
    mm().set_starter(&starter);
    rooms().set_hooks(&hooks);
    rooms().set_starter(&starter);
  }

  server::Matchmaking& mm() { return h.server->matchmaking(); }
  server::PrivateRooms& rooms() { return h.server->rooms(); }

  // A signed-in player with that many coins.
  QString player(const QString& nick, qint64 coins = 100000, bool bot = false) {
    // The install id is built from the nick, so give each player of a test a different nick.
    const QJsonObject p = h.server->store().create_profile("install-" + nick, nick, 2, "PT");
    const QString pid = p.value("player_id").toString();
    // Coins and the bot mark are set before the connection opens, so the profile is complete by
    // then.
    QJsonObject* e = &zbk::test::edited(h.server->store(), pid);
    e->insert("coins", coins);
    if (bot) e->insert("ai_bot", true);
    conn_id[pid] = h.server->open_virtual_connection(pid);
    return pid;
  }
  // The player must be connected. After drop, conn_id still holds the closed id, so call relogin
  // before using conn, queue or room again.
  server::Conn& conn(const QString& pid) { return *h.server->conn(conn_id.at(pid)); }
  void queue(const QString& pid, const QJsonObject& msg) { mm().handle(conn(pid), msg); }
  void room(const QString& pid, const QJsonObject& msg) { rooms().handle(conn(pid), msg); }

  // The connection closes, and the hub's close handling tells the modules.
  void drop(const QString& pid) { h.server->close_virtual_connection(conn_id.at(pid)); }
  void relogin(const QString& pid) {
    conn_id[pid] = h.server->open_virtual_connection(pid);
    rooms().player_logged_in(conn(pid));
  }

  // Everything the player was sent since the last call.
  std::vector<QJsonObject> take_all(const QString& pid) {
    std::vector<QJsonObject> out;
    out.swap(recorder.inbox[pid]);
    return out;
  }
  // The last message of that type the player was sent, {} when none; clears the player's inbox.
  QJsonObject last(const QString& pid, const QString& type) {
    QJsonObject found;
    for (const QJsonObject& m : take_all(pid))
      if (m.value("type").toString() == type) found = m;
    return found;
  }
  // Messages of other types are thrown away too, so a second call for another type finds nothing.
  // Use take_all to check several types at once.
  std::vector<QJsonObject> of_type(const QString& pid, const QString& type) {
    std::vector<QJsonObject> out;
    for (const QJsonObject& m : take_all(pid))
      if (m.value("type").toString() == type) out.push_back(m);
    return out;
  }
  void clear(const QStringList& pids) {
    for (const QString& p : pids) take_all(p);
  }
  // One jump and one frame, whatever the size: advance(5000) runs a single frame with the clock
  // five seconds on, with no frames in between.
  void advance(int64_t ms) {
    h.clock.advance_ms(ms);
    h.server->frame();
    h.server->store().drain_writer();
  }

  ServerHarness h;
  Recorder recorder;
  FakeHooks hooks;
  FakeStarter starter;
  std::map<QString, int> conn_id;
};

}  // namespace zbk::test
