#pragma once
// Every message a connection received, for tests that ask what came.
#include <QJsonObject>
#include <QList>
#include <QString>

namespace zbk::test {

struct MessageInbox {
  int count(const QString& type) const {
    int n = 0;
    for (const QJsonObject& m : inbox) n += m.value("type").toString() == type;
    return n;
  }
  // The newest message of that type; {} when none came.
  QJsonObject last(const QString& type) const {
    for (auto it = inbox.crbegin(); it != inbox.crend(); ++it)
      if (it->value("type").toString() == type) return *it;
    return {};
  }

  QList<QJsonObject> inbox;
};

}  // namespace zbk::test
