#pragma once
// Social sign-in tickets: base64(claim JSON) "." hex(HMAC-SHA256(base64 text, key)),
// minted by the web back end and checked here before an account is linked.
#include <QJsonObject>
#include <QString>

namespace zbk::server {

struct SocialTicketClaim {
  QString provider;
  QString identity;
  QString jti;
  QString name;
  QString photo;
  QString player_id;
  qint64 exp = 0;
  bool valid() const { return !provider.isEmpty(); }
};

class SocialTicket {
 public:
  static constexpr int MAX_TICKET_CHARS = 4096;
  static constexpr int MIN_KEY_CHARS = 16;
  static constexpr qint64 MAX_LIFETIME_S = 300;
  // The claim when every check passes; an invalid claim otherwise.
  static SocialTicketClaim verify(const QString& ticket, const QString& key, const QString& player_id, double now);
  // Byte comparison whose time does not depend on where the texts differ.
  static bool equal_constant_time(const QByteArray& a, const QByteArray& b);
};

}  // namespace zbk::server
