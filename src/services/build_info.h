#pragma once
// What kind of build this is and what it runs on, decided once and injected:
// services never sniff the environment themselves, so tests can take the
// release, development and headless branches on purpose.

namespace zbk {

struct BuildInfo {
  bool editor = false;               // run from the developer's editor
  bool development_feature = false;  // built with the "development" feature
  bool debug_build = false;          // assertions on (no NDEBUG)
  bool headless = false;             // no display (offscreen or minimal platform)
  bool mobile = false;               // phone or tablet
  bool web = false;                  // the browser build
  bool android = false;              // an Android device (also mobile)
  bool instrumented = false;         // built with the "instrumented" feature (client metrics on)

  // A client run from the editor, a build with the "development" feature, or a
  // debug build without a display.
  bool development_enabled() const { return editor || development_feature || (debug_build && headless); }

  // Release build on desktop: the safe starting point for tests.
  static BuildInfo release() { return BuildInfo{}; }
  static BuildInfo development() {
    BuildInfo b;
    b.development_feature = true;
    return b;
  }

  // The description the process entry hands to every service: compile-time
  // switches plus whether the GUI platform has a display.
  static BuildInfo detect();

  // The process's description, set once by the entry (a release description
  // until then) and read by code that has no service at hand.
  static const BuildInfo& current();
  static void set_current(const BuildInfo& build);
};

}  // namespace zbk
