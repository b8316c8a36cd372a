#pragma once
// Multi-line text that wraps and grows with its content between a least and a
// greatest number of lines. Enter submits unless Shift is held (a line break).
#include <vector>

#include "runtime/text_input.h"

namespace zbk::rt {

class TextEdit : public TextInput {
  Q_OBJECT

 public:
  TextEdit();
  QString kind() const override { return QStringLiteral("TextEdit"); }
  int min_lines() const { return _min_lines; }
  int max_lines() const { return _max_lines; }
  void set_line_limits(int min_lines, int max_lines);
  bool enter_submits() const { return _enter_submits; }
  void set_enter_submits(bool s) { _enter_submits = s; }
  int visual_line_count() const;
  QSizeF minimum_size() const override;
  // How far the lines are scrolled up: past the greatest height, the view
  // follows the caret as it moves (never as it is drawn).
  double scroll() const { return _scroll_y; }

 protected:
  void draw(Canvas& canvas) override;
  int index_at(QPointF local) const override;
  QRectF caret_rect_at(int index, double preedit_advance) const override;
  void edit_changed() override { _follow_caret(); }
  void enter_pressed(Qt::KeyboardModifiers mods) override;
  bool move_vertical(int dir, bool extend) override;
  void line_home_end(bool end, bool extend) override;

 private:
  struct VLine {
    int start, length;
  };
  std::vector<VLine> _lines(double width) const;
  int _line_of(const std::vector<VLine>& lines, int index) const;
  double _x_of(const VLine& l, int index) const;
  int _index_in_line(const VLine& l, double x) const;
  double _inner_width() const;
  void _follow_caret();
  int _min_lines = 1;
  int _max_lines = 5;
  bool _enter_submits = true;
  double _scroll_y = 0;
};

}  // namespace zbk::rt
