// zbk_gallery: renders the client's scenes to PNG (or shows them in a window)
// for a reviewer's eyes; zbk_gallery --help lists the options and the scenes.
#include <QFile>
#include <QFontInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QTextStream>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "app_mode.h"
#include "kit/element_preview.h"
#include "kit/role_styles.h"
#include "runtime/base_button.h"
#include "runtime/canvas.h"
#include "runtime/control.h"
#include "runtime/label.h"
#include "runtime/window_host.h"
#include "scenes.h"
#include "services/app_shell.h"
#include "services/design_assets.h"
#include "services/design_subjects.h"
#include "services/game_config.h"
#include "services/i18n.h"
#include "services/interface_design.h"
#include "services/page_bridge.h"
#include "services/visual_editor.h"

namespace {

// Frames a scene is stepped before its picture is taken: end-of-frame styling
// and per-frame passes are then in force.
constexpr int RENDER_FRAMES = 3;

// Returns the text after "--key=" of the first match. A missing option and one given with nothing
// after the sign both come back empty, so a caller that must tell them apart has to look at args
// itself, as main does for --translate. Bare flags such as --preview do not match and are tested
// with args.contains.
QString arg_value(const QStringList& args, const QString& key) {
  // The equals sign belongs to the prefix, so asking for "at" does not pick up an option whose
  // name merely begins with those letters.
  const QString prefix = "--" + key + "=";
  for (const QString& a : args) {
    if (a.startsWith(prefix)) return a.mid(prefix.size());
  }
  return QString();
}

// Keeps the order of the command line, which the clicks, wheel turns and commands depend on. An
// option given with no value adds an empty entry.
QStringList arg_values(const QStringList& args, const QString& key) {
  const QString prefix = "--" + key + "=";
  QStringList out;
  for (const QString& a : args) {
    if (a.startsWith(prefix)) out << a.mid(prefix.size());
  }
  return out;
}

// The frame count is streamed in from RENDER_FRAMES and the scene list from the registry, so the
// text follows both when they change.
void print_help(QTextStream& out) {
  out << "zbk_gallery: renders the client's scenes for a reviewer\n"
         "\n"
         "  zbk_gallery --scene=NAME --out=FILE.png [options]   render a scene headless\n"
         "  zbk_gallery --window --scene=NAME [options]         show it in a real window\n"
         "  zbk_gallery --translate=TEXT [--lang=pt|en|fr]      print the translation of TEXT\n"
         "  zbk_gallery --list                                  name the scenes\n"
         "  zbk_gallery --app --data=DIR [--server-url=URL] [--content=URL] [--open=KEY]\n"
         "              [--step=ACTION ...] [--seconds=S] [--out=FILE.png] [-- ARGS]\n"
         "                                                      the whole client headless: settings in DIR,\n"
         "                                                      the server at URL (default ws://127.0.0.1:8910),\n"
         "                                                      the content back end at --content (its\n"
         "                                                      bootstrap and catalogue fetched; none without),\n"
         "                                                      KEY opened after the entry, then each step:\n"
         "                                                      wait:S, press:TEXT (text, placeholder or\n"
         "                                                      tooltip; up to 10 s to appear), type:TEXT,\n"
         "                                                      open:KEY;\n"
         "                                                      S seconds more (default 2), the last frame\n"
         "                                                      to FILE; exit 3 when a step failed\n"
         "  zbk_gallery --app --preview --data=DIR --cmd=JSON ... [--posted=FILE.jsonl] [...]\n"
         "                                                      the same client in the admin page's live\n"
         "                                                      preview: each --cmd posted as \"zbk-cmd\" once\n"
         "                                                      the one before was handled, every message the\n"
         "                                                      client posts one JSON line of FILE\n"
         "  zbk_gallery --help                                  this text\n"
         "\n"
         "Options:\n"
         "  --scene=NAME          the scene to build\n"
         "  --out=FILE.png        where the picture goes (after "
      << RENDER_FRAMES
      << " frames of 1/60 s)\n"
         "  --at=SECONDS          with --out: step the built scene that many seconds in frames of\n"
         "                        1/60 s (round(60 x SECONDS), at least one) instead\n"
         "  --window              a real window instead of a file\n"
         "  --capture=FILE.png    with --window: grab the window to FILE and quit\n"
         "  --type=TEXT           with --capture: type TEXT through the window first (one key per character)\n"
         "  --click=X,Y           with --capture: a left click at window pixel X,Y before typing (repeatable,\n"
         "                        six frames apart, in order)\n"
         "  --wheel=X,Y,DY        with --capture: a wheel turn of DY notches (negative: down) at X,Y, after the\n"
         "                        clicks and before typing (repeatable)\n"
         "  --rect=NODE           with --capture: print NODE's rectangle in window pixels\n"
         "  --frames=N            with --capture: frames to step before grabbing\n"
         "  --no-paint-savings    paint everything, every frame: nothing left out under an opaque cover,\n"
         "                        no kept pictures, no window frame skipped for being unchanged (to compare)\n"
         "  --no-paint-thread     paint on the frame thread, Qt's raster engine fanning large fills out\n"
         "  --config=FILE.json    a JSON object of configuration values, checked and applied;\n"
         "                        a refused set prints its errors and exits with 2\n"
         "  --preview             the admin page's live preview (parts register regions)\n"
         "  --param=KEY=VALUE     a value a scene reads (repeatable)\n"
         "  --viewport=WxH        the scene's viewport in UI units instead of its own size\n"
         "  --regions=FILE.jsonl  after the render, one line {\"id\", \"rect\"} per registered region\n"
         "  --keys=FILE.jsonl     after the render, one line {\"key\", \"kind\", \"rect\", \"visible\"} per control in "
         "tree\n"
         "                        order (its element key, kind, rectangle in viewport pixels and whether\n"
         "                        it is shown; texts and buttons add \"font\", the family their text resolves to)\n"
         "  --cmd=JSON            with --preview: a command of the admin page ({\"cmd\": ...}, repeatable),\n"
         "                        delivered in order as a \"zbk-cmd\" message after the first frame; frames\n"
         "                        are stepped (and each handed on as the last frame) until it is handled\n"
         "  --posted=FILE.jsonl   every message posted to the admin page, one JSON text per line, as posted\n"
         "  --dump-layout=FILE.json  after the render, the match screen's placed rectangles\n"
         "                        {\"profile\", \"viewport\", \"TOP_BAR\": [x, y, w, h], ..., \"OPPONENT_CARDS\"}\n"
         "  --lang=pt|en|fr       the interface language (default pt)\n"
         "  --translate=TEXT      print the translation of TEXT in --lang and a newline, nothing else\n"
         "  --input=FILE          with --out: after those frames, input pushed into the tree in order,\n"
         "                        one per line: touch_down X Y, touch_move X Y, touch_up X Y (finger 0),\n"
         "                        mouse_down X Y, mouse_move X Y, mouse_up X Y (left button), and\n"
         "                        step SECONDS (round(60 x SECONDS) frames of 1/60 s, at least one);\n"
         "                        input after the last step is taken by one more frame\n"
         "\n"
         "Scenes:\n";
  for (const auto& s : zbk::gallery::scenes()) out << "  " << s.name << "\t" << s.description << "\n";
}

// One line of an --input script.
struct ScriptLine {
  QString verb;
  // Set for the six point verbs; a step line leaves it at (0, 0).
  QPointF at;
  // Read for step lines only; run_script turns it into a number of frames.
  double seconds = 0;
};

// Reads an --input script; false (with the bad line in `error`) when a line is not understood.
bool read_script(const QString& path, std::vector<ScriptLine>& out, QString& error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    error = "cannot read " + path;
    return false;
  }
  static const QStringList POINT_VERBS = {"touch_down", "touch_move", "touch_up",
                                          "mouse_down", "mouse_move", "mouse_up"};
  // Counts blank lines too, so the number in an error message is the line's place in the file.
  int number = 0;
  while (!f.atEnd()) {
    ++number;
    const QString line = QString::fromUtf8(f.readLine()).trimmed();
    if (line.isEmpty()) continue;
    const QStringList words = line.split(' ', Qt::SkipEmptyParts);
    ScriptLine l;
    l.verb = words.value(0);
    // The start values decide the odd cases. An unknown verb or a wrong word count enters neither
    // branch, so ok1 stays false and the line is refused: "touch_down 10" has two words instead of
    // three. A step line sets ok1 alone, so ok2 has to start out true.
    bool ok1 = false, ok2 = true;
    if (POINT_VERBS.contains(l.verb) && words.size() == 3) {
      l.at = QPointF(words[1].toDouble(&ok1), words[2].toDouble(&ok2));
    } else if (l.verb == "step" && words.size() == 2) {
      l.seconds = words[1].toDouble(&ok1);
    }
    if (!ok1 || !ok2) {
      error = QString("%1:%2: not understood: %3").arg(path).arg(number).arg(line);
      return false;
    }
    // Lines read before a bad one are already in the list when false is returned, so the caller
    // must not run the list after a failure.
    out.push_back(l);
  }
  return true;
}

// Pushes the lines into the tree in order. Input lines do not advance time by themselves: several
// in a row are taken by the same frame, and a step line between them is what separates them.
void run_script(zbk::rt::SceneTree& tree, const std::vector<ScriptLine>& script) {
  using zbk::rt::InputEvent;
  // Last position of each pointer, kept apart so that finger moves and mouse moves get their own
  // deltas. Both start at (0, 0), so a move with no earlier event reports its whole position as
  // the distance moved.
  QPointF finger, mouse;
  bool held = false;
  bool waiting = false;  // input pushed since the last frame
  for (const ScriptLine& l : script) {
    if (l.verb == "step") {
      // "step 0.5" gives 30 frames. "step 0.001" rounds to 0 and is raised to 1, so that input
      // pushed before it is still taken by a frame.
      const int frames = std::max(1, static_cast<int>(std::lround(60.0 * l.seconds)));
      for (int i = 0; i < frames; ++i) tree.step(1.0 / 60.0);
      waiting = false;
      continue;
    }
    if (l.verb == "touch_down") {
      tree.push_input(InputEvent::touch(0, l.at, true));
      finger = l.at;
    } else if (l.verb == "touch_move") {
      // The delta is measured from the previous touch line: after touch_down 100 200, touch_move
      // 110 190 carries (10, -10). The position must be stored after the event is built, or the
      // delta would be zero.
      tree.push_input(InputEvent::drag(0, l.at, l.at - finger));
      finger = l.at;
    } else if (l.verb == "touch_up") {
      tree.push_input(InputEvent::touch(0, l.at, false));
      finger = l.at;
    } else if (l.verb == "mouse_down") {
      tree.push_input(InputEvent::mouse_button(l.at, true, Qt::LeftButton));
      held = true;
      mouse = l.at;
    } else if (l.verb == "mouse_move") {
      // A motion event names the buttons held during it, so a move between mouse_down and mouse_up
      // reads as a drag and any other as a hover.
      tree.push_input(InputEvent::mouse_motion(l.at, l.at - mouse, held ? Qt::LeftButton : Qt::NoButton));
      mouse = l.at;
    } else if (l.verb == "mouse_up") {
      tree.push_input(InputEvent::mouse_button(l.at, false, Qt::LeftButton));
      held = false;
      mouse = l.at;
    }
    // Step lines have left the loop body by now, so this marks pushed input that no frame has
    // taken yet.
    waiting = true;
  }
  // A script that ends with a step gets no extra frame, so its frame count is exactly what its
  // step lines ask for.
  if (waiting) tree.step(1.0 / 60.0);
}

// The admin page as the gallery stands in for it: what the client posts goes to
// a file (or nowhere), and commands come from the command line. It opens no
// listener of any kind.
class GalleryPage : public zbk::PageBridge {
 public:
  // The .invalid top-level domain is reserved and does not resolve, so the address cannot name a
  // real host.
  static constexpr const char* ADDRESS = "https://gallery.invalid/play/?preview=1";
  QUrl address() const override { return QUrl(QString::fromLatin1(ADDRESS)); }
  bool open(const QString& path) {
    // With no path the file stays closed and this still counts as success; post_to_parent then
    // drops each message.
    if (path.isEmpty()) return true;
    _file.setFileName(path);
    return _file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  }
  void post_to_parent(const QByteArray& text, const QString& target_origin) override {
    // Mirrors a browser's postMessage, where a message reaches the parent only if the target
    // origin matches the parent's own.
    if (target_origin != origin() || !_file.isOpen()) return;
    _file.write(text + "\n");
    // Flushed after each message, so what was posted is in the file even while the run goes on or
    // if it ends early.
    _file.flush();
  }
  // As the page's bridge takes a message in: a JSON object of type "zbk-cmd"
  // becomes a preview command; false for anything else.
  static bool deliver(zbk::GameConfig& config, const QString& text) {
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse, and a JSON array at the top level, both fail here.
    if (!doc.isObject()) return false;
    QJsonObject message = doc.object();
    // Replaces any "type" the command line supplied, so each delivered message carries this one.
    message.insert("type", "zbk-cmd");
    // The slot that main connects lives on the same thread, so the command is handled before this
    // returns; a capture merely starts here and goes on over later frames. The true that follows
    // says that the text was an object, not that its "cmd" was known.
    emit config.preview_command(message.value("cmd").toString(), message);
    return true;
  }

 private:
  QFile _file;
};

// The shell as the inspector sees it: the scene's screen alone on the stack.
struct GalleryShell : zbk::AppShell {
  void home() override {}
  void toast(const QString&) override {}
  std::vector<zbk::rt::Node*> stack() const override {
    // The stack is empty, not a list holding null, until a screen has been set.
    return screen ? std::vector<zbk::rt::Node*>{screen} : std::vector<zbk::rt::Node*>{};
  }
  zbk::rt::Node* top_screen() const override { return screen; }
  // Borrowed from the tree. It stays null until main sets it, which happens when --cmd or --posted
  // was given.
  zbk::rt::Node* screen = nullptr;
};

// The scene's screen: the first screen element under the root, else the root's first child.
zbk::rt::Node* scene_screen(zbk::rt::SceneTree& tree) {
  zbk::rt::Node* first = nullptr;
  for (zbk::rt::Node* n : tree.root()->children()) {
    // Marked nodes belong to the tooling and not to the scene, so they can be neither the screen
    // nor the fallback.
    if (n->get_meta("visual_decoration").toBool()) continue;
    if (dynamic_cast<zbk::ScreenElement*>(n)) return n;
    // Remembered but not returned yet: a screen element further along still wins over an ordinary
    // first child. With no unmarked child at all the result is null.
    if (!first) first = n;
  }
  return first;
}

// Runs the commands of the App shell that the inspector answers; a capture
// is owned by this node and counts as handled when it is over.
class CommandRunner : public zbk::rt::Node {
 public:
  // The mark keeps this node, and anything below it, out of the list that write_keys produces.
  CommandRunner() { set_meta("visual_decoration", true); }
  // Captures started and not yet over. Main steps frames while it is above zero, so every path
  // that raises it has to lower it again.
  int pending = 0;
  // Commands other than the five below are ignored without a message. Apart from element_preview
  // they finish inside this call and leave pending alone.
  void handle(zbk::AppShell* shell, zbk::VisualEditor* editor, const QString& cmd, const QJsonObject& data) {
    if (cmd == "design_pause") {
      // A missing or non-boolean "paused" counts as false, so such a command resumes the preview.
      editor->set_preview_paused(data.value("paused").toBool(false));
    } else if (cmd == "design_inventory") {
      editor->send_inventory();
    } else if (cmd == "design_pick") {
      editor->pick(data);
    } else if (cmd == "design_select") {
      editor->select_element(data.value("id").toString());
    } else if (cmd == "element_preview") {
      // Raised before the task starts, so the count is already up however early the task reaches
      // its end.
      ++pending;
      // The lambda captures nothing and takes its values as parameters on purpose. Coroutine
      // parameters are copied into the coroutine's frame, while captures live in the lambda
      // object, which is gone once this statement ends and would leave a suspended task reading
      // dead memory. The shell is passed as a pointer and has to outlive the capture.
      start([](CommandRunner* self, zbk::AppShell* app, QJsonObject msg) -> zbk::rt::Task<void> {
        co_await zbk::ui::ElementPreview::capture(app, msg);
        --self->pending;
      }(this, shell, data));
    }
  }
};

// The process-wide services a scene may draw through.
struct Services {
  // Order matters in this struct. Members are destroyed from the last to the first, so the editor
  // and then the design go before the configuration, translations and assets whose pointers they
  // were given.
  QTemporaryDir folder;  // the configuration never touches a real data folder
  std::unique_ptr<zbk::GameConfig> config;
  std::unique_ptr<zbk::I18n> i18n;
  zbk::PackagedDesignAssets design_assets;
  std::unique_ptr<zbk::InterfaceDesign> design;
  std::unique_ptr<zbk::VisualEditor> editor;
};

// Returns 0, or the exit code of a refused configuration.
int start_services(Services& s, const QStringList& args) {
  QTextStream err(stderr);
  zbk::GameConfigOptions options;
  options.folder = s.folder.path();
  options.preview = args.contains("--preview");
  s.config = std::make_unique<zbk::GameConfig>(options);
  const QString config_file = arg_value(args, "config");
  if (!config_file.isEmpty()) {
    QFile f(config_file);
    if (!f.open(QIODevice::ReadOnly)) {
      err << "zbk_gallery: cannot read " << config_file << "\n";
      return 2;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    // A file that holds no JSON object, unparsable text included, is passed on as a null value, so
    // its refusal is reported through the same list of errors as a bad setting.
    const zbk::ConfigValidation check =
        s.config->schema().validate(doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(), false);
    if (!check.ok) {
      for (const QString& e : check.errors) err << e << "\n";
      return 2;
    }
    // An unknown key is a warning and the run goes on, while an error above stops it before any
    // process-wide instance is set.
    for (const QString& key : check.ignored) err << "zbk_gallery: unknown configuration key " << key << " ignored\n";
    s.config->apply_override_set(check.values, "gallery", "gallery", "gallery");
  }
  zbk::I18nOptions i18n;
  s.i18n = std::make_unique<zbk::I18n>(i18n);
  const QString lang = arg_value(args, "lang");
  // Without --lang the service keeps the language it starts with.
  if (!lang.isEmpty()) s.i18n->apply_language(lang);
  s.design = std::make_unique<zbk::InterfaceDesign>(s.config.get(), &s.design_assets);
  zbk::ui::RoleStyles::install(*s.design);
  // The design and the editor refer to each other. The design is built first without an editor,
  // the editor then receives the design, and set_editor closes the circle.
  s.editor = std::make_unique<zbk::VisualEditor>(s.config.get(), s.i18n.get(), s.design.get());
  s.design->set_editor(s.editor.get());
  // The kit reads the look and the overrides through the process-wide services.
  zbk::GameConfig::set_instance(s.config.get());
  zbk::I18n::set_instance(s.i18n.get());
  zbk::VisualEditor::set_instance(s.editor.get());
  zbk::InterfaceDesign::set_instance(s.design.get());

  zbk::gallery::SceneContext ctx;
  // Splits at the first equals sign, so "title=a=b" gives the key "title" and the value "a=b". A
  // parameter without the sign gets an empty value.
  for (const QString& p : arg_values(args, "param")) ctx.params.insert(p.section('=', 0, 0), p.section('=', 1));
  ctx.config = s.config.get();
  ctx.i18n = s.i18n.get();
  ctx.editor = s.editor.get();
  // The viewport is not known yet; scene_viewport adds it once the scene has been chosen.
  zbk::gallery::set_context(ctx);
  return 0;
}

// Both the window run and the headless run call this on their own tree before the scene is dressed
// and built, so the services know the tree by the time nodes are added.
void attach(Services& s, zbk::rt::SceneTree& tree) {
  s.i18n->attach_tree(&tree);
  s.editor->attach_tree(&tree);
  s.design->attach_tree(&tree);
}

bool write_regions(const zbk::VisualEditor& editor, const QString& path) {
  std::vector<const zbk::DrawnRegion*> regions;
  for (const auto& [id, r] : editor.regions()) regions.push_back(&r);
  // Sorted by id so that two runs can be compared line by line, whatever order the editor keeps
  // its regions in.
  std::sort(regions.begin(), regions.end(), [](auto* a, auto* b) { return a->id < b->id; });
  // QSaveFile writes to a temporary file and puts it in place on commit, so a failed run leaves an
  // earlier file as it was. A write error on the way also makes commit return false.
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  for (const zbk::DrawnRegion* r : regions) {
    const QJsonObject rect{{"x", r->rect.x()}, {"y", r->rect.y()}, {"w", r->rect.width()}, {"h", r->rect.height()}};
    f.write(QJsonDocument(QJsonObject{{"id", r->id}, {"rect", rect}}).toJson(QJsonDocument::Compact) + "\n");
  }
  return f.commit();
}

// The --viewport size; empty when none (or a malformed one) is given.
QSizeF viewport_arg(const QStringList& args) {
  // A missing option splits into one empty part and is turned away by the count below. The
  // separator is a lower-case x: "720x1280" gives 720 by 1280, while "720X1280" stays in one
  // piece.
  const QStringList wh = arg_value(args, "viewport").split('x');
  if (wh.size() != 2) return QSizeF();
  bool ok_w = false, ok_h = false;
  const double w = wh[0].toDouble(&ok_w), h = wh[1].toDouble(&ok_h);
  return ok_w && ok_h && w > 0 && h > 0 ? QSizeF(w, h) : QSizeF();
}

// Hands the scene its viewport before it is built.
QSizeF scene_viewport(const zbk::gallery::SceneEntry& entry, const QStringList& args) {
  // A usable --viewport wins over the scene's own size. Call this before the scene is built, since
  // the context is where the size is left for it; the same size is returned for the caller's
  // window or tree.
  const QSizeF asked = viewport_arg(args);
  const QSizeF size = asked.isEmpty() ? entry.viewport : asked;
  // The context is read, changed and stored back whole, which keeps the parameters and services
  // that start_services put there.
  zbk::gallery::SceneContext ctx = zbk::gallery::context();
  ctx.viewport = size;
  zbk::gallery::set_context(ctx);
  return size;
}

bool write_keys(const zbk::VisualEditor& editor, zbk::rt::SceneTree& tree, const QString& path) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  // An explicit stack walks the tree depth first, parents before children. Nodes that are not
  // controls write no line, but their children are still visited.
  std::vector<zbk::rt::Node*> todo{tree.root()};
  while (!todo.empty()) {
    zbk::rt::Node* n = todo.back();
    todo.pop_back();
    if (n->get_meta("visual_decoration").toBool()) continue;  // the layer's own, not the scene's
    if (auto* c = qobject_cast<zbk::rt::Control*>(n)) {
      const QRectF r = c->global_rect();
      const QJsonObject rect{{"x", r.x()}, {"y", r.y()}, {"w", r.width()}, {"h", r.height()}};
      // Hidden controls are listed as well, with "visible" false, so a missing line means that the
      // control is not in the tree or sits under a marked node.
      QJsonObject line{{"key", editor.node_key(c)},
                       {"kind", zbk::VisualEditor::kind(c)},
                       {"rect", rect},
                       {"visible", c->is_visible_in_tree()}};
      // Texts and buttons name the family their text resolves to.
      if (qobject_cast<zbk::rt::Label*>(c) || qobject_cast<zbk::rt::BaseButton*>(c))
        line.insert("font", QFontInfo(zbk::rt::Canvas::sized(c->theme_font(), c->theme_font_size())).family());
      f.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + "\n");
    }
    const auto& kids = n->children();
    // Pushed in reverse because the stack hands back the last one first: for children A and B, B
    // is pushed and then A, so A and everything under it is written before B.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(*it);
  }
  return f.commit();
}

int run_window(const zbk::gallery::SceneEntry& entry, const QStringList& args, Services& services) {
  QTextStream out(stdout), err(stderr);
  zbk::rt::WindowHost host;
  host.tree().set_paint_savings(!args.contains("--no-paint-savings"));
  host.tree().set_paint_thread(!args.contains("--no-paint-thread"));
  const QSizeF viewport = scene_viewport(entry, args);
  host.resize(viewport.toSize());
  host.set_design_size(viewport);
  host.setTitle("zbk_gallery: " + entry.name);
  attach(services, host.tree());
  zbk::gallery::dress_scene(host.tree(), entry);
  entry.build(host.tree());
  host.show();
  const QString capture = arg_value(args, "capture");
  // Without --capture the host runs its own frames until the user closes it. With it, set_running
  // is not called and the timer below drives each frame, so events land on known frame numbers.
  if (capture.isEmpty()) {
    host.set_running(true);
    return QGuiApplication::exec();
  }
  const QString typed = arg_value(args, "type");
  // Clicks and wheel turns go through the window's own mouse handling, one
  // every few frames so that what each opens has settled before the next.
  struct Gesture {
    QPointF at;
    int notches = 0;  // 0: a click
  };
  std::vector<Gesture> gestures;
  for (const QString& c : arg_values(args, "click")) {
    const QStringList xy = c.split(',');
    if (xy.size() == 2) gestures.push_back({QPointF(xy[0].toDouble(), xy[1].toDouble()), 0});
  }
  // Gathered after the clicks, so wheel turns follow every click even where the command line mixes
  // the two.
  for (const QString& w : arg_values(args, "wheel")) {
    const QStringList v = w.split(',');
    // A turn of 0 notches is left out because 0 is the mark of a click in Gesture.
    if (v.size() == 3 && v[2].toInt() != 0)
      gestures.push_back({QPointF(v[0].toDouble(), v[1].toDouble()), v[2].toInt()});
  }
  constexpr int GESTURE_FRAMES = 6;
  // Gestures fall on frames 2, 8, 14 and so on, and typing comes six frames after the last. With
  // three gestures the typing is on frame 20 and at least 24 frames are stepped, which leaves four
  // for the text to show. A smaller --frames is raised to that minimum.
  const int type_frame = 2 + static_cast<int>(gestures.size()) * GESTURE_FRAMES;
  const int frames = std::max(std::max(RENDER_FRAMES, arg_value(args, "frames").toInt()), type_frame + 4);
  int frame = 0;
  // Starts as a failure, so a run that ends without a saved picture, by timeout for instance,
  // reports 1.
  int code = 1;
  QTimer ticker;
  // The captures are references to locals of this function. That holds because exec() below
  // returns before any of them goes out of scope.
  QObject::connect(&ticker, &QTimer::timeout, [&]() {
    ++frame;
    // Ticks past the last frame step nothing; they just give the window system time.
    if (frame <= frames) host.frame(1.0 / 60.0);
    // Gesture i is due on frame 2 + 6i. With two gestures, frames 2 and 8 match; frame 14 would be
    // index 2, which the bound refuses, and is the typing frame instead.
    if (frame >= 2 && (frame - 2) % GESTURE_FRAMES == 0 &&
        (frame - 2) / GESTURE_FRAMES < static_cast<int>(gestures.size())) {
      const Gesture& g = gestures[static_cast<size_t>((frame - 2) / GESTURE_FRAMES)];
      const QPointF global = host.mapToGlobal(g.at.toPoint());
      if (g.notches == 0) {
        // Qt's last button argument is the state after the event, hence the left button for the
        // press and none for the release.
        QMouseEvent press(QEvent::MouseButtonPress, g.at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, g.at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&host, &press);
        // Lets the scene see the button held down for a frame before it is let go. This frame
        // comes on top of the counted ones.
        host.frame(1.0 / 60.0);
        QCoreApplication::sendEvent(&host, &release);
      } else {
        // Qt measures wheel angles in eighths of a degree, and a usual notch is 15 degrees, or
        // 120. A DY of -2 therefore becomes -240, which scrolls down.
        QWheelEvent wheel(g.at, global, QPoint(), QPoint(0, 120 * g.notches), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&host, &wheel);
      }
    }
    if (frame == type_frame) {
      // Typed through the window's own key handling, like a person would: one
      // key per grapheme, so a pair of surrogates or a mark travels whole.
      QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, typed);
      for (qsizetype at = 0, next; at < typed.size(); at = next) {
        next = graphemes.toNextBoundary();
        // The finder returns -1 when it has no further boundary. Taking the rest of the text as
        // one key keeps the position moving, so the loop ends.
        if (next < 0) next = typed.size();
        const QString ch = typed.mid(at, next - at);
        // Key code 0 names no key; the text alone says what was typed.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
        QCoreApplication::sendEvent(&host, &press);
        QCoreApplication::sendEvent(&host, &release);
      }
    }
    // A few ticks after the last frame, so the window system has shown it.
    if (frame < frames + 4 || !host.isExposed()) return;
    // Stopped before the grab, so no later tick can take a second picture while the event loop
    // winds down.
    ticker.stop();
    const QImage shot = host.grab_screen();
    if (shot.isNull() || !shot.save(capture, "PNG")) {
      err << "zbk_gallery: cannot capture the window to " << capture << "\n";
      code = 1;
    } else {
      out << "captured " << capture << " (" << shot.width() << "x" << shot.height() << ")\n";
      code = 0;
      const QString node = arg_value(args, "rect");
      // A name that is not found, or a node that is not a control, prints nothing and leaves the
      // exit code at 0.
      if (auto* c = qobject_cast<zbk::rt::Control*>(host.tree().root()->find_child(node)); c && !node.isEmpty()) {
        const QRectF r = c->global_rect();
        // Turns the scene's units into pixels of the grabbed picture. With a content scale of 1.5
        // and a device ratio of 2, an x of 10 is printed as 30.
        const double s = host.content_scale() * host.devicePixelRatio();
        out << "rect " << node << " " << r.x() * s << " " << r.y() * s << " " << r.width() * s << " " << r.height() * s
            << "\n";
      }
    }
    QGuiApplication::exit(code);
  });
  ticker.start(16);
  // A window that is never exposed makes the tick above return early each time, so without this
  // limit the run would not end.
  QTimer::singleShot(60000, [&]() {
    err << "zbk_gallery: the window never showed\n";
    QGuiApplication::exit(1);
  });
  QGuiApplication::exec();
  // The exit code comes from here and not from exec(), so the timeout reports the 1 that code was
  // given at the start.
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  // Copied before QGuiApplication is built, because its constructor takes the options it knows out
  // of argv, and the platform choice below needs the list already.
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  const bool window = args.contains("--window");
  // Must come before QGuiApplication, which loads its platform plugin while it is constructed. The
  // offscreen plugin needs no display; a platform the user has set in the environment is kept.
  if (!window && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QTextStream out(stdout), err(stderr);

  if (args.contains("--help") || args.contains("-h")) {
    print_help(out);
    return 0;
  }
  // Handled before start_services, since the app run builds a client composition of its own. It
  // also wins over --list, --translate and --scene when they are given together.
  if (args.contains("--app")) return zbk::gallery::run_app_mode(args);
  if (args.contains("--list")) {
    for (const auto& s : zbk::gallery::scenes()) out << s.name << "\t" << s.description << "\n";
    return 0;
  }
  Services services;
  if (const int refused = start_services(services, args)) return refused;
  // Looks for the option itself and not its value, so "--translate=" with nothing after it still
  // counts as a request to translate and does not fall through to the scene lookup.
  if (std::any_of(args.begin(), args.end(), [](const QString& a) { return a.startsWith("--translate="); })) {
    out << services.i18n->t(arg_value(args, "translate")) << "\n";
    return 0;
  }
  const QString name = arg_value(args, "scene");
  const auto* entry = zbk::gallery::find_scene(name);
  if (!entry) {
    err << "zbk_gallery: unknown scene \"" << name << "\" (see --list)\n";
    return 2;
  }
  // viewport_arg returns an empty size both for no option and for a malformed one, so the raw text
  // is checked too; otherwise a typing mistake would quietly render at the scene's own size.
  if (!arg_value(args, "viewport").isEmpty() && viewport_arg(args).isEmpty()) {
    err << "zbk_gallery: --viewport wants WxH, such as 720x1280\n";
    return 2;
  }
  // The window run leaves here, so the options read below, such as --out, --input, --cmd and
  // --posted, apply to the headless render.
  if (window) return run_window(*entry, args, services);
  const QString file = arg_value(args, "out");
  if (file.isEmpty()) {
    err << "zbk_gallery: --out=FILE.png is required\n";
    return 2;
  }
  // Read in full before the scene is built, so a bad line ends the run with no picture written.
  std::vector<ScriptLine> script;
  const QString input = arg_value(args, "input");
  if (!input.isEmpty()) {
    QString error;
    if (!read_script(input, script, error)) {
      err << "zbk_gallery: " << error << "\n";
      return 2;
    }
  }
  const QStringList commands = arg_values(args, "cmd");
  const QString posted = arg_value(args, "posted");
  const bool preview = args.contains("--preview");
  GalleryPage page;
  if (!page.open(posted)) {
    err << "zbk_gallery: cannot write " << posted << "\n";
    return 1;
  }
  zbk::PageBridge::set_instance(&page);
  // Clears the instance on every return below. It is declared after the page and before the tree,
  // so on the way out the tree goes first with the page still installed, then the pointer is
  // cleared, and then the page itself is destroyed.
  struct PageGuard {
    ~PageGuard() { zbk::PageBridge::set_instance(nullptr); }
  } page_guard;
  zbk::rt::SceneTree tree;
  tree.set_paint_savings(!args.contains("--no-paint-savings"));
  tree.set_paint_thread(!args.contains("--no-paint-thread"));
  tree.set_viewport_size(scene_viewport(*entry, args));
  attach(services, tree);
  zbk::gallery::dress_scene(tree, *entry);
  entry->build(tree);
  GalleryShell shell;
  CommandRunner* runner = nullptr;
  if (!commands.isEmpty() || !posted.isEmpty()) {
    shell.screen = scene_screen(tree);
    services.editor->set_app(&shell);
    // The tree owns the runner; the pointer kept here is borrowed and holds as long as the tree
    // does.
    runner = tree.root()->add_child(std::make_unique<CommandRunner>());
    // Passing the runner as context ties the connection to its lifetime, so the lambda, which
    // refers to locals of main, is not called once the tree has destroyed the runner.
    QObject::connect(services.config.get(), &zbk::GameConfig::preview_command, runner,
                     [&](const QString& cmd, const QJsonObject& data) {
                       // The App shell acts on commands only in the live preview.
                       if (services.config->is_preview()) runner->handle(&shell, services.editor.get(), cmd, data);
                     });
  }
  // A window host's frame: stepped, then painted as the last frame.
  const auto step_frame = [&tree, preview] {
    tree.step(1.0 / 60.0);
    // Painting each frame costs time, so it is done just for the preview, where a capture waits
    // for drawn frames.
    if (preview) tree.set_last_frame(tree.render_image(nullptr, Qt::black));
  };
  const QString at = arg_value(args, "at");
  int frames = RENDER_FRAMES;
  if (!at.isEmpty()) {
    bool ok = false;
    const double seconds = at.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 3600) {
      err << "zbk_gallery: --at takes seconds from 0 to 3600, not \"" << at << "\"\n";
      return 2;
    }
    // "--at=2.5" gives 150 frames, and "--at=0" is raised to one.
    frames = std::max(1, static_cast<int>(std::lround(60.0 * seconds)));
  }
  // The first of the counted frames, stepped ahead of the commands so that they find a scene that
  // has been through a frame. Frames spent waiting for a capture are extra and do not shorten the
  // count.
  step_frame();
  if (preview) {
    for (const QString& command : commands) {
      if (!GalleryPage::deliver(*services.config, command)) {
        err << "zbk_gallery: --cmd wants a JSON object, not " << command << "\n";
        return 2;
      }
      // A capture waits for drawn frames; give it at most ten seconds of them.
      for (int i = 0; runner && runner->pending > 0 && i < 600; ++i) step_frame();
      if (runner && runner->pending > 0) {
        err << "zbk_gallery: the command was not handled: " << command << "\n";
        return 1;
      }
    }
  }
  // Starts at 1 because the first frame has already been stepped.
  for (int i = 1; i < frames; ++i) step_frame();
  // Runs after the counted frames, so the picture shows the scene as the script left it.
  run_script(tree, script);
  const QImage img = tree.render_image(nullptr, Qt::black);
  if (!img.save(file, "PNG")) {
    err << "zbk_gallery: cannot write " << file << "\n";
    return 1;
  }
  out << "wrote " << file << " (" << img.width() << "x" << img.height() << ")\n";
  // No frame is stepped after the picture is rendered, so the regions, layout and keys written
  // from here on describe the same state as the image.
  const QString regions = arg_value(args, "regions");
  if (!regions.isEmpty() && !write_regions(*services.editor, regions)) {
    err << "zbk_gallery: cannot write " << regions << "\n";
    return 1;
  }
  const QString dump = arg_value(args, "dump-layout");
  if (!dump.isEmpty()) {
    QString error;
    if (!zbk::gallery::write_layout_dump(tree, dump, &error)) {
      err << "zbk_gallery: " << error << "\n";
      return 1;
    }
  }
  const QString keys = arg_value(args, "keys");
  if (!keys.isEmpty() && !write_keys(*services.editor, tree, keys)) {
    err << "zbk_gallery: cannot write " << keys << "\n";
    return 1;
  }
  return 0;
}
