#pragma once
// Profiles filed under the keys a reader gives them (a referral code, an
// installation, a friend's id, "is a bot"...), kept up to date from the store's
// feed of changed profiles, so a question about a few profiles out of all is
// answered without walking every one. Filed on first use; a store gone or
// replaced is filed again from the new one by the owner (see `serves`).
#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "server/store/profile_feed.h"

namespace zbk::server {

class ServerStore;

class ProfileKeys {
 public:
  // The keys of one profile; an empty list files it nowhere.
  using KeysOf = std::function<QStringList(const QJsonObject&)>;

  ProfileKeys(ServerStore* store, KeysOf keys_of);
  // Whether this index reads `store` and is still fed by it.
  bool serves(const ServerStore* store) const { return _store == store && _reader.attached(); }
  // The ids filed under `key`, in the store's order.
  QStringList holders(const QString& key);
  qsizetype count(const QString& key);
  // Whether a profile other than `except` is filed under `key`.
  bool other_than(const QString& key, const QString& except);
  // Every key some profile is filed under, in no particular order.
  QStringList keys();
  // Files again at most `most` of the profiles changed since, so a question after many changes
  // (a crowd signing in) does not take them all at once; its owner calls it each frame.
  void keep_up(int most);
  static constexpr int KEEP_UP_PER_FRAME = 128;

 private:
  void refresh(int most = -1);
  QStringList keys_of(const QJsonObject& p) const;
  void file(const QString& id, QStringList keys);
  void drop(const QString& id);

  ServerStore* _store;
  ProfileFeed::Reader _reader;
  KeysOf _keys_of;
  bool _built = false;
  QHash<QString, QStringList> _keys_by_id;
  QHash<QString, QSet<QString>> _ids_by_key;
};

}  // namespace zbk::server
