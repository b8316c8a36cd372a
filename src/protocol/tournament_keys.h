/*
 * Gives the tournament fields one shared spelling, so code that writes a message and code that
 * reads it cannot drift apart by a typing slip. The create and watch requests take their size,
 * public, play and table fields from here, and names such as id, code and type from the `field`
 * namespace. The strings themselves go over the wire: renaming a constant is a local change, but
 * changing its text breaks exchange with a peer that still uses the old one. `inline` lets the
 * sources that include this header share one object per key.
 */
#pragma once
// Keys of the tournament messages and records, beside the shared vocabulary:
// the server writes them, the client's tournament screen reads them.
#include <QString>

namespace zbk::protocol::tkey {

inline const QString TABLE = QStringLiteral("table");
inline const QString TOURNAMENT = QStringLiteral("tournament");
inline const QString TOURNAMENTS = QStringLiteral("tournaments");
// Singular and plural keys are separate fields. Mixing them up still compiles, and the lookup then
// just finds no value: a create request that carried "sizes" in place of "size" would read as the
// default 16.
inline const QString SIZE = QStringLiteral("size");
inline const QString SIZES = QStringLiteral("sizes");
inline const QString CAN_CREATE = QStringLiteral("can_create");
// Absent from a create request, this reads as false, while PLAY below reads as true.
inline const QString PUBLIC = QStringLiteral("public");
inline const QString PLAY = QStringLiteral("play");
inline const QString STATUS = QStringLiteral("status");
inline const QString RESTART = QStringLiteral("restart");
inline const QString START_IN_MS = QStringLiteral("start_in_ms");
inline const QString CONFIRM_IN_MS = QStringLiteral("confirm_in_ms");
inline const QString REST_IN_MS = QStringLiteral("rest_in_ms");
inline const QString CHECKIN_IN_MS = QStringLiteral("checkin_in_ms");
inline const QString DEADLINE_IN_MS = QStringLiteral("deadline_in_ms");
inline const QString CHAMPION = QStringLiteral("champion");
inline const QString RUNNER_UP = QStringLiteral("runner_up");
inline const QString NAMES = QStringLiteral("names");
inline const QString SEED_HASH = QStringLiteral("seed_hash");
inline const QString SEED = QStringLiteral("seed");
inline const QString DRAW = QStringLiteral("draw");
inline const QString RESULT = QStringLiteral("result");
inline const QString RECEIPT = QStringLiteral("receipt");
inline const QString ORGANIZER = QStringLiteral("organizer");
inline const QString ORGANIZER_NAME = QStringLiteral("organizer_name");
inline const QString REGISTERED = QStringLiteral("registered");
inline const QString JOINED = QStringLiteral("joined");
inline const QString PLAYERS = QStringLiteral("players");
// Not interchangeable with CHECKED below: the two strings differ, so each must be read under the
// name it was written with.
inline const QString CHECKED_IN = QStringLiteral("checked_in");
inline const QString CHECKED = QStringLiteral("checked");
inline const QString PODIUM = QStringLiteral("podium");
inline const QString ROUNDS = QStringLiteral("rounds");
inline const QString MY_TABLE = QStringLiteral("my_table");
inline const QString STILL_IN = QStringLiteral("still_in");
inline const QString IS_ORGANIZER = QStringLiteral("is_organizer");
inline const QString QUALIFIED = QStringLiteral("qualified");
inline const QString WALKOVER = QStringLiteral("walkover");
inline const QString SPECTATORS = QStringLiteral("spectators");
inline const QString READY = QStringLiteral("ready");
inline const QString REASON = QStringLiteral("reason");

}  // namespace zbk::protocol::tkey
