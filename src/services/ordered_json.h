#pragma once
// JSON whose key order is kept. QJsonObject sorts its keys, so files whose
// order matters (the settings file, a checkpoint body) are written through
// nlohmann's ordered form; these convert at the edges.
#include <QByteArray>
#include <QJsonValue>
#include <nlohmann/json.hpp>

namespace zbk::ordered_json {

using Json = nlohmann::ordered_json;

// Objects converted from QJsonObject come out in its (sorted) order.
Json from_qt(const QJsonValue& v);
QJsonValue to_qt(const Json& j);
// UTF-8 text; indent < 0: compact. Invalid UTF-8 in a text is replaced.
QByteArray dump(const Json& j, int indent = -1);

}  // namespace zbk::ordered_json
