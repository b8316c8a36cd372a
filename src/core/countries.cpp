/*
 * Turns country codes into names in the interface language. The Portuguese table decides which
 * codes are known and serves as the fallback; French names come from a JSON file read on first
 * use, and other languages ask Qt. The French state is shared by the whole process and guarded by
 * its mutex.
 */
#include "core/countries.h"

#include <QFile>
#include <QHash>
#include <QJsonObject>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include "core/json_util.h"
#include "core/table_services.h"

namespace zbk {

namespace {

// Built once from the full list. Lookups pass upper-case codes, so the rows must hold theirs in
// upper case.
const QHash<QString, QString>& portuguese_names() {
  static const QHash<QString, QString> names = [] {
    QHash<QString, QString> out;
    for (const Countries::Row& r : Countries::all()) out.insert(r.code(), r.name());
    return out;
  }();
  return names;
}

struct FrenchNames {
  QMutex mutex;
  QString path = QString::fromLatin1(Countries::FRENCH_NAMES_FILE);
  bool loaded = false;
  QHash<QString, QString> names;
};

FrenchNames& french() {
  static FrenchNames f;
  return f;
}

QString french_name(const QString& code) {
  FrenchNames& f = french();
  QMutexLocker lock(&f.mutex);
  if (!f.loaded) {
    // Set before the file is opened, so a missing or malformed file is tried once and not on every
    // lookup.
    f.loaded = true;
    QFile file(f.path);
    QJsonObject o;
    if (file.open(QIODevice::ReadOnly) && json::parse_object(file.readAll(), &o)) {
      for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
        if (it.value().isString()) f.names.insert(it.key().toUpper(), it.value().toString());
      }
    }
  }
  return f.names.value(code);
}

// Reduces a language tag to its first part: "pt-BR" and "PT_br" both give "pt".
QString base_language(const QString& lang) {
  return lang.trimmed().toLower().replace(QLatin1Char('-'), QLatin1Char('_')).section(QLatin1Char('_'), 0, 0);
}

}  // namespace

const QList<Countries::Row>& Countries::all() {
  static const QList<Row> rows = [] {
    QList<Row> out;
    out.reserve(FIRST.size() + OTHERS.size());
    for (const Row& r : FIRST) out.append(r);
    for (const Row& r : OTHERS) out.append(r);
    return out;
  }();
  return rows;
}

bool Countries::has(const QString& code) {
  return portuguese_names().contains(code.toUpper());
}

QString Countries::platform_name(const QString& code, const QString& language) {
  const QLocale::Territory territory = QLocale::codeToTerritory(code.toUpper());
  if (territory == QLocale::AnyTerritory) return {};
  const QString lang = base_language(language);
  // Qt names territories in English, and natively in each locale that exists.
  if (lang == QLatin1String("en")) return QLocale::territoryToString(territory);
  const QLocale::Language language_id = QLocale::codeToLanguage(lang);
  if (language_id == QLocale::AnyLanguage) return {};
  const QLocale locale(language_id, territory);
  // Qt substitutes another locale when it has no data for the pair. German with Japan could become
  // German with Germany, and the native name would then be that of the wrong country.
  if (locale.language() != language_id || locale.territory() != territory) return {};
  return locale.nativeTerritoryName();
}

QString Countries::name_of(const QString& code) {
  const QString upper = code.toUpper();
  const QString lang = base_language(TableServices::current().interface_language());
  const auto& pt = portuguese_names();
  const auto it = pt.constFind(upper);
  if (lang == QLatin1String("fr")) {
    const QString fr = french_name(upper);
    if (!fr.isEmpty()) return fr;
  }
  if (!lang.isEmpty() && lang != QLatin1String("pt") && it != pt.constEnd()) {
    // Only codes in the Portuguese table get here. A result equal to the code itself is no name,
    // so the Portuguese one is used instead.
    const QString platform = platform_name(upper, lang);
    if (!platform.isEmpty() && platform != upper) return platform;
  }
  if (it != pt.constEnd()) return it.value();
  if (upper.isEmpty() || upper == QLatin1String(UNKNOWN.code_text)) return UNKNOWN.name();
  return upper;
}

// Reads nothing itself: the next French lookup loads the new file. Path, flag and names change
// under one lock, so no reader sees the old names with the new path.
void Countries::use_french_names_file(const QString& path) {
  FrenchNames& f = french();
  QMutexLocker lock(&f.mutex);
  f.path = path;
  f.loaded = false;
  f.names.clear();
}

}  // namespace zbk
