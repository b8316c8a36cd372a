// A journal written with the pieces it shares with the one before: the state's large keys hold
// mostly the same entries from one commit to the next, and each is serialised once.
#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstring>

#include "server/store/store_writer.h"

namespace zbk::server {

namespace {
// An object of this many members or more is written member by member, each member that is an
// object or array taken from the pieces written before when it is the same value.
constexpr qsizetype LARGE_OBJECT = 128;
// Large objects are looked for this deep (a journal's state keys lie at depth 2).
constexpr int LARGE_DEPTH = 3;

// The data a JSON object or array shares with its copies: the same pointer, the same contents,
// for as long as someone holds it (a shared container is copied before it is written to).
const void* shared_data(const QJsonValue& v) {
  static_assert(sizeof(QJsonObject) == sizeof(void*) && sizeof(QJsonArray) == sizeof(void*));
  const void* d = nullptr;
  if (v.isObject()) {
    const QJsonObject o = v.toObject();
    std::memcpy(&d, static_cast<const void*>(&o), sizeof d);
  } else if (v.isArray()) {
    const QJsonArray a = v.toArray();
    std::memcpy(&d, static_cast<const void*>(&a), sizeof d);
  }
  return d;
}

class SharedPieces {
 public:
  QByteArray write(const QJsonObject& o) {
    ++_generation;
    QByteArray out;
    object(o, 0, out);
    // What neither this nor the call before used goes: a journal after the next finds the
    // entries its neighbours share.
    if (_pieces.size() > 2 * _used + 1024) {
      for (auto it = _pieces.begin(); it != _pieces.end();) it = it->used + 1 < _generation ? _pieces.erase(it) : ++it;
    }
    _used = 0;
    return out;
  }

 private:
  struct Piece {
    QString key;
    QJsonValue kept;   // holds the shared data, so its address stays this value's
    QByteArray bytes;  // "key":value
    quint64 used = 0;
  };

  static QByteArray member(const QString& key, const QJsonValue& v) {
    const QByteArray b = QJsonDocument(QJsonObject{{key, v}}).toJson(QJsonDocument::Compact);
    return b.mid(1, b.size() - 2);
  }
  static QByteArray prefix(const QString& key) {
    const QByteArray b = member(key, 0);
    return b.left(b.size() - 1);
  }
  // Large, and mostly of objects and arrays: a large object of plain values is written whole.
  static bool large(const QJsonObject& o) {
    if (o.size() < LARGE_OBJECT) return false;
    qsizetype containers = 0;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
      if (it.value().isObject() || it.value().isArray()) ++containers;
    return 2 * containers >= o.size();
  }
  static bool holds_large(const QJsonObject& o, int depth) {
    if (large(o)) return true;
    if (depth + 1 >= LARGE_DEPTH) return false;
    for (auto it = o.constBegin(); it != o.constEnd(); ++it)
      if (it.value().isObject() && holds_large(it.value().toObject(), depth + 1)) return true;
    return false;
  }
  void object(const QJsonObject& o, int depth, QByteArray& out) {
    if (!holds_large(o, depth)) {
      out += QJsonDocument(o).toJson(QJsonDocument::Compact);
      return;
    }
    const bool shared = large(o);
    out += '{';
    for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
      if (it != o.constBegin()) out += ',';
      const QJsonValue v = it.value();
      if (!shared && v.isObject()) {
        out += prefix(it.key());
        object(v.toObject(), depth + 1, out);
        continue;
      }
      const void* d = shared ? shared_data(v) : nullptr;
      if (!d) {
        out += member(it.key(), v);
        continue;
      }
      auto at = _pieces.find(d);
      if (at == _pieces.end() || at->key != it.key()) {
        at = _pieces.insert(d, Piece{it.key(), v, member(it.key(), v), 0});
      }
      if (at->used != _generation) ++_used;
      at->used = _generation;
      out += at->bytes;
    }
    out += '}';
  }

  QHash<const void*, Piece> _pieces;
  quint64 _generation = 0;
  qsizetype _used = 0;  // pieces this call used
};

}  // namespace

QByteArray StoreWriter::serialise_sharing(const QJsonObject& o) {
  // One per thread, and so per writer: only the writer's own thread serialises journals.
  thread_local SharedPieces pieces;
  return pieces.write(o);
}

}  // namespace zbk::server
