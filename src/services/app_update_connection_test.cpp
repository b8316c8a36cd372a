// The connection test of AppUpdate: the configured address, the web back end,
// and each game address on a socket of its own, one line each. It never
// touches the client connection and never stops early.
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkReply>

#include "protocol/messages.h"
#include "services/app_update.h"
#include "services/client_socket.h"
#include "services/player_connection.h"
#include "services/settings.h"
#include "services/web_backend.h"

namespace zbk {

namespace {

constexpr int CONTENT_TIMEOUT_MS = 12000;
// The timeout text in _game_line() spells out these 12 s, so both must change together.
constexpr double GAME_WAIT_S = 12.0;

// The text after "//", up to the path.
QString host_part(const QString& address) {
  const qsizetype at = address.indexOf(QLatin1String("//"));
  const QString rest = at < 0 ? address : address.mid(at + 2);
  return rest.section(QLatin1Char('/'), 0, 0);
}

QString content_failure(const WebReply& r) {
  // Checked first because Qt also sets an error code for HTTP failures: a 404 should read as "HTTP
  // 404", not as a number from the default branch.
  if (r.status > 0 && r.status != 200) return QStringLiteral("resposta HTTP %1").arg(r.status);
  if (r.timed_out || r.error == QNetworkReply::TimeoutError) return QStringLiteral("sem resposta (timeout)");
  switch (r.error) {
    case QNetworkReply::HostNotFoundError:
      return QStringLiteral("não encontra o endereço (DNS)");
    case QNetworkReply::ConnectionRefusedError:
      return QStringLiteral("não consegue ligar");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
      return QStringLiteral("erro de ligação");
    case QNetworkReply::SslHandshakeFailedError:
      return QStringLiteral("erro de certificado (TLS)");
    case QNetworkReply::RemoteHostClosedError:
      return QStringLiteral("sem resposta");
    default:
      return QStringLiteral("falhou (%1)").arg(r.error);
  }
}

}  // namespace

rt::Task<void> AppUpdate::connection_test(LineFn on_line) {
  // Capturing on_line by reference works because the parameter lives in the coroutine frame,
  // across every co_await.
  const auto line = [&on_line](const QString& text, bool ok) {
    if (on_line) on_line(text, ok);
  };
  Settings* s = _options.settings ? _options.settings : Settings::instance();
  const QString server =
      s ? s->get_value(QStringLiteral("server_url"), QString::fromLatin1(Settings::DEFAULT_SERVER_URL)).toString()
        : QString::fromLatin1(Settings::DEFAULT_SERVER_URL);
  line(QStringLiteral("Servidor configurado: %1").arg(server), true);

  const QString base = _content_base();
  if (!base.isEmpty()) {
    QString version = _options.app_version;
    if (version.isEmpty() && _options.net) version = _options.net->app_version();
    QElapsedTimer took;
    took.start();
    const WebReply r =
        co_await _get(base + QLatin1String(WebBackend::APP_PATH) + QLatin1String("?v=") + version, CONTENT_TIMEOUT_MS);
    // Both are needed: a reply can carry status 200 and still break off with a network error.
    const bool ok = r.error == 0 && r.status == 200;
    const QString result = ok ? QStringLiteral("OK %1 ms").arg(took.elapsed()) : content_failure(r);
    line(QStringLiteral("Conteúdo (HTTPS %1): %2").arg(host_part(base), result), ok);
  }

  // The fallback is tried only beside the default address; a server set by hand is tested alone.
  QStringList addresses{server};
  if (server == QLatin1String(Settings::DEFAULT_SERVER_URL))
    addresses << QString::fromLatin1(Settings::FALLBACK_SERVER_URL);
  for (const QString& address : addresses) {
    const QString result = co_await _game_line(address);
    _account_log(QStringLiteral("NET test %1 -> %2").arg(address, result));
    // The verdict is read from the text, so the success line in _game_line() must go on starting
    // with "LIGA".
    line(QStringLiteral("Jogo %1: %2").arg(host_part(address), result), result.startsWith(QLatin1String("LIGA")));
  }
}

// Opens a separate socket and checks its state once per frame until it opens, closes or the wait
// runs out. The result is the finished text for the player.
rt::Task<QString> AppUpdate::_game_line(QString address) {
  int error = 0;
  SocketFactory* sockets = _socket_factory();
  // Without a factory the socket stays null and the line shows error 0.
  std::unique_ptr<ClientSocket> socket = sockets ? sockets->open(address, &error) : nullptr;
  if (!socket) co_return QStringLiteral("erro ao abrir (%1)").arg(error);
  QElapsedTimer took;
  took.start();
  const double since = _frame_s();
  // Stands unless the loop sees the socket open or close.
  QString result = QStringLiteral("sem resposta em 12 s");
  while (_frame_s() - since < GAME_WAIT_S) {
    if (socket->state() == ClientSocket::State::OPEN) {
      // The ping's answer is not awaited: the time shown is how long the connection took to open,
      // to the nearest frame.
      socket->send_text(
          QJsonDocument(QJsonObject{{protocol::field::TYPE, "ping"}, {"t", 0}}).toJson(QJsonDocument::Compact));
      result = QStringLiteral("LIGA (%1 ms)").arg(took.elapsed());
      break;
    }
    if (socket->state() == ClientSocket::State::CLOSED) {
      result = QStringLiteral("fechou (código %1 %2)").arg(socket->close_code()).arg(socket->close_reason());
      break;
    }
    co_await rt::next_frame();
  }
  // The socket is released before returning, so the next address is tested with this one gone.
  socket.reset();
  co_return result;
}

}  // namespace zbk
