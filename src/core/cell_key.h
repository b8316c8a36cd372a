#pragma once
// A board place as one small integer inside the rules; its text form ("T12",
// "H2_10", "OUT3", "PRISON1") is made only where a record leaves the core.
#include <QString>

#include "core/board_definition.h"

namespace zbk {

struct CellKey {
  int code = -1;

  static constexpr int HOME_BASE = BoardDefinition::TRACK_LEN;
  static constexpr int OUT_BASE = HOME_BASE + BoardDefinition::ARMS * BoardDefinition::HOME_LEN;
  static constexpr int PRISON_BASE = OUT_BASE + BoardDefinition::ARMS;

  static CellKey track(int g) { return {BoardDefinition::global_index(0, g)}; }
  static CellKey home(int arm, int idx) { return {HOME_BASE + arm * BoardDefinition::HOME_LEN + idx - 1}; }
  static CellKey outside(int arm) { return {OUT_BASE + arm}; }
  static CellKey prison(int arm) { return {PRISON_BASE + arm}; }

  bool valid() const { return code >= 0 && code < PRISON_BASE + BoardDefinition::ARMS; }
  bool is_track() const { return code >= 0 && code < HOME_BASE; }
  QString text() const;
  // The place a text names; an invalid key for any other text.
  static CellKey from_text(const QString& text);
  bool operator==(const CellKey&) const = default;
};

}  // namespace zbk
