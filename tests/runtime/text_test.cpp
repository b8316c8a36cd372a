// Text fields and labels: input method, dead keys, filter before the limit,
// keyboard selection, clipboard, the multi-line field, plain-text labels.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QFile>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

#include "runtime/button.h"
#include "runtime/font_registry.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "runtime/number_field.h"
#include "runtime/scene_tree.h"
#include "runtime/text_edit.h"
#include "runtime/text_runs.h"

namespace zbk::rt {
namespace {

// Exercises text fields, labels, the number field and the font helpers through their events,
// signals and public state. The field tests put a control in a SceneTree, give it focus, send
// InputEvents through dispatch_input and read back text, caret or selection; keys go to the
// focused control, so grab_focus has to come first. The label and font tests measure with the
// fonts the control itself uses and compare sizes or rendered pixels. Sizes set by layout are read
// after update_layout. Caret positions count UTF-16 units, while length limits count code points,
// so texts with emoji tell the two apart.
struct Field {
  SceneTree tree;
  // Borrowed: add_child takes over the unique_ptr, so the control lives and dies with the tree.
  LineEdit* edit;
  Field() {
    edit = tree.root()->add_child(std::make_unique<LineEdit>());
    edit->set_size(QSizeF(300, 40));
    edit->grab_focus();
  }
  void key(int k, const QString& text = QString(), Qt::KeyboardModifiers m = Qt::NoModifier) {
    // A press and its release, as from a real keyboard; a test that counts changes would notice if
    // the release typed too.
    tree.dispatch_input(InputEvent::key_event(k, true, text, m));
    tree.dispatch_input(InputEvent::key_event(k, false, text, m));
  }
  void type(const QString& s) {
    // Sends one key per UTF-16 unit, so an emoji given here would arrive as two lone halves. Pass
    // such text to key() whole. The key code 0 leaves the text to say what was typed.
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
  // One signal for the commit and none for the composition, so listeners never see unfinished
  // text.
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
    // The dead key brings no text of its own; the accent waits in the preedit until the next key
    // decides what it becomes.
    f.key(c.dead);
    EXPECT_FALSE(f.edit->preedit().isEmpty());  // the pending accent shows
    f.type(c.then);
    EXPECT_EQ(f.edit->text(), c.expect) << c.then.toStdString();
  }
  Field twice;
  twice.key(Qt::Key_Dead_Acute);
  // The second press ends the wait and types the bare accent once, not twice.
  twice.key(Qt::Key_Dead_Acute);
  EXPECT_EQ(twice.edit->text(), "´");
}

TEST(LineEdit, TypedCharactersKeepTheirWholeCodePoints) {
  // The two halves of the surrogate pair for U+1F604, the emoji used below. Neither is a character
  // by itself.
  const QString high(QChar(0xD83D)), low(QChar(0xDE04));
  struct Case {
    const char* name;
    QStringList keys;  // the text of one key each
    QString expect;
    // Counts what a reader sees as one character: the flag is two code points and four UTF-16
    // units, yet one step.
    int steps_back;  // Left presses from the end to the start
  };
  // In the last case low + high puts the halves in the wrong order, so they form no pair even
  // within one key.
  const Case cases[] = {
      {"a pair in one key", {"a", "😄", "b"}, "a😄b", 3},
      {"a flag", {"🇵🇹"}, "🇵🇹", 1},
      {"a joined family", {"👨‍👩‍👧"}, "👨‍👩‍👧", 1},
      {"a combining mark joins the letter before it", {"e", "\u0301", "!"}, "e\u0301!", 2},
      {"lone surrogates are dropped", {"a", high, low, "b"}, "ab", 2},
      {"a pair split inside one key is dropped too", {low + high}, "", 0},
  };
  for (const Case& c : cases) {
    Field f;
    for (const QString& k : c.keys) f.key(0, k);
    EXPECT_EQ(f.edit->text(), c.expect) << c.name;
    int steps = 0;
    // The bound of 10 ends the loop if Left ever stops moving the caret; the step count then fails
    // instead of the test hanging.
    while (f.edit->caret() > 0 && steps < 10) {
      f.key(Qt::Key_Left);
      ++steps;
    }
    EXPECT_EQ(steps, c.steps_back) << c.name;
  }
  // A dead key before an emoji types both; a commit or paste drops halves as keys do.
  Field f;
  f.key(Qt::Key_Dead_Tilde);
  // A tilde cannot combine with an emoji, so the waiting accent is typed as a plain character
  // before it.
  f.key(0, "😄");
  f.tree.dispatch_input(InputEvent::commit("x" + high));
  EXPECT_EQ(f.edit->text(), "~😄x");
  // Text set from code goes through the same dropping of lone halves as typed text.
  f.edit->set_text("y" + low);
  EXPECT_EQ(f.edit->text(), "y");
}

TEST(LineEdit, PasteReachesTheFilterWholeBeforeTheLimit) {
  Field f;
  // The pasted text has 11 characters. Cutting it to 6 first would leave "1 2 3 " and the filter
  // would return just "123".
  f.edit->set_max_length(6);
  // The hint must not strip anything before the filter sees it: the text recorded in seen still
  // has its spaces.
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
  // Four code points in six UTF-16 units. The limit of 3 keeps five units, where a limit in units
  // would have cut the second emoji in half.
  g.edit->insert_text_at_caret("😄a😄b");
  EXPECT_EQ(g.edit->text(), "😄a😄");
  EXPECT_EQ(rejected, "b");
  EXPECT_EQ(TextInput::code_points(g.edit->text()), 3);
}

TEST(LineEdit, KeyboardSelectionAndClipboard) {
  Field f;
  f.type("bom dia");
  // Three steps from the end, 7, down to 4. The anchor stays at 7, which is what the later
  // Shift+Home builds on.
  f.key(Qt::Key_Left, {}, Qt::ShiftModifier);
  f.key(Qt::Key_Left, {}, Qt::ShiftModifier);
  f.key(Qt::Key_Left, {}, Qt::ShiftModifier);
  EXPECT_EQ(f.edit->selected_text(), "dia");
  f.key(Qt::Key_C, {}, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "dia");
  f.key(Qt::Key_Home, {}, Qt::ShiftModifier);  // grows from its anchor, the old end
  EXPECT_EQ(f.edit->selected_text(), "bom dia");
  // End without Shift drops the selection. Ctrl+Left then goes from 7 to 4, and Shift+Home selects
  // from 4 back to 0.
  f.key(Qt::Key_End);
  f.key(Qt::Key_Left, {}, Qt::ControlModifier);  // to the start of the word
  f.key(Qt::Key_Home, {}, Qt::ShiftModifier);
  EXPECT_EQ(f.edit->selected_text(), "bom ");
  f.type("X");  // typing replaces the selection
  EXPECT_EQ(f.edit->text(), "Xdia");
  f.key(Qt::Key_A, {}, Qt::ControlModifier);
  // Cut has to do both halves of its work: the field empties and the clipboard takes the text.
  f.key(Qt::Key_X, {}, Qt::ControlModifier);
  EXPECT_EQ(f.edit->text(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "Xdia");

  f.type("um dois");
  // The space before the deleted word stays.
  f.key(Qt::Key_Backspace, {}, Qt::ControlModifier);  // a word at a time
  EXPECT_EQ(f.edit->text(), "um ");
  f.edit->set_text("a😄b");
  // set_text left the caret at the end, 4. The first Left goes to 3 and the second passes both
  // units of the emoji, to 1.
  f.key(Qt::Key_Left);
  f.key(Qt::Key_Left);
  EXPECT_EQ(f.edit->caret(), 1);  // the emoji is one step, never half a code point
  // Removes the whole emoji in front of the caret, two units at once.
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
  // Well to the right of the three dots, so the press lands at the end. The hit test works on the
  // dots shown but has to answer with a position in the hidden text: 4, not 3.
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.right() - 2, r.center().y()), true));
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.right() - 2, r.center().y()), false));
  EXPECT_EQ(f.edit->caret(), 4);  // the end, in text units
  // Taken before the caret moves, to compare with its place two characters back.
  const QRectF end = f.edit->caret_rect();
  f.key(Qt::Key_Left);
  f.key(Qt::Key_Left);
  EXPECT_EQ(f.edit->caret(), 1);
  const QFontMetricsF fm(Canvas::sized(f.edit->theme_font(), f.edit->theme_font_size()));
  // Two characters back must be two bullets wide. The widths of the real letters would give a
  // different distance, and so would three steps for the emoji's two units.
  EXPECT_NEAR(end.left() - f.edit->caret_rect().left(), 2 * fm.horizontalAdvance(QChar(0x2022)), 0.5);
}

TEST(LineEdit, ClickPlacesTheCaretAndDragSelects) {
  Field f;
  f.edit->set_text("abcdef");
  const QRectF r = f.edit->global_rect();
  // One pixel inside the left edge lies before the first letter, so the caret goes to 0.
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.left() + 1, r.center().y()), true));
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.left() + 1, r.center().y()), false));
  EXPECT_EQ(f.edit->caret(), 0);
  // This press sets the anchor at 0; the motion with the button held carries the other end to 6.
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.left() + 1, r.center().y()), true));
  f.tree.dispatch_input(InputEvent::mouse_motion(QPointF(r.right() - 2, r.center().y()), QPointF(), Qt::LeftButton));
  f.tree.dispatch_input(InputEvent::mouse_button(QPointF(r.right() - 2, r.center().y()), false));
  EXPECT_EQ(f.edit->selected_text(), "abcdef");
  f.edit->set_editable(false);
  // All the text is still selected, so if the field took the key, "z" would replace everything.
  f.type("z");
  EXPECT_EQ(f.edit->text(), "abcdef");
}

TEST(TextEdit, EnterSendsShiftEnterBreaksAndTheFieldGrows) {
  SceneTree tree;
  auto* chat = tree.root()->add_child(std::make_unique<TextEdit>());
  // The height is given as 0 because the field works out its own from the line limits.
  chat->set_size(QSizeF(200, 0));
  chat->set_line_limits(1, 3);
  chat->grab_focus();
  // The height is worked out during layout, so it is brought up to date before being kept as the
  // one-line measure.
  tree.update_layout();
  const double one = chat->size().height();
  QStringList sent;
  QObject::connect(chat, &TextInput::text_submitted, [&](const QString& t) { sent << t; });
  chat->insert_text_at_caret("Olá");
  // The event carries "\r", but the text gets "\n" as its line break.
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
  // More than three visual lines are already there, so this is the height of three and further
  // text must not add to it.
  const double at_limit = chat->size().height();
  chat->insert_text_at_caret(" mais mais mais mais");
  tree.update_layout();
  EXPECT_EQ(chat->size().height(), at_limit);
  // Up and down move between visual lines.
  chat->set_text("primeira\nsegunda");
  // The caret stood at 16, the end of the text. Offsets 0 to 8 are the first line, and the end of
  // "segunda" lies near the end of the slightly longer "primeira".
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Up, true));
  EXPECT_LE(chat->caret(), 8);  // on the first line
  EXPECT_GT(chat->caret(), 4);  // near the same x
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Down, true));
  EXPECT_GT(chat->caret(), 8);
  // The arrows went without Shift, so they move the caret and select nothing.
  EXPECT_FALSE(chat->has_selection());
}

TEST(TextEdit, TheViewFollowsTheCaretBeforeAnythingIsDrawn) {
  SceneTree tree;
  auto* chat = tree.root()->add_child(std::make_unique<TextEdit>());
  chat->set_size(QSizeF(200, 0));
  chat->set_line_limits(1, 2);
  chat->grab_focus();
  chat->set_text("um\ndois\ntres\nquatro");  // the caret ends on the fourth line
  tree.update_layout();                      // two lines tall: the last two show
  const QFontMetricsF fm(Canvas::sized(chat->theme_font(), chat->theme_font_size()));
  const QMarginsF m = chat->theme_stylebox("normal")->content_margins();
  const double view_h = chat->size().height() - m.top() - m.bottom();
  // Four lines of text in a view two lines tall: the offset is two line heights, set by layout
  // alone.
  EXPECT_NEAR(chat->scroll(), 4 * fm.height() - view_h, 0.01);  // the last line at the bottom
  // No frame has drawn it, and a press on its top line lands on "tres".
  const QRectF r = chat->global_rect();
  // Half a line below the top margin, the middle of the first line shown. With the offset still at
  // 0 the same point would hit "um".
  const QPointF top_line(r.left() + m.left() + 30, r.top() + m.top() + fm.height() / 2);
  tree.dispatch_input(InputEvent::mouse_button(top_line, true));
  tree.dispatch_input(InputEvent::mouse_button(top_line, false));
  // "um" takes offsets 0 to 2, "dois" 3 to 7 and "tres" 8 to 12.
  EXPECT_GE(chat->caret(), 8);
  EXPECT_LE(chat->caret(), 12);
  // caret_rect is relative to the field with the scroll taken off, so the first line shown starts
  // right at the top margin.
  EXPECT_NEAR(chat->caret_rect().top(), m.top(), 1.0);  // the caret's line is the top one shown
  // Drawing changes nothing the hit test reads.
  const double before = chat->scroll();
  tree.render_image();
  EXPECT_EQ(chat->scroll(), before);
}

TEST(Label, CutOrClippedLinesKeepTheirSpacing) {
  enum Mode { PLAIN, CLIP, ELLIPSIS };
  // Indexed by Mode, whose values run from 0 to 2.
  double heights[3];
  for (Mode mode : {PLAIN, CLIP, ELLIPSIS}) {
    SceneTree tree;
    auto* label = tree.root()->add_child(std::make_unique<Label>("um\ndois\ntres"));
    // Three lines make the spacing part of the height; a mode that left it out would come out
    // shorter than PLAIN.
    label->add_theme_constant_override("line_spacing", 6);
    if (mode == CLIP) label->set_clip_text(true);
    if (mode == ELLIPSIS) label->set_ellipsis(true);
    heights[mode] = label->combined_minimum_size().height();
  }
  EXPECT_EQ(heights[CLIP], heights[PLAIN]);
  EXPECT_EQ(heights[ELLIPSIS], heights[PLAIN]);
}

TEST(Label, FitToWidthShrinksTheTextDownToTheLeastSize) {
  SceneTree tree;
  const QString text = "Um texto bastante comprido";
  auto* label = tree.root()->add_child(std::make_unique<Label>(text));
  // The set size is the upper bound: fitting shrinks the text and does not enlarge it.
  label->add_theme_font_size_override("font_size", 24);
  label->set_fit_to_width(true);
  label->set_min_font_size(10);
  const QFont face = label->theme_font();
  // Measures the text as the label would draw it at a given pixel size; the expectations below
  // rest on this.
  auto advance = [&](int px) { return text_advance(Canvas::sized(face, px), text); };
  // It asks only for the width of the least size.
  EXPECT_EQ(label->combined_minimum_size().width(), std::ceil(advance(10)));
  struct Case {
    double width;
    bool full;
  };
  // Room for size 24 with 4 px to spare, then 60 percent of that width, which calls for a size in
  // between, then just enough for the least size.
  for (const Case& c : {Case{advance(24) + 4, true}, Case{advance(24) * 0.6, false}, Case{advance(10), false}}) {
    label->set_size(QSizeF(c.width, 40));
    const int s = label->shown_font_size();
    if (c.full) {
      EXPECT_EQ(s, 24);
      continue;
    }
    EXPECT_LE(advance(s), c.width) << c.width;
    if (s > 10) {
      // One size larger must no longer fit, which rules out a result that is merely small enough.
      EXPECT_GT(advance(s + 1), c.width) << "the largest size that fits";
    }
  }
  // The last case left the label exactly as wide as the text at size 10.
  EXPECT_EQ(label->shown_font_size(), 10);
  // The button the same way, its style's margins left out.
  auto* b = tree.root()->add_child(std::make_unique<Button>(text));
  b->add_theme_font_size_override("font_size", 24);
  b->set_fit_to_width(true);
  b->set_min_font_size(12);
  const QMarginsF m = b->theme_stylebox("normal")->content_margins();
  EXPECT_EQ(b->combined_minimum_size().width(),
            std::ceil(text_advance(Canvas::sized(b->theme_font(), 12), text) + m.left() + m.right()));
  // The margins are added on top, so the text itself has 70 percent of its full width. Half would
  // do for size 12, so the answer lies strictly between 12 and 24.
  b->set_size(QSizeF(m.left() + m.right() + advance(24) * 0.7, 40));
  EXPECT_LT(b->shown_font_size(), 24);
  EXPECT_GT(b->shown_font_size(), 12);
  EXPECT_LE(text_advance(Canvas::sized(b->theme_font(), b->shown_font_size()), text), advance(24) * 0.7);
}

TEST(FontRegistry, LoadsFacesAndFindsTheNearestWeight) {
  // The test needs the DejaVu fonts installed in this folder; without them the copy below fails
  // and the test stops there.
  const QString system = "/usr/share/fonts/truetype/dejavu/";
  QTemporaryDir dir;
  // Static instances of one family, one of them under a family name of its own.
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-ExtraLight.ttf"})
    ASSERT_TRUE(QFile::copy(system + f, dir.filePath(f))) << f;
  // A file with a font's ending but no font inside: it must be passed over without stopping the
  // load or adding to the count of 3.
  QFile junk(dir.filePath("broken.ttf"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("not a font");
  junk.close();
  FontRegistry registry;
  EXPECT_EQ(registry.load_folder(dir.path()), 3);
  EXPECT_EQ(registry.load_folder(dir.path()), 0);  // once each
  // The face that carries its own family name must still be filed under the common one, or its
  // weight could not be found there.
  EXPECT_EQ(registry.families(), QStringList{"DejaVu Sans"});
  EXPECT_TRUE(registry.has_family("DejaVu Sans"));
  EXPECT_FALSE(registry.has_family("Nunito"));
  struct Case {
    int asked, got;
  };
  // Of the three weights loaded, DemiBold is nearer to Bold than to Normal. Black and Thin lie
  // beyond both ends and take the outermost face.
  for (const Case& c : {Case{QFont::Normal, QFont::Normal}, Case{QFont::Black, QFont::Bold},
                        Case{QFont::DemiBold, QFont::Bold}, Case{QFont::Thin, QFont::ExtraLight}}) {
    const QFont f = registry.font("DejaVu Sans", c.asked);
    EXPECT_EQ(f.weight(), c.got) << c.asked;
    // QFontInfo tells which font was really matched, so this catches a right weight in the request
    // that ends in another face.
    EXPECT_EQ(QFontInfo(Canvas::sized(f, 20)).weight(), c.got) << c.asked;
  }
  EXPECT_EQ(registry.font("Nunito", QFont::Bold).family(), "Nunito");  // not loaded: asked as it is
}

TEST(Label, ShowsMarkupAsPlainText) {
  SceneTree tree;
  // The same size as the pixel loops below, which read the image by fixed bounds.
  tree.set_viewport_size(QSizeF(400, 60));
  auto* label = tree.root()->add_child(std::make_unique<Label>("<b>x</b>"));
  tree.update_layout();
  const QFont f = Canvas::sized(label->theme_font(), label->theme_font_size());
  EXPECT_NEAR(label->size().width(), std::ceil(QFontMetricsF(f).horizontalAdvance("<b>x</b>")), 1.0);
  const QImage img = tree.render_image(nullptr, Qt::black);
  int lit_cols = 0;
  for (int x = 0; x < 400; ++x) {
    for (int y = 0; y < 60; ++y) {
      // Light text on black: one bright pixel is enough to count the column, and the break keeps
      // it from counting twice.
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
  // Static, so it applies to every control. The label was made before it was set and still shows
  // "Hello", so the text is translated when it is read.
  Control::set_translator([](const QString& s) { return s == "Olá" ? QStringLiteral("Hello") : s; });
  EXPECT_EQ(label->lines_for_width(0), QStringList({"Hello"}));
  label->set_auto_translate(false);
  EXPECT_EQ(label->lines_for_width(0), QStringList({"Olá"}));
  // Has to be taken back, or the translator would stay in force for the tests that run after this
  // one.
  Control::set_translator(nullptr);
  label->set_text("um texto muito comprido para a largura");
  label->set_ellipsis(true);
  label->set_size(QSizeF(60, 30));
  tree.update_layout();
  // With an ellipsis the label no longer asks for the width of its whole text, which is what lets
  // it be made 60 wide.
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
  // The value starts at 0 and goes to 2 and then 4, with a signal at each step.
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Up, true));
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Up, true));
  EXPECT_EQ(n->value(), 4);
  n->select_all();
  n->insert_text_at_caret("9x9");  // letters never reach the text
  EXPECT_EQ(n->text(), "99");
  // Return is what turns the typed text into a value: 99 is held to the range and the text is
  // rewritten to match.
  tree.dispatch_input(InputEvent::key_event(Qt::Key_Return, true));
  EXPECT_EQ(n->value(), 10);  // clamped
  EXPECT_EQ(n->text(), "10");
  // 99 is missing from the list: neither the typing nor the clamping reports a value outside the
  // range.
  EXPECT_EQ(seen, QList<double>({2, 4, 10}));
}

// Pixels clearly off grey: a monochrome glyph drawn in white has none.
int coloured_pixels(const QImage& img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // The distance between the strongest and weakest channel: a grey of 120, 120, 120 gives 0, a
      // yellow of 250, 200, 50 gives 200. The threshold of 80 lets slight tints pass as grey.
      const int hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
      if (hi - lo > 80) ++n;
    }
  }
  return n;
}

TEST(Label, EmojiKeepTheirColourWhateverTheFace) {
  // DejaVu Sans, the default face here, has monochrome glyphs for some emoji.
  struct Face {
    const char* name;
    std::optional<QFont> font;  // none: the theme's default
  };
  QFont bold("DejaVu Sans");
  bold.setBold(true);
  const Face faces[] = {
      {"default", std::nullopt},
      {"DejaVu Sans", QFont("DejaVu Sans")},
      {"DejaVu Sans with fallback", with_emoji_fallback(QFont("DejaVu Sans"))},
      {"DejaVu Sans bold", bold},
      {"DejaVu Serif with fallback", with_emoji_fallback(QFont("DejaVu Serif"))},
      {"DejaVu Sans Mono", QFont("DejaVu Sans Mono")},
  };
  // A face's own glyph, text presentation asked for, a skin tone.
  const char* emoji[] = {"😄", "❤️", "👍🏽"};
  for (const Face& face : faces) {
    for (const char* e : emoji) {
      // A new tree for each pair, so no override or cached drawing carries over from the one
      // before.
      SceneTree tree;
      tree.set_viewport_size(QSizeF(120, 60));
      auto* label = tree.root()->add_child(std::make_unique<Label>(QString::fromUtf8(e)));
      // Without an override the label keeps the theme's own font, which is the first case.
      if (face.font) label->add_theme_font_override("font", *face.font);
      label->add_theme_font_size_override("font_size", 40);
      EXPECT_GT(coloured_pixels(tree.render_image(nullptr, Qt::black)), 50) << face.name << " " << e;
    }
  }
}

TEST(TextRuns, EmojiGraphemesRunApartFromText) {
  struct Case {
    const char* text;
    std::vector<std::pair<int, bool>> runs;  // length in UTF-16 units, emoji
  };
  // Neighbours of the same kind share a run: two flags of four units each make one run of 8. The
  // joined family also has 8, three pairs and two joiners.
  const Case cases[] = {
      {"Olá", {{3, false}}},
      {"a😄b", {{1, false}, {2, true}, {1, false}}},
      {"❤", {{1, false}}},                     // shown as text unless asked
      {"❤️ ok", {{2, true}, {3, false}}},  // U+FE0F asks for emoji
      {"☺︎", {{2, false}}},                // U+FE0E asks for text
      {"1️⃣2", {{3, true}, {1, false}}},   // a keycap, then a plain digit
      {"👨‍👩‍👧", {{8, true}}},     // one family, joined
      {"🇵🇹🇦🇴", {{8, true}}},
      {"—•…", {{3, false}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, bool>> got;
    for (const TextRun& r : text_runs(QString::fromUtf8(c.text))) got.emplace_back(r.length, r.emoji);
    EXPECT_EQ(got, c.runs) << c.text;
  }
  EXPECT_TRUE(text_runs(QString()).empty());
  // What is measured is what is drawn: the emoji run in the emoji font.
  const QFont f = Canvas::sized(QFont("DejaVu Sans"), 30);
  // Each run is measured in its own font and the widths are added; using the text font for both
  // could give a width that does not match the drawing.
  EXPECT_DOUBLE_EQ(text_advance(f, "a😄"),
                   QFontMetricsF(f).horizontalAdvance("a") + QFontMetricsF(emoji_font(f)).horizontalAdvance("😄"));
  EXPECT_DOUBLE_EQ(Canvas::string_size(QFont("DejaVu Sans"), "a😄", 30).width(), text_advance(f, "a😄"));
  // Room for two emoji and the ellipsis, with half a pixel against rounding. A third does not fit,
  // and the cut falls between whole emoji.
  const QString cut = elided_text(f, "😄😄😄😄😄😄", text_advance(f, "😄😄…") + 0.5);
  EXPECT_EQ(cut, "😄😄…");
}

}  // namespace
}  // namespace zbk::rt
