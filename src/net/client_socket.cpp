/*
 * Opens a Qt WebSocket for a ws or wss address that names a host, and refuses any other with null
 * and an error code.
 */
#include "net/client_socket.h"

#include <QAbstractSocket>
#include <QUrl>

#include "net/qt_web_socket.h"

namespace zbk {

std::unique_ptr<ClientSocket> WebSocketFactory::open(const QString& url, int* error) {
  const QUrl u(url);
  const QString scheme = u.scheme().toLower();
  if (!u.isValid() || u.host().isEmpty() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) {
    // Callers may pass a null error pointer, so the write is guarded.
    if (error) *error = static_cast<int>(QAbstractSocket::UnsupportedSocketOperationError);
    return nullptr;
  }
  if (error) *error = 0;
  auto socket = std::make_unique<QtWebSocket>(u, QtWebSocket::Limits{BUFFER_BYTES, BUFFER_BYTES});
  socket->on_activity(activity);
  return socket;
}

}  // namespace zbk
