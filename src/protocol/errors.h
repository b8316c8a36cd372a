/*
 * Fixes strings for the "code" field of an error, one shared inline constant for each, so the
 * sender and the client that compares them use the same spelling. The strings are the contract: a
 * constant can be renamed in the code with no effect on the wire, while a changed string no longer
 * matches in clients already installed. Compare whole codes, because prefixes and endings recur
 * across the groups. The rules core's refusals in a match also travel as codes, so a client has to
 * cope with one that may have no constant here.
 */
#pragma once
// The codes of "error" messages {"type": "error", "code", "message", ...}:
// what the client may branch on. The texts beside them are for players and
// are not part of the vocabulary.
#include <QString>

namespace zbk::protocol::err {

// ---- every message ----
inline const QString RATE_LIMITED = QStringLiteral("rate_limited");
inline const QString NOT_AUTHENTICATED = QStringLiteral("not_authenticated");
inline const QString NOT_LOGGED_IN = QStringLiteral("not_logged_in");
inline const QString BANNED = QStringLiteral("banned");
inline const QString REJECTED = QStringLiteral("rejected");
inline const QString UNKNOWN_TYPE = QStringLiteral("unknown_type");
inline const QString STORAGE_UNAVAILABLE = QStringLiteral("storage_unavailable");
// A request whose fields name nothing it could act on, or hold a value of the
// wrong kind (a stake that is not a whole number): answered, never dropped.
inline const QString INVALID_REQUEST = QStringLiteral("invalid_request");

// ---- sign-in and versions ----
inline const QString ALREADY_AUTHENTICATED = QStringLiteral("already_authenticated");
inline const QString CLIENT_OUTDATED = QStringLiteral("client_outdated");
inline const QString CLIENT_RETIRED = QStringLiteral("client_retired");
// The prefix "invalid_" opens codes in several groups, from sign-in to table chat, so it does not
// tell which part of the game refused.
inline const QString INVALID_SESSION = QStringLiteral("invalid_session");
inline const QString INVALID_INSTALLATION = QStringLiteral("invalid_installation");
inline const QString GUEST_ALREADY_EXISTS = QStringLiteral("guest_already_exists");
// This string contains "rate_limited", so a substring test for the general code would catch this
// one too; equality keeps them apart.
inline const QString GUEST_RATE_LIMITED = QStringLiteral("guest_rate_limited");
inline const QString SOCIAL_LOGIN_INVALID = QStringLiteral("social_login_invalid");
inline const QString SOCIAL_LOGIN_UNAVAILABLE = QStringLiteral("social_login_unavailable");
inline const QString ACCOUNT_DELETED = QStringLiteral("account_deleted");

// ---- analytics and tester feedback ----
inline const QString INVALID_ANALYTICS = QStringLiteral("invalid_analytics");
inline const QString INVALID_FEEDBACK = QStringLiteral("invalid_feedback");
// The ending "_limit" also closes invite_limit and tournament_limit, so only the whole string
// tells which limit was met.
inline const QString FEEDBACK_LIMIT = QStringLiteral("feedback_limit");

// ---- country confirmation ----
inline const QString COUNTRY_LOCKED = QStringLiteral("country_locked");
inline const QString INVALID_COUNTRY = QStringLiteral("invalid_country");

// ---- match play; the rules core's own refusals pass through as it names them ----
inline const QString NO_SUCH_MATCH = QStringLiteral("no_such_match");
inline const QString NOT_YOUR_TURN = QStringLiteral("not_your_turn");
inline const QString ILLEGAL_MOVE = QStringLiteral("illegal_move");
inline const QString MATCH_OVER = QStringLiteral("match_over");
// Separate from not_your_turn, so a client can tell a request in the wrong phase from one out of
// turn.
inline const QString NOT_ROLL_PHASE = QStringLiteral("not_roll_phase");
inline const QString NOT_MOVE_PHASE = QStringLiteral("not_move_phase");
inline const QString INSUFFICIENT_COINS = QStringLiteral("insufficient_coins");
inline const QString REMATCH_UNAVAILABLE = QStringLiteral("rematch_unavailable");
inline const QString SPECTATOR_READ_ONLY = QStringLiteral("spectator_read_only");

// ---- leaderboards ----
inline const QString INVALID_SCOPE = QStringLiteral("invalid_scope");
// LeaderboardRequest::from_json passes the cursor on without judging it, so a bad one comes to
// light only when the request is handled. An empty cursor is no error in itself: it asks for the
// first page.
inline const QString INVALID_CURSOR = QStringLiteral("invalid_cursor");
inline const QString STALE_CURSOR = QStringLiteral("stale_cursor");

// ---- queues and rooms ----
inline const QString MAINTENANCE = QStringLiteral("maintenance");
inline const QString ALREADY_IN_MATCH = QStringLiteral("already_in_match");
// Begins with "in_" and so falls outside a test on the prefix "tournament_".
inline const QString IN_TOURNAMENT = QStringLiteral("in_tournament");
// Neither QueueJoinRequest nor RoomCreateRequest bounds the seat count in from_json; the 2 there
// is only the value taken when none is sent.
inline const QString INVALID_PLAYERS = QStringLiteral("invalid_players");
inline const QString SEASON_TRANSITION = QStringLiteral("season_transition");
// RoomCreateRequest::from_json reads the entry with 0 as its default and sets no lower bound, so
// refusing an amount falls to the code that handles the request.
inline const QString INVALID_ENTRY = QStringLiteral("invalid_entry");
inline const QString ROOM_NOT_FOUND = QStringLiteral("room_not_found");
inline const QString ROOM_FULL = QStringLiteral("room_full");
inline const QString ROOM_NOT_FULL = QStringLiteral("room_not_full");
inline const QString ROOM_TOO_SMALL = QStringLiteral("room_too_small");
inline const QString NOT_HOST = QStringLiteral("not_host");
// One of several codes about pace, beside rate_limited, guest_rate_limited and too_many_requests.
// They are different strings, so a client needs a case for each one it wants to treat specially.
inline const QString TOO_FAST = QStringLiteral("too_fast");

// ---- table chat and gifts ("chat_error", "gift_error") ----
inline const QString CATALOG_UNAVAILABLE = QStringLiteral("catalog_unavailable");
inline const QString CATALOG_MISMATCH = QStringLiteral("catalog_mismatch");
inline const QString CONTENT_UNAVAILABLE = QStringLiteral("content_unavailable");
inline const QString INVALID_MESSAGE = QStringLiteral("invalid_message");
inline const QString NO_TEAM = QStringLiteral("no_team");
inline const QString INVALID_TARGET = QStringLiteral("invalid_target");

// ---- friends, player cards and watching ----
inline const QString PLAYER_NOT_FOUND = QStringLiteral("player_not_found");
inline const QString TOO_MANY_REQUESTS = QStringLiteral("too_many_requests");
inline const QString NO_FRIEND_REQUEST = QStringLiteral("no_friend_request");
inline const QString NOT_FRIENDS = QStringLiteral("not_friends");
inline const QString FRIEND_OFFLINE = QStringLiteral("friend_offline");
// Starts with "tournament_" though it stands with the watching codes, so that prefix does not mark
// out the tournament group.
inline const QString TOURNAMENT_SPECTATORS_FIXED = QStringLiteral("tournament_spectators_fixed");
inline const QString WATCH_UNAVAILABLE = QStringLiteral("watch_unavailable");
inline const QString WATCH_FORBIDDEN = QStringLiteral("watch_forbidden");

// ---- room invitations ----
inline const QString INVITE_NOT_FOUND = QStringLiteral("invite_not_found");
inline const QString INVITE_SELF = QStringLiteral("invite_self");
inline const QString INVITE_ALREADY_IN = QStringLiteral("invite_already_in");
inline const QString INVITE_PENDING = QStringLiteral("invite_pending");
inline const QString INVITE_COOLDOWN = QStringLiteral("invite_cooldown");
inline const QString INVITE_LIMIT = QStringLiteral("invite_limit");

// ---- tournaments ----
inline const QString TOURNAMENT_NOT_FOUND = QStringLiteral("tournament_not_found");
inline const QString TOURNAMENT_UPDATE_REQUIRED = QStringLiteral("tournament_update_required");
inline const QString TOURNAMENT_FORBIDDEN = QStringLiteral("tournament_forbidden");
inline const QString TOURNAMENT_INVALID_SIZE = QStringLiteral("tournament_invalid_size");
inline const QString TOURNAMENT_LIMIT = QStringLiteral("tournament_limit");
inline const QString TOURNAMENT_CODE_INVALID = QStringLiteral("tournament_code_invalid");
inline const QString TOURNAMENT_CLOSED = QStringLiteral("tournament_closed");
inline const QString TOURNAMENT_FULL = QStringLiteral("tournament_full");
inline const QString TOURNAMENT_LOCKED = QStringLiteral("tournament_locked");
// The one code of this group without the "tournament_" prefix, which a prefix test would miss. The
// rooms have their own not_host, so the two refusals stay distinct.
inline const QString NOT_ORGANIZER = QStringLiteral("not_organizer");
inline const QString TOURNAMENT_NOT_ENOUGH = QStringLiteral("tournament_not_enough");
inline const QString TOURNAMENT_CHECKIN_CLOSED = QStringLiteral("tournament_checkin_closed");
inline const QString TOURNAMENT_NO_TABLE = QStringLiteral("tournament_no_table");

}  // namespace zbk::protocol::err
