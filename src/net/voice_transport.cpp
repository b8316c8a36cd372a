/*
 * Holds the process-wide voice factory pointer and opens relay sockets for addresses that use wss
 * and name a host.
 */
#include "net/voice_transport.h"

#include "net/qt_web_socket.h"

namespace zbk {

namespace {
VoiceTransportFactory* g_factory = nullptr;
}  // namespace

VoiceTransportFactory* VoiceTransportFactory::instance() {
  return g_factory;
}

void VoiceTransportFactory::set_instance(VoiceTransportFactory* factory) {
  // The pointer is borrowed: nothing here deletes it, so the factory must outlive its use.
  g_factory = factory;
}

std::unique_ptr<VoiceTransport> WebSocketVoiceFactory::open(const QUrl& url) {
  if (!url.isValid() || url.host().isEmpty() || url.scheme() != QLatin1String("wss")) return nullptr;
  return std::make_unique<QtWebSocket>(url, QtWebSocket::Limits{INBOUND_BYTES, OUTBOUND_BYTES}, _ssl);
}

}  // namespace zbk
