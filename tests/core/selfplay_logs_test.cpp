// Replays seeded self-play and compares every log line, rule event, legal-move
// list and state hash with the traces recorded in tests/core/fixtures: the
// rules must keep playing exactly the same matches as the code that made them.
//
// A trace is one text per match: the match log's lines (match manager runs) or
// the rule events and legal-move lists (engine runs), with the state hash
// after every action. The fixture keeps whole traces for a few matches and,
// for the rest, a digest per block of lines, so a mismatch names the first
// block that differs. The traces of a failing run are written next to the
// build (the message says where) to compare with those of the recording code.
//
// To record the fixture again (only when the rules are meant to change), run
// this program with ZBK_WRITE_SELFPLAY_FIXTURE=1.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <memory>

#include "ai/ai_manager.h"
#include "core/dice_manager.h"
#include "core/match_manager.h"
#include "core/sha256.h"
#include "rules_fixture.h"

using namespace zbk;

namespace {

constexpr int BLOCK_LINES = 128;

QString fixture_dir() {
  return QStringLiteral(ZBK_SOURCE_DIR "/tests/core/fixtures");
}

bool writing() {
  return qEnvironmentVariableIntValue("ZBK_WRITE_SELFPLAY_FIXTURE") == 1;
}

QByteArray digest(const QByteArray& text, int hex_chars) {
  const Sha256Digest d = sha256(text.constData(), static_cast<size_t>(text.size()));
  return QByteArray(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size())).toHex().left(hex_chars);
}

// The seat levels are those of the self-play tool: one per seat in turn,
// shifted by one each match.
struct Config {
  const char* name;
  int players;
  int pieces;
  bool teams;
  bool world_loop;
  QStringList ai;  // empty: random legal moves
  int matches;
};

const std::vector<Config>& configs() {
  static const std::vector<Config> all = {
      {"four", 4, 4, false, true, {}, 6},
      {"two", 2, 4, false, true, {}, 6},
      {"teams", 4, 4, true, true, {}, 6},
      {"three_small_no_loop", 3, 3, false, false, {}, 6},
      {"ai_two_hard_easy", 2, 4, false, true, {"hard", "easy"}, 3},
      {"ai_teams_online_random", 4, 4, true, true, {"online", "random"}, 2},
      {"ai_three_small_normal", 3, 3, false, true, {"normal"}, 3},
  };
  return all;
}

std::vector<int> arms_for(int players) {
  return players == 2   ? std::vector<int>{0, 2}
         : players == 3 ? std::vector<int>{0, 1, 2}
                        : std::vector<int>{0, 1, 2, 3};
}

QJsonArray seats(int players) {
  QJsonArray out;
  for (const int arm : arms_for(players))
    out.append(QJsonObject{{"arm", arm}, {"name", QStringLiteral("Bot %1").arg(arm + 1)}, {"is_bot", true}});
  return out;
}

// Planning time never passes, so a plan ends on its budget alone and every run makes the same choices.
class FrozenAIClock final : public AIClock {
 public:
  int64_t now_us() const override { return 0; }
};

std::unique_ptr<AIManager> make_ai(const QString& level, RulesEngine* engine, uint64_t seed, const AIClock* clock) {
  std::unique_ptr<AIManager> ai;
  if (level == "online") ai = AIManager::online_player(engine, seed);
  if (level == "easy") ai = std::make_unique<AIManager>(engine, Difficulty::EASY, seed);
  if (level == "normal") ai = std::make_unique<AIManager>(engine, Difficulty::NORMAL, seed);
  if (level == "hard") ai = std::make_unique<AIManager>(engine, Difficulty::HARD, seed);
  if (ai) ai->set_clock(clock);
  return ai;
}

// One match through the match manager, as the self-play tool plays it, with
// a clock that stands still so that the log's times are the same every run.
QByteArray manager_trace(const Config& c, int index) {
  const qint64 seed = 1 + index;
  RulesConfig cfg;
  cfg.pieces_per_player = c.pieces;
  cfg.team_mode = c.teams;
  cfg.world_loop_enabled = c.world_loop;
  const ManualClock clock;
  const FrozenAIClock ai_clock;
  MatchManager m(nullptr, &clock);
  m.setup(cfg, seats(c.players), std::make_unique<DiceManager>(seed, true), QStringLiteral("S%1").arg(seed));
  SeededRandom pick(seed * 31 + 7);
  std::vector<std::unique_ptr<AIManager>> ai;
  for (int i = 0; !c.ai.isEmpty() && i < c.players; ++i)
    ai.push_back(make_ai(c.ai[(i + index) % c.ai.size()], &m.engine, static_cast<uint64_t>(seed) * 8 + i, &ai_clock));

  QByteArray out;
  qsizetype logged = 0;
  int kept_checks = 0;
  auto flush = [&] {
    // The occupancy the engine keeps for the live state is the one a scan finds.
    if (const Occupancy* kept = m.engine.kept_occupancy(m.state)) {
      EXPECT_EQ(kept->cell, Occupancy::of(m.state).cell) << c.name << " seed " << seed << " entry " << logged;
      ++kept_checks;
    }
    const QList<QByteArray> lines = m.match_log().to_jsonl().split('\n');
    for (qsizetype i = logged; i < lines.size(); ++i) out += lines[i] + '\n';
    logged = lines.size();
    out += "hash " + m.state_hash().toLatin1() + '\n';
  };
  flush();
  for (int actions = 0; !m.is_over(); ++actions) {
    if (actions > 100000) return out + "did not end\n";
    const int arm = m.state.current_arm();
    if (m.state.phase == AWAIT_ROLL) {
      if (!m.roll(arm).ok) return out + "roll refused\n";
    } else {
      const MoveList moves = m.legal_moves();
      if (moves.empty()) return out + "move phase without moves\n";
      MoveSpec spec;
      AIManager* bot = ai.empty() ? nullptr : ai[m.state.current].get();
      if (bot) {
        const auto chosen = bot->choose_move(m.state);
        if (!chosen) return out + "computer player found no move\n";
        MoveSpec::from_json(chosen->identity(), &spec);
      } else {
        MoveSpec::from_json(moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)].identity(), &spec);
      }
      if (!m.move(arm, spec).ok) return out + "legal move refused\n";
    }
    flush();
    if (::testing::Test::HasFailure()) return out;
  }
  EXPECT_GT(kept_checks, 0) << c.name << " seed " << seed;
  return out;
}

QByteArray move_text(const LegalMove& m) {
  QByteArray t = QByteArray::number(static_cast<int>(m.type)) + ':' + QByteArray::number(m.piece) + ':' +
                 QByteArray::number(m.die) + ':' + QByteArray::number(m.die2) + ':' + QByteArray::number(m.value) +
                 ':' + QByteArray::number(static_cast<int>(m.route)) + ':' + QByteArray::number(m.from.code) + '>' +
                 QByteArray::number(m.to.code) + ":c" + QByteArray::number(m.captures.bits()) + ":i";
  for (const int id : m.imprisons) t += QByteArray::number(id) + '.';
  t += ':' + QByteArray::number(m.finishes) + QByteArray::number(m.crosses_block) + QByteArray::number(m.enters_home) +
       QByteArray::number(m.loops) + QByteArray::number(m.double_entry) + ":b" + QByteArray::number(m.block_at) + ":p" +
       QByteArray::number(m.to_progress) + '.' + QByteArray::number(m.to_home_index);
  return t;
}

// The engine's own variants, with the time-outs and abandons the match
// manager runs above never make.
struct EngineVariant {
  const char* name;
  int players;
  bool teams;
  int pieces;
  bool world_loop;
};
const EngineVariant ENGINE_VARIANTS[] = {
    {"engine_two", 2, false, 4, true},  {"engine_three_small", 3, false, 3, false},
    {"engine_four", 4, false, 4, true}, {"engine_four_no_loop", 4, false, 4, false},
    {"engine_teams", 4, true, 4, true}, {"engine_teams_small", 4, true, 3, false},
};
constexpr int ENGINE_MATCHES = 4;

QByteArray engine_trace(const EngineVariant& v, int index) {
  const uint64_t seed = 1 + index;
  auto cfg = zbk::testing::config_with([&](RulesConfig& r) {
    r.pieces_per_player = v.pieces;
    r.team_mode = v.teams;
    r.world_loop_enabled = v.world_loop;
  });
  const std::vector<int> arms = v.players == 2   ? std::vector<int>{0, 2}
                                : v.players == 3 ? std::vector<int>{0, 1, 3}
                                                 : std::vector<int>{0, 1, 2, 3};
  RulesEngine engine;
  GameState s = GameState::create(cfg, arms);
  DiceManager dice(static_cast<int64_t>(seed) + 1);
  SeededRandom pick(static_cast<int64_t>(seed) * 7919 + 3);
  QByteArray out;
  RulesEvents ev;
  auto flush = [&] {
    for (const RulesEvent& e : ev) out += QJsonDocument(e.to_json()).toJson(QJsonDocument::Compact) + '\n';
    ev.clear();
    out += "hash " + s.state_hash().toLatin1() + '\n';
  };
  engine.start_match(s, &ev);
  flush();
  MoveList moves;
  for (int actions = 0; s.phase != MATCH_OVER; ++actions) {
    if (actions > 20000) return out + "did not end\n";
    const int r = pick.uniform(0, 999);
    if (r == 0) {
      engine.abandon(s, s.players[pick.uniform(0, static_cast<int>(s.players.size()) - 1)].arm, "left", &ev);
    } else if (r < 4) {
      engine.skip_turn(s, "timeout", &ev);
    } else if (s.phase == AWAIT_ROLL) {
      engine.apply_roll(s, dice.roll(s.roll_size), &ev);
    } else {
      if (!engine.take_final_moves(s, moves)) engine.legal_moves(s, moves);
      if (moves.empty()) return out + "move phase without moves\n";
      QByteArray line = "moves";
      for (const LegalMove& m : moves) line += ' ' + move_text(m);
      out += line + '\n';
      engine.apply_move(s, moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)], &ev);
    }
    flush();
  }
  return out;
}

struct Match {
  QString name;  // "<config> <seed>"
  QByteArray trace;
};

std::vector<Match> play_all() {
  std::vector<Match> all;
  for (const Config& c : configs())
    for (int i = 0; i < c.matches; ++i)
      all.push_back({QStringLiteral("%1 %2").arg(QLatin1String(c.name)).arg(1 + i), manager_trace(c, i)});
  for (const EngineVariant& v : ENGINE_VARIANTS)
    for (int i = 0; i < ENGINE_MATCHES; ++i)
      all.push_back({QStringLiteral("%1 %2").arg(QLatin1String(v.name)).arg(1 + i), engine_trace(v, i)});
  return all;
}

// Kept whole: small matches of each kind, enough to read what changed.
bool kept_whole(const QString& name) {
  return name == "ai_three_small_normal 1" || name == "engine_two 1";
}

QString whole_file(const QString& name) {
  return fixture_dir() + "/selfplay_" + QString(name).replace(' ', '_') + ".txt";
}

// "<name>|<lines>|<digest of all>|<digest of block 1> <digest of block 2> ..."
QByteArray summary_line(const Match& m) {
  const QList<QByteArray> lines = m.trace.split('\n');
  QByteArray blocks;
  for (qsizetype i = 0; i < lines.size(); i += BLOCK_LINES) {
    QByteArray block;
    for (qsizetype j = i; j < std::min(lines.size(), i + BLOCK_LINES); ++j) block += lines[j] + '\n';
    if (!blocks.isEmpty()) blocks += ' ';
    blocks += digest(block, 12);
  }
  return m.name.toLatin1() + '|' + QByteArray::number(lines.size()) + '|' + digest(m.trace, 64) + '|' + blocks;
}

QByteArray read_all(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool write_all(const QString& path, const QByteArray& text) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

// Where two traces first differ, with the lines either side.
std::string first_difference(const QByteArray& want, const QByteArray& got) {
  const QList<QByteArray> a = want.split('\n'), b = got.split('\n');
  for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
    const QByteArray x = a.value(i), y = b.value(i);
    if (x != y || i >= a.size() || i >= b.size())
      return "line " + std::to_string(i + 1) + "\n  recorded: " + x.left(400).toStdString() +
             "\n  now:      " + y.left(400).toStdString();
  }
  return "in its summary only (the whole trace matches)";
}

}  // namespace

TEST(SelfPlayLogs, EveryConfigurationPlaysTheRecordedMatches) {
  const std::vector<Match> matches = play_all();
  const QString summary_path = fixture_dir() + "/selfplay_traces.txt";
  if (writing()) {
    QByteArray summary;
    for (const Match& m : matches) {
      summary += summary_line(m) + '\n';
      if (kept_whole(m.name)) {
        ASSERT_TRUE(write_all(whole_file(m.name), m.trace));
      }
    }
    ASSERT_TRUE(write_all(summary_path, summary));
    GTEST_SKIP() << "fixture written to " << fixture_dir().toStdString();
  }

  const QList<QByteArray> recorded = read_all(summary_path).trimmed().split('\n');
  ASSERT_EQ(recorded.size(), static_cast<qsizetype>(matches.size())) << summary_path.toStdString();
  const QString out_dir = QStringLiteral(ZBK_BINARY_DIR "/selfplay_traces");
  for (size_t i = 0; i < matches.size(); ++i) {
    const Match& m = matches[i];
    const QByteArray now = summary_line(m);
    if (now == recorded[static_cast<qsizetype>(i)]) continue;
    QDir().mkpath(out_dir);
    const QString path = out_dir + "/" + QString(m.name).replace(' ', '_') + ".txt";
    write_all(path, m.trace);
    std::string where;
    if (kept_whole(m.name)) {
      where = first_difference(read_all(whole_file(m.name)), m.trace);
    } else {
      const QList<QByteArray> want = recorded[static_cast<qsizetype>(i)].split('|').value(3).split(' ');
      const QList<QByteArray> got = now.split('|').value(3).split(' ');
      qsizetype block = 0;
      while (block < want.size() && block < got.size() && want[block] == got[block]) ++block;
      where = "from line " + std::to_string(block * BLOCK_LINES + 1);
    }
    ADD_FAILURE() << m.name.toStdString() << " differs " << where << "\n  this run's trace: " << path.toStdString();
  }
}
