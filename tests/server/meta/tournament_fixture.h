#pragma once
// Tournaments on a real hub: signed-in clients, the stand-in race engine (one
// piece, goal 6, so a queued 6 ends a turn with a finished seat) and a stepped
// clock whose unix seconds drive every tournament deadline.
#include <QDir>
#include <QFile>

#include "../match_fixture.h"
#include "core/tournament_bracket.h"
#include "server/meta/tournaments/server_tournaments.h"

namespace zbk::test {

inline QJsonObject tournament_config(const QJsonObject& extra = {}) {
  QJsonObject c{{"tournament_sizes", QJsonArray{4, 16}}, {"tournament_pieces", 1}};
  for (auto it = extra.begin(); it != extra.end(); ++it) c.insert(it.key(), it.value());
  return c;
}

class TournamentFixture : public MatchFixture {
 public:
  explicit TournamentFixture(const QJsonObject& extra = {}, bool scripted = true)
      : MatchFixture(tournament_config(extra), scripted) {}

  server::ServerTournaments& tours() { return *h.server->tournaments(); }
  server::TournamentRecord& rec(const QString& id) { return *tours().find(id); }
  QString pid(int i) const { return seats[static_cast<size_t>(i)].player_id; }
  WsClient& ws(int i) { return *seats[static_cast<size_t>(i)].ws; }

  // Players 0..n-1, signed in.
  void players(int n) {
    for (int i = static_cast<int>(seats.size()); i < n; ++i) join(QStringLiteral("t-install-%1").arg(i));
  }
  // A signed-in client with another client version.
  int join_version(const QString& install, const QString& version) {
    Seat s;
    s.install = install;
    s.ws = h.connect();
    QJsonObject hi = hello(install);
    hi.insert("client_version", version);
    s.ws->send(hi);
    WsClient* raw = s.ws.get();
    until([raw] { return raw->count("welcome") > 0; });
    s.player_id = raw->take("welcome").value("player_id").toString();
    seats.push_back(std::move(s));
    return static_cast<int>(seats.size()) - 1;
  }
  // Player i signs in again on a new connection, as the same account.
  void relogin(int i) {
    Seat& s = seats[static_cast<size_t>(i)];
    s.ws = h.connect();
    s.ws->send(hello(s.install, s.player_id, s.token));
    WsClient* raw = s.ws.get();
    until([raw] { return raw->count("welcome") > 0; });
    raw->take("welcome");
  }
  // Sends and waits for the first message of `type`.
  QJsonObject ask(int i, const QJsonObject& m, const QString& type) {
    send(i, m);
    return wait(i, type);
  }
  // {code, message} of the refusal `m` gets.
  std::pair<QString, QString> refusal(int i, const QJsonObject& m) {
    drop(i, "error");
    const QJsonObject e = ask(i, m, "error");
    return {e.value("code").toString(), e.value("message").toString()};
  }
  QString create(int i, int size = 16, const QJsonObject& extra = {}) {
    QJsonObject m{{"type", "tournament_create"}, {"name", "Copa"}, {"size", size}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m.insert(it.key(), it.value());
    return ask(i, m, "tournament_created").value("id").toString();
  }
  void to_all(int from, int to, const QJsonObject& m) {
    for (int i = from; i < to; ++i) send(i, m);
    settle_sockets();
  }
  // The unix clock moves by `seconds` in one frame, then a few quick frames follow.
  void later(double seconds) {
    pump_io();
    h.step(static_cast<int64_t>(seconds * 1000.0));
    settle_sockets();
  }
  // Registered players 0..n-1 (0 creates), all checked in: the draw has run.
  QString drawn(int n, int size = 16, const QJsonObject& extra = {}) {
    players(n);
    const QString id = create(0, size, extra);
    to_all(1, n, QJsonObject{{"type", "tournament_register"}, {"id", id}});
    send(0, QJsonObject{{"type", "tournament_start"}, {"id", id}});
    settle_sockets();
    to_all(0, n, QJsonObject{{"type", "tournament_checkin"}, {"id", id}});
    return id;
  }
  QString table_status(const QString& id, const QString& table) { return rec(id).tables[table].status; }
  QStringList audit_events(const QString& id) {
    QStringList out;
    for (const QJsonValue& v : store().read_jsonl("tournaments/" + id + ".log.jsonl"))
      out.append(v.toObject().value("event").toString());
    return out;
  }
  int index_of(const QString& player_id) const {
    for (size_t i = 0; i < seats.size(); ++i)
      if (seats[i].player_id == player_id) return static_cast<int>(i);
    return -1;
  }
  // Plays the match to its end: the seat in turn rolls a 6 and walks its one piece home.
  void win_match(const QString& match_id) {
    for (int turns = 0; turns < 8; ++turns) {
      server::ServerMatch* m = host().match(match_id);
      if (!m || m->finished || m->mm->state().phase == MATCH_OVER) break;
      script->forced = {6, 6};
      play_turn(index_of(m->player_of(m->mm->state().current_arm())), match_id);
    }
    until([this, match_id] {
      server::ServerMatch* m = host().match(match_id);
      return !m || (m->finished && !m->settle_unconfirmed);
    });
  }
};

}  // namespace zbk::test
