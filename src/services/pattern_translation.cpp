/*
 * Translates texts with a catalogue that load_table splits into an exact map of the keys,
 * expressions built from template keys, and fragments with a space at either end. translate_text
 * tries the exact map, then the expressions, then the trimmed, per-line and fragment forms,
 * calling itself on the shorter pieces. translate_memo keeps its results, which hold for one
 * table, so loading another empties them too.
 */
#include "services/pattern_translation.h"

#include <algorithm>

#include "services/text_template.h"

namespace zbk {

namespace {

// Puts a backslash before expression characters so that they match literally: "Won (x2)" becomes
// "Won \(x2\)".
QString escaped(QStringView literal) {
  static const QString special = QStringLiteral(".^$*+?()[]{}|\\/");
  QString out;
  out.reserve(literal.size() * 2);
  for (QChar c : literal) {
    if (special.contains(c)) out.append(QLatin1Char('\\'));
    out.append(c);
  }
  return out;
}

// The expression text of a template key, and whether it takes any value.
QString expression_text(const QString& key, bool* takes_value) {
  QString out;
  qsizetype at = 0;
  *takes_value = false;
  for (const TextTemplate::Placeholder& p : TextTemplate::scan(key)) {
    out.append(escaped(QStringView(key).mid(at, p.start - at)));
    const QChar c = p.conversion;
    if (c == QLatin1Char('%')) {
      out.append(QStringLiteral("%"));
    } else if (c == QLatin1Char('d') || c == QLatin1Char('i')) {
      out.append(QStringLiteral("(-?[0-9]+)"));
    } else if (c == QLatin1Char('f')) {
      out.append(QStringLiteral("(-?[0-9.,]+)"));
    } else {
      // Lazy, but the anchored expression stretches it as far as the text needs. The dot takes no
      // line break, so a value spanning lines does not match.
      out.append(QStringLiteral("(.+?)"));
    }
    *takes_value = *takes_value || p.takes_value();
    at = p.start + p.length;
  }
  out.append(escaped(QStringView(key).mid(at)));
  return out;
}

// Spaces, tabs, line breaks and other control characters.
bool is_blank(QChar c) {
  return c.unicode() <= 0x20;
}

}  // namespace

// For a repeated key the exact map keeps the last value, while among equal patterns or fragments
// the stable sorts leave the first one ahead.
void PatternTranslation::load_table(const Table& table) {
  _exact.clear();
  _patterns.clear();
  _fragments.clear();
  _memo.clear();
  for (const auto& [key, value] : table) {
    _exact.insert(key, value);
    if (!TextTemplate::scan(key).isEmpty()) {
      bool takes_value = false;
      const QString text = expression_text(key, &takes_value);
      QRegularExpression re(QRegularExpression::anchoredPattern(text));
      // A key whose expression does not build still works as a whole text.
      if (takes_value && re.isValid()) _patterns.push_back(Pattern{std::move(re), value, text.size()});
    } else if (key.size() >= 3 && (key.startsWith(QLatin1Char(' ')) || key.endsWith(QLatin1Char(' ')))) {
      _fragments.emplace_back(key, value);
    }
  }
  // Specific templates must come before greedy ones: "Level %d" gives an expression of 16
  // characters and "%s" one of 5, which would otherwise take "Level 3" first.
  std::stable_sort(_patterns.begin(), _patterns.end(),
                   [](const Pattern& a, const Pattern& b) { return a.length > b.length; });
  std::stable_sort(_fragments.begin(), _fragments.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

QString PatternTranslation::_translate_pattern(const QString& src) const {
  for (const Pattern& p : _patterns) {
    const QRegularExpressionMatch m = p.expression.match(src);
    if (!m.hasMatch()) continue;
    QStringList values;
    for (int i = 1; i <= m.lastCapturedIndex(); ++i) {
      const QString captured = m.captured(i);
      const auto hit = _exact.constFind(captured);
      // A captured value that is itself a whole key is translated too; others go in as they were.
      values << (hit == _exact.constEnd() ? captured : hit.value());
    }
    const QString filled = TextTemplate::fill(p.translation, values);
    // An empty result counts as no match, and the next pattern is tried.
    if (!filled.isEmpty()) return filled;
  }
  return QString();
}

QString PatternTranslation::translate_text(const QString& src) const {
  // 1. The whole text.
  const auto exact = _exact.constFind(src);
  if (exact != _exact.constEnd()) return exact.value();

  // 2. A template that matches the whole text.
  const QString by_pattern = _translate_pattern(src);
  if (!by_pattern.isEmpty()) return by_pattern;

  // 3. The text without its surrounding white space, which is put back.
  qsizetype lead = 0;
  while (lead < src.size() && is_blank(src.at(lead))) ++lead;
  qsizetype trail = 0;
  while (trail < src.size() - lead && is_blank(src.at(src.size() - 1 - trail))) ++trail;
  // An all-blank text has lead equal to its size and skips this step.
  if ((lead > 0 || trail > 0) && lead < src.size()) {
    const QString core = src.mid(lead, src.size() - lead - trail);
    const QString done = translate_text(core);
    // When the core comes back unchanged the search goes on with the untrimmed text, since a
    // fragment may begin with a space.
    if (done != core) return src.left(lead) + done + src.right(trail);
  }

  // 4. Each line by itself.
  if (src.contains(QLatin1Char('\n'))) {
    QStringList lines = src.split(QLatin1Char('\n'));
    bool changed = false;
    for (QString& line : lines) {
      if (line.isEmpty()) continue;
      const QString done = translate_text(line);
      changed = changed || done != line;
      line = done;
    }
    if (changed) return lines.join(QLatin1Char('\n'));
  }

  // 5. A fragment that begins the text, then the rest.
  for (const auto& [fragment, translation] : _fragments) {
    // Some text must remain after the fragment, so the recursion works on a shorter text and ends.
    if (src.size() <= fragment.size() || !src.startsWith(fragment)) continue;
    QString out = translation;
    // Keeps the gap when the translation dropped it: with "Round " to "Ronda", "Round 3" gives
    // "Ronda 3".
    if (fragment.endsWith(QLatin1Char(' ')) && !translation.endsWith(QLatin1Char(' '))) out.append(QLatin1Char(' '));
    return out + translate_text(src.mid(fragment.size()));
  }
  return src;
}

QString PatternTranslation::translate_memo(const QString& src) {
  if (src.isEmpty()) return src;
  const auto hit = _memo.constFind(src);
  if (hit != _memo.constEnd()) return hit.value();
  const QString out = translate_text(src);
  // Bounded by emptying it whole: control texts repeat, so it fills again fast.
  if (_memo.size() >= MEMO_LIMIT) _memo.clear();
  // Texts that came back unchanged are kept as well, which spares them the full search next time.
  _memo.insert(src, out);
  return out;
}

}  // namespace zbk
