/*
 * Records the key order of parsed JSON objects in one process-wide table and gives it back later
 * for a QJsonObject with the same content. parse and learn fill the table through walk; keys looks
 * an object up by its compact text, and to_ordered applies keys at each nesting level. An object
 * is found only if it was learnt with exactly that content, and otherwise its keys come back
 * sorted.
 */
#include "services/key_order.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>

namespace zbk::key_order {

namespace {

// Bounded: a long run that sees many catalogues starts again rather than grow.
constexpr int LIMIT = 50000;

QHash<QByteArray, QStringList>& table() {
  static QHash<QByteArray, QStringList> t;
  return t;
}

bool worth_learning(const ordered_json::Json& o) {
  // A single key has only one possible order.
  if (o.size() < 2) return false;
  bool all_text = true, all_objects = true;
  for (const auto& [k, v] : o.items()) {
    all_text = all_text && v.is_string();
    all_objects = all_objects && v.is_object();
  }
  return all_text || all_objects;
}

void walk(const ordered_json::Json& j) {
  if (j.is_array()) {
    for (const auto& e : j) walk(e);
    return;
  }
  if (!j.is_object()) return;
  if (worth_learning(j)) {
    QStringList order;
    for (const auto& [k, v] : j.items()) order << QString::fromStdString(k);
    const QJsonObject o = ordered_json::to_qt(j).toObject();
    // Orders that are already sorted take no entry, since keys falls back to sorted: "pt","en" is
    // stored, "en","pt" is not.
    if (order != o.keys()) {
      if (table().size() >= LIMIT) table().clear();
      table().insert(QJsonDocument(o).toJson(QJsonDocument::Compact), order);
    }
  }
  for (const auto& [k, v] : j.items()) walk(v);
}

}  // namespace

void learn(const ordered_json::Json& doc) {
  walk(doc);
}

bool parse(const QByteArray& text, ordered_json::Json* out) {
  *out = ordered_json::Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
  // The parser is told not to throw, so bad text shows up here as a discarded value, which has
  // already replaced *out.
  if (out->is_discarded()) return false;
  learn(*out);
  return true;
}

QStringList keys(const QJsonObject& o) {
  if (o.size() < 2 || table().isEmpty()) return o.keys();
  const auto it = table().constFind(QJsonDocument(o).toJson(QJsonDocument::Compact));
  if (it == table().cend() || it->size() != o.size()) return o.keys();
  return *it;
}

ordered_json::Json to_ordered(const QJsonValue& v) {
  if (v.isArray()) {
    ordered_json::Json a = ordered_json::Json::array();
    for (const QJsonValue& e : v.toArray()) a.push_back(to_ordered(e));
    return a;
  }
  if (!v.isObject()) return ordered_json::from_qt(v);
  const QJsonObject o = v.toObject();
  ordered_json::Json out = ordered_json::Json::object();
  for (const QString& k : keys(o)) out[k.toStdString()] = to_ordered(o.value(k));
  return out;
}

void clear() {
  table().clear();
}

}  // namespace zbk::key_order
