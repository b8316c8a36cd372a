/*
 * Answers whether this build knows given feature tokens and whether one version reaches another.
 * Token queries go through a hash set built once from the constant list, while list() keeps the
 * declared order. Both supports_all overloads stop at the first unknown token.
 */
#include "core/capabilities.h"

#include <QSet>
#include <QVariant>

namespace zbk {

namespace {

// Leading decimal digits of one version part; "3-beta" reads 3, "x" reads 0.
qint64 part_number(const QStringList& parts, int i) {
  // A missing part counts as 0, so "1.2" equals "1.2.0".
  if (i >= parts.size()) return 0;
  const QString p = parts.at(i).trimmed();
  qint64 n = 0;
  for (QChar c : p) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) break;
    if (n > 100000000000000000LL) break;  // keeps absurd parts from overflowing
    n = n * 10 + (c.unicode() - '0');
  }
  return n;
}

const QSet<QString>& token_set() {
  // Built on first use; initialisation of a function-local static is thread-safe.
  static const QSet<QString> set = [] {
    QSet<QString> s;
    for (const char* t : Capabilities::LIST) s.insert(QString::fromLatin1(t));
    return s;
  }();
  return set;
}

}  // namespace

QStringList Capabilities::list() {
  QStringList out;
  out.reserve(static_cast<qsizetype>(LIST.size()));
  for (const char* t : LIST) out << QString::fromLatin1(t);
  return out;
}

bool Capabilities::has(const QString& token) {
  return token_set().contains(token);
}

bool Capabilities::supports_all(const QStringList& required) {
  for (const QString& t : required) {
    if (!has(t)) return false;
  }
  return true;
}

bool Capabilities::supports_all(const QJsonArray& required) {
  for (const QJsonValue& v : required) {
    // A number is compared by its text, and an element with no text form becomes an empty string,
    // which is no token, so the check fails.
    if (!has(v.isString() ? v.toString() : v.toVariant().toString())) return false;
  }
  return true;
}

bool Capabilities::version_at_least(const QString& v, const QString& min_v) {
  if (min_v.isEmpty()) return true;
  const QStringList a = v.split(QLatin1Char('.'));
  const QStringList b = min_v.split(QLatin1Char('.'));
  for (int i = 0; i < 3; ++i) {
    const qint64 x = part_number(a, i);
    const qint64 y = part_number(b, i);
    // The first differing part decides, numerically: 1.10 passes a minimum of 1.9 because 10 > 9.
    if (x != y) return x > y;
  }
  return true;
}

}  // namespace zbk
