#pragma once
// Campaign events (every event type but "SIMPLE"): event points from a score
// source and from missions, each mission a condition tree with its own limit
// and repeat rule, milestones on the player's points, and the ranking of an
// event over all profiles.
//
// Works on plain records; the owner supplies the one reward gate and its
// validity test, so the rules are tested without a server.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <functional>

namespace zbk::server {

class LiveOpsCampaigns {
 public:
  static constexpr qint64 POINTS_BOUND = 9000000000000000000LL;
  static inline const QString EARLIEST = QStringLiteral("EARLIEST");

  struct Owner {
    // Whether the reward can be given to this profile now.
    std::function<bool(const QJsonObject& rw, const QJsonObject& p)> valid;
    // Pays (or holds) the reward once per source key; the texts of what was given.
    std::function<QJsonArray(QJsonObject& p, const QString& pid, const QJsonObject& rw, const QString& source,
                             const QJsonObject& context)>
        give;
  };
  using ProfileVisitor = std::function<void(const QString& player_id, const QJsonObject& p)>;
  using ProfileWalk = std::function<void(const ProfileVisitor&)>;

  // One match (or, with "recovery" in the facts, a recovery pass) of the event `e` into the
  // state `st` of the profile `p`; the texts of the rewards given.
  static QJsonArray advance(const Owner& owner, QJsonObject& p, const QJsonObject& e, QJsonObject& st,
                            const QJsonObject& facts);
  // Rows {player_id, nickname, points, at, position} of every ranked player, best first.
  static QJsonArray ranking(const ProfileWalk& profiles, const QString& id, const QString& tie = EARLIEST);
  // The rankings of several events (id -> tie-break) in one walk over the profiles.
  static QHash<QString, QJsonArray> rankings(const ProfileWalk& profiles, const QHash<QString, QString>& ties);

  static QString score_source(const QJsonObject& e);
  static bool ranked_profile(const QJsonObject& p);
};

}  // namespace zbk::server
