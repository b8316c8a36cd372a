// A season's end cut into slices: committed a slice a frame, it gives every
// player exactly the entry and prizes that one commit gives, keeps what changes
// between two slices, answers meanwhile from the old season, and a process
// killed between two slices ends it after its restart with every player given
// its end once.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "core/json_util.h"
#include "server/competitive_beside.h"
#include "server/killed_child.h"
#include "server/meta/competitive/competitive_system.h"
#include "server/profile_edits.h"
#include "server/store/server_store.h"

namespace zbk::test {
namespace {

using server::CompetitiveSystem;
using server::ServerStore;

constexpr int PLAYERS = 150;
constexpr int SLICE = 7;
constexpr double AT = 1.9e9;

QString pid(int k) {
  return QStringLiteral("P%1").arg(k, 4, 10, QLatin1Char('0'));
}

const CompetitiveSystem::Catalogue& catalogue() {
  static const CompetitiveSystem::Catalogue items{
      {"frame_top", QJsonObject{{"category", "PROFILE_FRAME"}, {"status", "LIVE"}}},
      {"dice_pt", QJsonObject{{"category", "DICE_SKIN"}, {"status", "LIVE"}}}};
  return items;
}

struct World {
  explicit World(const QString& dir, ServerStore::Options options = {})
      : store(std::make_unique<ServerStore>(dir, &clock, std::move(options))), cs(competitive_beside(*store)) {
    if (cs) cs->now_override = AT;
  }
  ~World() {
    cs.reset();
    store.reset();
  }
  // The frames of a season's end under way, until it is over.
  int run_closing() {
    int frames = 0;
    while (cs->closing() && frames < 100000) {
      cs->keep_up();
      ++frames;
    }
    return frames;
  }
  ManualClock clock;
  std::unique_ptr<ServerStore> store;
  std::unique_ptr<CompetitiveSystem> cs;
};

// Players of the season with ratings that tie now and then, over three countries; some hold no
// record of it, some one without a match, one is banned and one is a bot.
void seed(const QString& dir) {
  World w(dir);
  ASSERT_TRUE(w.cs) << w.store->load_error().toStdString();
  const QString season = w.cs->state().value("active_season").toString();
  ASSERT_FALSE(season.isEmpty());
  static const char* countries[] = {"PT", "BR", "AO"};
  for (int k = 0; k < PLAYERS; ++k) {
    QJsonObject p{{"player_id", pid(k)},
                  {"nickname", QStringLiteral("Jogador %1").arg(k)},
                  {"token", ServerStore::token_digest("tok" + pid(k))},
                  {"stats", QJsonObject{}},
                  {"public_id", ""},
                  {"coins", 1000},
                  {"country", countries[k % 3]}};
    if (k == 11) p.insert("banned", true);
    if (k == 12) p.insert("ai_bot", true);
    w.cs->ensure(p);
    if (k % 10 != 9) {
      QJsonObject d = w.cs->initial();
      d.insert("rating", 1200.0 + (k * 37) % 40 * 15);
      d.insert("matches", k % 6);
      d.insert("wins", k % 3);
      json::set_path(p, {"competitive", "seasons", season}, d);
    }
    // One who already holds an item the season gives.
    if (k == 3) p.insert("inventory", QJsonObject{{"frame_top", QJsonObject{{"source", "shop"}}}});
    w.store->put_profile(pid(k), p);
  }
  const QJsonObject rules = w.cs->configure(
      QJsonObject{{"season_rewards", QJsonArray{QJsonObject{{"item_id", "frame_top"}, {"world_top", 20}},
                                                QJsonObject{{"item_id", "dice_pt"}, {"country_top", 5}},
                                                QJsonObject{{"item_id", "gone"}, {"world_top", 3}}}}},
      "rules");
  ASSERT_TRUE(json::boolean(rules, "ok")) << json::compact(rules).toStdString();
  ASSERT_TRUE(w.store->save_now());
}

void copy_tree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString target = to + path.mid(from.size());
    QDir().mkpath(QFileInfo(target).path());
    ASSERT_TRUE(QFile::copy(path, target)) << path.toStdString();
  }
}

// The seasons as the two ends left them: the season each opened has an id of its own.
QJsonArray seasons_without_ids(const QJsonObject& state) {
  QJsonArray out;
  for (const QJsonValue& v : state.value("seasons").toArray()) {
    QJsonObject s = v.toObject();
    s.remove("id");
    out.append(s);
  }
  return out;
}

// Every player's season end as the reference's one commit gave it.
void expect_same_ends(World& got, World& want, const QStringList& skip_nickname = {}) {
  int entries = 0;
  int prizes = 0;
  for (int k = 0; k < PLAYERS; ++k) {
    const QJsonObject* p = got.store->find(pid(k));
    const QJsonObject* q = want.store->find(pid(k));
    ASSERT_TRUE(p && q) << k;
    EXPECT_EQ(json::compact(p->value("competitive").toObject()), json::compact(q->value("competitive").toObject()))
        << pid(k).toStdString();
    EXPECT_EQ(json::compact(p->value("inventory").toObject()), json::compact(q->value("inventory").toObject()))
        << pid(k).toStdString();
    if (!skip_nickname.contains(pid(k))) {
      EXPECT_EQ(p->value("nickname"), q->value("nickname")) << k;
    }
    entries += json::get_path(*p, {"competitive", "history"}).toArray().size();
    prizes += p->value("inventory").toObject().size();
  }
  // Nine in ten hold a record; the prizes reach the top of each board.
  EXPECT_EQ(entries, PLAYERS - PLAYERS / 10);
  EXPECT_GT(prizes, 20);
  const QJsonObject a = got.cs->state();
  const QJsonObject b = want.cs->state();
  EXPECT_EQ(seasons_without_ids(a), seasons_without_ids(b));
  EXPECT_FALSE(a.contains(CompetitiveSystem::K_CLOSING));
  EXPECT_EQ(a.value("active_season").toString(), a.value("seasons").toArray().last().toObject().value("id").toString());
  QJsonObject answer_a = a.value("commands").toObject().value("end").toObject();
  QJsonObject answer_b = b.value("commands").toObject().value("end").toObject();
  ASSERT_TRUE(json::boolean(answer_a, "ok"));
  EXPECT_EQ(json::get_path(answer_a, {"season", "id"}).toString(), a.value("active_season").toString());
  for (QJsonObject* r : {&answer_a, &answer_b}) {
    QJsonObject s = r->value("season").toObject();
    s.remove("id");
    r->insert("season", s);
  }
  EXPECT_EQ(answer_a, answer_b);
}

// The season ended in one commit, as a season of few players ends.
void end_in_one(const QString& dir) {
  World one(dir);
  ASSERT_TRUE(one.cs) << one.store->load_error().toStdString();
  one.cs->closing_slice = PLAYERS;
  const QJsonObject r = one.cs->rotate("Seguinte", 0, 0, catalogue(), "end");
  ASSERT_TRUE(json::boolean(r, "ok")) << json::compact(r).toStdString();
}

TEST(CompetitiveSeasonEnd, SlicesGiveEveryPlayerWhatOneCommitGivesAndKeepWhatChangesMeanwhile) {
  QTemporaryDir one_dir, sliced_dir;
  seed(one_dir.path());
  copy_tree(one_dir.path(), sliced_dir.path());
  end_in_one(one_dir.path());

  World sliced(sliced_dir.path());
  sliced.cs->closing_slice = SLICE;
  const QString old_season = sliced.cs->state().value("active_season").toString();
  std::optional<QJsonObject> heard;
  int answers = 0;
  sliced.cs->rotate_then("Seguinte", 0, 0, catalogue(), "end", {}, [&](const QJsonObject& r) {
    heard = r;
    ++answers;
  });
  ASSERT_FALSE(heard) << "one slice cannot hold every player";
  ASSERT_TRUE(sliced.cs->closing());
  ASSERT_TRUE(sliced.cs->state().contains(CompetitiveSystem::K_CLOSING));

  // Meanwhile no season is open to queues, the boards answer from the old one, and neither new
  // rules nor another end can begin; the same command asked again hears the one end.
  EXPECT_FALSE(sliced.cs->season_open());
  const QJsonObject board = sliced.cs->leaderboard(pid(1), "global");
  EXPECT_EQ(json::get_path(board, {"season", "id"}).toString(), old_season);
  EXPECT_GT(json::i64(board, "total"), 50);
  EXPECT_EQ(json::str(sliced.cs->configure(QJsonObject{{"leaderboard_page_size", 30}}, "later"), "error"),
            "season_closing");
  EXPECT_EQ(json::str(sliced.cs->rotate("Outra"), "error"), "season_closing");
  sliced.cs->tick(catalogue());
  sliced.cs->rotate_then("Seguinte", 0, 0, catalogue(), "end", {}, [&](const QJsonObject&) { ++answers; });

  // A player the walk has not reached yet changes between two slices: the change stays.
  sliced.cs->keep_up();
  {
    server::ProfileEdit p = sliced.store->change(pid(PLAYERS - 2));
    ASSERT_TRUE(p);
    p->insert("nickname", "Mudou");
    p.commit();
  }
  const int frames = sliced.run_closing();
  EXPECT_GE(frames, (PLAYERS - PLAYERS / 10) / SLICE - 1);
  ASSERT_TRUE(heard);
  EXPECT_EQ(answers, 2);
  EXPECT_TRUE(json::boolean(*heard, "ok"));
  EXPECT_EQ(json::get_path(*heard, {"season", "id"}).toString(), sliced.cs->state().value("active_season").toString());
  EXPECT_TRUE(sliced.cs->season_open());
  EXPECT_EQ(sliced.store->find(pid(PLAYERS - 2))->value("nickname").toString(), "Mudou");

  World one(one_dir.path());
  expect_same_ends(sliced, one, {pid(PLAYERS - 2)});
  // The same command after the end answers what it answered.
  EXPECT_EQ(sliced.cs->rotate("Seguinte", 0, 0, catalogue(), "end"), *heard);
}

TEST(CompetitiveSeasonEnd, KilledBetweenSlicesGivesEveryPlayerItsEndOnceAfterRestart) {
  QTemporaryDir ref_dir, dir;
  seed(ref_dir.path());
  copy_tree(ref_dir.path(), dir.path());
  end_in_one(ref_dir.path());
  // Killed once in the slices of the end begun, once in those taken up after the first restart.
  for (int nth : {3, 5}) {
    ASSERT_TRUE(killed_at("season_closing_slice", nth, [&](const ServerStore::Options& options) {
      World w(dir.path(), options);
      if (!w.cs) return 3;
      w.cs->closing_slice = SLICE;
      if (w.cs->closing())
        w.cs->tick(catalogue());
      else
        w.cs->rotate_then("Seguinte", 0, 0, catalogue(), "end", {}, {});
      w.run_closing();
      return 0;
    }));
  }
  World restarted(dir.path());
  ASSERT_TRUE(restarted.cs);
  ASSERT_TRUE(restarted.cs->closing());
  EXPECT_FALSE(restarted.cs->season_open());
  restarted.cs->closing_slice = SLICE;
  restarted.cs->tick(catalogue());
  restarted.run_closing();
  ASSERT_FALSE(restarted.cs->closing());
  World ref(ref_dir.path());
  expect_same_ends(restarted, ref);
  // And once more from its folder: the end is over and stays so.
  const QString active = restarted.cs->state().value("active_season").toString();
  restarted.cs.reset();
  restarted.store.reset();
  World again(dir.path());
  EXPECT_FALSE(again.cs->closing());
  EXPECT_EQ(again.cs->state().value("active_season").toString(), active);
}

}  // namespace
}  // namespace zbk::test
