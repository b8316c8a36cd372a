#pragma once
// The hub's transport without a network, for the server benchmarks: the bench pushes frames into
// a peer and reads what the hub sent it; the listener hands the hub the peers the bench queued.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "server/hub/transport.h"

namespace zbk::bench {

class BenchPeer final : public server::Peer {
 public:
  server::PeerState state() const override { return _state; }
  bool has_frame() const override { return !frames.empty(); }
  QByteArray take_frame() override {
    QByteArray f = frames.front();
    frames.pop_front();
    return f;
  }
  bool overflowed() const override { return false; }
  bool send_text(const QByteArray& utf8) override {
    if (keep_texts) texts.push_back(utf8);  // shares the bytes: checked after the timed part
    if (watch_welcome && utf8.contains("\"type\":\"welcome\"")) welcomed = true;
    ++sent;
    return true;
  }
  qint64 bytes_to_write() const override { return 0; }
  void close(int, const QString&) override { _state = server::PeerState::CLOSED; }
  void abort() override { _state = server::PeerState::CLOSED; }
  QString peer_address() const override { return QStringLiteral("127.0.0.1"); }
  QString request_query() const override { return QString(); }

  std::deque<QByteArray> frames;
  bool keep_texts = false;
  std::vector<QByteArray> texts;
  bool watch_welcome = false;
  bool welcomed = false;
  int64_t sent = 0;

 private:
  server::PeerState _state = server::PeerState::OPEN;
};

class BenchListener final : public server::Listener {
 public:
  bool listen(quint16, QString*) override { return true; }
  bool is_listening() const override { return true; }
  quint16 port() const override { return 1; }
  bool has_pending() const override { return !pending.empty(); }
  std::unique_ptr<server::Peer> accept_next() override {
    std::unique_ptr<server::Peer> p = std::move(pending.front());
    pending.pop_front();
    return p;
  }
  void refuse_next() override { pending.pop_front(); }
  void close() override {}

  std::deque<std::unique_ptr<server::Peer>> pending;
};

}  // namespace zbk::bench
