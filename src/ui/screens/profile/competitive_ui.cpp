/*
 * Turns competitive JSON into Portuguese text lines, and builds the profile panel from those
 * lines. The panel path runs from the record through `panel_lines`, which picks texts and tones,
 * to `panel`, which turns each line into a label and puts the level bar under the title.
 * `history_line` and `result_text` format a past season and a finished match on their own, sharing
 * the number, country and position helpers. Nothing is kept between calls: the output depends on
 * the arguments, the constants and the country table.
 */
#include "ui/screens/profile/competitive_ui.h"

#include <QJsonArray>
#include <QStringList>
#include <algorithm>

#include "core/countries.h"
#include "core/json_util.h"
#include "runtime/box_container.h"
#include "runtime/label.h"
#include "runtime/progress_bar.h"
#include "kit/ui_kit.h"

namespace zbk {

namespace {

using ui::UIKit;

// printf's forms, as the texts are written ("%.0f", "%+.0f", "%.1f").
QString fixed(double v, int decimals) {
  // Rounds to the given number of decimals and drops the rest: 1532.6 with 0 gives "1533", 12.34
  // with 1 gives "12.3".
  return QString::asprintf("%.*f", decimals, v);
}

QString country_name(const QString& code) {
  return Countries::name_of(code);
}

// The switch has no default label, so a compiler can warn when a new tone is added without a
// colour. TEXT breaks out to the return below.
QColor tone_color(CompetitiveUI::Line::Tone t) {
  switch (t) {
    case CompetitiveUI::Line::TITLE:
    case CompetitiveUI::Line::GOLD:
      return UIKit::GOLD;
    case CompetitiveUI::Line::MUTED:
      return UIKit::MUTED;
    case CompetitiveUI::Line::GREEN:
      return UIKit::GREEN;
    case CompetitiveUI::Line::TEXT:
      break;
  }
  return UIKit::TEXT;
}

}  // namespace

// Zero doubles as "no position yet", because callers read a missing key as 0. So 12 gives "#12",
// while 0 or a negative number gives the placing text.
QString CompetitiveUI::position_text(int value) {
  return value > 0 ? QStringLiteral("#%1").arg(value) : QString::fromUtf8(PLACING);
}

double CompetitiveUI::progress_of(const QJsonObject& data) {
  const double p = json::real(json::obj(data, QStringLiteral("progression")), QStringLiteral("progress"), 0);
  // The clamp keeps the bar inside its range whatever the record holds: 1.3 becomes 1 and -0.2
  // becomes 0.
  return std::clamp(p, 0.0, 1.0);
}

// The order of the lines is the order on screen, and the tone carries meaning as well as colour:
// `panel` hangs the level bar on the TITLE line. Keep exactly one TITLE line here, or the bar is
// repeated or lost.
QList<CompetitiveUI::Line> CompetitiveUI::panel_lines(const QJsonObject& data, const QString& country) {
  // An empty record yields the hint alone. With no TITLE line in the list, the panel then has no
  // bar either.
  if (data.isEmpty()) return {{QString::fromUtf8(OFFLINE_HINT), Line::MUTED}};
  const QJsonObject progression = json::obj(data, QStringLiteral("progression"));
  const QJsonObject rating = json::obj(data, QStringLiteral("rating"));
  const QJsonObject positions = json::obj(rating, QStringLiteral("positions"));
  const QJsonObject season = json::obj(rating, QStringLiteral("season"));
  const int world = json::integer(positions, QStringLiteral("world"), 0);
  const int national = json::integer(positions, QStringLiteral("national"), 0);
  const auto count = [&rating](const char* key) { return json::integer(rating, QString::fromLatin1(key), 0); };
  QList<Line> out;
  // The league goes in last, so a percent sign inside its text can't be taken for a place marker
  // by a later `arg`.
  out.append({QStringLiteral("Nível %1 · %2")
                  .arg(json::integer(progression, QStringLiteral("level"), 1))
                  .arg(json::str(rating, QStringLiteral("league"), QString::fromUtf8(PLACING))),
              Line::TITLE});
  out.append({QStringLiteral("XP %1 / %2 para o próximo nível")
                  .arg(json::integer(progression, QStringLiteral("current_xp"), 0))
                  .arg(json::integer(progression, QStringLiteral("next_level_xp"), 100)),
              Line::MUTED});
  // This `arg` takes all its strings at once and fills the markers in one pass, so a "%1" inside a
  // country name would stay as it is. Chained calls would search the inserted text again.
  out.append({QStringLiteral("Rating %1 · Mundo %2 · %3 %4")
                  .arg(fixed(json::real(rating, QStringLiteral("rating"), 1500), 0), position_text(world),
                       country_name(country), position_text(national)),
              Line::TEXT});
  // The percentage is shown only beside a real world position. The last percent sign in the
  // pattern has no digit after it and is printed as it stands.
  if (world > 0) {
    out.append({QStringLiteral("Top %1%").arg(fixed(json::real(positions, QStringLiteral("top_percent"), 0), 1)),
                Line::GREEN});
  }
  // A missing flag reads as false, so a record without it shows the placement line, with 0 played
  // out of DEFAULT_PLACEMENT_MATCHES when the counts are missing too.
  if (!json::boolean(rating, QStringLiteral("placement_completed"), false)) {
    out.append({QStringLiteral("Em colocação · %1/%2 partidas")
                    .arg(json::integer(rating, QStringLiteral("placement_progress"), 0))
                    .arg(json::integer(rating, QStringLiteral("placement_matches"), DEFAULT_PLACEMENT_MATCHES)),
                Line::GOLD});
  }
  // The counts are turned into strings because the form of `arg` that fills several markers at
  // once accepts strings only.
  out.append({QStringLiteral("%1 · %2 partidas · %3 vitórias · %4 derrotas · %5 empates")
                  .arg(json::str(season, QStringLiteral("name"), QStringLiteral("Temporada")),
                       QString::number(count("matches")), QString::number(count("wins")),
                       QString::number(count("losses")), QString::number(count("draws"))),
              Line::TEXT});
  out.append({QStringLiteral("Vitórias %1% · Sequência %2 · Melhor %3")
                  .arg(fixed(json::real(rating, QStringLiteral("win_rate"), 0), 1))
                  .arg(count("streak"))
                  .arg(count("best_streak")),
              Line::TEXT});
  out.append({QString::fromUtf8(HINT), Line::MUTED});
  return out;
}

// The caller owns the returned box, and the box takes over each label and the bar as they are
// added. Texts and tones come from `panel_lines`, so wording is changed there and only sizes and
// fonts here.
std::unique_ptr<rt::BoxContainer> CompetitiveUI::panel(const QJsonObject& data, const QString& country) {
  auto box = UIKit::vbox(10);
  box->set_name(QStringLiteral("CompetitivePanel"));
  const QList<Line> lines = panel_lines(data, country);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const bool title = l.tone == Line::TITLE;
    auto label = UIKit::label(l.text, title ? 28 : 22, tone_color(l.tone),
                              title ? std::optional<QFont>(UIKit::bold_font()) : std::nullopt, rt::HAlign::LEFT);
    label->set_autowrap(true);
    box->add_child(std::move(label));
    // The bar sits under the title.
    if (title) {
      auto bar = std::make_unique<rt::ProgressBar>();
      bar->set_name(QStringLiteral("LevelBar"));
      bar->set_show_percentage(false);
      bar->set_min(0);
      bar->set_max(100);
      // `progress_of` gives 0 to 1 and the bar runs from 0 to 100, so 0.42 fills it to 42.
      bar->set_value(progress_of(data) * 100);
      bar->set_custom_minimum_size(QSizeF(0, 18));
      bar->add_theme_stylebox_override(QStringLiteral("background"), UIKit::box(UIKit::INK, 9));
      bar->add_theme_stylebox_override(QStringLiteral("fill"), UIKit::box(UIKit::GOLD, 9));
      box->add_child(std::move(bar));
    }
  }
  return box;
}

// Positions of 0 or missing ones read as the placing text, so a season without a ranking still
// gives a full line.
QString CompetitiveUI::history_line(const QJsonObject& e) {
  const QJsonObject positions = json::obj(e, QStringLiteral("positions"));
  return QStringLiteral("%1 · %2 · Rating %3 · Mundo %4 · País %5")
      .arg(json::str(e, QStringLiteral("season_name")), json::str(e, QStringLiteral("league")),
           fixed(json::real(e, QStringLiteral("rating"), 0), 0),
           position_text(json::integer(positions, QStringLiteral("world"), 0)),
           position_text(json::integer(positions, QStringLiteral("national"), 0)));
}

// Builds the lines from top to bottom: experience, then rating, league movement, record and
// positions for ranked matches. Later steps rely on the early return for casual matches, so
// anything that must show for both kinds belongs before it.
QString CompetitiveUI::result_text(const QJsonObject& d, const QString& country) {
  if (d.isEmpty()) return {};
  QStringList lines;
  // Experience and level.
  const int level = json::integer(json::obj(d, QStringLiteral("progression")), QStringLiteral("level"), 1);
  const int before = json::integer(json::obj(d, QStringLiteral("progression_before")), QStringLiteral("level"), 1);
  lines << QStringLiteral("+%1 XP · Nível %2").arg(json::integer(d, QStringLiteral("xp_delta"), 0)).arg(level);
  if (level > before) lines << QStringLiteral("Subiste de nível!");
  // A missing "ranked" key counts as casual, and none of the rating keys are read in that case.
  if (!json::boolean(d, QStringLiteral("ranked"), false)) {
    lines << QStringLiteral("Casual · O rating não mudou.");
    return lines.join('\n');
  }
  // The rating change and the league after it.
  const QString league = json::str(d, QStringLiteral("league_after"));
  // The change is printed with its sign: 1500 to 1516 with a delta of 16 reads "Rating 1500 → 1516
  // (+16)", followed by the league. The delta is read from the record, not worked out from the two
  // ratings.
  lines << QStringLiteral("Rating %1 → %2 (%3) · %4")
               .arg(fixed(json::real(d, QStringLiteral("rating_before")), 0),
                    fixed(json::real(d, QStringLiteral("rating_after")), 0),
                    QString::asprintf("%+.0f", json::real(d, QStringLiteral("rating_delta"))), league);
  // Placement or league movement: the first that applies.
  const int change = json::integer(d, QStringLiteral("league_change"), 0);
  // The order matters: finishing placement hides a league change in the same record, and an
  // unfinished one is recognised by the league's text. That text must equal PLACING character for
  // character, so rewording the constant also changes this test.
  if (json::boolean(d, QStringLiteral("placement_completed"), false)) {
    lines << QStringLiteral("Colocação concluída!");
  } else if (league == QString::fromUtf8(PLACING)) {
    lines << QStringLiteral("Colocação %1/%2")
                 .arg(json::integer(d, QStringLiteral("placement_progress"), 0))
                 .arg(json::integer(d, QStringLiteral("placement_matches"), 0));
  } else if (change != 0) {
    // Only the sign of the change counts: 1 and 2 both give "Promoção: ", while -1 gives "Nova
    // liga: ".
    lines << (change > 0 ? QStringLiteral("Promoção: ") : QStringLiteral("Nova liga: ")) + league;
  }
  if (json::boolean(d, QStringLiteral("record"), false)) lines << QStringLiteral("Novo recorde de rating!");
  // Positions before and after.
  const QJsonObject now = json::obj(d, QStringLiteral("positions"));
  const QJsonObject was = json::obj(d, QStringLiteral("positions_before"));
  // The test looks at the new world position only. A player ranked for the first time, from 0 to
  // 12, reads "Mundo Em colocação → #12".
  if (json::integer(now, QStringLiteral("world"), 0) > 0) {
    lines << QStringLiteral("Mundo %1 → %2 · %3 %4 → %5")
                 .arg(position_text(json::integer(was, QStringLiteral("world"), 0)),
                      position_text(json::integer(now, QStringLiteral("world"), 0)), country_name(country),
                      position_text(json::integer(was, QStringLiteral("national"), 0)),
                      position_text(json::integer(now, QStringLiteral("national"), 0)));
  }
  return lines.join('\n');
}

}  // namespace zbk
