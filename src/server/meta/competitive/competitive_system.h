#pragma once
// The store's companion for ratings and seasons. Only what the store and the
// hub call is here; the competitive rules fill it in.
#include <QJsonObject>
#include <QString>

namespace zbk::server {

class ServerStore;

class CompetitiveSystem {
 public:
  explicit CompetitiveSystem(ServerStore* store) : _store(store) {}
  virtual ~CompetitiveSystem() = default;

  // The committed competitive state became `state`.
  virtual void set_state(const QJsonObject& state) { _state = state; }
  const QJsonObject& state() const { return _state; }
  // Cached views (leaderboards, public data) must be rebuilt.
  virtual void invalidate_all() {}
  virtual void invalidate_player(const QString& player_id) { (void)player_id; }
  // A new profile gets the competitive fields it needs.
  virtual void init_profile(QJsonObject& profile) { (void)profile; }
  // The "competitive" block of the public profile; empty when there is none.
  virtual QJsonObject public_data(const QJsonObject& profile) const {
    (void)profile;
    return {};
  }
  // Refunds matches whose settlement a restart cancelled; false when that could not be written.
  virtual bool recover_cancelled_matches() { return true; }
  virtual void tick() {}
  virtual QJsonObject admin_snapshot() const { return {}; }

 protected:
  ServerStore* _store;
  QJsonObject _state;
};

}  // namespace zbk::server
