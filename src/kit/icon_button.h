#pragma once
// The button behind every kit button, the tab strip's tabs and the roll
// button: a push button that adds a vector icon beside or instead of its text,
// a font size that shrinks (down to 14) until the shown text fits, an optional
// breathing pulse and a thin gloss line on the flat look. It draws through the
// design layer's wrappers, so its parts can be overridden and inspected.
#include <QColor>
#include <QFont>
#include <QMetaObject>
#include <optional>

#include "runtime/button.h"
#include "services/design_subjects.h"

namespace zbk::ui {

class IconButton : public rt::Button, public IconElement {
  Q_OBJECT

 public:
  // The middle of capital letters above the baseline, as a fraction of the ascent.
  static constexpr double CAP_MIDDLE = 0.29;
  static constexpr int MIN_FIT_FONT_SIZE = 14;
  static constexpr const char* ICON_PREFIX = "      ";  // room for the icon left of the text

  explicit IconButton(const QString& text = QString());
  ~IconButton() override;
  QString kind() const override { return QStringLiteral("IconButton"); }
  QStringList theme_kinds() const override { return {kind(), QStringLiteral("Button")}; }

  QString icon_name() const { return _icon_name; }
  bool has_icon() const override { return !_icon_name.isEmpty(); }
  void set_icon_name(const QString& name) {
    _icon_name = name;
    queue_redraw();
  }
  QColor icon_color() const override { return _icon_color; }
  void set_icon_color(const QColor& c) {
    _icon_color = c;
    queue_redraw();
  }
  bool pulse() const { return _pulse; }
  // Breathes the scale while enabled; switching it off puts the scale back to 1.
  void set_pulse(bool on);
  bool gloss() const { return _gloss; }
  void set_gloss(bool on) {
    _gloss = on;
    queue_redraw();
  }
  // The font size taken on entering the tree: the upper bound of every fit.
  int base_font_size() const { return _base_font_size; }
  // A new upper bound (a layout's font scale), fitted again at once.
  void set_base_font_size(int size);
  double pulse_phase() const { return _phase; }

  // Fits the font size to the shown text (only inside the tree).
  void _fit_text();

  // Where the icon goes and how big it is, in the button's own pixels.
  double icon_size() const;
  double icon_center_x() const;
  double icon_center_y(const std::optional<QFont>& font, int font_size) const;

  void process(double dt) override;

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  double _padding() const;
  QString _shown_trimmed() const { return shown_text(text()).trimmed(); }

  QString _icon_name;
  QColor _icon_color = Qt::white;
  bool _pulse = false;
  bool _gloss = false;
  int _base_font_size = 20;
  bool _base_taken = false;
  double _phase = 0;
  QMetaObject::Connection _language;
  QMetaObject::Connection _first_fit;
};

}  // namespace zbk::ui
