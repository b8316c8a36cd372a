#pragma once
// The cosmetics that ship inside the app: the arm colours and their names,
// the classic board skin, the six drawn pawn styles and the classic dice.
// Every match view and source reads them; the cosmetics service answers its
// built-in lookups from here. Records are the skin dictionaries the views
// draw (colours as "#rrggbb" or "#rrggbbaa" text).
#include <QColor>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <array>

namespace zbk {

class BuiltinSkins {
 public:
  static constexpr const char* CLASSIC = "classic";
  static constexpr std::array<const char*, 4> PLAYER_COLORS{"#e53935", "#1e88e5", "#2e9d4a", "#f9c80e"};
  static constexpr std::array<const char*, 4> PLAYER_NAMES{"Vermelho", "Azul", "Verde", "Amarelo"};

  // PLAYER_COLORS at arm mod 4 (negative arms wrap the same way).
  static QColor color_of(int arm);
  static QString name_of(int arm);

  // Built-in ids in table order, "classic" first.
  static const QStringList& piece_ids();
  static const QStringList& dice_ids();
  static const QStringList& board_ids();

  // The record of a built-in id; any other id falls back to "classic", as
  // an id that cannot be shown does while no catalogue item can replace it.
  static QJsonObject piece_skin_by_id(const QString& id);
  static QJsonObject dice_skin_by_id(const QString& id);
  static QJsonObject board_skin_by_id(const QString& id);
  static bool has_piece_skin(const QString& id) { return piece_ids().contains(id); }
};

}  // namespace zbk
