// Developer tool: runs the client headless (offscreen platform, a
// development build) as the process entry composes it, the App and its home
// menu included, on a bare tree stepped at 60 Hz, for --seconds=S (default 3).
// It then acts as a window close request: the session ends, the outbox is
// written and the client metrics are exported. Every signal of the services
// is printed as one JSON object per line.
//
// It talks only to the addresses it is given; with none it makes no web
// request and opens no connection (the start-up road's connection is held
// back). --content=URL makes URL the web back end (the content_url setting):
// the content service then downloads the equipped items of the cached
// catalogue and the stored inventory, each asset printed as
// {"event": "asset_ready", "key"} or {"event": "asset_failed", "key", "reason"}.
// It also starts the bootstrap sync against that back end; the App lets every
// visible change apply, printed as {"event": "config_applied", "version"},
// {"event": "catalog_applied", "version"} and {"event": "content_applied"}.
// With --content the client's log lines (which go to standard error) are
// also written to DIR/logs/<UTC start>.log, and the update service checks
// the back end 3 s after start and uploads the previous run's log after 5 s;
// an offered update prints {"event": "update_available", "version"}.
// --server=URL (a ws:// address) lets the connection open to that game
// server as the client's start-up road does, with the same log tee.
// --sized=ID.EXT:PX (repeatable) asks the content service for a cached asset
// (a file in remote/assets with its index entry) at PX pixels on every frame,
// printing {"event": "texture", "asset", "pixels", "edge", "width", "height"}
// each time the texture it answers with changes (edge: the level it is held
// under); the loads' "asset_load" samples go to client_metrics.json.
// --show-card does what the home menu does with launch cards: on each frame
// where the launch service offers a card other than the last one shown, it
// prints {"event": "card", "id"} and records the card's impression.
// --products asks the store for its product list at start, as the shop does,
// and prints {"event": "price", "product_id", "label"} for each product once
// the list has arrived.
//
// --server=URL makes URL the game server (the server_url setting) and opens
// the client connection at start. --email=ADDR with --code=CODE signs in
// with an e-mail code once the connection is online: the code is asked for
// and then checked, each status printed as {"event": "status", "text",
// "done", "ok"}. --connection-test runs the connection test once at start,
// online or not, printing each line as {"event": "line", "text", "ok"}.
//
//   zbk_services [--data=DIR] [--seconds=S] [--track=NAME ...] [--repeat=N] [--content=URL]
//                [--server=URL] [--sized=ID.EXT:PX ...] [--show-card] [--products]
//                [--email=ADDR --code=CODE] [--connection-test]
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "net/network_manager.h"
#include "runtime/app_lifecycle.h"
#include "services/analytics_manager.h"
#include "services/app_update.h"
#include "services/client_metrics.h"
#include "services/content_sync.h"
#include "services/game_config.h"
#include "services/launch_manager.h"
#include "services/log_tee.h"
#include "services/play_store.h"
#include "services/remote_content.h"
#include "services/resource_budget.h"
#include "services/settings.h"
#include "services/training_recovery.h"
#include "ui/shell/client_composition.h"

using namespace zbk;

namespace {

struct Sized {
  QJsonObject ref;
  int pixels = 0;
  rt::Texture last;
};

struct Options {
  QList<Sized> sized;
  QString data;
  double seconds = 3.0;
  QStringList track;
  int repeat = 1;
  QString content;
  bool show_card = false;
  bool products = false;
  QString server;
  QString email;
  QString code;
  bool connection_test = false;
};

void print(const QString& service, const QString& signal, QJsonObject payload = {}) {
  payload.insert(QStringLiteral("service"), service);
  payload.insert(QStringLiteral("signal"), signal);
  std::printf("%s\n", QJsonDocument(payload).toJson(QJsonDocument::Compact).constData());
  std::fflush(stdout);
}

bool parse(const QStringList& args, Options* o, QString* error) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    const QString value = a.section(QLatin1Char('='), 1);
    bool ok = true;
    if (a.startsWith(QLatin1String("--data="))) {
      o->data = value;
    } else if (a.startsWith(QLatin1String("--seconds="))) {
      o->seconds = value.toDouble(&ok);
      ok = ok && o->seconds >= 0.0;
    } else if (a.startsWith(QLatin1String("--track="))) {
      o->track << value;
    } else if (a.startsWith(QLatin1String("--content="))) {
      o->content = value;
      ok = !value.isEmpty();
    } else if (a.startsWith(QLatin1String("--server="))) {
      o->server = value;
      ok = value.startsWith(QLatin1String("ws://")) || value.startsWith(QLatin1String("wss://"));
    } else if (a.startsWith(QLatin1String("--email="))) {
      o->email = value;
    } else if (a.startsWith(QLatin1String("--code="))) {
      o->code = value;
    } else if (a == QLatin1String("--connection-test")) {
      o->connection_test = true;
    } else if (a.startsWith(QLatin1String("--sized="))) {
      const QString file = value.section(QLatin1Char(':'), 0, 0);
      const auto ref = AssetRef::make(file.section(QLatin1Char('.'), 0, 0), file.section(QLatin1Char('.'), 1));
      const int px = value.section(QLatin1Char(':'), 1).toInt(&ok);
      ok = ok && ref && px > 0 && value.count(QLatin1Char(':')) == 1;
      if (ok) o->sized.append(Sized{QJsonObject{{"id", ref->id}, {"ext", ref->ext}}, px, {}});
    } else if (a == QLatin1String("--show-card")) {
      o->show_card = true;
    } else if (a == QLatin1String("--products")) {
      o->products = true;
    } else if (a.startsWith(QLatin1String("--repeat="))) {
      o->repeat = value.toInt(&ok);
      ok = ok && o->repeat >= 0;
    } else {
      ok = false;
    }
    if (!ok) {
      *error = QStringLiteral("zbk_services: bad option ") + a;
      return false;
    }
  }
  if (o->email.isEmpty() != o->code.isEmpty()) {
    *error = QStringLiteral("zbk_services: --email and --code go together");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0) {
      std::fputs(
          "zbk_services: the client's services headless, every signal one JSON line\n"
          "\n"
          "  zbk_services [--data=DIR] [--seconds=S] [--track=NAME]... [--content=URL] [--server=ws://URL]\n"
          "               [--email=ADDR --code=CODE] [--connection-test] [--sized=ID.EXT:PX]...\n"
          "               [--show-card] [--products] [--repeat=N]\n"
          "\n"
          "  --data=DIR         the client's data folder (default: the app's own)\n"
          "  --seconds=S        how long to run (default 3), then a window close request\n"
          "  --track=NAME       an analytics event to track at start (repeatable)\n"
          "  --content=URL      the web back end: content downloads, bootstrap sync, update check\n"
          "  --server=URL       the game server to connect to\n"
          "  --email, --code    sign in with an e-mail code once online\n"
          "  --connection-test  run the connection test once at start\n"
          "  --sized=ID.EXT:PX  ask for a cached asset at PX pixels every frame\n"
          "  --show-card        show launch cards as the home menu does\n"
          "  --products         ask the store for its product list\n"
          "  --repeat=N         track each --track event N times (default 1)\n"
          "  --help             this text\n",
          stdout);
      return 0;
    }
  }
  QGuiApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("zbk_services"));
  Options o;
  QString error;
  if (!parse(QCoreApplication::arguments(), &o, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  if (o.data.isEmpty()) o.data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  QDir().mkpath(o.data);

  BuildInfo build = BuildInfo::detect();
  build.development_feature = true;
  BuildInfo::set_current(build);

  // A run against a back end keeps its log files under --data, as the client does.
  std::unique_ptr<LogTee> tee = o.content.isEmpty() && o.server.isEmpty() ? nullptr : LogTee::start(o.data);
  ClientCompositionOptions options;
  if (tee) options.log_file = tee->path();
  // Standard output holds only the JSON lines; the client's log lines go to standard error.
  options.log = [](const QString& line) {
    std::fprintf(stderr, "%s\n", line.toUtf8().constData());
    std::fflush(stderr);
  };
  options.data_folder = o.data;
  options.build = build;
  options.window = false;
  options.before_start = [&o](Settings& s) {
    if (!o.content.isEmpty()) s.set_value(QStringLiteral("content_url"), o.content);
    if (!o.server.isEmpty()) s.set_value(QStringLiteral("server_url"), o.server);
  };
  options.connect_server = [] {};  // opened below, and only when a game server was given
  options.sync_content = !o.content.isEmpty();
  ClientComposition client(options);
  AnalyticsManager& analytics = client.analytics();
  ClientMetrics& metrics = client.metrics();
  ResourceBudget& budget = client.budget();
  TrainingRecovery& recovery = client.recovery();
  RemoteContent& content = client.content();
  NetworkManager& net = client.net();
  rt::AppLifecycle& lifecycle = rt::AppLifecycle::instance();  // follows the application

  const QString C = QStringLiteral("content");
  QObject::connect(&content, &RemoteContent::asset_ready, [C](const QString& id) {
    print(C, QStringLiteral("asset_ready"), QJsonObject{{"event", "asset_ready"}, {"key", id}});
  });
  QObject::connect(&content, &RemoteContent::asset_failed, [C](const QString& id, const QString& reason) {
    print(C, QStringLiteral("asset_failed"), QJsonObject{{"event", "asset_failed"}, {"key", id}, {"reason", reason}});
  });
  QObject::connect(&content, &RemoteContent::catalog_applied, [C](int version) {
    print(C, QStringLiteral("catalog_applied"), QJsonObject{{"event", "catalog_applied"}, {"version", version}});
  });
  QObject::connect(&client.config(), &GameConfig::config_applied, [](const QString& version) {
    print(QStringLiteral("config"), QStringLiteral("config_applied"),
          QJsonObject{{"event", "config_applied"}, {"version", version}});
  });
  QObject::connect(&client.sync(), &ContentSync::applied, [C] {
    print(C, QStringLiteral("content_applied"), QJsonObject{{"event", "content_applied"}});
  });
  QObject::connect(&client.update(), &AppUpdate::update_available, [](const QJsonObject& info) {
    print(QStringLiteral("update"), QStringLiteral("update_available"),
          QJsonObject{{"event", "update_available"}, {"version", info.value(QStringLiteral("version"))}});
  });
  const QString A = QStringLiteral("analytics");
  QObject::connect(&analytics, &AnalyticsManager::tracked, [&](const QJsonObject& r) {
    print(A, QStringLiteral("tracked"), QJsonObject{{"record", r}});
  });
  QObject::connect(&analytics, &AnalyticsManager::outbox_written, [&](int n) {
    print(A, QStringLiteral("outbox_written"), QJsonObject{{"records", n}});
  });
  QObject::connect(&analytics, &AnalyticsManager::batch_sent, [&](const QString& id, int n) {
    print(A, QStringLiteral("batch_sent"), QJsonObject{{"batch_id", id}, {"records", n}});
  });
  QObject::connect(&analytics, &AnalyticsManager::batch_acknowledged, [&](const QString& id, int n) {
    print(A, QStringLiteral("batch_acknowledged"), QJsonObject{{"batch_id", id}, {"records", n}});
  });
  QObject::connect(&metrics, &ClientMetrics::recorded, [](const QJsonObject& s) {
    print(QStringLiteral("metrics"), QStringLiteral("recorded"), QJsonObject{{"sample", s}});
  });
  QObject::connect(&budget, &ResourceBudget::pressure_changed, [](bool on) {
    print(QStringLiteral("budget"), QStringLiteral("pressure_changed"), QJsonObject{{"pressure", on}});
  });
  QObject::connect(&budget, &ResourceBudget::slow_frames_changed, [](bool on) {
    print(QStringLiteral("budget"), QStringLiteral("slow_frames_changed"), QJsonObject{{"slow_frames", on}});
  });
  const QString R = QStringLiteral("checkpoint");
  QObject::connect(&recovery, &TrainingRecovery::saved, [&](const QString& id) {
    print(R, QStringLiteral("saved"), QJsonObject{{"match_id", id}});
  });
  QObject::connect(&recovery, &TrainingRecovery::cleared, [&] { print(R, QStringLiteral("cleared")); });
  QObject::connect(&recovery, &TrainingRecovery::resumed, [&](const QString& id) {
    print(R, QStringLiteral("resumed"), QJsonObject{{"match_id", id}});
  });
  QObject::connect(&recovery, &TrainingRecovery::abandoned, [&] { print(R, QStringLiteral("abandoned")); });
  QObject::connect(&net, &NetworkManager::status_changed, [](int s) {
    print(QStringLiteral("net"), QStringLiteral("status_changed"), QJsonObject{{"status", s}});
  });
  QObject::connect(&lifecycle, &rt::AppLifecycle::went_to_background,
                   [] { print(QStringLiteral("lifecycle"), QStringLiteral("went_to_background")); });
  QObject::connect(&lifecycle, &rt::AppLifecycle::came_to_foreground,
                   [] { print(QStringLiteral("lifecycle"), QStringLiteral("came_to_foreground")); });
  QObject::connect(&lifecycle, &rt::AppLifecycle::close_requested,
                   [] { print(QStringLiteral("lifecycle"), QStringLiteral("close_requested")); });

  // Content and analytics start, then the App enters the tree: the start-up
  // road runs (the training checkpoint's question is off without a display).
  client.start();
  for (const QString& name : o.track)
    for (int i = 0; i < o.repeat; ++i) analytics.track(name);
  LaunchManager& launch = client.launch();
  QString last_card;
  PlayStore& store = client.store();
  QSet<QString> priced;
  if (o.products) {
    QObject::connect(&store, &PlayStore::changed, [&] {
      for (const QString& id : store.product_ids) {
        if (priced.contains(id)) continue;
        priced.insert(id);
        print(QStringLiteral("store"), QStringLiteral("price"),
              QJsonObject{{"event", "price"}, {"product_id", id}, {"label", store.price_label(id)}});
      }
    });
    store.refresh();
  }
  if (!o.server.isEmpty()) net.connect_to_server();

  // Account flows, on the service's own frame clock.
  AppUpdate* update = AppUpdate::instance();
  const QString U = QStringLiteral("update");
  if (update && o.connection_test) {
    update->run(update->connection_test([U](const QString& text, bool ok) {
      print(U, QStringLiteral("line"), QJsonObject{{"event", "line"}, {"text", text}, {"ok", ok}});
    }));
  }
  const AppUpdate::StatusSink status([U](const QString& text, bool done, bool ok) {
    print(U, QStringLiteral("status"), QJsonObject{{"event", "status"}, {"text", text}, {"done", done}, {"ok", ok}});
  });
  bool email_started = false;
  const auto email_when_online = [&] {
    if (!update || o.email.isEmpty() || email_started || !net.is_online()) return;
    email_started = true;
    update->run(update->email_start(o.email), [&, update, status](const QJsonObject& r) {
      if (!r.value(QStringLiteral("ok")).toBool()) {
        // The code could not be sent: its text, as the dialog would show it.
        status(r.value(QStringLiteral("text")).toString(), true, false);
        return;
      }
      update->run(update->email_verify(r.value(QStringLiteral("request_id")).toString(), o.code, status),
                  [](const QJsonObject&) {});
    });
  };

  // Frames at 60 Hz: each is scheduled against the run's start, so the rate
  // does not drift with the timer's granularity.
  QElapsedTimer run;
  run.start();
  int64_t last_ns = 0;
  int frames = 0;
  QTimer loop;
  loop.setTimerType(Qt::PreciseTimer);
  loop.setSingleShot(true);
  QObject::connect(&loop, &QTimer::timeout, [&] {
    const int64_t now_ns = run.nsecsElapsed();
    client.step(static_cast<double>(now_ns - last_ns) / 1e9);
    if (o.show_card) {
      const QJsonObject card = launch.announcement();
      const QString id = card.value(QStringLiteral("id")).toString();
      if (!card.isEmpty() && id != last_card) {
        last_card = id;
        launch.record_impression(card);
        print(QStringLiteral("launch"), QStringLiteral("card"), QJsonObject{{"event", "card"}, {"id", id}});
      }
    }
    email_when_online();
    for (Sized& sz : o.sized) {
      const rt::Texture t = content.get_sized(sz.ref, sz.pixels);
      if (t.same(sz.last)) continue;
      sz.last = t;
      if (t.is_null()) continue;
      const QString id = sz.ref.value(QStringLiteral("id")).toString();
      int edge = 0;
      for (int e : RemoteContent::LOD_SIZES)
        if (content.held_texture(RemoteContent::lod_key(id, e)).same(t)) edge = e;
      print(C, QStringLiteral("texture"),
            QJsonObject{{"event", "texture"},
                        {"asset", id},
                        {"pixels", sz.pixels},
                        {"edge", edge},
                        {"width", t.width()},
                        {"height", t.height()}});
    }
    last_ns = now_ns;
    frames += 1;
    if (static_cast<double>(run.elapsed()) >= o.seconds * 1000.0) {
      QCoreApplication::quit();
      return;
    }
    const int64_t next_ms = (static_cast<int64_t>(frames) + 1) * 1000 / 60;
    loop.start(static_cast<int>(std::max<int64_t>(0, next_ms - run.elapsed())));
  });
  if (o.seconds > 0.0) {
    loop.start(1000 / 60);
    app.exec();
  }

  // The window closes.
  lifecycle.request_close();
  const QString path = metrics.export_local();
  print(QStringLiteral("metrics"), QStringLiteral("exported"), QJsonObject{{"path", path}});
  print(QStringLiteral("zbk_services"), QStringLiteral("done"), QJsonObject{{"frames", frames}});
  return 0;
}
