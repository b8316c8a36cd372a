// Developer tool: plays N seeded matches with random legal moves through the
// match manager, saves each log, reads it back, replays it and compares the
// replayed state hash with the live one. The last line is "N passed, N failed".
// With --ai the seats are played by the computer player's levels instead, and
// a table of wins by level comes before that line. The line before it gives
// the matches played a second (with --no-events, the rules' own speed).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "ai_seats.h"
#include "core/match_manager.h"

using namespace zbk;

namespace {
// Filled once in main and only read by play. The defaults of the number fields also stand as
// strings in the command-line parser, whose values overwrite these, so a new default has to be set
// in both places.
struct Options {
  int matches = 100;
  int players = 4;
  int pieces = 4;
  bool teams = false;
  bool world_loop = true;
  // Match i plays with seed + i. Without --ai, a run from seed 1 gives match 41 the seed 42, so
  // --seed 42 --matches 1 plays that match alone.
  qint64 seed = 1;
  bool verify_replay = false;
  bool events = true;
  QString out;
  bool verbose = false;
  QStringList ai_levels;  // empty: random moves
};

// Two players take arms 0 and 2, three take 0 to 2, four take all. Names follow the arm, not the
// seat, so a match of two has "Bot 1" and "Bot 3". The tables hold just as many entries as their
// case needs, and main refuses counts outside 2 to 4.
QJsonArray seats(int players) {
  static const int arms2[] = {0, 2};
  static const int arms3[] = {0, 1, 2};
  QJsonArray out;
  for (int i = 0; i < players; ++i) {
    const int arm = players == 2 ? arms2[i] : players == 3 ? arms3[i] : i;
    out.append(QJsonObject{{"arm", arm}, {"name", QStringLiteral("Bot %1").arg(arm + 1)}, {"is_bot", true}});
  }
  return out;
}

// Plays one match; empty when it passed, else why it failed.
QString play(const Options& o, int index, const QString& folder, selfplay::WinTally* tally) {
  const qint64 seed = o.seed + index;
  RulesConfig cfg;
  cfg.pieces_per_player = o.pieces;
  cfg.team_mode = o.teams;
  cfg.world_loop_enabled = o.world_loop;
  MatchManager m;
  m.set_recording(o.events);
  // The match id names the log file. The seed in it keeps the logs of one run apart: from seed 1,
  // match 2 is "S3". A later run over the same seeds and folder uses the same names.
  m.setup(cfg, seats(o.players), std::make_unique<DiceManager>(seed, true), QStringLiteral("S%1").arg(seed));
  // Random moves have a generator of their own, so drawing one doesn't shift the dice.
  SeededRandom pick(seed * 31 + 7);
  QStringList seat_levels;
  std::vector<std::unique_ptr<AIManager>> ai;
  // Without --ai this loop is skipped and ai stays empty. With it, ai holds one entry per seat,
  // null for "random".
  for (int i = 0; !o.ai_levels.isEmpty() && i < o.players; ++i) {
    seat_levels << selfplay::ai_level_of(o.ai_levels, i, index);
    // With at most four seats, seed * 8 + i never repeats between matches: seed 5 gives 40 to 43,
    // seed 6 starts at 48. The players keep a pointer to m.engine, so m is declared before them
    // and destroyed after them.
    ai.push_back(selfplay::make_ai(seat_levels.back(), &m.engine, static_cast<uint64_t>(seed) * 8 + i));
  }
  int actions = 0;
  while (!m.is_over()) {
    // Rolls and moves both count. The limit turns a match that goes round for ever into a reported
    // failure.
    if (++actions > 100000) return QStringLiteral("did not end");
    const int arm = m.state.current_arm();
    if (m.state.phase == AWAIT_ROLL) {
      if (!m.roll(arm).ok) return QStringLiteral("roll refused");
      continue;
    }
    // Every phase but AWAIT_ROLL is taken as waiting for a move. An empty list must stop here, as
    // the random pick below would otherwise ask for an index up to -1.
    const MoveList& moves = m.legal_moves();
    if (moves.empty()) return QStringLiteral("move phase without moves");
    MoveSpec spec;
    // Players are looked up by seat, while roll and move take the arm. In a match of two, seat 1
    // sits on arm 2.
    AIManager* bot = ai.empty() ? nullptr : ai[m.state.current].get();
    if (bot) {
      const auto chosen = bot->choose_move(m.state);
      if (!chosen) return QStringLiteral("computer player found no move");
      spec = chosen->spec();
    } else {
      spec = moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)].spec();
    }
    if (!m.move(arm, spec).ok) return QStringLiteral("legal move refused");
  }
  // Counted before the replay check, so a match whose replay fails still enters the table. One
  // that stopped earlier doesn't.
  if (tally) tally->add(seat_levels, m.state.seat_of_arm(m.state.winner_arm));
  if (!o.verify_replay) return QString();
  const QString path = MatchLog::file_path(folder, m.match_id);
  QString err;
  if (!m.match_log().save(path, &err)) return QStringLiteral("log not saved: %1").arg(err);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("log not readable");
  // The replay starts from the bytes on disk, not from the log in memory, so a loss in saving or
  // parsing also shows up as a different hash.
  const MatchLog back = MatchLog::from_jsonl(f.readAll());
  const auto replayed = MatchLog::replay(back);
  if (!replayed) return QStringLiteral("replay gave no state");
  if (replayed->state_hash() != m.state_hash()) return QStringLiteral("replayed hash differs");
  return QString();
}
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Plays seeded random matches and checks their replays."));
  p.addHelpOption();
  const QCommandLineOption matches("matches", "Matches to play.", "n", "100");
  const QCommandLineOption players("players", "Seats: 2, 3 or 4.", "n", "4");
  const QCommandLineOption pieces("pieces", "Pieces per player: 3 or 4.", "n", "4");
  const QCommandLineOption teams("teams", "Two teams of two (4 players).");
  const QCommandLineOption no_loop("no-world-loop", "Turn the world loop off.");
  const QCommandLineOption seed("seed", "First seed.", "n", "1");
  const QCommandLineOption verify("verify-replay", "Save, read back and replay every log.");
  const QCommandLineOption out("out", "Folder for the logs (default: a temporary one).", "dir");
  const QCommandLineOption verbose("verbose", "Print each failure.");
  const QCommandLineOption no_events("no-events", "Record no rule events and no log (not with --verify-replay).");
  const QCommandLineOption ai(
      "ai", "Computer player levels taken by the seats in turn (random, easy, normal, hard, online).", "levels");
  p.addOptions({matches, players, pieces, teams, no_loop, seed, verify, out, verbose, no_events, ai});
  p.process(app);

  Options o;
  o.matches = p.value(matches).toInt();
  o.players = p.value(players).toInt();
  o.pieces = p.value(pieces).toInt();
  o.teams = p.isSet(teams);
  o.world_loop = !p.isSet(no_loop);
  o.seed = p.value(seed).toLongLong();
  o.verify_replay = p.isSet(verify);
  o.verbose = p.isSet(verbose);
  o.events = !p.isSet(no_events);
  // The seat tables and the player seeds in play rely on these ranges. A replay needs recorded
  // events, so --no-events rules it out.
  if (o.players < 2 || o.players > 4 || o.pieces < 1 || o.pieces > 4 || o.matches < 0 || (o.teams && o.players != 4) ||
      (o.verify_replay && !o.events)) {
    std::fprintf(stderr,
                 "zbk_selfplay: invalid options (players 2-4, pieces 1-4, teams need 4 players, a replay needs "
                 "the events)\n");
    return 2;
  }
  if (p.isSet(ai) && !selfplay::parse_ai_levels(p.value(ai), &o.ai_levels)) {
    std::fprintf(stderr, "zbk_selfplay: --ai takes levels among %s\n",
                 qPrintable(selfplay::ai_level_names().join(',')));
    return 2;
  }

  // Deleted with its contents when main returns, so it has to outlive the loop. Logs remain only
  // with --out.
  QTemporaryDir temp;
  QString folder = p.value(out);
  if (folder.isEmpty()) {
    folder = temp.path();
  } else if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "zbk_selfplay: cannot create %s\n", qPrintable(folder));
    return 2;
  }

  int passed = 0, failed = 0;
  std::unique_ptr<selfplay::WinTally> tally;
  if (!o.ai_levels.isEmpty()) tally = std::make_unique<selfplay::WinTally>(o.ai_levels);
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < o.matches; ++i) {
    const QString why = play(o, i, folder, tally.get());
    if (why.isEmpty()) {
      ++passed;
    } else {
      ++failed;
      if (o.verbose) std::printf("match %d (seed %lld): %s\n", i, o.seed + i, qPrintable(why));
    }
  }
  // Taken before the table is printed. With --verify-replay it includes saving and replaying.
  const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
  if (tally) tally->print();
  std::printf("%.0f matches a second (%d in %.3f s)\n", seconds > 0 ? o.matches / seconds : 0.0, o.matches, seconds);
  std::printf("%d passed, %d failed\n", passed, failed);
  // 1 means that at least one match failed, 2 above that the run never started.
  return failed == 0 ? 0 : 1;
}
