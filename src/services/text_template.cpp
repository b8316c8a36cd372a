/*
 * Finds printf-style placeholders in a template and replaces them with ready-made text. scan()
 * does the parsing for both counting and filling, so the two agree on what a placeholder is.
 */
#include "services/text_template.h"

namespace zbk {

namespace {

bool is_digit(QChar c) {
  return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool is_flag(QChar c) {
  return c == QLatin1Char('-') || c == QLatin1Char('+') || c == QLatin1Char(' ') || c == QLatin1Char('0') ||
         c == QLatin1Char('#');
}

bool is_conversion(QChar c) {
  return c == QLatin1Char('s') || c == QLatin1Char('d') || c == QLatin1Char('i') || c == QLatin1Char('f') ||
         c == QLatin1Char('%');
}

// Length of the placeholder starting at `at` (a "%"), or 0 when there is none.
qsizetype placeholder_length(const QString& text, qsizetype at) {
  const qsizetype n = text.size();
  qsizetype i = at + 1;
  while (i < n && is_flag(text.at(i))) ++i;
  while (i < n && is_digit(text.at(i))) ++i;
  if (i < n && text.at(i) == QLatin1Char('.')) {
    ++i;
    while (i < n && is_digit(text.at(i))) ++i;
  }
  // A "%" without a valid ending counts as ordinary text. For "%05.2f" the flag, width and
  // precision are passed over and the length is 6.
  if (i < n && is_conversion(text.at(i))) return i + 1 - at;
  return 0;
}

}  // namespace

QList<TextTemplate::Placeholder> TextTemplate::scan(const QString& text) {
  QList<Placeholder> out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) != QLatin1Char('%')) continue;
    const qsizetype len = placeholder_length(text, i);
    if (len == 0) continue;
    out.append(Placeholder{i, len, text.at(i + len - 1)});
    // Together with the loop's own step this lands just past the placeholder, so the second "%" of
    // "%%" does not start another one.
    i += len - 1;
  }
  return out;
}

int TextTemplate::value_count(const QString& text) {
  int n = 0;
  for (const Placeholder& p : scan(text)) n += p.takes_value() ? 1 : 0;
  return n;
}

QString TextTemplate::fill(const QString& text, const QStringList& values) {
  QString out;
  out.reserve(text.size());
  qsizetype at = 0;
  int next = 0;
  for (const Placeholder& p : scan(text)) {
    out.append(QStringView(text).mid(at, p.start - at));
    if (!p.takes_value()) {
      out.append(QLatin1Char('%'));
    } else if (next < values.size()) {
      // Placeholders were located in the template beforehand, so a "%s" inside a value is written
      // as it is and takes no further value.
      out.append(values.at(next++));
    } else {
      out.append(QStringView(text).mid(p.start, p.length));
    }
    at = p.start + p.length;
  }
  out.append(QStringView(text).mid(at));
  return out;
}

}  // namespace zbk
