#pragma once
// The shared frame of the menu screens: the painted backdrop, the margins and
// body box the screen base lays out, the bottom navigation bar, pill buttons
// and the check mark. The controls live in their own files: the backdrop
// (lobby_backdrop.h), the navigation button (nav_button.h), the main menu's
// mode card (mode_card.h), the match background (gradient_bg.h) and the
// rising bubbles (ambient_bubbles.h). All static.
#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

namespace zbk::rt {
class BoxContainer;
class Canvas;
class CanvasItem;
class Node;
}  // namespace zbk::rt

namespace zbk::ui {

class IconButton;
class LobbyBackdrop;
class ModeCard;
class NavButton;
class Screen;

class LobbyStyle {
 public:
  LobbyStyle() = delete;

  using Backdrop = LobbyBackdrop;

  static constexpr QColor PLUM{0x23, 0x34, 0x65};        // panels, inactive navigation buttons
  static constexpr QColor PINK{0x69, 0x43, 0xae};        // pill buttons
  static constexpr QColor CREAM{0xff, 0xf4, 0xdd};       // titles and card icons
  static constexpr QColor PURPLE_NAV{0x76, 0x50, 0xbb};  // the active navigation button

  // The navigation entries in bar order, and their icons.
  static const QStringList& NAV_CAPTIONS();
  static const QStringList& NAV_ICONS();

  // The backdrop and margins of `screen`; returns the outer column its rows go in.
  static rt::BoxContainer* frame(Screen* screen);
  // The screen's body (a column with gap 20) in a box that shrinks it to fit.
  static rt::BoxContainer* scroll_body(Screen* screen, rt::BoxContainer* outer);
  // The screen header: back button and title.
  static void header(Screen* screen, rt::BoxContainer* outer, const QString& title);
  // The navigation bar; `selected` is the caption of the current entry, or
  // any other text ("", "Liga") for none.
  static rt::BoxContainer* bottom_nav(Screen* screen, rt::BoxContainer* outer, const QString& selected);
  // The row height of the bar: NAV_H plus the room the largest icon scale asks
  // for (at most 80 more), 8 less inside the glass bar.
  static double nav_row_height(bool glass);
  static std::unique_ptr<IconButton> pill(const QString& text, const QColor& color = PINK, int height = 66,
                                          int font_size = 24);
  static void checkmark(rt::CanvasItem& element, rt::Canvas& canvas, QPointF center, double radius);

  // What a navigation entry does; "Início" goes home, the others through the
  // shell's screen of that name. Pressing the selected entry does nothing.
  static void navigate_to(Screen* screen, const QString& caption, const QString& selected);
};

}  // namespace zbk::ui
