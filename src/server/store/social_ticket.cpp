/*
 * Checks a signed ticket and turns it into a claim a caller can act on. The checks run in order:
 * size and shape, then the HMAC over the payload text, and only then base64 decoding, JSON parsing
 * and the fields themselves, so unsigned content is never parsed. Any failure returns the same
 * empty claim, which valid() reports as false, without saying which check refused it.
 */
#include "server/store/social_ticket.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>

#include "core/json_util.h"
#include "core/text_util.h"

namespace zbk::server {

// Differences are gathered with OR, so one differing bit anywhere leaves diff nonzero while the
// loop still covers the full length. Only unequal lengths return early.
bool SocialTicket::equal_constant_time(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

SocialTicketClaim SocialTicket::verify(const QString& ticket, const QString& key, const QString& player_id,
                                       double now) {
  const SocialTicketClaim none;
  if (text::length(key) < MIN_KEY_CHARS || text::length(ticket) > MAX_TICKET_CHARS) return none;
  if (ticket.count(QLatin1Char('.')) != 1) return none;
  const qsizetype dot = ticket.indexOf(QLatin1Char('.'));
  const QString payload = ticket.left(dot);
  const QString signature = ticket.mid(dot + 1);
  // SHA-256 gives 32 bytes, hence 64 hex digits; either letter case is accepted.
  if (signature.size() != 64) return none;
  for (const QChar ch : signature) {
    if (!ch.isDigit() && !(ch >= QLatin1Char('a') && ch <= QLatin1Char('f')) &&
        !(ch >= QLatin1Char('A') && ch <= QLatin1Char('F')))
      return none;
  }
  // The MAC covers the base64 text as received, not the decoded JSON, so key order and spacing
  // inside the claim do not matter.
  const QByteArray expected =
      QMessageAuthenticationCode::hash(payload.toUtf8(), key.toUtf8(), QCryptographicHash::Sha256);
  if (!equal_constant_time(expected, QByteArray::fromHex(signature.toLatin1()))) return none;

  // Without the abort flag, Qt would skip illegal characters and decode the rest.
  const auto decoded = QByteArray::fromBase64Encoding(payload.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return none;
  QJsonObject claim;
  if (!json::parse_object(*decoded, &claim)) return none;

  if (claim.value(QStringLiteral("aud")).toString() != QStringLiteral("zbk-game")) return none;
  if (player_id.isEmpty() || claim.value(QStringLiteral("player_id")).toString() != player_id) return none;
  const QJsonValue exp_v = claim.value(QStringLiteral("exp"));
  if (!exp_v.isDouble()) return none;
  const double exp = exp_v.toDouble();
  // With now = 1000, an exp of 1001 to 1300 passes, while 1000 and 1301 are refused.
  if (!(exp > now && exp <= now + MAX_LIFETIME_S)) return none;
  const QString provider = claim.value(QStringLiteral("provider")).toString();
  if (provider != QStringLiteral("google") && provider != QStringLiteral("facebook") &&
      provider != QStringLiteral("email"))
    return none;
  const QString identity = claim.value(QStringLiteral("identity")).toString();
  const QString jti = claim.value(QStringLiteral("jti")).toString();
  if (text::length(identity) != 64 || text::length(jti) != 32) return none;

  SocialTicketClaim out;
  out.provider = provider;
  out.identity = identity;
  out.jti = jti;
  out.name = claim.value(QStringLiteral("name")).toString();
  out.photo = claim.value(QStringLiteral("photo")).toString();
  out.player_id = player_id;
  out.exp = static_cast<qint64>(exp);
  return out;
}

}  // namespace zbk::server
