#pragma once
// Weighted fair-play incidents and the check for fields only the server may
// set. Risk scores live on the profiles; every incident leaves an audit row.
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

namespace zbk::server {

class MatchRatings;
class ServerStore;

class FairPlayManager {
 public:
  static constexpr int MATCH_REVIEW_THRESHOLD = 20;
  static constexpr int BAN_THRESHOLD = 100;
  static constexpr int MIN_HUMAN_MS = 120;
  static constexpr int SPEED_STRIKES = 6;
  static constexpr int DISCONNECTS_PER_DAY = 8;
  static constexpr int MAX_MSGS_PER_SEC = 25;
  static inline const QString PROTECTION_TEXT =
      QStringLiteral("A sua partida apresentou irregularidades confirmadas. O resultado afetado foi restaurado.");
  // Code points kept of any client-supplied text in an incident (match id, detail values).
  static constexpr int MAX_CLIENT_TEXT = 64;
  // Rows one connection may add to the incident file; later incidents still count
  // towards the risk scores and are summed up in one row when it closes.
  static constexpr int MAX_ROWS_PER_CONNECTION = 20;
  explicit FairPlayManager(ServerStore* store, MatchRatings* ratings = nullptr) : _store(store), _ratings(ratings) {}

  static int weight(const QString& kind);
  void incident(const QString& player_id, const QString& kind, const QString& match_id = QString(),
                const QJsonObject& details = {});
  void queue_review(const QString& match_id, const QString& source, const QString& suspect, const QJsonObject& details);
  // True (and an incident recorded) when the message carries a forbidden field.
  // `match_id` is the match the incident is recorded under ("" when the sender is in none it names).
  bool check_balance_tamper(const QString& player_id, const QJsonObject& msg, const QString& match_id);
  // A move `ms` after the match's last broadcast; every sixth too fast one is an incident.
  void check_speed(const QString& player_id, qint64 ms, const QString& match_id);
  // A seated, unplaced player's connection closed; counted per local calendar day.
  void register_disconnect(const QString& player_id, const QString& match_id);
  void report(const QString& reporter, const QString& match_id, const QString& reason, const QStringList& accused);
  // An operator confirmed the cheat: the match's money, points and ratings are corrected in one
  // journalled commit. {ok true, restored, cheater_banned} or {ok false, error}.
  QJsonObject confirm_fraud(const QString& match_id, const QString& cheater, int severity = 50);
  // The player's connection closed: the summary row of the incidents not written, if any.
  void connection_closed(const QString& player_id);
  // A removed match keeps no risk tally or review mark.
  void forget_match(const QString& match_id);
  // Matches with a risk tally (tests read the bound).
  qsizetype matches_tracked() const { return _match_risk.size(); }

 private:
  ServerStore* _store;
  MatchRatings* _ratings;
  QHash<QString, QHash<QString, int>> _match_risk;
  QSet<QString> _queued;
  QHash<QString, int> _speed_strikes;
  struct Rows {
    int written = 0;
    int dropped = 0;
  };
  QHash<QString, Rows> _rows;  // by signed-in player, reset when the connection closes
};

}  // namespace zbk::server
