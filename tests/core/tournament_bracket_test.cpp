/*
 * Exercises a knockout bracket from the dealing of seats to the podium. A Bracket is a plain
 * value: build lays out its rounds, and the other TournamentBracket calls read it or change it in
 * place. The usual path is build, then record a result per table, then advance, which seats the
 * next round once the round before has its results. Several tests pin exact list orders, because a
 * player's position in a list decides which seat comes next.
 */
#include "core/tournament_bracket.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <map>
#include <set>

using namespace zbk;

namespace {
// Ids are padded to two digits, so they have one width up to the largest bracket here: ids(3)
// gives P01, P02, P03.
QStringList ids(int n) {
  QStringList out;
  for (int i = 1; i <= n; ++i) out.append(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')));
  return out;
}
}  // namespace

TEST(TournamentBracket, SizesAndRounds) {
  struct Case {
    int size;
    bool valid;
    int rounds;
  };
  // Round one has size / 4 tables and each later round half as many, so 16 gives 4, 2 and 1
  // tables: three rounds. A refused size reports zero rounds.
  const Case cases[] = {{4, true, 1},   {8, true, 2},   {16, true, 3}, {32, true, 4}, {64, true, 5},
                        {12, false, 0}, {48, false, 0}, {0, false, 0}, {2, false, 0}, {-16, false, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(TournamentBracket::valid_size(c.size), c.valid) << c.size;
    EXPECT_EQ(TournamentBracket::round_count(c.size), c.rounds) << c.size;
  }
}

// Two checks work together: no (table, place) pair occurs twice, and the number of pairs is twice
// the tables of the round before. For size 16 the 2 tables of round two have 8 sources, which use
// up the 8 places of round one's 4 tables.
TEST(TournamentBracket, EveryPlaceOfARoundFeedsExactlyOneLaterSeat) {
  for (int size : {16, 32, 64}) {
    const Bracket b = TournamentBracket::build(size, ids(size));
    ASSERT_EQ(static_cast<int>(b.rounds.size()), TournamentBracket::round_count(size));
    EXPECT_EQ(b.rounds.back().size(), 1u) << size;
    for (size_t r = 1; r < b.rounds.size(); ++r) {
      EXPECT_EQ(b.rounds[r].size() * 2, b.rounds[r - 1].size());
      std::set<std::pair<int, int>> used;
      for (const BracketTable& t : b.rounds[r]) {
        EXPECT_EQ(t.sources.size(), 4u) << t.id.toStdString();
        // Ids count from 1 while indexes count from 0, so the first table of the second round is
        // R2T1.
        EXPECT_EQ(t.id, QStringLiteral("R%1T%2").arg(r + 1).arg(t.index + 1));
        for (const BracketSource& s : t.sources) {
          EXPECT_TRUE(s.place == 1 || s.place == 2);
          EXPECT_LT(s.table, static_cast<int>(b.rounds[r - 1].size()));
          EXPECT_TRUE(used.insert({s.table, s.place}).second) << size << " " << t.id.toStdString();
        }
      }
      EXPECT_EQ(used.size(), b.rounds[r - 1].size() * 2) << size;
    }
  }
}

TEST(TournamentBracket, FewerPlayersThanSeatsAreEvenedOut) {
  // Players are dealt to the tables in turn: table 0 gets numbers 1, 5 and 9, and the others get
  // two each.
  const Bracket b = TournamentBracket::build(16, ids(9));
  ASSERT_EQ(b.rounds[0].size(), 4u);
  std::vector<qsizetype> sizes;
  for (const BracketTable& t : b.rounds[0]) sizes.push_back(t.players.size());
  EXPECT_EQ(sizes, (std::vector<qsizetype>{3, 2, 2, 2}));
  EXPECT_EQ(b.rounds[0][0].players, (QStringList{"P01", "P05", "P09"}));
  // A size of 4 is a single final table.
  const Bracket four = TournamentBracket::build(4, ids(3));
  ASSERT_EQ(four.rounds.size(), 1u);
  EXPECT_TRUE(TournamentBracket::is_final(four, four.rounds[0][0]));
}

TEST(TournamentBracket, RecordAcceptsAnIdenticalRepeatAndRefusesAnotherPair) {
  Bracket b = TournamentBracket::build(16, ids(16));
  const TableResult first{{"P01", "P05"}, {"P01", "P05", "P09", "P13"}, false};
  auto r = TournamentBracket::record(b, "R1T1", first);
  EXPECT_TRUE(r.ok && r.changed);
  // The same winners in the same order count as a repeat even though the other two fields differ,
  // and the result stored first stays.
  r = TournamentBracket::record(b, "R1T1", TableResult{{"P01", "P05"}, {}, true});
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(r.changed);
  EXPECT_EQ(*TournamentBracket::find(b, "R1T1")->result, first);
  // Order matters because first and second place feed different seats of the next round.
  EXPECT_EQ(TournamentBracket::record(b, "R1T1", TableResult{{"P05", "P01"}, {}, false}).error, "result_conflict");
  EXPECT_EQ(TournamentBracket::record(b, "R9T1", first).error, "no_such_table");
  // P01 sits at R1T1, so it cannot win at R1T2.
  EXPECT_EQ(TournamentBracket::record(b, "R1T2", TableResult{{"P01"}, {}, false}).error, "invalid_result");
  // These three do sit at R1T2, but a table sends on two places at most.
  EXPECT_EQ(TournamentBracket::record(b, "R1T2", TableResult{{"P02", "P06", "P10"}, {}, false}).error,
            "invalid_result");
}

TEST(TournamentBracket, AdvanceFillsFromSourcesAndTracksWhoIsStillIn) {
  Bracket b = TournamentBracket::build(16, ids(16));
  // Round 1: table i seats P(i+1), P(i+5), P(i+9), P(i+13).
  const QStringList winners[] = {{"P01", "P05"}, {"P02", "P06"}, {"P03"}, {}};
  for (int i = 0; i < 3; ++i) TournamentBracket::record(b, b.rounds[0][i].id, TableResult{winners[i], {}, false});
  // One open table holds back the whole round, and its players still count as in.
  EXPECT_TRUE(TournamentBracket::advance(b).isEmpty());
  EXPECT_TRUE(TournamentBracket::still_in(b, "P04"));
  // An empty winners list closes the table too. Its places stay unfilled and the seats they feed
  // are left out, so R2T1 gets three players and R2T2 two.
  TournamentBracket::record(b, "R1T4", TableResult{{}, {}, true});
  EXPECT_FALSE(TournamentBracket::still_in(b, "P04"));
  EXPECT_EQ(TournamentBracket::advance(b), (QStringList{"R2T1", "R2T2"}));
  // R2T1 takes (0,1), (1,2), (2,1), (3,2); R2T2 takes (1,1), (0,2), (3,1), (2,2).
  EXPECT_EQ(TournamentBracket::find(b, "R2T1")->players, (QStringList{"P01", "P06", "P03"}));
  EXPECT_EQ(TournamentBracket::find(b, "R2T2")->players, (QStringList{"P02", "P05"}));
  // The round is already seated, so a second call has nothing new to report.
  EXPECT_TRUE(TournamentBracket::advance(b).isEmpty());
  EXPECT_EQ(TournamentBracket::table_of(b, "P01")->id, "R2T1");
  EXPECT_FALSE(TournamentBracket::still_in(b, "P09"));

  TournamentBracket::record(b, "R2T1", TableResult{{"P03", "P01"}, {}, false});
  TournamentBracket::record(b, "R2T2", TableResult{{"P02"}, {}, false});
  EXPECT_EQ(TournamentBracket::advance(b), (QStringList{"R3T1"}));
  EXPECT_EQ(TournamentBracket::final_table(b)->players, (QStringList{"P03", "P01", "P02"}));
  EXPECT_FALSE(TournamentBracket::podium(b).decided);
  TournamentBracket::record(b, "R3T1", TableResult{{"P02"}, {"P02"}, false});
  const auto podium = TournamentBracket::podium(b);
  EXPECT_TRUE(podium.decided);
  EXPECT_EQ(podium.champion, "P02");
  EXPECT_EQ(podium.runner_up, "");
  // The qualified players of the final are out: nothing is left to play.
  EXPECT_FALSE(TournamentBracket::still_in(b, "P02"));
}

TEST(TournamentBracket, StoredNumbersComeBackAsIntegers) {
  Bracket b = TournamentBracket::build(16, ids(9));
  TournamentBracket::record(b, "R1T1", TableResult{{"P01"}, {"P01"}, true});
  // Written and read as text, as the record file is: every number becomes a double.
  QJsonObject doubles = QJsonDocument::fromJson(QJsonDocument(b.to_dict()).toJson()).object();
  QJsonObject round = doubles;
  round.insert("size", 16.0);
  const Bracket back = Bracket::from_dict(round);
  EXPECT_EQ(back.to_dict(), b.to_dict());
  // The second source of R2T2 is the second place of round one's first table.
  EXPECT_EQ(back.rounds[1][1].sources[1].table, 0);
  EXPECT_EQ(back.rounds[1][1].sources[1].place, 2);
}

TEST(TournamentBracket, CommitmentAndDrawArePinned) {
  EXPECT_EQ(TournamentBracket::commitment(QString(64, QLatin1Char('0'))),
            "60e05bd1b195af2f94112fa7197a5c88289058840ce7c6df9693756bc6250f55");
  const QString seed = QString("ab").repeated(32);
  const QStringList want{"P01", "P02", "P03", "P09", "P07", "P06", "P05", "P04", "P08"};
  QStringList registered = ids(9);
  // The draw depends on the seed and on who is registered, not on the order of registration: the
  // reversed and the swapped lists below must give the same result.
  EXPECT_EQ(TournamentBracket::draw(seed, registered), want);
  std::reverse(registered.begin(), registered.end());
  EXPECT_EQ(TournamentBracket::draw(seed, registered), want);
  registered.swapItemsAt(0, 4);
  EXPECT_EQ(TournamentBracket::draw(seed, registered), want);
  EXPECT_NE(TournamentBracket::draw(QString("cd").repeated(32), registered), want);
}
