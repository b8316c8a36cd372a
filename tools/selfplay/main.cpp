// Developer tool: plays N seeded matches with random legal moves through the
// match manager, saves each log, reads it back, replays it and compares the
// replayed state hash with the live one. The last line is "N passed, N failed".
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "core/match_manager.h"

using namespace zbk;

namespace {
struct Options {
  int matches = 100;
  int players = 4;
  int pieces = 4;
  bool teams = false;
  bool world_loop = true;
  qint64 seed = 1;
  bool verify_replay = false;
  QString out;
  bool verbose = false;
};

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
QString play(const Options& o, int index, const QString& folder) {
  const qint64 seed = o.seed + index;
  RulesConfig cfg;
  cfg.pieces_per_player = o.pieces;
  cfg.team_mode = o.teams;
  cfg.world_loop_enabled = o.world_loop;
  MatchManager m;
  m.setup(cfg, seats(o.players), std::make_unique<DiceManager>(seed, true), QStringLiteral("S%1").arg(seed));
  SeededRandom pick(seed * 31 + 7);
  int actions = 0;
  while (!m.is_over()) {
    if (++actions > 100000) return QStringLiteral("did not end");
    const int arm = m.state.current_arm();
    if (m.state.phase == AWAIT_ROLL) {
      if (!m.roll(arm).ok) return QStringLiteral("roll refused");
      continue;
    }
    const MoveList moves = m.legal_moves();
    if (moves.empty()) return QStringLiteral("move phase without moves");
    MoveSpec spec;
    MoveSpec::from_json(moves[pick.uniform(0, static_cast<int>(moves.size()) - 1)].identity(), &spec);
    if (!m.move(arm, spec).ok) return QStringLiteral("legal move refused");
  }
  if (!o.verify_replay) return QString();
  const QString path = MatchLog::file_path(folder, m.match_id);
  QString err;
  if (!m.match_log().save(path, &err)) return QStringLiteral("log not saved: %1").arg(err);
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("log not readable");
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
  p.addOptions({matches, players, pieces, teams, no_loop, seed, verify, out, verbose});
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
  if (o.players < 2 || o.players > 4 || o.pieces < 1 || o.pieces > 4 || o.matches < 0 || (o.teams && o.players != 4)) {
    std::fprintf(stderr, "zbk_selfplay: invalid options (players 2-4, pieces 1-4, teams need 4 players)\n");
    return 2;
  }

  QTemporaryDir temp;
  QString folder = p.value(out);
  if (folder.isEmpty()) {
    folder = temp.path();
  } else if (!QDir().mkpath(folder)) {
    std::fprintf(stderr, "zbk_selfplay: cannot create %s\n", qPrintable(folder));
    return 2;
  }

  int passed = 0, failed = 0;
  for (int i = 0; i < o.matches; ++i) {
    const QString why = play(o, i, folder);
    if (why.isEmpty()) {
      ++passed;
    } else {
      ++failed;
      if (o.verbose) std::printf("match %d (seed %lld): %s\n", i, o.seed + i, qPrintable(why));
    }
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
