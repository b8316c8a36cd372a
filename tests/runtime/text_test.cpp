// Text fields and labels: input method, dead keys, filter before the limit,
// keyboard selection, clipboard, the multi-line field, plain-text labels.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QRawFont>
#include <QStringList>

#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/number_field.h"
#include "runtime/scene_tree.h"
#include "runtime/text_edit.h"

namespace zbk::rt {
namespace {

struct Field {
  SceneTree tree;
  LineEdit* edit;
  Field() {
    edit = tree.root()->add_child(std::make_unique<LineEdit>());
    edit->set_size(QSizeF(300, 40));
    edit->grab_focus();
  }
  void key(int k, const QString& text = QString(), Qt::KeyboardModifiers m = Qt::NoModifier) {
    tree.dispatch_input(InputEvent::key_event(k, true, text, m));
    tree.dispatch_input(InputEvent::key_event(k, false, text, m));
  }
  void type(const QString& s) {
    for (QChar c : s) key(0, QString(c));
  }
};

TEST(LineEdit, InputMethodCommitAndComposition) {
  Field f;
  QStringList changes;
  QObject::connect(f.edit, &TextInput::text_changed, [&](const QString& t) { changes << t; });
  f.tree.dispatch_input(InputEvent::compose("ã"));
  EXPECT_EQ(f.edit->text(), "");  // composing is not text yet
  EXPECT_EQ(f.edit->preedit(), "ã");
  InputEvent commit = InputEvent::commit("ção");
  f.tree.dispatch_input(commit);
  EXPECT_EQ(f.edit->text(), "ção");
  EXPECT_EQ(f.edit->preedit(), "");
  EXPECT_EQ(f.edit->caret(), 3);
  EXPECT_EQ(changes, QStringList({"ção"}));
}

TEST(LineEdit, DeadKeysComposePortugueseAccents) {
  struct Case {
    int dead;
    QString then, expect;
  };
  const Case cases[] = {
      {Qt::Key_Dead_Tilde, "a", "ã"},  {Qt::Key_Dead_Acute, "e", "é"},   {Qt::Key_Dead_Circumflex, "o", "ô"},
      {Qt::Key_Dead_Grave, "A", "À"},  {Qt::Key_Dead_Cedilla, "c", "ç"}, {Qt::Key_Dead_Acute, " ", "´"},
      {Qt::Key_Dead_Tilde, "x", "~x"},  // no such letter: both as typed
  };
  for (const Case& c : cases) {
    Field f;
    f.key(c.dead);
    EXPECT_FALSE(f.edit->preedit().isEmpty());  // the pending accent shows
    f.type(c.then);
    EXPECT_EQ(f.edit->text(), c.expect) << c.then.toStdString();
  }
  Field twice;
  twice.key(Qt::Key_Dead_Acute);
  twice.key(Qt::Key_Dead_Acute);
  EXPECT_EQ(twice.edit->text(), "´");
}

TEST(LineEdit, PasteReachesTheFilterWholeBeforeTheLimit) {
  Field f;
  f.edit->set_max_length(6);
  f.edit->set_keyboard_hint(TextInput::KeyboardHint::DIGITS);
  QStringList seen;
  f.edit->set_input_filter([&](const QString& in) {
    seen << in;
    QString digits;
    for (QChar c : in)
      if (c.isDigit()) digits += c;
    return digits;
  });
  QGuiApplication::clipboard()->setText("1 2 3 4 5 6");
  f.key(Qt::Key_V, QString(), Qt::ControlModifier);
  EXPECT_EQ(seen, QStringList({"1 2 3 4 5 6"}));
  EXPECT_EQ(f.edit->text(), "123456");

  // Without a filter the limit cuts, in code points, and reports what it cut.
  Field g;
  g.edit->set_max_length(3);
  QString rejected;
  QObject::connect(g.edit, &TextInput::text_change_rejected, [&](const QString& r) { rejected = r; });
  g.edit->insert_text_at_caret("😄a😄b");
  EXPECT_EQ(g.edit->text(), "😄a😄");
  EXPECT_EQ(rejected, "b");
  EXPECT_EQ(TextInput::code_points(g.edit->text()), 3);
}

TEST(LineEdit, KeyboardSelectionAndClipboard) {
  Field f;
  f.type("bom dia");
  f.key(Qt::Key_Left, {}, Qt::ShiftModifier);
  f.key(Qt::Key_Left, {}, Qt::ShiftModifier);
  f.key(Qt::Key_Left, {}, Qt::ShiftModifier);
  EXPECT_EQ(f.edit->selected_text(), "dia");
  f.key(Qt::Key_C, {}, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "dia");
  f.key(Qt::Key_Home, {}, Qt::ShiftModifier);  // grows from its anchor, the old end
  EXPECT_EQ(f.edit->selected_text(), "bom dia");
  f.key(Qt::Key_End);
  f.key(Qt::Key_Left, {}, Qt::ControlModifier);  // to the start of the word
  f.key(Qt::Key_Home, {}, Qt::ShiftModifier);
  EXPECT_EQ(f.edit->selected_text(), "bom ");
  f.type("X");  // typing replaces the selection
  EXPECT_EQ(f.edit->text(), "Xdia");
  f.key(Qt::Key_A, {}, Qt::ControlModifier);
  f.key(Qt::Key_X, {}, Qt::ControlModifier);
  EXPECT_EQ(f.edit->text(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Xdia");

  f.type("um dois");
  f.key(Qt::Key_Backspace, {}, Qt::ControlModifier);  // a word at a time
  EXPECT_EQ(f.edit->text(), "um ");
  f.edit->set_text("a😄b");
  f.key(Qt::Key_Left);
  f.key(Qt::Key_Left);
  EXPECT_EQ(f.edit->caret(), 1);  // the emoji is one step, never half a code point
  f.key(Qt::Key_Delete);
  EXPECT_EQ(f.edit->text(), "ab");
  QString submitted;
  QObject::connect(f.edit, &TextInput::text_submitted, [&](const QString& t) { submitted = t; });
  f.key(Qt::Key_Return);
  EXPECT_EQ(submitted, "ab");
}

TEST(LineEdit, SecretShowsOneDotPerCharacter) {
  Field f;
  f.edit->set_secret(true);
  f.edit->set_text("a😄b");
  const QRectF r = f.edit->global_rect();
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.right() - 2, r.center().y()), true));
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.right() - 2, r.center().y()), false));
  EXPECT_EQ(f.edit->caret(), 4);  // the end, in text units
  const QRectF end = f.edit->caret_rect();
  f.key(Qt::Key_Left);
  f.key(Qt::Key_Left);
  EXPECT_EQ(f.edit->caret(), 1);
  const QFontMetricsF fm(Canvas::sized(f.edit->theme_font(), f.edit->theme_font_size()));
  EXPECT_NEAR(end.left() - f.edit->caret_rect().left(), 2 * fm.horizontalAdvance(QChar(0x2022)), 0.5);
}

TEST(LineEdit, ClickPlacesTheCaretAndDragSelects) {
  Field f;
  f.edit->set_text("abcdef");
  const QRectF r = f.edit->global_rect();
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.left() + 1, r.center().y()), true));
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.left() + 1, r.center().y()), false));
  EXPECT_EQ(f.edit->caret(), 0);
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.left() + 1, r.center().y()), true));
  f.tree.dispatch_input(InputEvent::mouse_motion(QPointF(r.right() - 2, r.center().y()), QPointF(), Qt::LeftButton));
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.right() - 2, r.center().y()), false));
  EXPECT_EQ(f.edit->selected_text(), "abcdef");
  f.edit->set_editable(false);
  f.type("z");
  EXPECT_EQ(f.edit->text(), "abcdef");
}

TEST(TextEdit, EnterSendsShiftEnterBreaksAndTheFieldGrows) {
  SceneTree tree;
  auto* chat = tree.root()->add_child(std::make_unique<TextEdit>());
  chat->set_size(QSizeF(200, 0));
  chat->set_line_limits(1, 3);
  chat->grab_focus();
  tree.update_layout();
  const double one = chat->size().height();
  QStringList sent;
  QObject::connect(chat, &TextInput::text_submitted, [&](const QString& t) { sent << t; });
  chat->insert_text_at_caret("Olá");
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Return, true, "\r", Qt::ShiftModifier));
  chat->insert_text_at_caret("a todos");
  EXPECT_EQ(chat->text(), "Olá\na todos");
  tree.update_layout();
  EXPECT_GT(chat->size().height(), one);  // two lines now
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Return, true, "\r"));
  EXPECT_EQ(sent, QStringList({"Olá\na todos"}));
  // Wrapping counts as lines too, up to the greatest height.
  chat->set_text("palavra palavra palavra palavra palavra palavra palavra palavra palavra palavra");
  tree.update_layout();
  EXPECT_GT(chat->visual_line_count(), 3);
  const double at_limit = chat->size().height();
  chat->insert_text_at_caret(" mais mais mais mais");
  tree.update_layout();
  EXPECT_EQ(chat->size().height(), at_limit);
  // Up and down move between visual lines.
  chat->set_text("primeira\nsegunda");
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Up, true));
  EXPECT_LE(chat->caret(), 8);  // on the first line
  EXPECT_GT(chat->caret(), 4);  // near the same x
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Down, true));
  EXPECT_GT(chat->caret(), 8);
  EXPECT_FALSE(chat->has_selection());
}

TEST(Label, ShowsMarkupAsPlainText) {
  SceneTree tree;
  tree.set_viewport_size(QSizeF(400, 60));
  auto* label = tree.root()->add_child(std::make_unique<Label>("<b>x</b>"));
  tree.update_layout();
  const QFont f = Canvas::sized(label->theme_font(), label->theme_font_size());
  EXPECT_NEAR(label->size().width(), std::ceil(QFontMetricsF(f).horizontalAdvance("<b>x</b>")), 1.0);
  const QImage img = tree.render_image(nullptr, Qt::black);
  int lit_cols = 0;
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 60; ++y) {
      if (qRed(img.pixel(x, y)) > 100) {
        ++lit_cols;
        break;
      }
    }
  }
  // All eight characters are drawn, not one bold "x".
  EXPECT_GT(lit_cols, QFontMetricsF(f).horizontalAdvance("x") * 4);
}

TEST(Label, EllipsisCutsAndAutoTranslateHookApplies) {
  SceneTree tree;
  auto* label = tree.root()->add_child(std::make_unique<Label>("Olá"));
  Control::set_translator([](const QString& s) { return s == "Olá" ? QStringLiteral("Hello") : s; });
  EXPECT_EQ(label->lines_for_width(0), QStringList({"Hello"}));
  label->set_auto_translate(false);
  EXPECT_EQ(label->lines_for_width(0), QStringList({"Olá"}));
  Control::set_translator(nullptr);
  label->set_text("um texto muito comprido para a largura");
  label->set_ellipsis(true);
  label->set_size(QSizeF(60, 30));
  tree.update_layout();
  EXPECT_LT(label->combined_minimum_size().width(), 60);
}

}  // namespace
}  // namespace zbk::rt

namespace zbk::rt {
namespace {

TEST(NumberField, StepsClampsAndReadsTypedText) {
  SceneTree tree;
  auto* n = tree.root()->add_child(std::make_unique<NumberField>());
  n->set_size(QSizeF(120, 40));
  n->set_range(0, 10);
  n->set_step(2);
  n->grab_focus();
  QList<double> seen;
  QObject::connect(n, &NumberField::value_changed, [&](double v) { seen << v; });
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Up, true));
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Up, true));
  EXPECT_EQ(n->value(), 4);
  n->select_all();
  n->insert_text_at_caret("9x9");  // letters never reach the text
  EXPECT_EQ(n->text(), "99");
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Return, true));
  EXPECT_EQ(n->value(), 10);  // clamped
  EXPECT_EQ(n->text(), "10");
  EXPECT_EQ(seen, QList<double>({2, 4, 10}));
}

TEST(Label, EmojiMissingFromTheTextFaceComeFromTheColourFont) {
  // A text face without the glyph, as the game's own faces are.
  QString face;
  for (const char* f : {"DejaVu Sans Mono", "DejaVu Serif"}) {
    if (!QRawFont::fromFont(QFont(f)).supportsCharacter(0x1F604u)) face = f;
  }
  if (face.isEmpty()) GTEST_SKIP() << "every installed face has the glyph";
  SceneTree tree;
  tree.set_viewport_size(QSizeF(120, 60));
  auto* label = tree.root()->add_child(std::make_unique<Label>("😄"));
  label->add_theme_font_override("font", with_emoji_fallback(QFont(face)));
  label->add_theme_font_size_override("font_size", 40);
  const QImage img = tree.render_image(nullptr, Qt::black);
  int coloured = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      if (c.red() > 180 && c.green() > 120 && c.blue() < 90) ++coloured;  // the face's yellow
    }
  }
  EXPECT_GT(coloured, 50);
}

}  // namespace
}  // namespace zbk::rt
