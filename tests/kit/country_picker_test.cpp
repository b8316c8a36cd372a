// The country picker: its rows and headers, the search (folding, codes, the
// unknown row), scrolling back to the top, the current row brought into view,
// what a drag or a tap on a row does, closing without a pick, the row's pick
// rule, and the country button's drawing.
#include "kit/country_picker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "core/countries.h"
#include "runtime/canvas_command.h"
#include "runtime/label.h"
#include "runtime/line_edit.h"
#include "screen_fixture.h"
#include "kit/dialogs.h"
#include "kit/touch_scroll.h"

namespace zbk::ui {
namespace {

using rt::InputEvent;
using testing::Look;
using testing::ScreenStage;
using testing::Taps;
namespace cmd = rt::cmd;

// Drives the country picker as a user would and reads back what it shows, picks and draws. Picker
// opens it on a ScreenStage, steps OPENED frames, finds its parts by node name and records what
// the pick callback receives. Tests then type, press, drag or scroll, and step a few frames before
// looking at the result. The row and button tests need no dialog: they put one control on a stage
// and read its recorded draw commands, its signal or a rendered pixel.
constexpr int OPENED = 20;

// Holds one open picker and what it reported. The callback captures this, so a Picker has to stay
// where it was built and must not be copied or moved. Look and Taps are declared before the stage,
// so they are set up before it and outlive it.
struct Picker {
  explicit Picker(const QString& current = QStringLiteral("PT"), QSizeF viewport = QSizeF(720, 1280))
      : stage(viewport) {
    dim = CountryPicker::open(stage.holder(), current, [this](const QString& code) {
      picks << code;
      // Reads the visibility at the moment of the pick, which tells a dialog hidden before the
      // callback from one hidden after it.
      closed_before_pick = !dim->is_visible();
    });
    stage.frames(OPENED);
  }

  // The cast gives null when the node is not found or has another type, so a test checks the
  // pointer before relying on it.
  rt::LineEdit* search() { return qobject_cast<rt::LineEdit*>(dim->find_child("country_search")); }
  TouchScroll* scroll() { return qobject_cast<TouchScroll*>(dim->find_child("country_scroll")); }
  rt::Control* list() { return qobject_cast<rt::Control*>(dim->find_child("country_list")); }
  // Rows and header labels are siblings in the list, and the cast tells them apart. Hidden rows
  // are included, in child order; shown_codes() is the filtered view.
  std::vector<CountryPickerRow*> rows() {
    std::vector<CountryPickerRow*> out;
    for (rt::Node* n : list()->children())
      if (auto* r = qobject_cast<CountryPickerRow*>(n)) out.push_back(r);
    return out;
  }
  std::vector<rt::Label*> headers() {
    std::vector<rt::Label*> out;
    for (rt::Node* n : list()->children())
      if (auto* l = qobject_cast<rt::Label*>(n)) out.push_back(l);
    return out;
  }
  QStringList shown_codes() {
    QStringList out;
    for (CountryPickerRow* r : rows())
      if (r->is_visible()) out << r->code;
    return out;
  }
  // Finds hidden rows too, and gives null for a code without a row.
  CountryPickerRow* row(const QString& code) {
    for (CountryPickerRow* r : rows())
      if (r->code == code) return r;
    return nullptr;
  }
  // Replaces the search text: the field is emptied first, since the insertion only adds at the
  // caret. The two frames let the list react before a test reads it.
  void type(const QString& text) {
    search()->set_text(QString());
    search()->insert_text_at_caret(text);
    stage.frames(2);
  }
  // Searches from the holder rather than from dim, because dim may already be destroyed once the
  // picker has closed.
  bool gone() { return !stage.holder()->find_child("country_list"); }

  Look look;
  Taps taps;
  ScreenStage stage;
  rt::Control* dim = nullptr;
  QStringList picks;
  bool closed_before_pick = false;
};

TEST(CountryPicker, ListsTheCommonCountriesThenTheOthersThenTheUnknownRow) {
  Picker p(QStringLiteral("pt"));
  ASSERT_NE(p.search(), nullptr);
  EXPECT_EQ(p.search()->placeholder(), QStringLiteral("Procurar país…"));
  EXPECT_DOUBLE_EQ(p.search()->custom_minimum_size().height(), 64);
  const std::vector<rt::Label*> headers = p.headers();
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[0]->text(), QStringLiteral("MAIS COMUNS"));
  EXPECT_EQ(headers[1]->text(), QStringLiteral("TODOS OS PAÍSES (A–Z)"));
  EXPECT_EQ(headers[0]->theme_font_size("font_size"), 20);
  EXPECT_DOUBLE_EQ(headers[0]->custom_minimum_size().height(), 40);

  QStringList expected;
  for (const Countries::Row& r : Countries::FIRST) expected << r.code();
  for (const Countries::Row& r : Countries::OTHERS) expected << r.code();
  expected << Countries::UNKNOWN.code();
  EXPECT_EQ(p.shown_codes(), expected);
  // The header of the others stands right before their first row.
  const auto& kids = p.list()->children();
  // Child 0 is the first header and the common countries follow, so the second header comes at 1
  // plus their number.
  EXPECT_EQ(std::find(kids.begin(), kids.end(), headers[1]) - kids.begin(),
            1 + static_cast<std::ptrdiff_t>(Countries::FIRST.size()));
  // "pt" in any case marks Portugal, and only it.
  QStringList current;
  for (CountryPickerRow* r : p.rows())
    if (r->current) current << r->code;
  EXPECT_EQ(current, QStringList{"PT"});
  EXPECT_EQ(p.row("ST")->name, QString::fromUtf8("São Tomé e Príncipe"));
}

TEST(CountryPicker, ListHeightIsTheSmallerOf760And58PercentOfTheViewport) {
  // 58% of 1280 is 742.4 and of 900 is 522, both under the limit; 58% of 1400 is 812, which is cut
  // to 760.
  for (const auto& [height, expected] : {std::pair{1280.0, 742.4}, std::pair{1400.0, 760.0}, std::pair{900.0, 522.0}}) {
    Picker p(QStringLiteral("PT"), QSizeF(720, height));
    EXPECT_NEAR(p.scroll()->custom_minimum_size().height(), expected, 1e-9) << height;
    EXPECT_EQ(p.scroll()->horizontal_mode(), rt::ScrollContainer::ScrollMode::DISABLED);
  }
}

TEST(CountryPicker, SearchMatchesFoldedNamesOrTheExactCodeAndHidesTheHeaders) {
  Picker p;
  // Works out the expected rows from the picker's own rows, so the test follows changes to the
  // country table. The query has to be passed already folded and in lower case.
  auto names_containing = [&](const QString& q) {
    QStringList out;
    for (CountryPickerRow* r : p.rows())
      if (CountryPicker::fold(r->name).contains(q) || r->code.toLower() == q) out << r->code;
    return out;
  };
  struct Case {
    const char* typed;
    QStringList must;
    QStringList exactly;  // empty: not checked
  };
  const QStringList pt_expected = names_containing("pt");
  // The padded " SÃO tomé " must be trimmed and folded to find São Tomé, "gal" matches inside
  // Portugal and Senegal, and "xx" reaches the unknown row by its code.
  const Case cases[] = {
      {"sao", {"ST"}, {}},
      {"  SÃO tomé ", {"ST"}, {"ST"}},
      {"pt", {"PT"}, pt_expected},
      {"gal", {"PT", "SN"}, names_containing("gal")},
      {"xx", {"XX"}, {"XX"}},
      {"br", {"BR"}, {}},
      {"zzzz", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    p.type(QString::fromUtf8(c.typed));
    const QStringList shown = p.shown_codes();
    for (const QString& code : c.must) EXPECT_TRUE(shown.contains(code)) << code.toStdString();
    // Empty means "not checked", so a case cannot use it to demand that no row is shown.
    if (!c.exactly.isEmpty()) {
      EXPECT_EQ(shown, c.exactly);
    }
    for (rt::Label* h : p.headers()) EXPECT_FALSE(h->is_visible());
  }
  // Reads the state left by the last case of the loop, so "zzzz" has to stay last in the table.
  EXPECT_TRUE(p.shown_codes().isEmpty()) << "zzzz matches nothing";
  // The clear button empties the field: everything is back, headers too.
  auto* clear = qobject_cast<rt::Control*>(p.dim->find_child("country_search_clear"));
  ASSERT_NE(clear, nullptr);
  EXPECT_TRUE(clear->is_visible());
  p.stage.press(clear);
  p.stage.frames(2);
  EXPECT_EQ(p.search()->text(), QString());
  // rows() counts hidden rows as well, so equal sizes mean that none is still filtered out.
  EXPECT_EQ(p.shown_codes().size(), static_cast<qsizetype>(p.rows().size()));
  for (rt::Label* h : p.headers()) EXPECT_TRUE(h->is_visible());
}

TEST(CountryPicker, EveryChangeOfTheSearchScrollsBackToTheTop) {
  Picker p;
  p.scroll()->set_scroll_vertical(3000);
  p.stage.frames(1);
  // Without this, a list that had never scrolled would pass the check below.
  ASSERT_GT(p.scroll()->scroll_vertical(), 0);
  // A letter this common keeps many rows, so the return to 0 is not just a short list with nowhere
  // to scroll.
  p.type("a");
  EXPECT_EQ(p.scroll()->scroll_vertical(), 0);
}

TEST(CountryPicker, TheCurrentRowIsBroughtIntoViewOnceTheListIsLaidOut) {
  for (const char* code : {"ZW", "XX", "AO"}) {
    SCOPED_TRACE(code);
    // The test never scrolls by itself: the frames stepped in the constructor are all the picker
    // gets to lay out the list and move to the row.
    Picker p(QString::fromLatin1(code));
    CountryPickerRow* row = p.row(QString::fromLatin1(code));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->current);
    // In view, to a pixel's rounding.
    EXPECT_TRUE(p.scroll()->global_rect().adjusted(-1, -1, 1, 1).contains(row->global_rect())) << "scrolled into view";
  }
}

TEST(CountryPicker, ATapPicksWithAClickAfterClosingAndADragOnlyScrolls) {
  {
    Picker p;
    CountryPickerRow* row = p.row("BR");
    ASSERT_NE(row, nullptr);
    // Taken after opening, so that only clicks made from here on count.
    const int taps_before = p.taps.count;
    p.stage.press(row);
    p.stage.frames(2);
    EXPECT_EQ(p.picks, QStringList{"BR"});
    EXPECT_TRUE(p.closed_before_pick);
    EXPECT_EQ(p.taps.count, taps_before + 1);
    EXPECT_TRUE(p.gone());
  }
  {
    // A 20 px drag starting on a row, by mouse and by finger.
    for (const bool finger : {false, true}) {
      SCOPED_TRACE(finger ? "finger" : "mouse");
      Picker p;
      p.stage.frames(60);  // past any swallow window
      CountryPickerRow* row = p.row("MZ");
      const QPointF from = row->global_rect().center();
      auto& tree = p.stage.tree;
      tree.push_input(finger ? InputEvent::touch(0, from, true) : InputEvent::mouse_button(from, true));
      p.stage.frames(1);
      QPointF at = from;
      // Five moves of 4 px, a frame apart, make 20 px, well past the 14 px within which a release
      // still counts as a pick. Moving up scrolls the list down.
      for (int i = 0; i < 5; ++i) {
        const QPointF to = at - QPointF(0, 4);
        tree.push_input(finger ? InputEvent::drag(0, to, to - at)
                               : InputEvent::mouse_motion(to, to - at, Qt::LeftButton));
        at = to;
        p.stage.frames(1);
      }
      // The release comes where the drag ended, not where it began, as the pick rule measures the
      // distance between the two.
      tree.push_input(finger ? InputEvent::touch(0, at, false) : InputEvent::mouse_button(at, false));
      p.stage.frames(3);
      EXPECT_TRUE(p.picks.isEmpty());
      EXPECT_GT(p.scroll()->scroll_vertical(), 0) << "the list scrolled";
      EXPECT_FALSE(p.gone());
    }
  }
}

TEST(CountryPicker, ClosingByTheDimOrFecharCallsNothing) {
  for (const bool by_dim : {true, false}) {
    SCOPED_TRACE(by_dim ? "dim" : "Fechar");
    Picker p;
    const int taps_before = p.taps.count;
    // The point (4, 4) is in the corner of the screen, on the dim and clear of the dialog's own
    // controls.
    if (by_dim)
      p.stage.press(QPointF(4, 4));
    else
      p.stage.press(qobject_cast<rt::Control*>(p.dim->find_child("country_close")));
    p.stage.frames(2);
    EXPECT_TRUE(p.picks.isEmpty());
    EXPECT_TRUE(p.gone());
    if (by_dim) {
      EXPECT_EQ(p.taps.count, taps_before) << "no click for the dim";
    }
  }
}

TEST(CountryPickerRow, APickIsAPrimaryPressReleasedWithin14Px) {
  struct Case {
    const char* name;
    Qt::MouseButton button;
    QPointF release_offset;
    bool picks;
  };
  // The distance is measured in a straight line and 14 itself still counts: 10 px along both axes
  // is 14.1 px and fails, although neither axis exceeds 14.
  const Case cases[] = {
      {"in place", Qt::LeftButton, {0, 0}, true},
      {"14 px away", Qt::LeftButton, {14, 0}, true},
      {"10, 10 (14.1 px)", Qt::LeftButton, {10, 10}, false},
      {"15 px away", Qt::LeftButton, {0, 15}, false},
      {"the right button", Qt::RightButton, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenStage stage(QSizeF(600, 300));
    auto owned = std::make_unique<CountryPickerRow>("PT", "Portugal", false);
    owned->set_position(QPointF(0, 100));
    owned->set_size(QSizeF(600, 68));
    CountryPickerRow* row = stage.put(std::move(owned));
    QStringList picks;
    QObject::connect(row, &CountryPickerRow::picked, [&](const QString& code) { picks << code; });
    const QPointF at(200, 130);
    stage.tree.dispatch_input(InputEvent::mouse_button(at, true, c.button));
    // The row covers y 100 to 168, so a release 15 px down, at 145, is still on it. Only the
    // distance can refuse that pick.
    stage.tree.dispatch_input(InputEvent::mouse_button(at + c.release_offset, false, c.button));
    EXPECT_EQ(picks, c.picks ? QStringList{"PT"} : QStringList{});
  }
}

TEST(CountryPicker, FoldingTakesCaseAndThePortugueseAccentsOff) {
  // The last pair marks the limit of folding: Ø is lowered to ø but does not become o, so a search
  // for "o" does not find it.
  EXPECT_EQ(CountryPicker::fold(QString::fromUtf8("ÁÀÂÃÄ éèêë ÍÌÎÏ óòôõö ÚÙÛÜ Çñ Ø")),
            QString::fromUtf8("aaaaa eeee iiii ooooo uuuu cn ø"));
}

// Returns a copy, so the result does not depend on the canvas staying alive. It is empty when
// nothing was written, which callers check before reading it.
std::optional<cmd::Text> first_text(const rt::Canvas& canvas) {
  for (const rt::CanvasCommand& c : canvas.commands())
    if (const auto* t = std::get_if<cmd::Text>(&c.params)) return *t;
  return std::nullopt;
}

TEST(CountryPickerRow, DrawsTheNameBesideTheFlagInInkWhenCurrent) {
  for (const bool current : {false, true}) {
    ScreenStage stage(QSizeF(600, 300));
    auto owned = std::make_unique<CountryPickerRow>("PT", "Portugal", current);
    owned->set_position(QPointF(0, 0));
    owned->set_size(QSizeF(600, 68));
    CountryPickerRow* row = stage.put(std::move(owned));
    const std::optional<cmd::Text> name = first_text(row->recorded());
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->text, "Portugal");
    EXPECT_DOUBLE_EQ(name->at.x(), 96);
    // 34 is the middle of the 68 px row; the text is placed 9 px below it.
    EXPECT_DOUBLE_EQ(name->at.y(), 34 + 9);
    EXPECT_EQ(name->color, current ? UIKit::INK : UIKit::TEXT);
    // The box colour shows between the flag and the name.
    const QImage frame = stage.tree.render_image(nullptr, Qt::black);
    // x = 88 lies just before the name, which starts at 96, so the sample hits neither flag nor
    // letters.
    EXPECT_EQ(frame.pixelColor(88, 34).rgb(), (current ? UIKit::GOLD : UIKit::PANEL_LIGHT).rgb());
  }
}

TEST(CountryPickerRow, ALongNameShrinksToTheRowWidthLess110) {
  ScreenStage stage(QSizeF(600, 300));
  const QString long_name = QString::fromUtf8("Santa Helena, Ascensão e Tristão da Cunha");
  auto owned = std::make_unique<CountryPickerRow>("SH", long_name, false);
  owned->set_size(QSizeF(500, 68));
  CountryPickerRow* row = stage.put(std::move(owned));
  const std::optional<cmd::Text> name = first_text(row->recorded());
  ASSERT_TRUE(name.has_value());
  // 26 is the size that a name must shrink from when it does not fit.
  EXPECT_LT(name->font.pixelSize(), 26);
  // Measured at the size actually drawn: a 500 px row less 110 leaves 390 for the name.
  EXPECT_LE(rt::Canvas::string_size(UIKit::bold_font(), long_name, name->font.pixelSize()).width(), 390);
}

TEST(CountryButton, DrawsFlagNameAndChevron) {
  Look look;
  ScreenStage stage(QSizeF(600, 300));
  // The code is given in lower case, yet the button must show the name listed under "BR".
  auto owned = std::make_unique<CountryButton>("br");
  owned->set_position(QPointF(0, 0));
  owned->set_size(QSizeF(500, 80));
  CountryButton* b = stage.put(std::move(owned));
  EXPECT_DOUBLE_EQ(b->custom_minimum_size().height(), 76);
  std::optional<cmd::Text> name;
  std::optional<cmd::Polyline> chevron;
  // Keeps the last text and the last polyline recorded, whatever order they are drawn in.
  for (const rt::CanvasCommand& c : b->recorded().commands()) {
    if (const auto* t = std::get_if<cmd::Text>(&c.params)) name = *t;
    if (const auto* l = std::get_if<cmd::Polyline>(&c.params)) chevron = *l;
  }
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(name->text, Countries::name_of("BR"));
  EXPECT_DOUBLE_EQ(name->at.x(), 104);
  EXPECT_DOUBLE_EQ(name->at.y(), 50);
  EXPECT_EQ(name->color, UIKit::INK);
  ASSERT_TRUE(chevron.has_value());
  // Placed from the right edge and the middle: the tip is at x = 500 - 34 = 466 with arms 9 px to
  // either side, and y runs from 35 to 45 around 40, half of the 80 px height.
  const std::vector<QPointF> points{{457, 35}, {466, 45}, {475, 35}};
  EXPECT_EQ(chevron->points, points);
  EXPECT_DOUBLE_EQ(chevron->width, 3);
  // The face between the flag and the name is the cream of the normal state.
  const QImage frame = stage.tree.render_image(nullptr, Qt::black);
  EXPECT_EQ(frame.pixelColor(96, 40).rgb(), QColor(0xf5, 0xf1, 0xe6).rgb());
}

}  // namespace
}  // namespace zbk::ui
