/*
 * Turns a stream of rule events into capture chains. The object remembers the current side, its
 * count and victims, and who last captured from whom, so events must arrive in order and go
 * through one instance for the whole match.
 */
#include "core/capture_chain.h"

#include <algorithm>

namespace zbk {

const std::array<const char*, 4> CaptureChain::LINES = {"CAPTURE", "MULTI_CAPTURE_2", "MULTI_CAPTURE_3",
                                                        "MULTI_CAPTURE_4"};

QJsonObject CaptureChain::consume(const RulesEvent& event) {
  // A new match or turn starts counting afresh; only a new match forgets who took whose.
  if (event.type == EventType::MATCH_STARTED || event.type == EventType::TURN_STARTED) {
    arm = event.arm;
    count = 0;
    victims.clear();
    if (event.type == EventType::MATCH_STARTED) last_captor.clear();
    return {};
  }
  if (event.type != EventType::CAPTURE) return {};
  const int actor = event.arm;
  const int victim = event.piece;
  const int owner = event.owner;
  if (actor < 0 || victim < 0) return {};

  const int streak = event.streak;
  // A positive streak is taken as the count itself, so replayed events are dropped and gaps are
  // accepted. Without one, the count is kept here, and a repeated victim or a change of side is
  // detected by hand.
  if (streak > 0) {
    // The rules number the captures of a turn: a number already seen was counted.
    if (streak <= count) return {};
    arm = actor;
    count = streak;
  } else {
    if (actor != arm) {
      arm = actor;
      count = 0;
      victims.clear();
    }
    if (victims.contains(victim)) return {};
    ++count;
  }
  victims.insert(victim);

  // After side 2 takes a piece of side 0, last_captor[0] is 2, so side 0 taking from side 2 is
  // revenge. That entry stays until another side captures from 0 or a match starts.
  const bool revenge = owner >= 0 && last_captor.value(actor, -1) == owner;
  if (owner >= 0) last_captor.insert(owner, actor);
  // The name stops at 4 while count goes on: a fifth capture reports 5 with CAPTURE_COMBO_4.
  const QString combo = count >= 2 ? QStringLiteral("CAPTURE_COMBO_%1").arg(std::min(count, 4)) : QString();
  return {{"arm", actor}, {"count", count}, {"combo", combo}, {"revenge", revenge}};
}

QString CaptureChain::voice_line(int n, bool revenge, const QString& after_max) {
  if (n <= 0) return {};
  // Revenge changes the line of a first capture only; from the second on, the chain length
  // decides.
  if (n == 1 && revenge) return QStringLiteral("REVENGE");
  if (n > 4 && after_max == QLatin1String("SILENT")) return {};
  return QString::fromLatin1(LINES[static_cast<size_t>(std::min(n, 4) - 1)]);
}

}  // namespace zbk
