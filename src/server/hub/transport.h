#pragma once
// The server's view of its sockets: a listener that hands out TCP connections
// as WebSocket peers, and a peer whose incoming frames wait in a bounded queue
// until the frame loop reads them. Socket callbacks only enqueue; every state
// change of the server happens in its frame step. The sockets may live on
// network threads of their own (reading, WebSocket framing and writing off the
// frame thread); what the frame thread sees of a peer is the same either way.
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace zbk::server {

enum class PeerState { CONNECTING, OPEN, CLOSING, CLOSED };

class Peer {
 public:
  virtual ~Peer() = default;
  // Reads the socket's current state (never changes the server's records).
  virtual PeerState state() const = 0;
  virtual bool has_frame() const = 0;
  // The next incoming frame as UTF-8 bytes.
  virtual QByteArray take_frame() = 0;
  // True when the peer sent more than its inbound queue may hold.
  virtual bool overflowed() const = 0;
  // False when the frame did not fit the outgoing buffer and was not sent: the peer
  // no longer shares the server's state, and the hub closes it.
  virtual bool send_text(const QByteArray& utf8) = 0;
  // Bytes accepted for sending and not yet handed to the network.
  virtual qint64 bytes_to_write() const = 0;
  // A WebSocket close with code and reason (drops the TCP stream before the handshake).
  virtual void close(int code, const QString& reason) = 0;
  // Drops the TCP stream at once.
  virtual void abort() = 0;
  // The TCP peer's address (IPv4-mapped IPv6 shown as IPv4).
  virtual QString peer_address() const = 0;
  // The query of the WebSocket request URL (text after the first "?"), "" before the handshake.
  virtual QString request_query() const = 0;
};

class Listener {
 public:
  virtual ~Listener() = default;
  virtual bool listen(quint16 port, QString* error) = 0;
  virtual bool is_listening() const = 0;
  virtual quint16 port() const = 0;
  virtual bool has_pending() const = 0;
  // The next pending TCP connection as a peer whose handshake is under way.
  virtual std::unique_ptr<Peer> accept_next() = 0;
  // Drops the next pending TCP connection without any WebSocket exchange.
  virtual void refuse_next() = 0;
  virtual void close() = 0;
};

struct TransportLimits {
  static constexpr qint64 MAX_FRAME_BYTES = 65536;
  qint64 socket_buffer_bytes = 1048576;
  // The library closes with 1009 a frame larger than this as soon as its header is read,
  // and a message whose fragments grow beyond it.
  qint64 library_message_limit = MAX_FRAME_BYTES;
  int inbound_queue_frames = 256;
  // The inbound buffer of 1 MiB: two frame steps' reading of one connection.
  qint64 inbound_queue_bytes = 1048576;
  int handshake_timeout_ms = 15000;
  // Threads that carry the sockets; 0 keeps them on the thread that made the listener.
  int network_threads = 0;
};

std::unique_ptr<Listener> make_websocket_listener(const TransportLimits& limits);
// Makes the hub's listener; benchmarks hand the hub peers without a network.
using ListenerFactory = std::function<std::unique_ptr<Listener>(const TransportLimits&)>;

// Normalises an address text: IPv4-mapped IPv6 becomes plain IPv4.
QString normalise_address(const QString& address);

}  // namespace zbk::server
