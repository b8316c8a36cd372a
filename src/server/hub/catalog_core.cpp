/*
 * Indexes the delivered items by id, picks the live-ops events running at a given time, and
 * chooses display text by language. A new item delivery replaces the whole index, while events
 * stay in a list, so active_of returns its matches in delivery order. The text lookup uses no
 * stored state.
 */
#include "server/hub/catalog_core.h"

#include "core/json_util.h"

namespace zbk::server {

void CatalogCore::set_items(const QJsonArray& items) {
  _items.clear();
  for (const QJsonValue& v : items) {
    const QJsonObject item = v.toObject();
    const QString id = item.value(QStringLiteral("id")).toString();
    // When two entries share an id, the later one wins.
    if (!id.isEmpty()) _items.insert(id, item);
  }
}

QJsonArray CatalogCore::active_of(const QString& kind, double now) const {
  QJsonArray out;
  for (const QJsonValue& v : _events) {
    const QJsonObject e = v.toObject();
    const QString k = json::str(e, QStringLiteral("kind"), QStringLiteral("EVENT"));
    if (k != kind) continue;
    const double start = json::real(e, QStringLiteral("start_at"));
    const double end = json::real(e, QStringLiteral("end_at"));
    // The start is inclusive and the end exclusive: an event from 100 to 200 runs at 100 but not
    // at 200. An end of 0 or less means it does not end.
    if (start <= now && (end <= 0.0 || now < end)) out.append(e);
  }
  return out;
}

QString CatalogCore::text(const QJsonValue& value, const QString& language) {
  if (value.isString()) return value.toString();
  if (!value.isObject()) return QString();
  const QJsonObject o = value.toObject();
  // Both "pt-BR" and "pt_BR" become "pt".
  const QString lang = language.section(QLatin1Char('-'), 0, 0).section(QLatin1Char('_'), 0, 0).toLower();
  for (const QString& k : {lang, QStringLiteral("pt"), QStringLiteral("en")}) {
    const QString t = o.value(k).toString();
    if (!t.isEmpty()) return t;
  }
  for (auto it = o.begin(); it != o.end(); ++it)
    if (it.value().isString() && !it.value().toString().isEmpty()) return it.value().toString();
  return QString();
}

}  // namespace zbk::server
