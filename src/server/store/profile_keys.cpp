#include "server/store/profile_keys.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "server/store/server_store.h"

namespace zbk::server {

ProfileKeys::ProfileKeys(ServerStore* store, KeysOf keys_of)
    : _store(store), _reader(&store->feed()), _keys_of(std::move(keys_of)) {}

QStringList ProfileKeys::holders(const QString& key) {
  refresh();
  const auto it = _ids_by_key.constFind(key);
  if (it == _ids_by_key.cend()) return {};
  std::vector<std::pair<quint64, QString>> ordered;
  ordered.reserve(static_cast<size_t>(it->size()));
  for (const QString& id : *it) ordered.emplace_back(_store->insertion_serial(id), id);
  std::sort(ordered.begin(), ordered.end());
  QStringList out;
  out.reserve(static_cast<qsizetype>(ordered.size()));
  for (auto& [serial, id] : ordered) out.append(std::move(id));
  return out;
}

qsizetype ProfileKeys::count(const QString& key) {
  refresh();
  const auto it = _ids_by_key.constFind(key);
  return it == _ids_by_key.cend() ? 0 : it->size();
}

bool ProfileKeys::other_than(const QString& key, const QString& except) {
  refresh();
  const auto it = _ids_by_key.constFind(key);
  if (it == _ids_by_key.cend()) return false;
  return it->size() > 1 || !it->contains(except);
}

QStringList ProfileKeys::keys() {
  refresh();
  return _ids_by_key.keys();
}

void ProfileKeys::keep_up(int most) {
  if (_built) {
    refresh(most);
    return;
  }
  // Before the first question there is nothing to keep up, and the first files every profile
  // anew: the ids changed meanwhile are let go of, or the reader's tables would grow (and be
  // rehashed on the frame) with every profile that changes until then.
  QString id;
  for (int n = 0; n < most && _reader.take(&id); ++n) {
  }
}

void ProfileKeys::refresh(int most) {
  QString id;
  if (!_built) {
    while (_reader.take(&id)) {
    }
    _built = true;
    _store->for_each([this](const QString& each, const QJsonObject& p) { file(each, keys_of(p)); });
    return;
  }
  for (int n = 0; (most < 0 || n < most) && _reader.take(&id); ++n) {
    const QJsonObject* p = _store->find(id);
    if (!p) {
      drop(id);
      continue;
    }
    QStringList keys = keys_of(*p);
    // Most changes (a settlement, a login) leave a profile's keys as they were.
    const auto was = _keys_by_id.constFind(id);
    if (was == _keys_by_id.cend() ? keys.isEmpty() : *was == keys) continue;
    drop(id);
    file(id, std::move(keys));
  }
}

QStringList ProfileKeys::keys_of(const QJsonObject& p) const {
  QStringList keys = _keys_of(p);
  keys.removeDuplicates();
  return keys;
}

void ProfileKeys::file(const QString& id, QStringList keys) {
  if (keys.isEmpty()) return;
  for (const QString& k : keys) _ids_by_key[k].insert(id);
  _keys_by_id.insert(id, std::move(keys));
}

void ProfileKeys::drop(const QString& id) {
  const auto it = _keys_by_id.find(id);
  if (it == _keys_by_id.end()) return;
  for (const QString& k : *it) {
    const auto s = _ids_by_key.find(k);
    if (s == _ids_by_key.end()) continue;
    s->remove(id);
    if (s->isEmpty()) _ids_by_key.erase(s);
  }
  _keys_by_id.erase(it);
}

}  // namespace zbk::server
