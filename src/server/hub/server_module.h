#pragma once
// A companion module of the hub (matches, queues, rooms, tournaments, ...).
// The hub calls these in its frame step, its close handling, its login and its
// type table; a module overrides only what it takes part in.
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <vector>

namespace zbk::server {

struct Conn;

// One entry of a module's type table: a message type and what handles it.
template <class Module>
struct TypeHandler {
  QString type;
  void (*run)(Module& module, Conn& c, const QJsonObject& msg);
};

// The table's entry for `type`; null when it has none.
template <class Module>
const TypeHandler<Module>* find_handler(const std::vector<TypeHandler<Module>>& table, const QString& type) {
  for (const TypeHandler<Module>& h : table)
    if (h.type == type) return &h;
  return nullptr;
}

class ServerModule {
 public:
  virtual ~ServerModule() = default;
  // Message types this module handles (entries of the hub's type table).
  virtual bool handles(const QString& type) const {
    (void)type;
    return false;
  }
  virtual void handle(Conn& c, const QJsonObject& msg) {
    (void)c;
    (void)msg;
  }
  virtual void tick(double delta) { (void)delta; }
  virtual void housekeeping() {}
  virtual void hourly() {}
  // A crowd has gone and its memory is about to go back to the system: records it left that the
  // module keeps long are rebuilt apart from the heap its short-lived ones used.
  virtual void crowd_left() {}
  // The player sits unplaced in an unfinished match.
  virtual bool player_seated(const QString& player_id) const {
    (void)player_id;
    return false;
  }
  // The player's current connection closed (close handling, from step 4 on).
  virtual void player_disconnected(const QString& player_id) { (void)player_id; }
  // After the welcome: resume whatever the player had (rooms, watching, matches).
  virtual void player_logged_in(Conn& c) { (void)c; }
  // The player's account is being deleted: forget it; false when that failed.
  virtual bool player_deleted(const QString& player_id) {
    (void)player_id;
    return true;
  }
  // A message for a bot's virtual connection.
  virtual bool deliver_virtual(int conn_id, const QJsonObject& msg) {
    (void)conn_id;
    (void)msg;
    return false;
  }
  // An error code sent to a client (the launch telemetry keeps an error log).
  virtual void error_sent(const Conn& c, const QString& code) {
    (void)c;
    (void)code;
  }
  // A server analytics event.
  virtual void analytics(const QString& name, const QJsonObject& props) {
    (void)name;
    (void)props;
  }
  // Counts for the live snapshot.
  virtual int matches_active() const { return 0; }
  virtual int players_queued() const { return 0; }
  virtual int private_rooms() const { return 0; }
  virtual void players_in_matches(QSet<QString>* ids) const { (void)ids; }
};

}  // namespace zbk::server
