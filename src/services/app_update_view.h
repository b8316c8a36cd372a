#pragma once
// What the app shell reads of the update check: whether a newer build is
// offered, its description, and the ways to get it. The neutral answers are
// those of a build that knows of no update.
#include <QJsonObject>
#include <QString>

namespace zbk {

class AppUpdateView {
 public:
  virtual ~AppUpdateView() = default;
  virtual bool has_update() const { return false; }
  // {version, bytes, notes, url} of the newest known build; {} when none.
  virtual QJsonObject latest() const { return {}; }
  // The installed version.
  virtual QString app_version() const { return {}; }
  virtual bool is_newer(const QString& candidate, const QString& installed) const {
    (void)candidate;
    (void)installed;
    return false;
  }
  // Updates come through the phone's store rather than a download.
  virtual bool uses_play_store() const { return false; }
  virtual void start_update() {}
  virtual void open_download() {}
  // Where a retired build sends the player for the new one.
  virtual QString download_url() const { return {}; }

  // The least version the server accepts, as the configuration reported it.
  QString required_version;
};

// What the shell reads of the content sync: whether new remote content is
// being applied (navigation waits until it is done).
class ContentSyncView {
 public:
  virtual ~ContentSyncView() = default;
  virtual bool applying() const { return false; }
};

}  // namespace zbk
