#pragma once
// The layer that keeps ratings and seasons beside the store, as the store sees
// it. It is built above the store, once the store's load has recovered the
// journals, and attaches itself; the store then tells it what it must hear of
// while it lives: new profiles to complete, profiles changed or taken back, the
// competitive state each commit or undo leaves. Without one attached the store
// keeps profiles and commits as they come.
#include <QJsonObject>
#include <QString>

namespace zbk::server {

class StoreCompanion {
 public:
  virtual ~StoreCompanion() = default;
  // Adds the parts a new profile holds from its creation.
  virtual void complete_profile(QJsonObject& profile) const = 0;
  // The profile changed in a way its derived views see (or went).
  virtual void profile_changed(const QString& player_id) = 0;
  // Profiles were put back wholesale (a rollback, a lost commit): every derived view is stale.
  virtual void profiles_reset() = 0;
  // The committed competitive state is now `state`.
  virtual void state_committed(const QJsonObject& state) = 0;
  // What a profile's public view shows of it.
  virtual QJsonObject public_part(const QJsonObject& profile) = 0;
};

}  // namespace zbk::server
