#pragma once
// The on-screen keyboard as screens see it: its height (to move fields above
// it) and a way to hide it. Desktop has none (height 0); tests set a fake height.
#include <QObject>
#include <Qt>

namespace zbk::rt {

class SoftKeyboard : public QObject {
  Q_OBJECT

 public:
  static SoftKeyboard& instance();
  // Visible height in window pixels; 0 when hidden or absent.
  int height() const;
  bool is_visible() const { return _visible; }
  // A text field took focus with these hints.
  void show(Qt::InputMethodHints hints);
  void hide();
  Qt::InputMethodHints hints() const { return _hints; }
  // Tests: pretend a keyboard of this height appears on show (-1: the platform's).
  void set_fake_height(int h);

 signals:
  void height_changed(int height);
  void visibility_changed(bool visible);

 private:
  SoftKeyboard();
  void _platform_changed();
  bool _visible = false;
  int _fake = -1;
  int _last_height = 0;
  Qt::InputMethodHints _hints = Qt::ImhNone;
};

}  // namespace zbk::rt
