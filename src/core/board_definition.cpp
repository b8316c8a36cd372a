/*
 * Lays out the cross-shaped board and answers geometry questions about it. One generator walks the
 * four arm frames in a fixed order: construction uses it to create the cells and fill the lookup
 * tables, and a relayout uses it again to move those same cells. Shapes are described once, in the
 * frame of arm 0, and turned by quarter turns for the other arms. The home width is process-wide
 * state, so after changing it each existing board needs relayout before its cells match the static
 * geometry queries.
 */
#include "core/board_definition.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/rules_config.h"

namespace zbk {

const std::array<const char*, 11> BoardDefinition::ROMAN = {"",   "I",   "II",   "III", "IV", "V",
                                                            "VI", "VII", "VIII", "IX",  "X"};

BoardDefinition::BoardDefinition() {
  build();
}

QString BoardDefinition::track_key(int g) {
  return QStringLiteral("T%1").arg(wrap(g));
}
QString BoardDefinition::home_key(int arm, int idx) {
  return QStringLiteral("H%1_%2").arg(arm).arg(idx);
}
QString BoardDefinition::outside_key(int arm) {
  return QStringLiteral("OUT%1").arg(arm);
}
QString BoardDefinition::prison_key(int arm) {
  return QStringLiteral("PRISON%1").arg(arm);
}

// Half the home width plus one track column gives HALF, and nine more rows give EXTENT: 2.2 yields
// 2.1 and 11.1. Cells already placed keep their old positions until relayout runs.
void BoardDefinition::set_home_width(double w) {
  if (!std::isfinite(w)) w = 2.2;  // a damaged setting must not poison every geometry query
  MID_W = std::clamp(w, 1.4, 2.8);
  HALF = MID_W / 2.0 + 1.0;
  EXTENT = HALF + 9.0;
}

QPointF BoardDefinition::rotate_arm(QPointF v, int arm) {
  // The double modulo brings negative arms into 0 to 3, so -1 turns like 3. Each turn maps (x, y)
  // to (-y, x), which avoids trigonometric rounding.
  const int turns = ((arm % 4) + 4) % 4;
  for (int i = 0; i < turns; ++i) v = QPointF(-v.y(), v.x());
  return v;
}

QPointF BoardDefinition::outside_area_center(int arm) {
  return rotate_arm(QPointF(-(HALF + CORNER), HALF + CORNER), arm);
}

QPointF BoardDefinition::corner_dir() {
  return QPointF(-std::numbers::sqrt2 / 2.0, std::numbers::sqrt2 / 2.0);
}

QPointF BoardDefinition::outside_slot(int arm, int slot, int count) {
  constexpr double r = 1.25;
  constexpr double a = 0.75 * r;
  static const QPointF three[] = {{0.0, -r}, {-0.87 * r, 0.5 * r}, {0.87 * r, 0.5 * r}};
  static const QPointF four[] = {{-a, -a}, {a, -a}, {-a, a}, {a, a}};
  // Up to three seats form a triangle, more form a square. A slot beyond the pattern wraps round,
  // so with four seats slot 4 shares the place of slot 0.
  const QPointF* offsets = count <= 3 ? three : four;
  const int n = count <= 3 ? 3 : 4;
  const int i = ((slot % n) + n) % n;
  return outside_area_center(arm) + rotate_arm(offsets[i], arm);
}

double BoardDefinition::prison_step_angle(int count) {
  // Seats keep their normal spacing until the row would exceed the span: eight seats still use 1.1
  // / 3.45, about 0.319 radians, while nine shrink to 2.3 / 8 = 0.2875. Counting at least two
  // seats avoids dividing by zero.
  return std::min(PRISON_STEP / PRISON_R, PRISON_SPAN / (std::max(count, 2) - 1));
}

double BoardDefinition::prison_seat_radius(int count) {
  // Half the arc between neighbouring seats, capped at 0.5; with nine seats it is about 0.496.
  return std::min(0.5, prison_step_angle(count) * PRISON_R * 0.5);
}

namespace {
double corner_angle() {
  return std::atan2(BoardDefinition::corner_dir().y(), BoardDefinition::corner_dir().x());
}
QPointF unit(double theta) {
  return QPointF(std::cos(theta), std::sin(theta));
}
}  // namespace

QPointF BoardDefinition::prison_slot(int arm, int slot, int count) {
  // Centres the row on the corner diagonal: three seats sit at -1, 0 and +1 steps, two at -0.5 and
  // +0.5.
  const double theta = corner_angle() + prison_step_angle(count) * (slot - (std::max(count, 1) - 1) / 2.0);
  return outside_area_center(arm) + rotate_arm(unit(theta) * PRISON_R, arm);
}

QRectF BoardDefinition::prison_area_rect(int arm) {
  const QPointF c = outside_area_center(arm);
  // Starts inverted so that the first sampled point sets all four sides. The points are nine
  // angles across the full span on an inner and an outer radius, so the box doesn't depend on how
  // many seats are taken.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const double rho : {PRISON_R - 0.55, PRISON_R + 0.55}) {
    for (int i = 0; i <= 8; ++i) {
      const double theta = corner_angle() + (-PRISON_SPAN / 2.0 + i * PRISON_SPAN / 8.0);
      const QPointF p = c + rotate_arm(unit(theta) * rho, arm);
      x0 = std::min(x0, p.x());
      y0 = std::min(y0, p.y());
      x1 = std::max(x1, p.x());
      y1 = std::max(y1, p.y());
    }
  }
  return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

QPointF BoardDefinition::finish_cell(int slot, int count) {
  const int row = slot / 3;
  // A short last row is centred by its own length: with four pieces, slots 0 to 2 get x = -1, 0, 1
  // and slot 3 gets (0, -1).
  const int in_row = std::min(3, count - 3 * row);
  return QPointF(slot % 3 - (in_row - 1) / 2.0, -row);
}

double BoardDefinition::finish_radius(double max_r, int count) {
  const double w = MID_W / 2.0;
  const int n = std::max(count, 1);
  double worst = -1e300;
  for (int s = 0; s < n; ++s) {
    const QPointF fc = finish_cell(s, n);
    // Finds the piece closest to the diagonal sides of the arm's home triangle; both a sideways
    // offset and a deeper row bring a piece nearer to them.
    worst = std::max(worst, std::abs(fc.x()) - fc.y());
  }
  constexpr double k = 1.0 + std::numbers::sqrt2;
  // Solves for the radius at which that piece, with its margin, just touches the diagonal; k joins
  // the outer edge's share (1) to the diagonal's (sqrt 2). For width 2.2 and four pieces, worst is
  // 1 and fit is about 0.303.
  const double fit = (w - FINISH_MARGIN * k) / (FINISH_BODY * k + FINISH_SPREAD * worst);
  // The floor of 0.08 wins even over a smaller fit or max_r, so the radius stays positive.
  return std::clamp(std::min(max_r, fit), 0.08, 0.6);
}

QPointF BoardDefinition::finish_slot(int arm, int slot, int count, double max_r) {
  const int n = std::max(count, 1);
  const double r = finish_radius(max_r, n);
  const double w = MID_W / 2.0;
  // The first row rests against the outer edge, and later rows step towards the board centre. The
  // spacing scales with the same radius that finish_radius solved for, so the two formulas must
  // change together.
  const QPointF local =
      finish_cell(((slot % n) + n) % n, n) * (FINISH_SPREAD * r) + QPointF(0.0, w - FINISH_MARGIN - FINISH_BODY * r);
  return rotate_arm(local, arm);
}

QPointF BoardDefinition::stack_offset(int i, int n) {
  if (n <= 1) return QPointF(0.0, 0.0);
  // Offsets are symmetric about the cell centre: two pieces get k = -0.5 and +0.5, that is
  // (-0.176, 0.066) and (0.176, -0.066).
  const double k = i - (n - 1) / 2.0;
  return QPointF(k * 0.352, k * -0.132);
}

const BoardCell* BoardDefinition::cell(const QString& key) const {
  const auto it = _by_key.constFind(key);
  // Points into the board's own vector, so later edits by relayout and apply_config show through
  // it. An unknown key gives nullptr.
  return it == _by_key.constEnd() ? nullptr : &_cells[*it];
}

void BoardDefinition::place(BoardCell& c, QPointF frame_pos, QPointF frame_size, int arm) {
  c.position = rotate_arm(frame_pos, arm);
  // Odd arms lie sideways, so width and height swap; size is therefore already in board axes, and
  // rotation holds the quarter turns in radians.
  c.size = (arm % 2 == 0) ? frame_size : QPointF(frame_size.y(), frame_size.x());
  c.rotation = arm * std::numbers::pi / 2.0;
  c.visual_arm = arm;
}

namespace {
// One entry of an arm frame's layout: either a track cell (owner, r) or a home cell (arm, idx).
struct Slot {
  bool home;
  int owner;
  // Steps from the owner's start cell (0 to 19) on the track, or the place on the home path (1 to
  // 10).
  int index;
  QPointF pos;
  QPointF size;
};

// Emits 30 slots per arm frame. relayout matches cells to slots purely by this order, so it must
// not depend on the width or on anything else that changes between calls.
template <typename F>
void for_each_slot(F&& f) {
  using B = BoardDefinition;
  const double mid = B::MID_W;
  const double lx = -(mid / 2.0 + 0.5);
  const double rx = mid / 2.0 + 0.5;
  auto row = [](int d) { return B::HALF - 0.5 + (d - 1); };
  for (int a = 0; a < B::ARMS; ++a) {
    // An arm's frame also holds the previous arm's last stretch: frame 0 carries owner 0's steps 0
    // to 5 and owner 3's steps 6 to 19.
    const int p = (a + 3) % 4;
    for (int d = 1; d <= 6; ++d) f(a, Slot{false, a, 6 - d, {lx, row(d)}, {1, 1}});
    for (int d = 7; d <= 10; ++d) f(a, Slot{false, p, 26 - d, {lx, row(d)}, {1, 1}});
    // Starts at row 2 because the corner cell at row 1 is the previous arm's step 5, which that
    // arm's own frame emits.
    for (int d = 2; d <= 10; ++d) f(a, Slot{false, p, d + 4, {rx, row(d)}, {1, 1}});
    f(a, Slot{false, p, B::REL_F15, {0.0, row(10)}, {mid, 1}});
    for (int idx = 1; idx <= 9; ++idx) f(a, Slot{true, a, idx, {0.0, row(10 - idx)}, {mid, 1}});
    f(a, Slot{true, a, B::HOME_LEN, {0.0, mid / 3.0 + 0.1}, {0.6 * mid, 0.4 * mid}});
  }
}
}  // namespace

void BoardDefinition::build() {
  _cells.clear();
  _cells.reserve(TRACK_LEN + ARMS * HOME_LEN);
  for_each_slot([this](int arm, const Slot& s) {
    BoardCell c;
    c.owner = s.owner;
    if (s.home) {
      c.id = home_key(s.owner, s.index);
      c.player_relative_index = s.index;
      c.type = s.index == HOME_LEN ? BoardCell::HOME : BoardCell::HOME_PATH;
      // Stays 0, since apply_config visits track cells alone; capacity doesn't decide landings on
      // the home path.
      c.capacity = 0;
      c.label = QString::fromLatin1(ROMAN[s.index]);
      // The path branches off the track at progress 75: for arm 1 that is (20 + 75) % 80, so H1_1
      // follows T15.
      c.previous_cell =
          s.index == 1 ? track_key(global_index(s.owner, ENTRY_PROGRESS)) : home_key(s.owner, s.index - 1);
      c.next_cell = s.index < HOME_LEN ? home_key(s.owner, s.index + 1) : QString();
      _home_pos[s.owner * HOME_LEN + s.index - 1] = static_cast<int>(_cells.size());
    } else {
      const int g = s.owner * ARM_LEN + s.index;
      c.id = track_key(g);
      c.player_relative_index = s.index;
      c.global_path_index = g;
      if (s.index == 0) {
        c.type = BoardCell::START_FICHA;
        c.capacity = 2;
      } else if (s.index == REL_F10) {
        c.type = BoardCell::FICHA_10;
        c.capacity = 2;
        c.label = QStringLiteral("F");
      } else if (s.index == REL_F15) {
        c.type = BoardCell::FICHA_15;
        c.capacity = 2;
        c.label = QStringLiteral("FICHA");
      } else {
        c.label = QString::number(s.index);
      }
      // track_key wraps, which closes the ring: T79 leads to T0 and T0 leads back to T79.
      c.next_cell = track_key(g + 1);
      c.previous_cell = track_key(g - 1);
      _track_pos[g] = static_cast<int>(_cells.size());
      _track_capacity[g] = c.capacity;
      _track_type[g] = c.type;
    }
    place(c, s.pos, s.size, arm);
    // The current size is the index the cell is about to get, so this and the position tables must
    // be filled before push_back, and the id read before the move.
    _by_key.insert(c.id, static_cast<int>(_cells.size()));
    _cells.push_back(std::move(c));
  });
}

void BoardDefinition::relayout() {
  size_t i = 0;
  // Rewrites geometry alone; ids, links, kinds and configured capacities survive.
  for_each_slot([this, &i](int arm, const Slot& s) { place(_cells[i++], s.pos, s.size, arm); });
}

void BoardDefinition::apply_config(const RulesConfig& rules) {
  const std::array<int, 3> want{rules.normal_capacity, rules.ficha_capacity, rules.start_capacity};
  // The initial value of _applied equals the capacities build() writes (1, 2, 2), so a new board
  // with those rules skips the loop.
  if (want == _applied) return;
  _applied = want;
  for (int g = 0; g < TRACK_LEN; ++g) {
    BoardCell& c = _cells[_track_pos[g]];
    switch (c.type) {
      case BoardCell::START_FICHA:
        c.capacity = rules.start_capacity;
        break;
      case BoardCell::FICHA_10:
      case BoardCell::FICHA_15:
        c.capacity = rules.ficha_capacity;
        break;
      default:
        c.capacity = rules.normal_capacity;
        break;
    }
    // The flat table answers capacity_of_global and must stay equal to the cell's own field.
    _track_capacity[g] = c.capacity;
  }
}

}  // namespace zbk
