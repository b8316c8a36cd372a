#pragma once
// The body of a live-ops event's detail dialog for every event that is not
// "SIMPLE": the player's progress in the event's missions and bonus
// milestones as the server last reported it, the rewards of the event that
// wait in the inbox with their claim buttons, and for competitive and
// community events the event ranking asked of the server.
//
// The client computes none of the progress: counters, completions, points
// and awarded milestones come from the event's progress record, which the
// server sends in "inventory". `refresh` rebuilds the whole panel from that
// record and the inbox; it runs when the panel is built, on every inventory
// change and on every change of the connection's status. A ranking answer is
// taken only for this panel's event and only while the box it was asked for
// still stands, so an answer after a rebuild without a box changes nothing.
#include <QColor>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "kit/reward_chip.h"
#include "runtime/box_container.h"
#include "ui/screens/liveops/live_ops_services.h"
#include "ui/screens/liveops/mission_art.h"
#include "ui/screens/liveops/progress_bar_line.h"

namespace zbk::rt {
class FlowContainer;
class PanelContainer;
}  // namespace zbk::rt

namespace zbk {

class CampaignPanel : public rt::BoxContainer {
  Q_OBJECT

 public:
  using ProgressBarLine = zbk::ProgressBarLine;
  using MissionArt = zbk::MissionArt;

  static constexpr QColor POINTS_COLOR{0x5a, 0xd1, 0xff};
  static constexpr QColor DONE_COLOR{0x4f, 0xd2, 0x7a};
  static constexpr QColor DONE_FILL{0x16, 0x3f, 0x2c};
  static constexpr QColor OPEN_FILL{0x16, 0x30, 0x4d};
  static constexpr QColor ITEM_COLOR = ui::RewardChip::ITEM_COLOR;
  static constexpr int GAP = 12;
  static constexpr int RANKING_ROWS = 20;

  static constexpr const char* OFFLINE_LINE = "Sem ligação · último progresso confirmado pelo servidor";
  static constexpr const char* ASKING = "A consultar os resultados…";
  static constexpr const char* UNAVAILABLE = "Resultados indisponíveis neste momento.";
  static constexpr const char* PENDING = "Prémio pendente de entrega pelo servidor";

  explicit CampaignPanel(const QJsonObject& event = {}, const LiveOpsServices& services = {});
  QString kind() const override { return QStringLiteral("CampaignPanel"); }

  // The event shown; set it before the panel is shown, or call `refresh` after.
  QJsonObject event;
  // The box that holds the ranking; null for events without a ranking.
  QPointer<rt::BoxContainer> ranking;

  // Rebuilds the whole panel from the current progress record and inbox.
  void refresh();

  // The reward chips, as every screen shows them.
  static std::unique_ptr<rt::FlowContainer> reward_row(const QJsonObject& reward, RemoteContent* content = nullptr);
  static bool reward_empty(const QJsonObject& reward);

  // One line of a condition's progress: the parts of an "AND" joined by " E ",
  // of an "OR" by " OU ", each simple part "text · counter/target" with its
  // counter under its path ("root", then "/" and the part's index per level).
  static QString condition_progress(const QJsonObject& condition, const QJsonObject& counters,
                                    const QString& path = QStringLiteral("root"));
  // "Conta em: " and the allowed modes, "online" or "mesa privada" each.
  static QString modes_text(const QJsonObject& event);

  // A "liveops_ranking" answer; anything else, or an answer the panel did not
  // ask for, is ignored.
  void take_ranking(const QJsonObject& message);

 private:
  LiveOpsServices _services;

  QJsonObject _progress() const;
  bool _online() const;
  void _add_summary(const QJsonArray& missions, const QJsonObject& progress);
  void _add_mission(const QJsonObject& mission, int number, const QJsonObject& record, const QJsonObject& layer,
                    qint64 points);
  void _add_milestone(const QJsonObject& milestone, bool received, qint64 points);
  void _add_ranking();
  QJsonArray _waiting(const QString& source, const QString& context_key, const QString& id) const;
};

}  // namespace zbk
