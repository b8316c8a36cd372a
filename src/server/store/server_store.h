#pragma once
// The game server's only persistence layer: every profile in memory, written
// whole to profiles.json, plus journalled commits for changes that must happen
// exactly once, an open settlement that can be rolled back, and JSON-lines logs
// that are held back while a settlement is open.
//
// Each profile keeps its own serialised bytes; a mutable access drops them, so
// a periodic save only re-serialises the profiles that were touched.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "core/clock.h"
#include "core/economy_rules_config.h"
#include "server/meta/competitive/competitive_system.h"

namespace zbk::server {

struct SocialTicketClaim;

class ServerStore {
 public:
  struct Options {
    // Reserved public numbers: number -> player id ("" binds the number to no
    // account, so it is simply never handed out).
    QHash<QString, QString> reserved_public_ids{
        {QStringLiteral("00000001"), QString()},
        {QStringLiteral("00000002"), QString()},
        {QStringLiteral("00000003"), QString()},
    };
    // Called at named points of the write paths; crash tests stop the process there.
    std::function<void(const char* point)> fault_hook;
  };

  static constexpr int SUBFOLDER_COUNT = 7;
  static const QStringList LEDGER_PRUNABLE;

  ServerStore(const QString& dir, Clock* clock);
  ServerStore(const QString& dir, Clock* clock, Options options);
  ~ServerStore();
  ServerStore(const ServerStore&) = delete;
  ServerStore& operator=(const ServerStore&) = delete;

  static QString default_dir();

  const QString& dir() const { return _dir; }
  const QString& load_error() const { return _load_error; }
  bool last_save_ok() const { return _last_save_ok; }
  bool dirty() const { return _dirty; }
  Clock* clock() const { return _clock; }
  EconomyRulesConfig& economy() { return _economy; }
  CompetitiveSystem* competitive() const { return _competitive.get(); }

  // ---- profiles ----
  int profile_count() const { return static_cast<int>(_slots.size()); }
  bool has_profile(const QString& player_id) const { return _index.contains(player_id); }
  // Read access; nullptr when absent.
  const QJsonObject* find(const QString& player_id) const;
  // Write access: the profile's cached bytes are dropped. Call mark_dirty() after changing it.
  QJsonObject* edit(const QString& player_id);
  // Inserts or replaces a whole profile.
  void put_profile(const QString& player_id, const QJsonObject& profile);
  // Takes a profile out with its installation and public number (undoes a creation).
  void remove_profile(const QString& player_id);
  // Player ids in insertion order.
  QStringList player_ids() const;
  // Visits every profile for reading.
  void for_each(const std::function<void(const QString&, const QJsonObject&)>& fn) const;

  // ---- persistence ----
  void mark_dirty() { _dirty = true; }
  bool save_now();
  void tick(double delta_seconds);
  // Atomic write of one JSON object (owner-only file).
  static bool atomic_json(const QString& path, const QJsonObject& data);
  bool commit_competitive(const QJsonObject& patches, QJsonObject& state, const QJsonObject& receipt);
  bool begin_settlement(const QString& id);
  void rollback_settlement();
  bool settlement_open() const { return !_settlement_id.isEmpty(); }
  QJsonObject competitive_receipt(const QString& id);
  bool recover_competitive_transaction();
  const QJsonObject& competitive_state() const { return _state; }
  qint64 competitive_sequence() const { return _sequence; }
  int pending_journal_count() const { return static_cast<int>(_pending.size()); }

  // ---- public numbers ----
  void assign_public_id(QJsonObject& p);
  QString resolve_player(const QString& id) const;

  // ---- compaction and logs ----
  int compact_profiles();
  static bool trim_analytics(QJsonObject& p, double now);
  void append_jsonl(const QString& rel_path, const QJsonObject& obj);
  QJsonArray read_jsonl(const QString& rel_path) const;

  // ---- accounts ----
  static QString random_token(int n_bytes = 16);
  static QString token_digest(const QString& token);
  // Creates a guest; `token_out` receives the login secret, which is stored only as a digest.
  QJsonObject create_profile(const QString& install_id, const QString& nickname, int avatar, const QString& country,
                             QString* token_out = nullptr);
  static bool is_guest(const QJsonObject& p);
  static bool guest_inactive(const QJsonObject& p, qint64 now, int ttl_days = 3);
  void expire_guest(const QString& player_id, qint64 now);
  // The profile id when the token matches one of the profile's secrets, else "".
  QString authenticate(const QString& player_id, const QString& token) const;
  // Hands out one more login secret for another device of the profile; earlier ones stay valid
  // (the oldest device secrets lapse beyond a small limit).
  QString add_device_token(const QString& player_id);
  // Links a verified social claim; returns the id of the profile the login continues with, or "".
  // `before` receives the continued profile as it was before the link.
  QString social_account(const QString& origin_id, const SocialTicketClaim& claim, QJsonObject* before = nullptr);
  static QString sanitize_nick(const QString& text);
  static QString sanitize_country(const QString& text);
  void daily_refill(const QString& player_id);
  QString local_day() const;
  void record_coins(QJsonObject& p, qint64 before, const QString& reason, const QString& transaction_id,
                    const QJsonObject& context = {});
  bool add_gems(QJsonObject& p, qint64 delta, const QString& reason, const QString& transaction_id);
  void mark_deleted(const QString& player_id);
  bool was_deleted(const QString& player_id);
  QJsonObject public_profile(const QJsonObject& p) const;
  QString installation_owner(const QString& install_id) const { return _installation_owners.value(install_id); }

 private:
  struct Slot {
    QString id;
    QJsonObject data;
    QByteArray key_json;  // the quoted id with its colon
    QByteArray bytes;     // serialised data; empty when stale
  };
  struct PendingJournal {
    QJsonObject journal;
    QString path;
  };

  void load();
  bool write_profiles_file();
  void build_public_index();
  bool move_old_ledger_rows(const QString& player_id, QJsonObject& p, double now);
  bool write_jsonl_line(const QString& rel_path, const QJsonObject& obj);
  // Appends whole lines; true only when every byte was written (and, with `sync`, reached the disk).
  bool append_lines(const QString& rel_path, QByteArray lines, bool sync);
  QString journal_path(qint64 sequence) const;
  QString receipt_file(const QString& hash) const;
  QString legacy_journal_path() const;
  void fault(const char* point) const {
    if (_options.fault_hook) _options.fault_hook(point);
  }
  Slot& slot_for(const QString& player_id);
  void load_deleted();

  QString _dir;
  Clock* _clock;
  Options _options;
  std::vector<Slot> _slots;
  QHash<QString, int> _index;
  QHash<QString, QString> _public_ids;
  QHash<QString, QString> _installation_owners;
  EconomyRulesConfig _economy;
  QString _load_error;
  bool _last_save_ok = true;
  bool _dirty = false;
  double _save_timer = 0.0;
  double _compact_timer = 0.0;
  std::unique_ptr<CompetitiveSystem> _competitive;
  std::vector<PendingJournal> _pending;
  QHash<QString, QJsonObject> _pending_receipts;
  QJsonObject _state;
  qint64 _sequence = 0;
  QString _settlement_id;
  std::vector<Slot> _settlement_copy;
  QHash<QString, int> _settlement_index;
  std::vector<std::pair<QString, QJsonObject>> _held_lines;
  bool _deleted_loaded = false;
  QSet<QString> _deleted;
};

}  // namespace zbk::server
