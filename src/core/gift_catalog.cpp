/*
 * Offers gifts from two sources, the compiled-in LIST and the catalogue items that TableServices
 * reports, as one record type with the single cost PRICE. Lookup by id tries the built-ins before
 * the catalogue, and cost_of rests on that lookup, while bot_gift_id draws from the list of
 * available gifts. Nothing is cached: lookups and lists go to the current TableServices.
 */
#include "core/gift_catalog.h"

#include <QRandomGenerator>

#include "core/json_util.h"
#include "core/table_services.h"

namespace zbk {

namespace {

const QString GIFT_SLOT = QStringLiteral("gift");
const QString GIFT_CATEGORY = QStringLiteral("GIFT");

GiftCatalog::Gift built_in(const GiftCatalog::BuiltIn& b) {
  return {QString::fromLatin1(b.id), QString::fromUtf8(b.name), GiftCatalog::PRICE};
}

GiftCatalog::Gift from_item(const TableServices& s, const QJsonObject& item) {
  return {json::str(item, "id"), s.item_name(item), GiftCatalog::PRICE};
}

}  // namespace

QJsonObject GiftCatalog::Gift::to_dict() const {
  if (is_empty()) return {};
  return QJsonObject{{"id", id}, {"name", name}, {"cost", static_cast<qint64>(cost)}};
}

GiftCatalog::Gift GiftCatalog::get_gift(const QString& id) {
  if (id.isEmpty()) return {};
  const TableServices& s = TableServices::current();
  for (const BuiltIn& b : LIST) {
    // A built-in that is not visible does not end the search; the same id may still match a
    // catalogue item below.
    if (id == QLatin1String(b.id) && s.native_visible(GIFT_SLOT, id)) return built_in(b);
  }
  const QJsonObject item = s.catalog_item(id, GIFT_CATEGORY);
  if (item.isEmpty()) return {};
  Gift g = from_item(s, item);
  // The record keeps the id asked for, so a found item cannot look empty when its own "id" is
  // missing.
  g.id = id;
  return g;
}

QList<GiftCatalog::Gift> GiftCatalog::available() {
  const TableServices& s = TableServices::current();
  QList<Gift> out;
  for (const BuiltIn& b : LIST) {
    if (s.native_visible(GIFT_SLOT, QString::fromLatin1(b.id))) out.append(built_in(b));
  }
  for (const QJsonObject& item : s.owned_items(GIFT_CATEGORY)) {
    Gift g = from_item(s, item);
    // An item without a text id would give a gift nobody could look up.
    if (!g.is_empty()) out.append(g);
  }
  return out;
}

int64_t GiftCatalog::cost_of(const QString& id) {
  const Gift g = get_gift(id);
  return g.is_empty() ? -1 : g.cost;
}

QString GiftCatalog::bot_gift_id(QRandomGenerator& rng) {
  const QList<Gift> gifts = available();
  if (gifts.isEmpty()) return {};
  // bounded(n) yields 0 to n-1, so the list must not be empty here.
  return gifts.at(rng.bounded(static_cast<int>(gifts.size()))).id;
}

}  // namespace zbk
