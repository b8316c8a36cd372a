#pragma once
// Children in rows of a fixed number of columns: each column as wide and each row
// as tall as its largest child.
#include <algorithm>
#include <vector>

#include "runtime/container.h"

namespace zbk::rt {

class GridContainer : public Container {
  Q_OBJECT

 public:
  QString kind() const override { return QStringLiteral("GridContainer"); }
  int columns() const { return _columns; }
  void set_columns(int c) {
    _columns = std::max(1, c);
    update_minimum_size();
  }
  QSizeF minimum_size() const override;
  void layout_children() override;

 private:
  void measure(std::vector<double>& cols, std::vector<double>& rows) const;
  int _columns = 1;
};

}  // namespace zbk::rt
