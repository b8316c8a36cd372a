// zbk_match --tutorial plays the rules tutorial to its end by synthetic taps;
// its trace shows every lesson, card and request, and each batch is what the
// rules give for the request before it.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include "core/game_state.h"
#include "core/match_manager.h"
#include "core/rules_engine.h"

namespace {

using namespace zbk;

// The folder comes from the environment. With ZBK_TOOLS_DIR unset the path becomes
// "/match/zbk_match", so unless a tool exists there the tests skip.
QString tool() {
  return qEnvironmentVariable("ZBK_TOOLS_DIR") + "/match/zbk_match";
}

// run_tutorial fills this by position, so the order of the fields matters. A trace that can't be
// opened leaves `trace` empty, which check_trace rejects.
struct TutorialRun {
  int code = -1;
  QStringList out;
  std::vector<QJsonObject> trace;
};

// Runs the tool in a fresh folder that is deleted on return, so the trace is parsed into memory
// here. `extra` goes after the common arguments.
TutorialRun run_tutorial(const QStringList& extra) {
  QTemporaryDir dir;
  const QString trace = dir.filePath("t.jsonl");
  QProcess p;
  p.start(tool(), QStringList{"--tutorial", "--taps", "--data=" + dir.filePath("data"), "--trace=" + trace} + extra);
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can't be used in a function that
  // returns a value.
  EXPECT_TRUE(p.waitForFinished(600000));
  // Trimming first makes out.last() the last printed line, not the empty piece after the final
  // newline. Splitting empty output still gives one entry, so last() is valid even then.
  TutorialRun r{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()).trimmed().split('\n'), {}};
  QFile f(trace);
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n'))
      if (!line.isEmpty()) r.trace.push_back(QJsonDocument::fromJson(line).object());
  return r;
}

// The order and repeats of the events are kept, so comparing two of these lists also compares how
// many events came and in what sequence.
QStringList types_of(const QJsonObject& batch) {
  QStringList out;
  for (const QJsonValue& v : batch.value("events").toArray()) out << v.toObject().value("type").toString();
  return out;
}

// Compared as a whole list with the titles in the trace, so a card that is skipped, repeated,
// moved or retitled fails the test.
const QStringList CARDS{"BEM-VINDO!",   "DOIS DADOS",     "SAIU UM 6!",
                        "ENTRAR COM 6", "NÚMEROS IGUAIS", "CAPTURAR",
                        "+20 CASAS!",   "CASAS FICHA",    "NINGUÉM FOI CAPTURADO",
                        "FICHA CHEIA",  "BLOQUEIO",       "ABRIR O BLOQUEIO",
                        "PRISÃO",       "PRESO!",         "LIBERTAR",
                        "CORREDOR E X", "+10 CASAS!",     "GIRAR O MUNDO",
                        "TEMPO",        "PRESENTES",      "QUEM GANHA",
                        "PRONTO!"};

// Lessons, cards, set-up positions, forced rolls, and each requested batch
// replayed on the rules core from the state before it.
void check_trace(const TutorialRun& r) {
  // A failed ASSERT in here leaves only check_trace; the calling test goes on with its own checks.
  ASSERT_EQ(r.code, 0) << r.out.join('\n').toStdString();
  EXPECT_TRUE(r.out.contains("tutorial finished: 15 lessons, 63 steps")) << r.out.join('\n').toStdString();
  ASSERT_FALSE(r.trace.empty());
  EXPECT_EQ(r.trace.back().value("t").toString(), "finished");

  std::vector<int> lessons;
  QStringList cards;
  std::map<int, std::vector<int>> rolled;  // lesson to the rolled values, in order
  std::map<int, QJsonObject> set_up;       // lesson to the state its set-up sent
  int lesson = 0;
  // Set by a lesson line and cleared by the next batch, which must then be the lesson's set-up and
  // is not replayed.
  bool after_lesson = false;
  std::optional<QJsonObject> pending;  // the request awaiting its batch
  QJsonObject before;                  // the state of the last batch
  int checked = 0;
  for (const QJsonObject& o : r.trace) {
    const QString t = o.value("t").toString();
    if (t == "lesson") {
      lesson = o.value("n").toInt();
      lessons.push_back(lesson);
      after_lesson = true;
    } else if (t == "card") {
      cards << o.value("title").toString();
    } else if (t == "request") {
      pending = o;
    } else if (t == "batch") {
      const QJsonObject state = o.value("state").toObject();
      if (after_lesson) {
        EXPECT_EQ(types_of(o), QStringList{"DEBUG_SYNC"}) << "lesson " << lesson;
        set_up[lesson] = state;
        after_lesson = false;
      } else if (pending) {
        // Each replay starts from the state the tool last reported, not from the test's own
        // running copy, so one wrong batch does not make the later ones fail too.
        std::optional<GameState> s = GameState::from_dict(before);
        ASSERT_TRUE(s);
        RulesEngine engine;
        RulesEvents ev;
        // The dice can't be worked out from the request, so they are read from the batch's
        // ROLL_RESULT events and fed to the engine. Any request other than a roll is taken as a
        // move carrying a spec.
        if (pending->value("what").toString() == "roll") {
          std::vector<int> values;
          for (const QJsonValue& v : o.value("events").toArray()) {
            const QJsonObject e = v.toObject();
            if (e.value("type").toString() == "ROLL_RESULT")
              for (const QJsonValue& d : e.value("values").toArray()) values.push_back(d.toInt());
          }
          // A lesson can roll in several batches, so the values are appended; lesson 2 must end up
          // with 6, 3, 2.
          rolled[lesson].insert(rolled[lesson].end(), values.begin(), values.end());
          ASSERT_TRUE(engine.apply_roll(*s, values, &ev)) << "lesson " << lesson;
        } else {
          MoveSpec spec;
          ASSERT_TRUE(MoveSpec::from_json(pending->value("spec").toObject(), &spec));
          const std::optional<LegalMove> m = engine.find_move(*s, spec);
          ASSERT_TRUE(m) << "lesson " << lesson;
          engine.apply_move(*s, *m, &ev);
        }
        QStringList want;
        // The expected events go through MatchManager's own conversion to JSON, so both sides use
        // the same type names. Only types and order are compared here; the resulting state is
        // covered by the hash.
        for (const QJsonValue& v : MatchManager::to_json(ev)) want << v.toObject().value("type").toString();
        EXPECT_EQ(types_of(o), want) << "lesson " << lesson;
        const std::optional<GameState> got = GameState::from_dict(state);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->state_hash(), s->state_hash()) << "lesson " << lesson;
        checked += 1;
      }
      pending.reset();
      // Updated by set-up batches and unrequested ones too, so the next request is replayed from
      // the position it was really made in.
      before = state;
    } else if (t == "notice" && o.value("kind").toString() == "error") {
      // A refused request gets no batch. Forgetting it keeps a later unrequested batch from being
      // replayed as if it answered that move.
      pending.reset();
    }
  }
  std::vector<int> all(15);
  for (int i = 0; i < 15; ++i) all[static_cast<size_t>(i)] = i + 1;
  EXPECT_EQ(lessons, all);
  EXPECT_EQ(cards, CARDS);
  // Without a minimum, a trace whose batches never followed a request would pass with nothing
  // replayed.
  EXPECT_GE(checked, 40);

  // Each lesson's position as its set-up sent it: piece id, state, progress.
  struct Placed {
    int lesson, piece, state, progress;
  };
  // A lesson has one row for each piece checked: lesson 7 has piece 1 finished at 85 and pieces 4
  // and 5 at 0. Lessons 1, 2 and 15 have no row.
  const Placed placed[] = {{3, 0, ACTIVE, 3},      {4, 0, ACTIVE, 5},   {4, 4, ACTIVE, 69},   {5, 4, ACTIVE, 70},
                           {6, 8, ACTIVE, 55},     {6, 9, ACTIVE, 55},  {7, 1, FINISHED, 85}, {7, 4, ACTIVE, 0},
                           {7, 5, ACTIVE, 0},      {8, 2, ACTIVE, 30},  {9, 4, ACTIVE, 60},   {10, 0, PRISONER, 0},
                           {11, 0, HOME_PATH, 81}, {12, 0, ACTIVE, 72}, {13, 0, ACTIVE, 10},  {14, 0, OUTSIDE, 0}};
  for (const Placed& p : placed) {
    const std::optional<GameState> s = GameState::from_dict(set_up[p.lesson]);
    ASSERT_TRUE(s) << "lesson " << p.lesson;
    const PieceData* piece = s->piece(p.piece);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->state, p.state) << "lesson " << p.lesson << " piece " << p.piece;
    EXPECT_EQ(piece->progress, p.progress) << "lesson " << p.lesson << " piece " << p.piece;
  }
  // The forced rolls, in the order the lessons list them.
  const std::map<int, std::vector<int>> forced{{2, {6, 3, 2}},  {3, {4, 4, 5, 1}}, {4, {4, 2}},    {5, {3, 1}},
                                               {6, {3, 4}},     {7, {6, 6, 2, 3}}, {8, {6, 1, 2}}, {9, {6, 2, 3}},
                                               {10, {6, 4, 1}}, {11, {4, 2}},      {12, {5, 1}}};
  // Indexing a lesson that never rolled yields an empty list, so the comparison fails instead of
  // throwing.
  for (const auto& [n, values] : forced) EXPECT_EQ(rolled[n], values) << "lesson " << n;
}

TEST(TutorialTool, FinishesByTapsAndEveryBatchFollowsTheRules) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  const TutorialRun r = run_tutorial({});
  check_trace(r);
  // A gift went to arm 2 in the gift lesson.
  int gifts = 0;
  for (const QJsonObject& o : r.trace)
    if (o.value("t") == "notice" && o.value("kind") == "gift") {
      gifts += 1;
      EXPECT_EQ(o.value("data").toObject().value("to").toInt(), 2);
    }
  EXPECT_EQ(gifts, 1);
}

// The refusals must leave no mark on the game: the same cards, positions and forced rolls are
// required as in a run without them.
TEST(TutorialTool, UnwantedMovesAreRefusedWithAHint) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  const TutorialRun r = run_tutorial({"--wrong-first"});
  check_trace(r);
  // Each refusal: the request, the error, then the hint, and no batch between.
  int refused = 0;
  // Starts at 2 because each hint looks back two entries, to the error and the request before it.
  for (size_t i = 2; i < r.trace.size(); ++i) {
    const QJsonObject& o = r.trace[i];
    if (o.value("t") != "notice" || o.value("kind") != "tutorial_hint") continue;
    const QJsonObject& error = r.trace[i - 1];
    EXPECT_EQ(error.value("kind").toString(), "error");
    EXPECT_EQ(error.value("data").toObject().value("code").toString(), "tutorial_wrong_move");
    EXPECT_EQ(r.trace[i - 2].value("t").toString(), "request");
    EXPECT_EQ(r.trace[i - 2].value("what").toString(), "move");
    refused += 1;
  }
  // The loop checks only the hints it finds, so this minimum makes sure that refusals took place.
  EXPECT_GE(refused, 5);
}

// The gift card "PRESENTES" must still be shown and all 63 steps played, since check_trace is
// unchanged; only the gift notice is absent.
TEST(TutorialTool, FinishesWithoutGiftsWhenTheSlotsAreOff) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  const TutorialRun r = run_tutorial({"--no-gifts"});
  check_trace(r);
  for (const QJsonObject& o : r.trace) EXPECT_FALSE(o.value("t") == "notice" && o.value("kind") == "gift");
}

// The run is cut short, so check_trace does not apply; the exit code and the last printed line
// tell the result.
TEST(TutorialTool, StopsUnfinishedAtTheTimeLimit) {
  if (!QFile::exists(tool())) GTEST_SKIP() << "zbk_match is not built (no client)";
  const TutorialRun r = run_tutorial({"--max-seconds=5"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.last().startsWith("tutorial unfinished")) << r.out.last().toStdString();
}

}  // namespace
