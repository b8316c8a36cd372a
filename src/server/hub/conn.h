#pragma once
// One connection record of the hub: a client's socket, or a bot's virtual
// connection without one, with what the hub's checks keep per connection.
#include <QSet>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>

#include "server/hub/transport.h"

namespace zbk::server {

struct Conn {
  int id = 0;
  std::unique_ptr<Peer> ws;
  QString player_id;
  QSet<qint64> seen_seq;
  qint64 highest_seq = -1;
  std::deque<int64_t> msg_times;
  bool opened = false;
  bool pings = false;
  int64_t last_rx_ms = 0;
  int64_t accepted_ms = 0;
  QString origin;
  QString client_version;
  double version_warned = 0.0;
  bool is_virtual = false;
  int64_t close_requested_ms = -1;  // when the server asked the socket to close
  // The login's commit is not yet on disk: nothing more is read from the connection until it is.
  bool login_unconfirmed = false;
  // A request's answer waits for its save: nothing more is read from the connection until it comes.
  bool answer_unconfirmed = false;
  // A connection that is not signed in may repeat its hello: it is logged, and a refusal
  // recorded, once per connection.
  bool hello_logged = false;
  bool refusal_recorded = false;
  // The login secret this connection signed in with (or was handed in its welcome), kept in
  // memory only, so that a client's analytics cannot carry it into a file.
  QString session_token;
  // Developer load runs: the table this connection's player asked to be seated at.
  QString load_seat_request;
};

}  // namespace zbk::server
