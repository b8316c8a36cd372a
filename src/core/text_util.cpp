/*
 * Converts between UTF-16 strings and code points by walking the units and taking a high surrogate
 * followed by a low one as a single step. A lone surrogate passes through as its own value, so
 * converting there and back restores the string. Counting and cutting walk the string in place,
 * without building a list.
 */
#include "core/text_util.h"

#include <QChar>

namespace zbk::text {

QList<char32_t> to_code_points(const QString& s) {
  QList<char32_t> out;
  out.reserve(s.size());
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
      out.append(QChar::surrogateToUcs4(c, s.at(i + 1)));
      ++i;
    } else {
      out.append(c.unicode());
    }
  }
  return out;
}

QString from_code_points(const QList<char32_t>& cps) {
  QString out;
  out.reserve(cps.size());
  for (char32_t cp : cps) {
    if (QChar::requiresSurrogates(cp)) {
      out.append(QChar(QChar::highSurrogate(cp)));
      out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
      out.append(QChar(static_cast<char16_t>(cp)));
    }
  }
  return out;
}

qsizetype length(const QString& s) {
  qsizetype count = 0;
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    if (s.at(i).isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) ++i;
    ++count;
  }
  return count;
}

QString mid(const QString& s, qsizetype from, qsizetype n) {
  // A negative start counts as 0 and does not shorten n: mid(s, -2, 3) gives the first three code
  // points.
  if (from < 0) from = 0;
  qsizetype i = 0;
  qsizetype cp = 0;
  const qsizetype size = s.size();
  auto step = [&](qsizetype at) {
    if (s.at(at).isHighSurrogate() && at + 1 < size && s.at(at + 1).isLowSurrogate()) return at + 2;
    return at + 1;
  };
  while (i < size && cp < from) {
    i = step(i);
    ++cp;
  }
  const qsizetype begin = i;
  if (n < 0) return s.mid(begin);
  qsizetype taken = 0;
  while (i < size && taken < n) {
    i = step(i);
    ++taken;
  }
  return s.mid(begin, i - begin);
}

QString left(const QString& s, qsizetype n) { return mid(s, 0, n < 0 ? 0 : n); }

QList<char32_t> lower_code_points(const QList<char32_t>& cps) {
  QList<char32_t> out;
  out.reserve(cps.size());
  for (char32_t cp : cps) {
    const QString lowered = from_code_points({cp}).toLower();
    const QList<char32_t> back = to_code_points(lowered);
    // U+0130 lowers to two code points, an i and a combining dot, so it is kept; taking both would
    // shift every later position.
    out.append(back.size() == 1 ? back.first() : cp);
  }
  return out;
}

}  // namespace zbk::text
