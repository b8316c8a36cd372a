// Quick chat: how long a bubble stays, where it opens and how it is drawn,
// an emoji's wait for its art and its presentation, the picker's phrase rows
// and balanced emoji grid, and a training match where a phrase, an emoji and
// a text go through the real local source.
#include "game/screen/chat_ui.h"

#include <QFile>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include "core/chat_catalog.h"
#include "game/screen/screen_fixture.h"
#include "game/sources/local_match_source.h"
#include "kit/dialogs.h"
#include "kit/premium.h"
#include "kit/touch_scroll.h"
#include "kit/ui_kit.h"
#include "kit/virtual_collection_grid.h"
#include "runtime/button.h"
#include "runtime/canvas.h"
#include "runtime/grid_container.h"
#include "support/fake_remote_art.h"

namespace zbk::test {
namespace {

using rt::Control;
using rt::InputEvent;
using rt::Node;

// Walks depth first and lists a node before its children, so results come in tree order. Tests
// rely on that when they index them, as with tiles[4] or the second emoji. A node already queued
// for deletion is left out, but the walk still goes on into its children.
template <class T>
std::vector<T*> all_of(Node* n) {
  std::vector<T*> out;
  if (auto* t = qobject_cast<T*>(n); t && !n->is_queued_for_deletion()) out.push_back(t);
  for (Node* c : n->children()) {
    const std::vector<T*> more = all_of<T>(c);
    out.insert(out.end(), more.begin(), more.end());
  }
  return out;
}

// Finds a button by its design_element metadata, not by its text: id 2 looks for "phrase_2". The
// id is the catalogue's, not a place in the grid. Gives null when no button matches, so a caller
// that may miss has to check before using it.
rt::BaseButton* phrase_button(Node* n, int64_t id) {
  for (rt::BaseButton* b : all_of<rt::BaseButton>(n))
    if (b->get_meta(QStringLiteral("design_element")).toString() == QStringLiteral("phrase_%1").arg(id)) return b;
  return nullptr;
}

// ASCII only, so the length in UTF-16 units and the number of characters are both n. The emoji
// case in the reading time test is where the two differ.
QString chars(int n) {
  return QString(n, QLatin1Char('a'));
}

// Fixture for bubbles and the picker on a bare layer, without a match behind them. Bubbles and
// pickers delete themselves, so tests that look at one after it may have gone hold it in a
// QPointer.
class QuickChat : public ScreenFixture {
 protected:
  void SetUp() override {
    ScreenFixture::SetUp();
    layer = tree.root()->add_child(std::make_unique<Control>());
    layer->set_size(QSizeF(720, 1280));
  }
  // The phrase file is set on the ChatCatalog class itself, not on an object of this fixture, so a
  // file chosen by use_phrases would stay in force for the tests that follow. The packaged one is
  // put back here.
  void TearDown() override {
    ChatCatalog::use_packaged_file(QString::fromLatin1(ChatCatalog::PACKAGED_FILE));
    ScreenFixture::TearDown();
  }
  void set_base(double seconds) {
    config->apply_override_set(QJsonObject{{"ui.chat.bubble_seconds", seconds}}, "v2", "t", "test");
  }
  // Quick phrases of a file of the test's own, ids from 0.
  void use_phrases(const QStringList& texts) {
    // The place in the list becomes the id: with {"Um", "Dois", "Três"}, "Três" is phrase 2. Tests
    // look buttons up by these numbers.
    QJsonArray items;
    for (qsizetype i = 0; i < texts.size(); ++i)
      items.append(QJsonObject{{"id", i}, {"enabled", true}, {"text", QJsonObject{{"pt", texts[i]}}}});
    const QString path = dir.path() + "/phrases.json";
    QFile f(path);
    // A failed ASSERT returns from the function it stands in, which is why this helper has to be
    // void.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(QJsonObject{{"items", items}}).toJson());
    // Closing writes out what QFile still buffers. It has to come before use_packaged_file, as f
    // itself would only close at the end of the function.
    f.close();
    ChatCatalog::use_packaged_file(path);
  }
  // The default anchor is low on the left half of a 720 x 1280 screen, so the bubble opens above
  // its avatar with the tail on the left. The 40 is the avatar's radius and the red is the seat
  // colour that the drawing test looks for in the border.
  Bubble* bubble(const QString& kind, const QString& id, QPointF at = QPointF(100, 1100)) {
    return ChatUI::show_bubble(layer, at, 40, kind, id, QColor(220, 30, 30));
  }
  // A bubble counts as gone once it is queued for deletion, even if the object still exists; a
  // destroyed one has already turned the QPointer null.
  static bool alive(const QPointer<Bubble>& b) { return b && !b->is_queued_for_deletion(); }
  // Press and release are sent in separate steps, as a real tap would be. The two steps afterwards
  // give the handlers time to act and closed nodes time to be deleted, which the picker tests
  // check right after a click.
  void click(QPointF at) {
    tree.push_input(InputEvent::mouse_button(at, true));
    step();
    tree.push_input(InputEvent::mouse_button(at, false));
    step(2);
  }

  Control* layer = nullptr;
};

// ---- Reading time ----

TEST_F(QuickChat, ReadingTimeGrowsPastTwentyCharactersUpToSevenSeconds) {
  struct Case {
    QString text;
    double seconds;
  };
  // Twenty emoji are forty UTF-16 units but twenty characters.
  QString emoji;
  // Counted in UTF-16 units this string would be 20 over the limit and give 3 + 20 * 0.05 = 4
  // seconds. The expected 3.0 therefore shows that whole characters are counted.
  for (int i = 0; i < 20; ++i) emoji += QString::fromUtf8("\xF0\x9F\x98\x80");
  // The base is 3 seconds and each character past 20 adds 0.05. Sixty characters give 3 + 40 *
  // 0.05 = 5, a hundred give 3 + 80 * 0.05 = 7, and 180 would give 11 but stop at 7.
  const std::vector<Case> cases{{QString(), 3.0}, {chars(20), 3.0},  {emoji, 3.0},
                                {chars(60), 5.0}, {chars(100), 7.0}, {chars(180), 7.0}};
  for (const Case& c : cases) EXPECT_NEAR(ChatUI::read_seconds(c.text), c.seconds, 1e-9) << c.text.size();
  // A configured base above the 7 second limit wins over it: the result is 9 for short and long
  // texts alike, neither cut to 7 nor lengthened.
  set_base(9);
  for (int n : {0, 20, 100, 300}) EXPECT_NEAR(ChatUI::read_seconds(chars(n)), 9.0, 1e-9) << n;
  // The growth starts from the configured base: 5 + 40 * 0.05 = 7.
  set_base(5);
  EXPECT_NEAR(ChatUI::read_seconds(chars(60)), 7.0, 1e-9);
}

// ---- Side and position ----

TEST_F(QuickChat, ABubbleOpensOnTheSideAndAtThePlaceItsAvatarGives) {
  struct Case {
    const char* what;
    QPointF anchor;
    double r;
    QSizeF viewport;
    QPointF position;
    bool tail_left, tail_down;
  };
  const QSizeF phone(720, 1280);
  const QSizeF ok(90, 54);
  // The tail's base lies 26 px in from its side and is lined up with the anchor, with 18 px
  // between avatar and body. Low left: x = 100 - 26 = 74, y = 1100 - 40 - 18 - 54 = 988. On the
  // right x = 620 - (90 - 26) = 556; below, y = 200 + 40 + 18 = 258. An 8 px margin then applies:
  // 700 - 64 = 636 becomes 720 - 90 - 8 = 622. Where both side margins cannot hold, as on the 60
  // px viewport, the left one wins.
  const std::vector<Case> cases{
      {"low left: above", {100, 1100}, 40, phone, {74, 988}, true, true},
      {"low right: above, tail right", {620, 1100}, 40, phone, {556, 988}, false, true},
      {"high left: below", {100, 200}, 40, phone, {74, 258}, true, false},
      {"high right, clamped from the right edge", {700, 300}, 40, phone, {622, 358}, false, false},
      {"left edge: 8 px inside", {10, 600}, 40, phone, {8, 658}, true, false},
      {"the middle is the right half", {360, 200}, 40, phone, {296, 258}, false, false},
      {"0.6 of the height is still below", {100, 768}, 40, phone, {74, 826}, true, false},
      {"a viewport narrower than the bubble", {30, 10}, 10, {60, 100}, {8, 38}, false, false},
      {"never above the top margin", {100, 70}, 40, {720, 100}, {74, 8}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChatUI::Placement p = ChatUI::place_bubble(c.anchor, c.r, ok, c.viewport);
    EXPECT_EQ(p.position, c.position);
    EXPECT_EQ(p.tail_left, c.tail_left);
    EXPECT_EQ(p.tail_down, c.tail_down);
  }
}

TEST_F(QuickChat, ATextBubbleIsSizedByItsTextAndGrowsFromItsTail) {
  Bubble* b = bubble(QStringLiteral("text"), QStringLiteral("Ok"), QPointF(620, 1100));
  ASSERT_TRUE(b);
  // The height is 24 px plus 30 px for each line, so one line makes 54.
  EXPECT_EQ(b->size(), QSizeF(90, 54));
  EXPECT_EQ(b->position(), QPointF(556, 988));
  EXPECT_EQ(b->pivot_offset(), QPointF(90 - 26, 54)) << "the tail's base, above the avatar";
  EXPECT_FALSE(b->z_as_relative());
  EXPECT_EQ(b->z_index(), 3500);
  EXPECT_EQ(b->mouse_filter(), Control::MouseFilter::IGNORE);
  EXPECT_FALSE(b->is_processing()) << "a text bubble has no per-frame work";
  // The bubble starts at 0.3 of its size and grows around the pivot checked above. The growth
  // takes 0.18 seconds, so it has ended after the 0.2 seconds run next.
  EXPECT_NEAR(b->scale().width(), 0.3, 1e-9);
  run(0.2);
  EXPECT_NEAR(b->scale().width(), 1.0, 1e-9);

  // Longer texts: at most 330 wide, a 30 px line for every 330 of their
  // length, and never fewer lines than breaking at words takes.
  const QFont font = rt::Canvas::sized(ui::UIKit::bold_font(), 24);
  int wrapped_more = 0;
  for (const QString& t : {chars(80), QStringLiteral("Boa jogada, mas agora vais ver o que é bom para a tosse!"),
                           QStringLiteral("abcdefghijklmnopqrst abcdefghijklmnopqrst abcdefghijklmnopqrst x"),
                           QStringLiteral("aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt uu vv")}) {
    SCOPED_TRACE(t.toStdString());
    // The unwrapped text width plus 36 px of padding is the length that sets both width and line
    // count. A length of 700 gives a width of 330 and ceil(700 / 330) = 3 lines, so a height of 24
    // + 3 * 30 = 114, unless wrapping at words needs more.
    const double l = rt::Canvas::string_size(ui::UIKit::bold_font(), t, 24).width() + 36;
    const QSizeF size = bubble(QStringLiteral("text"), t)->size();
    EXPECT_EQ(size.width(), std::min(330.0, l));
    const double lines = (size.height() - 24) / 30;
    EXPECT_GE(lines, std::ceil(l / 330));
    // Wrapping uses the width left for text inside the body, 28 px less than the bubble. Words
    // that do not fill their line can make this count larger than the one from the length.
    const qsizetype wrapped = rt::wrap_text(t, font, size.width() - 28).size();
    EXPECT_EQ(lines, std::max<double>(std::ceil(l / 330), wrapped)) << "every wrapped line has its room";
    // Counts the samples in which word wrapping decides the height. Without at least one, the
    // larger-of-two rule above would only be tested on its length side.
    if (wrapped > std::ceil(l / 330)) wrapped_more += 1;
  }
  EXPECT_GT(wrapped_more, 0) << "one of the texts breaks into more lines than its length gives";
  EXPECT_EQ(bubble(QStringLiteral("emoji"), QStringLiteral("laugh"))->size(), QSizeF(96, 96));
  // A phrase shows its text in the player's language.
  EXPECT_EQ(bubble(QStringLiteral("phrase"), QStringLiteral("3"))->text, ChatCatalog::phrase(3));
}

TEST_F(QuickChat, ATextBubbleStaysItsReadingTimeThenFadesAndGoes) {
  QPointer<Bubble> b = bubble(QStringLiteral("text"), chars(60));
  ASSERT_NEAR(b->lifetime, 5.0, 1e-9);
  // The lifetime starts after the 0.18 second pop, so closing is due at 5.18. This stops at 5.08,
  // with the bubble still opaque; the next run reaches 5.28, inside the fade, and the last one
  // 5.58, when the bubble has been removed.
  run(0.18 + 5.0 - 0.1);
  ASSERT_TRUE(alive(b));
  EXPECT_FALSE(b->closing);
  EXPECT_EQ(b->modulate().alphaF(), 1.0);
  run(0.2);
  ASSERT_TRUE(alive(b));
  EXPECT_TRUE(b->closing);
  EXPECT_LT(b->modulate().alphaF(), 1.0);
  run(0.3);
  EXPECT_FALSE(alive(b));
}

TEST_F(QuickChat, CloseFadesOnceFromWhereverTheBubbleIs) {
  QPointer<Bubble> b = bubble(QStringLiteral("text"), QStringLiteral("Ok"));
  // One step leaves the pop unfinished, so the full scale checked after close() can only have been
  // set by close() itself.
  step();
  b->close();
  EXPECT_TRUE(b->closing);
  EXPECT_EQ(b->scale(), QSizeF(1, 1)) << "the pop is cut short, not frozen half-way";
  run(0.15);
  b->close();  // a second close changes nothing
  // The bubble is gone 0.35 seconds after the first close, although close() was called again at
  // 0.15.
  run(0.2);
  EXPECT_FALSE(alive(b));
}

TEST_F(QuickChat, TheBodyBorderAndTailAreDrawnTowardTheAvatar) {
  struct Case {
    QPointF anchor;
    bool tail_left, tail_down;
  };
  for (const Case& c : std::vector<Case>{{{100, 1100}, true, true},
                                         {{620, 1100}, false, true},
                                         {{100, 200}, true, false},
                                         {{620, 200}, false, false}}) {
    SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.anchor.x()).arg(c.anchor.y()).toStdString());
    QPointer<Bubble> b = bubble(QStringLiteral("text"), QStringLiteral("Ok"), c.anchor);
    // Waits out the pop. The pixel offsets below are measured from the bubble's position and hold
    // only at full scale.
    run(0.25);
    const QImage img = tree.render_image(nullptr, Qt::black);
    const QPointF o = b->position();
    // Reads a pixel in the bubble's own coordinates. The image is rendered on black, so a low
    // green value means that nothing was drawn there, while the white body and tail give a high
    // one.
    const auto px = [&](double x, double y) { return img.pixelColor(QPointF(o.x() + x, o.y() + y).toPoint()); };
    EXPECT_EQ(b->tail_left, c.tail_left);
    EXPECT_EQ(b->tail_down, c.tail_down);
    // The border, 3 px of the seat's red, at the middle of the left and right edges.
    for (double x : {1.0, 88.0}) {
      const QColor e = px(x, 27);
      EXPECT_GT(e.red(), 180);
      EXPECT_LT(e.green(), 80);
    }
    EXPECT_GT(px(12, 27).green(), 230) << "a white body";
    // The tip leans outward: white near it, nothing on the mirrored side or the other edge.
    const double tip_x = c.tail_left ? 26 - 6 : 90 - 26 + 6;
    const double mirror_x = 90 - tip_x;
    const double tip_y = c.tail_down ? 54 + 11 : -11;
    const double other_y = c.tail_down ? -11 : 54 + 11;
    EXPECT_GT(px(tip_x, tip_y).green(), 200);
    EXPECT_LT(px(mirror_x, tip_y).green(), 40);
    EXPECT_LT(px(tip_x, other_y).green(), 40);
    // Removed at once so that the next case's image holds only its own bubble.
    b->free();
  }
}

// ---- Emoji bubbles ----

TEST_F(QuickChat, PresentationLengthComesFromTheCataloguesFrameParameters) {
  QStringList sixty;
  for (int i = 0; i < 60; ++i) sixty << QStringLiteral("250");
  struct Case {
    const char* what;
    QJsonObject params;
    double seconds;
  };
  // Without durations the length is frames divided by speed: 48 / 12 = 4. A duration list counts
  // only when it has one entry per frame: 60 entries of 250 ms give 15 seconds, but with 59 frames
  // the same list is dropped and 59 / 10 = 5.9 is used. Entries are clamped one by one, so 5 and
  // 100000 ms become 20 + 60000 = 60.02 seconds.
  const std::vector<Case> cases{
      {"defaults: 16 at 12", {}, 16.0 / 12},
      {"48 at 12", {{"animation_frames", 48}, {"animation_fps", 12}}, 4.0},
      {"durations of every frame", {{"animation_frames", 60}, {"animation_durations", sixty.join(',')}}, 15.0},
      {"durations of the wrong count are ignored",
       {{"animation_frames", 59}, {"animation_fps", 10}, {"animation_durations", sixty.join(',')}},
       5.9},
      {"each duration within 20..60000 ms", {{"animation_frames", 2}, {"animation_durations", "5, 100000"}}, 60.02},
      {"a speed below 1 counts as 1", {{"animation_frames", 3}, {"animation_fps", 0}}, 3.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(ChatUI::presentation_seconds(c.params), c.seconds, 1e-9) << c.what;
}

TEST_F(QuickChat, AnEmojiStaysForItsAnimationAtMostTwelveSeconds) {
  testing::FakeRemoteArt art;
  QStringList sixty;
  for (int i = 0; i < 60; ++i) sixty << QStringLiteral("250");
  const auto catalogue = [&](const char* id, const QJsonObject& params) {
    QJsonObject item = art.add_item("EMOJI", id);
    item.insert("params", params);
    // item is a copy, so the changed object has to be stored again under the same key for the fake
    // to serve the new parameters.
    art.items.insert(testing::FakeRemoteArt::key("EMOJI", id), item);
  };
  catalogue("dance", {{"animation_frames", 48}, {"animation_fps", 12}});
  catalogue("marathon", {{"animation_frames", 60}, {"animation_durations", sixty.join(',')}});
  struct Case {
    const char* id;
    double lifetime;
  };
  // An emoji stays for its presentation plus 0.3 seconds, but at least the base of 3 and at most
  // 12. The 48 frames at 12 give 4 + 0.3 = 4.3; the 15 second animation is cut to 12; "laugh", at
  // the default 16 / 12 seconds, is raised to 3.
  for (const Case& c : std::vector<Case>{{"laugh", 3.0}, {"dance", 4.3}, {"marathon", 12.0}}) {
    SCOPED_TRACE(c.id);
    QPointer<Bubble> b = bubble(QStringLiteral("emoji"), QString::fromLatin1(c.id));
    step();
    ASSERT_TRUE(b->presentation_started) << "art with nothing to load is ready at once";
    EXPECT_NEAR(b->lifetime, c.lifetime, 1e-9);
    // Unlike a text bubble's, this lifetime is counted from the start of the presentation, with no
    // pop time added.
    run(c.lifetime - 0.15);
    EXPECT_FALSE(b->closing);
    EXPECT_GT(b->_t, 0.0) << "the animation clock runs while it shows";
    run(0.2);
    EXPECT_TRUE(b->closing);
    run(0.35);
    EXPECT_FALSE(alive(b));
  }
}

TEST_F(QuickChat, AnEmojiWhoseArtNeverComesShowsTheSpinnerAndGivesUpAtFifteenSeconds) {
  testing::FakeRemoteArt art;
  QJsonObject item = art.add_item("EMOJI", "comet");
  // The item names an asset that is not among the fake's ready ones, which keeps the bubble
  // waiting until the test adds "comet-main" to ready_assets.
  item.insert("assets", QJsonObject{{"main", QJsonObject{{"id", "comet-main"}}}});
  art.items.insert(testing::FakeRemoteArt::key("EMOJI", "comet"), item);
  QPointer<Bubble> b = bubble(QStringLiteral("emoji"), QStringLiteral("comet"));
  run(14.9);
  ASSERT_TRUE(alive(b));
  EXPECT_FALSE(b->presentation_started);
  EXPECT_FALSE(b->closing);
  EXPECT_EQ(b->shown, 0.0);
  // The loading mark's words are written in the bubble's dark ink, not the
  // white of dark panels.
  const QImage img = tree.render_image(nullptr, Qt::black);
  // The strip where the words are drawn under the spinner: 48 + 25.92 - 12 = 61.92 px below the
  // bubble's top, 14 px high and inset 20 px on both sides. Dark pixels are counted instead of
  // comparing with a stored picture.
  const QRectF words = QRectF(b->position() + QPointF(20, 0.5 * 96 + 0.9 * 28.8 - 12), QSizeF(56, 14));
  int dark = 0;
  for (int y = int(words.top()); y < int(words.bottom()); ++y)
    for (int x = int(words.left()); x < int(words.right()); ++x)
      if (img.pixelColor(x, y).lightness() < 100) dark += 1;
  EXPECT_GT(dark, 20) << "\"A carregar\" under the spinner";
  run(0.15);
  EXPECT_TRUE(b->closing);
  EXPECT_FALSE(b->presentation_started);
  run(0.35);
  EXPECT_FALSE(alive(b));

  // Art that arrives during the wait starts the presentation then, not before.
  QPointer<Bubble> late = bubble(QStringLiteral("emoji"), QStringLiteral("comet"));
  run(10.0);
  // Ten seconds of waiting are already spent here. They do not count against the 3 second
  // lifetime, so the bubble is still open 2.9 seconds later and closes by 3.1.
  art.ready_assets.insert("comet-main");
  step();
  EXPECT_TRUE(late->presentation_started);
  run(2.9);
  EXPECT_FALSE(late->closing) << "the full base time after the art came";
  run(0.2);
  EXPECT_TRUE(late->closing);
}

// ---- The picker ----

TEST_F(QuickChat, EmojiColumnsBalanceTheRowsOfWhatFits) {
  struct Case {
    int count;
    double width;
    int columns;
  };
  // Columns are chosen so that the last row is not left nearly empty: 13 on 720 px use 7 columns,
  // rows of 7 and 6, and 12 on 480 px make three full rows of 4. Twelve stay at 6 columns even on
  // 2000 px. The result is at least 1, also for no emoji or a width smaller than one tile.
  const std::vector<Case> cases{{12, 480, 4}, {12, 720, 6}, {12, 2000, 6}, {13, 720, 7},
                                {3, 720, 3},  {0, 720, 1},  {5, 60, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(ChatUI::emoji_columns(c.count, c.width), c.columns) << c.count << " on " << c.width;
}

TEST_F(QuickChat, ThePickerLaysOutPhrasesInRowsOfThreeAndTheEmojiInBalancedRows) {
  use_phrases({"Um", "Dois", "Três", "Quatro"});
  // The viewport is set before the picker opens because the number of emoji columns and the list's
  // height follow from it.
  tree.set_viewport_size(QSizeF(480, 900));
  Control* dim = ChatUI::open_picker(layer, {});
  run(0.3);
  EXPECT_EQ(dim->get_meta("design_element").toString(), ui::Dialogs::element_name(QString::fromUtf8("Dizer à mesa")));
  EXPECT_GE(ui::Dialogs::panel_of(dim)->size().height(), ui::Dialogs::social_height(layer));
  // Phrases: 3 + 1, a textless button each, with its label and metadata.
  std::vector<rt::GridContainer*> rows;
  for (rt::GridContainer* g : all_of<rt::GridContainer>(dim))
    if (g->name() == QLatin1String("phrase_row")) rows.push_back(g);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]->child_count(), 3);
  EXPECT_EQ(rows[1]->child_count(), 1);
  rt::BaseButton* three = phrase_button(dim, 2);
  ASSERT_TRUE(three);
  EXPECT_EQ(three->get_meta("design_role").toString(), QStringLiteral("table_phrase"));
  EXPECT_EQ(three->tooltip_text(), QString::fromUtf8("Três"));
  EXPECT_EQ(three->size().height(), ChatUI::phrase_button_height());
  const std::vector<PhraseLabel*> labels = all_of<PhraseLabel>(three);
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0]->text(), QString::fromUtf8("Três"));
  EXPECT_EQ(labels[0]->get_meta("design_role").toString(), QStringLiteral("table_phrase_text"));
  // On the face, above the lip: the material box's face ends 1 + 8 px above the button's bottom.
  ASSERT_TRUE(ui::Premium::enabled());
  // The face is inset 1 px from the button's edges, and the label a further 8 px at the sides and
  // 4 px at top and bottom. A button 150 px wide would leave 150 - 2 - 16 = 132 px for the text.
  EXPECT_EQ(labels[0]->rect(),
            QRectF(1 + 8, 1 + 4, three->size().width() - 2 - 16, three->size().height() - 2 - ui::Premium::LIP - 8));
  // Emoji: 12 on a 480-wide viewport are 3 rows of 4, in a list at least min(240, 0.2 vh) high.
  auto* grid = qobject_cast<ui::VirtualCollectionGrid*>(dim->find_child("emoji_grid"));
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->columns(), 4);
  EXPECT_EQ(grid->card_height, 78);
  const std::vector<EmojiTile*> tiles = all_of<EmojiTile>(grid);
  ASSERT_EQ(tiles.size(), 12u);
  EXPECT_EQ(tiles[4]->position().y(), 78 + 4) << "the fifth tile opens the second row";
  EXPECT_EQ(tiles[0]->tooltip_text(), QStringLiteral("Gargalhada"));
  auto* scroll = qobject_cast<ui::TouchScroll*>(dim->find_child("emoji_scroll"));
  // On a 900 px high viewport 0.2 of the height is 180, below the 240 at which the minimum stops
  // growing.
  EXPECT_GE(scroll->size().height(), 180);
  EXPECT_EQ(scroll->horizontal_mode(), rt::ScrollContainer::ScrollMode::DISABLED);
}

TEST_F(QuickChat, APickClosesThePickerAndReportsKindAndId) {
  std::vector<std::pair<QString, QJsonValue>> picks;
  const auto record = [&](const QString& kind, const QJsonValue& id) { picks.emplace_back(kind, id); };
  QPointer<Control> dim = ChatUI::open_picker(layer, record);
  run(0.3);
  click(phrase_button(dim, 3)->global_rect().center());
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].first, QStringLiteral("phrase"));
  EXPECT_TRUE(picks[0].second.isDouble()) << "a phrase id travels as a number";
  EXPECT_EQ(picks[0].second.toInteger(), 3);
  // The QPointer has turned null, so the picker is already destroyed after the click's steps and
  // not merely hidden.
  EXPECT_FALSE(dim);

  dim = ChatUI::open_picker(layer, record);
  run(0.3);
  EmojiTile* cry = all_of<EmojiTile>(dim)[1];
  click(cry->global_rect().center());
  ASSERT_EQ(picks.size(), 2u);
  EXPECT_EQ(picks[1], std::make_pair(QStringLiteral("emoji"), QJsonValue(QStringLiteral("cry"))));
  EXPECT_FALSE(dim);

  // A press on the dim closes it with no pick.
  dim = ChatUI::open_picker(layer, record);
  run(0.3);
  // This point lies near the screen's corner, outside the panel, so only the dim receives the
  // press.
  click(QPointF(5, 5));
  EXPECT_FALSE(dim);
  EXPECT_EQ(picks.size(), 2u);
}

TEST_F(QuickChat, ALongPhraseShrinksToTwoLinesButNeverBelowTen) {
  const QString long_phrase = QStringLiteral("Esta jogada foi mesmo muito boa, parabéns a toda a mesa de hoje");
  const QFont bold = ui::UIKit::bold_font();
  const auto lines = [&](const QString& t, int size, double w) {
    return rt::wrap_text(t, rt::Canvas::sized(bold, size), w).size();
  };
  EXPECT_EQ(PhraseLabel::fitted_size(QStringLiteral("Ok"), 150), 18);
  EXPECT_EQ(PhraseLabel::fitted_size(long_phrase, 0), 0) << "nothing to fit at no width";
  const int fitted = PhraseLabel::fitted_size(long_phrase, 200);
  EXPECT_LT(fitted, 18);
  EXPECT_GE(fitted, 10);
  EXPECT_LE(lines(long_phrase, fitted, 200), 2);
  // One size up already needs a third line. Together with the check above this pins the result to
  // the largest fitting size without naming a number that depends on the font.
  EXPECT_GT(lines(long_phrase, fitted + 1, 200), 2) << "the largest size that fits";
  // At 60 px the size stops at the floor of 10, whether or not the phrase then fits in two lines.
  EXPECT_EQ(PhraseLabel::fitted_size(long_phrase, 60), 10);

  // In the picker, on a narrow phone: refitted when the button takes its width.
  use_phrases({long_phrase, "Sim", "Não"});
  tree.set_viewport_size(QSizeF(400, 800));
  Control* dim = ChatUI::open_picker(layer, {});
  run(0.3);
  PhraseLabel* label = all_of<PhraseLabel>(phrase_button(dim, 0))[0];
  // A label without a width would be given size 0, so the comparison below means something only
  // after the layout has run.
  ASSERT_GT(label->size().width(), 0);
  EXPECT_EQ(label->font_size(), PhraseLabel::fitted_size(long_phrase, label->size().width(), label->size().height()));
  EXPECT_LT(label->font_size(), 18);
  // The short phrase keeps 18 beside the shrunken one: each label is fitted on its own, not the
  // row as a whole.
  EXPECT_EQ(all_of<PhraseLabel>(phrase_button(dim, 1))[0]->font_size(), 18);
}

TEST_F(QuickChat, TwoLinesShrinkUntilTheyFitTheLabelsHeight) {
  const QString two = QStringLiteral("Desculpa, tinha de ser!");
  const QFont bold = ui::UIKit::bold_font();
  const auto block = [&](int size, double w) {
    const QFont f = rt::Canvas::sized(bold, size);
    const double n = static_cast<double>(rt::wrap_text(two, f, w).size());
    // The spacing lies only between lines, so it counts once for two lines and not at all for one.
    return n * QFontMetricsF(f).height() + (n - 1) * PhraseLabel::LINE_SPACING;
  };
  // Two lines at 18 are taller than 52 px: the size drops until the lines fit.
  ASSERT_GT(block(18, 150), 52);
  const int fitted = PhraseLabel::fitted_size(two, 150, 52);
  EXPECT_LT(fitted, 18);
  EXPECT_LE(block(fitted, 150), 52);
  EXPECT_GT(block(fitted + 1, 150), 52) << "the largest size that fits";
  EXPECT_EQ(PhraseLabel::fitted_size(two, 150), PhraseLabel::fitted_size(two, 150, 0)) << "no height: lines only";
  EXPECT_EQ(PhraseLabel::fitted_size(two, 150, 4), 10) << "never below 10";
}

TEST_F(QuickChat, EveryPackagedPhraseLiesInsideItsButtonsFace) {
  ASSERT_TRUE(ui::Premium::enabled());
  for (const QSizeF viewport : {QSizeF(720, 1280), QSizeF(1080, 1920)}) {
    SCOPED_TRACE(viewport.width());
    tree.set_viewport_size(viewport);
    layer->set_size(viewport);
    QPointer<Control> dim = ChatUI::open_picker(layer, {});
    run(0.3);
    int seen = 0;
    for (const int64_t id : ChatCatalog::phrase_ids()) {
      rt::BaseButton* b = phrase_button(dim, id);
      ASSERT_TRUE(b);
      PhraseLabel* label = all_of<PhraseLabel>(b)[0];
      SCOPED_TRACE(label->text().toStdString());
      // The luxury box's face: 1 px in from the edges, above the lip.
      const QRectF face(1, 1, b->size().width() - 2, b->size().height() - 2 - ui::Premium::LIP);
      // text_rect is in the label's coordinates; moving it by the label's position gives the
      // button's, in which face is written.
      const QRectF text = label->text_rect().translated(label->position());
      EXPECT_TRUE(face.contains(text)) << text.x() << "," << text.y() << " " << text.width() << "x" << text.height();
      // The whole phrase is drawn: it takes at most the two lines shown.
      EXPECT_LE(rt::wrap_text(label->text(), rt::Canvas::sized(ui::UIKit::bold_font(), label->font_size()),
                              label->size().width())
                    .size(),
                PhraseLabel::MAX_LINES);
      seen += 1;
    }
    // Guards against an empty or nearly empty catalogue, with which the loop would pass having
    // checked little or nothing.
    EXPECT_GE(seen, 10);
    // The first picker has to be gone before the second viewport is tried, or both would stand on
    // the same layer.
    ui::Dialogs::close(dim);
    run(0.1);
  }
}

TEST_F(QuickChat, EmojiTilesAnimateOnlyBuiltInFacesInView) {
  testing::FakeRemoteArt art;
  QJsonObject item = art.add_item("EMOJI", "comet");
  item.insert("assets", QJsonObject{{"main", QJsonObject{{"id", "comet-main"}}}});
  art.items.insert(testing::FakeRemoteArt::key("EMOJI", "comet"), item);
  auto* scroll = layer->add_child(std::make_unique<ui::TouchScroll>());
  scroll->set_size(QSizeF(200, 100));
  auto* column = scroll->add_child(std::make_unique<rt::BoxContainer>(true));
  auto* shown = column->add_child(std::make_unique<EmojiTile>(QStringLiteral("laugh")));
  // A 400 px spacer pushes the next tiles well past the 100 px high window, so "wink" starts out
  // of view while "laugh" is at the top.
  column->add_child(std::make_unique<Control>())->set_custom_minimum_size(QSizeF(10, 400));
  auto* hidden = column->add_child(std::make_unique<EmojiTile>(QStringLiteral("wink")));
  auto* still = column->add_child(std::make_unique<EmojiTile>(QStringLiteral("comet")));
  run(0.5);
  EXPECT_GT(shown->_t, 0.4);
  EXPECT_EQ(hidden->_t, 0.0) << "scrolled out of view";
  EXPECT_FALSE(still->is_processing()) << "catalogue art is drawn still";
  EXPECT_EQ(shown->custom_minimum_size(), QSizeF(78, 78));
  EXPECT_EQ(still->tooltip_text(), QStringLiteral("comet")) << "an emoji without a label shows its id";
  const auto asked = std::find_if(art.prepared.begin(), art.prepared.end(),
                                  [](const auto& p) { return p.asset_id == QLatin1String("comet-main"); });
  // The iterator is read on the next line, so a missing request has to end the test here.
  ASSERT_NE(asked, art.prepared.end()) << "the thumbnail is asked for in advance";
  EXPECT_EQ(asked->edge, 128);
}

// ---- A training match through the real local source ----

class QuickChatMatch : public ScreenFixture {
 protected:
  void click(QPointF at) {
    tree.push_input(InputEvent::mouse_button(at, true));
    step();
    tree.push_input(InputEvent::mouse_button(at, false));
    step(2);
  }
  // The screen keeps bubbles by arm. Gives null when the local player has none, which callers
  // check before reading from it.
  Bubble* own_bubble() { return qobject_cast<Bubble*>(screen->_bubbles.value(screen->local_arm).data()); }

  // The screen leaves in TearDown, while these still stand.
  FakeCheckpoint checkpoint;
  // The fixed seed gives the same random sequence on each run, so the match does not vary between
  // runs.
  QRandomGenerator random{11};
};

TEST_F(QuickChatMatch, APhraseAnEmojiAndATextReachTheTable) {
  // The options carry plain pointers to the fixture's settings, config, checkpoint and generator.
  // These have to outlive the source, which is handed over to the screen by open().
  LocalMatchSourceOptions o;
  o.services.settings = settings.get();
  o.services.config = config.get();
  o.services.checkpoint = &checkpoint;
  o.random = &random;
  o.data_folder = dir.path();
  auto src = std::make_unique<LocalMatchSource>(o);
  src->start(RulesConfig{}, 2, Difficulty::NORMAL);
  open(std::move(src), true);
  run(1.0);
  PlayerCard* own = screen->cards.value(screen->local_arm);
  ASSERT_TRUE(own);

  // The seat card's "Emoji" button, pressed on the card, opens the picker; a phrase goes out.
  click(own->global_transform().map(own->chat_button_rect(QStringLiteral("emoji")).center()));
  run(0.3);
  ASSERT_EQ(screen->popup_count(), 1);
  click(phrase_button(screen->overlay, 3)->global_rect().center());
  QPointer<Bubble> phrase = own_bubble();
  ASSERT_TRUE(phrase);
  EXPECT_EQ(phrase->text, ChatCatalog::phrase(3));
  EXPECT_EQ(screen->popup_count(), 0);
  // Its tail's base stands over the avatar's centre.
  const QPointF avatar = own->global_transform().map(own->avatar_center());
  // The pivot is the tail's base and the point the pop grows from, so it stays put while the scale
  // changes. The comparison is therefore valid although the bubble has only just opened.
  const QPointF tail = phrase->global_transform().map(phrase->pivot_offset());
  EXPECT_NEAR(tail.x(), avatar.x(), 1.0);
  EXPECT_EQ(phrase->tail_down, avatar.y() > 0.6 * 1280);

  // An emoji replaces it at once.
  run(0.5);
  screen->_open_chat(QStringLiteral("emoji"));
  run(0.3);
  EmojiTile* party = nullptr;
  // The tile is looked up by its emoji id, so the test does not depend on the order of the
  // catalogue.
  for (EmojiTile* t : all_of<EmojiTile>(screen->overlay))
    if (t->emoji == QLatin1String("party")) party = t;
  ASSERT_TRUE(party);
  click(party->global_rect().center());
  Bubble* emoji = own_bubble();
  ASSERT_TRUE(emoji);
  EXPECT_EQ(emoji->emoji, QStringLiteral("party"));
  // Only about 0.8 seconds have passed since the phrase appeared, well short of its 3 second
  // minimum. It is gone because the emoji replaced it, not because its time ran out.
  EXPECT_TRUE(!phrase || phrase->is_queued_for_deletion());
  step();
  EXPECT_TRUE(emoji->presentation_started);

  // A text is a line of the log, not a bubble.
  run(0.5);
  const int before = static_cast<int>(screen->_chat_log.size());
  screen->source->send_chat(QStringLiteral("text"), QStringLiteral("  Boa   sorte!  "));
  // No step runs between sending and this check, so the log line has to be added within send_chat
  // itself. Stopping here on failure also keeps last() from reading an empty or older log.
  ASSERT_EQ(screen->_chat_log.size(), before + 1);
  const ChatLogEntry& e = screen->_chat_log.last();
  EXPECT_EQ(e.text, ChatCatalog::clean_text(QStringLiteral("  Boa   sorte!  ")));
  EXPECT_EQ(e.arm, screen->local_arm);
  EXPECT_TRUE(e.mine);
  EXPECT_EQ(own_bubble(), emoji) << "the text made no bubble";
}

}  // namespace
}  // namespace zbk::test
