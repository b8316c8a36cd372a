// Emoji art: which art a chat emoji gets (catalogue, built-in face or
// nothing), the still face, the blink and the drifting letters of "sleep".
#include "kit/emoji_art.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <cmath>

#include "core/chat_catalog.h"
#include "kit_fixture.h"
#include "runtime/canvas.h"
#include "runtime/canvas_command.h"
#include "runtime/node_2d.h"
#include "services/cosmetics_manager.h"
#include "support/fake_remote_art.h"

using namespace zbk;
using namespace zbk::testing;
using zbk::ui::EmojiArt;
namespace cmd = zbk::rt::cmd;

namespace {

class Element : public rt::Node2D {};

constexpr double R = 100;
const QPointF C(150, 150);

class EmojiArtTest : public ::testing::Test {
 protected:
  EmojiArtTest() { CosmeticsManager::set_instance(&cosmetics); }
  ~EmojiArtTest() override { CosmeticsManager::set_instance(nullptr); }

  void config(const QJsonObject& values) { look.config->apply_override_set(values, "t", "t", "test"); }

  rt::Canvas record(const QString& id, double t = -1) {
    rt::Canvas canvas;
    EmojiArt::draw(element, canvas, id, C, R, t);
    return canvas;
  }
  QImage paint(const QString& id, double t) {
    QImage img(300, 300, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    rt::Canvas canvas(&p);
    EmojiArt::draw(element, canvas, id, C, R, t);
    p.end();
    return img;
  }
  // What each command touches, in order: two drawings with equal lists are
  // the same shapes in the same places.
  static std::vector<QRectF> outline(const rt::Canvas& canvas) {
    std::vector<QRectF> out;
    for (const rt::CanvasCommand& c : canvas.commands()) out.push_back(c.bounds);
    return out;
  }

  Look look;
  CosmeticsManager cosmetics;
  FakeRemoteArt art;
  Element element;
};

TEST_F(EmojiArtTest, DrawsNothingWithoutCatalogueOrVisibleBuiltin) {
  struct Case {
    const char* what;
    const char* id;
    QJsonObject config;
    bool drawn;
  };
  const Case cases[] = {
      {"unknown id", "dance", {}, false},
      {"built-in", "laugh", {}, true},
      {"flag off", "laugh", {{"content.native.emoji.laugh", false}}, false},
      {"another id's flag off", "cry", {{"content.native.emoji.laugh", false}}, true},
      {"owned only, not listed", "laugh", {{"collections.owned_only", true}}, false},
      {"owned only, listed",
       "laugh",
       {{"collections.owned_only", true}, {"collections.default_items", "gift:rose, emoji:laugh"}},
       true},
      {"owned only, listed for another slot",
       "laugh",
       {{"collections.owned_only", true}, {"collections.default_items", "gift:laugh"}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    config(c.config);
    EXPECT_EQ(!record(QString::fromLatin1(c.id)).empty(), c.drawn);
  }
}

TEST_F(EmojiArtTest, CatalogueArtFirstThenItsStillThenTheBuiltinFace) {
  art.add_item("EMOJI", "laugh");
  art.add_item("EMOJI", "dance");
  rt::Canvas builtin;
  EmojiArt::draw_builtin(builtin, "laugh", C, R);

  // Neither art nor still ready: the built-in face of the same id, or nothing.
  EXPECT_EQ(outline(record("laugh")), outline(builtin));
  EXPECT_TRUE(record("dance").empty());
  EXPECT_GT(art.draw_calls, 0);

  art.stills.insert("dance", QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
  rt::Canvas still = record("dance");
  ASSERT_EQ(still.op_count(), 1);
  EXPECT_EQ(still.commands()[0].kind(), rt::CommandKind::IMAGE);
  EXPECT_EQ(std::get<cmd::Image>(still.commands()[0].params).rect, QRectF(50, 50, 200, 200));

  art.art.insert("laugh", QImage(8, 8, QImage::Format_ARGB32_Premultiplied));
  rt::Canvas drawn = record("laugh");
  ASSERT_EQ(drawn.op_count(), 1);
  EXPECT_EQ(drawn.commands()[0].kind(), rt::CommandKind::IMAGE);
  EXPECT_TRUE(art.last_animated);
}

TEST_F(EmojiArtTest, StillFaceIsTheFaceAtRest) {
  // At t = 0 every animation is at its start (no bob, drops at the top, beat 1,
  // confetti at 0, stars unturned), which the still face must match; the
  // steam of "angry" and the letters of "sleep" are not at rest at 0.
  for (const char* e : ChatCatalog::EMOJIS) {
    const QString id = QString::fromLatin1(e);
    if (id == "angry" || id == "sleep") continue;
    SCOPED_TRACE(e);
    EXPECT_EQ(outline(record(id, -1)), outline(record(id, 0)));
    EXPECT_NE(outline(record(id, -1)), outline(record(id, 0.3)));
  }
  EXPECT_LT(record("angry", -1).op_count(), record("angry", 0.5).op_count());

  // The shadow disc sits at (0.04, 0.1) r still, and |sin 4t| x 0.06 r higher moving.
  const auto shadow = [&](double t) {
    return std::get<cmd::FillCircle>(record("cool", t).commands()[0].params).center;
  };
  EXPECT_EQ(shadow(-1), C + QPointF(4, 10));
  EXPECT_NEAR(shadow(0.3).y(), C.y() + 10 - std::abs(std::sin(1.2)) * 6, 1e-9);
}

TEST_F(EmojiArtTest, ShockAndBegBlinkInTheLastMomentOfEachPeriod) {
  // A point inside the white of the right eye, off the pupil, the lid line and
  // the catch-lights: white with the eye open, face colour with the lid down.
  struct Case {
    const char* id;
    double dx;
  };
  for (const Case& c : {Case{"shock", 0.12}, Case{"beg", 0.17}}) {
    for (const auto& [t, closed] : {std::pair{3.0, false}, {3.1, true}, {3.25, false}, {6.35, true}}) {
      SCOPED_TRACE(QStringLiteral("%1 at %2").arg(c.id).arg(t).toStdString());
      const double bob = std::abs(std::sin(4 * t)) * 0.06 * R;
      const QPoint at(qRound(C.x() + (0.36 + c.dx) * R), qRound(C.y() + (-0.18 + 0.08) * R - bob));
      const QColor px = paint(c.id, t).pixelColor(at);
      if (closed)
        EXPECT_EQ(px, QColor(0xff, 0xc9, 0x28));
      else
        EXPECT_EQ(px, QColor(Qt::white));
    }
  }
}

TEST_F(EmojiArtTest, SleepLettersDriftByPhase) {
  const auto letters = [&](double t) {
    std::vector<cmd::Text> out;
    const rt::Canvas canvas = record("sleep", t);
    for (const rt::CanvasCommand& c : canvas.commands())
      if (const auto* text = std::get_if<cmd::Text>(&c.params)) out.push_back(*text);
    return out;
  };
  struct Case {
    double t;
    double phases[3];
  };
  for (const Case& c : {Case{1.0, {0.5, 5.0 / 6, 1.0 / 6}}, Case{-1.0, {0.4, 0.4 + 1.0 / 3, 0.4 + 2.0 / 3 - 1}}}) {
    SCOPED_TRACE(c.t);
    const auto zs = letters(c.t);
    ASSERT_EQ(zs.size(), 3u);
    const double bob = c.t >= 0 ? std::abs(std::sin(4 * c.t)) * 0.06 * R : 0.0;
    for (int i = 0; i < 3; ++i) {
      const double p = c.phases[i];
      EXPECT_EQ(zs[i].text, "z");
      EXPECT_NEAR(zs[i].at.x(), C.x() + (0.55 + 0.4 * p) * R, 1e-6);
      EXPECT_NEAR(zs[i].at.y(), C.y() - (0.4 + 0.7 * p) * R - bob, 1e-6);
      EXPECT_EQ(zs[i].font.pixelSize(), static_cast<int>(R * (0.3 + 0.1 * i)));
      EXPECT_NEAR(zs[i].color.alphaF(), 1 - 0.6 * p, 0.01);
    }
  }
}

}  // namespace
