#include "net/voice_transport.h"

#include <QAbstractSocket>
#include <QWebSocket>

namespace zbk {

namespace {

class WebSocketVoice final : public VoiceTransport {
 public:
  WebSocketVoice(const QUrl& url, const std::optional<QSslConfiguration>& ssl) : _ws(new QWebSocket()) {
    _ws->setReadBufferSize(WebSocketVoiceFactory::INBOUND_BYTES);
    _ws->setMaxAllowedIncomingMessageSize(WebSocketVoiceFactory::INBOUND_BYTES);
    _ws->setMaxAllowedIncomingFrameSize(WebSocketVoiceFactory::INBOUND_BYTES);
    if (ssl) _ws->setSslConfiguration(*ssl);
    // Signals only record; the voice reads everything in its frame step.
    QObject::connect(_ws, &QWebSocket::connected, _ws, [this] { _opened = true; });
    QObject::connect(_ws, &QWebSocket::textMessageReceived, _ws,
                     [this](const QString& text) { _frames.append(text.toUtf8()); });
    QObject::connect(_ws, &QWebSocket::disconnected, _ws, [this] { _closed = true; });
    QObject::connect(_ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), _ws,
                     [this](QAbstractSocket::SocketError) {
                       if (!_opened || _ws->state() == QAbstractSocket::UnconnectedState) _closed = true;
                     });
    _ws->open(url);
  }
  ~WebSocketVoice() override {
    QObject::disconnect(_ws, nullptr, nullptr, nullptr);
    _ws->abort();
    _ws->deleteLater();
  }

  State state() const override {
    if (_closed) return State::CLOSED;
    return _opened ? State::OPEN : State::CONNECTING;
  }
  bool send_text(const QByteArray& utf8) override {
    if (!_opened || _closed || utf8.size() > WebSocketVoiceFactory::OUTBOUND_BYTES) return false;
    return _ws->sendTextMessage(QString::fromUtf8(utf8)) == utf8.size();
  }
  QList<QByteArray> take_frames() override {
    QList<QByteArray> out;
    out.swap(_frames);
    return out;
  }
  qint64 bytes_to_write() const override {
    // What the socket under the WebSocket still holds.
    return _opened && !_closed ? _ws->bytesToWrite() : 0;
  }
  void ping() override {
    if (_opened && !_closed) _ws->ping();
  }
  void close() override {
    if (!_closed) _ws->close();
    _closed = true;
  }

 private:
  QWebSocket* _ws;
  bool _opened = false;
  bool _closed = false;
  QList<QByteArray> _frames;
};

}  // namespace

namespace {
VoiceTransportFactory* g_factory = nullptr;
}  // namespace

VoiceTransportFactory* VoiceTransportFactory::instance() {
  return g_factory;
}

void VoiceTransportFactory::set_instance(VoiceTransportFactory* factory) {
  g_factory = factory;
}

std::unique_ptr<VoiceTransport> WebSocketVoiceFactory::open(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("wss")) return nullptr;
  return std::make_unique<WebSocketVoice>(url, _ssl);
}

}  // namespace zbk
