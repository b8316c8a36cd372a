// Every request the client sends, made by its typed form's encoder and read
// back by the decoder the server uses: the same value comes back, and the
// encoded object names its message type.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <functional>

#include "core/json_util.h"
#include "protocol/competition_requests.h"
#include "protocol/lobby_requests.h"
#include "protocol/match_requests.h"
#include "protocol/messages.h"
#include "protocol/shop_requests.h"
#include "protocol/social_requests.h"
#include "protocol/tournament_requests.h"

using namespace zbk;
using namespace zbk::protocol;

namespace {

// One round trip with the request's own type hidden behind two callables, so that unrelated
// request structs fit in a single vector. The message type stands beside them as a separate
// expectation: the test compares it with what the encoder wrote rather than asking the request for
// it.
struct Case {
  const char* what;
  QString type;
  std::function<QJsonObject()> encode;
  // Decodes the encoded object and compares it with the value encoded.
  std::function<bool(const QJsonObject&)> decodes_back;
};

// R must be copyable and offer to_json(), a static from_json() and operator==. The check is only
// as strong as that operator: a field it does not compare could be lost on the way without a
// failure here.
template <typename R>
Case make_case(const char* what, const QString& type, R value) {
  // Both lambdas capture the value by copy. It is a parameter of make_case, so a reference to it
  // would dangle as soon as the Case is returned, long before the test calls encode.
  return Case{what, type, [value] { return value.to_json(); },
              [value](const QJsonObject& o) { return R::from_json(o) == value; }};
}

// A fully specified move, shared by the round trip and the wire test. Its numbers differ from each
// other and from the -1 that an unset index encodes to, so a dropped or swapped field shows up.
// Changing a value here means changing the expected text in the wire test too.
MoveSpec sample_move() {
  MoveSpec s;
  s.piece = 3;
  s.die = 1;
  s.die2 = 0;
  s.route = Route::LOOP;
  // The flag goes with the type set below it, just as has_value goes with value. The wire test
  // expects this move as kind "MOVE" and dice_value 7, where a default MoveSpec gives an empty
  // kind and 0.
  s.has_type = true;
  s.type = MoveType::MOVE;
  s.has_value = true;
  s.value = 7;
  s.target = QStringLiteral("T12");
  return s;
}

// A request is covered only once it has a row here, since nothing collects the request types by
// itself. Requests with optional parts have several rows, so that both the filled and the bare
// shape make the trip. Values that need more than a plain initializer are prepared first, and the
// rows copy them.
std::vector<Case> cases() {
  const MatchRef m = MatchRef::named(QStringLiteral("M-42"));
  MoveRequest load_move;  // the load tool's: no state hash, no claimed value
  load_move.match = m;
  load_move.piece_id = 2;
  load_move.die_index = 0;
  load_move.route = QStringLiteral("ENTER");
  load_move.kind = QStringLiteral("ENTER");
  load_move.target = QStringLiteral("S0");
  QueueJoinRequest bare_join;  // the match tool's: players and pieces only
  // The fields not set here keep their defaults, so encoder and decoder have to agree on those as
  // well.
  bare_join.players = 4;
  bare_join.pieces = 3;
  const QJsonObject skins{{"dice", "ruby"}, {"piece", "wood"}};
  ClubsRequest club_list = ClubsRequest::of(QStringLiteral("list"));
  // The accent and the trailing space must both come back, so neither side may trim or normalize
  // the filter text.
  club_list.query = QStringLiteral("Águias ");
  ClubsRequest club_detail = ClubsRequest::of(QStringLiteral("detail"));
  // A clubs request whose query is left alone writes no query key, as the "leave" row of the wire
  // test shows. Here an empty text is assigned on purpose of comparison, and the decoded request
  // must still equal this one.
  club_detail.query = QString();
  club_detail.code = QStringLiteral("K7QW2M");
  ClubsRequest club_create = ClubsRequest::of(QStringLiteral("create"));
  club_create.query = QString();
  club_create.name = QStringLiteral(" Os Dados ");
  ClubsRequest club_switch = ClubsRequest::of(QStringLiteral("request"));
  club_switch.query = QStringLiteral("da");
  club_switch.code = QStringLiteral("K7QW2M");
  club_switch.confirm_switch = true;
  ClubsRequest club_kick = ClubsRequest::of(QStringLiteral("kick"));
  club_kick.player_id = QStringLiteral("P7");
  ClubsRequest club_settings = ClubsRequest::of(QStringLiteral("settings"));
  club_settings.is_public = false;
  // Amounts beyond 32 bits survive the trip.
  club_settings.criteria = ClubCriteriaFields{1000000000, 12, 3000000000LL, 0};
  ClubsRequest club_chat = ClubsRequest::of(QStringLiteral("chat"));
  club_chat.text = QStringLiteral("olá a todos");
  // The structs are filled by position, so reordering their members changes what the rows mean.
  // FriendActionRequest and TournamentActionRequest each serve several messages and carry the type
  // in the value, which is why their rows name the constant twice: once as the expectation, once
  // as part of the request. The two chat rows send the content as a text and as the number 4, and
  // a roll without a hash must come back without one, not with an empty text.
  return {
      make_case("roll", msg::ROLL_REQUEST, RollRequest{m, QStringLiteral("ab12")}),
      make_case("roll without a hash", msg::ROLL_REQUEST, RollRequest{m, std::nullopt}),
      make_case("move from the screen", msg::MOVE_REQUEST, MoveRequest::of(m, sample_move(), QStringLiteral("ab12"))),
      make_case("move of any kind and route", msg::MOVE_REQUEST, MoveRequest::of(m, MoveSpec{}, QStringLiteral("h"))),
      make_case("move from the load tool", msg::MOVE_REQUEST, load_move),
      make_case("auto on", msg::AUTO_MODE, AutoModeRequest{m, true}),
      make_case("leave", msg::LEAVE_MATCH, LeaveMatchRequest{m}),
      make_case("report", msg::REPORT, ReportRequest{m, QStringLiteral("cheating"), 2, true}),
      make_case("rematch", msg::REMATCH_REQUEST, RematchRequest{m}),
      make_case("load match start", msg::LOAD_MATCH_START,
                LoadMatchStartRequest{{QStringLiteral("P1"), QStringLiteral("P2")}, 3, 0}),
      make_case("chat text", msg::CHAT,
                ChatRequest{m, QStringLiteral("text"), QJsonValue(QStringLiteral("olá")), QStringLiteral("team"),
                            QStringLiteral("cdn-3"), QStringLiteral("en")}),
      make_case("chat phrase", msg::CHAT,
                ChatRequest{m, QStringLiteral("phrase"), QJsonValue(4), QStringLiteral("all"), QString(),
                            QStringLiteral("pt")}),
      make_case("gift", msg::GIFT, GiftRequest{m, 2, QStringLiteral("rose"), QStringLiteral("cdn-3")}),
      make_case("spectators", msg::SPECTATORS_REQUEST, SpectatorsRequest{m}),
      make_case("spectators off", msg::SPECTATORS_TOGGLE, SpectatorsToggleRequest{m, false}),
      make_case("watch leave", msg::WATCH_LEAVE, WatchLeaveRequest{m}),
      make_case("queue join", msg::QUEUE_JOIN,
                QueueJoinRequest{4, 3, true, QStringLiteral("ranked"), 500, QStringLiteral("classic"), skins}),
      make_case("queue join, players and pieces only", msg::QUEUE_JOIN, bare_join),
      make_case("queue leave", msg::QUEUE_LEAVE, QueueLeaveRequest{}),
      make_case("queue leave for the computer", msg::QUEUE_LEAVE, QueueLeaveRequest{QStringLiteral("ai")}),
      make_case("table counts", msg::TABLE_COUNTS, TableCountsRequest{4, 3, true}),
      make_case("room create", msg::ROOM_CREATE, RoomCreateRequest{4, true, 3, false, 1000, skins}),
      make_case("room join", msg::ROOM_JOIN, RoomJoinRequest{QStringLiteral("ABCDE"), skins}),
      make_case("room rules", msg::ROOM_RULES, RoomRulesRequest{4, false, 3, true}),
      make_case("room rules, nothing changed", msg::ROOM_RULES, RoomRulesRequest{}),
      make_case("room start", msg::ROOM_START, RoomStartRequest{QStringLiteral("ABCDE")}),
      make_case("room leave", msg::ROOM_LEAVE, RoomLeaveRequest{QStringLiteral("ABCDE")}),
      make_case("room leave, own room", msg::ROOM_LEAVE, RoomLeaveRequest{}),
      make_case("room resume", msg::ROOM_RESUME, RoomResumeRequest{}),
      make_case("room invite reply", msg::ROOM_INVITE_REPLY,
                RoomInviteReplyRequest{QStringLiteral("ABCDE"), QStringLiteral("P7"), false, true}),
      make_case("friends list", msg::FRIENDS_LIST, FriendsListRequest{}),
      make_case("friend request", msg::FRIEND_REQUEST, FriendActionRequest{msg::FRIEND_REQUEST, QStringLiteral("P2")}),
      make_case("friend accept", msg::FRIEND_ACCEPT, FriendActionRequest{msg::FRIEND_ACCEPT, QStringLiteral("P2")}),
      make_case("friend decline", msg::FRIEND_DECLINE, FriendActionRequest{msg::FRIEND_DECLINE, QStringLiteral("P2")}),
      make_case("player info", msg::PLAYER_INFO, PlayerInfoRequest{QStringLiteral("ZB-42")}),
      make_case("watch join", msg::WATCH_JOIN, WatchJoinRequest{QStringLiteral("P9")}),
      make_case("referral status", msg::REFERRAL_STATUS, ReferralStatusRequest{}),
      make_case("acquisition code", msg::ACQUISITION_CODE, AcquisitionCodeRequest{QStringLiteral("ABCD12")}),
      make_case("social visit", msg::SOCIAL_VISIT, SocialVisitRequest{QStringLiteral("tiktok")}),
      make_case("gift code", msg::GIFT_CODE, GiftCodeRequest{QStringLiteral("ABC12")}),
      make_case("competitive profile", msg::COMPETITIVE_PROFILE, CompetitiveProfileRequest{}),
      make_case("confirm country", msg::CONFIRM_COUNTRY, ConfirmCountryRequest{QStringLiteral("PT")}),
      make_case("tutorial done", msg::TUTORIAL_DONE, TutorialDoneRequest{}),
      make_case("tester feedback", msg::TESTER_FEEDBACK,
                TesterFeedbackRequest{QStringLiteral("Bom jogo"), QStringLiteral("1.2.0"), QStringLiteral("Pixel 7")}),
      make_case("account delete", msg::ACCOUNT_DELETE, AccountDeleteRequest{QStringLiteral("APAGAR")}),
      make_case("inventory", msg::INVENTORY_REQUEST, InventoryRequest{}),
      make_case("buy item", msg::BUY_ITEM, BuyItemRequest{QStringLiteral("dice_ruby")}),
      make_case("claim reward", msg::CLAIM_REWARD, ClaimRewardRequest{QStringLiteral("inbox-7")}),
      make_case("buy pass", msg::BUY_PASS, BuyPassRequest{QStringLiteral("summer")}),
      make_case("buy bundle", msg::BUY_BUNDLE, BuyBundleRequest{QStringLiteral("starter")}),
      make_case("live-ops ranking", msg::LIVEOPS_RANKING, LiveOpsRankingRequest{QStringLiteral("summer")}),
      make_case("ad status", msg::AD_STATUS, AdStatusRequest{}),
      make_case("ad start", msg::AD_START, AdStartRequest{}),
      make_case("ad reward", msg::AD_REWARD, AdRewardRequest{QStringLiteral("t-1")}),
      make_case("weekly ranking", msg::WEEKLY_RANKING, WeeklyRankingRequest{QStringLiteral("friends")}),
      make_case("leaderboard, first page", msg::LEADERBOARD, LeaderboardRequest{QStringLiteral("global"), QString()}),
      make_case("leaderboard, later page", msg::LEADERBOARD,
                LeaderboardRequest{QStringLiteral("country"), QStringLiteral("c:1500:P9")}),
      make_case("clubs list with a filter", msg::CLUBS, club_list),
      make_case("clubs list from the club home", msg::CLUBS, ClubsRequest::of(QStringLiteral("list"))),
      make_case("club detail", msg::CLUBS, club_detail),
      make_case("club create", msg::CLUBS, club_create),
      make_case("club request switching clubs", msg::CLUBS, club_switch),
      make_case("club kick", msg::CLUBS, club_kick),
      make_case("club settings", msg::CLUBS, club_settings),
      make_case("club chat", msg::CLUBS, club_chat),
      make_case("tournament list", msg::TOURNAMENT_LIST, TournamentListRequest{}),
      make_case("tournament create", msg::TOURNAMENT_CREATE,
                TournamentCreateRequest{QStringLiteral("Taça GRANDE"), 32, true, false}),
      make_case("tournament create, unnamed", msg::TOURNAMENT_CREATE, TournamentCreateRequest{}),
      make_case("tournament join by code", msg::TOURNAMENT_JOIN_CODE,
                TournamentJoinCodeRequest{QStringLiteral("abc234")}),
      make_case("tournament watch", msg::TOURNAMENT_WATCH,
                TournamentWatchRequest{QStringLiteral("T-9"), QStringLiteral("R2T1")}),
      make_case("tournament get", msg::TOURNAMENT_GET,
                TournamentActionRequest{msg::TOURNAMENT_GET, QStringLiteral("T-9")}),
      make_case("tournament unsubscribe", msg::TOURNAMENT_UNSUBSCRIBE,
                TournamentActionRequest{msg::TOURNAMENT_UNSUBSCRIBE, QStringLiteral("T-9")}),
      make_case("tournament register", msg::TOURNAMENT_REGISTER,
                TournamentActionRequest{msg::TOURNAMENT_REGISTER, QStringLiteral("T-9")}),
      make_case("tournament unregister", msg::TOURNAMENT_UNREGISTER,
                TournamentActionRequest{msg::TOURNAMENT_UNREGISTER, QStringLiteral("T-9")}),
      make_case("tournament start", msg::TOURNAMENT_START,
                TournamentActionRequest{msg::TOURNAMENT_START, QStringLiteral("T-9")}),
      make_case("tournament cancel", msg::TOURNAMENT_CANCEL,
                TournamentActionRequest{msg::TOURNAMENT_CANCEL, QStringLiteral("T-9")}),
      make_case("tournament checkin", msg::TOURNAMENT_CHECKIN,
                TournamentActionRequest{msg::TOURNAMENT_CHECKIN, QStringLiteral("T-9")}),
      make_case("tournament ready", msg::TOURNAMENT_READY,
                TournamentActionRequest{msg::TOURNAMENT_READY, QStringLiteral("T-9")}),
  };
}

}  // namespace

// Two independent checks per row: the type check would still fail if an encoder wrote another
// message's type and its decoder ignored that, a mistake the value comparison alone could miss.
TEST(RequestRoundTrip, EveryRequestTheClientEncodesDecodesToTheSameValue) {
  for (const Case& c : cases()) {
    // Encoded once and kept, so the object printed on failure is the very one that was decoded.
    const QJsonObject o = c.encode();
    // A missing type key reads as an empty text here, so it fails as an ordinary mismatch.
    EXPECT_EQ(o.value(field::TYPE).toString(), c.type) << c.what;
    // decodes_back answers only yes or no, so the message adds the encoded JSON to show which
    // field went wrong.
    EXPECT_TRUE(c.decodes_back(o)) << c.what << ": " << json::compact(o).toStdString();
  }
}

// The encoders write what the client has always sent, value and type alike.
TEST(RequestRoundTrip, TheEncodersWriteTheWireAsTheClientSentIt) {
  const MatchRef m = MatchRef::named(QStringLiteral("M1"));
  // Left at its defaults, this spec shows what an open move looks like on the wire: -1 for the
  // piece and both dice, empty texts for route, kind and target, and 0 for the claimed value.
  MoveSpec any;
  ClubsRequest filtered_list;  // no action given: a list
  filtered_list.query = QStringLiteral("ab");
  ClubsRequest settings = ClubsRequest::of(QStringLiteral("settings"));
  settings.is_public = true;
  // Filled by position: the 500 comes out as coins and the 3 as wins. The two zeros are written
  // too, not left out.
  settings.criteria = ClubCriteriaFields{500, 0, 0, 3};
  // Unlike Case, this holds an object that is already encoded, because nothing is decoded in this
  // test.
  struct Wire {
    QJsonObject encoded;
    const char* text;
  };
  // QJsonObject keeps its keys sorted, so the expected texts list them alphabetically at each
  // level, whatever order the encoder inserts them in; a new row must do the same. The rows also
  // fix which keys may be missing. A report writes its -1 and false, and a leaderboard its empty
  // cursor, but a queue leave without a mode sends the type alone and a clubs request leaves out
  // the parts that were not set. Long texts are adjacent literals that the compiler joins.
  const std::vector<Wire> wires = {
      {RollRequest{m, QStringLiteral("h")}.to_json(), R"({"match_id":"M1","state_hash":"h","type":"roll_request"})"},
      {MoveRequest::of(m, sample_move(), QStringLiteral("h")).to_json(),
       R"({"dice_value":7,"die2":0,"die_index":1,"kind":"MOVE","match_id":"M1","piece_id":3,"route":"LOOP",)"
       R"("state_hash":"h","target":"T12","type":"move_request"})"},
      {MoveRequest::of(m, any, QStringLiteral("h")).to_json(),
       R"({"dice_value":0,"die2":-1,"die_index":-1,"kind":"","match_id":"M1","piece_id":-1,"route":"",)"
       R"("state_hash":"h","target":"","type":"move_request"})"},
      {QueueJoinRequest{2, 4, false, QStringLiteral("ranked"), 500, QStringLiteral("classic"), QJsonObject{}}.to_json(),
       R"({"camera_mode":"classic","competition":"ranked","pieces":4,"players":2,"skins":{},"stake":500,)"
       R"("team":false,"type":"queue_join"})"},
      {QueueLeaveRequest{}.to_json(), R"({"type":"queue_leave"})"},
      {RoomRulesRequest{4, false, 3, true}.to_json(),
       R"({"pieces":3,"players":4,"team":false,"type":"room_rules","world_loop":true})"},
      {ReportRequest{m, QStringLiteral("other"), -1, false}.to_json(),
       R"({"leave":false,"match_id":"M1","reason":"other","target_arm":-1,"type":"report"})"},
      {LoadMatchStartRequest{{QStringLiteral("P1")}, 4, 0}.to_json(),
       R"({"entry":0,"pieces":4,"players":["P1"],"type":"load_match_start"})"},
      {LeaderboardRequest{QStringLiteral("global"), QString()}.to_json(),
       R"({"cursor":"","scope":"global","type":"leaderboard"})"},
      {filtered_list.to_json(), R"({"action":"list","query":"ab","type":"clubs"})"},
      {ClubsRequest::of(QStringLiteral("leave")).to_json(), R"({"action":"leave","type":"clubs"})"},
      {settings.to_json(),
       R"({"action":"settings","criteria":{"coins":500,"level":0,"matches":0,"wins":3},"public":true,"type":"clubs"})"},
  };
  // Comparing the whole text catches an extra key, a missing key and a number turned into a text.
  // It also catches a key renamed in encoder and decoder together, which the round trip above
  // would let through.
  for (const Wire& w : wires) EXPECT_EQ(json::compact(w.encoded), QByteArray(w.text));
}

// Fields a host may leave out keep the room's own, also when they come in a
// type the server cannot read.
TEST(RequestRoundTrip, RoomRulesTellAnUnreadableFieldFromAReadOne) {
  // Each field takes a different path: "four" and an empty array cannot be read and stay unset,
  // "3" is read as 3, and 0 is read as false. Unset and false must not be merged, because false
  // changes the room's rule while unset leaves it alone.
  const RoomRulesRequest r =
      RoomRulesRequest::from_json({{"players", "four"}, {"team", QJsonArray{}}, {"pieces", "3"}, {"world_loop", 0}});
  EXPECT_FALSE(r.players.has_value());
  EXPECT_FALSE(r.team.has_value());
  EXPECT_EQ(r.pieces, 3);
  // Compared with false on purpose of value: an EXPECT_FALSE on the optional itself would ask
  // whether it is empty, which is the opposite of what must hold here.
  EXPECT_EQ(r.world_loop, false);
  // A double holds each 32-bit integer exactly, so INT_MIN arrives unchanged and must not be taken
  // for a sign of "unreadable". 1e12 is too large for an int and is clamped to INT_MAX instead of
  // wrapping.
  const RoomRulesRequest extremes = RoomRulesRequest::from_json({{"players", double(INT_MIN)}, {"pieces", 1e12}});
  EXPECT_EQ(extremes.players, INT_MIN) << "a real value equal to one default is still a value";
  EXPECT_EQ(extremes.pieces, INT_MAX);
}

// The stake has three outcomes. Missing and null both leave it unset, a readable number is
// truncated (250.9 gives 250), and anything unreadable becomes -1. This differs from the room
// rules, where an unreadable field counts as not sent: here "lots" must not quietly turn into the
// table's own stake.
TEST(RequestRoundTrip, AQueueStakeOfNullOrNothingTakesTheTablesAndAnUnreadableOneIsRefused) {
  EXPECT_FALSE(QueueJoinRequest::from_json({}).stake.has_value());
  EXPECT_FALSE(QueueJoinRequest::from_json({{"stake", QJsonValue::Null}}).stake.has_value());
  EXPECT_EQ(QueueJoinRequest::from_json({{"stake", "lots"}}).stake, -1) << "never a valid stake";
  EXPECT_EQ(QueueJoinRequest::from_json({{"stake", 250.9}}).stake, 250);
}

// The arm is read more strictly than most numbers in these requests: 2.5 is not cut to 2, and the
// text "2" is not converted, although a report's target_arm accepts it. Both give -1, so an
// unclear target does not end up pointing at some arm.
TEST(RequestRoundTrip, AGiftTargetIsOnlyAWholeNumber) {
  EXPECT_EQ(GiftRequest::from_json({{"to_arm", 2}}).to_arm, 2);
  EXPECT_EQ(GiftRequest::from_json({{"to_arm", 2.5}}).to_arm, -1);
  EXPECT_EQ(GiftRequest::from_json({{"to_arm", "2"}}).to_arm, -1);
  // A channel of the wrong type falls back to "all", just as a missing language falls back to
  // "pt".
  EXPECT_EQ(ChatRequest::from_json({{"channel", 3}}).channel, "all");
  EXPECT_EQ(ChatRequest::from_json({}).language, "pt");
}

// The shop's ids are cut to the lengths the server keeps, never refused; the
// ranking's event id is taken as sent; a non-text id reads as empty.
TEST(RequestRoundTrip, ShopIdsAreCutToWhatTheServerKeeps) {
  // The text must be longer than both limits, or the size checks below could not show a cut. With
  // 300 characters sent, a size equal to the limit means the id was shortened and not emptied.
  const QString long_id(300, QLatin1Char('x'));
  EXPECT_EQ(BuyItemRequest::from_json({{"item_id", long_id}}).item_id.size(), SHOP_ID_CHARS);
  EXPECT_EQ(BuyPassRequest::from_json({{"event_id", long_id}}).event_id.size(), SHOP_ID_CHARS);
  EXPECT_EQ(BuyBundleRequest::from_json({{"bundle_id", long_id}}).bundle_id.size(), SHOP_ID_CHARS);
  // Reward ids have a limit of their own, so this line must not be folded into the shop id checks.
  EXPECT_EQ(ClaimRewardRequest::from_json({{"id", long_id}}).id.size(), REWARD_ID_CHARS);
  // Compared as a whole text rather than by size: all 300 characters have to come back.
  EXPECT_EQ(LiveOpsRankingRequest::from_json({{"event_id", long_id}}).event_id, long_id);
  // The number 12 is not turned into the text "12". A null and an empty QString compare equal, so
  // either one would pass.
  EXPECT_EQ(BuyItemRequest::from_json({{"item_id", 12}}).item_id, QString());
  EXPECT_EQ(json::compact(AdRewardRequest{QStringLiteral("t")}.to_json()),
            QByteArray(R"({"ticket":"t","type":"ad_reward"})"));
}

// The creation request says what the screen sent; a size the server could
// only misread (a fraction, a text) reads as one it never offers, and an
// absent one as the first size.
TEST(RequestRoundTrip, ATournamentSizeIsOnlyAWholeNumber) {
  // The last two flags are easy to swap, as both are bools filled by position: public comes first,
  // then play. The row gives them different values, so a swap would change the text.
  EXPECT_EQ(json::compact(TournamentCreateRequest{QStringLiteral("Copa"), 16, false, true}.to_json()),
            QByteArray(R"({"name":"Copa","play":true,"public":false,"size":16,"type":"tournament_create"})"));
  EXPECT_EQ(TournamentCreateRequest::from_json({}).size, 16);
  // Null counts as not sent and takes the default of 16, not the -1 of an unreadable size.
  EXPECT_EQ(TournamentCreateRequest::from_json({{"size", QJsonValue::Null}}).size, 16);
  // Truncating as the stake does would make 32.5 a 32 and create a tournament of a size nobody
  // asked for.
  EXPECT_EQ(TournamentCreateRequest::from_json({{"size", 32.5}}).size, -1);
  EXPECT_EQ(TournamentCreateRequest::from_json({{"size", "32"}}).size, -1);
  // A whole number, but beyond the range of an int. It becomes -1 here, where the room rules would
  // clamp the same value to INT_MAX.
  EXPECT_EQ(TournamentCreateRequest::from_json({{"size", 1e12}}).size, -1);
  EXPECT_TRUE(TournamentCreateRequest::from_json({}).play) << "the organizer plays unless he says otherwise";
  EXPECT_EQ(json::compact(TournamentWatchRequest{QStringLiteral("T"), QStringLiteral("R1T2")}.to_json()),
            QByteArray(R"({"id":"T","table":"R1T2","type":"tournament_watch"})"));
}
