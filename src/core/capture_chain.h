#pragma once
// Counts the captures one side makes within a turn, fed every animated rule
// event of a match, and recognises revenge (taking a piece of the side that
// last took one of yours). Each capture that extends or starts a chain yields
// its combo feedback event and, through voice_line, its announcer line.
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <array>

#include "core/rules_event.h"

namespace zbk {

class CaptureChain {
 public:
  static const std::array<const char*, 4> LINES;

  // {"arm", "count", "combo", "revenge"} for a capture that counts; {} otherwise.
  QJsonObject consume(const RulesEvent& event);
  // The announcer event of the n-th capture of a chain; "" for none.
  static QString voice_line(int n, bool revenge = false, const QString& after_max = QStringLiteral("REPEAT_MAX"));

  int arm = -1;
  int count = 0;
  QSet<int> victims;
  QHash<int, int> last_captor;  // side -> the side that last captured one of its pieces
};

}  // namespace zbk
