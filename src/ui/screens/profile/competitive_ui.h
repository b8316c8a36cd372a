#pragma once
// The official competitive standing as text and as a panel: a ranking
// position, the panel of a competitive profile (level, league, rating,
// positions, placement, season figures) and the lines the match results show
// after an online match from its settlement record. All static; a missing key
// reads as its default, so a profile from an older server still shows.
#include <QJsonObject>
#include <QString>
#include <memory>

namespace zbk::rt {
class BoxContainer;
}

namespace zbk {

class CompetitiveUI {
 public:
  CompetitiveUI() = delete;

  static constexpr const char* PLACING = "Em colocação";
  static constexpr const char* OFFLINE_HINT = "Liga-te ao servidor para consultar o progresso oficial.";
  static constexpr const char* HINT =
      "O nível representa experiência. O rating representa habilidade. Treino contra IA não altera este ranking.";
  static constexpr int DEFAULT_PLACEMENT_MATCHES = 5;

  // "#n" for a ranked position, else "Em colocação".
  static QString position_text(int value);
  // The panel of a competitive profile; `country` names the national position.
  static std::unique_ptr<rt::BoxContainer> panel(const QJsonObject& data, const QString& country);
  // The panel's lines in order, without the bar (the panel and its tests read them).
  struct Line {
    QString text;
    enum Tone { TITLE, MUTED, TEXT, GREEN, GOLD } tone = TEXT;
  };
  static QList<Line> panel_lines(const QJsonObject& data, const QString& country);
  // The bar's fill, 0 to 1.
  static double progress_of(const QJsonObject& data);
  // One line of a past season.
  static QString history_line(const QJsonObject& entry);
  // The lines of a settlement record joined by newlines; "" for an empty one.
  static QString result_text(const QJsonObject& d, const QString& country);
};

}  // namespace zbk
