#pragma once
// The checks every way to a table begins with, shared by the queues and the
// private rooms. Each refusing check has sent its error when it answers true.
#include <QJsonValue>
#include <QString>

namespace zbk::server {

struct Conn;
class Hub;
class LobbyHooks;
class TableStarter;

// The player holds a seat: unplaced in an unfinished match, or still mapped
// to a running one (the match host seats nobody twice before a match ends).
bool holds_any_seat(const Hub& hub, const TableStarter* starter, const QString& player_id);

// Refuses a player who plays in a tournament.
bool refuse_tournament_player(Hub& hub, const LobbyHooks& hooks, Conn& c);

// Refuses, in this order: the server in maintenance, a player who holds a
// seat, a player in a tournament.
bool refuse_lobby_entry(Hub& hub, const LobbyHooks& hooks, const TableStarter* starter, Conn& c);

// A stake or entry as sent: a whole number, or a text (-1 when it holds no whole number). False
// for anything else (a fraction, null, an array), which is refused rather than rounded or read as 0.
bool whole_number(const QJsonValue& v, qint64* out);

}  // namespace zbk::server
