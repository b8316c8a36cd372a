#pragma once
// What element keys need of the classes of screens and views that live above
// the services: each such class implements the small interface that fits it,
// and returns its class name from kind(). So the design layer reads their
// state without linking the match view, the match screen or the screens.
#include <QColor>
#include <QString>

namespace zbk {

// A screen element: `Screen` and its subclasses, `GameScreen` and
// `StartupScreen`. Its identity is its kind and "0", and element keys begin
// at it.
class ScreenElement {
 public:
  enum class Family { SCREEN, GAME_SCREEN, STARTUP_SCREEN };

  virtual ~ScreenElement() = default;
  virtual Family screen_family() const = 0;
  // `CustomizeScreen`: the category it shows ("dice", "piece", ...).
  virtual QString active_category() const { return QString(); }
  // `ActivityScreen`: its activity kind ("shop", "free", ...).
  virtual QString activity_kind() const { return QString(); }
  // `GameScreen`: the players of its match state, 0 while it has none.
  virtual int match_players() const { return 0; }
  // `StartupScreen`: whether it shows its loading phase.
  virtual bool shows_loading() const { return false; }
  // `Screen`: the safe padding its design gives; below 0 when it gives none.
  virtual double screen_design_padding() const { return -1; }
};

// `IconButton`: whether it draws an icon, and in which colour.
class IconElement {
 public:
  virtual ~IconElement() = default;
  virtual bool has_icon() const = 0;
  virtual QColor icon_color() const = 0;
};

// A lobby mode card or navigation button: the title or caption the
// inspector adds to its label.
class CaptionElement {
 public:
  virtual ~CaptionElement() = default;
  virtual QString caption_text() const = 0;
};

// The live-ops banner carousel: the title of the entry it shows, "" when it
// has no entries.
class BannerElement {
 public:
  virtual ~BannerElement() = default;
  virtual QString current_title() const = 0;
};

// A skin card of the customisation screen.
class SkinCardElement {
 public:
  virtual ~SkinCardElement() = default;
  // The small form of the profile screen's cards, which keeps its own height.
  virtual bool compact_profile() const = 0;
  // Lays its content out again after its height changed.
  virtual void _place() = 0;
};

// `PieceView`: identified by the piece it shows.
class PieceElement {
 public:
  virtual ~PieceElement() = default;
  virtual int piece_id() const = 0;
  // Pixels; the inspector lists the square of four radii around the piece.
  virtual double radius() const { return 0; }
};

// `PlayerCard`: identified by its seat.
class SeatElement {
 public:
  virtual ~SeatElement() = default;
  virtual int seat_arm() const = 0;
  // The card of the player on this device.
  virtual bool is_local() const { return false; }
};

}  // namespace zbk
