// The window host and the platform around it: the input method follows the
// focused field and is answered from it, the composition keeps its cursor and
// formats, the pointer leaving and a lost focus let go of what they should,
// and the app going to the background suspends the tree.
#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "runtime/app_lifecycle.h"
#include "runtime/button.h"
#include "runtime/line_edit.h"
#include "runtime/text_runs.h"
#include "runtime/window_host.h"

namespace zbk::rt {
namespace {

struct Host {
  WindowHost host;
  Host() {
    host.resize(800, 600);
    host.set_design_size(QSizeF(400, 300));  // content scale 2
  }
  SceneTree& tree() { return host.tree(); }
  LineEdit* field(QRectF r) {
    auto* e = tree().root()->add_child(std::make_unique<LineEdit>());
    e->set_position(r.topLeft());
    e->set_size(r.size());
    return e;
  }
  void frame() { host.frame(1.0 / 60.0); }
  void send(QEvent* e) { QCoreApplication::sendEvent(&host, e); }
  QVariant query(Qt::InputMethodQuery q) {
    QInputMethodQueryEvent ev(q);
    send(&ev);
    return ev.value(q);
  }
};

TEST(Host, TheInputMethodFollowsFocusAndTheCaret) {
  Host h;
  auto* a = h.field(QRectF(10, 10, 200, 40));
  auto* b = h.field(QRectF(10, 60, 200, 40));
  int updates = 0;
  QObject scope;  // the input method outlives the test: so does no connection
  QObject::connect(QGuiApplication::inputMethod(), &QInputMethod::cursorRectangleChanged, &scope, [&] { ++updates; });
  h.frame();
  EXPECT_EQ(updates, 0);  // nothing focused, nothing to say
  struct Step {
    const char* what;
    std::function<void()> act;
    int told;  // updates the frame after it brings
  };
  const Step steps[] = {
      {"focus a field", [&] { a->grab_focus(); }, 1},
      {"a frame with no change", [] {}, 0},
      {"type", [&] { h.tree().push_input(InputEvent::key_event(0, true, "x")); }, 1},
      {"move the caret", [&] { a->set_caret(0); }, 1},
      {"move the field", [&] { a->set_position(QPointF(20, 10)); }, 1},
      {"focus the other", [&] { b->grab_focus(); }, 1},
      {"focus nothing", [&] { h.tree().set_focus_owner(nullptr); }, 1},
  };
  for (const Step& s : steps) {
    const int before = updates;
    s.act();
    h.frame();
    EXPECT_EQ(updates - before, s.told) << s.what;
  }
}

TEST(Host, AnswersTheInputMethodFromTheFocusedField) {
  struct Case {
    const char* name;
    bool secret;
    bool button;
  };
  for (const Case& c : {Case{"plain", false, false}, Case{"secret", true, false}, Case{"a button", false, true}}) {
    Host h;
    auto* e = h.field(QRectF(10, 10, 300, 40));
    auto* btn = h.tree().root()->add_child(std::make_unique<Button>("ok"));
    e->set_secret(c.secret);
    e->set_text("bom dia");
    e->select(4, 7);  // "dia", the caret at its end
    c.button ? btn->grab_focus() : e->grab_focus();
    h.tree().update_layout();
    EXPECT_EQ(h.query(Qt::ImEnabled).toBool(), !c.button) << c.name;
    if (c.button) {
      EXPECT_FALSE(h.query(Qt::ImSurroundingText).isValid());
      continue;
    }
    const bool shown = !c.secret;
    EXPECT_EQ(h.query(Qt::ImSurroundingText).toString(), shown ? "bom dia" : "") << c.name;
    EXPECT_EQ(h.query(Qt::ImCursorPosition).toInt(), shown ? 7 : 0) << c.name;
    EXPECT_EQ(h.query(Qt::ImAnchorPosition).toInt(), shown ? 4 : 0) << c.name;
    EXPECT_EQ(h.query(Qt::ImCurrentSelection).toString(), shown ? "dia" : "") << c.name;
    const auto hints = Qt::InputMethodHints(h.query(Qt::ImHints).toInt());
    EXPECT_EQ(bool(hints & Qt::ImhSensitiveData), c.secret) << c.name;
    // Rectangles in window pixels: the field's caret, twice over at content scale 2.
    const QRectF caret = h.query(Qt::ImCursorRectangle).toRectF();
    const QRectF local = e->caret_rect();
    EXPECT_NEAR(caret.left(), (10 + local.left()) * 2, 0.01) << c.name;
    EXPECT_NEAR(caret.height(), local.height() * 2, 0.01) << c.name;
    EXPECT_LT(h.query(Qt::ImAnchorRectangle).toRectF().left(), caret.left()) << c.name;
  }
}

TEST(Host, TheCompositionKeepsItsCursorAndFormats) {
  Host h;
  auto* e = h.field(QRectF(10, 10, 300, 40));
  e->grab_focus();
  QTextCharFormat marked;
  marked.setBackground(QColor(255, 220, 0));
  QTextCharFormat underlined;
  underlined.setUnderlineStyle(QTextCharFormat::SingleUnderline);
  QList<QInputMethodEvent::Attribute> attrs{
      {QInputMethodEvent::Cursor, 1, 1, QVariant()},
      {QInputMethodEvent::TextFormat, 0, 2, marked},
      {QInputMethodEvent::TextFormat, 2, 2, underlined},
  };
  QInputMethodEvent compose("abcd", attrs);
  h.send(&compose);
  h.frame();
  EXPECT_EQ(e->text(), "");
  EXPECT_EQ(e->preedit(), "abcd");
  EXPECT_EQ(e->preedit_cursor(), 1);
  ASSERT_EQ(e->preedit_formats().size(), 2u);
  EXPECT_EQ(e->preedit_formats()[0].format.background().color(), QColor(255, 220, 0));
  EXPECT_EQ(e->preedit_formats()[1].format.underlineStyle(), QTextCharFormat::SingleUnderline);
  // The caret sits after the first composed character, and the input method is told so.
  const QFont f = Canvas::sized(e->theme_font(), e->theme_font_size());
  const double start = e->theme_stylebox("normal")->content_margins().left();
  EXPECT_NEAR(e->caret_rect().left(), start + text_advance(f, "a"), 0.5);
  EXPECT_NEAR(h.query(Qt::ImCursorRectangle).toRectF().left(), (10 + start + text_advance(f, "a")) * 2, 0.5);
  // The marked clause is drawn on its colour.
  int marked_px = 0;
  const QImage& img = h.host.last_frame();
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (img.pixelColor(x, y) == QColor(255, 220, 0)) ++marked_px;
  EXPECT_GT(marked_px, 100);
  // A cursor of length 0 hides the caret; the commit ends the composition.
  QInputMethodEvent hidden("abcd", {{QInputMethodEvent::Cursor, 2, 0, QVariant()}});
  h.send(&hidden);
  h.frame();
  EXPECT_EQ(e->preedit_cursor(), -1);
  QInputMethodEvent commit;
  commit.setCommitString("abcd");
  h.send(&commit);
  h.frame();
  EXPECT_EQ(e->text(), "abcd");
  EXPECT_EQ(e->preedit(), "");
  EXPECT_TRUE(e->preedit_formats().empty());
}

// Records what reaches the window-wide handlers.
class Recorder : public Node {
 public:
  Recorder() { set_process_input(true); }
  void input(InputEvent& ev) override { seen.push_back(ev); }
  std::vector<InputEvent> seen;
};

TEST(Host, ThePointerLeavingClearsHoverAndALostFocusLetsGo) {
  Host h;
  auto* b = h.tree().root()->add_child(std::make_unique<Button>("ok"));
  b->set_position(QPointF(10, 10));
  b->set_size(QSizeF(100, 40));
  int presses = 0;
  QObject::connect(b, &BaseButton::pressed, [&] { ++presses; });
  auto* rec = h.tree().root()->add_child(std::make_unique<Recorder>());
  const QPointF over(100, 60);  // window pixels: content (50, 30)
  QMouseEvent move(QEvent::MouseMove, over, over, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  h.send(&move);
  h.frame();
  ASSERT_TRUE(b->is_hovered());
  QEvent leave(QEvent::Leave);
  h.send(&leave);
  h.frame();
  EXPECT_FALSE(b->is_hovered());
  EXPECT_EQ(h.tree().hovered_control(), nullptr);

  // Held: a key, the button by the mouse, and a second finger.
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
  h.send(&key);
  QMouseEvent press(QEvent::MouseButtonPress, over, over, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  h.send(&press);
  h.tree().push_input(InputEvent::touch(1, QPointF(200, 200), true));
  h.frame();
  ASSERT_EQ(b->draw_mode(), BaseButton::DrawMode::PRESSED);
  rec->seen.clear();
  QFocusEvent out(QEvent::FocusOut);
  h.send(&out);
  h.frame();
  EXPECT_NE(b->draw_mode(), BaseButton::DrawMode::PRESSED);
  EXPECT_EQ(presses, 0);  // let go, not clicked
  std::vector<std::pair<InputKind, int>> released;
  for (const InputEvent& ev : rec->seen) {
    EXPECT_FALSE(ev.pressed);
    EXPECT_TRUE(ev.canceled);
    released.emplace_back(ev.kind, ev.kind == InputKind::KEY ? ev.key : ev.index);
  }
  EXPECT_EQ(released, (std::vector<std::pair<InputKind, int>>{
                          {InputKind::TOUCH, 1}, {InputKind::MOUSE_BUTTON, 0}, {InputKind::KEY, Qt::Key_Space}}));
  // Nothing is held any more: a second loss lets go of nothing.
  rec->seen.clear();
  h.send(&out);
  h.frame();
  EXPECT_TRUE(rec->seen.empty());
}

TEST(Host, TheBackgroundSuspendsTheTreeAndKeepsTheGamesPause) {
  Host h;
  AppLifecycle life;
  life.set_state(Qt::ApplicationActive);
  h.host.set_lifecycle(&life);
  int returns = 0;
  QObject::connect(&life, &AppLifecycle::came_to_foreground, [&] { ++returns; });
  struct Step {
    Qt::ApplicationState state;
    std::optional<bool> game_pause;  // set before the state change
    bool paused;
  };
  const Step steps[] = {
      {Qt::ApplicationInactive, {}, false},  // a desktop window without focus runs on
      {Qt::ApplicationSuspended, {}, true},  {Qt::ApplicationActive, {}, false},
      {Qt::ApplicationHidden, true, true},   {Qt::ApplicationActive, {}, true},  // the game's pause stays
      {Qt::ApplicationActive, false, false},
  };
  for (const Step& s : steps) {
    if (s.game_pause) h.tree().set_paused(*s.game_pause);
    life.set_state(s.state);
    EXPECT_EQ(h.tree().paused(), s.paused) << s.state;
  }
  EXPECT_EQ(returns, 2);
}

}  // namespace
}  // namespace zbk::rt
