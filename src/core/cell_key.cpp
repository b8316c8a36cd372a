#include "core/cell_key.h"

namespace zbk {

QString CellKey::text() const {
  using B = BoardDefinition;
  if (code < 0) return QString();
  if (code < HOME_BASE) return B::track_key(code);
  if (code < OUT_BASE) {
    const int i = code - HOME_BASE;
    return B::home_key(i / B::HOME_LEN, i % B::HOME_LEN + 1);
  }
  if (code < PRISON_BASE) return B::outside_key(code - OUT_BASE);
  if (code < PRISON_BASE + B::ARMS) return B::prison_key(code - PRISON_BASE);
  return QString();
}

}  // namespace zbk
