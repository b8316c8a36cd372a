/*
 * Fixes the vocabulary both ends of the connection share, plus the one helper that stamps it on an
 * object. A sender passes a constant and its fields to msg::make, as the request structs do in
 * to_json. The constants are inline, so all source files that include the header share one object
 * for each, and a misspelt constant fails to compile where a misspelt literal would not. The texts
 * are the contract: a constant can be renamed within the code, but a changed text is a different
 * type to a peer built with the old one.
 */
#pragma once
// The message types of the wire between the client and the game server, each
// spelled once. Every message is a JSON object whose "type" is one of these;
// the server refuses any other type with "unknown_type".
#include <QJsonObject>
#include <QString>

#include "protocol/keys.h"

namespace zbk::protocol {
// The hello carries it as "v"; the server refuses any other as "client_outdated".
inline constexpr int VERSION = 1;
}  // namespace zbk::protocol

namespace zbk::protocol::msg {

// A message of `type` carrying `fields`.
inline QJsonObject make(const QString& type, QJsonObject fields = {}) {
  // Inserted after the caller's fields, so it wins over a "type" already among them: {"type": "x"}
  // made as "ping" goes out as "ping". A payload therefore cannot use that key for itself, and
  // MoveRequest sends its type of move under field::KIND. `fields` is taken by value, which leaves
  // the caller's own object unchanged.
  fields.insert(field::TYPE, type);
  return fields;
}

// ---- sign-in and connection (both ways) ----
inline const QString HELLO = QStringLiteral("hello");
inline const QString WELCOME = QStringLiteral("welcome");
inline const QString PING = QStringLiteral("ping");
inline const QString PONG = QStringLiteral("pong");
// On Windows the GDI headers define a macro of this same name, so where they are included they
// have to be kept from defining it (NOGDI), or it must be undefined, before this line is reached.
inline const QString ERROR = QStringLiteral("error");
inline const QString VERSION_WARNING = QStringLiteral("version_warning");
inline const QString PROFILE = QStringLiteral("profile");
inline const QString ANALYTICS = QStringLiteral("analytics");
inline const QString ANALYTICS_ACK = QStringLiteral("analytics_ack");
inline const QString TESTER_FEEDBACK = QStringLiteral("tester_feedback");
inline const QString TESTER_FEEDBACK_OK = QStringLiteral("tester_feedback_ok");
inline const QString INVENTORY = QStringLiteral("inventory");
// A type of its own beside "inventory", and InventoryRequest sends it without further fields. Not
// every request is named this way: "ad_status" and "friends_list" have no such suffix.
inline const QString INVENTORY_REQUEST = QStringLiteral("inventory_request");
// ---- shop, claims, tutorial and country ----
inline const QString BUY_ITEM = QStringLiteral("buy_item");
inline const QString PURCHASE_RESULT = QStringLiteral("purchase_result");
// ClaimRewardRequest cuts the id to 200 characters when decoding, while the item id of "buy_item"
// is cut to 40, so the two kinds of id do not share a limit.
inline const QString CLAIM_REWARD = QStringLiteral("claim_reward");
inline const QString REWARD_CLAIMED = QStringLiteral("reward_claimed");
inline const QString CONFIRM_COUNTRY = QStringLiteral("confirm_country");
inline const QString COUNTRY_CONFIRMED = QStringLiteral("country_confirmed");
inline const QString TUTORIAL_DONE = QStringLiteral("tutorial_done");
inline const QString TUTORIAL_REWARD = QStringLiteral("tutorial_reward");
// ---- the growth programme: presence, launch record, codes and referrals ----
inline const QString PRESENCE = QStringLiteral("presence");
inline const QString LAUNCH_INFO = QStringLiteral("launch_info");
inline const QString ACQUISITION_CODE = QStringLiteral("acquisition_code");
inline const QString ACQUISITION_RESULT = QStringLiteral("acquisition_result");
inline const QString SOCIAL_VISIT = QStringLiteral("social_visit");
inline const QString SOCIAL_RESULT = QStringLiteral("social_result");
// Carries its text under field::CODE, the key "acquisition_code" uses too, so only the type tells
// the two requests apart. It is also distinct from "gift", which names a match and a seat.
inline const QString GIFT_CODE = QStringLiteral("gift_code");
inline const QString GIFT_CODE_RESULT = QStringLiteral("gift_code_result");
inline const QString REFERRAL_STATUS = QStringLiteral("referral_status");
// ---- event passes, bundles, rankings and rewarded videos ----
inline const QString BUY_PASS = QStringLiteral("buy_pass");
inline const QString PASS_RESULT = QStringLiteral("pass_result");
inline const QString BUY_BUNDLE = QStringLiteral("buy_bundle");
inline const QString BUNDLE_RESULT = QStringLiteral("bundle_result");
// Sends field::EVENT_ID like "buy_pass", but LiveOpsRankingRequest reads the id whole where
// BuyPassRequest cuts it to SHOP_ID_CHARS.
inline const QString LIVEOPS_RANKING = QStringLiteral("liveops_ranking");
inline const QString AD_STATUS = QStringLiteral("ad_status");
// Has to come before "ad_reward": this request asks for a ticket and carries no fields, and the
// later one hands a ticket back as its only field.
inline const QString AD_START = QStringLiteral("ad_start");
inline const QString AD_TICKET = QStringLiteral("ad_ticket");
inline const QString AD_REWARD = QStringLiteral("ad_reward");
inline const QString AD_RESULT = QStringLiteral("ad_result");
inline const QString FRIENDS_LIST = QStringLiteral("friends_list");
// The request has a confirmation text besides its type, so a bare {"type": "account_delete"} still
// decodes into an AccountDeleteRequest but confirms nothing.
inline const QString ACCOUNT_DELETE = QStringLiteral("account_delete");
inline const QString ACCOUNT_DELETE_OK = QStringLiteral("account_delete_ok");

// ---- match play ----
inline const QString MATCH_START = QStringLiteral("match_start");
inline const QString MATCH_RESUME = QStringLiteral("match_resume");
inline const QString EVENTS = QStringLiteral("events");
inline const QString ROLL_REQUEST = QStringLiteral("roll_request");
// Like "roll_request", this one can carry a hash of the sender's state, and the key is left out
// when there is none. AutoModeRequest and LeaveMatchRequest have no such field.
inline const QString MOVE_REQUEST = QStringLiteral("move_request");
inline const QString AUTO_MODE = QStringLiteral("auto_mode");
inline const QString PLAYER_COSMETICS = QStringLiteral("player_cosmetics");
inline const QString LEAVE_MATCH = QStringLiteral("leave_match");
inline const QString MATCH_CLOSED = QStringLiteral("match_closed");
// Can also take the sender out of the match, through the `leave` flag of ReportRequest, so
// "leave_match" is not the only request that asks for it.
inline const QString REPORT = QStringLiteral("report");
inline const QString REPORT_ACK = QStringLiteral("report_ack");
inline const QString MATCH_RESULT = QStringLiteral("match_result");
inline const QString REWARD_GRANTED = QStringLiteral("reward_granted");
inline const QString REMATCH_REQUEST = QStringLiteral("rematch_request");
inline const QString REMATCH_STATUS = QStringLiteral("rematch_status");
inline const QString WATCH_ENDED = QStringLiteral("watch_ended");
// Developer load runs only (a server with "load_test_matches" on).
inline const QString LOAD_MATCH_START = QStringLiteral("load_match_start");

// ---- public queues ----
inline const QString QUEUE_JOIN = QStringLiteral("queue_join");
inline const QString QUEUE_LEAVE = QStringLiteral("queue_leave");
// One of several pairs whose names nearly match, here with QUEUE_LEAVE. Both constants are
// QStrings, so the compiler accepts either in place of the other.
inline const QString QUEUE_LEFT = QStringLiteral("queue_left");
inline const QString QUEUE_STATUS = QStringLiteral("queue_status");
inline const QString QUEUE_TIMEOUT = QStringLiteral("queue_timeout");
inline const QString MATCH_COUNTDOWN = QStringLiteral("match_countdown");
inline const QString MATCH_COUNTDOWN_CANCEL = QStringLiteral("match_countdown_cancel");
inline const QString TABLE_COUNTS = QStringLiteral("table_counts");

// ---- ratings, seasons and leaderboards ----
inline const QString LEADERBOARD = QStringLiteral("leaderboard");
// CompetitiveProfileRequest sends the type alone, so the message itself cannot name a player.
inline const QString COMPETITIVE_PROFILE = QStringLiteral("competitive_profile");
inline const QString SEASON_HISTORY = QStringLiteral("season_history");
inline const QString COMPETITIVE_RESULT = QStringLiteral("competitive_result");

// ---- private rooms ----
inline const QString ROOM_CREATE = QStringLiteral("room_create");
inline const QString ROOM_JOIN = QStringLiteral("room_join");
inline const QString ROOM_LEAVE = QStringLiteral("room_leave");
inline const QString ROOM_RULES = QStringLiteral("room_rules");
// Separate from "chat", whose ChatRequest writes a match id along with the line.
inline const QString ROOM_CHAT = QStringLiteral("room_chat");
inline const QString ROOM_START = QStringLiteral("room_start");
inline const QString ROOM_RESUME = QStringLiteral("room_resume");
inline const QString ROOM_UPDATE = QStringLiteral("room_update");
inline const QString ROOM_CLOSED = QStringLiteral("room_closed");
inline const QString ROOM_NONE = QStringLiteral("room_none");

// ---- table social: chat, gifts, friends, player cards, watching ----
inline const QString CHAT = QStringLiteral("chat");
inline const QString CHAT_ERROR = QStringLiteral("chat_error");
inline const QString GIFT = QStringLiteral("gift");
inline const QString GIFT_ERROR = QStringLiteral("gift_error");
// FriendActionRequest stores its type as data, so one struct can carry several types whose only
// field is a player id. What a client receives about someone's request has its own type,
// "friend_request_received".
inline const QString FRIEND_REQUEST = QStringLiteral("friend_request");
inline const QString FRIEND_ACCEPT = QStringLiteral("friend_accept");
inline const QString FRIEND_DECLINE = QStringLiteral("friend_decline");
inline const QString FRIEND_INVITE = QStringLiteral("friend_invite");
inline const QString FRIEND_INVITE_SENT = QStringLiteral("friend_invite_sent");
inline const QString FRIEND_REQUEST_RECEIVED = QStringLiteral("friend_request_received");
inline const QString FRIENDS_CHANGED = QStringLiteral("friends_changed");
inline const QString PLAYER_INFO = QStringLiteral("player_info");
inline const QString SPECTATORS = QStringLiteral("spectators");
// Names the match being asked about. "spectators" is a different type, so swapping the two
// constants compiles but sends another message.
inline const QString SPECTATORS_REQUEST = QStringLiteral("spectators_request");
inline const QString SPECTATORS_TOGGLE = QStringLiteral("spectators_toggle");
// Joining and leaving are addressed differently: this request carries a player id, while
// "watch_leave" carries a match id. A sender can thus start watching without knowing the match.
inline const QString WATCH_JOIN = QStringLiteral("watch_join");
inline const QString WATCH_LEAVE = QStringLiteral("watch_leave");
inline const QString WATCH_START = QStringLiteral("watch_start");
inline const QString WATCH_RESUME = QStringLiteral("watch_resume");

// ---- room invitations by public number ----
inline const QString ROOM_INVITE = QStringLiteral("room_invite");
inline const QString ROOM_INVITE_REPLY = QStringLiteral("room_invite_reply");
inline const QString ROOM_INVITE_STATUS = QStringLiteral("room_invite_status");

// ---- weekly ranking and clubs ----
inline const QString WEEKLY_RANKING = QStringLiteral("weekly_ranking");
inline const QString CLUBS = QStringLiteral("clubs");
inline const QString CLUB_CHAT = QStringLiteral("club_chat");
inline const QString CLUB_FEED = QStringLiteral("club_feed");
inline const QString CLUB_REQUEST = QStringLiteral("club_request");
inline const QString CLUB_APPROVED = QStringLiteral("club_approved");

// ---- tournaments ----
inline const QString TOURNAMENT_LIST = QStringLiteral("tournament_list");
inline const QString TOURNAMENT_CREATE = QStringLiteral("tournament_create");
inline const QString TOURNAMENT_JOIN_CODE = QStringLiteral("tournament_join_code");
inline const QString TOURNAMENT_GET = QStringLiteral("tournament_get");
inline const QString TOURNAMENT_UNSUBSCRIBE = QStringLiteral("tournament_unsubscribe");
inline const QString TOURNAMENT_REGISTER = QStringLiteral("tournament_register");
inline const QString TOURNAMENT_UNREGISTER = QStringLiteral("tournament_unregister");
inline const QString TOURNAMENT_EDIT = QStringLiteral("tournament_edit");
inline const QString TOURNAMENT_START = QStringLiteral("tournament_start");
inline const QString TOURNAMENT_CANCEL = QStringLiteral("tournament_cancel");
// Spelled "checkin" as one word, as in "tournament_checkin_open"; "tournament_check_in" would be
// an unknown type.
inline const QString TOURNAMENT_CHECKIN = QStringLiteral("tournament_checkin");
inline const QString TOURNAMENT_READY = QStringLiteral("tournament_ready");
inline const QString TOURNAMENT_WATCH = QStringLiteral("tournament_watch");
inline const QString TOURNAMENT_CREATED = QStringLiteral("tournament_created");
inline const QString TOURNAMENT_UPDATE = QStringLiteral("tournament_update");
inline const QString TOURNAMENT_CHECKIN_OPEN = QStringLiteral("tournament_checkin_open");
inline const QString TOURNAMENT_COUNTDOWN = QStringLiteral("tournament_countdown");
inline const QString TOURNAMENT_TABLE_STARTED = QStringLiteral("tournament_table_started");
inline const QString TOURNAMENT_YOUR_TABLE = QStringLiteral("tournament_your_table");
inline const QString TOURNAMENT_QUALIFIED = QStringLiteral("tournament_qualified");
inline const QString TOURNAMENT_ELIMINATED = QStringLiteral("tournament_eliminated");
// British spelling with a double l, and a separate type from "tournament_cancel", which is not
// merely its shorter form.
inline const QString TOURNAMENT_CANCELLED = QStringLiteral("tournament_cancelled");
inline const QString TOURNAMENT_FINISHED = QStringLiteral("tournament_finished");

// ---- made by the client's connection for the rest of the client ----
inline const QString FAIR_PLAY_NOTICE = QStringLiteral("fair_play_notice");
// Shares the namespace with the wire types, so its text must differ from theirs too; otherwise
// code that picks a handler by type could not tell them apart.
inline const QString COUNTRY_REQUIRED = QStringLiteral("country_required");

}  // namespace zbk::protocol::msg
