/*
 * Drives match sources frame by frame and keeps what they emit for tests to compare. SetUp()
 * builds settings and configuration on a temporary folder, services() hands out pointers to the
 * fixture's own fakes, and make_source() puts a source in the tree and connects its signals to
 * `batches` and `notices`. step() then advances the tree's clock by FRAME per frame, and both
 * lists are stamped with that clock. With `idle_after_batch` set, step() also answers a batch with
 * notify_idle() once the frame is over. The services are raw pointers, so the fakes have to
 * outlive the source.
 */
#pragma once
// A local match source on a scene tree stepped by hand, with fake services
// and a seeded generator. The fixture records every batch and notice.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "game/sources/local_match_source.h"
#include "runtime/app_lifecycle.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "support/test_connection.h"

namespace zbk::test {

struct FakeAnalytics : EventTracker {
  struct Record {
    QString event;
    QJsonObject props;
  };
  void track(const QString& event, const QJsonObject& props) override { records.push_back({event, props}); }
  QStringList names() const {
    QStringList out;
    for (const Record& r : records) out << r.event;
    return out;
  }
  // Returns the first match, or null when the event was never tracked, which tests use to prove
  // silence. The pointer goes into `records`, so the next track() may invalidate it.
  const Record* find(const QString& event) const {
    for (const Record& r : records)
      if (r.event == event) return &r;
    return nullptr;
  }
  std::vector<Record> records;
};

struct FakeMetrics : ActionMetrics {
  void record(const QString& kind, const QJsonObject&) override { samples << kind; }
  void mark(const QString& id, const QString& stage) override { marks << id + QStringLiteral(":") + stage; }
  QStringList samples;
  QStringList marks;
};

// Keeps what the source hands over, with the frame time of each hand-over.
struct FakeCheckpoint : CheckpointKeeper {
  struct Save {
    int64_t at_ms;
    QJsonObject record;
  };
  // Falls back to time 0 while `now` is unset; SetUp() ties it to the tree's clock.
  void save_checkpoint(const QJsonObject& record) override { saves.push_back({now ? now() : 0, record}); }
  void clear_checkpoint() override { clears += 1; }
  std::function<int64_t()> now;
  std::vector<Save> saves;
  int clears = 0;
};

struct FakeSkins : EquippedSkins {
  QJsonObject my_skins() const override { return skins; }
  QJsonObject skins{{"piece", "neon"}, {"dice", "classic"}};
};

struct Batch {
  QJsonArray events;
  QJsonObject state;
  int64_t at_ms = 0;
  // An event without a type gives an empty string, so positions here match those in `events`.
  QStringList types() const {
    QStringList out;
    for (const QJsonValue& v : events) out << v.toObject().value("type").toString();
    return out;
  }
};

struct Notice {
  QString kind;
  QJsonObject data;
  int64_t at_ms = 0;
};

class SourceFixture : public ::testing::Test {
 protected:
  static constexpr double FRAME = 0.05;

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    settings = test::test_settings(dir.path(), BuildInfo::release());
    GameConfigOptions go;
    go.folder = dir.path();
    config = std::make_unique<GameConfig>(go);
    settings->set_config(config.get());
    checkpoint.now = [this] { return tree.clock().now_ms(); };
  }

  MatchSourceServices services() {
    MatchSourceServices s;
    s.analytics = &analytics;
    s.metrics = &metrics;
    s.checkpoint = &checkpoint;
    s.cosmetics = &skins;
    s.settings = settings.get();
    s.config = config.get();
    s.lifecycle = &lifecycle;
    return s;
  }

  // A source in the tree, not started; `edit` sets the creator's fields.
  template <class S = LocalMatchSource>
  S* make_source(uint32_t seed = 7) {
    // Meant for one call per test: another call replaces this generator, whose raw pointer the
    // earlier source was given.
    random = std::make_unique<QRandomGenerator>(seed);
    LocalMatchSourceOptions o;
    o.services = services();
    o.random = random.get();
    o.data_folder = dir.path();
    o.debug = true;
    auto owned = std::make_unique<S>(o);
    S* s = tree.root()->add_child(std::move(owned));
    QObject::connect(s, &MatchSource::events_received, s, [this](const QJsonArray& e, const QJsonObject& st) {
      batches.push_back({e, st, tree.clock().now_ms()});
      // Only noted here, because calling notify_idle() inside the signal would re-enter the source
      // while it is still emitting.
      if (idle_after_batch) pending_idle = true;
    });
    QObject::connect(s, &MatchSource::notice, s, [this](const QString& k, const QJsonObject& d) {
      notices.push_back({k, d, tree.clock().now_ms()});
    });
    source = s;
    return s;
  }

  static RulesConfig rules(double turn_seconds = 20.0, int pieces = 4) {
    RulesConfig c;
    c.turn_time_seconds = turn_seconds;
    c.pieces_per_player = pieces;
    return c;
  }

  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) {
      tree.step(FRAME);
      // `source` stays null for a test that builds its own source, as the sound lab does. A batch
      // sent between frames is answered after the next one.
      if (pending_idle && source) {
        // The screen drains its queue, then tells the source.
        pending_idle = false;
        source->notify_idle();
      }
    }
  }
  // The 0.5 rounds to the nearest frame, so a quotient just under 150 for 7.5 s isn't cut to 149.
  void run_seconds(double seconds) { step(static_cast<int>(seconds / FRAME + 0.5)); }

  std::vector<Notice> notices_of(const QString& kind) const {
    std::vector<Notice> out;
    for (const Notice& n : notices)
      if (n.kind == kind) out.push_back(n);
    return out;
  }
  int64_t now() { return tree.clock().now_ms(); }

  QTemporaryDir dir;
  rt::AppLifecycle lifecycle;
  FakeAnalytics analytics;
  FakeMetrics metrics;
  FakeCheckpoint checkpoint;
  FakeSkins skins;
  std::unique_ptr<Settings> settings;
  std::unique_ptr<GameConfig> config;
  std::unique_ptr<QRandomGenerator> random;
  LocalMatchSource* source = nullptr;
  std::vector<Batch> batches;
  std::vector<Notice> notices;
  bool idle_after_batch = false;
  bool pending_idle = false;
  // Last, so the source goes first.
  rt::SceneTree tree;
};

}  // namespace zbk::test
