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
#include <cstddef>
#include <deque>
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
    bool empty() const { return _queue.empty(); }
    // False once its feed is gone: what it was kept for must be read again from another store.
    bool attached() const { return _feed != nullptr; }
    // Room for `n` ids waiting at once, so that a burst of changes (a closing that touches every
    // participant) grows no table while the frame waits.
    void reserve(qsizetype n) { _ids.reserve(n); }
    // One changed id, the oldest mark first; false when none is left. The queue is let go of a
    // block at a time as it is taken, so no take moves or frees what is still waiting, however
    // long the queue; the set keeps its room when emptied.
    bool take(QString* id) {
      if (_queue.empty()) return false;
      *id = std::move(_queue.front());
      _queue.pop_front();
      _ids.remove(*id);
      return true;
    }

    // Lets go of every id waiting, for a reader about to look at every profile anyway.
    void skip_all() {
      _ids.clear();
      _queue.clear();
    }

   private:
    friend class ProfileFeed;
    void mark(const QString& id) {
      const qsizetype before = _ids.size();
      _ids.insert(id);
      if (_ids.size() != before) _queue.push_back(id);
    }
    ProfileFeed* _feed;
    QSet<QString> _ids;  // those in _queue not yet taken
    std::deque<QString> _queue;
  };

  ProfileFeed() = default;
  ProfileFeed(const ProfileFeed&) = delete;
  ProfileFeed& operator=(const ProfileFeed&) = delete;
  ~ProfileFeed() {
    for (Reader* r : _readers) r->_feed = nullptr;
  }
  void changed(const QString& player_id) {
    for (Reader* r : _readers) r->mark(player_id);
  }

 private:
  std::vector<Reader*> _readers;
};

}  // namespace zbk::server
