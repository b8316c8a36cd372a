#include "services/training_recovery.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>

#include "core/clock.h"
#include "core/json_util.h"
#include "core/match_manager.h"
#include "runtime/app_lifecycle.h"
#include "services/game_config.h"
#include "services/shell_stand_in.h"

namespace zbk::test {
namespace {

// Checkpoints are disabled in a headless build, so tests that expect a file start from this one.
BuildInfo with_display() {
  BuildInfo b;
  b.headless = false;
  return b;
}

// Arm 2 stays empty, and some rejected records below rely on that. Position and arm also differ:
// the player at position 2 sits on arm 3, so a `current` of 3 is past the list although arm 3 is
// seated.
QJsonArray three_players() {
  return QJsonArray{QJsonObject{{"arm", 0}, {"name", "Ana"}},
                    QJsonObject{{"arm", 1}, {"name", "Bot 1"}, {"is_bot", true}},
                    QJsonObject{{"arm", 3}, {"name", "Bot 2"}, {"is_bot", true}}};
}

// One action of a fixed policy: roll, or take the first legal move. Returns the rolled values.
std::vector<int> act(MatchManager& m) {
  const int arm = m.state.current_arm();
  if (m.state.phase == AWAIT_ROLL) return m.roll(arm).values;
  const MoveList moves = m.legal_moves();
  // With no legal move nothing is requested, so a call may leave the match as it was. Loops over
  // `act` need a bound of their own.
  if (!moves.empty()) m.request_move(arm, moves[0].identity());
  return {};
}

// The next `n` dice the match rolls under that policy.
std::vector<int> next_dice(MatchManager& m, size_t n) {
  std::vector<int> out;
  // The guard ends the loop if the match stops producing dice, so the result can be shorter than
  // `n`; callers check its size.
  for (int guard = 0; out.size() < n && guard < 1000 && !m.is_over(); ++guard) {
    for (int v : act(m)) out.push_back(v);
  }
  // One roll can add several values: with 9 collected, a roll of two gives 11, cut here to 10. The
  // `min` keeps a short list short instead of filling it up with zeros.
  out.resize(std::min(out.size(), n));
  return out;
}

// Each test gets its own folder, clock and shell, so no checkpoint leaks from one test to the
// next. There is no match until `play` is called.
class Checkpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    shell.clock = &clock;
    recovery = make(with_display());
    recovery->set_app(&shell);
    // A raw pointer: a test that replaces `recovery` must set it again, or it points to a
    // destroyed object.
    source.recovery = recovery.get();
  }

  // Every call gives a new object over the same folder and clock, which acts as a new run of the
  // game: the file persists, but what the previous object remembered does not.
  std::unique_ptr<TrainingRecovery> make(const BuildInfo& build, const GameConfig* config = nullptr) {
    TrainingRecoveryOptions o;
    o.folder = dir.path();
    o.build = build;
    o.clock = &clock;
    o.config = config;
    return std::make_unique<TrainingRecovery>(o);
  }

  // A three-player training match on seeded dice, played for some turns.
  void play(int actions = 24) {
    // Each call drops the previous match and starts another from the same seed.
    source.manager = std::make_unique<MatchManager>(nullptr, &clock);
    source.manager->setup(RulesConfig(), three_players(), std::make_unique<DiceManager>(424242));
    source.arm = 0;
    source.level = 2;
    for (int i = 0; i < actions; ++i) act(*source.manager);
    // Saving a finished match deletes the checkpoint instead of writing one, so callers need a
    // match still in progress.
    ASSERT_FALSE(source.manager->is_over());
  }

  QString file() const { return dir.filePath("training_checkpoint.json"); }
  bool file_exists() const { return QFile::exists(file()); }
  // A missing file reads as empty bytes, which the helpers below turn into an empty body and an
  // empty record.
  QByteArray file_bytes() const {
    QFile f(file());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QByteArray body() const { return QJsonDocument::fromJson(file_bytes()).object().value("body").toString().toUtf8(); }
  QJsonObject record() const { return QJsonDocument::fromJson(body()).object(); }

  // Writes a record under its own, valid digest.
  void write_body(const QByteArray& text) {
    // The digest covers the UTF-8 bytes of the body text alone, not the envelope, and is stored as
    // lower-case hex.
    const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
    write_raw(QJsonDocument(QJsonObject{{"body", QString::fromUtf8(text)}, {"hash", QString::fromLatin1(hash)}})
                  .toJson(QJsonDocument::Compact));
  }
  // `QJsonObject` keeps its keys sorted, so a rewritten record loses the order it was saved in.
  // Reading must not depend on that order.
  void write_record(const QJsonObject& r) { write_body(QJsonDocument(r).toJson(QJsonDocument::Compact)); }
  void write_raw(const QByteArray& bytes) {
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  // The saved record changed by `edit` (its state too), then written validly.
  void write_edited(const std::function<void(QJsonObject& record, QJsonObject& state)>& edit) {
    // The first edit keeps the record, so later edits start from the same good one rather than
    // from the previous edit, and still work once the file has been deleted.
    if (saved.isEmpty()) saved = record();
    QJsonObject r = saved;
    // This is a copy, so the edited state has to be inserted back into the record.
    QJsonObject s = r.value("state").toObject();
    edit(r, s);
    r.insert("state", s);
    write_record(r);
  }

  QTemporaryDir dir;
  ManualClock clock;
  ShellStandIn shell;
  OfflineSource source;
  // Declared after the clock, shell and source, and therefore destroyed before them; it holds
  // pointers to the first two.
  std::unique_ptr<TrainingRecovery> recovery;
  QJsonObject saved;  // the record edits start from
};

TEST_F(Checkpoint, ARestoredMatchRollsTheSameNextTenDice) {
  play();
  source.several = true;
  source.owner = 1;
  recovery->save_source(source);
  ASSERT_TRUE(file_exists());

  // The body keeps the record's keys in their order.
  const QByteArray text = body();
  // Order is checked on the raw text because parsing into a `QJsonObject` would sort the keys.
  EXPECT_TRUE(text.startsWith("{\"version\":1,\"state\":{"));
  qsizetype at = text.indexOf("\"state\":");
  for (const char* k :
       {"match_id", "local_arm", "difficulty", "hotseat", "owner_arm", "saved_at", "rng_seed", "rng_state"}) {
    // The last occurrence is used because the nested state, which comes first, may contain a key
    // of the same name. A missing key gives -1 and fails the comparison.
    const qsizetype next = text.lastIndexOf(QByteArray("\"") + k + "\":");
    EXPECT_GT(next, at) << k;
    at = next;
  }
  const QJsonObject r = record();
  EXPECT_EQ(r.value("match_id").toString(), source.manager->match_id);
  EXPECT_EQ(r.value("difficulty").toInt(), 2);
  EXPECT_TRUE(r.value("hotseat").toBool());
  EXPECT_EQ(r.value("owner_arm").toInt(), 1);
  EXPECT_DOUBLE_EQ(r.value("saved_at").toDouble(), clock.unix_time());
  EXPECT_EQ(r.value("rng_seed").toString(), "424242");
  EXPECT_EQ(r.value("rng_state").toString(), source.manager->dice().state_text());

  clock.advance_ms(4000);
  ASSERT_TRUE(recovery->resume_if_recent(&shell, clock.unix_time()));
  ASSERT_EQ(shell.restored.size(), 1u);
  MatchManager& restored = *shell.restored.front()->manager;
  EXPECT_EQ(restored.match_id, source.manager->match_id);
  EXPECT_EQ(restored.state_hash(), source.manager->state_hash());
  EXPECT_EQ(shell.restored.front()->owner_arm(), 1);
  // Drawing dice plays both matches on, so the id and hash had to be compared before this. Equal
  // states under the same policy choose the same moves, which leaves the dice as the thing
  // compared.
  const std::vector<int> expected = next_dice(*source.manager, 10);
  ASSERT_EQ(expected.size(), 10u);
  EXPECT_EQ(next_dice(restored, 10), expected);
}

TEST_F(Checkpoint, OnlyACheckpointSavedAtMostThirtySecondsBeforeTheStartIsResumed) {
  struct Case {
    double saved_before_start;
    bool resumed;
  };
  // Ages 0 and 30 are the inclusive ends of the window. An age of -1 means the checkpoint was
  // saved after the start, and it is refused just like 31.
  for (const Case c : {Case{29, true}, Case{30, true}, Case{31, false}, Case{-1, false}, Case{0, true}}) {
    play(6);
    recovery = make(with_display());  // a new run
    source.recovery = recovery.get();
    recovery->save_source(source);
    const double start = clock.unix_time() + c.saved_before_start;
    EXPECT_EQ(TrainingRecovery::is_recent(record(), start), c.resumed) << c.saved_before_start;
    shell.restored.clear();
    EXPECT_EQ(recovery->resume_if_recent(&shell, start), c.resumed) << c.saved_before_start;
    EXPECT_EQ(shell.restored.size(), c.resumed ? 1u : 0u) << c.saved_before_start;
    EXPECT_EQ(file_exists(), c.resumed) << c.saved_before_start;  // a stale one is deleted
    EXPECT_TRUE(recovery->offered());
  }
  // A `saved_at` of 0 is refused although its age would be 10 seconds, and the text "100" is not
  // converted to a number, although 110 - 100 would also fit.
  EXPECT_FALSE(TrainingRecovery::is_recent(QJsonObject{{"saved_at", 0}}, 10));
  EXPECT_FALSE(TrainingRecovery::is_recent(QJsonObject{{"saved_at", "100"}}, 110));
}

TEST_F(Checkpoint, TheStartUpQuestionIsAnsweredOncePerRun) {
  play(6);
  recovery->save_source(source);
  EXPECT_TRUE(recovery->resume_if_recent(&shell));  // now: the clock's
  // Saving again puts a fresh checkpoint in place, so the refusal below can only come from the
  // question having been answered already.
  recovery->save_source(source);
  EXPECT_FALSE(recovery->resume_if_recent(&shell));
  EXPECT_TRUE(file_exists());  // a second question neither resumes nor deletes
  EXPECT_EQ(shell.restored.size(), 1u);
}

TEST_F(Checkpoint, ACheckpointThatFailsATestIsAbsentAndDeleted) {
  play(8);
  recovery->save_source(source);
  ASSERT_FALSE(recovery->read_checkpoint().isEmpty());
  const QByteArray good = file_bytes();
  // Set by hand because the first case does not go through `write_edited`, and the good file is
  // gone after it.
  saved = record();
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const std::vector<Case> cases = {
      {"a body character changed",
       [&] {
         QJsonObject env = QJsonDocument::fromJson(good).object();
         QString b = env.value("body").toString();
         // The key with its quotes and colon is 13 characters long, so `i + 13` is the digit 2.
         // The old hash stays in the envelope and no longer matches the body.
         const qsizetype i = b.indexOf("\"difficulty\":2");
         b.replace(i + 13, 1, "3");
         env.insert("body", b);
         write_raw(QJsonDocument(env).toJson(QJsonDocument::Compact));
       }},
      {"five players",
       [&] {
         write_edited([](QJsonObject&, QJsonObject& s) {
           QJsonArray p = s.value("players").toArray();
           p.append(p.at(1));
           p.append(p.at(2));
           s.insert("players", p);
         });
       }},
      {"two players on arm 2",
       [&] {
         // Both bots move to the free arm 2, so the seat number is in range but taken twice.
         write_edited([](QJsonObject&, QJsonObject& s) {
           QJsonArray p = s.value("players").toArray();
           for (int i : {1, 2}) {
             QJsonObject o = p.at(i).toObject();
             o.insert("arm", 2);
             p.replace(i, o);
           }
           s.insert("players", p);
         });
       }},
      {"a piece with index 4",
       [&] {
         write_edited([](QJsonObject&, QJsonObject& s) {
           QJsonArray p = s.value("pieces").toArray();
           QJsonObject o = p.at(0).toObject();
           o.insert("index", 4);
           p.replace(0, o);
           s.insert("pieces", p);
         });
       }},
      {"the match over", [&] { write_edited([](QJsonObject&, QJsonObject& s) { s.insert("phase", MATCH_OVER); }); }},
      {"one byte past 131072",
       [&] {
         // Trailing spaces are valid JSON whitespace, so only the size is wrong. If the good file
         // had 3000 bytes, 131073 - 3000 = 128073 spaces would be added.
         QByteArray padded = good;
         padded.append(QByteArray(TrainingRecovery::MAX_FILE_BYTES + 1 - good.size(), ' '));
         write_raw(padded);
       }},
      {"version 2", [&] { write_edited([](QJsonObject& r, QJsonObject&) { r.insert("version", 2); }); }},
      {"no rng_state", [&] { write_edited([](QJsonObject& r, QJsonObject&) { r.remove("rng_state"); }); }},
      {"the state without winner_arm",
       [&] { write_edited([](QJsonObject&, QJsonObject& s) { s.remove("winner_arm"); }); }},
      {"local arm not seated", [&] { write_edited([](QJsonObject& r, QJsonObject&) { r.insert("local_arm", 2); }); }},
      {"a piece of an unseated arm",
       [&] {
         write_edited([](QJsonObject&, QJsonObject& s) {
           QJsonArray p = s.value("pieces").toArray();
           QJsonObject o = p.at(0).toObject();
           o.insert("owner", 2);
           p.replace(0, o);
           s.insert("pieces", p);
         });
       }},
      {"a piece state 5",
       [&] {
         write_edited([](QJsonObject&, QJsonObject& s) {
           QJsonArray p = s.value("pieces").toArray();
           QJsonObject o = p.at(0).toObject();
           o.insert("state", 5);
           p.replace(0, o);
           s.insert("pieces", p);
         });
       }},
      {"a die without used",
       [&] {
         write_edited([](QJsonObject&, QJsonObject& s) { s.insert("dice", QJsonArray{QJsonObject{{"value", 3}}}); });
       }},
      {"current past the players", [&] { write_edited([](QJsonObject&, QJsonObject& s) { s.insert("current", 3); }); }},
      {"129 dice",
       [&] {
         write_edited([](QJsonObject&, QJsonObject& s) {
           QJsonArray d;
           // Each die is well formed; it is their number that is refused.
           for (int i = 0; i < 129; ++i) d.append(QJsonObject{{"value", 1}, {"used", true}});
           s.insert("dice", d);
         });
       }},
      {"a body that is not text", [&] { write_raw("{\"body\":{},\"hash\":\"\"}"); }},
      {"not JSON", [&] { write_raw("{\"body\":"); }},
  };
  for (const Case& c : cases) {
    c.spoil();
    EXPECT_TRUE(recovery->read_checkpoint().isEmpty()) << c.name;
    // One object used for all cases would leave the second file in place, since a repeated
    // question deletes nothing.
    auto run = make(with_display());  // each start asks once
    EXPECT_FALSE(run->resume_if_recent(&shell, clock.unix_time())) << c.name;
    EXPECT_FALSE(file_exists()) << c.name;
  }
  EXPECT_TRUE(shell.restored.empty());

  // Exactly 131072 bytes is still read.
  QByteArray padded = good;
  padded.append(QByteArray(TrainingRecovery::MAX_FILE_BYTES - good.size(), ' '));
  write_raw(padded);
  EXPECT_FALSE(recovery->read_checkpoint().isEmpty());
}

TEST_F(Checkpoint, AnOddRecordThatPassesTheTestsRestoresWithoutACrash) {
  play(8);
  recovery->save_source(source);
  write_edited([](QJsonObject& r, QJsonObject& s) {
    QJsonArray p = s.value("pieces").toArray();
    QJsonObject o = p.at(0).toObject();
    o.insert("state", ACTIVE);
    o.insert("progress", 999);
    o.insert("world_laps", 7);
    p.replace(0, o);
    s.insert("pieces", p);
    // Wrong types in these fields and a missing `owner_arm` are tolerated, whereas a record with
    // no `rng_state` at all is refused.
    r.insert("difficulty", "hard");
    r.insert("hotseat", "yes");
    r.remove("owner_arm");
    r.insert("rng_state", 12345);
  });
  ASSERT_TRUE(recovery->resume_if_recent(&shell, clock.unix_time()));
  ASSERT_EQ(shell.restored.size(), 1u);
  MatchManager& m = *shell.restored.front()->manager;
  // The odd progress is restored as saved, not clamped or reset.
  EXPECT_EQ(m.state.pieces[0].progress, 999);
  for (int i = 0; i < 200 && !m.is_over(); ++i) act(m);  // plays on
}

TEST_F(Checkpoint, ARecordTheRulesRefuseIsDeletedInsteadOfOpened) {
  play(8);
  recovery->save_source(source);
  write_edited([](QJsonObject&, QJsonObject& s) {
    QJsonArray p = s.value("pieces").toArray();
    QJsonObject o = p.at(0).toObject();
    o.insert("id", 9);  // passes the tests, not the rules: ids follow owner and index
    p.replace(0, o);
    s.insert("pieces", p);
  });
  // The file itself reads as valid, so the refusal that follows comes from the restore, which
  // reports it in `restore_error`.
  ASSERT_FALSE(recovery->read_checkpoint().isEmpty());
  EXPECT_FALSE(recovery->resume_if_recent(&shell, clock.unix_time()));
  EXPECT_FALSE(shell.restore_error.isEmpty());
  EXPECT_FALSE(file_exists());
}

TEST_F(Checkpoint, AMatchThatIsOverDeletesTheCheckpoint) {
  play(4);
  recovery->save_source(source);
  ASSERT_TRUE(file_exists());
  // The phase is set directly, sparing the test from playing to the end; saving then removes the
  // file.
  source.manager->mutable_state().phase = MATCH_OVER;
  recovery->save_source(source);
  EXPECT_FALSE(file_exists());
  OfflineSource empty;
  recovery->save_source(empty);  // no match manager: nothing
  EXPECT_FALSE(file_exists());
}

TEST_F(Checkpoint, LeftInTheBackgroundForMoreThanThirtySecondsTheMatchIsAbandoned) {
  play(6);
  OtherSource tutorial("tutorial");
  shell.stack = {&source, &tutorial};  // the offline match under a tutorial screen
  rt::AppLifecycle life;
  // Already active when `follow` is called, so the first change seen is the suspension.
  life.set_state(Qt::ApplicationActive);
  recovery->follow(&life);

  life.set_state(Qt::ApplicationSuspended);
  EXPECT_TRUE(file_exists());
  EXPECT_DOUBLE_EQ(recovery->background_since(), clock.unix_time());
  // Exactly 30 seconds is still allowed. Returning then keeps the match and its file, and
  // `background_since` goes back to -1, meaning no absence is being timed.
  clock.advance_ms(30000);
  life.set_state(Qt::ApplicationActive);
  recovery->tick(0.016);
  EXPECT_EQ(source.left, 0);
  EXPECT_EQ(shell.homes, 0);
  EXPECT_TRUE(file_exists());
  EXPECT_DOUBLE_EQ(recovery->background_since(), -1.0);

  life.set_state(Qt::ApplicationSuspended);
  clock.advance_ms(30500);
  life.set_state(Qt::ApplicationActive);
  EXPECT_EQ(source.left, 0);  // judged in the frame step
  recovery->tick(0.016);
  EXPECT_EQ(source.left, 1);
  EXPECT_EQ(shell.homes, 1);
  EXPECT_FALSE(file_exists());
  // One absence is judged once: a further frame does not send the player home again.
  recovery->tick(0.016);
  EXPECT_EQ(shell.homes, 1);
}

TEST_F(Checkpoint, WithoutAnOfflineMatchThePauseSavesNothing) {
  OtherSource tutorial("tutorial"), online("online");
  shell.stack = {&online, &tutorial};
  recovery->on_pause();
  EXPECT_FALSE(file_exists());
  // No absence was noted, so the 60 seconds that follow have nothing to be measured from.
  EXPECT_DOUBLE_EQ(recovery->background_since(), -1.0);
  clock.advance_ms(60000);
  recovery->on_resume();
  recovery->tick(0.016);
  EXPECT_EQ(shell.homes, 0);
}

TEST_F(Checkpoint, HeadlessWebAndPreviewRunsKeepNoCheckpoint) {
  play(6);
  recovery->save_source(source);
  // This local hides the fixture's `saved`: it holds the file's raw bytes, not the record.
  const QByteArray saved = file_bytes();
  BuildInfo headless = with_display();
  headless.headless = true;
  BuildInfo web = with_display();
  web.web = true;
  GameConfigOptions co;
  co.folder = dir.filePath("config");
  co.preview = true;
  GameConfig preview(co);
  struct Case {
    const char* name;
    BuildInfo build;
    const GameConfig* config;
  };
  for (const Case& c :
       {Case{"headless", headless, nullptr}, Case{"web", web, nullptr}, Case{"preview", with_display(), &preview}}) {
    auto off = make(c.build, c.config);
    EXPECT_FALSE(off->enabled()) << c.name;
    EXPECT_TRUE(off->read_checkpoint().isEmpty()) << c.name;
    EXPECT_FALSE(off->resume_if_recent(&shell, clock.unix_time())) << c.name;
    off->clear();
    // The clock stands still, so saving the same match again could produce identical bytes and
    // hide a write. A different match makes any write visible.
    play(2);
    off->save_source(source);
    EXPECT_EQ(file_bytes(), saved) << c.name;  // neither deleted nor written
  }
  EXPECT_TRUE(shell.restored.empty());
}

}  // namespace
}  // namespace zbk::test
