/*
 * Maps a cell kind, carried as a plain integer, to the spelling of its enumerator; a value outside
 * the six kinds gives a null string.
 */
#include "core/board_cell.h"

namespace zbk {

QString BoardCell::type_name(int t) {
  switch (t) {
    case NORMAL:
      return QStringLiteral("NORMAL");
    case START_FICHA:
      return QStringLiteral("START_FICHA");
    case FICHA_10:
      return QStringLiteral("FICHA_10");
    case FICHA_15:
      return QStringLiteral("FICHA_15");
    case HOME_PATH:
      return QStringLiteral("HOME_PATH");
    case HOME:
      return QStringLiteral("HOME");
  }
  return QString();
}

}  // namespace zbk
