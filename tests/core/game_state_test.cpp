/*
 * Covers GameState as a value: creation, queries, the dictionary form with its validation, and the
 * hash over a canonical text. busy_state supplies one well-filled position that the query,
 * dictionary and hash tests share, so changing it also changes a frozen digest. round_trip sends a
 * state through real JSON text, as storage or a network would. Clones share their RulesConfig
 * pointer, so a test that needs different rules in one clone must give it its own copy first.
 */
#include "core/game_state.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <clocale>

#include "core/canonical_json.h"

using namespace zbk;

namespace {
// Each call builds a new configuration, so a test can change its rules without touching another
// state.
std::shared_ptr<RulesConfig> rules(int pieces = 4, bool teams = false) {
  auto c = std::make_shared<RulesConfig>();
  c->pieces_per_player = pieces;
  c->team_mode = teams;
  return c;
}

GameState round_trip(const GameState& s) {
  // Going through text matters because JSON has a single number type, so integers must survive
  // being parsed back as general numbers.
  const QByteArray text = QJsonDocument(s.to_dict()).toJson(QJsonDocument::Compact);
  QString err;
  auto back = GameState::from_dict(QJsonDocument::fromJson(text).object(), &err);
  EXPECT_TRUE(back.has_value()) << err.toStdString();
  // A failed load is reported above and yields an empty state, so the calling test goes on to fail
  // instead of reading an empty optional.
  return back ? *back : GameState();
}

// A mid-match state touching every field of the dictionary form.
GameState busy_state() {
  // The name holds an accent and quotes so that encoding and escaping are exercised wherever this
  // state is written out.
  GameState s = GameState::create(rules(), {0, 1, 2, 3}, {QStringLiteral("Jo\u00e3o \"JJ\""), "Ana", "Rui", "Eva"},
                                  {false, true, true, false});
  s.phase = AWAIT_MOVE;
  s.current = 2;
  s.turn_number = 17;
  s.players[0].player_id = "P0123456789abcdef0123456789abcdef";
  s.players[0].country = "PT";
  s.players[1].rank = 1;
  s.piece(0)->state = ACTIVE;
  // Progress keeps counting over laps: 93 is one lap of 80 plus 13, which puts piece 0 on T13.
  s.piece(0)->progress = 93;
  s.piece(0)->world_laps = 1;
  s.piece(0)->arrived = 41;
  s.piece(1)->state = HOME_PATH;
  s.piece(1)->progress = 78;
  s.piece(1)->home_index = 3;
  // Piece 5 belongs to arm 1; a prisoner needs a captor, and it must be another arm.
  s.piece(5)->state = PRISONER;
  s.piece(5)->captor = 3;
  s.piece(9)->state = FINISHED;
  s.piece(9)->home_index = 10;
  // The flags after the value are used, bonus and forfeit. A bonus die may exceed six, which is
  // why 20 is valid here.
  s.dice = {{6, true, false, false}, {3, false, false, false}, {20, false, true, false}, {5, true, false, true}};
  s.roll_size = 1;
  s.roll_is_double = true;
  s.pending_rerolls = {1, 2};
  s.bonus_chain = 2;
  s.placements = {1};
  s.winner_arm = 1;
  s.entered_arms = {0, 1, 2};
  s.passed_starts = {3};
  return s;
}
}  // namespace

TEST(GameStateCreate, SeatsInArmOrderWithNamesByGivenPosition) {
  // Arms are given out of order on purpose: seats are sorted by arm, but each name stays with the
  // arm it was given for, so arm 0 gets "N2".
  GameState s = GameState::create(rules(), {2, 0}, {"N1", "N2"});
  ASSERT_EQ(s.players.size(), 2u);
  EXPECT_EQ(s.players[0].arm, 0);
  EXPECT_EQ(s.players[0].name, "N2");
  EXPECT_EQ(s.players[1].name, "N1");
  std::vector<int> ids;
  for (const PieceData& p : s.pieces) ids.push_back(p.id);
  // Ids are four times the arm plus the piece's index, so an empty seat leaves a gap, here 4 to 7.
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 2, 3, 8, 9, 10, 11}));
  EXPECT_EQ(s.phase, WAITING);

  GameState unnamed = GameState::create(rules(), {0, 2});
  EXPECT_EQ(unnamed.players[0].name, "Jogador 1");
  // Default names count from the arm and not the seat, so arm 2 in the second seat becomes
  // "Jogador 3".
  EXPECT_EQ(unnamed.players[1].name, "Jogador 3");

  GameState three = GameState::create(rules(3), {1, 3});
  std::vector<int> arm1;
  for (const PieceData* p : three.pieces_of(1)) arm1.push_back(p->id);
  // Arm 1 still starts at id 4 with three pieces each; id 7 simply does not exist.
  EXPECT_EQ(arm1, (std::vector<int>{4, 5, 6}));

  // The configuration object is used, not copied, and clones share it.
  auto cfg = rules();
  GameState shared = GameState::create(cfg, {0, 1});
  EXPECT_EQ(shared.config.get(), cfg.get());
  EXPECT_EQ(shared.clone().config.get(), cfg.get());
}

TEST(GameStateQueries, SeatsPiecesAndPlaces) {
  GameState s = GameState::create(rules(), {0, 2});
  // current is a seat index, not an arm: seat 1 of the arms {0, 2} is arm 2.
  s.current = 1;
  EXPECT_EQ(s.current_arm(), 2);
  EXPECT_EQ(s.seat_of_arm(2), 1);
  EXPECT_EQ(s.seat_of_arm(1), -1);
  EXPECT_EQ(s.player_by_arm(3), nullptr);
  EXPECT_EQ(s.piece(4), nullptr);
  // One past the last seat is tolerated: the queries answer with null or -1.
  s.current = 2;
  EXPECT_EQ(s.current_player(), nullptr);
  EXPECT_EQ(s.current_arm(), -1);
  EXPECT_EQ(s.moving_arm(), -1);

  GameState b = busy_state();
  EXPECT_EQ(b.location_key(*b.piece(5)), "PRISON3");
  EXPECT_EQ(b.location_key(*b.piece(9)), "H2_10");
  EXPECT_EQ(b.location_key(*b.piece(1)), "H0_3");
  // Arm 0 starts on T0, so progress 93 wraps to 93-80 = 13.
  EXPECT_EQ(b.location_key(*b.piece(0)), "T13");
  EXPECT_EQ(b.location_key(*b.piece(12)), "OUT3");
  EXPECT_EQ(b.global_of(*b.piece(0)), 13);
  // A piece on the home path has left the ring and has no ring cell, whatever progress it still
  // stores.
  EXPECT_EQ(b.global_of(*b.piece(1)), -1);
  EXPECT_EQ(b.pieces_at_global(13).size(), 1);
  // The extra argument 0 leaves out piece 0, the only one on that cell.
  EXPECT_EQ(b.pieces_at_global(13, 0).size(), 0);
  EXPECT_EQ(b.pieces_at_home(0, 3).size(), 1);
  EXPECT_EQ(b.prisoners_held_by(3).size(), 1);
  EXPECT_EQ(b.pieces_in_state(2, FINISHED).size(), 1);
  EXPECT_EQ(b.finished_count(2), 1);
  EXPECT_FALSE(b.all_finished(2));
  // These are positions in the dice list, not values: dice 0 and 3 are used, so 1 and 2 remain.
  EXPECT_EQ(b.unused_dice(), (std::vector<int>{1, 2}));
}

TEST(GameStateQueries, TeamsOnlyWithFourSeats) {
  struct Case {
    std::vector<int> arms;
    bool teams;
    bool team_match;
  };
  // Teams need both the rule switch and all four seats. Arms facing each other pair up, 0 with 2
  // and 1 with 3, so arm 3 is in team 1.
  const Case cases[] = {
      {{0, 2}, true, false}, {{0, 1, 2}, true, false}, {{0, 1, 2, 3}, true, true}, {{0, 1, 2, 3}, false, false}};
  for (const Case& c : cases) {
    GameState s = GameState::create(rules(4, c.teams), c.arms);
    EXPECT_EQ(s.is_team_match(), c.team_match);
    EXPECT_EQ(s.same_team(0, 2), c.team_match);
    EXPECT_EQ(s.partner_of(0), c.team_match ? 2 : -1);
    EXPECT_EQ(s.team_of(3), c.team_match ? 1 : -1);
    // An arm counts as its own team even when the match has none.
    EXPECT_TRUE(s.same_team(1, 1));
  }
}

TEST(GameStateQueries, FinishedTeamPlayerMovesForPartner) {
  GameState s = GameState::create(rules(2, true), {0, 1, 2, 3});
  for (PieceData* p : s.pieces_of(0)) p->state = FINISHED;
  s.current = 0;
  EXPECT_TRUE(s.helps_partner(0));
  // The turn still belongs to arm 0 while the pieces that move are arm 2's, so code must choose
  // between current_arm and moving_arm with care.
  EXPECT_EQ(s.current_arm(), 0);
  EXPECT_EQ(s.moving_arm(), 2);
  EXPECT_TRUE(s.is_in_play(s.players[0]));

  s.players[2].abandoned = true;  // nobody left to help
  EXPECT_FALSE(s.helps_partner(0));
  EXPECT_FALSE(s.is_in_play(s.players[0]));
  // With nobody to help, the moving arm falls back to the arm whose turn it is.
  EXPECT_EQ(s.moving_arm(), 0);
  s.players[2].abandoned = false;

  s.config->team_finished_helps_partner = false;
  EXPECT_FALSE(s.is_in_play(s.players[0]));
  s.config->team_finished_helps_partner = true;
  // A rank takes a player out of play even though that player's pieces are unfinished.
  s.players[1].rank = 2;
  EXPECT_FALSE(s.is_in_play(s.players[1]));
}

TEST(GameStateQueries, DoubleEntryDue) {
  GameState s = GameState::create(rules(), {0, 1});
  EXPECT_TRUE(s.double_entry_due(0));
  // The double entry needs four things at once: the arm has not passed its chance, has not entered
  // before, has its pieces all in the base, and the rule is on. The lines below break them one at
  // a time.
  s.passed_starts = {0};
  EXPECT_FALSE(s.double_entry_due(0));
  s.entered_arms = {1};
  EXPECT_FALSE(s.double_entry_due(1));
  s.piece(0)->state = PRISONER;  // not every piece in the base any more
  // Cleared so that the prisoner alone explains the refusal.
  s.passed_starts.clear();
  EXPECT_FALSE(s.double_entry_due(0));
  s.piece(0)->state = OUTSIDE;
  s.config->first_six_double_entry = false;
  EXPECT_FALSE(s.double_entry_due(0));
}

TEST(GameStateDict, RoundTripKeepsEverything) {
  GameState s = busy_state();
  // Skins, connection, timeouts and avatar are not part of the hash, so the dictionary comparison
  // below is what proves they survive.
  s.players[2].skins = QJsonObject{{"piece", "p1"}};
  s.players[3].connection = RECONNECTING;
  s.players[3].timeouts = 2;
  s.players[3].avatar = 7;
  const GameState back = round_trip(s);
  EXPECT_EQ(back.to_dict(), s.to_dict());
  EXPECT_EQ(back.state_hash(), s.state_hash());
  EXPECT_EQ(back.piece(9)->home_index, 10);
  EXPECT_EQ(back.players[0].name, s.players[0].name);
}

TEST(GameStateDict, OptionalKeysDefaultAndDieFlagsDropWhenFalse) {
  QJsonObject d = busy_state().to_dict();
  QJsonArray players = d.value("players").toArray();
  QJsonObject p0 = players[0].toObject();
  // Dictionaries without these keys must still load, with defaults in their place.
  for (const char* k : {"player_id", "country", "avatar", "connection", "timeouts"}) p0.remove(k);
  // Skins of the wrong type become an empty map instead of refusing the whole state.
  p0.insert("skins", "not a map");
  players[0] = p0;
  QJsonObject p1 = players[1].toObject();
  // Skin entries are filtered one by one: the unknown slot and the badly formed id go, the valid
  // entry stays.
  p1.insert("skins", QJsonObject{{"dice", "d1"}, {"junk", "x"}, {"board", "bad id!"}});
  // Qt's JSON containers are values, so a changed item must be written back into its array and the
  // array into the dictionary.
  players[1] = p1;
  d.insert("players", players);
  QJsonArray pieces = d.value("pieces").toArray();
  QJsonObject pc = pieces[0].toObject();
  pc.remove("arrived");
  pieces[0] = pc;
  d.insert("pieces", pieces);
  // A whole number written as 4.0 counts as an integer, 0 reads as false, and an unknown key is
  // ignored.
  d.insert("dice", QJsonArray{QJsonObject{{"value", 4.0}, {"used", 0}, {"bonus", false}, {"extra", 1}}});
  d.remove("entered_arms");
  d.remove("passed_starts");

  QString err;
  auto s = GameState::from_dict(d, &err);
  ASSERT_TRUE(s) << err.toStdString();
  EXPECT_EQ(s->players[0].player_id, "");
  EXPECT_EQ(s->players[0].connection, CONNECTED);
  EXPECT_TRUE(s->players[0].skins.isEmpty());
  EXPECT_EQ(s->players[1].skins, (QJsonObject{{"dice", "d1"}}));
  EXPECT_EQ(s->piece(0)->arrived, 0);
  EXPECT_TRUE(s->entered_arms.empty());
  ASSERT_EQ(s->dice.size(), 1u);
  EXPECT_EQ(s->dice[0].value, 4);
  // A false bonus or forfeit flag is left out when writing, while used is written either way.
  EXPECT_EQ(s->dice[0].to_dict(), (QJsonObject{{"value", 4}, {"used", false}}));
}

TEST(GameStateDict, RefusesOutOfRangeDictionaries) {
  const QJsonObject good = busy_state().to_dict();
  // The base dictionary must load, otherwise each refusal below could come from a flaw in it and
  // not from the changed key.
  ASSERT_TRUE(GameState::from_dict(good));
  // Returns a copy of the good dictionary with one value changed. A path is either one top-level
  // key or a list, an index and a key, such as players, 1, arm.
  auto with = [&](const QStringList& path, const QJsonValue& v) {
    QJsonObject d = good;
    if (path.size() == 1) {
      if (v.isUndefined())
        d.remove(path[0]);
      else
        d.insert(path[0], v);
      return d;
    }
    QJsonArray list = d.value(path[0]).toArray();
    QJsonObject item = list[path[1].toInt()].toObject();
    if (v.isUndefined())
      item.remove(path[2]);
    else
      item.insert(path[2], v);
    list[path[1].toInt()] = item;
    d.insert(path[0], list);
    return d;
  };
  struct Case {
    QStringList path;
    QJsonValue v;
  };
  // Each row breaks one rule. With four seats current runs from 0 to 3, so 4 and -1 both fail.
  // Piece 5 belongs to arm 1, so captor 1 would be its own arm. A plain die stops at 6, so 7 is
  // refused although a bonus die may show 20. Text is not converted, so progress "9" fails. A
  // default QJsonValue is JSON null, so those rows keep the key but give it no usable value.
  const Case cases[] = {
      {{"current"}, 4},
      {{"current"}, -1},
      {{"current"}, QJsonValue()},
      {{"phase"}, 4},
      {{"config"}, QJsonValue()},
      {{"config"}, QJsonObject{{"pieces_per_player", 5}}},
      {{"config"}, QJsonObject{{"capture_bonus_steps", 1e9}}},
      {{"config"}, QJsonObject{{"double_six_policy", 2}}},
      {{"players"}, "x"},
      {{"players", "1", "arm"}, 0},  // duplicate arm / not ascending
      {{"players", "0", "arm"}, 4},
      {{"players", "0", "name"}, 3},
      {{"players", "0", "rank"}, 9},
      {{"players", "0", "connection"}, 7},
      {{"players", "0", "is_bot"}, QJsonValue()},
      {{"pieces", "0", "id"}, 1},
      {{"pieces", "0", "owner"}, 1},
      {{"pieces", "1", "home_index"}, 11},
      {{"pieces", "1", "home_index"}, 0},  // on the home path without a home cell
      {{"pieces", "5", "captor"}, -1},
      {{"pieces", "5", "captor"}, 4},
      {{"pieces", "5", "captor"}, 1},  // its own arm
      {{"pieces", "0", "progress"}, -5},
      {{"pieces", "0", "progress"}, 1 << 24},
      {{"pieces", "0", "state"}, 5},
      {{"pieces", "0", "progress"}, "9"},
      {{"pieces", "0", "world_laps"}, QJsonValue()},
      {{"dice"}, QJsonArray{QJsonObject{{"value", 7}, {"used", false}}}},
      {{"dice"}, QJsonArray{QJsonObject{{"value", 0}, {"used", false}}}},
      {{"dice"}, QJsonArray{QJsonObject{{"used", false}}}},
      {{"dice"}, QJsonArray{1}},
      {{"roll_size"}, 3},
      {{"pending_rerolls"}, QJsonArray{3}},
      {{"placements"}, QJsonArray{1, 1}},
      {{"placements"}, QJsonArray{5}},
      {{"winner_arm"}, 4},
      {{"entered_arms"}, QJsonArray{-1}},
  };
  for (const Case& c : cases) {
    QString err;
    EXPECT_FALSE(GameState::from_dict(with(c.path, c.v), &err)) << c.path.join('.').toStdString();
    EXPECT_FALSE(err.isEmpty());
  }
  // A seat of a 3-player match whose pieces are missing.
  GameState s = GameState::create(rules(), {0, 1, 2});
  QJsonObject d = s.to_dict();
  QJsonArray pieces = d.value("pieces").toArray();
  // Only piece 11 goes, which leaves arm 2 with three pieces of four; a single gap is enough to
  // refuse the state.
  pieces.removeLast();
  d.insert("pieces", pieces);
  // The error text is optional, so a caller may leave the pointer out.
  EXPECT_FALSE(GameState::from_dict(d));
}

TEST(GameStateHash, IgnoresSeatCosmeticsButNotPlay) {
  const GameState base = busy_state();
  const QString h = base.state_hash();
  EXPECT_EQ(h.size(), 32);
  EXPECT_EQ(h, h.toLower());

  // Connection, timeouts, skins and avatar may differ between two copies of a match without the
  // play differing, so they must not move the hash.
  GameState same = base.clone();
  same.players[1].connection = DISCONNECTED;
  same.players[1].timeouts = 2;
  same.players[1].skins = QJsonObject{{"dice", "gold"}};
  same.players[1].avatar = 11;
  EXPECT_EQ(same.state_hash(), h);

  // Each change below starts from a new clone, so each one alone has to alter the hash.
  GameState arrived = base.clone();
  arrived.piece(0)->arrived += 1;
  EXPECT_NE(arrived.state_hash(), h);
  GameState forfeit = base.clone();
  forfeit.dice[1].forfeit = true;
  EXPECT_NE(forfeit.state_hash(), h);
  GameState name = base.clone();
  name.players[0].name += "x";
  EXPECT_NE(name.state_hash(), h);
  GameState cfg = base.clone();
  // clone() shares the configuration, so writing through it would change base as well; the clone
  // gets its own copy first.
  cfg.config = std::make_shared<RulesConfig>(*base.config);
  cfg.config->turn_time_seconds = 20.5;
  EXPECT_NE(cfg.state_hash(), h);
}

TEST(GameStateHash, CanonicalTextForm) {
  GameState s = GameState::create(rules(1), {0, 1}, {QStringLiteral("A\"\\\n\u00e9\U0001F600"), "B"});
  const QByteArray text = s.hash_text();
  // The names contain no space, so one found here would come from the separators.
  EXPECT_FALSE(text.contains(' '));
  // Keys are written in sorted order, which makes bonus_chain the first and winner_arm the last.
  EXPECT_TRUE(text.startsWith("{\"bonus_chain\":0,\"config\":{\"accumulate_rerolls_before_moving\":true,"));
  // Real settings keep a decimal part even when whole, so 20 is written as 20.0, while integer
  // fields such as winner_arm have none.
  EXPECT_TRUE(text.contains("\"turn_time_seconds\":20.0"));
  EXPECT_TRUE(text.contains("\"reconnect_grace_seconds\":60.0"));
  // Quotes, backslashes and line breaks are escaped, but letters outside ASCII stay as raw UTF-8.
  EXPECT_TRUE(text.contains(QStringLiteral("\"name\":\"A\\\"\\\\\\n\u00e9\U0001F600\"").toUtf8()));
  EXPECT_FALSE(text.contains("avatar"));
  EXPECT_FALSE(text.contains("skins"));
  EXPECT_FALSE(text.contains("connection"));
  EXPECT_FALSE(text.contains("timeouts"));
  EXPECT_TRUE(text.endsWith(",\"winner_arm\":-1}"));
}

// Frozen digests: clients and the server of every release must agree on them.
TEST(GameStateHash, GoldenVectors) {
  GameState fresh = GameState::create(rules(), {0, 2});
  GameState three = GameState::create(rules(3), {1, 2, 3}, {"Zé", QStringLiteral("\u00d8ystein \u4e2d"), "Bot"},
                                      {false, false, true});
  // 0.1 has no exact binary form, so this digest also depends on how reals are turned into text.
  three.config->turn_time_seconds = 0.1;
  GameState busy = busy_state();
  EXPECT_EQ(fresh.state_hash(), "c99f622dc71088cfbf98f087c16b3a15");
  EXPECT_EQ(three.state_hash(), "a42b8b3ec5d3eeff8d13b01eb93a8b0f");
  EXPECT_EQ(busy.state_hash(), "9aca9c47025a97149ab20d2a0ad1f9c3");

  // A comma-decimal locale changes nothing.
  const char* old = std::setlocale(LC_ALL, nullptr);
  // The returned text may be overwritten by the next setlocale call, so it is copied before the
  // locale changes.
  const std::string saved = old ? old : "C";
  ASSERT_TRUE(std::setlocale(LC_ALL, "pt_PT.UTF-8")) << "locales-all is installed by the setup script";
  EXPECT_EQ(three.state_hash(), "a42b8b3ec5d3eeff8d13b01eb93a8b0f");
  EXPECT_EQ(round_trip(busy).state_hash(), "9aca9c47025a97149ab20d2a0ad1f9c3");
  // Qt keeps its own default locale apart from the C library's, so both are tried.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Portugal));
  EXPECT_EQ(three.state_hash(), "a42b8b3ec5d3eeff8d13b01eb93a8b0f");
  // Both locales belong to the whole process and must be put back for the tests that follow.
  QLocale::setDefault(QLocale::c());
  std::setlocale(LC_ALL, saved.c_str());
}

TEST(CanonicalJson, NumberAndStringForms) {
  struct Real {
    double v;
    const char* text;
  };
  // Reals take the shortest text that reads back as the same number, at least with ".0" when
  // whole. Negative zero loses its sign, so two equal states cannot differ by it, and 1e21
  // switches to an exponent.
  const Real reals[] = {{20.0, "20.0"},
                        {0.1, "0.1"},
                        {12.5, "12.5"},
                        {-0.0, "0.0"},
                        {1e21, "1e+21"},
                        {-3.0, "-3.0"},
                        {1.0 / 3.0, "0.3333333333333333"}};
  for (const Real& r : reals) {
    QByteArray out;
    canonical::append_real(out, r.v);
    EXPECT_EQ(out, QByteArray(r.text)) << r.text;
  }
  QByteArray s;
  canonical::append_string(s, QStringLiteral("a\"b\\c\n\t\x01\u00e9/"));
  // Line break and tab have short escapes, other control characters use four hex digits, the
  // accented letter stays as its two UTF-8 bytes, and the slash is left alone.
  EXPECT_EQ(s, QByteArray("\"a\\\"b\\\\c\\n\\t\\u0001\xc3\xa9/\""));
  QByteArray n;
  // This is one beyond 2^53 in size, which a double would round to ...992, so the digits show that
  // integers are not written by way of a double.
  canonical::append_int(n, -9007199254740993LL);
  EXPECT_EQ(n, "-9007199254740993");
}
