#pragma once
// A loopback HTTP server that answers every request with one fixed status and
// body, and keeps the requests it saw (request line and headers). For code
// that fetches a file over HTTP; it listens on 127.0.0.1 only.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace zbk::testing {

class HttpStandIn : public QObject {
 public:
  struct Request {
    QByteArray line;  // "GET /path HTTP/1.1"
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const {
      for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
      return QByteArray();
    }
  };

  HttpStandIn() {
    _server.listen(QHostAddress::LocalHost, 0);
    connect(&_server, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = _server.nextPendingConnection()) {
        auto* buffer = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, [s, buffer] {
          delete buffer;
          s->deleteLater();
        });
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
          buffer->append(s->readAll());
          const qsizetype end = buffer->indexOf("\r\n\r\n");
          if (end < 0) return;
          Request r;
          const QList<QByteArray> lines = buffer->left(end).split('\n');
          r.line = lines.value(0).trimmed();
          for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0) r.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
          }
          requests.append(r);
          buffer->clear();
          s->write("HTTP/1.1 " + QByteArray::number(status) +
                   " X\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
          s->disconnectFromHost();
        });
      }
    });
  }

  quint16 port() const { return _server.serverPort(); }
  QByteArray base() const { return "http://127.0.0.1:" + QByteArray::number(port()); }

  int status = 200;
  QByteArray body;
  QList<Request> requests;

 private:
  QTcpServer _server;
};

}  // namespace zbk::testing
