#pragma once
// The large animated cards of the main menu: a glowing, pulsing tile of the
// card's colour over frosted glass, with a light sweep, a play badge, art
// (four dice and the player count, an icon, or a configured design image)
// and the title and subtitle. It redraws at most 30 times a second while it
// is visible; its clock starts from its title's hash so cards pulse out of
// step. A press pops it.
#include <QColor>
#include <QString>

#include "runtime/base_button.h"
#include "runtime/tween.h"
#include "services/design_subjects.h"

namespace zbk::ui {

class FrostedGlass;

class ModeCard : public rt::BaseButton, public CaptionElement {
  Q_OBJECT

 public:
  static constexpr int HALO = 12;  // the margin round the card body that the glow uses
  static constexpr double REDRAW_INTERVAL = 1.0 / 30.0;
  static constexpr double POP_SCALE = 0.94;

  ModeCard(const QString& title = QString(), const QString& subtitle = QString(), int players = 0);
  QString kind() const override { return QStringLiteral("ModeCard"); }
  QString caption_text() const override { return title; }

  QString title;
  QString subtitle;
  int players = 0;  // 0: not a player-count card
  QString icon_name = QStringLiteral("people");
  QColor color{0xf4, 0xab, 0x27};

  // Seconds on the animation clock.
  double clock() const { return _clock; }
  // The clock's start for a title: (djb2 hash mod 997) / 160 seconds.
  static double clock_start(const QString& title);

  // The design element ("mode" and the player count unless set) and the key
  // of one of its options ("design.menu_<element>.<option>").
  QString element() const;
  QString option_key(const QString& option) const;

  // What the next draw pass shows.
  struct Look {
    QString role;
    QColor tone;
    QString title;
    int title_size = 30;
    double padding = 16;
    bool art_image = false;  // a configured design image stands for the art
    bool dice = false;
    bool number = false;
  };
  Look look() const;

  bool popping() const { return _pop && _pop->is_running(); }
  FrostedGlass* glass() const { return _glass; }

  void process(double dt) override;

 protected:
  void enter_tree() override;
  void draw(rt::Canvas& canvas) override;

 private:
  void _pop_now();
  void _place_glass();
  bool _art_image_drawn(rt::Canvas* canvas, const QRectF& square);

  double _clock = 0;
  double _since_draw = 0;
  rt::TweenRef _pop;
  FrostedGlass* _glass = nullptr;
};

}  // namespace zbk::ui
