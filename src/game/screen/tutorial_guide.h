#pragma once
// The rules tutorial laid over the match screen: fifteen lessons played one
// after another on a tutorial source. Each lesson sets up a position, forces
// its dice and runs its steps: cards that explain a rule, then roll, move and
// wait steps that dim the screen around one hole, point an arrow at it, say
// in a hint what to tap and let touches through only where the step allows.
//
// Steps advance only while the screen is idle (nothing playing, queued or
// awaited), so a step never ends in the middle of an animation. The step
// logic is in tutorial_guide.cpp, the lessons in tutorial_lessons.cpp, the
// spotlight, cards and hints in tutorial_overlay.cpp.
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <functional>
#include <vector>

#include "game/sources/tutorial_match_source.h"
#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/panel_container.h"
#include "runtime/tween.h"

namespace zbk {

namespace rt {
class Canvas;
}  // namespace rt

class GameScreen;
class TutorialGuide;

struct TutorialStep {
  QString kind;   // "card", "roll", "move" or "wait"
  QString title;  // cards
  QString text;   // the card's text, or the step's hint
  // Move steps: the pieces to highlight.
  std::function<QList<int>(TutorialGuide&)> point;
  // Move and wait steps: done when it holds.
  std::function<bool(TutorialGuide&)> until;
  QJsonObject require;  // move steps
  QString target;       // wait steps: "avatar", "auto" or "gift"
};

struct TutorialLesson {
  TutorialMatchSource::Setup setup;
  std::vector<std::vector<int>> rolls;
  bool world_loop = false;
  double turn = 0;
  std::vector<TutorialStep> steps;
};

class TutorialGuide : public rt::Control {
  Q_OBJECT

 public:
  static constexpr double DIM_ALPHA = 0.62;
  static constexpr double CARD_DIM = 0.3;
  static constexpr double HOLD_AFTER_MOVE = 1.3;
  static constexpr double HOLD_AFTER_ROLL = 0.9;
  static constexpr double REWAIT = 0.05;
  static constexpr int Z = 3600;
  static QColor dim_color(double alpha = DIM_ALPHA) { return QColor::fromRgbF(0, 0, 0, alpha); }

  TutorialGuide(GameScreen* screen, TutorialMatchSource* source);
  ~TutorialGuide() override;
  QString kind() const override { return QStringLiteral("TutorialGuide"); }

  GameScreen* gs;
  TutorialMatchSource* src;
  std::vector<TutorialLesson> lessons;

  // The fifteen lessons.
  static std::vector<TutorialLesson> build_lessons();

  // Step logic.
  void next_lesson();
  void next_step();
  void finish();
  // The per-frame work (also called by process).
  void step_frame(double dt);
  bool step_done(const TutorialStep& step);
  bool screen_idle() const;
  // The current step, or null.
  const TutorialStep* current_step() const;
  int lesson_index() const { return _lesson; }
  int step_index() const { return _step; }
  bool waiting() const { return _waiting; }
  double hold() const { return _hold; }
  bool done() const { return _done; }
  int steps_run() const { return _steps_run; }

  // Conditions and highlights the lessons use.
  bool seen(const QString& type) const { return src && src->seen.contains(type); }
  bool turn_over() const { return src && src->turn_over(); }
  bool auto_on() const { return src && src->is_auto(0); }
  // A gift was sent, or none can be: the gift slots are off or no gift is offered.
  bool gift_done() const;
  static bool gifts_possible();
  QList<int> pieces_at_home() const;
  QList<int> movable_pieces() const;

  // Overlay (tutorial_overlay.cpp).
  void show_card(const QString& title, const QString& text);
  void close_card();
  void show_hint(const QString& text);
  void hide_hint();
  void shake_hint();
  void update_focus(const TutorialStep& step);
  // Any popup of the screen is shown.
  bool popup_open() const;
  QRectF hole() const { return _hole; }
  const QList<QRectF>& openings() const { return _allow; }
  rt::PanelContainer* card_panel() const { return _card_panel; }
  rt::PanelContainer* hint_panel() const { return _hint; }
  rt::Label* hint_label() const { return _hint_label; }
  // The rectangle of `c` (or a point) in the guide's coordinates.
  QRectF to_local(const rt::CanvasItem* c, const QRectF& r) const;
  QPointF to_local(const rt::CanvasItem* c, QPointF p) const;
  // What cards and hints avoid.
  QList<QRectF> focus_areas() const;
  QRectF board_rect() const;

  // The dimming with its hole, rim and arrow; shared with Spotlight.
  static void draw_spotlight(rt::Canvas& canvas, const QRectF& area, const QRectF& hole, double t, bool arrow = true,
                             const QColor& dim = dim_color());
  // The arrow's seven points (below the hole, pointing up, when the hole's
  // top is under 150 px).
  static std::vector<QPointF> arrow_points(const QRectF& hole, double t);
  // The top-left of a box of `box` size in an area of `area` size: the
  // cheapest candidate top (card or hint order), horizontally centred.
  static QPointF free_spot(QSizeF box, QSizeF area, const QRectF& board, const QList<QRectF>& avoid, bool card);

  bool has_point(const QPointF& local) const override;
  void gui_input(rt::InputEvent& event) override;

  // A full-screen dimming with a hole over one element (the home menu's
  // pointer at its four-player card).
  class Spotlight : public rt::Control {
   public:
    explicit Spotlight(rt::CanvasItem* target);
    QString kind() const override { return QStringLiteral("TutorialSpotlight"); }
    QRectF hole() const;
    double clock() const { return _t; }
    bool has_point(const QPointF& local) const override;
    void gui_input(rt::InputEvent& event) override;

   protected:
    void process(double dt) override;
    void draw(rt::Canvas& canvas) override;

   private:
    QPointer<rt::CanvasItem> _target;
    double _t = 0;
  };

 signals:
  void finished();
  // For tools: a lesson is about to be set up (1 to 15), a step began, a card opened.
  void lesson_starting(int number);
  void step_started(int lesson, int step, const QString& kind);
  void card_shown(const QString& title);

 protected:
  void enter_tree() override;
  void process(double dt) override;
  void draw(rt::Canvas& canvas) override;

 private:
  void _place_card();
  void _place_hint();
  // Takes the parent's rectangle at once when no layout has sized the guide yet.
  void _fill_parent_now();
  void _clear_hint_panel();

  std::vector<TutorialStep> _steps;
  int _lesson = -1;
  int _step = -1;
  bool _waiting = false;
  int _rolls_at = 0;
  double _hold = 0;
  bool _done = false;
  bool _started = false;
  int _steps_run = 0;

  double _t = 0;
  QRectF _hole;
  QList<QRectF> _allow;
  QPointer<rt::PanelContainer> _card_panel;
  QPointer<rt::PanelContainer> _hint;
  QPointer<rt::Label> _hint_label;
  QPointF _hint_home;
  rt::TweenRef _shake;
};

}  // namespace zbk
