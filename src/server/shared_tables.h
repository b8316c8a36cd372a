#pragma once
// The few shared rule tables the server needs before the rules core's own
// tables land: economy values of the store, the country list and the skin slot
// rule. Kept small on purpose; the core's versions replace them.
#include <QJsonObject>
#include <QString>
#include <cstdint>

namespace zbk::server {

// Economy values the accounts use (replaceable at run time by the admin sync).
struct StoreEconomy {
  int64_t starting_balance = 1000;
  int64_t refill_below = 500;
  int64_t refill_to = 500;
};

// True when the upper-cased two-letter code is a known country.
bool country_known(const QString& code);

// Keeps only the skin slots "piece", "dice", "avatar", "frame", "board", "photo"
// whose value is 1-80 characters of [A-Za-z0-9_:.-]; a kept photo drops "avatar".
QJsonObject clean_skins(const QJsonObject& d);
// 64 lower-case hex digits, ".", png|jpg|webp, ":", a size of 1..2097152 bytes.
bool is_photo(const QString& v);

}  // namespace zbk::server
