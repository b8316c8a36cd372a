#pragma once
// One cell of the cross-shaped board. The rules read only the index fields,
// the kind and the capacity; the geometry is for the views.
#include <QPointF>
#include <QString>

namespace zbk {

class BoardCell {
 public:
  // Travels as an integer.
  enum Type { NORMAL = 0, START_FICHA = 1, FICHA_10 = 2, FICHA_15 = 3, HOME_PATH = 4, HOME = 5 };

  QString id;
  int player_relative_index = -1;
  int global_path_index = -1;
  int type = NORMAL;
  int owner = -1;
  int visual_arm = -1;
  QPointF position{0.0, 0.0};
  QPointF size{1.0, 1.0};
  double rotation = 0.0;
  int capacity = 1;
  QString next_cell;
  QString previous_cell;
  QString label;

  // Safe cells of the track: no capture happens there.
  static bool is_ficha_type(int t) { return t == START_FICHA || t == FICHA_10 || t == FICHA_15; }
  bool is_ficha() const { return is_ficha_type(type); }
  static QString type_name(int t);
};

}  // namespace zbk
