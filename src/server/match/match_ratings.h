#pragma once
// What match play and fair play ask of the ratings layer that stands above them
// (the competitive module): a starting match's record, a finished match's
// ratings added to its settlement, and the replay that takes a match out again.
#include <QJsonObject>
#include <QString>

namespace zbk::server {

struct ServerMatch;
struct Settlement;

class MatchRatings {
 public:
  virtual ~MatchRatings() = default;
  // Records a starting match so that a restart can refund it; false when it was met before.
  virtual bool register_match(ServerMatch& m, bool ranked) = 0;
  // Adds the ratings to the store's open settlement `s` and has the store commit it:
  // {ok true, duplicate, results} or {ok false, error}.
  virtual QJsonObject settle(Settlement& s) = 0;
  // Ratings as if the match had never counted: {ok true, patches, state} for the caller to commit.
  virtual QJsonObject fraud_rebuild(const QString& match_id) = 0;
  // Every board is derived again at its next read (a correction moved many ratings).
  virtual void invalidate_all() = 0;
};

}  // namespace zbk::server
