#pragma once
// Quick chat at the table: the picker of ready-made phrases and emoji, and
// the speech bubble a seat's emoji or phrase shows next to its avatar.
//
// The picker is a modal dialog "Dizer à mesa": phrase buttons in rows of
// three, then a virtual grid of emoji tiles; a pick closes it and reports the
// kind and id. A bubble pops, stays for a time that depends on what it shows
// (an emoji waits for its art, at most 15 s, and then stays for its
// animation, at most 12 s), fades and frees itself. Peers' texts are drawn as
// plain text, never markup.
#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>

#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/tween.h"

namespace zbk {

// A phrase on its picker button: word-wrapped, centred both ways, bold, and
// shrunk from size 18 (never below 10) until it takes at most two lines that
// fit the label's height; a third line, if even size 10 needs one, is not
// drawn.
class PhraseLabel : public rt::Label {
  Q_OBJECT

 public:
  static constexpr int START_SIZE = 18;
  static constexpr int MIN_SIZE = 10;
  static constexpr int MAX_LINES = 2;
  static constexpr int LINE_SPACING = 4;

  explicit PhraseLabel(const QString& phrase = QString());
  QString kind() const override { return QStringLiteral("PhraseLabel"); }

  // The font size for `text` in the bold font at `width` (and, when above 0,
  // within `height`); a width of 0 or less: none.
  static int fitted_size(const QString& text, double width, double height = 0);
  int font_size() const { return _size; }
  // The lines as drawn, in the label's coordinates: the block of at most two
  // lines, centred, as wide as the widest.
  QRectF text_rect() const;
  // The button gives the size; the label never asks for more.
  QSizeF minimum_size() const override { return QSizeF(0, 0); }

 protected:
  void draw(rt::Canvas& canvas) override;

 private:
  void _fit();
  int _size = START_SIZE;
};

// One emoji of the picker, 78 x 78. A built-in face animates while it is
// visible in its scroll area; a catalogue emoji is drawn still from its
// 128 px thumbnail.
class EmojiTile : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double SIDE = 78;

  explicit EmojiTile(const QString& id);
  QString kind() const override { return QStringLiteral("EmojiTile"); }

  QString emoji;
  double _t = 0.0;  // animation clock, seconds

 signals:
  void picked(const QString& id);

 protected:
  void enter_tree() override;
  void exit_tree() override;
  void process(double dt) override;
  void gui_input(rt::InputEvent& event) override;
  void draw(rt::Canvas& canvas) override;

 private:
  QMetaObject::Connection _ready;
};

// A speech bubble: a white body with the sender seat's border and a tail
// toward the avatar, holding an emoji or a text. Takes no pointer input.
class Bubble : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double EMOJI_SIDE = 96;
  static constexpr double MIN_WIDTH = 90;
  static constexpr double MAX_WIDTH = 330;
  static constexpr int TEXT_SIZE = 24;
  static constexpr double LINE_PITCH = 30;
  static constexpr double TEXT_X = 14;  // the text's inset left and right
  static constexpr double TAIL_X = 26;  // the tail's base from its near edge
  static constexpr double GAP = 18;     // between the avatar and the bubble
  static constexpr double MARGIN = 8;   // kept from the viewport's edges
  static constexpr double RADIUS = 20;
  static constexpr double BORDER = 3;
  static constexpr double POP_SECONDS = 0.18;
  static constexpr double FADE_SECONDS = 0.3;
  static constexpr double ART_WAIT_SECONDS = 15.0;
  static constexpr double MAX_PRESENTATION_SECONDS = 12.0;
  static inline const QColor INK = QColor(0x1b, 0x1b, 0x24);

  Bubble();
  QString kind() const override { return QStringLiteral("Bubble"); }

  QString text;   // the phrase or text shown (empty for an emoji)
  QString emoji;  // the emoji shown (empty for a text)
  QColor color = Qt::white;
  bool tail_left = true;
  bool tail_down = false;  // above the avatar, the tail pointing down
  double _t = 0.0;
  double waiting = 0.0;
  double shown = 0.0;
  bool presentation_started = false;
  double lifetime = 3.0;
  bool closing = false;

  QSizeF bubble_size() const;
  // Starts the fade-out and frees the bubble after it; once only.
  void close();
  // Pops in; a text bubble then runs its whole life on one tween.
  void start();

 protected:
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  void _start_presentation();
  rt::TweenRef _life;
};

class ChatUI {
 public:
  ChatUI() = delete;

  static constexpr const char* TITLE = "Dizer à mesa";
  static constexpr int PHRASE_COLUMNS = 3;
  static constexpr int PHRASE_FONT_SIZE = 18;
  static constexpr double BUBBLE_DEPTH = 3500;
  static constexpr const char* BUBBLE_SECONDS_KEY = "ui.chat.bubble_seconds";
  static constexpr double BUBBLE_SECONDS = 3.0;

  // ("phrase", the id as an integer) or ("emoji", the id as text).
  using OnPick = std::function<void(const QString& kind, const QJsonValue& id)>;

  // The picker over `parent`; the caller registers it as a popup.
  static rt::Control* open_picker(rt::Node* parent, OnPick on_pick);
  // A bubble on `layer` for the avatar at `anchor` (layer coordinates) of
  // radius `avatar_r`: kind "emoji" (id: the emoji), "text" (id: the text)
  // or anything else (id: a quick phrase id).
  static Bubble* show_bubble(rt::Control* layer, QPointF anchor, double avatar_r, const QString& kind,
                             const QString& id, const QColor& col);
  // Seconds a text bubble stays.
  static double read_seconds(const QString& text);
  // Seconds an emoji's animation runs, from its catalogue parameters.
  static double presentation_seconds(const QJsonObject& params);

  // Geometry.
  static double phrase_button_height();
  // The visible face of a phrase button of `size`: the material box stands on
  // its lip under a 1 px edge, the flat one on its 7 px lip. The phrase sits
  // inside it, 8 px from the sides and 4 px from the top and the lip.
  static QRectF phrase_face(QSizeF size);
  // Columns of the emoji grid: balanced rows of at most what fits.
  static int emoji_columns(int count, double viewport_width);
  static double emoji_list_height(double viewport_height);
  // Where a bubble of `size` goes for that avatar in a viewport of `viewport`,
  // and its side.
  struct Placement {
    QPointF position;
    bool tail_left = true;
    bool tail_down = false;
  };
  static Placement place_bubble(QPointF anchor, double avatar_r, QSizeF size, QSizeF viewport);
  // "Gargalhada" for "laugh"; the id itself when it has no label.
  static QString emoji_label(const QString& id);
};

}  // namespace zbk
