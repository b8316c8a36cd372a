// The competitive texts: positions, the panel's lines with their defaults and
// conditions, the bar, past seasons and the result lines of a settled match.
#include "ui/screens/profile/competitive_ui.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QRegularExpression>

#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/progress_bar.h"

namespace zbk {
namespace {

// Drops the tones and keeps the order, so a whole panel can be compared with one QStringList. A
// test that cares about a tone has to read the Line itself.
QStringList texts(const QList<CompetitiveUI::Line>& lines) {
  QStringList out;
  for (const CompetitiveUI::Line& l : lines) out << l.text;
  return out;
}

// The "rating" key is present even when its object is empty, while "progression" is left out when
// empty. So rated({}) is a profile with data whose values are all missing, which is a different
// input from a plain {}.
QJsonObject rated(const QJsonObject& rating, const QJsonObject& progression = {}) {
  QJsonObject d{{"rating", rating}};
  if (!progression.isEmpty()) d.insert("progression", progression);
  return d;
}

// Zero and negative positions both read as not placed yet, so a missing position that defaults to
// 0 needs no separate handling. Larger numbers get no digit grouping: 1234 gives "#1234".
TEST(CompetitiveUI, PositionTextIsANumberSignOrPlacing) {
  EXPECT_EQ(CompetitiveUI::position_text(1), "#1");
  EXPECT_EQ(CompetitiveUI::position_text(1234), "#1234");
  EXPECT_EQ(CompetitiveUI::position_text(0), "Em colocação");
  EXPECT_EQ(CompetitiveUI::position_text(-5), "Em colocação");
}

// The profile here has no "rating" key at all. That leaves one muted hint and no progress bar, so
// the box has a single child instead of a title, a bar and the remaining lines.
TEST(CompetitiveUI, AnEmptyProfileShowsOnlyTheConnectHint) {
  const auto lines = CompetitiveUI::panel_lines({}, "PT");
  ASSERT_EQ(lines.size(), 1);
  EXPECT_EQ(lines[0].text, CompetitiveUI::OFFLINE_HINT);
  EXPECT_EQ(lines[0].tone, CompetitiveUI::Line::MUTED);
  auto box = CompetitiveUI::panel({}, "PT");
  EXPECT_EQ(box->child_count(), 1) << "no bar without data";
}

// The whole list is compared, so an added, dropped or reordered line fails here. The defaults it
// fixes are level 1, 100 XP to the next level, rating 1500 and five placement matches. With no
// world position there is no Top line, and a missing placement_completed counts as still open.
TEST(CompetitiveUI, MissingKeysReadAsTheirDefaults) {
  EXPECT_EQ(texts(CompetitiveUI::panel_lines(rated({}), "AO")),
            (QStringList{"Nível 1 · Em colocação", "XP 0 / 100 para o próximo nível",
                         "Rating 1500 · Mundo Em colocação · Angola Em colocação", "Em colocação · 0/5 partidas",
                         "Temporada · 0 partidas · 0 vitórias · 0 derrotas · 0 empates",
                         "Vitórias 0.0% · Sequência 0 · Melhor 0", CompetitiveUI::HINT}));
}

TEST(CompetitiveUI, TheTopLineNeedsAWorldPositionAndThePlacementLineAnOpenPlacement) {
  struct Case {
    const char* name;
    QJsonObject rating;
    const char* rating_line;
    const char* top;        // "" : no Top line
    const char* placement;  // "" : no placement line
  };
  // In the first case 1733.6 is rounded to 1734 and 0.44 is cut to one decimal, 0.4. The second
  // gives a percentile of 9.0 but world position 0, and the position decides: no Top line. The
  // last two show that placement_matches replaces the default of five when present, even when it
  // is as small as 1.
  const Case cases[] = {
      {"ranked, placed",
       {{"rating", 1733.6},
        {"positions", QJsonObject{{"world", 12}, {"national", 3}, {"top_percent", 0.44}}},
        {"placement_completed", true}},
       "Rating 1734 · Mundo #12 · Portugal #3",
       "Top 0.4%",
       ""},
      {"world 0 with a percentile",
       {{"positions", QJsonObject{{"world", 0}, {"national", 4}, {"top_percent", 9.0}}}},
       "Rating 1500 · Mundo Em colocação · Portugal #4",
       "",
       "Em colocação · 0/5 partidas"},
      {"placement under way, count missing",
       {{"placement_progress", 2}, {"placement_completed", false}},
       "Rating 1500 · Mundo Em colocação · Portugal Em colocação",
       "",
       "Em colocação · 2/5 partidas"},
      {"placement count given",
       {{"placement_progress", 0}, {"placement_matches", 1}},
       "Rating 1500 · Mundo Em colocação · Portugal Em colocação",
       "",
       "Em colocação · 0/1 partidas"},
  };
  for (const Case& c : cases) {
    const QStringList lines = texts(CompetitiveUI::panel_lines(rated(c.rating), "PT"));
    // Index 2 is the rating line, after the level title and the XP line. value() yields an empty
    // string for a list that is too short, so the check fails with the case's name instead of
    // stopping the run.
    EXPECT_EQ(lines.value(2), c.rating_line) << c.name;
    // Comparing the filtered list, not just looking for the text, also catches a second Top line
    // or one that should be absent.
    EXPECT_EQ(lines.filter(QRegularExpression("^Top ")), QString(c.top).isEmpty() ? QStringList() : QStringList{c.top})
        << c.name;
    // The anchor keeps out the title "Nível 1 · Em colocação", which holds the same words further
    // in. The digit after the dot picks out the match count.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Em colocação · \\d"))),
              QString(c.placement).isEmpty() ? QStringList() : QStringList{QString::fromUtf8(c.placement)})
        << c.name;
  }
}

TEST(CompetitiveUI, TheSeasonLinesAndTheBarShowTheRecord) {
  // The "%2" in the season name matters because QString::arg fills the lowest-numbered marker left
  // in the string. If the name went in before the counts through chained calls, a later count
  // would replace the marker inside the name.
  const QJsonObject d = rated({{"league", "Ouro"},
                               {"season", QJsonObject{{"name", "Temporada %2 de Verão"}}},
                               {"matches", 20},
                               {"wins", 11},
                               {"losses", 8},
                               {"draws", 1},
                               {"streak", 3},
                               {"best_streak", 5},
                               {"win_rate", 55.0},
                               {"placement_completed", true}},
                              {{"level", 4}, {"progress", 0.4}, {"current_xp", 40}, {"next_level_xp", 100}});
  const QStringList lines = texts(CompetitiveUI::panel_lines(d, "BR"));
  EXPECT_EQ(lines.value(0), "Nível 4 · Ouro");
  EXPECT_EQ(lines.value(1), "XP 40 / 100 para o próximo nível");
  // A season name holding a marker of its own is shown as it is.
  EXPECT_TRUE(lines.contains("Temporada %2 de Verão · 20 partidas · 11 vitórias · 8 derrotas · 1 empates"));
  // The win rate arrives as a percentage, not a fraction: 55.0 is printed as it stands with one
  // decimal.
  EXPECT_TRUE(lines.contains("Vitórias 55.0% · Sequência 3 · Melhor 5"));
  auto box = CompetitiveUI::panel(d, "BR");
  // The cast gives null when the second child is something else, and the ASSERT stops the test
  // before the pointer is used.
  auto* bar = qobject_cast<rt::ProgressBar*>(box->child(1));
  ASSERT_TRUE(bar) << "the bar follows the title";
  EXPECT_FALSE(bar->show_percentage());
  // The bar runs on a scale of hundred: progress 0.4 becomes 40.0. The next check shows the
  // fraction is capped, with 3.0 read as 1.0, so bad data cannot push the bar past its end.
  EXPECT_DOUBLE_EQ(bar->value(), 40.0);
  EXPECT_DOUBLE_EQ(CompetitiveUI::progress_of(rated({}, {{"progress", 3.0}})), 1.0);
}

TEST(CompetitiveUI, APastSeasonReadsAsOneLine) {
  EXPECT_EQ(CompetitiveUI::history_line({{"season_name", "T1"},
                                         {"league", "Prata"},
                                         {"rating", 1499.5},
                                         {"positions", QJsonObject{{"world", 40}, {"national", 0}}}}),
            "T1 · Prata · Rating 1500 · Mundo #40 · País Em colocação");
  EXPECT_EQ(CompetitiveUI::history_line({}), " ·  · Rating 0 · Mundo Em colocação · País Em colocação");
}

TEST(CompetitiveUI, ResultTextFollowsTheSettlement) {
  // The level is the same before and after, so cases built on this object show no level-up line
  // unless they change it. The fractions test rounding: 1518.4 reads as 1518 and 18.4 as +18.
  const QJsonObject ranked_base{{"xp_delta", 30},
                                {"progression", QJsonObject{{"level", 5}}},
                                {"progression_before", QJsonObject{{"level", 5}}},
                                {"ranked", true},
                                {"rating_before", 1500.0},
                                {"rating_after", 1518.4},
                                {"rating_delta", 18.4},
                                {"league_after", "Prata"}};
  // Copies the base for each case, so cases do not affect one another. insert() replaces an
  // existing key, and a nested object is replaced whole, not merged.
  const auto with = [&ranked_base](const QJsonObject& extra) {
    QJsonObject d = ranked_base;
    for (auto it = extra.begin(); it != extra.end(); ++it) d.insert(it.key(), it.value());
    return d;
  };
  struct Case {
    const char* name;
    QJsonObject d;
    QStringList lines;
  };
  // A missing level before counts as 1, so level 2 alone is a level-up. A missing "ranked" reads
  // as casual. Zero change is written "+0", and a loss brings its own minus sign. When placement
  // completes in a match that also has league_change 1, just the placement line appears. The
  // positions line depends on the new world position: with world 0 it is left out even though
  // national is 3.
  const Case cases[] = {
      {"empty", {}, {}},
      {"casual",
       {{"xp_delta", 12},
        {"progression", QJsonObject{{"level", 2}}},
        {"progression_before", QJsonObject{{"level", 2}}}},
       {"+12 XP · Nível 2", "Casual · O rating não mudou."}},
      {"a level above the default of the level before",
       {{"progression", QJsonObject{{"level", 2}}}},
       {"+0 XP · Nível 2", "Subiste de nível!", "Casual · O rating não mudou."}},
      {"casual with a level-up",
       {{"xp_delta", 40},
        {"progression", QJsonObject{{"level", 3}}},
        {"progression_before", QJsonObject{{"level", 2}}}},
       {"+40 XP · Nível 3", "Subiste de nível!", "Casual · O rating não mudou."}},
      {"casual, keys missing", {{"ranked", false}}, {"+0 XP · Nível 1", "Casual · O rating não mudou."}},
      {"ranked, no change of league", ranked_base, {"+30 XP · Nível 5", "Rating 1500 → 1518 (+18) · Prata"}},
      {"ranked, a loss",
       with({{"rating_after", 1488.0}, {"rating_delta", -12.0}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1488 (-12) · Prata"}},
      {"ranked, no change",
       with({{"rating_after", 1500.0}, {"rating_delta", 0.0}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1500 (+0) · Prata"}},
      {"placement completed wins over the league change",
       with({{"placement_completed", true}, {"league_change", 1}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1518 (+18) · Prata", "Colocação concluída!"}},
      {"in placement",
       with({{"league_after", "Em colocação"}, {"placement_progress", 2}, {"placement_matches", 5}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1518 (+18) · Em colocação", "Colocação 2/5"}},
      {"promotion and record",
       with({{"league_change", 1}, {"record", true}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1518 (+18) · Prata", "Promoção: Prata", "Novo recorde de rating!"}},
      {"a lower league",
       with({{"league_change", -1}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1518 (+18) · Prata", "Nova liga: Prata"}},
      {"positions",
       with({{"positions_before", QJsonObject{{"world", 0}, {"national", 0}}},
             {"positions", QJsonObject{{"world", 120}, {"national", 7}}}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1518 (+18) · Prata",
        "Mundo Em colocação → #120 · Angola Em colocação → #7"}},
      {"no world position: no positions line",
       with({{"positions", QJsonObject{{"world", 0}, {"national", 3}}}}),
       {"+30 XP · Nível 5", "Rating 1500 → 1518 (+18) · Prata"}},
  };
  // An empty list joins to an empty string, so the first case expects no text at all. Comparing
  // the joined text also fixes the order of the lines, and std::string lets a failed check print
  // it readably.
  for (const Case& c : cases) {
    const QString text = CompetitiveUI::result_text(c.d, "AO");
    EXPECT_EQ(text.toStdString(), c.lines.join('\n').toStdString()) << c.name;
  }
}

}  // namespace
}  // namespace zbk
