#pragma once
// Mints social-login tickets the way the web back end does, with an HMAC of
// its own (built on the plain hash), so the server's check is tested against
// an independent signer.
#include <QCryptographicHash>
#include <QJsonObject>

#include "core/json_util.h"

namespace zbk::test {

inline QByteArray hmac_sha256(const QByteArray& key_in, const QByteArray& msg) {
  QByteArray key = key_in;
  if (key.size() > 64) key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
  key = key.leftJustified(64, '\0');
  QByteArray ipad(64, 0x36), opad(64, 0x5c);
  for (int i = 0; i < 64; ++i) {
    ipad[i] = static_cast<char>(ipad[i] ^ key[i]);
    opad[i] = static_cast<char>(opad[i] ^ key[i]);
  }
  const QByteArray inner = QCryptographicHash::hash(ipad + msg, QCryptographicHash::Sha256);
  return QCryptographicHash::hash(opad + inner, QCryptographicHash::Sha256);
}

inline QString mint_ticket(const QJsonObject& claim, const QByteArray& key) {
  const QByteArray payload = json::compact(claim).toBase64();
  return QString::fromLatin1(payload + "." + hmac_sha256(key, payload).toHex());
}

inline QJsonObject claim_for(const QString& player_id, double exp, const QString& jti = QString(32, 'j'),
                             const QString& identity = QString(64, 'i')) {
  return QJsonObject{{"aud", "zbk-game"},    {"player_id", player_id}, {"exp", exp},
                     {"provider", "google"}, {"identity", identity},   {"jti", jti},
                     {"name", "Maria Silva"}};
}

}  // namespace zbk::test
