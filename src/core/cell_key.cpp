#include "core/cell_key.h"

#include <array>

namespace zbk {

namespace {
QString make_text(int code) {
  using B = BoardDefinition;
  constexpr int HOME_BASE = CellKey::HOME_BASE, OUT_BASE = CellKey::OUT_BASE, PRISON_BASE = CellKey::PRISON_BASE;
  if (code < HOME_BASE) return B::track_key(code);
  if (code < OUT_BASE) {
    const int i = code - HOME_BASE;
    return B::home_key(i / B::HOME_LEN, i % B::HOME_LEN + 1);
  }
  if (code < PRISON_BASE) return B::outside_key(code - OUT_BASE);
  return B::prison_key(code - PRISON_BASE);
}
}  // namespace

QString CellKey::text() const {
  // Every place's text made once and shared: events and moves name places often.
  static const std::array<QString, PRISON_BASE + BoardDefinition::ARMS> texts = [] {
    std::array<QString, PRISON_BASE + BoardDefinition::ARMS> t;
    for (int i = 0; i < static_cast<int>(t.size()); ++i) t[i] = make_text(i);
    return t;
  }();
  return valid() ? texts[code] : QString();
}

}  // namespace zbk
