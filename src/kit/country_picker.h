#pragma once
// The searchable country dialog: the most common countries first, then every
// other one from A to Z, then "Outro". Typing filters the rows by name
// (accents and case folded) or by exact code; a pick closes the dialog and
// then hands the code to the caller. CountryButton shows a country's flag and
// name on a wide button (what its press does is its screen's choice).
#include <QMetaObject>
#include <QPointF>
#include <QString>
#include <functional>

#include "runtime/button.h"
#include "runtime/control.h"

namespace zbk::ui {

// One row of the picker: the flag and the name. Pointer events go on to the
// scroll area, so a drag that starts on a row scrolls the list.
class CountryPickerRow : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double MIN_HEIGHT = 68;
  // A release farther than this from its press is no pick.
  static constexpr double PICK_SLOP = 14;

  CountryPickerRow(const QString& code, const QString& name, bool current);
  QString kind() const override { return QStringLiteral("CountryPickerRow"); }

  QString code;
  QString name;  // as the lists give it, in every language
  QString folded_name;
  bool current = false;

  void gui_input(rt::InputEvent& event) override;
  void pointer_cancel() override { _pressed = false; }

 signals:
  void picked(const QString& code);

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  bool _pressed = false;
  QPointF _press_at;
};

// A wide read-only display of a country: flag, name in the interface
// language and a chevron.
class CountryButton : public rt::Button {
  Q_OBJECT

 public:
  static constexpr double MIN_HEIGHT = 76;

  explicit CountryButton(const QString& code = QString());
  QString kind() const override { return QStringLiteral("CountryButton"); }

  QString code() const { return _code; }
  void set_code(const QString& code);

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  QString _code;
  QMetaObject::Connection _language;
};

class CountryPicker {
 public:
  CountryPicker() = delete;
  using Row = CountryPickerRow;
  using CountryButton = ui::CountryButton;

  static constexpr double SEARCH_HEIGHT = 64;
  static constexpr int LIST_SPACING = 2;
  static constexpr double HEADER_HEIGHT = 40;

  // Opens the picker over `parent` with the row of `current` (any case)
  // marked; `on_pick(code)` follows a pick, after the dialog is closed.
  static rt::Control* open(rt::Node* parent, const QString& current, std::function<void(const QString&)> on_pick);

  // Lower case with the Portuguese accents taken off.
  static QString fold(const QString& text);
  // Whether a row of `code` and `name` shows for the folded query `q`.
  static bool matches(const QString& code, const QString& folded_name, const QString& q);
  // min(760, 0.58 x the viewport height): the height of the list.
  static double list_height(const rt::Node* parent);
};

}  // namespace zbk::ui
