// zbk_match: plays one training match through a LocalMatchSource. By
// default the real match screen plays it on a headless 720 x 1280 scene tree
// at `--speed` times the frame clock (or in a window at scale 1); with
// --no-screen a stand-in takes each batch and calls notify_idle as a deferred
// call, as the screen does. Nothing acts for the local seat but automatic
// play: ticked at the start with --auto, else switched on by the turn deadline,
// unless a person plays it: with --window the mouse, with --taps synthetic
// presses in the scene tree (a random legal move each turn, seeded), with
// --autoplay the screen's own self-play.
//
//   zbk_match [--no-screen] [--players=2|3|4] [--pieces=3|4] [--seed=N]
//             [--data=DIR] [--max-seconds=N] [--speed=N] [--window] [--auto]
//             [--taps] [--autoplay] [--capture=FILE.png] [--results=FILE.jsonl]
//             [--rematch] [--config=FILE.json]
//   zbk_match --tutorial --taps [--data=DIR] [--trace=FILE.jsonl] [--wrong-first]
//             [--no-gifts] [--max-seconds=N] [--seed=N]
//   zbk_match --sound-lab [--data=DIR] [--preview=move:N|event:NAME]...
//             [--together] [--trace=FILE.jsonl] [--max-seconds=N] [--seed=N]
//   zbk_match --server=ws://127.0.0.1:PORT [--queue=2|3|4] [--pieces=3|4]
//             [--data=DIR] [--speed=N] [--taps|--autoplay] [--max-seconds=N]
//
// With --server it plays one online match on the real screen through the
// client's own composition: it joins the queue after the welcome, opens the
// screen on its "match_start" with a network source, runs frames in real time
// (--speed scales the tree's clock, so only the client's animations) and
// prints each notice; after the "match_result" notice the last line is
// "match_end rank=<r>" (exit 0), else "match_unfinished" (exit 1).
//
// One JSON line per batch ({"batch", "events", "phase"} without the screen,
// {"synced", "phase"} for each synced batch with it) and per notice
// ({"notice", "data"}); "results ok id=<id>" when the results shown agree
// with the replayed log; then "replay ok hash=<h>" when the written log replays
// to the final state, and last "match_end id=<id> batches=<n> virtual_s=<t>"
// (with the screen followed by " notify_idle=<count>"), and with --taps a
// last line "taps=<n>". Exits non-zero when
// the match did not end or its log does not replay.
//
// With --tutorial the rules tutorial plays on the real screen at 60 Hz of
// virtual time, driven by synthetic taps as a new user would play it
// (--wrong-first: before each wanted move, one that breaks the step's
// requirement; --no-gifts: the gift slots off). --trace writes one JSON object
// a line: lessons, batches, notices, steps, cards, requests and the finish.
// The last lines are "tutorial finished: 15 lessons, N steps" and the taps;
// exit 1 when the tutorial did not finish within --max-seconds (default 1800).
//
// With --sound-lab the sound lab's demonstration position opens on the real
// screen at 60 Hz of virtual time and each --preview is given once the screen
// is idle again (with --together the second one while the first still plays,
// so the screen refuses it). --trace writes, in order: {"t": "batch",
// "events", "state"} for the source's batches, {"t": "preview", "what"} as
// each preview is given and {"t": "ignored", "what"} when the screen refused
// it, {"t": "stage", "events", "state"} each
// time the lab hands events to an animation, {"t": "sync", "state"} for
// every sync of the views, {"t": "feel", "name"} for every feedback event
// and {"t": "idle"} when a preview ends. The last line is "sound lab
// finished: N previews given, M taken, virtual_s=T"; exit 1 when the previews
// did not end within --max-seconds (default 120).
//
// With --results each opening of the results dialog appends one JSON line
// {"match_id", "title", "rows", "rewards", "rematch"} to FILE. With
// --rematch the first results' "JOGAR NOVAMENTE" is pressed by a synthetic
// tap, the second match plays in the same screen (ticked again for automatic
// play with --auto) and the run ends after its results; both logs must
// replay. Outcome announcements print {"feel": name} and analytics events
// {"analytics": name}.
//
// --config applies a JSON object of configuration values, checked against
// the schema as the gallery does. With --taps and the dynamic match camera
// ("camera.mode" "dynamic") a last line "camera: <m> tapped moves, <z> zoomed,
// <r> returned" counts the local walks sent by a tap, those sent while the
// camera was framing their piece at "camera.dynamic.selected_piece_zoom",
// and those after which the camera came to rest on the whole board (OVERVIEW,
// zoom 1) before the next local turn.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/match_log.h"
#include "game/screen/game_screen.h"
#include "game/screen/match_camera_controller.h"
#include "game/sources/local_match_source.h"
#include "game/sources/net_match_source.h"
#include "game/view/dice_tray.h"
#include "net/network_manager.h"
#include "protocol/lobby_requests.h"
#include "protocol/messages.h"
#include "runtime/check_box.h"
#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "runtime/window_host.h"
#include "services/event_tracker.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"
#include "sound_lab_run.h"
#include "tap_driver.h"
#include "tutorial_run.h"
#include "ui/shell/app.h"
#include "ui/shell/client_composition.h"

namespace {

using namespace zbk;

struct Args {
  bool no_screen = false;
  int players = 4;
  int pieces = 4;
  quint32 seed = 1;
  QString data;
  double max_seconds = 7200.0;
  double speed = 6.0;
  bool window = false;
  bool auto_play = false;
  bool taps = false;
  bool autoplay = false;
  QString capture;
  QString results;
  bool rematch = false;
  QString config_file;
  QString server;
  int queue = 2;
  bool tutorial = false;
  bool sound_lab = false;
  QStringList previews;
  bool together = false;
  QString trace;
  bool wrong_first = false;
  bool no_gifts = false;
  bool max_given = false;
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
      a.max_given = true;
    } else if (arg == QLatin1String("--sound-lab")) {
      a.sound_lab = true;
    } else if (arg.startsWith(QLatin1String("--preview="))) {
      a.previews << value;
      ok = value.startsWith(QLatin1String("move:")) || value.startsWith(QLatin1String("event:"));
    } else if (arg == QLatin1String("--together")) {
      a.together = true;
    } else if (arg == QLatin1String("--tutorial")) {
      a.tutorial = true;
    } else if (arg.startsWith(QLatin1String("--trace="))) {
      a.trace = value;
      ok = !value.isEmpty();
    } else if (arg == QLatin1String("--wrong-first")) {
      a.wrong_first = true;
    } else if (arg == QLatin1String("--no-gifts")) {
      a.no_gifts = true;
    } else if (arg.startsWith(QLatin1String("--speed="))) {
      a.speed = value.toDouble(&ok);
      ok = ok && a.speed > 0.0;
    } else if (arg == QLatin1String("--window")) {
      a.window = true;
    } else if (arg == QLatin1String("--auto")) {
      a.auto_play = true;
    } else if (arg == QLatin1String("--taps")) {
      a.taps = true;
    } else if (arg == QLatin1String("--autoplay")) {
      a.autoplay = true;
    } else if (arg.startsWith(QLatin1String("--server="))) {
      a.server = value;
      ok = value.startsWith(QLatin1String("ws://")) || value.startsWith(QLatin1String("wss://"));
    } else if (arg.startsWith(QLatin1String("--queue="))) {
      a.queue = value.toInt(&ok);
      ok = ok && a.queue >= 2 && a.queue <= 4;
    } else if (arg.startsWith(QLatin1String("--results="))) {
      a.results = value;
      ok = !value.isEmpty();
    } else if (arg == QLatin1String("--rematch")) {
      a.rematch = true;
    } else if (arg.startsWith(QLatin1String("--config="))) {
      a.config_file = value;
      ok = !value.isEmpty();
    } else if (arg.startsWith(QLatin1String("--capture="))) {
      a.capture = value;
      ok = !value.isEmpty();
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

// The values of a JSON file, checked by the schema; false (with the reasons
// on standard error) when the file is unreadable or refused.
bool apply_config_file(GameConfig& config, const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
    return false;
  }
  const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
  const ConfigValidation check =
      config.schema().validate(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(), false);
  if (!check.ok) {
    for (const QString& e : check.errors) std::fprintf(stderr, "%s\n", qPrintable(e));
    return false;
  }
  for (const QString& key : check.ignored)
    std::fprintf(stderr, "unknown configuration key %s ignored\n", qPrintable(key));
  config.apply_override_set(check.values, QStringLiteral("match"), QStringLiteral("match"), QStringLiteral("match"));
  return true;
}

// What the dynamic camera did with the walks the taps sent.
struct CameraTally {
  int moves = 0;
  int zoomed = 0;
  int returned = 0;
  int unreturned = 0;  // zoomed walks not yet back on the whole board
  bool was_waiting = false;
  int taps_seen = 0;
  int turn_arm = -1;

  void frame(GameScreen& g, const TapDriver& driver) {
    MatchCameraController* cam = g.match_camera;
    if (!cam || !cam->dynamic() || !g.state) return;
    // A new local turn: walks still zoomed did not come back in time.
    if (cam->turn_arm != turn_arm) {
      turn_arm = cam->turn_arm;
      if (turn_arm == g.local_arm) unreturned = 0;
    }
    // A walk sent in the frame of a tap.
    const bool sent = g.waiting_reply && !was_waiting && driver.taps() != taps_seen && driver.chose();
    if (sent && g.state->phase == AWAIT_MOVE && g.state->current_arm() == g.local_arm &&
        driver.aim().type == MoveType::MOVE) {
      moves += 1;
      // Framed on the tapped piece, or already following its walk.
      const bool framing = (cam->camera_state == MatchCameraController::State::PIECE_SELECTED ||
                            cam->camera_state == MatchCameraController::State::FOLLOW_PIECE) &&
                           cam->selected_piece_id == driver.aim().piece &&
                           cam->target_name == QString::number(driver.aim().piece) &&
                           std::abs(cam->target_zoom - cam->f(QStringLiteral("selected_piece_zoom"), 1.5)) < 1e-9;
      if (framing) {
        zoomed += 1;
        unreturned += 1;
      }
    }
    was_waiting = g.waiting_reply;
    taps_seen = driver.taps();
    if (unreturned > 0 && cam->camera_state == MatchCameraController::State::OVERVIEW && g._zoom == 1.0 &&
        g._zoom_off == QPointF()) {
      returned += unreturned;
      unreturned = 0;
    }
  }
};

void print_line(const QByteArray& line) {
  std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
  std::fputc('\n', stdout);
}

QByteArray json_line(const QJsonObject& o) {
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Analytics events as lines.
struct PrintingTracker : EventTracker {
  void track(const QString& event, const QJsonObject& props) override {
    Q_UNUSED(props);
    print_line(json_line(QJsonObject{{"analytics", event}}));
  }
};

// The outcome announcements as lines; every event still plays.
class PrintingFeel : public GameFeel {
 public:
  using GameFeel::GameFeel;
  void event(const QString& name, const QJsonObject& context) override {
    if (name == QLatin1String("MATCH_WON") || name == QLatin1String("MATCH_LOST") ||
        name == QLatin1String("PLACE_SECOND"))
      print_line(json_line(QJsonObject{{"feel", name}}));
    GameFeel::event(name, context);
  }
};

// The results dialog as one line.
QJsonObject results_line(GameScreen* screen, const QString& match_id) {
  QJsonValue rematch;
  if (screen->results_panel) {
    if (auto* b = qobject_cast<rt::Button*>(screen->results_panel->find_child(QStringLiteral("rematch"), true)))
      rematch = b->text().trimmed();
  }
  rt::Label* rewards = GameScreen::_rewards_label(screen->results_panel);
  return {{protocol::field::MATCH_ID, match_id},
          {"title", screen->results_title},
          {"rows", screen->results_rows},
          {"rewards", rewards ? rewards->text() : QString()},
          {"rematch", rematch}};
}

// The results as the replayed final state gives them: placed players first,
// the rest by progress score; ranks, finished pieces, " (tu)" on the local
// seat, the title and the training line. "" when they agree, else the first
// difference.
QString results_disagree(const GameState& s, const QJsonObject& shown, int local_arm) {
  std::vector<int> order(s.placements.begin(), s.placements.end());
  std::vector<int> rest;
  for (const PlayerData& p : s.players)
    if (std::find(order.begin(), order.end(), p.arm) == order.end()) rest.push_back(p.arm);
  std::stable_sort(rest.begin(), rest.end(), [&s](int a, int b) {
    return GameScreen::_progress_score(s, a) > GameScreen::_progress_score(s, b);
  });
  order.insert(order.end(), rest.begin(), rest.end());
  const QJsonArray rows = shown.value(QStringLiteral("rows")).toArray();
  if (rows.size() != static_cast<int>(order.size())) return QStringLiteral("row count");
  for (int i = 0; i < rows.size(); ++i) {
    const QJsonObject r = rows.at(i).toObject();
    const PlayerData* p = s.player_by_arm(order[static_cast<size_t>(i)]);
    int finished = 0;
    for (const PieceData* pc : s.pieces_of(p->arm))
      if (pc->state == FINISHED) finished += 1;
    const QString name = p->name + (p->arm == local_arm ? QStringLiteral(" (tu)") : QString());
    if (r.value(QStringLiteral("arm")).toInt() != p->arm) return QStringLiteral("order at row %1").arg(i);
    if (r.value(QStringLiteral("rank")).toInt() != p->rank) return QStringLiteral("rank at row %1").arg(i);
    if (r.value(QStringLiteral("finished")).toInt() != finished) return QStringLiteral("pieces at row %1").arg(i);
    if (r.value(QStringLiteral("player_name")).toString() != name) return QStringLiteral("name at row %1").arg(i);
  }
  const bool won = s.winner_arm >= 0 && s.same_team(s.winner_arm, local_arm);
  const QString title = won ? QStringLiteral("VITÓRIA!") : QStringLiteral("FIM DA PARTIDA");
  if (shown.value(QStringLiteral("title")).toString() != title) return QStringLiteral("title");
  if (shown.value(QStringLiteral("rewards")).toString() !=
      QStringLiteral("MODO TREINO — esta partida não conta para o ranking nem dá recompensas."))
    return QStringLiteral("training line");
  return QString();
}

// The written log must play back to the very same position (and to the
// results shown for it, when given).
bool replay_check(const QString& data, const QString& match_id, const QString& hash, const QJsonObject& shown = {},
                  int local_arm = 0) {
  QFile log_file(MatchLog::file_path(QDir(data).filePath(QStringLiteral("matches")), match_id));
  if (!log_file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "match log missing: %s\n", qPrintable(log_file.fileName()));
    return false;
  }
  const std::optional<GameState> replayed = MatchLog::replay(MatchLog::from_jsonl(log_file.readAll()));
  if (!replayed || replayed->state_hash() != hash) {
    std::fprintf(stderr, "match log does not replay to the final state\n");
    return false;
  }
  if (!shown.isEmpty()) {
    const QString diff = results_disagree(*replayed, shown, local_arm);
    if (!diff.isEmpty()) {
      std::fprintf(stderr, "results disagree with the replayed state: %s\n", qPrintable(diff));
      return false;
    }
    print_line(QStringLiteral("results ok id=%1").arg(match_id).toUtf8());
  }
  print_line(QStringLiteral("replay ok hash=%1").arg(hash).toUtf8());
  return true;
}

QString end_line(const char* what, LocalMatchSource* source, int batches, double virtual_s) {
  return QStringLiteral("%1 id=%2 batches=%3 virtual_s=%4")
      .arg(QLatin1String(what), source->match_id)
      .arg(batches)
      .arg(virtual_s, 0, 'f', 1);
}

// One online match, the client composed as the app composes it.
int play_online(const Args& args, const QString& data) {
  ClientCompositionOptions co;
  co.data_folder = data;
  co.build = BuildInfo::development();
  co.build.headless = true;
  co.window = false;
  co.before_start = [&args](Settings& settings) {
    settings.set_value(QStringLiteral("server_url"), args.server);
    settings.set_value(QStringLiteral("launch_onboarding_completed"), true);
  };
  co.log = [](const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); };
  ClientComposition client(co);
  NetworkManager& net = client.net();
  Settings& settings = client.settings();
  client.tree().clock().set_time_scale(args.speed);

  bool queued = false;
  QPointer<NetMatchSource> source;
  QPointer<GameScreen> screen;
  std::unique_ptr<TapDriver> driver;
  int rank = -1;
  QObject::connect(&net, &NetworkManager::message, &net, [&](const QJsonObject& msg) {
    const QString type = msg.value(protocol::field::TYPE).toString();
    if (type == protocol::msg::WELCOME && !queued) {
      queued = true;
      protocol::QueueJoinRequest join;
      join.players = args.queue;
      join.pieces = args.pieces;
      net.send(join.to_json());
      return;
    }
    // The online lobby's hand-over: the first match start opens the screen.
    if (type != protocol::msg::MATCH_START || source || !client.app()) return;
    NetMatchSourceOptions o;
    o.services.settings = &settings;
    o.services.analytics = client.app()->analytics();
    o.net = &net;
    auto made = std::make_unique<NetMatchSource>(o);
    source = made.get();
    QObject::connect(source, &MatchSource::notice, source, [&rank](const QString& kind, const QJsonObject& d) {
      print_line(json_line(QJsonObject{{"notice", kind}, {"data", d}}));
      if (kind == QLatin1String("match_result")) rank = d.value(QStringLiteral("rank")).toInt();
    });
    source->begin(msg);
    client.app()->start_game(std::move(made));
  });
  QObject::connect(&client.tree(), &rt::SceneTree::frame_finished, &net, [&driver, &screen] {
    if (driver && screen) driver->step();
  });
  client.start();
  QObject::connect(client.app(), &App::match_started, &net, [&](GameScreen* s) {
    screen = s;
    screen->autoplay = args.autoplay;
    // The waits for the server's reply stay in real seconds: scaled with the
    // animations, a slow reply on a busy machine would be asked for again.
    screen->roll_retry_seconds *= args.speed;
    if (screen->tray) screen->tray->prespin_max_seconds *= args.speed;
    if (args.taps) driver = std::make_unique<TapDriver>(client.tree(), *screen, args.seed);
  });
  if (!net.want_connection) net.connect_to_server(args.server);

  QElapsedTimer wall;
  wall.start();
  QElapsedTimer frame;
  frame.start();
  qint64 result_at = -1;
  while (wall.elapsed() < static_cast<qint64>(args.max_seconds * 1000.0)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 ms = frame.restart();
    client.step(static_cast<double>(std::max<qint64>(ms, 1)) / 1000.0);
    if (rank >= 0 && result_at < 0) result_at = wall.elapsed();
    // The result is in; let the screen play its last batch (a few seconds at most).
    if (result_at >= 0 && ((screen && screen->is_idle()) || wall.elapsed() - result_at > 3000)) break;
    QThread::msleep(8);
  }
  if (rank < 0) {
    print_line(QByteArrayLiteral("match_unfinished"));
    return 1;
  }
  print_line(QStringLiteral("match_end rank=%1").arg(rank).toUtf8());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool windowed = [&] {
    for (int i = 1; i < argc; ++i)
      if (qstrcmp(argv[i], "--window") == 0) return true;
    return false;
  }();
  if (!windowed && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
      std::fputs(
          "zbk_match: plays one match on the match screen (offline, online, the tutorial, the sound lab)\n"
          "\n"
          "  zbk_match [--no-screen] [--players=2|3|4] [--pieces=3|4] [--seed=N]\n"
          "            [--data=DIR] [--max-seconds=N] [--speed=N] [--window] [--auto]\n"
          "            [--taps] [--autoplay] [--capture=FILE.png] [--results=FILE.jsonl]\n"
          "            [--rematch] [--config=FILE.json]\n"
          "  zbk_match --tutorial --taps [--data=DIR] [--trace=FILE.jsonl] [--wrong-first]\n"
          "            [--no-gifts] [--max-seconds=N] [--seed=N]\n"
          "  zbk_match --sound-lab [--data=DIR] [--preview=move:N|event:NAME]...\n"
          "            [--together] [--trace=FILE.jsonl] [--max-seconds=N] [--seed=N]\n"
          "  zbk_match --server=ws://127.0.0.1:PORT [--queue=2|3|4] [--pieces=3|4]\n"
          "            [--data=DIR] [--speed=N] [--taps|--autoplay] [--max-seconds=N]\n"
          "  zbk_match --help\n",
          stdout);
      return 0;
    }
  }
  QGuiApplication app(argc, argv);
  const Args args = parse(QCoreApplication::arguments());
  if (!args.error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(args.error));
    return 2;
  }
  QTemporaryDir scratch;
  const QString data = args.data.isEmpty() ? scratch.path() : args.data;
  QDir().mkpath(data);
  if (!args.server.isEmpty()) return play_online(args, data);
  if (args.sound_lab) {
    SoundLabRunOptions l;
    l.data = data;
    l.trace = args.trace;
    l.previews = args.previews;
    l.together = args.together;
    if (args.max_given) l.max_seconds = args.max_seconds;
    l.seed = args.seed;
    return run_sound_lab(l);
  }
  if (args.tutorial) {
    TutorialRunOptions t;
    t.data = data;
    t.trace = args.trace;
    t.wrong_first = args.wrong_first;
    t.no_gifts = args.no_gifts;
    if (args.max_given) t.max_seconds = args.max_seconds;
    t.seed = args.seed;
    return run_tutorial(t);
  }

  SettingsOptions so;
  so.folder = data;
  Settings settings(so);
  GameConfigOptions go;
  go.folder = data;
  GameConfig config(go);
  if (!args.config_file.isEmpty() && !apply_config_file(config, args.config_file)) return 2;
  settings.set_config(&config);
  // The views read the process-wide configuration and store.
  GameConfig::set_instance(&config);
  Settings::set_instance(&settings);

  // The screen reports to these as it leaves the tree: they outlive the tree.
  PrintingTracker tracker;
  GameFeelOptions fo;
  fo.settings = &settings;
  fo.config = &config;
  PrintingFeel feel(fo);
  std::unique_ptr<rt::WindowHost> host;
  std::unique_ptr<rt::SceneTree> own_tree;
  if (args.window && !args.no_screen) {
    host = std::make_unique<rt::WindowHost>();
    host->resize(720 / 2, 1280 / 2);
    host->set_design_size(QSizeF(720, 1280));
    host->show();
    host->set_running(true);
  } else {
    own_tree = std::make_unique<rt::SceneTree>();
    own_tree->set_viewport_size(QSizeF(720, 1280));
    if (!args.no_screen) own_tree->clock().set_time_scale(args.speed);
  }
  rt::SceneTree& tree = host ? host->tree() : *own_tree;

  QRandomGenerator random(args.seed);
  LocalMatchSourceOptions o;
  o.services.settings = &settings;
  o.services.config = &config;
  o.random = &random;
  o.data_folder = data;
  auto owned = std::make_unique<LocalMatchSource>(o);
  LocalMatchSource* source = owned.get();
  if (args.players == 3) source->arms_override = {0, 1, 2};

  int batches = 0;
  QObject::connect(source, &MatchSource::notice, source, [](const QString& kind, const QJsonObject& data) {
    print_line(json_line(QJsonObject{{"notice", kind}, {"data", data}}));
  });
  QObject::connect(source, &MatchSource::events_received, source, [&](const QJsonArray& events, const QJsonObject&) {
    Q_UNUSED(events);
    batches += 1;
  });

  RulesConfig rules;
  rules.pieces_per_player = args.pieces;
  GameScreen* screen = nullptr;
  int results_seen = 0;
  bool rematch_pressed = false;
  bool auto_again = false;
  bool board_reset = false;
  QString first_id;
  QString first_hash;
  QHash<QString, QJsonObject> shown_results;
  std::unique_ptr<QFile> results_file;
  if (!args.results.isEmpty()) {
    results_file = std::make_unique<QFile>(args.results);
    if (!results_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      std::fprintf(stderr, "results not writable: %s\n", qPrintable(args.results));
      return 2;
    }
  }
  if (args.no_screen) {
    QObject::connect(
        source, &MatchSource::events_received, source, [&](const QJsonArray& events, const QJsonObject& state) {
          QJsonArray types;
          for (const QJsonValue& v : events) types.append(v.toObject().value(protocol::field::TYPE));
          print_line(
              json_line(QJsonObject{{"batch", batches - 1}, {"events", types}, {"phase", state.value("phase")}}));
          // The screen would animate the batch, then tell the source it is idle.
          tree.scheduler().call_deferred([source] { source->notify_idle(); }, source);
        });
    tree.root()->add_child(std::move(owned));
    source->start(rules, args.players, Difficulty::NORMAL);
  } else {
    GameScreenServices services;
    services.config = &config;
    services.settings = &settings;
    services.log = [](const QString& line) { print_line(line.toUtf8()); };
    services.analytics = &tracker;
    services.feel = &feel;
    auto made = std::make_unique<GameScreen>(services);
    screen = made.get();
    QObject::connect(screen, &GameScreen::results_opened, screen, [&] {
      results_seen += 1;
      if (results_seen == 1) {
        first_id = source->match_id;
        first_hash = source->get_state() ? source->get_state()->state_hash() : QString();
      }
      const QJsonObject line = results_line(screen, source->match_id);
      shown_results.insert(source->match_id, line);
      if (results_file) {
        results_file->write(json_line(line) + '\n');
        results_file->flush();
      }
    });
    QObject::connect(screen, &GameScreen::synced, screen, [](int n, int phase) {
      print_line(json_line(QJsonObject{{"synced", n}, {"phase", phase}}));
    });
    // Scripted play of the local seat: no turn deadline hands it to automatic play.
    if (args.taps || args.autoplay) rules.turn_time_seconds = 0;
    source->start(rules, args.players, Difficulty::NORMAL);
    screen->setup(std::move(owned));
    screen->autoplay = args.autoplay;
    tree.root()->add_child(std::move(made));
    if (args.auto_play) screen->auto_check->set_pressed(true);
  }
  std::unique_ptr<TapDriver> driver;
  CameraTally tally;
  if (screen && args.taps) {
    driver = std::make_unique<TapDriver>(tree, *screen, args.seed);
    QObject::connect(&tree, &rt::SceneTree::frame_finished, screen, [&driver, &tally, screen] {
      tally.frame(*screen, *driver);
      driver->step();
    });
  }

  // With --rematch: the first results' button, pressed once the screen is at rest.
  if (screen && args.rematch) {
    QObject::connect(&tree, &rt::SceneTree::frame_finished, screen, [&] {
      if (rematch_pressed) {
        // The second match's board is up: the local seat plays automatically again.
        if (!screen->state) board_reset = true;
        if (args.auto_play && !auto_again && board_reset && screen->state) {
          auto_again = true;
          if (!screen->auto_check->is_pressed()) screen->auto_check->set_pressed(true);
        }
        return;
      }
      if (results_seen != 1 || !screen->is_idle()) return;
      rematch_pressed = TapDriver::tap_button(tree, screen->overlay, QStringLiteral("rematch"));
    });
  }
  // Until the match is over and the screen has played its last batch (with
  // --rematch: the second match's).
  const auto done = [&] {
    if (screen && args.rematch && results_seen < 2) return false;
    return source->mm->is_over() && (!screen || screen->is_idle());
  };
  constexpr double FRAME = 1.0 / 60.0;
  if (host) {
    while (!done() && host->isVisible() && tree.clock().now() < args.max_seconds) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 16);
    }
  } else {
    // No step longer than the 0.05 s the match camera's smoothing takes at
    // most, so at any --speed it eases at its own pace.
    const double scale = args.no_screen ? 1.0 : args.speed;
    const double frame = std::min(FRAME, 0.05 / std::max(0.01, scale));
    while (!done() && tree.clock().now() < args.max_seconds) tree.step(frame);
  }
  if (!args.capture.isEmpty()) {
    tree.step(FRAME);
    const QImage frame = tree.render_image(nullptr, Qt::black);
    if (!frame.save(args.capture)) std::fprintf(stderr, "capture not written: %s\n", qPrintable(args.capture));
  }

  const double virtual_s = tree.clock().now();
  const QString idle = screen ? QStringLiteral(" notify_idle=%1").arg(screen->notify_idle_count()) : QString();
  if (!source->mm->is_over()) {
    print_line((end_line("match_unfinished", source, batches, virtual_s) + idle).toUtf8());
    return 1;
  }
  if (!first_id.isEmpty() && first_id != source->match_id &&
      !replay_check(data, first_id, first_hash, shown_results.value(first_id), source->local_arm))
    return 1;
  if (!replay_check(data, source->match_id, source->get_state()->state_hash(), shown_results.value(source->match_id),
                    source->local_arm))
    return 1;
  print_line((end_line("match_end", source, batches, virtual_s) + idle).toUtf8());
  if (driver) print_line(QStringLiteral("taps=%1").arg(driver->taps()).toUtf8());
  if (driver && screen->match_camera && screen->match_camera->dynamic()) {
    print_line(QStringLiteral("camera: %1 tapped moves, %2 zoomed, %3 returned")
                   .arg(tally.moves)
                   .arg(tally.zoomed)
                   .arg(tally.returned)
                   .toUtf8());
  }
  return 0;
}
