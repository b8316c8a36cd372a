// Match requests decoded once at the server's edge: the conversions the server
// applies to each field, the defaults, and the move a request names.
#include "protocol/match_requests.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include "core/json_util.h"

using namespace zbk;
using namespace zbk::protocol;

// Each row goes through MoveRequest::from_json once and is then compared field by field. The three
// indexes fall back to -1, so a missing index stays distinct from index 0, while the claimed dice
// value falls back to 0. The loop gives no other clue to the failing row, so each check streams
// its what text.
TEST(MatchRequests, MoveFieldsReadNumbersBoolsAndNumericTextsAndFallBackToTheirDefaults) {
  // Rows fill these members by position. Swapping two of the ints still compiles but compares the
  // wrong fields.
  struct Case {
    const char* what;
    QJsonObject msg;
    int piece, die, die2, claimed;
    QString route, kind, target;
  };
  // The rows fix the edges of the conversion: -3.7 becomes -3 and not -4, " 4 " loses its spaces
  // and reads as 4, and true counts as 1. An array holding 1 is not unwrapped, so it gives -1, and
  // "six" gives 0.
  const std::vector<Case> cases = {
      {"nothing sent", {}, -1, -1, -1, 0, "", "", ""},
      {"plain values",
       {{"piece_id", 3},
        {"die_index", 1},
        {"die2", 0},
        {"dice_value", 7},
        {"route", "LOOP"},
        {"kind", "MOVE"},
        {"target", "T12"}},
       3,
       1,
       0,
       7,
       "LOOP",
       "MOVE",
       "T12"},
      {"reals truncate toward zero",
       {{"piece_id", 2.9}, {"die_index", 1.2}, {"dice_value", -3.7}},
       2,
       1,
       -1,
       -3,
       "",
       "",
       ""},
      {"numeric texts and bools count",
       {{"piece_id", " 4 "}, {"die_index", true}, {"die2", "1"}},
       4,
       1,
       1,
       0,
       "",
       "",
       ""},
      {"other types take the default",
       {{"piece_id", QJsonArray{1}},
        {"die_index", QJsonValue::Null},
        {"dice_value", "six"},
        {"route", 1},
        {"kind", false},
        {"target", QJsonObject{}}},
       -1,
       -1,
       -1,
       0,
       "",
       "",
       ""},
  };
  for (const Case& c : cases) {
    const MoveRequest r = MoveRequest::from_json(c.msg);
    EXPECT_EQ(r.piece_id, c.piece) << c.what;
    EXPECT_EQ(r.die_index, c.die) << c.what;
    EXPECT_EQ(r.die2, c.die2) << c.what;
    EXPECT_EQ(r.dice_value, c.claimed) << c.what;
    EXPECT_EQ(r.route, c.route) << c.what;
    EXPECT_EQ(r.kind, c.kind) << c.what;
    EXPECT_EQ(r.target, c.target) << c.what;
  }
}

// A match reference keeps a usable id apart from the value to send back: 5 gives an empty id but
// echoes 5. With nothing sent the echo is an empty text, not null. The hash is optional, so "not
// sent" and "sent but unreadable" remain two cases.
TEST(MatchRequests, TheMatchIsEchoedAsSentAndAStateHashOfAnyTypeCountsAsSent) {
  const RollRequest none = RollRequest::from_json({});
  EXPECT_EQ(none.match.id, "");
  EXPECT_EQ(none.match.echo(), QJsonValue(""));
  EXPECT_FALSE(none.state_hash.has_value());

  // A number names no match, and the refusal gives the number back.
  const RollRequest number = RollRequest::from_json({{"match_id", 5}, {"state_hash", 12}});
  EXPECT_EQ(number.match.id, "");
  EXPECT_EQ(number.match.echo(), QJsonValue(5));
  // This has to be an ASSERT, because the next line dereferences the optional.
  ASSERT_TRUE(number.state_hash.has_value());
  EXPECT_EQ(*number.state_hash, "") << "a hash of another type never equals the server's";

  const MoveRequest named = MoveRequest::from_json({{"match_id", "Mabc"}, {"state_hash", "f00d"}});
  EXPECT_EQ(named.match.id, "Mabc");
  // An optional equals a plain value only when it holds one, so this checks presence as well as
  // content.
  EXPECT_EQ(named.state_hash, QString("f00d"));
}

// An empty route or kind leaves that part of the move open, while a text that names nothing makes
// spec() return no move at all. Names are matched by case: "LOOP" is a route, "loop" is refused.
TEST(MatchRequests, TheSpecNamesTheMoveOnlyWhenRouteAndKindNameSomething) {
  struct Case {
    QString route, kind;
    bool named;
    Route r;
    bool has_type;
    MoveType type;
  };
  const std::vector<Case> cases = {
      {"", "", true, Route::NONE, false, MoveType::MOVE},
      {"LOOP", "", true, Route::LOOP, false, MoveType::MOVE},
      {"ENTER", "ENTER", true, Route::ENTER, true, MoveType::ENTER},
      {"", "RELEASE", true, Route::NONE, true, MoveType::RELEASE},
      {"NOWHERE", "", false, Route::NONE, false, MoveType::MOVE},
      {"", "JUMP", false, Route::NONE, false, MoveType::MOVE},
      {"loop", "", false, Route::NONE, false, MoveType::MOVE},
  };
  for (const Case& c : cases) {
    MoveRequest req;
    req.piece_id = 5;
    req.die_index = 1;
    req.die2 = 0;
    req.route = c.route;
    req.kind = c.kind;
    const std::optional<MoveSpec> spec = req.spec();
    // A mismatch ends the test here, so the checks below cannot dereference an empty spec. Rows
    // that expect no move leave through the continue.
    ASSERT_EQ(spec.has_value(), c.named) << c.route.toStdString() << "/" << c.kind.toStdString();
    if (!spec) continue;
    EXPECT_EQ(spec->piece, 5);
    EXPECT_EQ(spec->die, 1);
    EXPECT_EQ(spec->die2, 0);
    EXPECT_EQ(spec->route, c.r);
    EXPECT_EQ(spec->has_type, c.has_type);
    // Without a kind the type column is only filler, so it is not compared.
    if (c.has_type) {
      EXPECT_EQ(spec->type, c.type);
    }
    EXPECT_FALSE(spec->has_value) << "a claimed value is the host's check, never part of the spec";
  }
}

// The record is built from the request's own texts, not from spec(): "NOWHERE" names no route, yet
// it is kept. A die2 that was not sent is written as -1.
TEST(MatchRequests, TheSpecRecordKeepsTheRequestAsSentAndTheTypeOnlyWhenAKindCame) {
  MoveRequest req = MoveRequest::from_json({{"piece_id", 2}, {"die_index", 0}, {"route", "NOWHERE"}});
  EXPECT_EQ(json::compact(req.spec_record()), R"({"die":0,"die2":-1,"piece":2,"route":"NOWHERE"})");
  req.kind = "MOVE";
  EXPECT_EQ(json::compact(req.spec_record()), R"({"die":0,"die2":-1,"piece":2,"route":"NOWHERE","type":"MOVE"})");
}

TEST(MatchRequests, OtherMatchRequestsTakeTheirDefaults) {
  const ReportRequest report = ReportRequest::from_json({{"match_id", "M1"}});
  EXPECT_EQ(report.reason, "other");
  EXPECT_EQ(report.target_arm, -1);
  EXPECT_FALSE(report.leave);
  const ReportRequest full = ReportRequest::from_json({{"reason", "cheating"}, {"target_arm", "2"}, {"leave", 1}});
  EXPECT_EQ(full.reason, "cheating");
  EXPECT_EQ(full.target_arm, 2);
  EXPECT_TRUE(full.leave);

  EXPECT_FALSE(AutoModeRequest::from_json({}).on);
  EXPECT_TRUE(AutoModeRequest::from_json({{"on", "true"}}).on);

  // A player that is not a text becomes an empty entry instead of being dropped, so "P2" stays at
  // index 2.
  const LoadMatchStartRequest load =
      LoadMatchStartRequest::from_json({{"players", QJsonArray{"P1", 7, "P2"}}, {"entry", -50}});
  EXPECT_EQ(load.players, QStringList({"P1", "", "P2"}));
  EXPECT_EQ(load.pieces, 4);
  EXPECT_EQ(load.entry, 0) << "an entry is never below 0";
}
