#pragma once
// A row of children that wraps: each child keeps its minimum size and goes on
// the current line while it fits, else starts the next one. Lines are
// aligned as a group. The height it asks for follows the width it was given.
#include "runtime/container.h"

namespace zbk::rt {

class FlowContainer : public Container {
  Q_OBJECT

 public:
  enum class Alignment { BEGIN, CENTER, END };
  QString kind() const override { return QStringLiteral("FlowContainer"); }

  int h_separation() const { return theme_constant(QStringLiteral("h_separation"), 4); }
  int v_separation() const { return theme_constant(QStringLiteral("v_separation"), 4); }
  void set_separation(int h, int v);
  void set_alignment(Alignment a);
  Alignment alignment() const { return _align; }

  QSizeF minimum_size() const override;
  void layout_children() override;

 private:
  struct Line {
    std::vector<Control*> kids;
    double width = 0;
    double height = 0;
  };
  // The lines at `width`; a child wider than it gets a line of its own.
  std::vector<Line> lines(double width) const;
  Alignment _align = Alignment::BEGIN;
  double _laid_height = -1;
};

}  // namespace zbk::rt
