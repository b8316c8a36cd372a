#pragma once
// A finished match's settlement as one value. The match host fills in what the
// match pays and records (its seats with their payouts and statistics, the
// competitive entries, the match's log and index row); the competitive layer
// adds the ratings: the profiles as they are to be committed, the competitive
// state after the match and the receipt. The store opens it, asking once
// whether the match was settled or cancelled before, and commits it once, in
// one journal; until then every change it or anyone made meanwhile is undone
// by the store's rollback.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace zbk::server {

struct Settlement {
  // One seat with a profile, in arm order.
  struct Seat {
    QString player_id;
    // Coins credited under "payout:" + the match id; the row is written for 0 too.
    qint64 payout = 0;
    // Replaces the stored statistics; none leaves them as they are (an unranked match).
    std::optional<QJsonObject> stats;
  };
  // The match's log file and its row of the match index, on disk before the commit's journal.
  struct Record {
    QString log_path;
    QByteArray log;
    QJsonObject index_row;
    std::function<void(bool written)> done;
  };

  QString match_id;

  // ---- from the match ----
  std::vector<Seat> seats;
  // One per seat: {player_id, rank, abandoned, draw?, team?}.
  QJsonArray entries;
  bool ranked = false;
  QString season_id;  // "" for the active season
  // Further players whose profiles changed in the settlement (referrers) and ride in its commit.
  QStringList extra_players;
  std::optional<Record> record;

  // ---- from the competitive layer ----
  QJsonObject patches;  // player id -> the profile as committed
  QJsonObject state;    // the competitive state after the match
  QJsonObject receipt;
  QJsonObject results;  // player id -> the player's result
};

}  // namespace zbk::server
