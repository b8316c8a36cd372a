#pragma once
// Tests set a profile up by hand through the store's one door for change: the
// change is kept at once, and the live profile comes back for the writes that
// follow it (before the next save, as a request's own writes would be). They
// read a live profile's ledger through the store, as the server does.
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <optional>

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

// A live profile's ledger as JSON rows, read through the store's accessor as the server's own code
// reads it (empty when there is none).
inline QJsonObject ledger_rows(const server::ServerStore& store, const QString& player_id,
                               server::Currency c = server::Currency::COINS) {
  const std::optional<server::Ledger> ledger = store.ledger(player_id, c);
  return ledger ? ledger->to_json().toObject() : QJsonObject();
}

}  // namespace zbk::test
