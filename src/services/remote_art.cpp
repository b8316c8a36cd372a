/*
 * Keeps the process-wide art service and limits how often a missing item may cause a catalogue
 * fetch.
 */
#include "services/remote_art.h"

#include <QElapsedTimer>

namespace zbk {

namespace {
RemoteArt* g_art = nullptr;
}

RemoteArt* RemoteArt::instance() {
  return g_art;
}

void RemoteArt::set_instance(RemoteArt* art) {
  g_art = art;
}

double RemoteArt::now() const {
  if (_now) return _now();
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.nsecsElapsed() / 1e9;
}

void RemoteArt::request_missing_social() {
  const double t = now();
  // A negative time means none yet. Refused calls do not move it: calls at 0, 6 and 11 s fetch at
  // 0 and 11.
  if (_last_missing_social >= 0 && t - _last_missing_social < MISSING_SOCIAL_GAP_S) return;
  _last_missing_social = t;
  ++_missing_social_requests;
  fetch_missing_social();
}

}  // namespace zbk
