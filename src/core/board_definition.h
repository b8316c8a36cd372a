#pragma once
// The one model of the cross-shaped board shared by the rules, the match state
// and the views: index arithmetic, cell kinds and capacities, place keys, and
// the board-space geometry the views place things by.
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <vector>

#include "core/board_cell.h"

namespace zbk {

class RulesConfig;

class BoardDefinition {
 public:
  static constexpr int ARMS = 4;
  static constexpr int ARM_LEN = 20;
  static constexpr int TRACK_LEN = 80;
  static constexpr int ENTRY_PROGRESS = 75;
  static constexpr int HOME_LEN = 10;
  static constexpr int REL_F10 = 10;
  static constexpr int REL_F15 = 15;
  static const std::array<const char*, 11> ROMAN;

  // Process-wide geometry, changed only through set_home_width.
  static inline double MID_W = 2.2;
  static inline double HALF = 2.2 / 2.0 + 1.0;
  static inline double EXTENT = 2.2 / 2.0 + 1.0 + 9.0;
  static constexpr double CORNER = 4.5;
  static constexpr double BASE_R = 2.5;
  static constexpr double PRISON_R = 3.45;
  static constexpr double PRISON_SPAN = 2.3;
  static constexpr double PRISON_STEP = 1.1;
  static constexpr double FINISH_MARGIN = 0.06;
  static constexpr double FINISH_BODY = 0.85;
  static constexpr double FINISH_SPREAD = 1.1;

  BoardDefinition();

  // Place keys (CellKey).
  static QString track_key(int g);
  static QString home_key(int arm, int idx);
  static QString outside_key(int arm);
  static QString prison_key(int arm);

  // Index arithmetic.
  static int global_index(int arm, int progress) {
    const int g = (arm * ARM_LEN + progress) % TRACK_LEN;
    return g < 0 ? g + TRACK_LEN : g;
  }
  static int start_global(int arm) { return arm * ARM_LEN; }
  static bool is_entry_point(int progress) {
    return progress >= ENTRY_PROGRESS && (progress - ENTRY_PROGRESS) % TRACK_LEN == 0;
  }
  static int start_owner(int g) { return (g >= 0 && g < TRACK_LEN && g % ARM_LEN == 0) ? g / ARM_LEN : -1; }

  // Geometry for the views (board space, one unit is a normal cell's side).
  static void set_home_width(double w);
  static QPointF rotate_arm(QPointF v, int arm);
  static QPointF outside_area_center(int arm);
  static double outside_area_radius() { return BASE_R; }
  static QPointF corner_dir();
  static QPointF outside_slot(int arm, int slot, int count);
  static double prison_step_angle(int count);
  static double prison_seat_radius(int count);
  static QPointF prison_slot(int arm, int slot, int count);
  static QRectF prison_area_rect(int arm);
  // Cell of finished slot s among n, in units of the spread (three a row).
  static QPointF finish_cell(int slot, int count);
  static double finish_radius(double max_r, int count = 4);
  static QPointF finish_slot(int arm, int slot, int count, double max_r);
  static QPointF stack_offset(int i, int n);

  // Every cell, arm frame by arm frame, in the order they were built.
  const std::vector<BoardCell>& cells() const { return _cells; }
  const BoardCell* cell(const QString& key) const;
  const BoardCell& track_cell(int g) const { return _cells[_track_pos[wrap(g)]]; }
  const BoardCell& home_cell(int arm, int idx) const { return _cells[_home_pos[arm * HOME_LEN + idx - 1]]; }

  int capacity_of_global(int g) const { return _track_capacity[wrap(g)]; }
  int type_of_global(int g) const { return _track_type[wrap(g)]; }

  void apply_config(const RulesConfig& rules);
  void relayout();

 private:
  static int wrap(int g) {
    const int m = g % TRACK_LEN;
    return m < 0 ? m + TRACK_LEN : m;
  }
  void build();
  void place(BoardCell& c, QPointF frame_pos, QPointF frame_size, int arm);

  std::vector<BoardCell> _cells;
  QHash<QString, int> _by_key;
  std::array<int, TRACK_LEN> _track_pos{};
  std::array<int, ARMS * HOME_LEN> _home_pos{};
  std::array<int, TRACK_LEN> _track_capacity{};
  std::array<int, TRACK_LEN> _track_type{};
  // Capacities last written, so a query of the same match rewrites nothing.
  std::array<int, 3> _applied{1, 2, 2};
};

}  // namespace zbk
