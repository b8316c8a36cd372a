/*
 * Gives the code that writes a message and the code that reads it one constant for each JSON key,
 * so a misspelt constant stops the build where a misspelt string would only look like an absent
 * field. The queue, room, ranking and club requests use the same constants in to_json and
 * from_json, which keeps both directions on one spelling. The constants are inline, so the sources
 * that include them share one object for each. The strings are what travels: renaming a constant
 * is a local change, changing its string breaks peers that still use the old one. The groups only
 * help reading, since several keys serve messages of other groups too.
 */
#pragma once
// The field keys of the messages between the client and the game server,
// each spelled once. A key means the same in every message that carries it
// ("match_id" is always the match a message is about).
#include <QString>

namespace zbk::protocol::field {

// ---- every message ----
inline const QString TYPE = QStringLiteral("type");
inline const QString SEQ = QStringLiteral("seq");
// The error code of an "error", and the room code of the room messages.
inline const QString CODE = QStringLiteral("code");
// In an error this is the text for the player, beside the code; a client should decide by the code
// and only display this.
inline const QString MESSAGE = QStringLiteral("message");

// ---- sign-in, profile and connection ----
inline const QString V = QStringLiteral("v");
inline const QString T = QStringLiteral("t");
inline const QString CLIENT_VERSION = QStringLiteral("client_version");
// In a clubs request this names the player that "approve", "reject" or "kick" acts on, not the
// sender.
inline const QString PLAYER_ID = QStringLiteral("player_id");
inline const QString TOKEN = QStringLiteral("token");
// Not the same key as "ticket", which carries the rewarded-video ticket.
inline const QString SOCIAL_TICKET = QStringLiteral("social_ticket");
inline const QString INSTALL_ID = QStringLiteral("install_id");
inline const QString NICKNAME = QStringLiteral("nickname");
inline const QString AVATAR = QStringLiteral("avatar");
inline const QString AVATAR_CHOICE = QStringLiteral("avatar_choice");
// Holds an object. queue_join leaves it unset when the value is of another type, while room_create
// and room_join keep a plain object and write it back even when it is empty.
inline const QString SKINS = QStringLiteral("skins");
inline const QString COUNTRY = QStringLiteral("country");
inline const QString COUNTRY_SOURCE = QStringLiteral("country_source");
inline const QString UTC_OFFSET = QStringLiteral("utc_offset");
inline const QString PLATFORM = QStringLiteral("platform");
inline const QString PROFILE = QStringLiteral("profile");
inline const QString NOTICES = QStringLiteral("notices");
inline const QString RETIRE_AT = QStringLiteral("retire_at");
inline const QString FRIENDS = QStringLiteral("friends");
// The inventory message.
inline const QString ITEMS = QStringLiteral("items");
inline const QString PROGRESS = QStringLiteral("progress");
inline const QString INBOX = QStringLiteral("inbox");

// ---- match play ----
inline const QString MATCH_ID = QStringLiteral("match_id");
inline const QString BATCH_ID = QStringLiteral("batch_id");
inline const QString ARM = QStringLiteral("arm");
inline const QString MODE = QStringLiteral("mode");
inline const QString STATE = QStringLiteral("state");
inline const QString STATE_HASH = QStringLiteral("state_hash");
inline const QString EVENTS = QStringLiteral("events");
inline const QString BADGES = QStringLiteral("badges");
inline const QString DEADLINE_IN_MS = QStringLiteral("deadline_in_ms");
inline const QString TURN_MS = QStringLiteral("turn_ms");
// room_create sends its amount here, a 64-bit whole number taken as 0 when absent. queue_join uses
// "stake" instead, where absence means the table's default and not 0.
inline const QString ENTRY = QStringLiteral("entry");
inline const QString PRIZES = QStringLiteral("prizes");
inline const QString REMATCH_OF = QStringLiteral("rematch_of");
inline const QString CONFIG_VERSION = QStringLiteral("config_version");
inline const QString RULES_VERSION = QStringLiteral("rules_version");
inline const QString COMPETITIVE = QStringLiteral("competitive");
inline const QString SEASON_ID = QStringLiteral("season_id");
inline const QString AUTO = QStringLiteral("auto");
inline const QString GIFTS = QStringLiteral("gifts");
// A move request.
inline const QString PIECE_ID = QStringLiteral("piece_id");
inline const QString DIE_INDEX = QStringLiteral("die_index");
inline const QString DIE2 = QStringLiteral("die2");
inline const QString DICE_VALUE = QStringLiteral("dice_value");
inline const QString ROUTE = QStringLiteral("route");
// A message's own type goes under "type"; this key leaves that one free for it.
inline const QString KIND = QStringLiteral("kind");
inline const QString TARGET = QStringLiteral("target");
// Automatic play, reports and results.
inline const QString ON = QStringLiteral("on");
inline const QString REASON = QStringLiteral("reason");
// Spelled apart from "arm" and "to_arm", so one object can hold them together without one value
// replacing another.
inline const QString TARGET_ARM = QStringLiteral("target_arm");
inline const QString LEAVE = QStringLiteral("leave");
inline const QString RANK = QStringLiteral("rank");
inline const QString COINS_DELTA = QStringLiteral("coins_delta");
inline const QString BALANCE = QStringLiteral("balance");
inline const QString GEMS_BALANCE = QStringLiteral("gems_balance");
inline const QString ITEM_ID = QStringLiteral("item_id");
// A live-ops event (its pass, its ranking) and a bundle of the shop.
inline const QString EVENT_ID = QStringLiteral("event_id");
inline const QString BUNDLE_ID = QStringLiteral("bundle_id");
// The rewarded-video ticket the server hands out and takes back.
inline const QString TICKET = QStringLiteral("ticket");
// The rewarded videos' status: on or off, the videos left today of the day's
// cap, the coins one pays and the seconds to wait before the next.
inline const QString ENABLED = QStringLiteral("enabled");
inline const QString REMAINING = QStringLiteral("remaining");
inline const QString DAILY_CAP = QStringLiteral("daily_cap");
inline const QString REWARD_COINS = QStringLiteral("reward_coins");
inline const QString WAIT = QStringLiteral("wait");
// The launch information the server sends the client at start.
inline const QString LAUNCH = QStringLiteral("launch");
inline const QString OK = QStringLiteral("ok");
inline const QString POINTS_DELTA = QStringLiteral("points_delta");
inline const QString STATS = QStringLiteral("stats");
inline const QString COMPETITIVE_RESULT = QStringLiteral("competitive_result");
inline const QString READY = QStringLiteral("ready");
inline const QString NEEDED = QStringLiteral("needed");

// ---- ratings, seasons and leaderboards ----
inline const QString SCOPE = QStringLiteral("scope");
// The leaderboard request writes this even when empty, because "" is itself a value: it asks for
// the first page.
inline const QString CURSOR = QStringLiteral("cursor");
// LeaderboardRequest carries only a scope and a cursor, so a client does not set a page size
// through it.
inline const QString LIMIT = QStringLiteral("limit");
inline const QString DATA = QStringLiteral("data");
// The rating points of a "stats" record.
inline const QString POINTS = QStringLiteral("points");

// ---- queues and rooms ----
inline const QString PLAYERS = QStringLiteral("players");
// Taken as 4 when absent from queue_join, table_counts and room_create. In room_rules absence has
// another meaning: the room keeps its own count.
inline const QString PIECES = QStringLiteral("pieces");
// Absence means true in room_create but "no change" in room_rules, so a sender that wants it off
// has to send false.
inline const QString WORLD_LOOP = QStringLiteral("world_loop");
// queue_join and room_rules keep three states, true, false and unsent; table_counts and
// room_create use a plain boolean and write it each time.
inline const QString TEAM = QStringLiteral("team");
// Missing and null both mean the table's default in queue_join. A value of the wrong kind must not
// be taken for either, so it is read with -1 as the fallback and stays set.
inline const QString STAKE = QStringLiteral("stake");
inline const QString CAMERA_MODE = QStringLiteral("camera_mode");
// Sent with a queue request for the client's own records; the server reads neither.
inline const QString COMPETITION = QStringLiteral("competition");
// An optional field of queue_leave, whereas "competition" goes with queue_join.
inline const QString ALTERNATIVE = QStringLiteral("alternative");
inline const QString WAITING = QStringLiteral("waiting");
inline const QString COUNTDOWN = QStringLiteral("countdown");
inline const QString SECONDS = QStringLiteral("seconds");
inline const QString CANCELLED = QStringLiteral("cancelled");
inline const QString COUNTS = QStringLiteral("counts");
inline const QString ROOM = QStringLiteral("room");
inline const QString LINE = QStringLiteral("line");
// A table record's members and its last chat lines.
inline const QString MEMBERS = QStringLiteral("members");
inline const QString CHAT = QStringLiteral("chat");
// A clubs request with the action "chat" puts its line here, already trimmed by the sender;
// from_json does no trimming of its own.
inline const QString TEXT = QStringLiteral("text");

// ---- tester feedback and account deletion ----
inline const QString APP_VERSION = QStringLiteral("app_version");
inline const QString DEVICE = QStringLiteral("device");
inline const QString CONFIRM = QStringLiteral("confirm");

// ---- table social and room invitations ----
inline const QString ID = QStringLiteral("id");
inline const QString CHANNEL = QStringLiteral("channel");
inline const QString LANGUAGE = QStringLiteral("language");
inline const QString CONTENT_SOURCE = QStringLiteral("content_source");
// For the club action "create" this is the name as typed, so spaces at its ends can still be there
// when the request is read.
inline const QString NAME = QStringLiteral("name");
// room_invite_reply reads this with toString, so a number or a missing value becomes an empty
// string.
inline const QString FROM_ID = QStringLiteral("from_id");
inline const QString FROM = QStringLiteral("from");
inline const QString TO = QStringLiteral("to");
inline const QString PRESET = QStringLiteral("preset");
inline const QString PHRASE_ID = QStringLiteral("phrase_id");
inline const QString GIFT = QStringLiteral("gift");
inline const QString TO_ARM = QStringLiteral("to_arm");
inline const QString REQUESTS = QStringLiteral("requests");
inline const QString ONLINE = QStringLiteral("online");
inline const QString PLAYING = QStringLiteral("playing");
inline const QString FOUND = QStringLiteral("found");
inline const QString COLLECTIONS = QStringLiteral("collections");
// Inside a club's criteria this is a minimum, and 0 there means no minimum.
inline const QString LEVEL = QStringLiteral("level");
inline const QString PUBLIC_ID = QStringLiteral("public_id");
inline const QString FRIEND = QStringLiteral("friend");
inline const QString REQUESTED = QStringLiteral("requested");
inline const QString SPECTATORS = QStringLiteral("spectators");
inline const QString ALLOWED = QStringLiteral("allowed");
inline const QString WATCH_CODE = QStringLiteral("watch_code");
inline const QString RESUME = QStringLiteral("resume");
inline const QString SPECTATING = QStringLiteral("spectating");
// Independent of "block" in room_invite_reply: accept false with block true both declines the
// invitation and blocks.
inline const QString ACCEPT = QStringLiteral("accept");
inline const QString BLOCK = QStringLiteral("block");
inline const QString BY_ID = QStringLiteral("by_id");
inline const QString FROM_PUBLIC_ID = QStringLiteral("from_public_id");
inline const QString EXPIRES_IN = QStringLiteral("expires_in");

// Rankings and clubs.
inline const QString ACTION = QStringLiteral("action");
// Presence matters here, not only the text: the clubs screen sends it even for a blank filter, as
// "", while the club home leaves it out. Dropping empty values would make the two look alike.
inline const QString QUERY = QStringLiteral("query");
// Optional in the clubs request, so an explicit false is still written and reads back as false,
// not as unset.
inline const QString CONFIRM_SWITCH = QStringLiteral("confirm_switch");
// The struct member is called is_public because public is a C++ keyword; only the wire uses the
// bare word.
inline const QString PUBLIC = QStringLiteral("public");
// Holds a nested object with "coins", "level", "matches" and "wins", so a reader has to look for
// those minimums inside it and not beside "action".
inline const QString CRITERIA = QStringLiteral("criteria");
inline const QString COINS = QStringLiteral("coins");
inline const QString NETWORK = QStringLiteral("network");
inline const QString MATCHES = QStringLiteral("matches");
inline const QString WINS = QStringLiteral("wins");
inline const QString MINE = QStringLiteral("mine");
inline const QString ROWS = QStringLiteral("rows");
inline const QString DETAIL = QStringLiteral("detail");
inline const QString NOTICE = QStringLiteral("notice");
inline const QString RESET = QStringLiteral("reset");
// A different key from the "cursor" of the leaderboard request, so code that handles both has to
// name the one it means.
inline const QString NEXT_CURSOR = QStringLiteral("next_cursor");
inline const QString TOTAL = QStringLiteral("total");
inline const QString MY = QStringLiteral("my");
inline const QString RATING = QStringLiteral("rating");
inline const QString LEAGUE = QStringLiteral("league");
inline const QString POSITION = QStringLiteral("position");
inline const QString POSITIONS = QStringLiteral("positions");
inline const QString WORLD = QStringLiteral("world");
inline const QString EARNINGS = QStringLiteral("earnings");
inline const QString WEEK_END = QStringLiteral("week_end");
inline const QString LAST_WEEK = QStringLiteral("last_week");
// Not to be confused with "weekly_ranking", which is a message type and not a field.
inline const QString WEEKLY = QStringLiteral("weekly");
inline const QString COUNT = QStringLiteral("count");
inline const QString IS_MEMBER = QStringLiteral("is_member");
inline const QString FEED = QStringLiteral("feed");
inline const QString NICK = QStringLiteral("nick");
// Differs from "player_id", "public_id" and "from_id"; a lookup under one of those does not find a
// value stored here.
inline const QString PID = QStringLiteral("pid");
inline const QString ROLE = QStringLiteral("role");
inline const QString OWNER = QStringLiteral("owner");

}  // namespace zbk::protocol::field
