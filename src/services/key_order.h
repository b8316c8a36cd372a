#pragma once
// The published key order of JSON objects, which QJsonObject loses (it sorts
// its keys). Catalogue labels fall back to "the first value in the order
// written", and an item's asset slots are walked in their published order, so
// documents read with the order-preserving parser teach their order here, and
// readers ask for the keys of an object in that order.
//
// Objects are known by their content (their sorted compact text), so copies
// of a value keep the order wherever they travel. Only the objects that can
// need it are learnt: those whose values are all texts (labels) or all
// objects (asset slots). Main loop only.
#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

#include "services/ordered_json.h"

namespace zbk::key_order {

// Remembers the order of every such object in the document.
void learn(const ordered_json::Json& doc);
// Parses JSON text with its order learnt; false when it is not JSON.
bool parse(const QByteArray& text, ordered_json::Json* out);
// The keys of `o`, in published order when known, else sorted.
QStringList keys(const QJsonObject& o);
// The value as ordered JSON, each object in its known order (for writing files back).
ordered_json::Json to_ordered(const QJsonValue& v);
// Forgets everything (tests).
void clear();

}  // namespace zbk::key_order
