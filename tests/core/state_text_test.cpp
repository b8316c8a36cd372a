// The state's hand-written text against the compact dictionary form, over
// states of seeded self-play and awkward player texts.
#include <gtest/gtest.h>

#include <random>

#include "core/dice_manager.h"
#include "core/json_util.h"
#include "core/rules_engine.h"

using namespace zbk;

namespace {

// The config's text is made separately and handed to dict_text. The comparison is byte for byte,
// so key order and escaping count as well as values.
void expect_same(const GameState& s, const char* where) {
  const QByteArray config = json::compact(s.config->to_dict());
  ASSERT_EQ(s.dict_text(config), json::compact(s.to_dict())) << where;
}

}  // namespace

TEST(StateText, MatchesTheCompactDictionaryThroughWholeMatches) {
  RulesEngine engine;
  // Shared by all the cases, so the moves of a later case depend on the draws of those before it.
  std::mt19937 pick(7);
  struct Case {
    std::vector<int> arms;
    bool team;
    bool world_loop;
  };
  for (const Case& c : {Case{{0, 2}, false, false}, Case{{0, 1, 2}, false, true}, Case{{0, 1, 2, 3}, true, false},
                        Case{{0, 1, 2, 3}, false, true}}) {
    auto config = std::make_shared<RulesConfig>();
    config->team_mode = c.team;
    config->world_loop_enabled = c.world_loop;
    // The names carry quotes, a backslash, a tab and characters outside ASCII, so escaping is
    // tested inside a whole state too.
    GameState s = GameState::create(config, c.arms, {"Ana", "Zé \"o\" Rui\\", "Łukasz 🎲", "tab\there"});
    s.players[0].skins = QJsonObject{{"dice", "gold"}, {"piece", "p:1"}};
    s.players[0].player_id = "P0123";
    s.players[1].country = "PT";
    RulesEvents ev;
    engine.start_match(s, &ev);
    DiceManager dice(11 + static_cast<int>(c.arms.size()), false);
    expect_same(s, "start");
    // The step limit ends a match that never finishes; the phase check after the loop then fails.
    for (int step = 0; step < 4000 && s.phase != MATCH_OVER; ++step) {
      if (s.phase == AWAIT_ROLL) {
        engine.apply_roll(s, dice.roll(s.roll_size), &ev);
      } else {
        const MoveList moves = engine.legal_moves(s);
        // Also guards the draw below: with no moves, size() - 1 would wrap round to a huge bound.
        ASSERT_FALSE(moves.empty());
        engine.apply_move(s, moves[std::uniform_int_distribution<size_t>(0, moves.size() - 1)(pick)], &ev);
      }
      expect_same(s, "during play");
    }
    EXPECT_EQ(s.phase, MATCH_OVER);
    // Set by hand, since the play above abandons nobody.
    s.players[1].abandoned = true;
    s.players[1].connection = ABANDONED;
    expect_same(s, "end");
  }
}

TEST(StateText, EscapesTextsAsTheCompactFormDoes) {
  for (const QString& t : {QString(), QStringLiteral("plain"), QStringLiteral("a\"b\\c"), QStringLiteral("\n\r\t\b\f"),
                           QString(QChar(0x01)) + QChar(0x1f) + QChar(0x7f), QStringLiteral("ção 🎲 \u2028")}) {
    QByteArray out;
    json::append_compact_string(out, t);
    // The text is wrapped in an array, then the brackets are cut off: ["plain"] has 9 bytes, and
    // the 7 from index 1 are the quoted string.
    const QByteArray expected = json::compact(QJsonArray{t});
    EXPECT_EQ(out, expected.mid(1, expected.size() - 2)) << t.toStdString();
  }
}
