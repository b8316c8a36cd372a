#pragma once
// Keys of the tournament messages and records that the shared vocabulary does not hold.
#include <QString>

namespace zbk::server::tkey {

inline const QString TABLE = QStringLiteral("table");
inline const QString TOURNAMENT = QStringLiteral("tournament");
inline const QString TOURNAMENTS = QStringLiteral("tournaments");
inline const QString SIZE = QStringLiteral("size");
inline const QString PUBLIC = QStringLiteral("public");
inline const QString PLAY = QStringLiteral("play");
inline const QString STATUS = QStringLiteral("status");
inline const QString RESTART = QStringLiteral("restart");
inline const QString START_IN_MS = QStringLiteral("start_in_ms");
inline const QString CONFIRM_IN_MS = QStringLiteral("confirm_in_ms");
inline const QString REST_IN_MS = QStringLiteral("rest_in_ms");
inline const QString DEADLINE_IN_MS = QStringLiteral("deadline_in_ms");
inline const QString CHAMPION = QStringLiteral("champion");
inline const QString RUNNER_UP = QStringLiteral("runner_up");
inline const QString NAMES = QStringLiteral("names");
inline const QString SEED_HASH = QStringLiteral("seed_hash");
inline const QString RESULT = QStringLiteral("result");
inline const QString RECEIPT = QStringLiteral("receipt");
inline const QString ORGANIZER = QStringLiteral("organizer");

}  // namespace zbk::server::tkey
