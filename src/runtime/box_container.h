#pragma once
// A row or a column of children in order, spaced by the theme's separation, sized
// by their size flags and stretch ratios and aligned as a group.
#include "runtime/container.h"

namespace zbk::rt {

class BoxContainer : public Container {
  Q_OBJECT

 public:
  enum class Alignment { BEGIN, CENTER, END };
  explicit BoxContainer(bool vertical) : _vertical(vertical) {}
  QString kind() const override {
    return _vertical ? QStringLiteral("VBoxContainer") : QStringLiteral("HBoxContainer");
  }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("BoxContainer")}; }
  bool vertical() const { return _vertical; }
  Alignment alignment() const { return _align; }
  void set_alignment(Alignment a) {
    _align = a;
    update_minimum_size();
  }
  int separation() const { return theme_constant(QStringLiteral("separation"), 4); }
  void set_separation(int s) { add_theme_constant_override(QStringLiteral("separation"), s); }
  QSizeF minimum_size() const override;
  void layout_children() override;

 private:
  bool _vertical;
  Alignment _align = Alignment::BEGIN;
};

}  // namespace zbk::rt
