/*
 * Finds a table code by pattern, trying marked links before loose runs of five characters.
 */
#include "core/invite_code.h"

#include <QRegularExpression>

#include "core/text_util.h"

namespace zbk {

QString InviteCode::extract(const QString& text) {
  static const QRegularExpression re(
      QStringLiteral("(?:JOIN/|MESA/|MESA=|MESA:\\s*|--JOIN=)([A-Z0-9]{5})(?![A-Z0-9])"));
  // Upper-casing the whole text lets the capitals-only pattern match any case.
  const QRegularExpressionMatch m = re.match(text.toUpper());
  return m.hasMatch() ? m.captured(1) : QString();
}

QString InviteCode::from_text(const QString& text) {
  const QString linked = extract(text);
  if (!linked.isEmpty()) return linked;
  QString t = text.trimmed();
  // Only a text that is nothing but five characters is upper-cased, so "k7pqr" works while
  // lower-case words in a sentence are not taken for codes.
  if (text::length(t) == 5) t = t.toUpper();
  // Lower-case letters count as neighbours too, so a word is never cut into a code.
  static const QRegularExpression run(QStringLiteral("(?<![A-Za-z0-9])([A-HJ-NP-Z2-9]{5})(?![A-Za-z0-9])"));
  static const QRegularExpression digit(QStringLiteral("[2-9]"));
  QString first;
  for (auto it = run.globalMatch(t); it.hasNext();) {
    const QString code = it.next().captured(1);
    // A digit marks a likelier code: in "MESAS K7PQR" the second run wins, and MESAS would be
    // returned only if no run had a digit.
    if (code.contains(digit)) return code;
    if (first.isEmpty()) first = code;
  }
  return first;
}

}  // namespace zbk
