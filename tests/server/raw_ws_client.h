#pragma once
// A bare WebSocket client on a POSIX socket, for tests that need a peer which
// stops reading (the Qt client always drains its socket).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QRandomGenerator>
#include <cerrno>
#include <functional>

namespace zbk::test {

class RawWsClient {
 public:
  // `pump` runs while waiting, so an in-process server can answer.
  RawWsClient(quint16 port, int rcvbuf, const std::function<void()>& pump) : _pump(pump) {
    _fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    write_all(
        "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    // Read the handshake answer only (up to the blank line).
    QByteArray head;
    for (int i = 0; i < 2000 && !head.contains("\r\n\r\n"); ++i) {
      char ch;
      const ssize_t r = ::recv(_fd, &ch, 1, 0);
      if (r == 1)
        head.append(ch);
      else
        _pump();
    }
    upgraded = head.startsWith("HTTP/1.1 101");
  }
  ~RawWsClient() { ::close(_fd); }

  void send_text(const QByteArray& payload) { send_frame(0x1, true, payload); }

  // One masked frame; `declared` (when set) is the length its header announces, so a
  // frame can stop short of its payload.
  void send_frame(int opcode, bool fin, const QByteArray& payload, qint64 declared = -1) {
    QByteArray f;
    f.append(char((fin ? 0x80 : 0x00) | (opcode & 0x0f)));
    const quint64 n = declared >= 0 ? static_cast<quint64>(declared) : static_cast<quint64>(payload.size());
    if (n < 126) {
      f.append(char(0x80 | n));
    } else if (n < 65536) {
      f.append(char(0x80 | 126));
      f.append(char((n >> 8) & 0xff));
      f.append(char(n & 0xff));
    } else {
      f.append(char(0x80 | 127));
      for (int i = 7; i >= 0; --i) f.append(char((n >> (8 * i)) & 0xff));
    }
    const quint32 mask = QRandomGenerator::global()->generate();
    char m[4] = {char(mask >> 24), char(mask >> 16), char(mask >> 8), char(mask)};
    f.append(m, 4);
    for (qsizetype i = 0; i < payload.size(); ++i) f.append(char(payload[i] ^ m[i % 4]));
    write_all(f);
  }

  // Reads everything now available; false when the peer has closed the stream.
  bool drain(QByteArray* into) {
    char buf[65536];
    while (true) {
      const ssize_t r = ::recv(_fd, buf, sizeof buf, 0);
      if (r > 0) {
        into->append(buf, r);
        continue;
      }
      if (r == 0) return false;
      return errno == EAGAIN || errno == EWOULDBLOCK;
    }
  }

  // Finds the first close frame in server bytes: its code and reason.
  static bool find_close(const QByteArray& bytes, int* code, QByteArray* reason) {
    qsizetype i = 0;
    while (i + 2 <= bytes.size()) {
      const int op = bytes[i] & 0x0f;
      quint64 len = static_cast<unsigned char>(bytes[i + 1]) & 0x7f;
      qsizetype h = 2;
      if (len == 126) {
        if (i + 4 > bytes.size()) return false;
        len = (quint64(static_cast<unsigned char>(bytes[i + 2])) << 8) | static_cast<unsigned char>(bytes[i + 3]);
        h = 4;
      } else if (len == 127) {
        if (i + 10 > bytes.size()) return false;
        len = 0;
        for (int k = 0; k < 8; ++k) len = (len << 8) | static_cast<unsigned char>(bytes[i + 2 + k]);
        h = 10;
      }
      if (i + h + static_cast<qsizetype>(len) > bytes.size()) return false;
      if (op == 0x8 && len >= 2) {
        *code = (static_cast<unsigned char>(bytes[i + h]) << 8) | static_cast<unsigned char>(bytes[i + h + 1]);
        *reason = bytes.mid(i + h + 2, static_cast<qsizetype>(len) - 2);
        return true;
      }
      i += h + static_cast<qsizetype>(len);
    }
    return false;
  }

  bool upgraded = false;

 private:
  void write_all(const QByteArray& data) {
    qsizetype off = 0;
    while (off < data.size()) {
      const ssize_t w = ::send(_fd, data.constData() + off, static_cast<size_t>(data.size() - off), MSG_NOSIGNAL);
      if (w > 0) {
        off += w;
      } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        _pump();
      } else {
        return;
      }
    }
  }

  int _fd = -1;
  std::function<void()> _pump;
};

}  // namespace zbk::test
