#pragma once
// A player's account as typed parts. Each part reads exactly the keys profiles.json has always
// held and writes them back unchanged: a key no part knows, or a known key holding a value of
// another type than its part expects, is kept as it was read (a top-level one among the profile's
// own unknown keys, `identity.rest`; one inside a row, an item or a statistics block in that one's
// `rest`), so a profile written by an older or newer build comes back byte for byte. A key that
// was absent stays absent.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <vector>

namespace zbk::server {

// An integer, a real, a text, a flag, an object or an array the profile held; nullopt: no key.
using OptInt = std::optional<qint64>;
using OptReal = std::optional<double>;
using OptText = std::optional<QString>;
using OptFlag = std::optional<bool>;
using OptObject = std::optional<QJsonObject>;
using OptArray = std::optional<QJsonArray>;

// Who the player is and how it signs in.
struct ProfileIdentity {
  OptText player_id, nickname, country, public_id, install_id, token, tutorial;
  OptInt avatar;
  OptFlag avatar_choice, banned, country_confirmed;
  OptReal created, last_seen, expired;
  OptObject social_accounts;
  OptArray friends, notices;
  QJsonObject rest;  // unknown keys of the profile itself

  void take_from(QJsonObject& o);
  void put_into(QJsonObject& o) const;
};

struct ProfileWallet {
  OptInt coins, gems;
  void take_from(QJsonObject& o);
  void put_into(QJsonObject& o) const;
};

// One row of a ledger ("economy_transactions" or "gem_transactions"), under its transaction id.
struct LedgerRow {
  QString id;  // its key in the ledger
  OptText transaction_id, player_id, currency, reason, source;
  OptText match_id, item_id, event_id, command_id, actor;
  OptInt before, delta, after;
  OptReal timestamp;
  QJsonObject rest;
  std::optional<QJsonValue> raw;  // a row that is not an object, kept as read

  static LedgerRow from_json(const QString& id, const QJsonObject& o);
  QJsonObject to_json() const;
};

// A ledger in its keys' order; nullopt in Profile: the profile has no such key.
struct Ledger {
  std::vector<LedgerRow> rows;
  // A value under the ledger key that is not an object is kept as read.
  std::optional<QJsonValue> raw;

  const LedgerRow* find(const QString& id) const;
  // Inserts in key order (a QJsonObject's order, which the saved text follows).
  LedgerRow& insert(LedgerRow row);
  bool remove(const QString& id);
  static Ledger from_json(const QJsonValue& v);
  QJsonValue to_json() const;
};

// "general_stats": what the profile screen shows.
struct GeneralStats {
  OptInt abandons, best_streak, draws, losses, matches, streak, wins;
  OptObject placements;  // "1".."4" -> count
  QJsonObject rest;
  static GeneralStats from_json(const QJsonObject& o);
  QJsonObject to_json() const;
};

// "stats": the public match statistics.
struct MatchStats {
  OptInt abandons, best_streak, kills, losses, matches, points, seconds, team_wins, wins, wins_2p, wins_4p;
  OptFlag metrics_partial;
  QJsonObject rest;
  static MatchStats from_json(const QJsonObject& o);
  QJsonObject to_json() const;
};

struct ProfileStatistics {
  std::optional<MatchStats> stats;
  std::optional<GeneralStats> general;
  OptInt total_earnings, risk_score, disconnects_today;
  OptText disconnect_day;
  OptObject progression;
  void take_from(QJsonObject& o);
  void put_into(QJsonObject& o) const;
};

struct InventoryItem {
  QString id;  // its key in "inventory"
  OptReal acquired_at;
  OptInt serial_number;
  OptText source;
  QJsonObject rest;
  std::optional<QJsonValue> raw;  // an item that is not an object, kept as read
  static InventoryItem from_json(const QString& id, const QJsonValue& v);
  QJsonValue to_json() const;
};

struct ProfileInventory {
  // The owned items in key order; nullopt: no "inventory" key.
  std::optional<std::vector<InventoryItem>> items;
  std::optional<QJsonValue> items_raw;  // an "inventory" that is not an object, kept as read
  OptObject skins;                      // slot -> equipped skin id
  void take_from(QJsonObject& o);
  void put_into(QJsonObject& o) const;
  const InventoryItem* item(const QString& id) const;
};

// Events, campaigns and rewards the live operations keep per player.
struct ProfileLiveOps {
  OptObject liveops, reward_inbox, reward_receipts, tournament_trophies;
  OptText last_refill_day;
  void take_from(QJsonObject& o);
  void put_into(QJsonObject& o) const;
};

// The client build and device the player last launched with.
struct ProfileLaunch {
  OptObject launch;
  OptReal utc_offset, utc_offset_at;
  void take_from(QJsonObject& o);
  void put_into(QJsonObject& o) const;
};

struct ProfileCompetitive {
  OptObject competitive;
  OptInt checkpoint_sequence;  // "_competitive_checkpoint_sequence"
  void take_from(QJsonObject& o);
  void put_into(QJsonObject& o) const;
};

struct Profile {
  ProfileIdentity identity;
  ProfileWallet wallet;
  ProfileStatistics statistics;
  ProfileInventory inventory;
  ProfileLiveOps liveops;
  ProfileLaunch launch;
  ProfileCompetitive competitive;
  std::optional<Ledger> coin_ledger;  // "economy_transactions"
  std::optional<Ledger> gem_ledger;   // "gem_transactions"

  static Profile from_json(const QJsonObject& o);
  QJsonObject to_json() const;
};

}  // namespace zbk::server
