// Skin effects: the sanitizing of raw effect lists against the packaged
// library, and the effect nodes stepped on a virtual clock.
#include "game/view/skin_effects.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <cmath>

#include "runtime/scene_tree.h"

namespace zbk {
namespace {

// Checks how raw effect records are cleaned against a JSON library, and how the node built from
// them behaves on a stepped clock. rec() makes a raw record, SkinEffects::sanitize() looks up its
// type, trigger and parameters in the library, and Stage hands the cleaned list to a SkinEffects
// node and steps its tree at 60 frames a second. Node tests then set the moving state or call
// burst(), run some frames and read the counters. The library path is static state shared by the
// tests, so the fixture that changes it restores it in TearDown().
QJsonObject rec(const QString& type, const QJsonValue& trigger = QJsonValue(),
                const QJsonValue& params = QJsonValue()) {
  QJsonObject o{{"type", type}};
  // Null and undefined both mean "leave the key out", so rec("FIRE") has no trigger key at all. A
  // test that needs an explicit null has to build its object by hand.
  if (!trigger.isUndefined() && !trigger.isNull()) o.insert("trigger", trigger);
  if (!params.isUndefined() && !params.isNull()) o.insert("params", params);
  return o;
}

// An entry that is not an object gives an empty string here, so it still shows up in a comparison
// instead of vanishing.
QStringList types_of(const QJsonArray& list) {
  QStringList out;
  for (const QJsonValue& v : list) out << v.toObject().value("type").toString();
  return out;
}

TEST(SkinEffectsLibrary, PackagedLibraryIsCompleteAndBounded) {
  const QJsonObject lib = SkinEffects::library();
  const QJsonArray effects = lib.value("effects").toArray();
  // Fatal on purpose: with an empty list the loops below would pass without checking anything.
  // Adding or removing a type in the library means changing this number.
  ASSERT_EQ(effects.size(), 16);
  const QJsonObject params = lib.value("params").toObject();
  const QJsonObject triggers = lib.value("triggers").toObject();
  for (const char* t : {"ALWAYS", "MOVING", "IDLE", "LAND"}) EXPECT_TRUE(triggers.contains(t)) << t;
  for (const QJsonValue& v : effects) {
    const QJsonObject e = v.toObject();
    const QString type = e.value("type").toString();
    // The capability is the type plus a version suffix, so GLOW must declare GLOW_V1.
    // MissingCapabilityDropsTheType relies on the same naming.
    EXPECT_EQ(e.value("capability").toString(), type + "_V1");
    EXPECT_TRUE(triggers.contains(e.value("default_trigger").toString())) << type.toStdString();
    // A type only lists parameter names. Their specs sit in the shared params table, so a name
    // without an entry there would have no range.
    for (const QJsonValue& n : e.value("params").toArray())
      EXPECT_TRUE(params.contains(n.toString())) << type.toStdString();
  }
  for (auto it = params.begin(); it != params.end(); ++it) {
    const QJsonObject spec = it.value().toObject();
    // Colours have a default text but no numeric range, so they skip the min and max checks.
    if (spec.value("type").toString() == "color") {
      EXPECT_TRUE(spec.value("default").toString().startsWith('#')) << it.key().toStdString();
      continue;
    }
    EXPECT_TRUE(std::isfinite(spec.value("min").toDouble(NAN))) << it.key().toStdString();
    EXPECT_TRUE(std::isfinite(spec.value("max").toDouble(NAN))) << it.key().toStdString();
  }
  EXPECT_LE(params.value("count").toObject().value("max").toInt(), 48);
  // Every colour default of a type is a colour text the sanitizer keeps as given.
  for (const QJsonValue& v : effects) {
    // The record carries neither trigger nor params, so the values that come out are the library's
    // own defaults.
    const QJsonArray out = SkinEffects::sanitize(QJsonArray{rec(v.toObject().value("type").toString())});
    ASSERT_EQ(out.size(), 1);
    const QJsonObject defaults = v.toObject().value("defaults").toObject();
    for (const QString& k : {QStringLiteral("color"), QStringLiteral("color2")}) {
      if (defaults.contains(k)) {
        // Compares a prefix because the sanitizer adds an alpha to six-digit colours: #123456
        // comes out as #123456ff.
        EXPECT_TRUE(
            out[0].toObject().value("params").toObject().value(k).toString().startsWith(defaults.value(k).toString()));
      }
    }
  }
}

TEST(SkinEffectsSanitize, KeepsFourValidRecordsInOrder) {
  // The bare text, the number, the unknown LASER and the nested array are skipped without using up
  // one of the four places. ICE and PULSE come after SMOKE has taken the fourth.
  const QJsonArray raw{"GLOW",       7,           rec("LASER"), rec("GLOW"), rec("FIRE"),
                       QJsonArray{}, rec("AURA"), rec("SMOKE"), rec("ICE"),  rec("PULSE")};
  EXPECT_EQ(types_of(SkinEffects::sanitize(raw)), QStringList({"GLOW", "FIRE", "AURA", "SMOKE"}));
  // A lone record is not treated as a list of one; anything but an array gives an empty result.
  EXPECT_TRUE(SkinEffects::sanitize(QJsonObject{{"type", "GLOW"}}).isEmpty());
  EXPECT_TRUE(SkinEffects::sanitize("GLOW").isEmpty());
  EXPECT_TRUE(SkinEffects::sanitize(QJsonValue()).isEmpty());
}

TEST(SkinEffectsSanitize, TriggersParamsAndRanges) {
  struct Case {
    const char* what;
    QJsonObject raw;
    const char* trigger;
    const char* key;
    QJsonValue expected;  // undefined: the key must be absent
  };
  const QJsonObject lib_params = SkinEffects::library().value("params").toObject();
  // These two bounds follow the library file, while literals in the table such as 48, 10 and 1.0
  // must be changed along with it.
  const double size_max = lib_params.value("size").toObject().value("max").toDouble();
  const double speed_min = lib_params.value("speed").toObject().value("min").toDouble();
  // Numbers out of range are clamped, not replaced by the default: a count of 500 becomes 48. The
  // text "1.5" is read as a number, "big" falls back to the default 1.0, and a count of 7.9 is cut
  // to 7 rather than rounded to 8.
  const std::vector<Case> cases = {
      {"unknown trigger", rec("FIRE", "SOMETIMES"), "ALWAYS", "count", 10},
      {"missing trigger", rec("STREAK"), "MOVING", "count", 8},
      {"trigger not text", rec("STREAK", 3), "MOVING", "count", 8},
      {"listed trigger", rec("FIRE", "IDLE"), "IDLE", "count", 10},
      {"bad colour text", rec("GLOW", "ALWAYS", QJsonObject{{"color", "#zzzzzz"}}), "ALWAYS", "color", "#ffd54aff"},
      {"colour not text", rec("GLOW", "ALWAYS", QJsonObject{{"color", 5}}), "ALWAYS", "color", "#ffd54aff"},
      {"good colour", rec("GLOW", "ALWAYS", QJsonObject{{"color", "#123456"}}), "ALWAYS", "color", "#123456ff"},
      {"rgba colour", rec("GLOW", "ALWAYS", QJsonObject{{"color", "#11223344"}}), "ALWAYS", "color", "#11223344"},
      {"real above range", rec("GLOW", "ALWAYS", QJsonObject{{"size", 99}}), "ALWAYS", "size", size_max},
      {"real below range", rec("GLOW", "ALWAYS", QJsonObject{{"speed", -5}}), "ALWAYS", "speed", speed_min},
      {"numeric text", rec("GLOW", "ALWAYS", QJsonObject{{"size", "1.5"}}), "ALWAYS", "size", 1.5},
      {"text not a number", rec("GLOW", "ALWAYS", QJsonObject{{"size", "big"}}), "ALWAYS", "size", 1.0},
      {"int clamped", rec("FIRE", "ALWAYS", QJsonObject{{"count", 500}}), "ALWAYS", "count", 48},
      {"int truncated", rec("FIRE", "ALWAYS", QJsonObject{{"count", 7.9}}), "ALWAYS", "count", 7},
      {"unlisted param dropped", rec("GLOW", "ALWAYS", QJsonObject{{"count", 5}}), "ALWAYS", "count",
       QJsonValue(QJsonValue::Undefined)},
      {"params not a dictionary", rec("FIRE", "ALWAYS", QJsonArray{1, 2}), "ALWAYS", "count", 10},
  };
  for (const Case& c : cases) {
    const QJsonArray out = SkinEffects::sanitize(QJsonArray{c.raw});
    ASSERT_EQ(out.size(), 1) << c.what;
    const QJsonObject r = out[0].toObject();
    EXPECT_EQ(r.value("trigger").toString(), c.trigger) << c.what;
    const QJsonObject p = r.value("params").toObject();
    // Has to come first: an undefined value reads as 0 in the numeric branch, where a key wrongly
    // kept with the value 0 would pass.
    if (c.expected.isUndefined()) {
      EXPECT_FALSE(p.contains(c.key)) << c.what;
    } else if (c.expected.isString()) {
      EXPECT_EQ(p.value(c.key).toString(), c.expected.toString()) << c.what;
    } else {
      EXPECT_DOUBLE_EQ(p.value(c.key).toDouble(), c.expected.toDouble()) << c.what;
    }
  }
}

// The library read from a file of the test's own.
class LibraryFile : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so later tests in the same process read the packaged library
  // again.
  void TearDown() override { SkinEffects::set_library_path(SkinEffects::LIBRARY_PATH); }
  QString path() const { return _dir.filePath("lib.json"); }
  void write(const QJsonObject& lib) {
    // The file is closed when f goes out of scope, so the content is on disk before the caller
    // sanitizes anything.
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(lib).toJson());
  }
  QTemporaryDir _dir;
};

TEST_F(LibraryFile, MissingLibraryDropsEverythingAndIsRetried) {
  SkinEffects::set_library_path(path());
  EXPECT_TRUE(SkinEffects::sanitize(QJsonArray{rec("GLOW")}).isEmpty());
  QFile packaged(SkinEffects::LIBRARY_PATH);
  ASSERT_TRUE(packaged.open(QIODevice::ReadOnly));
  write(QJsonDocument::fromJson(packaged.readAll()).object());
  // The path is not set again after the file appears, so this passes only if the failed load was
  // not remembered.
  EXPECT_EQ(types_of(SkinEffects::sanitize(QJsonArray{rec("GLOW")})), QStringList({"GLOW"}));
}

TEST_F(LibraryFile, MissingCapabilityDropsTheType) {
  // Both types are listed in the same way except for the capability version, so that alone can
  // explain why GLOW is dropped and FIRE kept.
  write(QJsonObject{
      {"effects",
       QJsonArray{
           QJsonObject{
               {"type", "GLOW"}, {"capability", "GLOW_V9"}, {"params", QJsonArray{}}, {"default_trigger", "ALWAYS"}},
           QJsonObject{
               {"type", "FIRE"}, {"capability", "FIRE_V1"}, {"params", QJsonArray{}}, {"default_trigger", "ALWAYS"}}}},
      {"params", QJsonObject{}},
      {"triggers", QJsonObject{{"ALWAYS", QJsonObject{}}}}});
  SkinEffects::set_library_path(path());
  EXPECT_EQ(types_of(SkinEffects::sanitize(QJsonArray{rec("GLOW"), rec("FIRE")})), QStringList({"FIRE"}));
}

// A node of one record on a stepped tree.
struct Stage {
  rt::SceneTree tree;
  // The tree owns both nodes through add_child(); these pointers are borrowed and end with it.
  rt::Node2D* wearer = nullptr;
  SkinEffects* node = nullptr;
  Stage(const QJsonObject& raw, bool behind) {
    tree.set_viewport_size(QSizeF(400, 400));
    wearer = tree.root()->add_child(std::make_unique<rt::Node2D>());
    wearer->set_position(QPointF(200, 200));
    node = wearer->add_child(std::make_unique<SkinEffects>(std::make_shared<ViewRandom>(7)));
    node->setup(SkinEffects::sanitize(QJsonArray{raw}), behind);
  }
  void run(double seconds) {
    // Rounds to whole frames: 0.36 s is 21.6 frames, so 22 are stepped.
    for (int i = 0, n = static_cast<int>(std::lround(seconds * 60)); i < n; ++i) tree.step(1.0 / 60.0);
  }
};

TEST(SkinEffectsNode, SetupKeepsItsShareAndDrawsBehindWhenAsked) {
  // One record, two nodes: GLOW belongs to the share drawn behind, so the front node keeps nothing
  // and does not process.
  Stage behind(rec("GLOW"), true), front(rec("GLOW"), false);
  EXPECT_EQ(behind.node->effect_count(), 1);
  EXPECT_TRUE(behind.node->show_behind_parent());
  EXPECT_TRUE(behind.node->is_processing());
  EXPECT_EQ(front.node->effect_count(), 0);
  EXPECT_FALSE(front.node->show_behind_parent());
  EXPECT_FALSE(front.node->is_processing());
}

TEST(SkinEffectsNode, GlowOnLandOnlyBursts) {
  Stage s(rec("GLOW", "LAND"), true);
  s.run(0.5);
  EXPECT_FALSE(s.node->draws(0));
  EXPECT_EQ(s.node->particle_count(), 0);
  // burst() stands for the landing. Half a second of stepping alone must leave a LAND glow
  // undrawn.
  s.node->burst();
  EXPECT_EQ(s.node->burst_count(), 1);
  EXPECT_GT(s.node->particle_count(), 0);
}

TEST(SkinEffectsNode, TrailDrawsWhateverItsTriggerButGrowsOnlyWhileMoving) {
  for (const char* trigger : {"LAND", "IDLE", "ALWAYS"}) {
    Stage s(rec("TRAIL", trigger), true);
    EXPECT_TRUE(s.node->draws(0)) << trigger;
    // Standing still first shows that no trigger, not even IDLE or ALWAYS, grows a trail without
    // movement.
    s.run(0.3);
    EXPECT_EQ(s.node->trail_count(), 0) << trigger;
    s.node->set_moving(true);
    s.run(0.3);
    // At least 0.025 s apart and living 0.35 s: no more than 0.3 / (1/60 x 2) points.
    EXPECT_GT(s.node->trail_count(), 4) << trigger;
    // One frame is shorter than 0.025 s, so a point comes every second frame: 18 frames give about
    // 9, and 10 leaves room for one at the start.
    EXPECT_LE(s.node->trail_count(), 10) << trigger;
  }
}

TEST(SkinEffectsNode, StillTrailsAndStreaksFadeWithin035Seconds) {
  for (const char* type : {"TRAIL", "STREAK"}) {
    Stage s(rec(type, "ALWAYS"), true);
    s.node->set_moving(true);
    // Longer than the 0.35 s a point lives, so the trail has reached its full length before the
    // wearer stops.
    s.run(0.5);
    ASSERT_GT(s.node->trail_count(), 0) << type;
    s.node->set_moving(false);
    s.run(0.36);
    EXPECT_EQ(s.node->trail_count(), 0) << type;
  }
}

TEST(SkinEffectsNode, BurstTriggersPeriodicAndLanding) {
  {
    Stage s(rec("BURST", "ALWAYS", QJsonObject{{"speed", 1}}), false);
    s.run(3.0);  // 1.4 s apart: two periodic bursts
    // The bursts fall at 1.4 s and 2.8 s; a third would be due at 4.2 s.
    EXPECT_EQ(s.node->burst_count(), 2);
    s.node->burst();
    EXPECT_EQ(s.node->burst_count(), 3);
  }
  {
    Stage s(rec("BURST", "MOVING", QJsonObject{{"speed", 1}}), false);
    s.run(3.0);
    EXPECT_EQ(s.node->burst_count(), 0);  // not moving
    s.node->set_moving(true);
    s.run(1.5);
    EXPECT_EQ(s.node->burst_count(), 1);
    s.node->burst();
    // A landing adds a burst under ALWAYS, as in the block above, but not under MOVING.
    EXPECT_EQ(s.node->burst_count(), 1);  // never on landing
  }
}

TEST(SkinEffectsNode, BusyFireStaysUnderTheCap) {
  // The library clamps count to 48; a node fed a raw record directly may hold more.
  QJsonObject fire = SkinEffects::sanitize(QJsonArray{rec("FIRE", "ALWAYS")})[0].toObject();
  QJsonObject p = fire.value("params").toObject();
  p.insert("count", 500);
  p.insert("speed", 4);
  fire.insert("params", p);
  rt::SceneTree tree;
  auto* node = tree.root()->add_child(std::make_unique<SkinEffects>(std::make_shared<ViewRandom>(3)));
  // Goes round Stage, whose constructor sanitizes and would bring the count of 500 back to 48.
  node->setup(QJsonArray{fire}, false);
  int most = 0;
  for (int i = 0; i < 120; ++i) {
    tree.step(1.0 / 60.0);
    most = std::max(most, node->particle_count());
  }
  // Equality shows that the cap is reached as well as kept; a fire with too few particles would
  // fail too.
  EXPECT_EQ(most, SkinEffects::MAX_PARTICLES);
}

TEST(SkinEffectsNode, StillWearerMovingInPlaceGivesFiniteStreaks) {
  // A die spinning in place: moving, but every trail point the same.
  Stage s(rec("STREAK", "ALWAYS", QJsonObject{{"count", 20}}), true);
  s.node->set_moving(true);
  for (int i = 0; i < 40; ++i) {
    s.tree.step(1.0 / 60.0);
    // Rendering after each step makes the node draw its coincident points, not just collect them.
    s.tree.render_image();
  }
  EXPECT_GT(s.node->trail_count(), 1);
  EXPECT_GT(s.node->particle_count(), 0);
  EXPECT_TRUE(s.node->geometry_finite());
}

}  // namespace
}  // namespace zbk
