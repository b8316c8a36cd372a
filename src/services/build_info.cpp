/*
 * Fills the description from compile-time macros plus one runtime look at the GUI platform. The
 * process-wide copy is a function-local static that starts as the all-false release description,
 * and detect() only returns a value, so nothing changes for current() until set_current() stores
 * it.
 */
#include "services/build_info.h"

#include <QGuiApplication>

namespace zbk {

namespace {
BuildInfo& process_build() {
  static BuildInfo build;
  return build;
}
}  // namespace

const BuildInfo& BuildInfo::current() {
  return process_build();
}
void BuildInfo::set_current(const BuildInfo& build) {
  process_build() = build;
}

BuildInfo BuildInfo::detect() {
  BuildInfo b;
#ifdef ZBK_DEVELOPMENT_BUILD
  b.development_feature = true;
#endif
#ifdef ZBK_INSTRUMENTED
  b.instrumented = true;
#endif
#ifndef NDEBUG
  b.debug_build = true;
#endif
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
  b.mobile = true;
#endif
#ifdef Q_OS_ANDROID
  b.android = true;
#endif
#ifdef Q_OS_WASM
  b.web = true;
#endif
  const QString platform = QGuiApplication::platformName();
  // The application object must exist first: with none, or with a plain QCoreApplication, the cast
  // gives null and the build counts as headless.
  b.headless = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr ||
               platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
  return b;
}

}  // namespace zbk
