#pragma once
// The app shell as the client services, the connection and the screens see
// it. The shell implements it; each query has a neutral answer, so a stand-in
// that shows only a menu needs to implement home() and toast() alone.
#include <QColor>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/node.h"
#include "services/match_source_view.h"

namespace zbk {

class OfflineMatchSource;

class AppShell {
 public:
  virtual ~AppShell() = default;

  // Closes every screen above the main menu and shows it.
  virtual void home() = 0;
  // A short floating text near the top of the screen, above every dialog.
  virtual void toast(const QString& text) = 0;
  // The same in a colour (red for a failure, green for a success).
  virtual void toast_in(const QString& text, const QColor& color) {
    (void)color;
    toast(text);
  }
  // The layer the toasts sit in (over every dialog); null when there is none.
  virtual rt::Node* toast_root() const { return nullptr; }

  // Navigation. The shell owns every screen it is handed; the neutral
  // answers drop it.
  // Pops the top screen (unless it is the root) and resumes the one below.
  virtual void back() {}
  // Takes `screen` out of the stack wherever it sits, leaving the screens
  // above it alone; as the top screen exactly back().
  virtual void close(rt::Node* screen) {
    if (screen && screen == top_screen()) back();
  }
  // Closes every screen but the root, then opens `screen` over it.
  virtual void navigate(std::unique_ptr<rt::Node> screen) { (void)screen; }
  // With `push`, covers the top screen; without, replaces the whole stack.
  virtual void open(std::unique_ptr<rt::Node> screen, bool push = true) {
    (void)screen;
    (void)push;
  }

  // Opens the screen of a registry key ("ai", "online" ...) with its fields;
  // false when no screen of that key is built.
  virtual bool open_screen(const QString& key, const QJsonObject& fields = {}) {
    (void)key;
    (void)fields;
    return false;
  }

  // Screens made by name ("Coleções", "Amigos", "Loja", "Prémios"), for
  // code that cannot link the screens themselves (the lobby's navigation bar).
  using ScreenFactory = std::function<std::unique_ptr<rt::Node>()>;
  void register_screen(const QString& name, ScreenFactory factory) { _factories.insert(name, std::move(factory)); }
  // A new screen of that name; null when none is registered.
  std::unique_ptr<rt::Node> make_screen(const QString& name) const {
    const auto it = _factories.constFind(name);
    return it == _factories.constEnd() || !it.value() ? nullptr : it.value()();
  }

  // The top screen of the stack; null when the stack is empty.
  virtual rt::Node* top_screen() const { return nullptr; }
  // The screens of the stack, bottom first.
  virtual std::vector<rt::Node*> stack() const { return {}; }
  // The start-up screen while it exists, else null.
  virtual rt::Node* startup() const { return nullptr; }
  // The source of the top screen when that screen is a match screen, else null.
  virtual MatchSourceView* top_match_source() const { return nullptr; }
  bool top_is_match_screen() const { return top_match_source() != nullptr; }
  // The top match screen's mode; "" when no match screen is on top.
  QString top_match_mode() const {
    const MatchSourceView* s = top_match_source();
    return s ? s->mode() : QString();
  }
  bool top_match_offline() const {
    const MatchSourceView* s = top_match_source();
    return s && s->is_offline();
  }
  // The top screen is the home menu.
  virtual bool top_is_home_menu() const { return false; }
  // The top screen is a match screen playing a source of this device alone:
  // an offline match, a match on one device, the tutorial.
  virtual bool top_plays_local_source() const { return false; }
  // From the top of the stack down, the first match screen whose source is an
  // offline one; null when there is none.
  virtual OfflineMatchSource* open_offline_match() const { return nullptr; }
  // What content sync reads to find a safe, idle moment, and how it shows
  // and leaves an update.
  // The element whose subtree holds the shell's dialogs; null when none.
  virtual rt::Node* shell_root() const { return nullptr; }
  virtual bool sign_in_gate_showing() const { return false; }
  // The top screen is the online screen and it is searching for a match.
  virtual bool top_online_searching() const { return false; }
  // A single-line or multi-line text field has the keyboard focus.
  virtual bool text_field_focused() const { return false; }
  // The full-screen "updating" veil over everything.
  virtual void show_content_veil() {}
  virtual void hide_content_veil() {}
  // Rebuilds the visible screen after new remote content.
  virtual void refresh_content_screen() {}
  // The dialog saying online play needs at least that version; once a run.
  virtual void show_required_update(const QString& min_version) { (void)min_version; }

  // Restores a checkpoint record into a new offline source and opens a match
  // screen on it; false when the shell could not.
  virtual bool start_restored_match(const QJsonObject& checkpoint) {
    (void)checkpoint;
    return false;
  }

 private:
  QHash<QString, ScreenFactory> _factories;
};

}  // namespace zbk
