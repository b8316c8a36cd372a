// Scenes of the settings page and the rules page: the page of a release
// build and of a development build, the rules summary, and the feedback and
// account-deletion dialogs.
#include <memory>

#include "runtime/label.h"
#include "runtime/scene_tree.h"
#include "runtime/scroll_container.h"
#include "runtime/text_edit.h"
#include "scenes.h"
#include "services/game_config.h"
#include "services/settings.h"
#include "ui/shell/app.h"
#include "ui/shell/settings_screen.h"

namespace zbk::gallery {

namespace {

using rt::SceneTree;

// Runs whole frames of 1/60 s: 0.5 s gives 30 and 0.3 s gives 18. A remainder shorter than a frame
// is dropped.
void steps(SceneTree& tree, double seconds) {
  const int n = static_cast<int>(seconds * 60);
  for (int i = 0; i < n; ++i) tree.step(1.0 / 60.0);
}

// Adds an app with a fixed clock, a silent log and the shared settings store. The app holds a
// pointer to that store, and the tree owns the app.
App* add_app(SceneTree& tree) {
  Settings& s = scene_store();
  s.set_value("nickname", "Jogador042");
  AppOptions o;
  o.settings = &s;
  o.config = context().config;
  o.headless = true;
  o.now = [] { return 1767225600.0; };
  o.log = [](const QString&) {};
  o.connect_server = [] {};  // a picture: no connection is opened
  return tree.root()->add_child(std::make_unique<App>(o));
}

SettingsScreen* open_settings(SceneTree& tree, const BuildInfo& build) {
  App* app = add_app(tree);
  auto screen = std::make_unique<SettingsScreen>();
  // The build and configuration are filled in before the screen is handed to the app, so they are
  // in place when it opens.
  screen->extra.build = build;
  screen->extra.config = context().config;
  // The plain pointer is taken before the move, which leaves `screen` null. It stays usable as
  // long as the app keeps the screen.
  SettingsScreen* raw = screen.get();
  app->open(std::move(screen));
  steps(tree, 0.5);
  return raw;
}

// Searches depth first, the node itself before its children, and returns the first label whose
// whole text equals `text`, or null.
rt::Label* label_reading(rt::Node* root, const QString& text) {
  if (auto* l = qobject_cast<rt::Label*>(root); l && l->text() == text) return l;
  for (rt::Node* c : root->children()) {
    if (rt::Label* l = label_reading(c, text)) return l;
  }
  return nullptr;
}

// Scrolls the page's list so that the section heading `text` sits near the top.
void scroll_to_section(SceneTree& tree, rt::Node* page, const QString& text) {
  rt::Label* part = label_reading(page, text);
  // Climbs from the heading to the nearest scroll container around it. If the heading was not
  // found the loop does not run, and the page stays where it is.
  for (rt::Node* n = part ? part->parent() : nullptr; n; n = n->parent()) {
    if (auto* scroll = qobject_cast<rt::ScrollContainer*>(n)) {
      // The distance from the top of the view to the heading, less 20 to leave a gap above it: a
      // heading at 900 in a view starting at 100 gives 780. The positions are those on screen now,
      // so this counts on a page that is laid out and still at its top, as after the first steps.
      scroll->set_scroll_vertical(part->global_rect().top() - scroll->global_rect().top() - 20);
      break;
    }
  }
  steps(tree, 0.3);
}

// --param at=SECTION scrolls to the heading of that name ("update", "account",
// "server", "content", "development").
void scroll_by_param(SceneTree& tree, rt::Node* page) {
  // The headings must match the page's labels letter for letter, because label_reading compares
  // whole strings.
  static const QHash<QString, QString> sections = {
      {"update", "ATUALIZAÇÃO E DIAGNÓSTICO"}, {"account", "CONTA"},
      {"server", "SERVIDOR ONLINE"},           {"content", "CONTEÚDO REMOTO (ADMIN STUDIO)"},
      {"development", "DESENVOLVIMENTO"},      {"metrics", "MEDIÇÕES DA VERSÃO DE TESTE"},
  };
  const QString at = context().param("at");
  // An absent or unknown name leaves the page at its top.
  if (sections.contains(at)) scroll_to_section(tree, page, sections.value(at));
}

void build_settings_release(SceneTree& tree) {
  BuildInfo b = BuildInfo::release();
  // The value "1" turns it on; any other, or none, turns it off.
  b.instrumented = context().param("instrumented") == QLatin1String("1");
  scroll_by_param(tree, open_settings(tree, b));
}

void build_settings_development(SceneTree& tree) {
  scroll_by_param(tree, open_settings(tree, BuildInfo::development()));
}

void build_rules(SceneTree& tree) {
  App* app = add_app(tree);
  app->open(std::make_unique<RulesScreen>());
  steps(tree, 0.5);
  if (context().param("at") == QLatin1String("end")) {
    // The list is checked for being empty because back() needs at least one heading.
    if (auto* r = qobject_cast<RulesScreen*>(app->top_screen()); r && !r->headings().isEmpty()) {
      scroll_to_section(tree, r, r->headings().back()->text());
    }
  }
}

// Returns the first text editor found depth first, or null if there is none under `root`.
rt::TextEdit* text_box(rt::Node* root) {
  if (auto* f = qobject_cast<rt::TextEdit*>(root)) return f;
  for (rt::Node* c : root->children()) {
    if (rt::TextEdit* f = text_box(c)) return f;
  }
  return nullptr;
}

void build_feedback_dialog(SceneTree& tree) {
  SettingsScreen* s = open_settings(tree, BuildInfo::release());
  rt::Control* dim = s->open_feedback();
  // The note is typed unless the parameter is exactly "0", so a render without parameters shows it
  // filled in.
  if (context().param("typed") != QLatin1String("0")) {
    // The search starts at the dialog rather than the page, so an editor elsewhere on the page
    // cannot be picked.
    if (rt::TextEdit* f = text_box(dim)) {
      f->set_text(
          QStringLiteral("O dado às vezes demora a parar e a ficha salta duas casas de uma vez. Adorei o "
                         "modo Girar o Mundo!"));
    }
  }
  // These frames run after the text is set, so the picture shows the dialog with the note in it.
  steps(tree, 0.5);
}

void build_delete_account(SceneTree& tree) {
  SettingsScreen* s = open_settings(tree, BuildInfo::release());
  // The page has already run its 30 opening frames, and the dialog then gets 30 of its own.
  s->open_deletion();
  steps(tree, 0.5);
}

}  // namespace

// The parameters named in the descriptions are read by the builders when they run, so a new
// section name belongs both in the table of scroll_by_param and in the text here.
void register_settings_scenes(std::vector<SceneEntry>& out) {
  const QSizeF phone(720, 1280);
  out.push_back({"settings_release",
                 "the settings page of a release build (--param at=update|account|metrics to scroll; "
                 "--param instrumented=1 for a build with client metrics)",
                 phone, build_settings_release});
  out.push_back({"settings_development",
                 "the settings page of a development build with the server, remote-content and diagnostics sections "
                 "(--param at=server|content|update|development|account to scroll)",
                 phone, build_settings_development});
  out.push_back({"rules", "the rules summary: thirteen bold headings and their sentences (--param at=end to scroll)",
                 phone, build_rules});
  out.push_back({"feedback_dialog", "the feedback dialog over the settings page, a note typed (--param typed=0: empty)",
                 phone, build_feedback_dialog});
  out.push_back({"delete_account", "the account deletion dialog over the settings page", phone, build_delete_account});
}

}  // namespace zbk::gallery
