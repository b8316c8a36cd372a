// The sound lab on the real match screen. Each preview is given once the
// screen is idle again; with --together the second one follows the first on
// the next frame, while it still plays.
#include "sound_lab_run.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <memory>

#include "game/screen/game_screen.h"
#include "game/sources/sound_lab_source.h"
#include "game/view/view_random.h"
#include "runtime/scene_tree.h"
#include "services/game_config.h"
#include "services/game_feel.h"
#include "services/settings.h"
#include "trace_writer.h"

namespace zbk {

namespace {

// "move:N" or "event:NAME"; false for anything else.
bool give(GameScreen& screen, const QString& preview, bool* ok) {
  *ok = true;
  // The result has two parts: *ok tells whether the text could be read at all, while the return
  // value tells whether the screen took the preview. A well-formed preview that the screen refuses
  // leaves *ok true and returns false.
  if (preview.startsWith(QLatin1String("move:"))) {
    bool number = false;
    const int cells = preview.mid(5).toInt(&number);
    // Text such as "move:x" passes the prefix check at the start of run_sound_lab and is only
    // caught here, so the run goes on with the next preview and exits with 2 at its end.
    if (!number) {
      *ok = false;
      return false;
    }
    return screen.preview_move(cells);
  }
  if (preview.startsWith(QLatin1String("event:"))) return screen.preview_event(preview.mid(6));
  *ok = false;
  return false;
}

}  // namespace

int run_sound_lab(const SoundLabRunOptions& options) {
  // The prefixes are checked before the trace is opened, because opening truncates an existing
  // file; a mistyped preview leaves the old trace intact.
  for (const QString& p : options.previews) {
    if (!p.startsWith(QLatin1String("move:")) && !p.startsWith(QLatin1String("event:"))) {
      std::fprintf(stderr, "bad preview: %s\n", qPrintable(p));
      return 2;
    }
  }
  SettingsOptions so;
  so.folder = options.data;
  Settings settings(so);
  GameConfigOptions go;
  go.folder = options.data;
  GameConfig config(go);
  settings.set_config(&config);
  GameConfig::set_instance(&config);
  Settings::set_instance(&settings);

  TraceWriter trace_out;
  if (!trace_out.open(options.trace)) return 2;
  const auto trace = [&trace_out](const QJsonObject& o) { trace_out.write(o); };

  rt::SceneTree tree;
  tree.set_viewport_size(QSizeF(720, 1280));
  GameFeelOptions fo;
  fo.settings = &settings;
  fo.config = &config;
  fo.scheduler = &tree.scheduler();
  fo.seed = options.seed;
  GameFeel feel(fo);
  QObject::connect(&feel, &GameFeel::fired, &feel, [&](const QString& name, const QJsonObject&) {
    trace(QJsonObject{{"t", "feel"}, {"name", name}});
  });

  MatchSourceServices ms;
  ms.settings = &settings;
  ms.config = &config;
  auto owned = std::make_unique<SoundLabSource>(ms);
  // Ownership moves to the screen in setup() below; this pointer stays for connecting and starting
  // the source.
  SoundLabSource* source = owned.get();
  QObject::connect(source, &MatchSource::events_received, source, [&](const QJsonArray& events, const QJsonObject& s) {
    trace(QJsonObject{{"t", "batch"}, {"events", events}, {"state", s}});
  });

  GameScreenServices services;
  services.config = &config;
  services.settings = &settings;
  services.feel = &feel;
  services.log = [](const QString&) {};
  auto made = std::make_unique<GameScreen>(services);
  GameScreen* screen = made.get();
  screen->lab_random = std::make_shared<ViewRandom>(options.seed);
  QObject::connect(screen, &GameScreen::lab_staged, screen, [&](const QJsonArray& events, const QJsonObject& s) {
    trace(QJsonObject{{"t", "stage"}, {"events", events}, {"state", s}});
  });
  QObject::connect(screen, &GameScreen::views_synced, screen, [&] {
    if (screen->state) trace(QJsonObject{{"t", "sync"}, {"state", screen->state->to_dict()}});
  });
  int idles = 0;
  QObject::connect(screen, &GameScreen::lab_idle, screen, [&] {
    idles += 1;
    trace(QJsonObject{{"t", "idle"}});
  });
  // The batch handler is already connected here, so events emitted during start() reach the trace.
  source->start();
  screen->setup(std::move(owned));
  tree.root()->add_child(std::move(made));

  constexpr double FRAME = 1.0 / 60.0;
  qsizetype next = 0;
  int taken = 0;
  int waited_for = 0;  // the idles the previews given so far will bring
  bool bad = false;
  // The "preview" line is written before the screen is asked, so whatever the request triggers at
  // once comes after it in the trace. A refusal adds an "ignored" line and leaves both counters
  // alone.
  const auto offer = [&](const QString& preview) {
    bool ok = true;
    trace(QJsonObject{{"t", "preview"}, {"what", preview}});
    const bool started = give(*screen, preview, &ok);
    bad = bad || !ok;
    if (!started) trace(QJsonObject{{"t", "ignored"}, {"what", preview}});
    // A preview without a piece to stage on only sounds: no idle follows.
    if (started && screen->busy) waited_for += 1;
    if (started) taken += 1;
  };
  while (tree.clock().now() < options.max_seconds) {
    tree.step(FRAME);
    // Not being busy is not enough: the idle signals must also have caught up with the previews
    // that staged something. After two such previews, waited_for is 2 and nothing is offered until
    // idles reaches 2.
    if (!screen->state || screen->busy || idles < waited_for) continue;
    // Coming after the wait above, this leaves the loop only once the last preview has come to
    // rest.
    if (next >= options.previews.size()) break;
    offer(options.previews.at(next++));
    // Only the first two previews are paired. With A, B and C, B follows A one frame later,
    // whether or not the screen is busy, and C waits for rest again.
    if (options.together && next == 1 && next < options.previews.size()) {
      tree.step(FRAME);
      offer(options.previews.at(next++));
    }
  }
  // Worked out afresh because the loop also ends when the virtual time is used up.
  const bool done = next >= options.previews.size() && !screen->busy && idles >= waited_for;
  const double virtual_s = tree.clock().now();
  // The screen goes while the feedback service it reads still exists.
  while (tree.root()->child_count() > 0) tree.root()->remove_child(tree.root()->child(0));
  trace_out.flush();
  GameConfig::set_instance(nullptr);
  Settings::set_instance(nullptr);
  // A malformed preview outranks the time limit: the result is 2 even if the run is also
  // unfinished.
  if (bad) return 2;
  if (!done) {
    std::printf("sound lab unfinished: %d of %d previews after %.1f s\n", static_cast<int>(next),
                static_cast<int>(options.previews.size()), virtual_s);
    return 1;
  }
  std::printf("sound lab finished: %d previews given, %d taken, virtual_s=%.1f\n",
              static_cast<int>(options.previews.size()), taken, virtual_s);
  return 0;
}

}  // namespace zbk
