#pragma once
// Which profiles changed, for the indexes kept beside the store. Every way a
// profile changes (a write access, a replaced or removed profile, a commit's
// patch, a rollback) passes the store's one mark of a changed profile, which
// tells each reader its id; a reader looks at the profile itself when it next
// reads, so a change made through a write access after the mark is seen too.
#include <QList>
#include <QSet>
#include <QString>
#include <algorithm>
#include <vector>

namespace zbk::server {

class ProfileFeed {
 public:
  class Reader {
   public:
    explicit Reader(ProfileFeed* feed) : _feed(feed) {
      if (_feed) _feed->_readers.push_back(this);
    }
    ~Reader() {
      if (_feed) _feed->_readers.erase(std::remove(_feed->_readers.begin(), _feed->_readers.end(), this));
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    bool empty() const { return _ids.isEmpty() && _at >= _batch.size(); }
    // False once its feed is gone: what it was kept for must be read again from another store.
    bool attached() const { return _feed != nullptr; }
    // One changed id; false when none is left. Taken in batches: a hash set gives its first
    // entry only by a search from its start.
    bool take(QString* id) {
      if (_at >= _batch.size()) {
        if (_ids.isEmpty()) return false;
        _batch = _ids.values();
        _ids.clear();
        _at = 0;
      }
      *id = _batch[_at++];
      if (_at >= _batch.size()) _batch.clear(), _at = 0;
      return true;
    }

   private:
    friend class ProfileFeed;
    ProfileFeed* _feed;
    QSet<QString> _ids;
    QList<QString> _batch;
    qsizetype _at = 0;
  };

  ProfileFeed() = default;
  ProfileFeed(const ProfileFeed&) = delete;
  ProfileFeed& operator=(const ProfileFeed&) = delete;
  ~ProfileFeed() {
    for (Reader* r : _readers) r->_feed = nullptr;
  }
  void changed(const QString& player_id) {
    for (Reader* r : _readers) r->_ids.insert(player_id);
  }

 private:
  std::vector<Reader*> _readers;
};

}  // namespace zbk::server
