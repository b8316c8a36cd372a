#pragma once
// One translation catalogue: whole texts, templates matched against filled
// texts, and fragments that begin a text. Lookups never fail: a text that no
// entry covers comes back unchanged.
#include <QHash>
#include <QList>
#include <QPair>
#include <QRegularExpression>
#include <QString>
#include <vector>

namespace zbk {

class PatternTranslation {
 public:
  using Table = QList<QPair<QString, QString>>;  // source to translation, in file order

  // The automatic road empties its memo once it is this full.
  static constexpr int MEMO_LIMIT = 4000;

  void load_table(const Table& table);
  QString translate_text(const QString& src) const;
  // The automatic road (control texts on every display): memoised.
  QString translate_memo(const QString& src);

  bool has_key(const QString& key) const { return _exact.contains(key); }
  int pattern_count() const { return static_cast<int>(_patterns.size()); }
  int fragment_count() const { return static_cast<int>(_fragments.size()); }
  int memo_size() const { return static_cast<int>(_memo.size()); }

 private:
  struct Pattern {
    QRegularExpression expression;
    QString translation;
    qsizetype length = 0;  // of the expression's text: longer ones are tried first
  };
  QString _translate_pattern(const QString& src) const;

  QHash<QString, QString> _exact;
  std::vector<Pattern> _patterns;
  std::vector<QPair<QString, QString>> _fragments;
  QHash<QString, QString> _memo;
};

}  // namespace zbk
