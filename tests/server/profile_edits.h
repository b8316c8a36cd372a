#pragma once
// Tests set a profile up by hand through the store's one door for change: the
// change is kept at once, and the live profile comes back for the writes that
// follow it (before the next save, as a request's own writes would be).
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "server/store/server_store.h"

namespace zbk::test {

inline QJsonObject& edited(server::ServerStore& store, const QString& player_id) {
  server::ProfileEdit e = store.change(player_id);
  if (!e) {
    std::fprintf(stderr, "no profile %s to change\n", qPrintable(player_id));
    std::abort();
  }
  QJsonObject& p = *e;
  e.commit();
  return p;
}

}  // namespace zbk::test
