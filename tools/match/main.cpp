// zbk_match: plays one match through a match source. With --no-screen, a
// training match runs through a LocalMatchSource on a headless scene tree; a
// stand-in for the screen takes each batch and calls notify_idle as a
// deferred call, as the screen will. It never acts for the local seat, so the
// turn deadline switches automatic play on.
//
//   zbk_match --no-screen [--players=2|3|4] [--pieces=3|4] [--seed=N]
//             [--data=DIR] [--max-seconds=N]
//
// One JSON line per batch ({"batch", "events", "phase"}) and per notice
// ({"notice", "data"}); then "replay ok hash=<h>" when the written log replays
// to the final state, and last "match_end id=<id> batches=<n> virtual_s=<t>".
// Exits non-zero when the match did not end or its log does not replay.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

#include "core/match_log.h"
#include "game/sources/local_match_source.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/settings.h"

namespace {

using namespace zbk;

struct Args {
  bool no_screen = false;
  int players = 4;
  int pieces = 4;
  quint32 seed = 1;
  QString data;
  double max_seconds = 7200.0;
  QString error;
};

Args parse(const QStringList& argv) {
  Args a;
  for (int i = 1; i < argv.size(); ++i) {
    const QString arg = argv.at(i);
    const QString value = arg.section(QLatin1Char('='), 1);
    bool ok = true;
    if (arg == QLatin1String("--no-screen")) {
      a.no_screen = true;
    } else if (arg.startsWith(QLatin1String("--players="))) {
      a.players = value.toInt(&ok);
      ok = ok && a.players >= 2 && a.players <= 4;
    } else if (arg.startsWith(QLatin1String("--pieces="))) {
      a.pieces = value.toInt(&ok);
      ok = ok && (a.pieces == 3 || a.pieces == 4);
    } else if (arg.startsWith(QLatin1String("--seed="))) {
      a.seed = value.toUInt(&ok);
    } else if (arg.startsWith(QLatin1String("--data="))) {
      a.data = value;
      ok = !value.isEmpty();
    } else if (arg.startsWith(QLatin1String("--max-seconds="))) {
      a.max_seconds = value.toDouble(&ok);
      ok = ok && a.max_seconds > 0.0;
    } else {
      ok = false;
    }
    if (!ok) {
      a.error = QStringLiteral("bad argument: ") + arg;
      return a;
    }
  }
  return a;
}

void print_line(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
}

QByteArray json_line(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const Args args = parse(QCoreApplication::arguments());
  if (!args.error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(args.error));
    return 2;
  }
  if (!args.no_screen) {
    std::fprintf(stderr, "only --no-screen runs are available\n");
    return 2;
  }
  QTemporaryDir scratch;
  const QString data = args.data.isEmpty() ? scratch.path() : args.data;
  QDir().mkpath(data);

  SettingsOptions so;
  so.folder = data;
  Settings settings(so);
  GameConfigOptions go;
  go.folder = data;
  GameConfig config(go);
  settings.set_config(&config);

  rt::SceneTree tree;
  QRandomGenerator random(args.seed);
  LocalMatchSourceOptions o;
  o.services.settings = &settings;
  o.services.config = &config;
  o.random = &random;
  o.data_folder = data;
  auto* source = tree.root()->add_child(std::make_unique<LocalMatchSource>(o));
  if (args.players == 3) source->arms_override = {0, 1, 2};

  int batches = 0;
  QObject::connect(
      source, &MatchSource::events_received, source, [&](const QJsonArray& events, const QJsonObject& state) {
        QJsonArray types;
        for (const QJsonValue& v : events) types.append(v.toObject().value(QStringLiteral("type")));
        print_line(json_line(QJsonObject{{"batch", batches}, {"events", types}, {"phase", state.value("phase")}}));
        batches += 1;
        // The screen would animate the batch, then tell the source it is idle.
        tree.scheduler().call_deferred([source] { source->notify_idle(); }, source);
      });
  QObject::connect(source, &MatchSource::notice, source, [](const QString& kind, const QJsonObject& data) {
    print_line(json_line(QJsonObject{{"notice", kind}, {"data", data}}));
  });

  RulesConfig rules;
  rules.pieces_per_player = args.pieces;
  source->start(rules, args.players, Difficulty::NORMAL);
  constexpr double FRAME = 1.0 / 60.0;
  while (!source->mm->is_over() && tree.clock().now() < args.max_seconds) tree.step(FRAME);

  const double virtual_s = tree.clock().now();
  if (!source->mm->is_over()) {
    print_line(QStringLiteral("match_unfinished id=%1 batches=%2 virtual_s=%3")
                   .arg(source->match_id)
                   .arg(batches)
                   .arg(virtual_s, 0, 'f', 1)
                   .toUtf8());
    return 1;
  }
  // The log written at the end must play back to the very same position.
  QFile log_file(MatchLog::file_path(QDir(data).filePath(QStringLiteral("matches")), source->match_id));
  if (!log_file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "match log missing: %s\n", qPrintable(log_file.fileName()));
    return 1;
  }
  const std::optional<GameState> replayed = MatchLog::replay(MatchLog::from_jsonl(log_file.readAll()));
  const QString hash = source->get_state()->state_hash();
  if (!replayed || replayed->state_hash() != hash) {
    std::fprintf(stderr, "match log does not replay to the final state\n");
    return 1;
  }
  print_line(QStringLiteral("replay ok hash=%1").arg(hash).toUtf8());
  print_line(QStringLiteral("match_end id=%1 batches=%2 virtual_s=%3")
                 .arg(source->match_id)
                 .arg(batches)
                 .arg(virtual_s, 0, 'f', 1)
                 .toUtf8());
  return 0;
}
