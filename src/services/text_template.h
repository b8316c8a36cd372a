#pragma once
// Templates with printf-style placeholders, filled by position. Translated
// templates may change a placeholder's kind ("%d" in the source, "%s" in the
// translation), so a template is never handed to a printf-style formatter: this
// filler writes every value as plain text, whatever its placeholder says.
#include <QList>
#include <QString>
#include <QStringList>
#include <concepts>
#include <type_traits>

namespace zbk {

class TextTemplate {
 public:
  // One placeholder: "%", flags of "-+ 0#", width digits, "." and digits, then
  // one of s, d, i, f, or a second "%" (a literal percent sign, not a value).
  struct Placeholder {
    qsizetype start = 0;
    qsizetype length = 0;
    QChar conversion;
    bool takes_value() const { return conversion != QLatin1Char('%'); }
  };

  // The placeholders of `text`, in order.
  static QList<Placeholder> scan(const QString& text);
  static int value_count(const QString& text);
  // Each value placeholder takes the next value as written (flags, width and
  // precision are not applied); "%%" writes "%"; placeholders beyond the values
  // stay as written.
  static QString fill(const QString& text, const QStringList& values);

  // The same with values of any plain type: numbers in their shortest form.
  template <class... Args>
  static QString format(const QString& text, const Args&... args) {
    return fill(text, QStringList{as_text(args)...});
  }

 private:
  static QString as_text(const QString& s) { return s; }
  static QString as_text(const char* s) { return QString::fromUtf8(s); }
  template <class T>
  requires std::is_arithmetic_v<T>
  static QString as_text(T v) { return QString::number(v); }
};

}  // namespace zbk
