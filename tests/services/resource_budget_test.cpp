/*
 * Checks how the resource budget decides what may stay in memory. A registrant tracks a shared
 * resource with its size and a release action, and the budget counts the bytes until the last
 * owner lets go. Admission, trimming, periodic checks and memory warnings call those actions when
 * the total is too high for the limit in force. Device memory and the clock are faked, so recency,
 * pressure and recovery are reached by changing numbers. The later tests follow the budget's state
 * into the effects quality of Settings and read memory figures from meminfo text.
 */
#include "services/resource_budget.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <map>

#include "core/clock.h"
#include "services/settings.h"
#include "services/system_memory.h"

namespace zbk::test {
namespace {

constexpr int64_t MIB = ResourceBudget::MIB;
constexpr int64_t GIB = 1073741824LL;

// The budget reads these values through a pointer, so a test can change the device's memory after
// the budget is built.
struct FakeMemory : SystemMemory {
  int64_t physical_bytes() const override { return physical; }
  int64_t available_bytes() const override { return available; }
  int64_t physical = 8 * GIB;
  int64_t available = 2 * GIB;
};

BuildInfo android() {
  BuildInfo b;
  b.mobile = true;
  b.android = true;
  return b;
}

// A registrant: it holds its resources and drops one when the budget asks.
struct Cache {
  explicit Cache(ResourceBudget& b) : budget(b) {}
  // The map and the returned pointer both own the resource. A caller that ignores the result
  // leaves the map as sole owner, so the release action below really frees it.
  std::shared_ptr<QByteArray> add(const QString& key, int64_t mib) {
    auto res = std::make_shared<QByteArray>();
    held[key] = res;
    // The action holds a copy of the key but only a pointer to this cache, so the cache must not
    // move or die while the budget can still call it.
    budget.track(key, res, mib * MIB, [this, key] {
      released << key;
      held.erase(key);
    });
    return res;
  }
  ResourceBudget& budget;
  std::map<QString, std::shared_ptr<QByteArray>> held;
  QStringList released;
};

class Budget : public ::testing::Test {
 protected:
  std::unique_ptr<ResourceBudget> make(const BuildInfo& build = BuildInfo::release()) {
    ResourceBudgetOptions o;
    o.build = build;
    o.clock = &clock;
    o.memory = &memory;
    return std::make_unique<ResourceBudget>(o);
  }
  // Periodic checks of 2 s, each of 60 frames (30 fps).
  void checks(ResourceBudget& b, int n) {
    // The clock gives a resource its age, while the tick argument drives the check period, so both
    // must advance. One check moves the clock 60 * 33 = 1980 ms, just under the two seconds that
    // count as recent. The added 1e-9 keeps rounding from leaving 60 ticks short of the period.
    for (int i = 0; i < n * 60; ++i) {
      clock.advance_ms(33);
      b.tick(2.0 / 60.0 + 1e-9);
    }
  }

  ManualClock clock;
  FakeMemory memory;
};

TEST_F(Budget, TheLimitFollowsThePlatformAndTheDevicesMemory) {
  struct Case {
    const char* name;
    BuildInfo build;
    int64_t physical;
    double limit;
  };
  // On Android exactly 4 GiB still gets the low limit and one byte more gets the higher one. An
  // unknown size, -1, is treated like a small device. The desktop limit stays at 96 even with 2
  // GiB.
  for (const Case& c :
       {Case{"android 4 GiB", android(), 4 * GIB, 48.0}, Case{"android a byte more", android(), 4 * GIB + 1, 64.0},
        Case{"android 6 GiB", android(), 6 * GIB, 64.0}, Case{"android unknown", android(), -1, 48.0},
        Case{"desktop 2 GiB", BuildInfo::release(), 2 * GIB, 96.0}}) {
    memory.physical = c.physical;
    auto b = make(c.build);
    EXPECT_DOUBLE_EQ(b->limit_mb(), c.limit) << c.name;
    EXPECT_DOUBLE_EQ(b->normal_limit_mb(), c.limit) << c.name;
    EXPECT_EQ(b->limit_bytes(), static_cast<int64_t>(c.limit * MIB)) << c.name;
  }
}

TEST_F(Budget, TheBudgetHoldsNothingAliveAndCountsEachResourceOnce) {
  auto b = make();
  Cache cache(*b);
  auto tex = cache.add("remote:a", 10);
  b->track("tint:a", tex, 10 * MIB, [] {});  // the same texture under a second key
  cache.add("icon:b", 5);
  b->track("audio:none", nullptr, MIB, [] {});  // nothing for a missing resource
  EXPECT_FALSE(b->has("audio:none"));
  b->track("frame:neg", std::make_shared<int>(1), -5, [] {});
  EXPECT_EQ(b->used_bytes(), 15 * MIB);  // the negative size counts 0, the shared one once

  // Two owners are left, this pointer and the cache's map. The total falls as soon as both are
  // gone, with no tick and no release action.
  tex.reset();
  cache.held.erase("remote:a");  // the registrant let it go: both records leave
  EXPECT_EQ(b->used_bytes(), 5 * MIB);
  EXPECT_FALSE(b->has("remote:a"));
  EXPECT_FALSE(b->has("tint:a"));
}

TEST_F(Budget, AdmitReleasesTheLeastRecentlyUsedButNothingUsedInTheLastTwoSeconds) {
  auto b = make();
  Cache cache(*b);
  cache.add("remote:old", 40);
  clock.advance_ms(100);
  cache.add("remote:older_but_touched", 40);
  clock.advance_ms(100);
  cache.add("remote:middle", 10);
  clock.advance_ms(100);
  b->touch("remote:older_but_touched");
  b->touch("remote:not_there");
  clock.advance_ms(2000);
  cache.add("remote:new", 6);  // 96 MiB in all, at the limit

  // Ages are now 2300 ms for old, 2100 for middle, 2000 for the touched one and 0 for new.
  // Dropping old leaves 56 MiB, and 56 + 30 fits in 96, so middle stays although it is old enough
  // to go.
  EXPECT_TRUE(b->admit(30 * MIB));
  EXPECT_EQ(cache.released, (QStringList{"remote:old"}));  // one release made room
  EXPECT_EQ(b->used_bytes(), 56 * MIB);

  // Everything recent: nothing goes and the answer is no.
  auto full = make();
  Cache recent(*full);
  // The clock stands still here, so all twelve have age 0. They fill 12 * 8 = 96 MiB, and one more
  // MiB can't be admitted.
  for (int i = 0; i < 12; ++i) recent.add(QString("remote:%1").arg(i), 8);
  EXPECT_FALSE(full->admit(MIB));
  EXPECT_TRUE(recent.released.isEmpty());
  EXPECT_EQ(full->used_bytes(), 96 * MIB);
}

TEST_F(Budget, LowMemoryOnAndroidLowersTheLimitAndItsRecoveryNeedsFifteenCalmChecks) {
  auto b = make(android());
  Cache cache(*b);
  for (int i = 0; i < 5; ++i) cache.add(QString("remote:%1").arg(i), 8);  // 40 MiB, all in use
  memory.available = 150 * MIB;
  // 150 MiB available counts as low, which halves nothing gradually: the limit drops to 32 and the
  // trim goes down to 16. From 40 MiB that takes three releases of 8, even though the resources
  // are only 1980 ms old.
  checks(*b, 1);
  EXPECT_TRUE(b->pressure());
  EXPECT_DOUBLE_EQ(b->limit_mb(), 32.0);
  EXPECT_LE(b->used_bytes(), 16 * MIB);  // forced: in use or not
  EXPECT_EQ(b->used_bytes(), 16 * MIB);
  EXPECT_EQ(cache.released.size(), 3);

  // Fourteen calm checks are one too few. The dip to 300 MiB then discards them, so the next
  // fourteen aren't enough either and only the fifteenth in a row ends the pressure.
  memory.available = 500 * MIB;
  checks(*b, 14);
  EXPECT_TRUE(b->pressure());
  memory.available = 300 * MIB;  // one check below 384 MiB restarts the count
  checks(*b, 1);
  memory.available = 500 * MIB;
  checks(*b, 14);
  EXPECT_TRUE(b->pressure());
  checks(*b, 1);
  EXPECT_FALSE(b->pressure());
  EXPECT_DOUBLE_EQ(b->limit_mb(), b->normal_limit_mb());
}

TEST_F(Budget, DesktopChecksTrimButNeverWatchTheDevice) {
  auto b = make();
  memory.available = 10 * MIB;
  Cache cache(*b);
  // At the first check the resource is 1980 ms old and protected, at the second 3960 ms and
  // released. The 10 MiB available, far below what triggers pressure on Android, changes nothing
  // on desktop.
  cache.add("remote:big", 120);  // beyond the limit
  checks(*b, 1);                 // still recent: kept
  EXPECT_TRUE(cache.released.isEmpty());
  checks(*b, 1);
  EXPECT_EQ(cache.released, (QStringList{"remote:big"}));
  EXPECT_FALSE(b->pressure());
  EXPECT_FALSE(b->slow_frames());
}

TEST_F(Budget, ThreeSlowChecksInARowMeanSlowFrames) {
  struct Case {
    const char* name;
    std::vector<double> fps;
    bool slow;
  };
  // A reading of 25 is slow and 40 is not. A reading of 0 also breaks the row: if it were skipped,
  // "25 25 0 25" would hold three slow readings and give true.
  for (const Case& c : {Case{"25 25 25", {25, 25, 25}, true}, Case{"25 40 25 25", {25, 40, 25, 25}, false},
                        Case{"25 25 0 25", {25, 25, 0, 25}, false}, Case{"25 25 60 25", {25, 25, 60, 25}, false},
                        Case{"40 25 25 25", {40, 25, 25, 25}, true}}) {
    auto b = make(android());
    for (double f : c.fps) b->observe_fps(f);
    EXPECT_EQ(b->slow_frames(), c.slow) << c.name;
  }

  // Measured by the checks themselves: 20 frames in 2 s is 10 fps.
  auto b = make(android());
  int changes = 0;
  QObject::connect(b.get(), &ResourceBudget::slow_frames_changed, [&](bool) { changes += 1; });
  // Twenty ticks of 0.1 s fill one check period, so this runs three checks without moving the
  // clock.
  for (int i = 0; i < 3 * 20; ++i) b->tick(0.1 + 1e-9);
  EXPECT_TRUE(b->slow_frames());
  // Recovery takes fifteen good readings in a row, as with memory pressure. The signal fires once
  // on entering the slow state and once on leaving it, hence two changes.
  for (int i = 0; i < 14; ++i) b->observe_fps(55);
  EXPECT_TRUE(b->slow_frames());
  b->observe_fps(55);
  EXPECT_FALSE(b->slow_frames());
  EXPECT_EQ(changes, 2);
}

TEST_F(Budget, AMemoryWarningReleasesEveryResourceThatStillHasItsReleaseAction) {
  auto b = make();
  Cache cache(*b);
  cache.add("remote:a", 1);
  cache.add("icon:b", 1);
  auto kept = std::make_shared<int>(3);
  b->track("avatar:no_action", kept, MIB, nullptr);
  // The resources were added at this same instant, so a warning overrides the recency rule. It
  // also sets pressure and the 32 MiB limit on a desktop build, where the periodic checks don't.
  // The resource without an action stays counted.
  b->memory_warning();
  EXPECT_EQ(cache.released.size(), 2);
  EXPECT_TRUE(b->pressure());
  EXPECT_DOUBLE_EQ(b->limit_mb(), 32.0);
  EXPECT_EQ(b->used_bytes(), MIB);
}

TEST_F(Budget, AReleaseActionThatAsksForAdmissionDoesNotRecurse) {
  auto b = make();
  std::map<QString, std::shared_ptr<int>> held;
  int releases = 0, depth = 0, deepest = 0;
  QList<bool> answers;
  for (int i = 0; i < 4; ++i) {
    const QString key = QString("native_audio:%1").arg(i);
    held[key] = std::make_shared<int>(i);
    b->track(key, held[key], 30 * MIB, [&, key] {
      // A nested release would raise the depth to 2 before the outer action lowers it again.
      deepest = std::max(deepest, ++depth);
      releases += 1;
      held.erase(key);
      answers << b->admit(30 * MIB);  // meets the running trim: releases nothing itself
      b->track(key + ":again", std::make_shared<int>(0), MIB, [] {});
      depth -= 1;
    });
  }
  clock.advance_ms(3000);
  b->trim(0, false);
  EXPECT_EQ(releases, 4);
  EXPECT_EQ(deepest, 1);
  // Each action drops its 30 MiB before asking. The first leaves 90, and 90 + 30 exceeds 96, so
  // the answer is no; the next leaves 60, and 60 + 30 = 90 fits.
  EXPECT_EQ(answers, (QList<bool>{false, true, true, true}));
  EXPECT_TRUE(held.empty());
  EXPECT_EQ(b->used_bytes(), 0);  // the re-registered resources were not held by anyone
}

TEST_F(Budget, ReleasingARecordWhoseRegistrantStillHoldsItLeavesItCountedAndReleasesItOnce) {
  auto b = make();
  auto elsewhere = std::make_shared<QByteArray>();
  int calls = 0;
  b->track("remote:stuck", elsewhere, 50 * MIB, [&] { calls += 1; });
  clock.advance_ms(3000);
  // The first trim uses up the action. The forced trim and the warning find nothing left to call,
  // yet the bytes stay counted because the resource is still alive.
  b->trim(0);
  b->trim(0, true);
  b->memory_warning();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(b->used_bytes(), 50 * MIB);
}

TEST_F(Budget, TheAutomaticEffectsQualityFollowsTheProcessBudget) {
  QTemporaryDir dir;
  SettingsOptions so;
  so.folder = dir.path();
  so.clock = &clock;
  so.build.mobile = true;
  Settings settings(so);
  EXPECT_EQ(settings.effects_quality(), "MEDIUM");  // no budget yet
  auto b = make(android());
  // Settings looks up the process-wide instance at each query, so building a budget alone has no
  // effect until it is installed here.
  ResourceBudget::set_instance(b.get());
  EXPECT_EQ(settings.effects_quality(), "MEDIUM");
  b->memory_warning();
  EXPECT_EQ(settings.effects_quality(), "LOW");
  EXPECT_DOUBLE_EQ(settings.effects_scale(), 0.4);
  // A second budget without memory pressure shows that slow frames alone also lower the quality.
  auto slow = make(android());
  ResourceBudget::set_instance(slow.get());
  for (int i = 0; i < 3; ++i) slow->observe_fps(20);
  EXPECT_EQ(settings.effects_quality(), "LOW");
  b.reset();
  slow.reset();  // a budget that goes away unregisters itself
  EXPECT_EQ(ResourceBudget::instance(), nullptr);
  EXPECT_EQ(settings.effects_quality(), "MEDIUM");
}

TEST(SystemMemory, MeminfoFieldsAreReadInBytes) {
  const QByteArray text = "MemTotal:        8052388 kB\nMemFree:  1 kB\nMemAvailable:    5012345 kB\nOdd: x kB\n";
  // The kB figures are multiplied by 1024. A value that isn't a number and a missing field both
  // give -1, the value the budget takes as unknown memory.
  EXPECT_EQ(SystemMemory::meminfo_field(text, "MemTotal"), 8052388LL * 1024);
  EXPECT_EQ(SystemMemory::meminfo_field(text, "MemAvailable"), 5012345LL * 1024);
  EXPECT_EQ(SystemMemory::meminfo_field(text, "Odd"), -1);
  EXPECT_EQ(SystemMemory::meminfo_field(text, "Swap"), -1);
  EXPECT_GT(SystemMemory::system()->physical_bytes(), 0);  // this machine has a /proc/meminfo
}

}  // namespace
}  // namespace zbk::test
