/*
 * Converts place codes to text and back through two tables built on first use. The reverse table
 * is filled from the forward one, so both directions agree for every valid code.
 */
#include "core/cell_key.h"

#include <QHash>
#include <array>

namespace zbk {

namespace {
QString make_text(int code) {
  using B = BoardDefinition;
  constexpr int HOME_BASE = CellKey::HOME_BASE, OUT_BASE = CellKey::OUT_BASE, PRISON_BASE = CellKey::PRISON_BASE;
  // Codes are consecutive ranges tested in ascending order: track 0 to 79, home 80 to 119, outside
  // 120 to 123, prison 124 to 127.
  if (code < HOME_BASE) return B::track_key(code);
  if (code < OUT_BASE) {
    // Code 95 gives i = 15, hence arm 1, index 6: "H1_6".
    const int i = code - HOME_BASE;
    return B::home_key(i / B::HOME_LEN, i % B::HOME_LEN + 1);
  }
  if (code < PRISON_BASE) return B::outside_key(code - OUT_BASE);
  return B::prison_key(code - PRISON_BASE);
}

using Texts = std::array<QString, CellKey::PRISON_BASE + BoardDefinition::ARMS>;

// Every place's text made once and shared: events and moves name places often.
const Texts& texts() {
  static const Texts t = [] {
    Texts out;
    for (int i = 0; i < static_cast<int>(out.size()); ++i) out[i] = make_text(i);
    return out;
  }();
  return t;
}
}  // namespace

QString CellKey::text() const {
  return valid() ? texts()[code] : QString();
}

CellKey CellKey::from_text(const QString& text) {
  static const QHash<QString, int> codes = [] {
    QHash<QString, int> h;
    for (int i = 0; i < static_cast<int>(texts().size()); ++i) h.insert(texts()[i], i);
    return h;
  }();
  // Matching is exact, so "T80" is invalid even though track index 80 wraps elsewhere.
  return {codes.value(text, -1)};
}

}  // namespace zbk
